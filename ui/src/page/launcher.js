// The launcher view: address form, window list, runtime status and the two panels.

import { normalizeAddress } from '../core/address.js';
import { BOOKMARKS_CHANGED_EVENT } from '../core/bookmark-model.js';
import { invoke } from '../core/bridge.js';
import { keyboardOf, textWithShownKeys } from '../core/key-names.js';
import { desktopNotes, runtimeStatus } from '../core/launcher-text.js';
import { errorText } from '../core/messages.js';
import { BookmarksPanel } from './bookmarks-panel.js';
import { requireElement, setBoolData } from './dom.js';
import { DownloadList } from './download-list.js';
import { HistoryPanel } from './history-panel.js';
import { ReopenNotice } from './reopen-notice.js';
import { WINDOWS_CHANGED_EVENT, WindowList } from './window-list.js';

export function startLauncher({ status }) {
  const windows = new WindowList(status);
  const downloads = new DownloadList(status);
  const address = new AddressForm(status, () => windows.refresh());
  const refreshWindows = () => windows.refresh();
  const bookmarks = new BookmarksPanel(status, { onWindowOpened: refreshWindows });
  const history = new HistoryPanel(status, { onWindowOpened: refreshWindows });
  // Listening before the page has loaded: the native side tells it once, after the load.
  new ReopenNotice(status, { onWindowOpened: refreshWindows }).start();

  for (const selector of ['#tip-new-window-button', '#empty-new-window-button', '#window-add-button']) {
    requireElement(selector).addEventListener('click', () =>
      windows.runWindowCommand('new_browser', { url: null }, '已新建浏览窗口'));
  }
  requireElement('#show-all-button').addEventListener('click', () =>
    windows.runWindowCommand('show_all_browser_windows', {}, '已显示全部窗口'));
  requireElement('#hide-all-button').addEventListener('click', () =>
    windows.runWindowCommand('hide_all_browser_windows', {}, '已隐藏全部窗口'));
  requireElement('#close-all-button').addEventListener('click', () => {
    if (!confirm('确定关闭全部悬浮网页窗口吗？')) return;
    windows.runWindowCommand('close_all_browser_windows', {}, '已关闭全部窗口');
  });

  loadRuntimeStatus();
  windows.start();
  downloads.start();
  bookmarks.load();
  history.load();
  // Bookmarks change in the windows' toolbars while the launcher stays open: the native
  // side says so, and the panel reads them again (a visible but unfocused launcher used to
  // show the old list and counts until the user came back to it).
  window.addEventListener(BOOKMARKS_CHANGED_EVENT, () => bookmarks.load());
  // A visit comes with a page loaded or retitled, which changes the window list.
  window.addEventListener(WINDOWS_CHANGED_EVENT, () => {
    if (document.visibilityState === 'visible') history.load();
  });
  const catchUp = () => {
    bookmarks.load();
    history.load();
  };
  window.addEventListener('focus', catchUp);
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible') catchUp();
  });
  return { focusAddress: () => address.focus(), refreshWindows, refreshRuntimeStatus: loadRuntimeStatus };
}

class AddressForm {
  constructor(status, onOpened) {
    this.status = status;
    this.onOpened = onOpened;
    this.form = requireElement('#open-form');
    this.input = requireElement('#address-input');
    this.busy = false;
    this.submit = requireElement('#open-submit');
    this.form.addEventListener('submit', (event) => {
      event.preventDefault();
      this.open();
    });
  }

  focus() {
    // Bring the whole address panel into sight, not just the field's lower half.
    this.input.focus({ preventScroll: true });
    this.input.select();
    this.form.closest('.hero')?.scrollIntoView({ block: 'start', behavior: 'smooth' });
  }

  async open() {
    // A second press while the first is still reading the settings must not open twice.
    if (this.busy) return;
    this.busy = true;
    try {
      await this.openOnce();
    } finally {
      this.busy = false;
    }
  }

  async openOnce() {
    let engine;
    try {
      engine = (await invoke('get_app_settings'))?.searchEngine;
    } catch (error) {
      this.status.fail(`读取搜索设置失败：${errorText(error)}`);
      return;
    }
    const target = normalizeAddress(this.input.value, engine);
    if (!target.ok) {
      this.status.fail(target.message);
      return;
    }
    this.submit.disabled = true;
    try {
      if (target.kind === 'external') {
        this.status.show('正在调用系统默认应用…');
        await invoke('open_external_url', { url: target.url });
        this.status.show(`已使用系统默认应用打开 ${target.protocol}: 链接。`);
      } else {
        this.status.show('正在创建独立浏览窗口…');
        const opened = await invoke('open_browser', { url: target.url });
        this.input.value = opened?.url ?? target.url;
        this.status.show(`已创建浏览窗口 #${opened?.browserId}。`);
        this.onOpened();
      }
    } catch (error) {
      this.status.fail(`打开失败：${errorText(error)}`);
    } finally {
      this.submit.disabled = false;
    }
  }
}

async function loadRuntimeStatus() {
  const line = requireElement('#runtime-status');
  const dot = requireElement('#status-dot');
  const desktop = requireElement('#runtime-desktop');
  try {
    const info = await invoke('get_runtime_info');
    const { line: text, ready } = runtimeStatus(info);
    // The combination (and a conflict naming it) in the keys of the user's keyboard.
    line.textContent = textWithShownKeys(text, keyboardOf(navigator.userAgent));
    setBoolData(dot, 'ready', ready);
    const notes = desktopNotes(info);
    desktop.textContent = notes.join('\n');
    desktop.hidden = notes.length === 0;
  } catch (error) {
    line.textContent = `检测失败：${errorText(error)}`;
    setBoolData(dot, 'ready', false);
  }
}
