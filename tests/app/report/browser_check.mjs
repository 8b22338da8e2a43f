// What the browser tests of the reports share: their checks, an offline headless Chromium, and
// how much of a chart is drawn.

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { chromium } from 'playwright-core';

const failures = [];

export function check(condition, message) {
  if (!condition) failures.push(message);
  console.log(`${condition ? 'ok  ' : 'FAIL'}  ${message}`);
}

function findOnPath(name) {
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

// Headless Chromium (Debian's, found on PATH) where every request that is not for a file is
// refused and its URL put in `fetched`.
async function launch(viewport) {
  const root = process.getuid?.() === 0;
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'report-browser-test-'));
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: findOnPath('chromium') || '/usr/bin/chromium',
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
  const close = async () => {
    await context.close();
    fs.rmSync(userDataDir, { recursive: true, force: true });
  };
  const fetched = [];
  try {
    await context.route('**/*', (route) => {
      const url = route.request().url();
      if (url.startsWith('file:') || url.startsWith('data:') || url.startsWith('about:')) {
        return route.continue();
      }
      fetched.push(url);
      return route.abort();
    });
  } catch (error) {
    await close();
    throw error;
  }
  return { context, fetched, close };
}

// Runs `test(context, fetched)` in the offline browser.
export async function withOfflineBrowser(test) {
  const { context, fetched, close } = await launch({ width: 1600, height: 1000 });
  try {
    await test(context, fetched);
  } finally {
    await close();
  }
}

// Opens `file` in the offline browser; console errors and uncaught exceptions are kept in
// `consoleErrors`. The caller closes it with `close`.
export async function openPage(file, viewport) {
  const { context, fetched, close } = await launch(viewport);
  try {
    const page = context.pages()[0] || await context.newPage();
    const consoleErrors = [];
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

// The canvases under `selector` in a page or frame, as their counts of pixels that are not white.
export async function inkedPixels(frame, selector) {
  return frame.$$eval(`${selector} canvas`, (list) => list.map((canvas) => {
    const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let inked = 0;
    for (let i = 0; i < pixels.length; i += 4) {
      const [r, g, b, a] = [pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]];
      if (a > 0 && !(r > 245 && g > 245 && b > 245)) inked++;
    }
    return inked;
  }));
}

// Runs `main`, then says how the checks went and exits 1 when any failed.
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
