// Runs the built command over the shipped sample, then its montecarlo with --report, and opens
// the page in headless Chromium: the fan's bands, median, single paths and the run's own path
// drawn inside the chart, every path counted once in each histogram with the run's own value
// marked, the table of percentiles, nothing fetched and nothing wrong on the console. One
// thread and four must give the same bytes. A screenshot is left beside the page.
//
//   node montecarlo_browser_test.mjs --command build/brindlemoxie --data data/sample.csv --out DIR

import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { check, openPage, runChecks } from './browser_check.mjs';

const args = process.argv.slice(2);
const wanted = {};
for (let i = 0; i + 1 < args.length; i += 2) wanted[args[i].replace(/^--/, '')] = path.resolve(args[i + 1]);
for (const name of ['command', 'data', 'out']) {
  if (!wanted[name]) throw new Error(`--${name} is required`);
}

function run(argv) {
  const result = spawnSync(wanted.command, argv, { encoding: 'utf8', timeout: 240_000 });
  if (result.status !== 0) throw new Error(`${argv[0]} failed (${result.status ?? result.signal}):\n${result.stderr}`);
  return result.stdout;
}

const PATHS = 700;

function monteCarlo(folder, jobs) {
  run(['montecarlo', folder, '--paths', String(PATHS), '--seed', '11', '--jobs', String(jobs), '--report']);
  return fs.readFileSync(path.join(folder, 'montecarlo.html'));
}

async function main() {
  const folder = path.join(wanted.out, 'run');
  fs.rmSync(wanted.out, { recursive: true, force: true });
  run(['run', wanted.data, '--out', folder, '--clock', 'bar', '--risk-percent', '0.1']);
  const one = monteCarlo(folder, 1);
  const four = monteCarlo(folder, 4);
  check(one.equals(four), 'one thread and four give the same montecarlo.html');
  const summary = JSON.parse(fs.readFileSync(path.join(folder, 'montecarlo.json'), 'utf8'));

  const { page, fetched, consoleErrors, close } =
    await openPage(path.join(folder, 'montecarlo.html'), { width: 1400, height: 1000 });
  try {
    const fan = await page.$eval('#fan', (svg) => {
      const box = (node) => { const b = node.getBBox(); return [b.x, b.y, b.width, b.height]; };
      const view = svg.viewBox.baseVal;
      const all = (selector) => [...svg.querySelectorAll(selector)].map(box);
      return { view: [view.width, view.height], outer: all('path.outer'), inner: all('path.inner'),
        median: all('path.median'), samples: all('path.sample'), own: all('path.own') };
    });
    const inside = ([x, y, w, h]) => x >= 0 && y >= 0 && x + w <= fan.view[0] + 0.5 && y + h <= fan.view[1] + 0.5;
    for (const part of ['outer', 'inner', 'median', 'own']) {
      check(fan[part].length === 1 && fan[part][0][2] > 500 && inside(fan[part][0]),
        `the fan's ${part} spans the chart inside it (${(fan[part][0] || []).map(Math.round)})`);
    }
    check(fan.samples.length === 20 && fan.samples.every(inside), `twenty single paths inside the chart (${fan.samples.length})`);

    for (const id of ['final-equity', 'max-drawdown']) {
      const histogram = await page.$eval(`#${id}`, (svg) => ({
        counted: [...svg.querySelectorAll('rect.bar')].reduce((sum, bar) => sum + Number(bar.dataset.count), 0),
        own: svg.querySelectorAll('line.own-mark').length,
      }));
      check(histogram.counted === PATHS, `${id}: every path counted once (${histogram.counted})`);
      check(histogram.own === 1, `${id}: the run's own value is marked`);
    }
    const cells = await page.$$eval('#percentiles tbody tr', (rows) => rows.map((row) =>
      [...row.querySelectorAll('td')].map((td) => td.textContent)));
    check(cells.length === 3 && cells[0][0] === 'Final equity' &&
      cells[0][3] === summary.final_equity.p50.toFixed(2),
      `the table holds the percentiles of montecarlo.json (${cells[0]})`);

    check(fetched.length === 0, `nothing fetched from the network${fetched.length ? ': ' + fetched.join(', ') : ''}`);
    check(consoleErrors.length === 0, `no console errors${consoleErrors.length ? ': ' + consoleErrors.join(' | ') : ''}`);
    await page.screenshot({ path: path.join(wanted.out, 'montecarlo.png'), fullPage: true });
    console.log(`screenshot: ${path.join(wanted.out, 'montecarlo.png')}`);
  } finally {
    await close();
  }
}

await runChecks(main);
