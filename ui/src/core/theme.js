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

/** What the header's theme button switches to. */
export function toggledTheme(currentEffectiveTheme) {
  return currentEffectiveTheme === 'dark' ? 'light' : 'dark';
}
