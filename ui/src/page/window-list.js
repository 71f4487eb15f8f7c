// The launcher's list of open browser windows. The native side says when the list
// changed; it is read then while the launcher is visible, and whenever it is shown again.

import { invoke } from '../core/bridge.js';
import { hostOf, hostOrText, readableAddress, siteInitial } from '../core/display.js';
import { faviconAddress, originFaviconUrl } from '../core/favicon-address.js';
import { windowCountLine, windowItemActions, windowStateText } from '../core/launcher-text.js';
import { errorText, failureFromSuccess } from '../core/messages.js';
import { createIcon } from './icons.js';
import { h, requireElement } from './dom.js';

// Dispatched on the launcher's window by the native side, without data.
export const WINDOWS_CHANGED_EVENT = 'nimbra:browser-windows-changed';

const ACTIONS = {
  focus: { command: 'focus_browser_window', success: '窗口已聚焦', icon: 'focus' },
  hide: { command: 'hide_browser_window', success: '窗口已隐藏', icon: 'eye-off' },
  show: { command: 'show_browser_window', success: '窗口已显示', icon: 'eye' },
  close: { command: 'close_browser_window', success: '窗口已关闭', icon: 'close' },
  'click-through': { command: 'stop_browser_click_through', success: '已取消点击穿透', icon: 'pointer-through' },
  mute: { command: 'set_browser_window_muted', args: { muted: true }, success: '窗口已静音', icon: 'speaker' },
  unmute: { command: 'set_browser_window_muted', args: { muted: false }, success: '已取消静音', icon: 'speaker-off' },
};

/**
 * The site's icon, from the application's icon cache, over the letter tile; the letter
 * stays when there is no icon. `refresh` has the cache ask the site again.
 */
export function faviconTile(letter, iconUrl, title, { refresh = false } = {}) {
  const tile = h('span', { className: 'favicon-tile', 'aria-hidden': 'true', 'data-tooltip': title }, letter);
  const address = faviconAddress(iconUrl, { refresh });
  if (address) {
    const image = h('img', { className: 'favicon-image', alt: '', src: address, decoding: 'async' });
    image.addEventListener('error', () => image.remove(), { once: true });
    image.addEventListener('load', () => tile.classList.add('has-image'), { once: true });
    tile.append(image);
  }
  return tile;
}

function setText(element, text) {
  if (element.textContent !== text) element.textContent = text;
}

function setHidden(element, hidden) {
  if (element.hidden !== hidden) element.hidden = hidden;
}

export class WindowList {
  constructor(status) {
    this.status = status;
    this.list = requireElement('#window-list');
    this.empty = requireElement('#window-empty');
    this.countLabel = requireElement('#window-count-label');
    this.refreshing = false;
    // A change told while a read was under way: the answer may predate it.
    this.readAgain = false;
    // Items are kept while their data stays the same, so icons do not reload on every read.
    this.items = new Map();
  }

  start() {
    this.refresh();
    window.addEventListener(WINDOWS_CHANGED_EVENT, () => {
      if (document.visibilityState === 'visible') this.refresh();
    });
    document.addEventListener('visibilitychange', () => {
      if (document.visibilityState === 'visible') this.refresh();
    });
  }

  async refresh() {
    if (this.refreshing) {
      this.readAgain = true;
      return;
    }
    this.refreshing = true;
    this.readAgain = false;
    try {
      const answer = await invoke('list_browser_windows');
      this.render(Array.isArray(answer) ? answer : []);
    } catch (error) {
      const text = errorText(error);
      this.countLabel.textContent = `读取失败：${text}`;
      this.status.fail(`窗口列表读取失败：${text}`);
    } finally {
      this.refreshing = false;
    }
    if (this.readAgain) this.refresh();
  }

  render(windows) {
    // A write of the same value still costs the page a new layout and paint: only what
    // changed is written.
    setText(this.countLabel, windowCountLine(windows));
    setHidden(this.empty, windows.length > 0);
    setHidden(this.list, windows.length === 0);
    const items = new Map();
    const elements = windows.map((item) => {
      const key = JSON.stringify([item.browserId, item.url, item.title, item.visible, item.alwaysOnTop,
        item.clickThrough, item.translucency, item.videoFill, item.muted, item.playingAudio]);
      const kept = this.items.get(key);
      const element = kept ?? this.renderItem(item);
      items.set(key, element);
      return element;
    });
    this.items = items;
    const unchanged = elements.length === this.list.children.length &&
      elements.every((element, index) => this.list.children[index] === element);
    if (!unchanged) this.list.replaceChildren(...elements);
  }

  renderItem(item) {
    const url = String(item.url ?? '');
    const host = hostOrText(url);
    const name = item.title ? String(item.title) : readableAddress(url);
    const buttons = windowItemActions(item).map(([action, text]) => {
      const sound = action === 'mute' || action === 'unmute';
      return h('button', {
        type: 'button',
        className: `icon-button${action === 'close' ? ' is-danger' : ''}${sound ? ' window-sound' : ''}`,
        'data-tooltip': text,
        'aria-label': text,
        'aria-pressed': sound ? String(action === 'unmute') : null,
        onclick: () => this.act(action, item.browserId),
      }, createIcon(ACTIONS[action].icon));
    });
    return h('li', {
      className: 'window-item',
      dataset: { browserId: String(item.browserId), visible: String(item.visible === true) },
    },
    faviconTile(siteInitial(hostOf(url), item.title), originFaviconUrl(url)),
    h('div', { className: 'window-item-text' },
      h('span', { className: 'window-item-title', 'data-tooltip': name }, name),
      h('span', { className: 'window-item-host' }, host)),
    h('span', { className: 'window-item-state' },
      h('span', { className: 'state-dot', 'aria-hidden': 'true' }),
      windowStateText(item)),
    h('div', { className: 'window-item-actions' }, buttons));
  }

  async act(action, browserId) {
    const { command, args, success } = ACTIONS[action];
    await this.runWindowCommand(command, { browserId, ...args }, success);
  }

  /** Runs a window command, reports it and refreshes the list after a success. */
  async runWindowCommand(command, args, success) {
    try {
      await invoke(command, args);
      this.status.show(success);
      this.refresh();
      return true;
    } catch (error) {
      this.status.fail(failureFromSuccess(success, errorText(error)));
      return false;
    }
  }
}
