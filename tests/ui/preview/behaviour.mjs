// Drives the real page in headless Chromium with the stand-in bridge and checks the
// behaviour a person would see: menus, sliders, hints, recorders, confirmations.
//   cd tests/ui/preview && npm install && node behaviour.mjs
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtemp, readFile } from 'node:fs/promises';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '../../..');
const site = await mkdtemp(path.join(os.tmpdir(), 'nimbra-site-'));
execFileSync(process.execPath, [path.join(repo, 'ui/build.mjs'), '--out', site], { stdio: 'inherit' });
const fakeBridge = await readFile(path.join(here, 'fake-bridge.js'), 'utf8');

const CSP = "default-src 'self'; img-src 'self' data:; style-src 'self'";
const server = http.createServer(async (request, response) => {
  const { pathname } = new URL(request.url, 'http://localhost');
  try {
    const body = await readFile(path.join(site, pathname === '/' ? 'index.html' : pathname));
    const type = pathname.endsWith('.js') ? 'text/javascript' : pathname.endsWith('.css') ? 'text/css' : 'text/html; charset=utf-8';
    response.writeHead(200, { 'content-type': type, 'content-security-policy': CSP });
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

async function open(query, { viewport = { width: 960, height: 680 }, config = {}, page: pagePath = 'index.html' } = {}) {
  const context = await browser.newContext({ viewport });
  await context.route(/^https?:\/\/(?!127\.0\.0\.1)/, (route) => route.abort());
  await context.addInitScript(`window.__nimbraPreview = ${JSON.stringify(config)};\n${fakeBridge}`);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('dialog', (dialog) => (page.nextDialog ? page.nextDialog(dialog) : dialog.accept()));
  openContexts.push(context);
  await page.goto(`${origin}/${pagePath}${query}`);
  if (pagePath === 'index.html') {
    await page.waitForFunction(() => document.documentElement.dataset.theme || document.body.dataset.view === 'resize');
  }
  await page.waitForTimeout(100);
  page.errors = errors;
  return page;
}

const calls = (page, command) => page.evaluate((name) =>
  window.__nimbraCalls.filter((call) => !name || call.command === name), command);
const text = (page, selector) => page.locator(selector).textContent();
const attr = (page, selector, name) => page.locator(selector).getAttribute(name);

const results = [];
const openContexts = [];
async function scenario(name, fn) {
  try {
    await fn();
    results.push(['ok', name]);
  } catch (error) {
    results.push(['FAIL', name, error.message.split('\n').slice(0, 6).join('\n')]);
  }
  for (const context of openContexts.splice(0)) await context.close();
}

// ----- toolbar -----

await scenario('toolbar starts with the window state and title lines', async () => {
  const page = await open('?view=browser&browserId=7');
  assert.equal(await page.inputValue('#opacity-input'), '85');
  assert.equal(await text(page, '#opacity-output'), '85%');
  assert.equal(await text(page, '#zoom-output'), '110%');
  assert.equal(await attr(page, '#always-on-top-button', 'aria-pressed'), 'true');
  assert.equal(await attr(page, '#always-on-top-button', 'data-tooltip'), '取消置顶');
  assert.equal(await text(page, '#toolbar-host'), 'developer.mozilla.org');
  assert.equal(await text(page, '#toolbar-favicon'), 'D');
  assert.equal(await page.inputValue('#toolbar-address'), 'https://developer.mozilla.org/zh-CN/docs/Web/CSS');
  assert.equal(await page.evaluate(() => document.body.dataset.toolbarExpanded), 'true');
  assert.deepEqual(page.errors, []);
});

await scenario('navigation state: other ids and incomplete details change nothing; titles name the document', async () => {
  const page = await open('?view=browser&browserId=7');
  const send = (detail) => page.evaluate((d) => window.dispatchEvent(new CustomEvent('nimbra:navigation-state', { detail: d })), detail);
  await send({ browserId: 8, state: 'finished', url: 'https://other.example/', title: 'Other', bestEffort: false });
  await send({ browserId: 7, state: 'finished', url: 'https://other.example/', title: 'Other' });
  assert.equal(await text(page, '#toolbar-host'), 'developer.mozilla.org');
  await send({ browserId: 7, state: 'title', url: 'https://news.example/', title: '新闻', bestEffort: false });
  assert.equal(await page.title(), '新闻 — Nimbra');
  assert.equal(await text(page, '#toolbar-title'), '新闻');
  await send({ browserId: 7, state: 'started', url: 'https://blank.example/', title: '', bestEffort: false });
  assert.equal(await page.title(), '新闻 — Nimbra', 'an empty title leaves the document title');
  assert.equal(await text(page, '#toolbar-status'), '正在加载…');
  assert.equal(await page.evaluate(() => document.body.dataset.browserLoadState), 'started');
});

await scenario('timeout opens the menu with the long text and leaves the focus alone', async () => {
  const page = await open('?view=browser&browserId=7');
  await page.focus('#opacity-input');
  await page.evaluate(() => window.dispatchEvent(new CustomEvent('nimbra:navigation-state', {
    detail: { browserId: 7, state: 'timeout', url: 'https://slow.example/', title: '', bestEffort: true },
  })));
  await page.waitForTimeout(50);
  assert.equal(await attr(page, '#more-menu', 'data-open'), 'true');
  assert.equal(await page.isVisible('#load-error-panel'), true);
  assert.equal(await text(page, '#load-error-text'), '网页长时间未完成加载。它可能仍在后台响应，你可以重试或改用系统浏览器。');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'opacity-input');
  assert.equal(await attr(page, '#toolbar-status', 'data-error'), 'true');
  const expanded = await calls(page, 'set_browser_toolbar_expanded');
  assert.deepEqual(expanded.map((call) => call.args.expanded), [true]);
});

await scenario('opening the menu by its button focuses the first entry; Escape returns the focus', async () => {
  const page = await open('?view=browser&browserId=7', { viewport: { width: 720, height: 420 } });
  await page.click('#more-button');
  await page.waitForTimeout(50);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'toolbar-back-button');
  assert.equal(await attr(page, '#more-button', 'aria-expanded'), 'true');
  assert.equal(await attr(page, '#more-menu', 'aria-hidden'), 'false');
  await page.keyboard.press('Escape');
  assert.equal(await attr(page, '#more-menu', 'data-open'), 'false');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'more-button');
  const menu = (await calls(page, 'set_browser_interaction_active')).filter((call) => call.args.source === 'menu');
  assert.deepEqual(menu.map((call) => call.args.active), [true, false]);
});

await scenario('closing the menu while hovering its button keeps the toolbar expanded until the pointer leaves', async () => {
  const page = await open('?view=browser&browserId=7', { viewport: { width: 720, height: 420 } });
  await page.click('#more-button');
  await page.waitForTimeout(50);
  await page.click('#more-button');
  await page.waitForTimeout(50);
  let sent = (await calls(page, 'set_browser_toolbar_expanded')).map((call) => call.args.expanded);
  assert.deepEqual(sent, [true]);
  await page.mouse.move(100, 300);
  await page.waitForTimeout(50);
  sent = (await calls(page, 'set_browser_toolbar_expanded')).map((call) => call.args.expanded);
  assert.deepEqual(sent, [true, false]);
});

await scenario('a click outside closes the menu, also on the drag handle', async () => {
  const page = await open('?view=browser&browserId=7', { viewport: { width: 720, height: 420 } });
  await page.click('#more-button');
  await page.click('#toolbar-title');
  assert.equal(await attr(page, '#more-menu', 'data-open'), 'false');
});

await scenario('pressing the drag handle starts a drag and reports no pointer interaction', async () => {
  const page = await open('?view=browser&browserId=7');
  await page.mouse.move(100, 27);
  await page.mouse.down();
  await page.mouse.up();
  await page.waitForTimeout(30);
  assert.equal((await calls(page, 'start_browser_drag')).length, 1);
  const pointer = (await calls(page, 'set_browser_interaction_active')).filter((call) => call.args.source === 'pointer');
  assert.deepEqual(pointer, []);
  await page.mouse.click(100, 27, { button: 'right' });
  assert.equal((await calls(page, 'start_browser_drag')).length, 1, 'secondary button starts nothing');
});

await scenario('pressing a control reports pointer true then false', async () => {
  const page = await open('?view=browser&browserId=7');
  await page.click('#always-on-top-button');
  await page.waitForTimeout(30);
  const pointer = (await calls(page, 'set_browser_interaction_active')).filter((call) => call.args.source === 'pointer');
  assert.deepEqual(pointer.map((call) => call.args.active), [true, false]);
  assert.equal(await attr(page, '#always-on-top-button', 'aria-pressed'), 'false');
  assert.equal(await attr(page, '#always-on-top-button', 'data-tooltip'), '保持置顶');
});

await scenario('top resize handles send their directions', async () => {
  const page = await open('?view=browser&browserId=7', { viewport: { width: 720, height: 54 } });
  await page.mouse.click(4, 1);
  await page.mouse.click(360, 1);
  await page.mouse.click(716, 1);
  await page.waitForTimeout(30);
  const sent = (await calls(page, 'start_browser_resize')).map((call) => call.args.direction);
  assert.deepEqual(sent, ['north-west', 'north', 'north-east']);
});

await scenario('a fast opacity drag sends far fewer requests and ends on the value confirmed for 10', async () => {
  const page = await open('?view=browser&browserId=7', { config: { latencyMs: 40 } });
  await page.evaluate(() => {
    const input = document.querySelector('#opacity-input');
    for (let value = 100; value >= 10; value -= 5) {
      input.value = String(value);
      input.dispatchEvent(new Event('input', { bubbles: true }));
    }
  });
  assert.equal(await text(page, '#opacity-output'), '10%');
  await page.waitForTimeout(250);
  const sent = (await calls(page, 'set_browser_opacity')).map((call) => call.args.opacity);
  assert.ok(sent.length <= 3, `sent ${sent.join(',')}`);
  assert.equal(sent.at(-1), 0.1);
  assert.equal(await page.inputValue('#opacity-input'), '10');
});

await scenario('a refused opacity change returns to the confirmed value and titles the slider', async () => {
  const page = await open('?view=browser&browserId=7', { config: { refuse: { set_browser_opacity: '浏览窗口已关闭' } } });
  await page.evaluate(() => {
    const input = document.querySelector('#opacity-input');
    input.value = '40';
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await page.waitForTimeout(50);
  assert.equal(await page.inputValue('#opacity-input'), '85');
  assert.equal(await text(page, '#opacity-output'), '85%');
  assert.equal(await attr(page, '#opacity-input', 'title'), '透明度调整失败：浏览窗口已关闭');
  assert.equal(await attr(page, '#toolbar-opacity-control', 'data-tooltip'), '拖动调整当前网页透明度，最低 10%');
  assert.equal(await text(page, '#toolbar-status'), '透明度调整失败：浏览窗口已关闭');
});

await scenario('the leave-hide hint comes the first time only', async () => {
  const page = await open('?view=browser&browserId=7');
  await page.evaluate(() => localStorage.clear());
  await page.click('#hide-mode-button');
  await page.waitForTimeout(30);
  assert.equal(await text(page, '#toolbar-status'), '恢复需要使用全局快捷键或托盘菜单');
  assert.equal(await attr(page, '#hide-mode-button', 'aria-label'), '自动隐藏已开启，点击关闭');
  assert.equal(await page.evaluate(() => localStorage.getItem('nimbra:leave-hide-hint-seen')), 'true');
  await page.click('#hide-mode-button');
  await page.waitForTimeout(30);
  assert.equal(await text(page, '#toolbar-status'), '已关闭离开隐藏');
  await page.click('#hide-mode-button');
  await page.waitForTimeout(30);
  assert.equal(await text(page, '#toolbar-status'), '已启用离开隐藏');
});

await scenario('address form: search with the engine read again; external without a full stop', async () => {
  const page = await open('?view=browser&browserId=7', { viewport: { width: 720, height: 420 }, config: { settings: { searchEngine: 'duckduckgo' } } });
  await page.click('#more-button');
  await page.fill('#toolbar-address', 'hello world');
  await page.press('#toolbar-address', 'Enter');
  await page.waitForTimeout(40);
  const navigate = await page.evaluate(() => window.__nimbraCalls.filter((c) => c.command === 'navigate_browser'));
  assert.deepEqual(navigate.map((call) => call.args), [{ url: 'https://duckduckgo.com/?q=hello%20world' }]);
  await page.fill('#toolbar-address', 'mailto:a@b.c');
  await page.press('#toolbar-address', 'Enter');
  await page.waitForTimeout(40);
  assert.equal(await text(page, '#toolbar-status'), '已使用系统默认应用打开 mailto: 链接');
  await page.fill('#toolbar-address', 'data:x');
  await page.press('#toolbar-address', 'Enter');
  await page.waitForTimeout(40);
  assert.equal(await text(page, '#toolbar-status'), '出于安全原因，不允许使用 data: 协议。');
});

await scenario('copy URL and back re-read the address', async () => {
  const page = await open('?view=browser&browserId=7', { viewport: { width: 720, height: 420 } });
  await page.click('#more-button');
  await page.click('#menu-copy-button');
  await page.waitForTimeout(50);
  assert.equal(await text(page, '#toolbar-status'), '网址已复制');
  await page.click('#toolbar-back-button');
  await page.waitForTimeout(50);
  assert.equal(await text(page, '#toolbar-status'), '后退完成');
  assert.equal((await calls(page, 'current_browser_url')).length, 2);
});

await scenario('an invalid window state leaves the initial values', async () => {
  const page = await open('?view=browser&browserId=7', { config: { windowState: { opacity: 5, zoom: 1, alwaysOnTop: true, hideMode: 'none' } } });
  assert.equal(await page.inputValue('#opacity-input'), '100');
  assert.equal(await text(page, '#toolbar-status'), '窗口状态初始化失败：窗口状态格式无效');
  assert.equal(await attr(page, '#hide-mode-button', 'data-tooltip'), '自动隐藏：鼠标离开整个窗口后立即隐藏');
});

// ----- resize border -----

await scenario('south border corners go diagonal; north does nothing; right button nothing', async () => {
  const page = await open('?view=resize&browserId=7&direction=south', { viewport: { width: 400, height: 6 } });
  await page.mouse.click(5, 3);
  await page.mouse.click(200, 3);
  await page.mouse.click(395, 3);
  await page.mouse.click(200, 3, { button: 'right' });
  await page.waitForTimeout(30);
  assert.deepEqual((await calls(page, 'start_browser_resize')).map((c) => c.args.direction), ['south-west', 'south', 'south-east']);
  const north = await open('?view=resize&browserId=7&direction=north', { viewport: { width: 400, height: 6 } });
  await north.mouse.click(200, 3);
  await north.waitForTimeout(30);
  assert.deepEqual(await calls(north, 'start_browser_resize'), []);
  assert.equal(await attr(north, '#resize-surface', 'data-direction'), 'north');
});

// ----- launcher -----

await scenario('launcher opens an address once even when pressed twice', async () => {
  const page = await open('', { config: { latencyMs: 30 } });
  await page.fill('#address-input', 'example.com:8080');
  await page.evaluate(() => {
    const button = document.querySelector('#open-submit');
    button.click();
    button.click();
  });
  await page.waitForTimeout(200);
  assert.equal((await calls(page, 'open_browser')).length, 1);
  assert.equal(await text(page, '#form-message'), '已创建浏览窗口 #4。');
  assert.equal(await page.inputValue('#address-input'), 'https://example.com:8080/');
});

await scenario('launcher with no windows shows the empty note; a hidden window offers show and close', async () => {
  const empty = await open('', { config: { windows: [] } });
  assert.equal(await text(empty, '#window-count-label'), '暂无窗口');
  assert.equal(await empty.isVisible('#window-empty'), true);
  const page = await open('', { config: { windows: [{ browserId: 2, title: '', url: 'https://a.example/', visible: false, alwaysOnTop: true }] } });
  const labels = await page.locator('#window-list button').evaluateAll((buttons) => buttons.map((b) => b.getAttribute('aria-label')));
  assert.deepEqual(labels, ['显示窗口', '关闭窗口']);
});

await scenario('window command failures follow the 已 rule', async () => {
  const page = await open('', { config: { refuse: { hide_all_browser_windows: '浏览窗口注册表不可用' } } });
  await page.click('#hide-all-button');
  await page.waitForTimeout(30);
  assert.equal(await text(page, '#form-message'), '隐藏全部窗口失败：浏览窗口注册表不可用');
});

await scenario('Ctrl+N makes a window, Ctrl+K focuses the address', async () => {
  const page = await open('');
  await page.keyboard.press('Control+n');
  await page.waitForTimeout(30);
  assert.equal(await text(page, '#form-message'), '已创建浏览窗口 #4。');
  await page.keyboard.press('Control+k');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'address-input');
});

await scenario('the browser view without a valid id shows the launcher', async () => {
  const page = await open('?view=browser&browserId=abc');
  assert.equal(await page.evaluate(() => document.body.dataset.view), 'launcher');
});

await scenario('clearing history needs a second click within 4 seconds', async () => {
  const page = await open('');
  await page.click('#clear-history-button');
  assert.equal(await text(page, '#clear-history-button'), '再次点击确认');
  assert.equal(await text(page, '#form-message'), '再次点击确认清空全部历史');
  await page.waitForTimeout(4300);
  assert.equal(await text(page, '#clear-history-button'), '清空历史');
  assert.deepEqual(await calls(page, 'clear_history'), []);
  await page.click('#clear-history-button');
  await page.click('#clear-history-button');
  await page.waitForTimeout(40);
  assert.equal((await calls(page, 'clear_history')).length, 1);
  assert.equal(await text(page, '#form-message'), '历史记录已清空');
  assert.equal(await page.isVisible('#history-empty'), true);
});

await scenario('bookmark select, Alt+Up on the first, and category counts', async () => {
  const page = await open('');
  const counts = await page.locator('.category-count').allTextContents();
  assert.deepEqual(counts, ['7', '2', '2', '2', '1']);
  await page.locator('[data-bookmark-id="b-1-7"] select').selectOption('');
  await page.waitForTimeout(40);
  assert.deepEqual((await calls(page, 'move_bookmark')).map((c) => c.args), [{ id: 'b-1-7', categoryId: null, position: 0 }]);
  await page.focus('[data-bookmark-handle="b-1-3"]');
  await page.keyboard.press('Alt+ArrowUp');
  await page.waitForTimeout(40);
  assert.equal((await calls(page, 'move_bookmark')).length, 1, 'first of its group stays');
  await page.keyboard.press('Alt+ArrowDown');
  await page.waitForTimeout(40);
  assert.deepEqual((await calls(page, 'move_bookmark')).at(-1).args, { id: 'b-1-3', categoryId: null, position: 1 });
  assert.equal(await text(page, '#form-message'), '收藏顺序已保存');
});

await scenario('drag and drop reorders bookmarks and categories; the built-in row takes no drop', async () => {
  const page = await open('');
  await page.dragAndDrop('[data-bookmark-handle="b-1-4"]', '[data-bookmark-id="b-1-3"]');
  await page.waitForTimeout(40);
  assert.deepEqual((await calls(page, 'move_bookmark')).map((c) => c.args), [{ id: 'b-1-4', categoryId: null, position: 0 }]);
  assert.equal(await text(page, '#form-message'), '收藏顺序已保存');
  await page.dragAndDrop('[data-bookmark-handle="b-1-4"]', '[data-bookmark-id="b-1-4"] .bookmark-host');
  await page.hover('.category-row[data-category-id="c-1-2"]');
  await page.dragAndDrop('[data-category-handle="c-1-2"]', '.category-row[data-category-id="c-1-1"]');
  await page.waitForTimeout(40);
  assert.deepEqual((await calls(page, 'move_bookmark_category')).map((c) => c.args), [{ id: 'c-1-2', position: 1 }]);
  assert.equal(await text(page, '#form-message'), '分类顺序已保存');
  await page.hover('.category-row[data-category-id="c-1-2"]');
  await page.dragAndDrop('[data-category-handle="c-1-2"]', '.category-row[data-category-id="default-bookmarks"]');
  await page.waitForTimeout(40);
  assert.equal((await calls(page, 'move_bookmark_category')).length, 1);
  assert.equal((await calls(page, 'move_bookmark')).length, 1, 'a drop on itself does nothing');
  assert.equal(await page.locator('[data-dragging="true"]').count(), 0);
});

await scenario('only the built-in category selects it first', async () => {
  const page = await open('', { config: { categories: [{ id: 'default-bookmarks', title: '默认收藏夹', position: 0, createdAt: 1 }] } });
  const active = await page.locator('.category-button[data-active="true"] .category-name').textContent();
  assert.equal(active, '默认收藏夹');
  assert.equal(await page.locator('.category-row[data-category-id="default-bookmarks"] .category-tools').count(), 0);
});

// ----- settings -----

await scenario('settings: recorder, Escape, failed save and keep-running text', async () => {
  const page = await open('?view=settings', { viewport: { width: 560, height: 520 }, config: { refuse: { set_global_shortcut: '快捷键已被占用' } } });
  assert.equal(await page.inputValue('#shortcut-input'), 'Command+Option+B');
  await page.focus('#shortcut-input');
  assert.equal(await text(page, '#form-message'), '请直接按下新的快捷键组合，按 Esc 取消');
  await page.keyboard.press('k');
  assert.equal(await text(page, '#form-message'), '快捷键至少需要一个修饰键');
  await page.keyboard.press('Control+Alt+K');
  assert.equal(await page.inputValue('#shortcut-input'), 'Ctrl+Alt+K');
  assert.equal(await text(page, '#form-message'), '已录入 Ctrl+Alt+K，点击“保存快捷键”生效');
  await page.keyboard.press('Escape');
  assert.equal(await page.inputValue('#shortcut-input'), 'Command+Option+B');
  await page.focus('#shortcut-input');
  await page.keyboard.press('Control+Shift+F5');
  await page.click('#save-shortcut-button');
  await page.waitForTimeout(30);
  assert.equal(await page.inputValue('#shortcut-input'), 'Command+Option+B');
  assert.equal(await text(page, '#form-message'), '快捷键保存失败：快捷键已被占用');
  await page.click('label[for="keep-running-checkbox"]');
  await page.waitForTimeout(30);
  assert.equal(await text(page, '#form-message'), '关闭最后窗口后将退出应用');
  assert.equal(await page.isChecked('#keep-running-checkbox'), false);
});

await scenario('settings: a refused theme returns the segments and colours', async () => {
  const page = await open('?view=settings', { viewport: { width: 560, height: 520 }, config: { theme: 'dark', refuse: { set_theme_preference: '应用数据不可用' } } });
  await page.click('[data-theme-choice="light"]');
  await page.waitForTimeout(30);
  assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'dark');
  assert.equal(await attr(page, '[data-theme-choice="dark"]', 'aria-pressed'), 'true');
  assert.equal(await attr(page, '[data-theme-choice="light"]', 'data-active'), 'false');
  assert.equal(await text(page, '#form-message'), '主题保存失败：应用数据不可用');
});

await scenario('settings: update check text and the status line stays visible', async () => {
  const page = await open('?view=settings', { viewport: { width: 560, height: 520 } });
  await page.click('#check-updates-button');
  await page.waitForTimeout(30);
  assert.equal(await text(page, '#form-message'), '当前开发版本尚未配置正式更新源（当前 0.1.7）');
  assert.equal(await page.isVisible('#form-message'), true);
  assert.equal(await page.isVisible('#launcher'), false);
});

// ----- probe -----

await scenario('storage probe phases', async () => {
  const set = await open('?phase=set', { page: 'profile-probe.html' });
  await set.waitForFunction(() => document.title !== 'PROFILE_PROBE_LOADING');
  assert.equal(await set.title(), 'PROFILE_SET_OK');
  const check = await set.context().newPage();
  await check.goto(`${origin}/profile-probe.html?phase=check`);
  await check.waitForFunction(() => document.title !== 'PROFILE_PROBE_LOADING');
  assert.equal(await check.title(), 'PROFILE_PERSIST_OK');
  await check.goto(`${origin}/profile-probe.html`);
  await check.waitForFunction(() => document.title !== 'PROFILE_PROBE_LOADING');
  assert.equal(await check.title(), 'PROFILE_null_FAIL_persisted_persisted_persisted');
  await set.context().clearCookies();
  await check.evaluate(() => { localStorage.clear(); indexedDB.deleteDatabase('nimbra-profile-smoke'); });
  await check.goto(`${origin}/profile-probe.html?phase=verify-clear`);
  await check.waitForFunction(() => document.title !== 'PROFILE_PROBE_LOADING');
  assert.equal(await check.title(), 'PROFILE_CLEAR_OK');
});

await browser.close();
server.close();
for (const [status, name, detail] of results) console.log(`${status} - ${name}${detail ? `\n    ${detail.replaceAll('\n', '\n    ')}` : ''}`);
const failed = results.filter(([status]) => status === 'FAIL').length;
console.log(`${results.length - failed} passed, ${failed} failed`);
process.exitCode = failed ? 1 : 0;
