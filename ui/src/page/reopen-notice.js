// The launcher's notice about stored windows that were not reopened at start-up. The
// native side tells it once, with their addresses (an event, and the same list left on
// the body in case this script was not listening yet); the notice lists them, each with a
// button that opens it again, until the user dismisses it or has opened them all.

import { invoke } from '../core/bridge.js';
import { hostOrText } from '../core/display.js';
import { notReopenedText } from '../core/launcher-text.js';
import { errorText } from '../core/messages.js';
import { h, requireElement } from './dom.js';

// Dispatched on the launcher's window by the native side: {urls, limit}.
const NOT_REOPENED_EVENT = 'nimbra:windows-not-reopened';

export class ReopenNotice {
  constructor(status, { onWindowOpened }) {
    this.status = status;
    this.onWindowOpened = onWindowOpened;
    this.box = requireElement('#reopen-notice');
    this.text = requireElement('#reopen-notice-text');
    this.list = requireElement('#reopen-notice-list');
    requireElement('#reopen-notice-close').addEventListener('click', () => this.hide());
  }

  start() {
    window.addEventListener(NOT_REOPENED_EVENT, (event) => this.take(event.detail));
    // Told before this script listened: the native side leaves the list on the body too.
    const kept = document.body.dataset.windowsNotReopened;
    if (kept) {
      try {
        this.take(JSON.parse(kept));
      } catch {
        delete document.body.dataset.windowsNotReopened;
      }
    }
  }

  take(detail) {
    delete document.body.dataset.windowsNotReopened;
    const urls = Array.isArray(detail?.urls) ? detail.urls.map(String) : [];
    if (urls.length > 0) this.show(urls, detail?.limit ?? 5);
  }

  show(urls, limit) {
    const line = notReopenedText(urls, limit);
    this.text.textContent = line;
    this.list.replaceChildren(...urls.map((url) => this.renderItem(url)));
    this.box.hidden = false;
    this.status.fail(line);
  }

  hide() {
    this.box.hidden = true;
    this.list.replaceChildren();
  }

  renderItem(url) {
    const button = h('button', { type: 'button', className: 'button subtle' }, '重新打开');
    const item = h('li', { className: 'reopen-notice-item' },
      h('span', { className: 'reopen-notice-url', 'data-tooltip': url }, url),
      button);
    button.addEventListener('click', async () => {
      button.disabled = true;
      try {
        const opened = await invoke('open_browser', { url });
        this.status.show(`已重新打开 ${hostOrText(url)}（窗口 #${opened?.browserId}）。`);
        item.remove();
        if (this.list.children.length === 0) this.hide();
        this.onWindowOpened();
      } catch (error) {
        this.status.fail(`重新打开失败：${errorText(error)}`);
      } finally {
        button.disabled = false;
      }
    });
    return item;
  }
}
