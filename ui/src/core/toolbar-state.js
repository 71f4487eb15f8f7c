// Checks of what reaches the toolbar from the native side, and the toolbar's texts.

import { trayName } from './key-names.js';

const LOAD_STATES = new Set(['started', 'finished', 'timeout', 'failed', 'title']);

function isNumberIn(value, low, high) {
  return typeof value === 'number' && Number.isFinite(value) && value >= low && value <= high;
}

/** The window state answer, checked; throws "窗口状态格式无效" when it is not usable. */
export function checkedWindowState(answer) {
  if (
    answer === null || typeof answer !== 'object' || Array.isArray(answer) ||
    !isNumberIn(answer.opacity, 0.1, 1) || !isNumberIn(answer.zoom, 0.5, 2) ||
    typeof answer.alwaysOnTop !== 'boolean' ||
    (answer.hideMode !== 'none' && answer.hideMode !== 'leave')
  ) {
    throw new Error('窗口状态格式无效');
  }
  return {
    opacity: answer.opacity,
    zoom: answer.zoom,
    alwaysOnTop: answer.alwaysOnTop,
    hideMode: answer.hideMode,
  };
}

/** Whether a navigation-state detail is well formed and meant for this browser. */
const WINDOW_KEY_ACTIONS = new Set([
  'find', 'focus-address', 'reload', 'go-back', 'go-forward', 'close', 'zoom-in', 'zoom-out', 'zoom-reset',
]);

/** Whether a nimbra:window-key detail is a key of this toolbar's window that it knows. */
export function isWindowKeyFor(detail, browserId) {
  return (
    detail !== null && typeof detail === 'object' &&
    typeof detail.browserId === 'number' && detail.browserId === browserId &&
    WINDOW_KEY_ACTIONS.has(detail.action)
  );
}

export function isNavigationDetailFor(detail, browserId) {
  return (
    detail !== null && typeof detail === 'object' &&
    typeof detail.browserId === 'number' && detail.browserId === browserId &&
    LOAD_STATES.has(detail.state) &&
    typeof detail.url === 'string' && typeof detail.title === 'string' &&
    typeof detail.bestEffort === 'boolean' &&
    (detail.cause === undefined || typeof detail.cause === 'string')
  );
}

/** Whether a page notice (a download, a refused print) is well formed and for this browser. */
export function isPageNoticeFor(detail, browserId) {
  return (
    detail !== null && typeof detail === 'object' &&
    detail.browserId === browserId && typeof detail.text === 'string' && detail.text !== '' &&
    typeof detail.error === 'boolean' && (detail.panel === undefined || typeof detail.panel === 'boolean')
  );
}

export function timeoutPanelText(bestEffort) {
  return bestEffort
    ? '网页长时间未完成加载。它可能仍在后台响应，你可以重试或改用系统浏览器。'
    : '网页加载失败，请重试。';
}

// Why a load failed, as the native side names it.
const FAILURE_CAUSE_TEXTS = {
  tls: '网页加载失败：无法与网站建立安全连接（TLS 握手或证书验证失败）。',
  'connection-refused': '网页加载失败：服务器拒绝了连接，这个地址和端口上可能没有运行网站。',
  'host-not-found': '网页加载失败：找不到这个网址的服务器，请检查网址和网络连接。',
  'timed-out': '网页加载失败：连接服务器超时，网站没有响应。',
  restricted: '网页加载失败：浏览器不允许访问这个地址的端口。',
};
const HTTP_FALLBACK_HINT = '如果这个网站只提供 http，可以改用 http 打开（连接不加密）。';

/**
 * The failure panel's text for a failed load: its cause in words (the plain retry text for
 * a cause without words of its own), and the hint when the http button is offered.
 */
export function failurePanelText(cause, httpOffered = false) {
  const text = Object.hasOwn(FAILURE_CAUSE_TEXTS, cause) ? FAILURE_CAUSE_TEXTS[cause] : timeoutPanelText(false);
  return httpOffered ? `${text}${HTTP_FALLBACK_HINT}` : text;
}

/**
 * The same address over http, for an https address whose load failed for a TLS reason
 * (a local server that speaks only http); null for every other failure or address. Only
 * the scheme changes, as if the user had typed http:// instead: host, port, path, query
 * and fragment stay.
 */
export function httpFallbackAddress(url, cause) {
  if (cause !== 'tls') return null;
  let parsed;
  try {
    parsed = new URL(url);
  } catch {
    return null;
  }
  if (parsed.protocol !== 'https:') return null;
  parsed.protocol = 'http:';
  return parsed.href;
}

/** A fraction (0.1 for 10 %) as the slider readout shows it. */
export function percentText(fraction) {
  return `${Math.round(fraction * 100)}%`;
}

/**
 * Where this desktop lets hide on leave fire, from the window state answer: "everywhere",
 * or "x11-windows" where the pointer is seen leaving only for another X11 program's window.
 */
export function pointerReachOf(answer) {
  return answer !== null && typeof answer === 'object' && answer.pointerReach === 'x11-windows'
    ? 'x11-windows'
    : 'everywhere';
}

const LIMITED_LEAVE_TEXT = '此桌面只在鼠标移到其他 X11 程序的窗口上时告知离开，移到桌面或 Wayland 程序上不会隐藏';

/** The hide-mode button's label and tooltip; the tray is named as the user's desktop calls it. */
export function hideModeLabels(mode, keyboard = 'pc', reach = 'everywhere') {
  const tray = trayName(keyboard);
  const limited = reach === 'x11-windows' ? `。${LIMITED_LEAVE_TEXT}` : '';
  return mode === 'leave'
    ? {
        label: '自动隐藏已开启，点击关闭',
        title: `自动隐藏已开启：鼠标离开立即隐藏；点击关闭（快捷键或${tray}恢复）${limited}`,
      }
    : {
        label: '自动隐藏已关闭，点击开启',
        title: `自动隐藏已关闭：点击开启鼠标离开隐藏（快捷键或${tray}恢复）${limited}`,
      };
}

/** The text after switching the hide mode; the hint is shown once for "leave". */
export function hideModeMessage(mode, hintSeen, reach = 'everywhere') {
  if (mode !== 'leave') return '已关闭离开隐藏';
  // On a desktop that hides the pointer's way out, the user hears it every time.
  if (reach === 'x11-windows') return `已启用离开隐藏：${LIMITED_LEAVE_TEXT}`;
  return hintSeen ? '已启用离开隐藏' : '恢复需要使用全局快捷键或托盘菜单';
}

const TRANSLUCENCY_MODES = new Set(['always', 'outside', 'inside']);
/** The auto-refresh periods in seconds, 0 for off. */
export const AUTO_REFRESH_PERIODS = [0, 30, 60, 300, 900];

/** The overlay options answer (or event detail), checked; throws "窗口选项格式无效". */
export function checkedOverlayOptions(answer) {
  if (
    answer === null || typeof answer !== 'object' || Array.isArray(answer) ||
    typeof answer.clickThrough !== 'boolean' || typeof answer.videoFill !== 'boolean' ||
    !TRANSLUCENCY_MODES.has(answer.translucency) || typeof answer.mobileMode !== 'boolean' ||
    !AUTO_REFRESH_PERIODS.includes(answer.autoRefresh)
  ) {
    throw new Error('窗口选项格式无效');
  }
  return {
    clickThrough: answer.clickThrough, translucency: answer.translucency, videoFill: answer.videoFill,
    mobileMode: answer.mobileMode, autoRefresh: answer.autoRefresh,
  };
}

/** Whether an overlay-options detail is well formed and meant for this browser. */
export function isOverlayDetailFor(detail, browserId) {
  if (detail === null || typeof detail !== 'object' || detail.browserId !== browserId) return false;
  try {
    checkedOverlayOptions(detail);
    return true;
  } catch {
    return false;
  }
}

/** The text after switching click-through; on, it says how the window takes clicks again. */
export function clickThroughMessage(on, keyboard = 'pc') {
  return on ? `已开启点击穿透，用快捷键或${trayName(keyboard)}恢复` : '已关闭点击穿透';
}

/** The text after choosing when the opacity applies. */
export function translucencyMessage(mode) {
  if (mode === 'outside') return '鼠标移出窗口时透明';
  if (mode === 'inside') return '鼠标移入窗口时透明';
  return '透明度始终生效';
}

export function videoFillMessage(on) {
  return on ? '已开启视频铺满' : '已关闭视频铺满';
}

export function mobileModeMessage(on) {
  return on ? '已切换为手机版网页，正在重新加载' : '已切换为电脑版网页，正在重新加载';
}

/** A period in words: "30 秒", "5 分钟". */
export function autoRefreshPeriodText(seconds) {
  return seconds < 60 ? `${seconds} 秒` : `${seconds / 60} 分钟`;
}

/** The text after choosing an auto-refresh period. */
export function autoRefreshMessage(seconds) {
  if (seconds === 0) return '已关闭自动刷新';
  return `每 ${autoRefreshPeriodText(seconds)}自动刷新`;
}
