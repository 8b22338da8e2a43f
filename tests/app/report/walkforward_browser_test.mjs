// Runs the built command's walkforward with --report over generated daily bars and opens the
// page in headless Chromium: one band per window, the stitched equity and each window's
// in-sample curve drawn inside the chart, one chosen-value segment per window and input, one
// table row per window, nothing fetched and nothing wrong on the console. Runs on one thread
// and on four must give the same bytes. A screenshot is left beside the page.
//
//   node walkforward_browser_test.mjs --command build/brindlemoxie --out DIR

import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { check, openPage, runChecks } from './browser_check.mjs';

function options() {
  const args = process.argv.slice(2);
  const wanted = { command: null, out: null };
  for (let i = 0; i < args.length; i += 2) {
    const name = args[i].replace(/^--/, '');
    if (!(name in wanted) || i + 1 >= args.length) throw new Error(`unknown argument ${args[i]}`);
    wanted[name] = path.resolve(args[i + 1]);
  }
  for (const [name, value] of Object.entries(wanted)) {
    if (value === null) throw new Error(`--${name} is required`);
  }
  return wanted;
}

function run(command, args) {
  const result = spawnSync(command, args, { encoding: 'utf8', timeout: 240_000 });
  if (result.status !== 0) {
    throw new Error(`${command} ${args[0]} failed (${result.status ?? result.signal}):\n${result.stderr}`);
  }
}

function walkForward(command, data, out, jobs) {
  fs.rmSync(out, { recursive: true, force: true });
  run(command, ['walkforward', data, '--out', out, '--train', '1y', '--test', '6m',
    '--entry-length', '10,20,30', '--exit-length', '5,10', '--last-trade-filter', 'true,false',
    '--clock', '2000-01-01 23:30:00', '--jobs', String(jobs), '--report']);
  return path.join(out, 'report.html');
}

async function main() {
  const { command, out } = options();
  fs.mkdirSync(out, { recursive: true });
  const data = path.join(out, 'daily.csv');
  run(command, ['generate', '--bars', '1000', '--period', '1d', '--seed', '3',
    '--start', '2010-01-04', '--out', data]);
  const report = walkForward(command, data, path.join(out, 'one'), 1);
  const again = walkForward(command, data, path.join(out, 'four'), 4);
  check(fs.readFileSync(report).equals(fs.readFileSync(again)),
    'one thread and four give the same report.html');
  const windows = fs.readFileSync(path.join(out, 'one', 'windows.csv'), 'utf8')
    .trim().split('\n').length - 1;
  check(windows > 2, `the analysis has several windows (${windows})`);

  const { page, fetched, consoleErrors, close } =
    await openPage(report, { width: 1400, height: 1000 });
  try {
    const drawn = await page.$eval('#equity-plot', (svg) => {
      const box = (node) => { const b = node.getBBox(); return [b.x, b.y, b.width, b.height]; };
      const view = svg.viewBox.baseVal;
      return {
        view: [view.x, view.y, view.width, view.height],
        bands: [...svg.querySelectorAll('rect.band')].map(box),
        stitched: box(svg.querySelector('path.stitched')),
        inSample: [...svg.querySelectorAll('path.in-sample')].map(box),
      };
    });
    const inside = ([x, y, w, h]) => x >= 0 && y >= 0 && x + w <= drawn.view[2] + 0.5 &&
      y + h <= drawn.view[3] + 0.5;
    check(drawn.bands.length === windows, `one band per window (${drawn.bands.length})`);
    check(drawn.bands.every((band, i) => i === 0 || band[0] >= drawn.bands[i - 1][0] + drawn.bands[i - 1][2] - 0.2),
      'the bands follow one another without overlapping');
    check(drawn.stitched[2] > 100 && drawn.stitched[3] > 20 && inside(drawn.stitched),
      `the stitched equity is drawn inside the chart (${drawn.stitched.map(Math.round)})`);
    check(drawn.inSample.length === windows && drawn.inSample.every((b) => b[2] > 10 && inside(b)),
      'every window\'s choice has its in-sample curve inside the chart');

    const segments = await page.$$eval('svg[data-input]',
      (plots) => plots.map((svg) => svg.querySelectorAll('line.chosen').length));
    check(segments.length === 3 && segments.every((count) => count === windows),
      `one chosen-value segment per window for each of the three inputs (${segments})`);
    const rows = await page.$$eval('#windows tbody tr', (list) => list.length);
    check(rows === windows, `one table row per window (${rows})`);

    check(fetched.length === 0, `nothing fetched from the network${fetched.length ? ': ' + fetched.join(', ') : ''}`);
    check(consoleErrors.length === 0, `no console errors${consoleErrors.length ? ': ' + consoleErrors.join(' | ') : ''}`);
    await page.screenshot({ path: path.join(out, 'walkforward.png'), fullPage: true });
    console.log(`screenshot: ${path.join(out, 'walkforward.png')}`);
  } finally {
    await close();
  }
}

await runChecks(main);
