// The storage probe: writes or reads one marker in a cookie, local storage and IndexedDB
// and reports the outcome as the document title.

export const PROBE_COOKIE = 'nimbra_profile_probe';
export const PROBE_KEY = 'nimbra-profile-probe';
export const PROBE_DATABASE = 'nimbra-profile-smoke';
export const PROBE_STORE = 'probe';
export const PROBE_MARKER = 'persisted';

/** The value of a cookie in a document cookie string, or null. */
export function cookieValue(cookieString, name) {
  const entry = String(cookieString ?? '')
    .split('; ')
    .find((part) => part.startsWith(`${name}=`));
  return entry === undefined ? null : entry.slice(name.length + 1);
}

function shown(value) {
  return value === null || value === undefined ? '' : String(value);
}

/** The title after reading; values are null when absent. */
export function probeTitle(phase, { cookie, local, indexed }) {
  const values = [cookie, local, indexed];
  if (phase === 'check' && values.every((value) => value === PROBE_MARKER)) return 'PROFILE_PERSIST_OK';
  if (phase === 'verify-clear' && values.every((value) => value === null || value === undefined)) {
    return 'PROFILE_CLEAR_OK';
  }
  return `PROFILE_${phase}_FAIL_${shown(cookie)}_${shown(local)}_${shown(indexed)}`;
}

export function probeErrorTitle(error) {
  const text = error instanceof Error || Object.prototype.toString.call(error) === '[object Error]'
    ? error.message
    : String(error);
  return `PROFILE_ERROR_${text}`;
}

/** What the cookie leg reads where the page's scheme keeps no cookies. */
export const COOKIE_UNSUPPORTED = 'unsupported';
const UNSUPPORTED_SUFFIX = '_COOKIE_UNSUPPORTED';

export function setTitle(cookiesSupported) {
  return cookiesSupported ? 'PROFILE_SET_OK' : `PROFILE_SET_OK${UNSUPPORTED_SUFFIX}`;
}

/**
 * The title after reading. Without cookie support the other two storages decide, a success
 * title says the cookie was left out, and a failure title shows "unsupported" in its place.
 */
export function readTitle(phase, values, cookiesSupported) {
  if (cookiesSupported) return probeTitle(phase, values);
  const judged = probeTitle(phase, { ...values, cookie: phase === 'check' ? PROBE_MARKER : null });
  if (judged === 'PROFILE_PERSIST_OK' || judged === 'PROFILE_CLEAR_OK') return judged + UNSUPPORTED_SUFFIX;
  return probeTitle(phase, { ...values, cookie: COOKIE_UNSUPPORTED });
}
