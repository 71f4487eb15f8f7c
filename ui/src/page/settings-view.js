// The settings view: theme, search engine, start at login, keep running, the global
// shortcut with its key recorder, site data and updates.

import { isSearchEngine } from '../core/address.js';
import { invoke } from '../core/bridge.js';
import { updateCheckText } from '../core/launcher-text.js';
import { errorText } from '../core/messages.js';
import { isMacUserAgent, takeRecorderKey } from '../core/shortcut-keys.js';
import { requireElement } from './dom.js';

const UPDATE_CHECK_FAILED = '检查更新失败：';

/**
 * The status text for a failed update check or install. The native side already begins a
 * failed query with the same words, so they are never shown twice.
 */
export function updateFailureText(error) {
  const text = errorText(error);
  return text.startsWith(UPDATE_CHECK_FAILED) ? text : `${UPDATE_CHECK_FAILED}${text}`;
}

export class SettingsView {
  constructor({ status, theme }) {
    this.status = status;
    this.theme = theme;
    this.engineSelect = requireElement('#search-engine-select');
    this.autostart = requireElement('#autostart-checkbox');
    this.keepRunning = requireElement('#keep-running-checkbox');
    this.shortcutInput = requireElement('#shortcut-input');
    this.saveShortcutButton = requireElement('#save-shortcut-button');
    this.clearSiteDataButton = requireElement('#clear-site-data-button');
    this.checkUpdatesButton = requireElement('#check-updates-button');
    this.engine = this.engineSelect.value;
    this.savedShortcut = this.shortcutInput.value;
    this.mac = isMacUserAgent(navigator.userAgent);

    this.engineSelect.addEventListener('change', () => this.saveEngine());
    this.autostart.addEventListener('change', () => this.saveAutostart());
    this.keepRunning.addEventListener('change', () => this.saveKeepRunning());
    this.shortcutInput.addEventListener('focus', () =>
      this.status.show('请直接按下新的快捷键组合，按 Esc 取消'));
    // Capture: the recorder sees a press before any other listener could act on it.
    this.shortcutInput.addEventListener('keydown', (event) => this.recordKey(event), { capture: true });
    this.saveShortcutButton.addEventListener('click', () => this.saveShortcut());
    this.clearSiteDataButton.addEventListener('click', () => this.clearSiteData());
    this.checkUpdatesButton.addEventListener('click', () => this.checkUpdates());
  }

  async load() {
    try {
      const [settings, autostart] = await Promise.all([
        invoke('get_app_settings'), invoke('get_autostart_enabled'),
      ]);
      if (isSearchEngine(settings?.searchEngine)) {
        this.engine = settings.searchEngine;
        this.engineSelect.value = this.engine;
      }
      if (typeof settings?.shortcut === 'string') {
        this.savedShortcut = settings.shortcut;
        this.shortcutInput.value = settings.shortcut;
      }
      this.autostart.checked = autostart === true;
      this.keepRunning.checked = settings?.keepRunningAfterLastWindow !== false;
      this.theme.apply(settings?.themePreference ?? 'system');
    } catch (error) {
      this.status.fail(`本地数据读取失败：${errorText(error)}`);
    }
  }

  async saveEngine() {
    const previous = this.engine;
    const engine = this.engineSelect.value;
    this.engineSelect.disabled = true;
    try {
      const settings = await invoke('set_search_engine', { engine });
      this.engine = isSearchEngine(settings?.searchEngine) ? settings.searchEngine : engine;
      this.engineSelect.value = this.engine;
      this.status.show('搜索引擎已保存');
    } catch (error) {
      this.engineSelect.value = previous;
      this.status.fail(`保存失败：${errorText(error)}`);
    } finally {
      this.engineSelect.disabled = false;
    }
  }

  async saveAutostart() {
    const enabled = this.autostart.checked;
    this.autostart.disabled = true;
    try {
      const answer = await invoke('set_autostart_enabled', { enabled });
      this.autostart.checked = answer === true;
      this.status.show(answer === true ? '已启用开机启动' : '已关闭开机启动');
    } catch (error) {
      this.autostart.checked = !enabled;
      this.status.fail(`开机启动设置失败：${errorText(error)}`);
    } finally {
      this.autostart.disabled = false;
    }
  }

  async saveKeepRunning() {
    const keepRunning = this.keepRunning.checked;
    this.keepRunning.disabled = true;
    try {
      const settings = await invoke('set_keep_running_after_last_window', { keepRunning });
      const kept = settings?.keepRunningAfterLastWindow === true;
      this.keepRunning.checked = kept;
      this.status.show(kept ? '关闭最后窗口后将保留菜单栏/托盘' : '关闭最后窗口后将退出应用');
    } catch (error) {
      this.keepRunning.checked = !keepRunning;
      this.status.fail(`关闭行为保存失败：${errorText(error)}`);
    } finally {
      this.keepRunning.disabled = false;
    }
  }

  recordKey(event) {
    // A taken press goes no further: Ctrl+N recorded here opens no window.
    const outcome = takeRecorderKey(event, { mac: this.mac });
    if (outcome === null) return;
    switch (outcome.kind) {
      case 'cancel':
        this.shortcutInput.value = this.savedShortcut;
        this.status.show('已取消快捷键录入');
        break;
      case 'waiting':
        this.status.show(outcome.message);
        break;
      case 'error':
        this.status.fail(outcome.message);
        break;
      default:
        this.shortcutInput.value = outcome.shortcut;
        this.status.show(outcome.message);
    }
  }

  async saveShortcut() {
    this.saveShortcutButton.disabled = true;
    try {
      const settings = await invoke('set_global_shortcut', { shortcut: this.shortcutInput.value });
      const saved = typeof settings?.shortcut === 'string' ? settings.shortcut : this.shortcutInput.value;
      this.shortcutInput.value = saved;
      this.savedShortcut = saved;
      this.status.show('全局快捷键已保存');
    } catch (error) {
      this.shortcutInput.value = this.savedShortcut;
      this.status.fail(`快捷键保存失败：${errorText(error)}`);
    } finally {
      this.saveShortcutButton.disabled = false;
    }
  }

  async clearSiteData() {
    if (!confirm('将退出应用内网站登录，确定清除站点数据吗？')) return;
    this.clearSiteDataButton.disabled = true;
    try {
      await invoke('clear_site_data');
      this.status.show('站点数据已清除');
    } catch (error) {
      this.status.fail(`清除失败：${errorText(error)}`);
    } finally {
      this.clearSiteDataButton.disabled = false;
    }
  }

  async checkUpdates() {
    this.checkUpdatesButton.disabled = true;
    this.status.show('正在检查签名更新…');
    try {
      const answer = await invoke('check_for_updates');
      this.status.show(updateCheckText(answer));
      if (answer?.available === true && answer.version) {
        if (!confirm(`发现版本 ${answer.version}。是否下载已签名更新并安装？应用会自动重启。`)) return;
        this.status.show('正在下载并验证更新签名，完成后会自动重启…');
        await invoke('install_update');
      }
    } catch (error) {
      this.status.fail(updateFailureText(error));
    } finally {
      this.checkUpdatesButton.disabled = false;
    }
  }
}
