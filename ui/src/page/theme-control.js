// Reads, applies and saves the theme preference; follows the system while it is "system".

import { invoke } from '../core/bridge.js';
import { errorText } from '../core/messages.js';
import {
  effectiveTheme, initialThemePreference, themePreferenceOf, toggledTheme, THEME_PREFERENCES,
} from '../core/theme.js';
import { announceSettingsChange } from './settings-broadcast.js';

const LIGHT_QUERY = '(prefers-color-scheme: light)';
// Shared by every view of the origin: the next view to start draws its first frame with it.
const REMEMBERED_KEY = 'nimbra:theme-preference';

function rememberedPreference() {
  try {
    return localStorage.getItem(REMEMBERED_KEY);
  } catch {
    return null;
  }
}

function remember(preference) {
  try {
    localStorage.setItem(REMEMBERED_KEY, preference);
  } catch {
    // Without storage the next start waits for the settings, as before.
  }
}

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

  /**
   * Draws the theme known before the settings answer (query or last applied), so the first
   * frame already has the saved colours. Answers whether one was known.
   */
  applyInitial() {
    const known = initialThemePreference(location.search, rememberedPreference());
    if (known === null) return false;
    this.apply(known);
    return true;
  }

  /** The settings view's three buttons, each carrying data-theme-choice. */
  bindSegments(buttons) {
    this.segments = buttons;
    for (const button of buttons) {
      button.addEventListener('click', () => this.choose(button.dataset.themeChoice));
    }
    // Only the buttons: the theme itself waits for the saved preference.
    this.markSegments();
  }

  markSegments() {
    for (const button of this.segments) {
      const active = button.dataset.themeChoice === this.preference;
      button.dataset.active = String(active);
      button.setAttribute('aria-pressed', String(active));
    }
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
    remember(this.preference);
    this.markSegments();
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
      announceSettingsChange('theme');
    } catch (error) {
      this.apply(previous);
      this.report(`主题保存失败：${errorText(error)}`, true);
    } finally {
      this.saving = false;
    }
  }
}
