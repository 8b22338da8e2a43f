// Runs the built command with --report and opens the page in headless Chromium: the charts
// must be drawn, every order must have its marker, the pointer must bring up the bar's
// commentary, nothing may be fetched from the network and nothing may go wrong on the console.
// A second run must give the same bytes. A screenshot is left beside the report.
//
//   node report_browser_test.mjs --command build/brindlemoxie --data data/sample.csv --out DIR

import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { check, inkedPixels, runChecks, withOfflineBrowser } from './browser_check.mjs';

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

  await withOfflineBrowser(async (context, fetched) => {
    const page = context.pages()[0] || await context.newPage();
    const consoleErrors = [];
    page.on('console', (message) => {
      if (message.type() === 'error') consoleErrors.push(message.text());
    });
    page.on('pageerror', (error) => consoleErrors.push(String(error)));

    await page.goto(pathToFileURL(report).href, { waitUntil: 'load', timeout: 120_000 });
    await page.waitForSelector('body[data-ready="1"]', { timeout: 120_000 });
    // Charts draw on the next animation frames.
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));

    for (const chart of ['#price-chart', '#equity-chart', '#underwater-chart']) {
      const canvases = await inkedPixels(page, chart);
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

    // The figures as summary.json gives them, each drawdown with its own dates.
    const summary = JSON.parse(fs.readFileSync(path.join(out, 'summary.json'), 'utf8'));
    const statistics = summary.statistics;
    const rows = new Map(await page.$$eval('#stats tr', (trs) => trs.map((tr) =>
      [tr.children[0].textContent, tr.children[1].textContent])));
    check(rows.get('Sharpe ratio') === (statistics.sharpe === null ? '–' : statistics.sharpe.toFixed(2)),
      `the Sharpe ratio is summary.json's (${rows.get('Sharpe ratio')})`);
    const isoDate = (d) => `${String(d).slice(0, 4)}-${String(d).slice(4, 6)}-${String(d).slice(6, 8)}`;
    const daily = statistics.max_drawdown;
    check(daily === null || daily.trough === null ||
      rows.get('Max drawdown, daily').includes(isoDate(daily.trough)),
      `the daily drawdown names its trough (${rows.get('Max drawdown, daily')})`);
    const money = statistics.bar_max_drawdown;
    check(money.trough === null || rows.get('Max drawdown, bar by bar').includes(isoDate(money.trough)),
      `the bar-by-bar drawdown in money names its own trough (${rows.get('Max drawdown, bar by bar')})`);
    const days = await page.$eval('#underwater-chart', (node) => Number(node.dataset.days));
    check(days === statistics.trading_days, `the chart under water has a point a trading day (${days})`);
    const years = await page.$$eval('#months tbody tr', (trs) => trs.length);
    check(years === statistics.years.length, `a row of months a year (${years})`);

    // Every trade, and the position still open at the end as its own row.
    const trades = readCsv(path.join(out, 'trades.csv'));
    const equityRows = readCsv(path.join(out, 'equity.csv'));
    const openAtEnd = Number(equityRows[equityRows.length - 1].position) !== 0;
    const tradeRows = await page.$$eval('#trades tbody tr[data-entry]', (trs) => trs.map((tr) =>
      Array.from(tr.children).map((td) => td.textContent)));
    check(tradeRows.length === trades.length + (openAtEnd ? 1 : 0),
      `a row a trade${openAtEnd ? ' and one for the open position' : ''} (${tradeRows.length})`);
    const reasons = new Set(['channel exit', 'protective stop', 'reversal', 'end of data']);
    check(tradeRows.every((cells) => reasons.has(cells[4])), 'every trade has its exit reason');
    if (openAtEnd) {
      check(tradeRows[tradeRows.length - 1][0] === 'open' &&
        tradeRows[tradeRows.length - 1][4] === 'end of data', 'the open position ends at the end of data');
    }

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
  });
}

await runChecks(main);
