// Theme preference ("system", "light", "dark") and the theme actually drawn.

export const THEME_PREFERENCES = Object.freeze(['system', 'light', 'dark']);

export function themePreferenceOf(value) {
  return THEME_PREFERENCES.includes(value) ? value : 'system';
}

export function effectiveTheme(preference, systemPrefersLight) {
  const chosen = themePreferenceOf(preference);
  if (chosen === 'system') return systemPrefersLight ? 'light' : 'dark';
  return chosen;
}

/**
 * The preference to draw the first frame with, before the saved settings have been read:
 * one the native side put in the query ("?theme=dark"), else the one this origin last
 * applied (`remembered`, from local storage), else null (wait for the settings).
 */
export function initialThemePreference(search, remembered) {
  let fromQuery = null;
  try {
    fromQuery = new URLSearchParams(search ?? '').get('theme');
  } catch {
    fromQuery = null;
  }
  if (THEME_PREFERENCES.includes(fromQuery)) return fromQuery;
  return THEME_PREFERENCES.includes(remembered) ? remembered : null;
}

/** What the header's theme button switches to. */
export function toggledTheme(currentEffectiveTheme) {
  return currentEffectiveTheme === 'dark' ? 'light' : 'dark';
}
