// What the browser tests of the pages share: headless Chromium with the network shut off, the
// page's console errors gathered, and a list of checks that ends the test.

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { chromium } from 'playwright-core';

export function findOnPath(name) {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(dir || '.', name);
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch {
      // not in this folder
    }
  }
  return null;
}

// Opens `file` in Debian's Chromium. Every request that leaves the machine is refused and kept
// in `fetched`; console errors and uncaught exceptions are kept in `consoleErrors`.
export async function openPage(file, viewport) {
  const executablePath = findOnPath('chromium') || '/usr/bin/chromium';
  const root = process.getuid?.() === 0;
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'report-browser-test-'));
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath,
    headless: true,
    chromiumSandbox: !root,
    args: [
      '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      ...(root ? ['--no-sandbox'] : []),
    ],
    viewport,
    timeout: 60_000,
  });
  const fetched = [];
  const consoleErrors = [];
  const close = async () => {
    await context.close();
    fs.rmSync(userDataDir, { recursive: true, force: true });
  };
  try {
    await context.route('**/*', (route) => {
      const url = route.request().url();
      if (url.startsWith('file:') || url.startsWith('data:') || url.startsWith('about:')) {
        return route.continue();
      }
      fetched.push(url);
      return route.abort();
    });
    const page = context.pages()[0] || await context.newPage();
    page.on('console', (message) => {
      if (message.type() === 'error') consoleErrors.push(message.text());
    });
    page.on('pageerror', (error) => consoleErrors.push(String(error)));
    await page.goto(pathToFileURL(file).href, { waitUntil: 'load', timeout: 120_000 });
    return { page, fetched, consoleErrors, close };
  } catch (error) {
    await close();
    throw error;
  }
}

const failures = [];

export function check(condition, message) {
  if (!condition) failures.push(message);
  console.log(`${condition ? 'ok  ' : 'FAIL'}  ${message}`);
}

// Runs the test's main and exits with its verdict.
export async function runChecks(main) {
  try {
    await main();
  } catch (error) {
    failures.push(String(error && error.stack ? error.stack : error));
    console.log(`FAIL  ${error && error.message ? error.message : error}`);
  }
  if (failures.length > 0) {
    console.log(`\n${failures.length} check(s) failed`);
    process.exit(1);
  }
  console.log('\nall checks passed');
}
