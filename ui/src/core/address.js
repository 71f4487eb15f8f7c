// Turns what the user typed into a web address, a search of the chosen engine or an
// address for the system's default application. Shared by the launcher and the toolbar.

export const SEARCH_ENGINE_PREFIXES = Object.freeze({
  bing: 'https://www.bing.com/search?q=',
  google: 'https://www.google.com/search?q=',
  duckduckgo: 'https://duckduckgo.com/?q=',
});

export const DEFAULT_SEARCH_ENGINE = 'bing';

export function isSearchEngine(value) {
  return typeof value === 'string' && Object.hasOwn(SEARCH_ENGINE_PREFIXES, value);
}

const DANGEROUS_SCHEMES = new Set([
  'about', 'blob', 'chrome', 'data', 'file', 'filesystem', 'javascript', 'resource', 'vbscript',
]);
const EXTERNAL_SCHEMES = new Set(['mailto', 'tel', 'sms']);

const CONTROL_CHARACTER = /[\u0000-\u001F\u007F]/;
const SCHEME_CANDIDATE = /^([A-Za-z][A-Za-z0-9+.-]*):/;
const HTTP_PREFIX = /^https?:\/\//i;
const WHITE_SPACE = /\s/;

// A host at the start of the text: localhost, a bracketed part with a colon, dotted
// groups, or a dotted quad; then a port, a path, a query, a fragment or nothing.
const HOST_LIKE =
  /^(?:localhost|\[[^\]]*:[^\]]*\]|(?:[^@./\s:]+\.)+[^@./\s:]+|\d{1,3}(?:\.\d{1,3}){3})(?:[:/?#]|$)/i;

const IPV4_PART = /^\d{1,3}$/;
const DNS_LABEL = /^[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?$/;

function fail(code, message) {
  return { ok: false, code, message };
}

function parseUrl(text) {
  try {
    return new URL(text);
  } catch {
    return null;
  }
}

export function looksLikeHost(text) {
  return HOST_LIKE.test(text);
}

export function isAcceptableHostName(hostName) {
  let host = String(hostName);
  if (host.endsWith('.')) host = host.slice(0, -1);
  if (host.toLowerCase() === 'localhost') return true;
  const dotted = host.split('.');
  if (dotted.length === 4 && dotted.every((part) => IPV4_PART.test(part) && Number(part) <= 255)) {
    return true;
  }
  if (host.startsWith('[') && host.endsWith(']') && host.includes(':')) return true;
  if (host.length > 253) return false;
  return dotted.length >= 2 && dotted.every((label) => DNS_LABEL.test(label));
}

function normalizeHttp(text) {
  if (!HTTP_PREFIX.test(text)) {
    return fail('INVALID_URL', 'HTTP/HTTPS 地址必须使用 http:// 或 https:// 开头。');
  }
  const url = parseUrl(text);
  if (!url) return fail('INVALID_URL', '网址格式无效，请检查域名、端口和路径。');
  if (url.hostname === '') return fail('INVALID_URL', '网址缺少有效域名或 IP 地址。');
  if (url.username !== '' || url.password !== '') {
    return fail('INVALID_URL', '地址栏不允许包含明文用户名或密码。');
  }
  return { ok: true, kind: 'navigate', url: url.href };
}

function normalizeExternal(text, scheme) {
  if (text.slice(scheme.length + 1).trim() === '') {
    return fail('INVALID_URL', `${scheme}: 协议缺少要打开的目标。`);
  }
  const url = parseUrl(text);
  if (url && url.protocol === `${scheme}:`) {
    return { ok: true, kind: 'external', protocol: scheme, url: text };
  }
  return fail('INVALID_URL', '外部协议地址格式无效。');
}

function acceptBareHost(text) {
  if (WHITE_SPACE.test(text)) return null;
  const url = parseUrl(`https://${text}`);
  if (!url || url.username !== '' || url.password !== '') return null;
  return isAcceptableHostName(url.hostname) ? url.href : null;
}

export function searchUrl(query, engine) {
  const prefix = SEARCH_ENGINE_PREFIXES[isSearchEngine(engine) ? engine : DEFAULT_SEARCH_ENGINE];
  return prefix + encodeURIComponent(query);
}

/**
 * Returns {ok: true, kind: 'navigate', url}, {ok: true, kind: 'search', query, url},
 * {ok: true, kind: 'external', protocol, url} or {ok: false, code, message}.
 */
export function normalizeAddress(input, engine = DEFAULT_SEARCH_ENGINE) {
  const text = String(input ?? '').trim();
  if (text === '') return fail('EMPTY_INPUT', '请输入网址或搜索内容。');
  if (CONTROL_CHARACTER.test(text)) return fail('INVALID_URL', '输入中包含不允许的控制字符。');
  if (text.startsWith('/') || text.includes('\\')) {
    return fail('INVALID_URL', '网址包含不允许的路径分隔符。');
  }
  if (text.startsWith('[')) {
    const colon = text.indexOf(':');
    const close = text.indexOf(']');
    if (colon !== -1 && (close === -1 || colon < close) && !looksLikeHost(text)) {
      return fail('INVALID_URL', 'IPv6 地址格式无效。');
    }
  }

  const candidate = SCHEME_CANDIDATE.exec(text);
  const scheme = candidate ? candidate[1].toLowerCase() : null;
  if (scheme === 'http' || scheme === 'https') return normalizeHttp(text);
  if (scheme && DANGEROUS_SCHEMES.has(scheme)) {
    return fail('DANGEROUS_PROTOCOL', `出于安全原因，不允许使用 ${scheme}: 协议。`);
  }
  if (scheme && EXTERNAL_SCHEMES.has(scheme)) return normalizeExternal(text, scheme);

  // A host with a port lands here too: "example.com:8080" read "example.com" as a scheme.
  const bareHost = acceptBareHost(text);
  if (bareHost) return { ok: true, kind: 'navigate', url: bareHost };
  if (looksLikeHost(text)) return fail('INVALID_URL', '网址格式无效，请检查域名、端口和路径。');
  if (scheme) return fail('UNSUPPORTED_PROTOCOL', `不支持 ${scheme}: 协议。`);

  let url;
  try {
    url = searchUrl(text, engine);
  } catch {
    return fail('INVALID_URL', '搜索内容包含无效字符。');
  }
  return { ok: true, kind: 'search', query: text, url };
}
