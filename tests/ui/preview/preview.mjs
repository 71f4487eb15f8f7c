// Screenshots of every view in headless Chromium, with a stand-in bridge.
//   cd tests/ui/preview && npm install && node preview.mjs [outdir]
// Needs Debian's chromium (/usr/bin/chromium). Prints any CSP violation or page error.
import { execFileSync } from 'node:child_process';
import { readFile, mkdir, mkdtemp } from 'node:fs/promises';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '../../..');
const outDir = path.resolve(process.argv[2] ?? path.join(os.tmpdir(), 'nimbra-preview'));
const only = process.argv[3] ?? '';
await mkdir(outDir, { recursive: true });

const site = await mkdtemp(path.join(os.tmpdir(), 'nimbra-site-'));
execFileSync(process.execPath, [path.join(repo, 'ui/build.mjs'), '--out', site], { stdio: 'inherit' });
const fakeBridge = await readFile(path.join(here, 'fake-bridge.js'), 'utf8');

const CSP = "default-src 'self'; img-src 'self' data:; style-src 'self'";
const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css' };
const server = http.createServer(async (request, response) => {
  const { pathname } = new URL(request.url, 'http://localhost');
  try {
    const body = await readFile(path.join(site, pathname === '/' ? 'index.html' : pathname));
    response.writeHead(200, {
      'content-type': TYPES[path.extname(pathname)] ?? 'application/octet-stream',
      'content-security-policy': CSP,
    });
    response.end(body);
  } catch {
    response.writeHead(404);
    response.end();
  }
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${server.address().port}`;

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
});
const problems = [];

async function open(name, query, { viewport, config = {}, colorScheme = 'dark', backdrop = false }) {
  const context = await browser.newContext({ viewport, colorScheme, bypassCSP: backdrop, deviceScaleFactor: 1 });
  // Site icons come from the web; the preview has none, so every icon request fails fast.
  await context.route(/^https?:\/\/(?!127\.0\.0\.1)/, (route) => route.abort());
  await context.addInitScript(`window.__nimbraPreview = ${JSON.stringify(config)};\n${fakeBridge}`);
  await context.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (event) => {
      console.error(`CSP violation: ${event.violatedDirective} ${event.blockedURI}`);
    });
  });
  const page = await context.newPage();
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`${name}: ${message.text()}`);
  });
  page.on('pageerror', (error) => problems.push(`${name}: ${error.message}`));
  await page.goto(`${origin}/index.html${query}`);
  await page.waitForTimeout(250);
  if (backdrop) {
    // Stands in for the web page under the toolbar view.
    await page.addStyleTag({
      content: 'html{background:linear-gradient(135deg,#e8d9c4 0%,#b9d3e8 50%,#d8c6e8 100%) !important}' +
        'html::before{content:"";position:fixed;inset:0;background:repeating-linear-gradient(0deg,transparent 0 22px,rgb(0 0 0/.05) 22px 23px)}',
    });
  }
  return { page, context };
}

async function shot(page, name) {
  if (only && !name.includes(only)) return;
  await page.screenshot({ path: path.join(outDir, `${name}.png`) });
  console.log(`wrote ${name}.png`);
}

for (const theme of ['dark', 'light']) {
  const launcher = await open(`launcher-${theme}`, '', { viewport: { width: 960, height: 680 }, config: { theme } });
  await shot(launcher.page, `launcher-${theme}`);
  await launcher.page.evaluate(() => document.querySelector('#app-main').scrollTo(0, 520));
  await launcher.page.waitForTimeout(100);
  await shot(launcher.page, `launcher-${theme}-library`);
  await launcher.page.evaluate(() => document.querySelector('#app-main').scrollTo(0, 99999));
  await launcher.page.waitForTimeout(100);
  await shot(launcher.page, `launcher-${theme}-bottom`);
  await launcher.context.close();

  const settings = await open(`settings-${theme}`, '?view=settings', { viewport: { width: 560, height: 520 }, config: { theme } });
  await shot(settings.page, `settings-${theme}`);
  await settings.page.evaluate(() => document.querySelector('.settings-scroll').scrollTo(0, 9999));
  await settings.page.click('#check-updates-button');
  await settings.page.waitForTimeout(100);
  await shot(settings.page, `settings-${theme}-bottom`);
  await settings.context.close();

  const collapsed = await open(`toolbar-${theme}`, '?view=browser&browserId=7', {
    viewport: { width: 720, height: 54 }, config: { theme }, backdrop: true,
  });
  await shot(collapsed.page, `toolbar-${theme}-collapsed`);
  await collapsed.context.close();

  const expanded = await open(`toolbar-${theme}-menu`, '?view=browser&browserId=7', {
    viewport: { width: 720, height: 420 }, config: { theme }, backdrop: true,
  });
  await expanded.page.click('#more-button');
  await expanded.page.waitForTimeout(300);
  await shot(expanded.page, `toolbar-${theme}-menu`);
  await expanded.page.click('#toolbar-title');
  await expanded.page.hover('#hide-mode-button');
  await expanded.page.waitForTimeout(600);
  await shot(expanded.page, `toolbar-${theme}-tooltip`);
  await expanded.page.evaluate(() => window.dispatchEvent(new CustomEvent('nimbra:navigation-state', {
    detail: { browserId: 7, state: 'timeout', url: 'https://slow.example.com/', title: '', bestEffort: true },
  })));
  await expanded.page.waitForTimeout(300);
  await shot(expanded.page, `toolbar-${theme}-timeout`);
  await expanded.context.close();
}

const narrow = await open('launcher-narrow', '', { viewport: { width: 480, height: 640 }, config: { theme: 'light' } });
await shot(narrow.page, 'launcher-narrow');
await narrow.context.close();

const empty = await open('launcher-empty', '', {
  viewport: { width: 960, height: 680 },
  config: { theme: 'dark', windows: [], bookmarks: [], history: [], shortcutReady: false },
});
await shot(empty.page, 'launcher-empty');
await empty.context.close();

await browser.close();
server.close();
if (problems.length) {
  console.log('Problems:');
  for (const problem of problems) console.log(`  ${problem}`);
  process.exitCode = 1;
} else {
  console.log('No page errors or CSP violations.');
}
