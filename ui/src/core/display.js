// How pages are named in the toolbar, the window list and the panels.

/** The URL's host name, or null when the text is no absolute URL. */
export function hostOf(urlText) {
  try {
    return new URL(String(urlText)).hostname;
  } catch {
    return null;
  }
}

/**
 * An address as a person reads it: escapes of spaces and non-ASCII letters decoded
 * ("%20" is a space), the ones that change its meaning (%2F, %3F, ...) kept.
 */
export function readableAddress(urlText) {
  const text = String(urlText ?? '');
  try {
    return decodeURI(text);
  } catch {
    return text;
  }
}

/** The host, or the text itself when it cannot be parsed. */
export function hostOrText(urlText) {
  const host = hostOf(urlText);
  return host === null ? String(urlText ?? '') : host;
}

/** First character of a name in upper case, "网" when there is none. */
export function initialOf(text) {
  const first = Array.from(String(text ?? ''))[0];
  return first ? first.toUpperCase() : '网';
}

function isAddressHost(host) {
  return host === 'localhost' || host.startsWith('[') || /^[0-9.]+$/.test(host);
}

/**
 * A page's badge letter: the site's own name, not the "www." or "m." in front of it; for
 * a machine named by its address (127.0.0.1, [::1], localhost) the page's title, which
 * says more than a digit.
 */
export function siteInitial(host, title = '') {
  const name = String(host ?? '').toLowerCase();
  if (name === '') return '网';
  if (isAddressHost(name)) return initialOf(title);
  return initialOf(name.replace(/^(www\d*|m)\.(?=[^.]+\.)/, ''));
}

/** The toolbar's icon letter, title line and host line for a page. */
export function titleLines(url, title) {
  const host = hostOrText(url ?? '');
  return {
    title: title || host || 'Nimbra',
    host: host || '正在连接…',
    letter: siteInitial(hostOf(url ?? '') ?? host, title),
  };
}
