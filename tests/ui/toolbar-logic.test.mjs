import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { LatestValueSender } from '../../ui/src/core/latest-value-sender.js';
import { OverlayExpansion } from '../../ui/src/core/overlay-expansion.js';
import { isPageSoundFor, soundMark, soundMessage } from '../../ui/src/core/page-sound.js';
import {
  checkedOverlayOptions, checkedWindowState, clickThroughMessage, failurePanelText, hideModeLabels, hideModeMessage,
  httpFallbackAddress, pointerReachOf, isNavigationDetailFor, isOverlayDetailFor, isWindowKeyFor, percentText, timeoutPanelText,
  translucencyMessage, videoFillMessage, mobileModeMessage, autoRefreshMessage,
} from '../../ui/src/core/toolbar-state.js';

/** A command whose answers the test releases one by one. */
function manualCommand() {
  const calls = [];
  const send = (value) => new Promise((resolve, reject) => calls.push({ value, resolve, reject }));
  return { calls, send };
}

const tick = () => new Promise((resolve) => setImmediate(resolve));

describe('window state answer', () => {
  const good = { opacity: 0.35, zoom: 1.5, alwaysOnTop: false, hideMode: 'leave' };

  test('a well-formed answer is taken', () => {
    assert.deepEqual(checkedWindowState({ ...good, extra: 1 }), good);
    assert.deepEqual(checkedWindowState({ ...good, opacity: 0.1, zoom: 2 }), { ...good, opacity: 0.1, zoom: 2 });
  });

  test('anything else is refused with one message', () => {
    const bad = [null, [], 'x', { ...good, opacity: 0.05 }, { ...good, opacity: '1' }, { ...good, zoom: 2.1 },
      { ...good, zoom: Number.NaN }, { ...good, alwaysOnTop: 1 }, { ...good, hideMode: 'never' }, { opacity: 1 }];
    for (const answer of bad) assert.throws(() => checkedWindowState(answer), { message: '窗口状态格式无效' });
  });
});

describe('navigation-state detail', () => {
  const detail = { browserId: 7, state: 'finished', url: 'https://a.b/', title: 'T', bestEffort: false };

  test('accepted only when whole and for this browser', () => {
    assert.equal(isNavigationDetailFor(detail, 7), true);
    for (const state of ['started', 'timeout', 'failed', 'title']) assert.equal(isNavigationDetailFor({ ...detail, state }, 7), true);
    assert.equal(isNavigationDetailFor({ ...detail, state: 'failed', cause: 'tls' }, 7), true);
    const refused = [
      { ...detail, browserId: 8 }, { ...detail, browserId: '7' }, { ...detail, state: 'loading' },
      { ...detail, state: 'failed', cause: 1 },
      { ...detail, url: null }, { ...detail, title: undefined }, { ...detail, bestEffort: 'true' },
      Object.fromEntries(Object.entries(detail).filter(([key]) => key !== 'bestEffort')), null, 'x',
    ];
    for (const candidate of refused) assert.equal(isNavigationDetailFor(candidate, 7), false, JSON.stringify(candidate));
  });

  test('timeout texts', () => {
    assert.equal(timeoutPanelText(true), '网页长时间未完成加载。它可能仍在后台响应，你可以重试或改用系统浏览器。');
    assert.equal(timeoutPanelText(false), '网页加载失败，请重试。');
  });

  test('a failure names its cause; one without words of its own asks for a retry', () => {
    const texts = {
      tls: '网页加载失败：无法与网站建立安全连接（TLS 握手或证书验证失败）。',
      'connection-refused': '网页加载失败：服务器拒绝了连接，这个地址和端口上可能没有运行网站。',
      'host-not-found': '网页加载失败：找不到这个网址的服务器，请检查网址和网络连接。',
      'timed-out': '网页加载失败：连接服务器超时，网站没有响应。',
      restricted: '网页加载失败：浏览器不允许访问这个地址的端口。',
      other: '网页加载失败，请重试。',
      toString: '网页加载失败，请重试。',
      undefined: '网页加载失败，请重试。',
    };
    for (const [cause, text] of Object.entries(texts)) {
      assert.equal(failurePanelText(cause === 'undefined' ? undefined : cause), text, cause);
    }
    assert.equal(failurePanelText('tls', true),
      '网页加载失败：无法与网站建立安全连接（TLS 握手或证书验证失败）。如果这个网站只提供 http，可以改用 http 打开（连接不加密）。');
  });

  test('http is offered for an https address that failed for a TLS reason, with only the scheme changed', () => {
    const cases = [
      ['https://127.0.0.1:8765/python/index.html', 'tls', 'http://127.0.0.1:8765/python/index.html'],
      ['https://localhost:8765/', 'tls', 'http://localhost:8765/'],
      ['https://a.test/p?q=1#f', 'tls', 'http://a.test/p?q=1#f'],
      ['https://[::1]:9000/', 'tls', 'http://[::1]:9000/'],
      ['https://a.test/', 'connection-refused', null],
      ['https://a.test/', undefined, null],
      ['http://a.test/', 'tls', null],
      ['not a url', 'tls', null],
    ];
    for (const [url, cause, expected] of cases) assert.equal(httpFallbackAddress(url, cause), expected, `${url} ${cause}`);
  });
});

describe('hide mode texts', () => {
  test('the hint comes once', () => {
    assert.equal(hideModeMessage('leave', false), '恢复需要使用全局快捷键或托盘菜单');
    assert.equal(hideModeMessage('leave', true), '已启用离开隐藏');
    assert.equal(hideModeMessage('none', false), '已关闭离开隐藏');
  });

  test('labels follow the mode', () => {
    assert.equal(hideModeLabels('leave').label, '自动隐藏已开启，点击关闭');
    assert.equal(hideModeLabels('none').title, '自动隐藏已关闭：点击开启鼠标离开隐藏（快捷键或托盘恢复）');
    assert.equal(hideModeLabels('leave', 'mac').title, '自动隐藏已开启：鼠标离开立即隐藏；点击关闭（快捷键或菜单栏恢复）');
  });

  test('a desktop that sees the pointer leave only over X11 windows says so every time', () => {
    assert.equal(pointerReachOf({ pointerReach: 'x11-windows' }), 'x11-windows');
    for (const answer of [{}, { pointerReach: 'nowhere' }, null]) assert.equal(pointerReachOf(answer), 'everywhere');
    for (const hintSeen of [false, true]) {
      assert.match(hideModeMessage('leave', hintSeen, 'x11-windows'), /^已启用离开隐藏：此桌面只在鼠标移到其他 X11 程序的窗口上/);
    }
    assert.equal(hideModeMessage('none', true, 'x11-windows'), '已关闭离开隐藏');
    for (const mode of ['leave', 'none']) {
      assert.match(hideModeLabels(mode, 'pc', 'x11-windows').title, /移到桌面或 Wayland 程序上不会隐藏$/);
      assert.doesNotMatch(hideModeLabels(mode).title, /X11/);
    }
  });

  test('readouts round to whole percent', () => {
    assert.equal(percentText(1), '100%');
    assert.equal(percentText(0.55), '55%');
    assert.equal(percentText(0.1 + 0.2), '30%');
  });
});

describe('latest-value sender', () => {
  test('a fast drag sends only the newest value after each answer', async () => {
    const command = manualCommand();
    const settled = [];
    const sender = new LatestValueSender(command.send, (outcome) => settled.push(outcome));
    for (let percent = 100; percent >= 10; percent -= 5) sender.push(percent / 100);
    assert.deepEqual(command.calls.map((call) => call.value), [1]);
    command.calls[0].resolve(1);
    await tick();
    assert.deepEqual(command.calls.map((call) => call.value), [1, 0.1]);
    assert.deepEqual(settled, [{ ok: true, value: 1, superseded: true }]);
    command.calls[1].resolve(0.1);
    await tick();
    assert.equal(command.calls.length, 2);
    assert.deepEqual(settled.at(-1), { ok: true, value: 0.1, superseded: false });
    assert.equal(sender.confirmed, 0.1);
    assert.equal(sender.busy, false);
  });

  test('a failure keeps the last confirmed value and the next value still goes out', async () => {
    const command = manualCommand();
    const settled = [];
    const sender = new LatestValueSender(command.send, (outcome) => settled.push(outcome));
    sender.confirmed = 0.8;
    sender.push(0.5);
    command.calls[0].reject('窗口已关闭');
    await tick();
    assert.deepEqual(settled, [{ ok: false, error: '窗口已关闭', superseded: false }]);
    assert.equal(sender.confirmed, 0.8);
    sender.push(0.6);
    assert.equal(command.calls.at(-1).value, 0.6);
  });
});

describe('toolbar expansion', () => {
  test('requests one after another and skips wishes that changed back', async () => {
    const command = manualCommand();
    const errors = [];
    const requester = new OverlayExpansion(command.send, (error) => errors.push(error));
    requester.want('menu');
    requester.want(null);
    requester.want('menu');
    assert.deepEqual(command.calls.map((call) => call.value), [true]);
    command.calls[0].resolve(true);
    await tick();
    assert.equal(command.calls.length, 1, 'the wish equals what was requested: nothing more to send');
    requester.want(null);
    command.calls[1].reject('布局失败');
    await tick();
    assert.deepEqual(errors, ['布局失败']);
    requester.want(null);
    assert.equal(command.calls.length, 2, 'false was already requested');
  });

  test('wishing for the state already requested does not block later wishes', async () => {
    const command = manualCommand();
    const requester = new OverlayExpansion(command.send, () => {});
    requester.want('menu');
    command.calls[0].resolve(true);
    await tick();
    requester.want('menu');
    requester.want(null);
    assert.deepEqual(command.calls.map((call) => call.value), [true, false]);
  });

  test('a wish made while a request runs is sent after it settles', async () => {
    const command = manualCommand();
    const requester = new OverlayExpansion(command.send, () => {});
    requester.want('menu');
    requester.want(null);
    command.calls[0].resolve(true);
    await tick();
    assert.deepEqual(command.calls.map((call) => call.value), [true, false]);
  });

  test('a different overlay shows only after the view has collapsed, so the old one is gone', async () => {
    const command = manualCommand();
    const requester = new OverlayExpansion(command.send, () => {});
    requester.want('opacity tooltip');
    command.calls[0].resolve();
    await tick();
    requester.want('pin tooltip');
    assert.deepEqual(command.calls.map((call) => call.value), [true, false]);
    command.calls[1].resolve();
    await tick();
    assert.deepEqual(command.calls.map((call) => call.value), [true, false, true]);
    command.calls[2].resolve();
    await tick();
    requester.want('menu');
    requester.want('pin tooltip');
    command.calls[3].resolve();
    await tick();
    assert.deepEqual(command.calls.map((call) => call.value), [true, false, true, false, true],
      'back to the overlay shown before the collapse: it is drawn afresh');
  });

  test('the open menu growing or shrinking resizes the view in place, without a collapse', async () => {
    const heights = [];
    const command = manualCommand();
    const requester = new OverlayExpansion((expanded, height) => {
      heights.push(height);
      return command.send(expanded);
    }, () => {});
    requester.want('menu', 420);
    command.calls[0].resolve();
    await tick();
    requester.want('menu', 560);
    requester.want('menu', 380);
    command.calls[1].resolve();
    await tick();
    assert.deepEqual(command.calls.map((call) => call.value), [true, true, true]);
    assert.deepEqual(heights, [420, 560, 380], 'the latest height once the previous request settled');
    command.calls[2].resolve();
    await tick();
    requester.want('menu', 380);
    assert.equal(command.calls.length, 3, 'the height in place: nothing to send');
    requester.want(null, 380);
    assert.deepEqual(heights.slice(3), [null], 'a collapse asks for no height');
  });
});

describe('overlay options', () => {
  const good = { clickThrough: true, translucency: 'outside', videoFill: false, mobileMode: true, autoRefresh: 300 };

  test('a well-formed answer is taken, anything else refused with one message', () => {
    assert.deepEqual(checkedOverlayOptions({ ...good, extra: 1 }), good);
    const bad = [null, [], { ...good, clickThrough: 'true' }, { ...good, translucency: 'hover' },
      { ...good, videoFill: undefined }, { clickThrough: false }, { ...good, mobileMode: 1 },
      { ...good, autoRefresh: undefined }, { ...good, autoRefresh: 45 }, { ...good, autoRefresh: '30' }];
    for (const answer of bad) assert.throws(() => checkedOverlayOptions(answer), { message: '窗口选项格式无效' });
  });

  test('an event is taken only for this window and only when well formed', () => {
    assert.equal(isOverlayDetailFor({ ...good, browserId: 3 }, 3), true);
    assert.equal(isOverlayDetailFor({ ...good, browserId: 4 }, 3), false);
    assert.equal(isOverlayDetailFor({ ...good, browserId: 3, translucency: 'never' }, 3), false);
    assert.equal(isOverlayDetailFor(null, 3), false);
  });

  test('texts', () => {
    assert.equal(clickThroughMessage(true, 'pc'), '已开启点击穿透，用快捷键或托盘恢复');
    assert.equal(clickThroughMessage(true, 'mac'), '已开启点击穿透，用快捷键或菜单栏恢复');
    assert.equal(clickThroughMessage(false), '已关闭点击穿透');
    assert.deepEqual(['always', 'outside', 'inside'].map(translucencyMessage),
      ['透明度始终生效', '鼠标移出窗口时透明', '鼠标移入窗口时透明']);
    assert.deepEqual([true, false].map(videoFillMessage), ['已开启视频铺满', '已关闭视频铺满']);
    assert.deepEqual([true, false].map(mobileModeMessage),
      ['已切换为手机版网页，正在重新加载', '已切换为电脑版网页，正在重新加载']);
    assert.deepEqual([0, 30, 60, 900].map(autoRefreshMessage),
      ['已关闭自动刷新', '每 30 秒自动刷新', '每 1 分钟自动刷新', '每 15 分钟自动刷新']);
  });
});

describe('window key event', () => {
  test('a key is taken only for this window and only an action the toolbar knows', () => {
    const cases = [
      [{ browserId: 3, action: 'find' }, true],
      [{ browserId: 3, action: 'zoom-reset' }, true],
      [{ browserId: 4, action: 'find' }, false],
      [{ browserId: '3', action: 'find' }, false],
      [{ browserId: 3, action: 'print' }, false],
      [{ browserId: 3 }, false],
      [null, false],
    ];
    for (const [detail, taken] of cases) assert.equal(isWindowKeyFor(detail, 3), taken, JSON.stringify(detail));
  });
});

describe('page sound', () => {
  test('a detail is taken only when whole and for this browser', () => {
    const detail = { browserId: 3, playingAudio: true, muted: false };
    assert.equal(isPageSoundFor(detail, 3), true);
    const refused = [
      { ...detail, browserId: 4 }, { ...detail, browserId: '3' }, { ...detail, playingAudio: 1 },
      { ...detail, muted: undefined }, { browserId: 3 }, null, 'x',
    ];
    for (const candidate of refused) assert.equal(isPageSoundFor(candidate, 3), false, JSON.stringify(candidate));
  });

  test('the speaker shows while the page sounds or the window is muted, and says what a click does', () => {
    const cases = [
      [{ playingAudio: false, muted: false }, null],
      [{ playingAudio: true, muted: false }, { muted: false, label: '静音' }],
      [{ playingAudio: true, muted: true }, { muted: true, label: '取消静音' }],
      [{ playingAudio: false, muted: true }, { muted: true, label: '取消静音' }],
    ];
    for (const [sound, mark] of cases) assert.deepEqual(soundMark(sound), mark, JSON.stringify(sound));
    assert.equal(soundMessage(true), '已静音');
    assert.equal(soundMessage(false), '已取消静音');
  });
});
