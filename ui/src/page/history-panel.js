// The launcher's recently visited pages: a search over them as you type, a remove button
// on each, and a clear button that asks for a second click.

import { createDeleteGate } from '../core/bookmark-model.js';
import { invoke } from '../core/bridge.js';
import { hostOf, hostOrText, readableAddress, siteInitial } from '../core/display.js';
import { filterHistory } from '../core/history-filter.js';
import { actionFailed, actionSucceeded, errorText } from '../core/messages.js';
import { h, requireElement } from './dom.js';
import { createIcon } from './icons.js';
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

/** The control of a row that has the focus: its entry's id and which control it is. */
function focusedControl(list) {
  const control = document.activeElement?.closest?.('[data-history-control]');
  const row = control?.closest('[data-history-id]');
  if (!row || !list.contains(row)) return null;
  return { id: row.dataset.historyId, control: control.dataset.historyControl, index: [...list.children].indexOf(row) };
}

export class HistoryPanel {
  constructor(status, { onWindowOpened } = {}) {
    this.status = status;
    this.onWindowOpened = onWindowOpened ?? (() => {});
    this.list = requireElement('#history-list');
    this.empty = requireElement('#history-empty');
    this.noMatch = requireElement('#history-no-match');
    this.search = requireElement('#history-search-input');
    this.clearButton = requireElement('#clear-history-button');
    this.confirmTimer = null;
    this.loadGeneration = 0;
    this.entries = [];
    // One click removes one entry at most: the next row slides under the pointer.
    this.removeGate = createDeleteGate();
    requireElement('#history-tab').addEventListener('click', () => this.load());
    this.clearButton.addEventListener('click', () => this.clearClicked());
    this.search.addEventListener('input', () => this.show());
    this.search.addEventListener('keydown', (event) => {
      if (event.key !== 'Escape' || this.search.value === '') return;
      event.preventDefault();
      event.stopPropagation();
      this.search.value = '';
      this.show();
    });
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
    this.entries = entries;
    this.show();
  }

  /** Draws the entries the search lets through; the focus stays on its row's control. */
  show() {
    const shown = filterHistory(this.entries, this.search.value);
    const nothingStored = this.entries.length === 0;
    this.empty.hidden = !nothingStored;
    this.noMatch.hidden = nothingStored || shown.length > 0;
    if (!this.noMatch.hidden) this.noMatch.textContent = `没有标题或网址包含“${this.search.value.trim()}”的访问记录。`;
    this.list.hidden = shown.length === 0;
    const focused = focusedControl(this.list);
    const now = new Date();
    this.list.replaceChildren(...shown.map((entry) => this.row(entry, now)));
    if (focused) this.refocus(focused);
  }

  row(entry, now) {
    const url = String(entry.url ?? '');
    const host = hostOrText(url);
    const name = entry.title ? String(entry.title) : readableAddress(url);
    const removeText = `从历史记录中删除“${name}”`;
    return h('li', { className: 'history-item', dataset: { historyId: String(entry.id ?? '') } },
      faviconTile(siteInitial(hostOf(url) ?? host, entry.title), null),
      h('button', {
        type: 'button', className: 'history-open', 'data-tooltip': `打开 ${name}`,
        dataset: { historyControl: 'open' },
        onclick: () => this.open(url),
      },
      h('span', { className: 'history-title' }, name),
      h('span', { className: 'history-meta' },
        h('span', { className: 'history-host' }, host),
        h('time', { className: 'history-time' }, visitTimeText(entry.visitedAt, now)))),
      h('button', {
        type: 'button', className: 'icon-button history-remove is-danger', 'data-tooltip': removeText,
        'aria-label': removeText, dataset: { historyControl: 'remove' },
        onclick: (event) => this.remove(entry, event),
      }, createIcon('close')));
  }

  /** The same control of the same entry, or of the row now in its place, or the search. */
  refocus({ id, control, index }) {
    const rows = [...this.list.children];
    const row = rows.find((item) => item.dataset.historyId === id) ?? rows[Math.min(index, rows.length - 1)];
    const target = row?.querySelector(`[data-history-control="${control}"]`) ?? this.search;
    target.focus({ preventScroll: true });
  }

  async remove(entry, click) {
    await this.removeGate(click, async () => {
      try {
        await invoke('remove_history_entry', { id: entry.id });
      } catch (error) {
        this.status.fail(`删除失败：${errorText(error)}`);
        return;
      }
      // Gone from the list at once; a list asked for before the removal may not know yet.
      ++this.loadGeneration;
      this.render(this.entries.filter((item) => item.id !== entry.id));
      this.status.show('已从历史记录中删除');
    });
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
