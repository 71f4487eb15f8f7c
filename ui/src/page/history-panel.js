// The launcher's recently visited pages, with a clear button that asks for a second click.

import { invoke } from '../core/bridge.js';
import { hostOf, hostOrText, readableAddress, siteInitial } from '../core/display.js';
import { actionFailed, actionSucceeded, errorText } from '../core/messages.js';
import { h, requireElement } from './dom.js';
import { faviconTile } from './window-list.js';

const CONFIRM_WINDOW_MS = 4000;

function two(n) {
  return String(n).padStart(2, '0');
}

/** A visit time as "MM-DD HH:mm" (or "YYYY-MM-DD HH:mm" for another year). */
export function visitTimeText(millis, now = new Date()) {
  const when = new Date(millis);
  if (!Number.isFinite(when.getTime())) return '';
  const day = `${two(when.getMonth() + 1)}-${two(when.getDate())}`;
  const time = `${two(when.getHours())}:${two(when.getMinutes())}`;
  return when.getFullYear() === now.getFullYear() ? `${day} ${time}` : `${when.getFullYear()}-${day} ${time}`;
}

export class HistoryPanel {
  constructor(status, { onWindowOpened } = {}) {
    this.status = status;
    this.onWindowOpened = onWindowOpened ?? (() => {});
    this.list = requireElement('#history-list');
    this.empty = requireElement('#history-empty');
    this.clearButton = requireElement('#clear-history-button');
    this.confirmTimer = null;
    this.loadGeneration = 0;
    requireElement('#history-tab').addEventListener('click', () => this.load());
    this.clearButton.addEventListener('click', () => this.clearClicked());
  }

  async load() {
    const generation = ++this.loadGeneration;
    try {
      const entries = await invoke('list_history');
      if (generation !== this.loadGeneration) return;
      this.render(Array.isArray(entries) ? entries : []);
    } catch (error) {
      if (generation === this.loadGeneration) this.status.fail(`本地数据读取失败：${errorText(error)}`);
    }
  }

  render(entries) {
    this.empty.hidden = entries.length > 0;
    this.list.hidden = entries.length === 0;
    const now = new Date();
    this.list.replaceChildren(...entries.map((entry) => {
      const url = String(entry.url ?? '');
      const host = hostOrText(url);
      const name = entry.title ? String(entry.title) : readableAddress(url);
      return h('li', { className: 'history-item' },
        faviconTile(siteInitial(hostOf(url) ?? host, entry.title), null),
        h('button', {
          type: 'button', className: 'history-open', 'data-tooltip': `打开 ${name}`,
          onclick: () => this.open(url),
        },
        h('span', { className: 'history-title' }, name),
        h('span', { className: 'history-meta' },
          h('span', { className: 'history-host' }, host),
          h('time', { className: 'history-time' }, visitTimeText(entry.visitedAt, now)))));
    }));
  }

  async open(url) {
    try {
      await invoke('open_browser', { url });
      this.status.show(actionSucceeded('打开'));
      this.onWindowOpened();
    } catch (error) {
      this.status.fail(actionFailed('打开', errorText(error)));
    }
  }

  resetConfirmation() {
    clearTimeout(this.confirmTimer);
    this.confirmTimer = null;
    this.clearButton.textContent = '清空历史';
    this.clearButton.dataset.confirming = 'false';
  }

  async clearClicked() {
    if (this.confirmTimer === null) {
      this.clearButton.textContent = '再次点击确认';
      this.clearButton.dataset.confirming = 'true';
      this.status.show('再次点击确认清空全部历史');
      this.confirmTimer = setTimeout(() => this.resetConfirmation(), CONFIRM_WINDOW_MS);
      return;
    }
    this.resetConfirmation();
    this.clearButton.disabled = true;
    try {
      await invoke('clear_history');
      this.status.show('历史记录已清空');
      this.load();
    } catch (error) {
      this.status.fail(`清空失败：${errorText(error)}`);
    } finally {
      this.clearButton.disabled = false;
    }
  }
}
