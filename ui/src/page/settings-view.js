// The settings view: theme, search engine, start at login, keep running, the global
// shortcut with its key recorder, site data and updates.

import { isSearchEngine } from '../core/address.js';
import { invoke } from '../core/bridge.js';
import { shortcutMechanismLine, updateCheckText } from '../core/launcher-text.js';
import { errorText } from '../core/messages.js';
import { keyboardOf, shownShortcut, storedShortcut, textWithShownKeys, trayName } from '../core/key-names.js';
import { takeRecorderKey } from '../core/shortcut-keys.js';
import { requireElement } from './dom.js';
import { announceSettingsChange } from './settings-broadcast.js';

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
    this.mechanismLine = requireElement('#shortcut-mechanism-line');
    this.consentRow = requireElement('#desktop-shortcut-consent-row');
    this.consent = requireElement('#desktop-shortcut-consent-checkbox');
    this.clearSiteDataButton = requireElement('#clear-site-data-button');
    this.checkUpdatesButton = requireElement('#check-updates-button');
    this.engine = this.engineSelect.value;
    // The field shows the keyboard's names; what is saved is the stored form.
    this.keyboard = keyboardOf(navigator.userAgent);
    this.savedShortcut = storedShortcut(this.shortcutInput.value);
    requireElement('#keep-running-name').textContent = `关闭最后一个悬浮窗口后保留${trayName(this.keyboard)}`;

    this.engineSelect.addEventListener('change', () => this.saveEngine());
    this.autostart.addEventListener('change', () => this.saveAutostart());
    this.keepRunning.addEventListener('change', () => this.saveKeepRunning());
    this.shortcutInput.addEventListener('focus', () =>
      this.status.show('请直接按下新的快捷键组合，按 Esc 取消'));
    // Capture: the recorder sees a press before any other listener could act on it.
    this.shortcutInput.addEventListener('keydown', (event) => this.recordKey(event), { capture: true });
    // Closing the window only hides it, and its focus would come back with it: the
    // recorder would be armed again on reopening, catching the next keys pressed.
    document.addEventListener('visibilitychange', () => {
      if (document.visibilityState === 'hidden') this.disarmRecorder();
    });
    this.saveShortcutButton.addEventListener('click', () => this.saveShortcut());
    this.consent.addEventListener('change', () => this.saveConsent());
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
      if (typeof settings?.shortcut === 'string') this.showShortcut(settings.shortcut, { saved: true });
      this.autostart.checked = autostart === true;
      this.keepRunning.checked = settings?.keepRunningAfterLastWindow !== false;
      this.theme.apply(settings?.themePreference ?? 'system');
    } catch (error) {
      this.status.fail(`本地数据读取失败：${errorText(error)}`);
    }
    await this.loadMechanism();
  }

  /** How the shortcut works here, and the desktop's consent control where it applies. */
  async loadMechanism() {
    try {
      this.showMechanism(await invoke('get_shortcut_mechanism'));
    } catch (error) {
      this.mechanismLine.textContent = `无法读取快捷键工作方式：${errorText(error)}`;
    }
  }

  showMechanism(answer) {
    this.mechanismLine.textContent = shortcutMechanismLine(answer);
    const asked = typeof answer?.desktopConsent === 'boolean';
    this.consentRow.hidden = !asked;
    if (asked) this.consent.checked = answer.desktopConsent;
  }

  async saveConsent() {
    const allowed = this.consent.checked;
    this.consent.disabled = true;
    try {
      this.showMechanism(await invoke('set_desktop_shortcut_consent', { allowed }));
      this.status.show(allowed ? '已在 GNOME 设置中添加全局快捷键' : '已从 GNOME 设置中移除全局快捷键');
      announceSettingsChange('shortcut');
    } catch (error) {
      this.consent.checked = !allowed;
      this.status.fail(`GNOME 快捷键设置失败：${errorText(error)}`);
    } finally {
      this.consent.disabled = false;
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
      announceSettingsChange('searchEngine');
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
      this.status.show(kept ? `关闭最后窗口后将保留${trayName(this.keyboard)}` : '关闭最后窗口后将退出应用');
    } catch (error) {
      this.keepRunning.checked = !keepRunning;
      this.status.fail(`关闭行为保存失败：${errorText(error)}`);
    } finally {
      this.keepRunning.disabled = false;
    }
  }

  /** Shows a combination (any spelling) in the field; `saved` when it is the saved one. */
  showShortcut(combination, { saved = false } = {}) {
    const stored = storedShortcut(combination);
    if (saved) this.savedShortcut = stored;
    this.shortcutInput.value = shownShortcut(stored, this.keyboard);
  }

  /**
   * Ends a recording the user left: the field loses the focus and shows the saved shortcut
   * again (a combination recorded but not saved is dropped, as with Esc).
   */
  disarmRecorder() {
    const recording = document.activeElement === this.shortcutInput;
    const unsaved = storedShortcut(this.shortcutInput.value) !== this.savedShortcut;
    if (!recording && !unsaved) return;
    if (recording) this.shortcutInput.blur();
    this.showShortcut(this.savedShortcut);
    this.status.clear();
  }

  recordKey(event) {
    // A taken press goes no further: Ctrl+N recorded here opens no window.
    const outcome = takeRecorderKey(event, { mac: this.keyboard === 'mac' });
    if (outcome === null) return;
    switch (outcome.kind) {
      case 'cancel':
        this.showShortcut(this.savedShortcut);
        this.status.show('已取消快捷键录入');
        break;
      case 'waiting':
        this.status.show(outcome.message);
        break;
      case 'error':
        this.status.fail(outcome.message);
        break;
      default:
        this.showShortcut(outcome.shortcut);
        this.status.show(outcome.message);
    }
  }

  async saveShortcut() {
    this.saveShortcutButton.disabled = true;
    try {
      const shortcut = storedShortcut(this.shortcutInput.value);
      const settings = await invoke('set_global_shortcut', { shortcut });
      this.showShortcut(typeof settings?.shortcut === 'string' ? settings.shortcut : shortcut, { saved: true });
      this.status.show('全局快捷键已保存');
      announceSettingsChange('shortcut');
      await this.loadMechanism();
    } catch (error) {
      this.showShortcut(this.savedShortcut);
      this.status.fail(textWithShownKeys(`快捷键保存失败：${errorText(error)}`, this.keyboard));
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
