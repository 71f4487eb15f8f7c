import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { hostOrText, initialOf, readableAddress, titleLines } from '../../ui/src/core/display.js';
import {
  desktopNotes, notReopenedText, runtimeStatus, shortcutMechanismLine, updateCheckText, windowCountLine, windowItemActions,
  windowStateText,
} from '../../ui/src/core/launcher-text.js';
import { actionFailed, actionSucceeded, errorText, failureFromSuccess } from '../../ui/src/core/messages.js';
import { routeFromQuery } from '../../ui/src/core/route.js';
import { effectiveTheme, themePreferenceOf, toggledTheme } from '../../ui/src/core/theme.js';

describe('error text and action words', () => {
  test('an error shows its message, anything else its text', () => {
    assert.equal(errorText(new Error('浏览窗口已关闭或未注册')), '浏览窗口已关闭或未注册');
    assert.equal(errorText(new TypeError('x')), 'x');
    assert.equal(errorText('调用来源不是应用本地界面'), '调用来源不是应用本地界面');
    assert.equal(errorText(42), '42');
    assert.equal(errorText(null), 'null');
    // A plain object with a message is no error object.
    assert.equal(errorText({ message: 'm' }), '[object Object]');
  });

  test('action words', () => {
    assert.equal(actionSucceeded('刷新'), '刷新完成');
    assert.equal(actionFailed('使用系统浏览器打开', '网址格式无效'), '使用系统浏览器打开失败：网址格式无效');
  });

  test('failure from a success text drops one leading 已 only', () => {
    assert.equal(failureFromSuccess('已关闭全部窗口', 'E'), '关闭全部窗口失败：E');
    assert.equal(failureFromSuccess('窗口已聚焦', 'E'), '窗口已聚焦失败：E');
    assert.equal(failureFromSuccess('已新建浏览窗口', 'E'), '新建浏览窗口失败：E');
    assert.equal(failureFromSuccess('已已', 'E'), '已失败：E');
  });
});

describe('title lines', () => {
  const cases = [
    ['the www in front is no part of the name', 'https://www.example.com/a', 'Example', { title: 'Example', host: 'www.example.com', letter: 'E' }],
    ['nor is a mobile m.', 'https://m.wikipedia.org/', 'W', { title: 'W', host: 'm.wikipedia.org', letter: 'W' }],
    ['a site called www is its name', 'https://www.com/', '', { title: 'www.com', host: 'www.com', letter: 'W' }],
    ['an address names the machine: the title says more', 'http://127.0.0.1:8765/', 'Python 文档', { title: 'Python 文档', host: '127.0.0.1', letter: 'P' }],
    ['localhost without a title', 'http://localhost:3000/', '', { title: 'localhost', host: 'localhost', letter: '网' }],
    ['no title shows the host', 'https://example.com/', '', { title: 'example.com', host: 'example.com', letter: 'E' }],
    ['unparsable URL stands for itself', 'not a url', '', { title: 'not a url', host: 'not a url', letter: 'N' }],
    ['nothing yet', '', '', { title: 'Nimbra', host: '正在连接…', letter: '网' }],
    ['URL without a host', 'about:blank', 'T', { title: 'T', host: '正在连接…', letter: '网' }],
    ['IPv6 host', 'http://[::1]:8080/', '', { title: '[::1]', host: '[::1]', letter: '网' }],
    ['punycode host', 'https://例子.测试/', '', { title: 'xn--fsqu00a.xn--0zwm56d', host: 'xn--fsqu00a.xn--0zwm56d', letter: 'X' }],
  ];
  for (const [name, url, title, expected] of cases) {
    test(name, () => assert.deepEqual(titleLines(url, title), expected));
  }

  test('addresses read as a person reads them', () => {
    const cases = [
      ['http://127.0.0.1:8765/My%20Notes/%E4%B8%AD%E6%96%87.html', 'http://127.0.0.1:8765/My Notes/中文.html'],
      ['https://a.example/?q=a%26b%2Fc', 'https://a.example/?q=a%26b%2Fc'],  // meaning kept
      ['https://a.example/%E4', 'https://a.example/%E4'],  // not UTF-8: as it is
      ['', ''],
    ];
    for (const [address, read] of cases) assert.equal(readableAddress(address), read);
  });

  test('initials take a whole character', () => {
    assert.equal(initialOf('𝒳yz'), '𝒳');
    assert.equal(initialOf('知乎'), '知');
    assert.equal(initialOf(''), '网');
    assert.equal(hostOrText('mailto:a@b.c'), '');
  });
});

describe('launcher texts', () => {
  test('window count line', () => {
    assert.equal(windowCountLine([]), '暂无窗口');
    assert.equal(windowCountLine([{ visible: true }, { visible: false }, { visible: true }]), '3 个窗口 · 2 个正在显示');
  });

  test('window item state and buttons', () => {
    assert.equal(windowStateText({ visible: true, alwaysOnTop: false }), '正在显示 · 未置顶');
    assert.equal(windowStateText({ visible: false, alwaysOnTop: true }), '已隐藏 · 已置顶');
    assert.deepEqual(windowItemActions({ visible: true }).map(([, text]) => text), ['聚焦窗口', '隐藏窗口', '关闭窗口']);
    assert.deepEqual(windowItemActions({ visible: false }).map(([, text]) => text), ['显示窗口', '关闭窗口']);
  });

  test('a window with overlay options names them, and one passing clicks through can take them back', () => {
    const cases = [
      [{ visible: true, alwaysOnTop: true, clickThrough: true, translucency: 'always', videoFill: false },
        '正在显示 · 已置顶 · 点击穿透', ['取消点击穿透', '聚焦窗口', '隐藏窗口', '关闭窗口']],
      [{ visible: false, alwaysOnTop: true, clickThrough: true, translucency: 'outside', videoFill: true },
        '已隐藏 · 已置顶 · 点击穿透 · 移出时透明 · 视频铺满', ['取消点击穿透', '显示窗口', '关闭窗口']],
      [{ visible: true, alwaysOnTop: false, clickThrough: false, translucency: 'inside', videoFill: false },
        '正在显示 · 未置顶 · 移入时透明', ['聚焦窗口', '隐藏窗口', '关闭窗口']],
      // The speaker comes first while the page sounds or the window is muted.
      [{ visible: true, alwaysOnTop: true, playingAudio: true, muted: false },
        '正在显示 · 已置顶', ['静音', '聚焦窗口', '隐藏窗口', '关闭窗口']],
      [{ visible: false, alwaysOnTop: true, clickThrough: true, playingAudio: false, muted: true },
        '已隐藏 · 已置顶 · 点击穿透 · 已静音', ['取消静音', '取消点击穿透', '显示窗口', '关闭窗口']],
    ];
    for (const [item, state, buttons] of cases) {
      assert.equal(windowStateText(item), state);
      assert.deepEqual(windowItemActions(item).map(([, text]) => text), buttons);
    }
  });

  test('runtime status line and dot', () => {
    const info = {
      appVersion: '0.1.7', platform: 'macos', architecture: 'aarch64', webviewHostReady: true,
      shortcutReady: true, shortcut: 'Command+Option+B', shortcutError: null,
    };
    assert.deepEqual(runtimeStatus(info), { line: 'macos · aarch64 · v0.1.7 · 快捷键 Command+Option+B', ready: true });
    assert.deepEqual(runtimeStatus({ ...info, shortcutReady: false, shortcutError: '已被占用' }),
      { line: 'macos · aarch64 · v0.1.7 · 快捷键冲突：已被占用', ready: false });
    assert.deepEqual(runtimeStatus({ ...info, shortcutReady: false }),
      { line: 'macos · aarch64 · v0.1.7 · 快捷键冲突：Command+Option+B', ready: false });
    assert.equal(runtimeStatus({ ...info, webviewHostReady: false }).ready, false);
    assert.deepEqual(runtimeStatus({ ...info, shortcutMechanism: 'portal', shortcutMechanismNote: null }),
      { line: 'macos · aarch64 · v0.1.7 · 快捷键 Command+Option+B（经桌面快捷键门户）', ready: true });
    // Key grabs standing in for a missing portal: the shortcut works, but only with focus.
    assert.deepEqual(runtimeStatus({ ...info, shortcutMechanism: 'x11', shortcutMechanismNote: '只在有焦点时有效' }),
      { line: 'macos · aarch64 · v0.1.7 · 快捷键 Command+Option+B · 只在有焦点时有效', ready: false });
    // The desktop's own services say so, like the portal.
    const through = [
      ['kde', '（经 KDE 全局快捷键服务）'], ['gnome', '（经 GNOME 自定义键盘快捷键）'], ['none', ''], [undefined, ''],
    ];
    for (const [shortcutMechanism, tail] of through) {
      assert.equal(runtimeStatus({ ...info, shortcutMechanism, shortcutMechanismNote: null }).line,
        `macos · aarch64 · v0.1.7 · 快捷键 Command+Option+B${tail}`, String(shortcutMechanism));
    }
  });

  test('the settings line on how the shortcut works', () => {
    const cases = [
      [{ mechanism: 'kde', note: null }, '全局快捷键经 KDE 全局快捷键服务生效'],
      [{ mechanism: 'gnome', note: null }, '全局快捷键经 GNOME 自定义键盘快捷键生效'],
      [{ mechanism: 'portal', note: null }, '全局快捷键经桌面快捷键门户生效'],
      [{ mechanism: 'x11', note: '只在有焦点时有效' }, '全局快捷键经 X11 按键捕获生效。只在有焦点时有效'],
      [{ mechanism: 'x11', note: '' }, '全局快捷键经 X11 按键捕获生效'],
      [{ mechanism: 'none', note: null }, '全局快捷键不可用'],
      [null, '全局快捷键不可用'],
    ];
    for (const [answer, line] of cases) assert.equal(shortcutMechanismLine(answer), line, JSON.stringify(answer));
  });

  test('desktop notes: the pointer leaving seen only over X11 windows, no tray', () => {
    const cases = [
      [{ pointerReach: 'everywhere', trayShown: true }, 0],
      [{}, 0],  // an older answer without the two keys says nothing
      [{ pointerReach: 'x11-windows', trayShown: true }, 1],
      [{ pointerReach: 'everywhere', trayShown: false }, 1],
      [{ pointerReach: 'x11-windows', trayShown: false }, 2],
    ];
    for (const [info, count] of cases) assert.equal(desktopNotes(info).length, count, JSON.stringify(info));
    assert.match(desktopNotes({ trayShown: false })[0], /没有托盘.*退出都在启动器中/);
    assert.match(desktopNotes({ pointerReach: 'x11-windows' })[0], /X11 程序的窗口.*不会触发/);
  });

  test('update check text', () => {
    const base = { configured: true, currentVersion: '0.1.7', notes: null };
    assert.equal(updateCheckText({ ...base, available: true, version: '0.2.0', message: '发现新版本；下载前会再次向你确认' }),
      '发现新版本；下载前会再次向你确认（0.1.7 → 0.2.0）');
    assert.equal(updateCheckText({ ...base, available: false, version: null, message: '当前已是最新版本' }),
      '当前已是最新版本（当前 0.1.7）');
  });
});

describe('view routing', () => {
  const cases = [
    ['', { view: 'launcher' }],
    ['?view=settings', { view: 'settings' }],
    ['?view=browser&browserId=7', { view: 'browser', browserId: 7 }],
    ['?view=resize&browserId=7&direction=south', { view: 'resize', browserId: 7, direction: 'south' }],
    ['?view=resize&browserId=7', { view: 'resize', browserId: 7, direction: '' }],
    ['?view=browser&browserId=9007199254740991', { view: 'browser', browserId: 9007199254740991 }],
    ['?view=browser', { view: 'launcher' }],
    ['?view=browser&browserId=0', { view: 'launcher' }],
    ['?view=browser&browserId=9007199254740992', { view: 'launcher' }],
    ['?view=browser&browserId=%2B7', { view: 'launcher' }],
    ['?view=browser&browserId=7.0', { view: 'launcher' }],
    ['?view=browser&browserId=-1', { view: 'launcher' }],
    ['?view=Settings', { view: 'launcher' }],
    ['?view=anything', { view: 'launcher' }],
  ];
  for (const [query, expected] of cases) {
    test(query || '(no query)', () => assert.deepEqual(routeFromQuery(query), expected));
  }
});

describe('theme', () => {
  test('preference and effective theme', () => {
    assert.equal(themePreferenceOf('dark'), 'dark');
    assert.equal(themePreferenceOf('Dark'), 'system');
    assert.equal(themePreferenceOf(undefined), 'system');
    assert.equal(effectiveTheme('system', true), 'light');
    assert.equal(effectiveTheme('system', false), 'dark');
    assert.equal(effectiveTheme('light', false), 'light');
    assert.equal(toggledTheme('dark'), 'light');
    assert.equal(toggledTheme('light'), 'dark');
  });
});

describe('windows not reopened at start-up', () => {
  test('the notice counts the addresses and names the limit, in Chinese', () => {
    assert.equal(notReopenedText(['https://a.example/', 'https://b.example/'], 5),
      '上次的窗口中有 2 个未重新打开：最多只能同时打开 5 个浏览窗口。可在下方重新打开它们。');
    assert.equal(notReopenedText(undefined, 5).startsWith('上次的窗口中有 0 个'), true);
  });
});
