// Reads, applies and saves the theme preference; follows the system while it is "system".

import { invoke } from '../core/bridge.js';
import { errorText } from '../core/messages.js';
import { effectiveTheme, themePreferenceOf, toggledTheme, THEME_PREFERENCES } from '../core/theme.js';

const LIGHT_QUERY = '(prefers-color-scheme: light)';

export class ThemeControl {
  /** report(text, isError) shows an outcome; it may be null where nothing is shown. */
  constructor(report) {
    this.report = report ?? (() => {});
    this.preference = 'system';
    this.media = typeof matchMedia === 'function' ? matchMedia(LIGHT_QUERY) : null;
    this.saving = false;
    this.segments = [];
    this.media?.addEventListener('change', () => {
      if (this.preference === 'system') this.apply('system');
    });
  }

  get effective() {
    return effectiveTheme(this.preference, this.media?.matches === true);
  }

  /** The settings view's three buttons, each carrying data-theme-choice. */
  bindSegments(buttons) {
    this.segments = buttons;
    for (const button of buttons) {
      button.addEventListener('click', () => this.choose(button.dataset.themeChoice));
    }
    this.apply(this.preference);
  }

  bindToggle(button) {
    button.addEventListener('click', () => this.choose(toggledTheme(this.effective)));
  }

  apply(preference) {
    this.preference = themePreferenceOf(preference);
    const root = document.documentElement;
    // Colours change at once everywhere instead of each control fading on its own.
    root.dataset.themeSwitching = 'true';
    requestAnimationFrame(() => requestAnimationFrame(() => delete root.dataset.themeSwitching));
    root.dataset.theme = this.effective;
    root.dataset.themePreference = this.preference;
    for (const button of this.segments) {
      const active = button.dataset.themeChoice === this.preference;
      button.dataset.active = String(active);
      button.setAttribute('aria-pressed', String(active));
    }
  }

  async load() {
    try {
      const settings = await invoke('get_app_settings');
      this.apply(settings?.themePreference);
    } catch (error) {
      this.apply('system');
      this.report(`主题读取失败：${errorText(error)}`, true);
    }
  }

  /** Quietly picks up a preference changed in another window. */
  async refresh() {
    if (this.saving) return;
    try {
      const settings = await invoke('get_app_settings');
      if (!this.saving) this.apply(settings?.themePreference);
    } catch {
      // The next explicit read reports problems; a background refresh stays quiet.
    }
  }

  async choose(preference) {
    if (!THEME_PREFERENCES.includes(preference)) return;
    const previous = this.preference;
    this.apply(preference);
    this.saving = true;
    try {
      const settings = await invoke('set_theme_preference', { preference });
      const answered = settings?.themePreference;
      this.apply(THEME_PREFERENCES.includes(answered) ? answered : preference);
      this.report('主题已保存', false);
    } catch (error) {
      this.apply(previous);
      this.report(`主题保存失败：${errorText(error)}`, true);
    } finally {
      this.saving = false;
    }
  }
}
