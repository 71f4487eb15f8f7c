// The launcher's list of running downloads, each with its progress and a cancel button.
// Shown only while a download runs; the native side sends the list whenever it changes.

import { invoke } from '../core/bridge.js';
import { downloadCountLine, downloadsOf } from '../core/downloads.js';
import { actionFailed, errorText } from '../core/messages.js';
import { createIcon } from './icons.js';
import { h, requireElement } from './dom.js';

const DOWNLOADS_EVENT = 'nimbra:downloads';
const NOTICE_EVENT = 'nimbra:download-notice';

export class DownloadList {
  constructor(status) {
    this.status = status;
    this.panel = requireElement('#downloads-panel');
    this.list = requireElement('#download-list');
    this.countLabel = requireElement('#download-count-label');
    this.items = new Map();
  }

  start() {
    window.addEventListener(DOWNLOADS_EVENT, (event) => {
      const downloads = downloadsOf(event.detail);
      if (downloads) this.render(downloads);
    });
    window.addEventListener(NOTICE_EVENT, (event) => {
      const { text, error } = event.detail ?? {};
      if (typeof text === 'string' && text !== '') this.status.write(text, error === true);
    });
    this.read();
  }

  async read() {
    try {
      const answer = await invoke('list_downloads');
      this.render(downloadsOf({ downloads: Array.isArray(answer) ? answer : [] }));
    } catch (error) {
      this.status.fail(`下载列表读取失败：${errorText(error)}`);
    }
  }

  render(downloads) {
    this.panel.hidden = downloads.length === 0;
    this.countLabel.textContent = downloadCountLine(downloads);
    const items = new Map();
    for (const download of downloads) {
      const item = this.items.get(download.downloadId) ?? this.renderItem(download);
      this.update(item, download);
      items.set(download.downloadId, item);
    }
    this.items = items;
    const elements = [...items.values()].map((item) => item.element);
    const unchanged = elements.length === this.list.children.length &&
      elements.every((element, index) => this.list.children[index] === element);
    if (!unchanged) this.list.replaceChildren(...elements);
  }

  renderItem(download) {
    const name = h('span', { className: 'download-item-name' });
    const progress = h('span', { className: 'download-item-progress' });
    const bar = h('progress', { className: 'download-item-bar', max: '100' });
    const cancel = h('button', {
      type: 'button',
      className: 'icon-button is-danger download-cancel-button',
      'data-tooltip': '取消下载',
      'aria-label': '取消下载',
      onclick: () => this.cancel(download.downloadId, cancel),
    }, createIcon('close'));
    const element = h('li', { className: 'download-item', dataset: { downloadId: String(download.downloadId) } },
      h('div', { className: 'download-item-text' }, name, progress, bar), cancel);
    return { element, name, progress, bar };
  }

  update(item, download) {
    if (item.name.textContent !== download.fileName) {
      item.name.textContent = download.fileName;
      item.name.title = download.fileName;
    }
    item.progress.textContent = download.progressText;
    // Without a known size the bar only says that something is moving.
    if (download.percent === null) item.bar.removeAttribute('value');
    else item.bar.value = download.percent;
  }

  async cancel(downloadId, button) {
    button.disabled = true;
    try {
      await invoke('cancel_download', { downloadId });
    } catch (error) {
      button.disabled = false;
      this.status.fail(actionFailed('取消下载', errorText(error)));
    }
  }
}
