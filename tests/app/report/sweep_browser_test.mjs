// Runs the built command's sweep with --report over two generated files and opens the page in
// headless Chromium: the heatmap holds sweep.csv's figure for each pair of inputs, the third
// input at its best or at a chosen value, one file's or the files' mean; the table sorts by a
// column both ways; a row's stability is the mean over its neighbours in the grid; nothing is
// fetched and nothing goes wrong on the console. One thread and four give the same bytes.
//
//   node sweep_browser_test.mjs --command build/brindlemoxie --out DIR

import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { check, openPage, runChecks } from './browser_check.mjs';

const args = process.argv.slice(2);
const wanted = {};
for (let i = 0; i + 1 < args.length; i += 2) wanted[args[i].replace(/^--/, '')] = path.resolve(args[i + 1]);
for (const name of ['command', 'out']) {
  if (!wanted[name]) throw new Error(`--${name} is required`);
}

function run(argv) {
  const result = spawnSync(wanted.command, argv, { encoding: 'utf8', timeout: 240_000 });
  if (result.status !== 0) throw new Error(`${argv[0]} failed (${result.status ?? result.signal}):\n${result.stderr}`);
}

const ATR = ['10', '20'];
const ENTRY = ['10', '20', '30'];
const EXIT = ['5', '10'];

function sweep(files, out, jobs) {
  run(['sweep', ...files, '--out', out, '--atr-length', ATR.join(','), '--entry-length', ENTRY.join(','),
    '--exit-length', EXIT.join(','), '--clock', 'bar', '--jobs', String(jobs), '--report']);
  return fs.readFileSync(path.join(out, 'report.html'));
}

async function main() {
  fs.rmSync(wanted.out, { recursive: true, force: true });
  fs.mkdirSync(wanted.out, { recursive: true });
  const files = ['a', 'b'].map((name, i) => {
    const file = path.join(wanted.out, `${name}.csv`);
    run(['generate', '--bars', '600', '--period', '1d', '--seed', String(5 + i), '--start', '2012-01-02', '--out', file]);
    return file;
  });
  const one = sweep(files, path.join(wanted.out, 'one'), 1);
  const four = sweep(files, path.join(wanted.out, 'four'), 4);
  check(one.equals(four), 'one thread and four give the same report.html');

  // sweep.csv's rows: [file][atr][entry][exit] -> the row's fields by column name.
  const lines = fs.readFileSync(path.join(wanted.out, 'one', 'sweep.csv'), 'utf8').trim().split('\n');
  const head = lines[0].split(',');
  const table = lines.slice(1).map((line) => Object.fromEntries(line.split(',').map((v, i) => [head[i], v])));
  const at = (file, atr, entry, exit) => table.find((r) => r.file === files[file] && r.AtrLength === atr &&
    r.EntryLength === entry && r.ExitLength === exit);
  const profit = (r) => Number(r.net_profit);

  const { page, fetched, consoleErrors, close } =
    await openPage(path.join(wanted.out, 'one', 'report.html'), { width: 1400, height: 1000 });
  try {
    await page.waitForSelector('body[data-ready="1"]', { timeout: 60_000 });
    const choose = async (control, value) => {
      await page.selectOption(`select[data-control="${control}"]`, String(value));
    };
    const heat = () => page.$$eval('#heatmap tbody tr', (trs) => trs.map((tr) =>
      [...tr.querySelectorAll('td')].map((td) => (td.dataset.value === undefined ? null : Number(td.dataset.value)))));

    await choose('across', 1);  // EntryLength
    await choose('down', 2);    // ExitLength
    await choose('file', 0);
    await choose('AtrLength', 1);
    let cells = await heat();
    check(JSON.stringify(cells) === JSON.stringify(EXIT.map((x) => ENTRY.map((e) => profit(at(0, '20', e, x))))),
      'the heatmap holds each pair\'s net profit of the first file, AtrLength 20');
    await choose('AtrLength', 'best');
    cells = await heat();
    check(JSON.stringify(cells) === JSON.stringify(EXIT.map((x) => ENTRY.map((e) =>
      Math.max(...ATR.map((a) => profit(at(0, a, e, x))))))), 'and with AtrLength at its best, the larger of the two');
    await choose('file', -1);
    cells = await heat();
    check(JSON.stringify(cells) === JSON.stringify(EXIT.map((x) => ENTRY.map((e) =>
      Math.max(...ATR.map((a) => (profit(at(0, a, e, x)) + profit(at(1, a, e, x))) / 2))))),
    'across the files, the best of the means of the two files');

    // Sorted by net profit, down and then up.
    await choose('file', 0);
    const heads = await page.$$eval('#rows thead th', (ths) => ths.map((th) => th.textContent));
    const column = heads.indexOf('Net profit');
    const sorted = async () => page.$$eval('#rows tbody tr', (trs, c) => trs.map((tr) =>
      Number(tr.children[c].textContent.replace(/,/g, ''))), column);
    await page.click(`#rows thead th[data-column="${column}"]`);
    const down = await sorted();
    check(down.length === 12 && down.every((v, i) => i === 0 || v <= down[i - 1]), 'a click sorts the rows by net profit, highest first');
    await page.click(`#rows thead th[data-column="${column}"]`);
    const up = await sorted();
    check(up.every((v, i) => i === 0 || v >= up[i - 1]), 'a second click, lowest first');

    // The stability of AtrLength 10, EntryLength 20, ExitLength 5: its neighbours are every
    // other combination at most one value away: here all eleven others.
    const neighbours = [];
    for (const a of ATR) for (const e of ENTRY) for (const x of EXIT) {
      if (!(a === '10' && e === '20' && x === '5')) neighbours.push(profit(at(0, a, e, x)));
    }
    const expected = neighbours.reduce((s, v) => s + v, 0) / neighbours.length;
    const format = new Intl.NumberFormat('en-US', { minimumFractionDigits: 2, maximumFractionDigits: 2 });
    const stable = await page.$$eval('#rows tbody tr', (trs) => {
      const row = trs.find((tr) => tr.children[0].textContent === '10' && tr.children[1].textContent === '20' &&
        tr.children[2].textContent === '5');
      return row.lastElementChild.textContent;
    });
    check(stable === format.format(expected), `a row's stability is its neighbours' mean (${stable}, expected ${format.format(expected)})`);

    check(fetched.length === 0, `nothing fetched from the network${fetched.length ? ': ' + fetched.join(', ') : ''}`);
    check(consoleErrors.length === 0, `no console errors${consoleErrors.length ? ': ' + consoleErrors.join(' | ') : ''}`);
    await page.screenshot({ path: path.join(wanted.out, 'sweep.png'), fullPage: true });
  } finally {
    await close();
  }
}

await runChecks(main);
