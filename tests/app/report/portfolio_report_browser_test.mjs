// Runs the built command's portfolio with --report and opens the page in headless Chromium: the
// account's and the charts' lines must be drawn, the tables must hold every chart, the selector
// must bring up each chart's own report, nothing may be fetched from the network and nothing may
// go wrong on the console. A second run must give the same bytes.
//
//   node portfolio_report_browser_test.mjs --command build/brindlemoxie --portfolio FILE --out DIR

import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { check, inkedPixels, runChecks, withOfflineBrowser } from './browser_check.mjs';

const args = process.argv.slice(2);
const wanted = {};
for (let i = 0; i + 1 < args.length; i += 2) wanted[args[i].replace(/^--/, '')] = path.resolve(args[i + 1]);
for (const name of ['command', 'portfolio', 'out']) {
  if (!wanted[name]) throw new Error(`--${name} is required`);
}

function runPortfolio(out) {
  fs.rmSync(out, { recursive: true, force: true });
  const run = spawnSync(wanted.command, ['portfolio', wanted.portfolio, '--out', out, '--report'],
    { encoding: 'utf8', timeout: 240_000 });
  if (run.status !== 0) throw new Error(`portfolio failed (${run.status ?? run.signal}):\n${run.stderr}`);
  return path.join(out, 'report.html');
}

// Pixels of the busiest canvas under `selector` in `frame` that are not white.
async function inked(frame, selector) {
  return Math.max(0, ...await inkedPixels(frame, selector));
}

// The frame of the page that shows the file ending in `suffix`, once it is there.
async function frameShowing(page, suffix) {
  for (let waited = 0; waited < 120_000; waited += 100) {
    const frame = page.frames().find((f) => f.url().endsWith(suffix));
    if (frame) return frame;
    await page.waitForTimeout(100);
  }
  throw new Error(`no frame shows ${suffix}`);
}

async function main() {
  const report = runPortfolio(wanted.out);
  const again = runPortfolio(`${wanted.out}-again`);
  check(fs.readFileSync(report).equals(fs.readFileSync(again)), 'a second run gives the same report.html');
  const summary = JSON.parse(fs.readFileSync(path.join(wanted.out, 'summary.json'), 'utf8'));
  const names = summary.charts.map((c) => c.name);

  await withOfflineBrowser(async (context, fetched) => {
    const page = context.pages()[0] || await context.newPage();
    const consoleErrors = [];
    page.on('console', (message) => { if (message.type() === 'error') consoleErrors.push(message.text()); });
    page.on('pageerror', (error) => consoleErrors.push(String(error)));

    await page.goto(pathToFileURL(report).href, { waitUntil: 'load', timeout: 120_000 });
    await page.waitForSelector('body[data-ready="1"]', { timeout: 120_000 });
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    for (const chart of ['#equity-chart', '#share-chart']) {
      const most = await inked(page, chart);
      check(most > 2000, `${chart} is drawn (${most} inked pixels)`);
    }
    const rows = await page.$$eval('#charts tbody tr td:first-child', (cells) => cells.map((c) => c.textContent));
    check(JSON.stringify(rows) === JSON.stringify([...names, 'Account']), `the charts table has each chart and the account (${rows})`);
    const diagonal = await page.$$eval('#correlation tbody tr', (trs) => trs.map((tr, i) => tr.children[i + 1].textContent));
    check(diagonal.length === names.length && diagonal.every((v) => v === '1.00'),
      `the correlation matrix is ${names.length} by ${names.length} with 1.00 on its diagonal`);

    // The account's statistics are summary.json's, its months a row a year.
    const statistics = await page.$$eval('#stats tr', (trs) => Object.fromEntries(trs.map((tr) =>
      [tr.children[0].textContent, tr.children[1].textContent])));
    check(statistics['Sharpe ratio'] === summary.statistics.sharpe.toFixed(2),
      `the account's Sharpe ratio is summary.json's (${statistics['Sharpe ratio']})`);
    check(statistics['Trading days'] === String(summary.statistics.trading_days),
      `and its trading days (${statistics['Trading days']})`);
    const years = await page.$$eval('#months tbody tr', (trs) => trs.length);
    check(years === summary.statistics.years.length, `a row of months a year (${years})`);
    const underwater = await inked(page, '#underwater-chart');
    check(underwater > 2000, `the account's days under water are drawn (${underwater} inked pixels)`);

    for (const index of [names.length - 1, 0]) {
      await page.selectOption('#chart-select', String(index));
      const frame = await frameShowing(page, `/${names[index]}/report.html`);
      await frame.waitForSelector('body[data-ready="1"]', { timeout: 120_000 });
      // A frame out of sight is not drawn.
      await page.$eval('#chart-frame', (node) => node.scrollIntoView());
      await frame.waitForFunction(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true)))), null, { timeout: 30_000 });
      const most = await inked(frame, '#price-chart');
      check(most > 2000, `the selector shows ${names[index]}'s price chart (${most} inked pixels)`);
      const title = await frame.$eval('#title', (node) => node.textContent);
      check(title.endsWith(names[index]), `and its own report (${title})`);
      // Whole: the frame as tall as the page in it, which has no scrolling table of its own.
      await page.waitForTimeout(300);
      const inner = await frame.evaluate(() => ({
        height: Math.ceil(document.body.getBoundingClientRect().height),
        scrolling: [...document.querySelectorAll('.table-scroll')].filter((n) => n.scrollHeight > n.clientHeight + 1).length,
      }));
      const outer = await page.$eval('#chart-frame', (node) => node.getBoundingClientRect().height);
      check(Math.abs(outer - inner.height) <= 1 && inner.scrolling === 0,
        `${names[index]}'s report shows whole in the frame (${Math.round(outer)} px for ${inner.height}, ${inner.scrolling} scrolling tables)`);
    }

    check(fetched.length === 0, `nothing fetched from the network${fetched.length ? ': ' + fetched.join(', ') : ''}`);
    check(consoleErrors.length === 0, `no console errors${consoleErrors.length ? ': ' + consoleErrors.join(' | ') : ''}`);
    await page.screenshot({ path: path.join(wanted.out, 'report.png'), fullPage: true });
  });
}

await runChecks(main);
