// Runs the built command with --report and opens the page in headless Chromium: the charts
// must be drawn, every order must have its marker, the pointer must bring up the bar's
// commentary, nothing may be fetched from the network and nothing may go wrong on the console.
// A second run must give the same bytes. A screenshot is left beside the report.
//
//   node report_browser_test.mjs --command build/brindlemoxie --data data/sample.csv --out DIR

import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { check, openPage, runChecks } from './browser.mjs';

function options() {
  const args = process.argv.slice(2);
  const wanted = { command: null, data: null, out: null };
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

// The rows of a CSV file the run wrote, as objects keyed by the header (quoted fields allowed).
function readCsv(file) {
  const text = fs.readFileSync(file, 'utf8');
  const rows = [];
  let row = [];
  let field = '';
  let quoted = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') { field += '"'; i++; }
      else if (c === '"') quoted = false;
      else field += c;
    } else if (c === '"') {
      quoted = true;
    } else if (c === ',') {
      row.push(field); field = '';
    } else if (c === '\n') {
      row.push(field.replace(/\r$/, '')); rows.push(row); row = []; field = '';
    } else {
      field += c;
    }
  }
  if (field !== '' || row.length > 0) { row.push(field); rows.push(row); }
  const [header, ...body] = rows;
  return body.map((r) => Object.fromEntries(header.map((name, i) => [name, r[i]])));
}

function runReport(command, data, out) {
  fs.rmSync(out, { recursive: true, force: true });
  const run = spawnSync(command, ['run', data, '--out', out, '--report'], {
    encoding: 'utf8', timeout: 240_000,
  });
  if (run.status !== 0) {
    throw new Error(`${command} run failed (${run.status ?? run.signal}):\n${run.stderr}`);
  }
  const report = path.join(out, 'report.html');
  if (!fs.existsSync(report)) throw new Error(`${report} was not written`);
  return report;
}

async function main() {
  const { command, data, out } = options();
  if (!fs.existsSync(data)) throw new Error(`${data} is missing`);

  const report = runReport(command, data, out);
  const again = runReport(command, data, `${out}-again`);
  check(fs.readFileSync(report).equals(fs.readFileSync(again)),
    'a second run of the same data gives the same report.html');

  const orders = readCsv(path.join(out, 'orders.csv'));
  const filled = orders.filter((o) => o.status === 'filled').length;
  const rejected = orders.length - filled;
  const commentary = new Map();
  for (const line of readCsv(path.join(out, 'commentary.csv'))) {
    const bar = Number(line.bar);
    if (!commentary.has(bar)) commentary.set(bar, []);
    commentary.get(bar).push(line.text);
  }
  if (orders.length === 0) console.log('note: the run sent no orders, so no markers are expected');

  const { page, fetched, consoleErrors, close } =
    await openPage(report, { width: 1600, height: 1000 });
  try {
    await page.waitForSelector('body[data-ready="1"]', { timeout: 120_000 });
    // Charts draw on the next animation frames.
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));

    for (const chart of ['#price-chart', '#equity-chart']) {
      const canvases = await page.$$eval(`${chart} canvas`, (list) => list.map((canvas) => {
        const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
        let inked = 0;
        for (let i = 0; i < pixels.length; i += 4) {
          const [r, g, b, a] = [pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]];
          if (a > 0 && !(r > 245 && g > 245 && b > 245)) inked++;
        }
        return inked;
      }));
      check(canvases.length > 0, `${chart} has canvas elements (${canvases.length})`);
      const most = Math.max(0, ...canvases);
      check(most > 2000, `${chart} is drawn (${most} inked pixels on its busiest canvas)`);
    }

    const markers = await page.$eval('#price-chart', (node) => ({
      fills: Number(node.dataset.fillMarkers), rejected: Number(node.dataset.rejectedMarkers),
    }));
    check(markers.fills === filled,
      `one marker per filled order (${markers.fills} markers, ${filled} filled orders)`);
    check(markers.rejected === rejected,
      `one marker per rejected order (${markers.rejected} markers, ${rejected} rejected orders)`);

    // The pointer resting on a bar brings up that bar's commentary.
    const box = await (await page.$('#price-chart')).boundingBox();
    const shown = [];
    for (const [fx, fy] of [[0.45, 0.35], [0.7, 0.5]]) {
      const before = await page.$eval('#bar-info', (node) => node.dataset.bar);
      await page.mouse.move(box.x + box.width * fx, box.y + box.height * fy, { steps: 4 });
      await page.waitForFunction((old) => document.querySelector('#bar-info').dataset.bar !== old,
        before, { timeout: 10_000 });
      const bar = Number(await page.$eval('#bar-info', (node) => node.dataset.bar));
      const lines = await page.$$eval('#commentary-lines li', (items) => items.map((li) => li.textContent));
      const expected = commentary.get(bar) || [];
      check(JSON.stringify(lines) === JSON.stringify(expected),
        `bar ${bar} under the pointer shows its ${expected.length} commentary lines`);
      shown.push(bar);
    }
    check(shown[0] !== shown[1], 'the panel follows the pointer from bar to bar');

    check(fetched.length === 0, `nothing fetched from the network${fetched.length ? ': ' + fetched.join(', ') : ''}`);
    check(consoleErrors.length === 0, `no console errors${consoleErrors.length ? ': ' + consoleErrors.join(' | ') : ''}`);

    await page.mouse.move(box.x + box.width * 0.6, box.y + box.height * 0.3);
    await page.screenshot({ path: path.join(out, 'report.png'), fullPage: true });
    console.log(`screenshot: ${path.join(out, 'report.png')}`);
  } finally {
    await close();
  }
}

await runChecks(main);
