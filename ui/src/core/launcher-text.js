// Texts of the launcher's window list and runtime status.

import { soundMark } from './page-sound.js';

export function windowCountLine(windows) {
  if (windows.length === 0) return '暂无窗口';
  const visible = windows.filter((item) => item.visible === true).length;
  return `${windows.length} 个窗口 · ${visible} 个正在显示`;
}

/** The item's state line; the overlay options a window has on are named after it. */
export function windowStateText(item) {
  const parts = [item.visible ? '正在显示' : '已隐藏', item.alwaysOnTop ? '已置顶' : '未置顶'];
  if (item.clickThrough === true) parts.push('点击穿透');
  if (item.translucency === 'outside') parts.push('移出时透明');
  if (item.translucency === 'inside') parts.push('移入时透明');
  if (item.videoFill === true) parts.push('视频铺满');
  if (item.muted === true) parts.push('已静音');
  return parts.join(' · ');
}

/** The item's buttons as [action, text]; the text is also the tooltip and label. */
export function windowItemActions(item) {
  const actions = item.visible
    ? [['focus', '聚焦窗口'], ['hide', '隐藏窗口']]
    : [['show', '显示窗口']];
  // The window takes no clicks: here is one place to give them back.
  if (item.clickThrough === true) actions.unshift(['click-through', '取消点击穿透']);
  // The speaker, while the page plays sound or the window is muted: a click switches it.
  const mark = soundMark(item);
  if (mark) actions.unshift([mark.muted ? 'unmute' : 'mute', mark.label]);
  actions.push(['close', '关闭窗口']);
  return actions;
}

// What carries the global shortcut, by the mechanism names of the native side.
const SHORTCUT_CARRIERS = {
  portal: '桌面快捷键门户',
  kde: 'KDE 全局快捷键服务',
  gnome: 'GNOME 自定义键盘快捷键',
  x11: 'X11 按键捕获',
};

// "经" before the carrier, spaced from a Latin name as Chinese text spaces them.
function via(carrier) {
  return /^[A-Za-z0-9]/.test(carrier) ? `经 ${carrier}` : `经${carrier}`;
}

/**
 * The settings' line on how the shortcut works, for the answer of
 * get_shortcut_mechanism ({mechanism, note}).
 */
export function shortcutMechanismLine(answer) {
  const carrier = SHORTCUT_CARRIERS[answer?.mechanism];
  const head = carrier ? `全局快捷键${via(carrier)}生效` : '全局快捷键不可用';
  return typeof answer?.note === 'string' && answer.note ? `${head}。${answer.note}` : head;
}

/** {line, ready} for the answer of get_runtime_info. */
export function runtimeStatus(info) {
  const head = `${info.platform} · ${info.architecture} · v${info.appVersion} · `;
  const shortcutReady = info.shortcutReady === true;
  // Key grabs are the plain case; anything else says what carries the shortcut.
  const carrier = info.shortcutMechanism === 'x11' ? undefined : SHORTCUT_CARRIERS[info.shortcutMechanism];
  const through = carrier ? `（${via(carrier)}）` : '';
  const tail = shortcutReady
    ? `快捷键 ${info.shortcut}${through}`
    : `快捷键冲突：${info.shortcutError ?? info.shortcut}`;
  // A shortcut that only works while a Nimbra window has the focus says so.
  const note = typeof info.shortcutMechanismNote === 'string' ? info.shortcutMechanismNote : '';
  return {
    line: note ? `${head}${tail} · ${note}` : head + tail,
    ready: info.webviewHostReady === true && shortcutReady && !note,
  };
}

/**
 * What this desktop does not allow, from the answer of get_runtime_info: a line each, in
 * the order a person meets them.
 */
export function desktopNotes(info) {
  const notes = [];
  if (info.pointerReach === 'x11-windows') {
    notes.push('此桌面只在鼠标移到其他 X11 程序的窗口上时告知离开：移到桌面或 Wayland 程序上，离开隐藏不会触发。');
  }
  if (info.trayShown === false) {
    notes.push('此桌面没有托盘：新建窗口、全部显示或隐藏、设置和退出都在启动器中。');
  }
  return notes;
}

/** The status text for the answer of check_for_updates. */
export function updateCheckText(answer) {
  if (answer.available === true && answer.version) {
    return `${answer.message}（${answer.currentVersion} → ${answer.version}）`;
  }
  return `${answer.message}（当前 ${answer.currentVersion}）`;
}

/**
 * The launcher's notice about stored windows that were not reopened at start-up (more
 * were stored than may be open at once): `urls` as the native side listed them, `limit`
 * the number of windows that may be open.
 */
export function notReopenedText(urls, limit) {
  const count = Array.isArray(urls) ? urls.length : 0;
  return `上次的窗口中有 ${count} 个未重新打开：最多只能同时打开 ${limit} 个浏览窗口。可在下方重新打开它们。`;
}
