// The storage probe page: its phase comes from the query, its outcome goes to the title.
// Cookies are left out where the page's scheme keeps none (a custom scheme in WebKitGTK):
// the cookie leg then reads "unsupported" and the success titles say so.

import {
  PROBE_COOKIE, PROBE_DATABASE, PROBE_KEY, PROBE_MARKER, PROBE_STORE, cookieValue,
  probeErrorTitle, readTitle, setTitle,
} from '../core/profile-probe.js';

const SUPPORT_COOKIE = `${PROBE_COOKIE}_support`;

/** Whether this document can keep a cookie at all: a throwaway one is written and removed. */
function cookiesWork() {
  try {
    document.cookie = `${SUPPORT_COOKIE}=1; path=/; Max-Age=60; SameSite=Lax`;
    const works = cookieValue(document.cookie, SUPPORT_COOKIE) === '1';
    document.cookie = `${SUPPORT_COOKIE}=; path=/; Max-Age=0; SameSite=Lax`;
    return works;
  } catch {
    return false;
  }
}

function request(operation) {
  return new Promise((resolve, reject) => {
    operation.onsuccess = () => resolve(operation.result);
    operation.onerror = () => reject(operation.error ?? new Error('IndexedDB request failed'));
  });
}

function openDatabase() {
  const opening = indexedDB.open(PROBE_DATABASE, 1);
  opening.onupgradeneeded = () => {
    if (!opening.result.objectStoreNames.contains(PROBE_STORE)) opening.result.createObjectStore(PROBE_STORE);
  };
  return request(opening);
}

async function writeIndexed() {
  const database = await openDatabase();
  try {
    const transaction = database.transaction(PROBE_STORE, 'readwrite');
    const done = new Promise((resolve, reject) => {
      transaction.oncomplete = resolve;
      transaction.onerror = () => reject(transaction.error);
      transaction.onabort = () => reject(transaction.error ?? new Error('IndexedDB transaction aborted'));
    });
    transaction.objectStore(PROBE_STORE).put(PROBE_MARKER, PROBE_KEY);
    await done;
  } finally {
    database.close();
  }
}

async function readIndexed() {
  const database = await openDatabase();
  try {
    const value = await request(database.transaction(PROBE_STORE, 'readonly').objectStore(PROBE_STORE).get(PROBE_KEY));
    return value === undefined ? null : value;
  } finally {
    database.close();
  }
}

async function probe(phase, cookies) {
  if (phase === 'set') {
    if (cookies) document.cookie = `${PROBE_COOKIE}=${PROBE_MARKER}; path=/; Max-Age=86400; SameSite=Lax`;
    localStorage.setItem(PROBE_KEY, PROBE_MARKER);
    await writeIndexed();
    return setTitle(cookies);
  }
  const values = {
    cookie: cookies ? cookieValue(document.cookie, PROBE_COOKIE) : null,
    local: localStorage.getItem(PROBE_KEY),
    indexed: await readIndexed(),
  };
  return readTitle(phase, values, cookies);
}

export async function runProfileProbe() {
  document.title = 'PROFILE_PROBE_LOADING';
  const phase = String(new URLSearchParams(location.search).get('phase'));
  try {
    document.title = await probe(phase, cookiesWork());
  } catch (error) {
    document.title = probeErrorTitle(error);
  }
}
