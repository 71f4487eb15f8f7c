// Where the page asks for a site's icon: the application's own icon cache at
// /favicon, never the site itself, so showing the launcher contacts no one. The cache
// fetches an icon once and asks the site again about weekly, or when the user opens
// the page the icon belongs to.

function webUrl(text) {
  try {
    const parsed = new URL(String(text));
    return parsed.protocol === 'http:' || parsed.protocol === 'https:' ? parsed : null;
  } catch {
    return null;
  }
}

/**
 * The cache's address of an http or https icon, or null for anything else. `refresh`
 * asks the site again now (the user has just opened the page).
 */
export function faviconAddress(iconUrl, { refresh = false } = {}) {
  const parsed = webUrl(iconUrl);
  if (!parsed) return null;
  return `/favicon?url=${encodeURIComponent(parsed.href)}${refresh ? '&refresh=1' : ''}`;
}

/** The usual icon of a page's site ("/favicon.ico" of its origin), or null. */
export function originFaviconUrl(pageUrl) {
  const parsed = webUrl(pageUrl);
  return parsed ? new URL('/favicon.ico', parsed.origin).href : null;
}
