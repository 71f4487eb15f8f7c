// Which recent visits a search in the launcher's history shows: those whose title or
// address holds every word typed, whatever their case. Full-width letters and digits
// (typed with a Chinese input method) count as the usual ones, and an address is also
// searched as a person reads it, its escaped letters decoded.

import { readableAddress } from './display.js';

function folded(text) {
  return String(text ?? '').normalize('NFKC').toLowerCase();
}

/** The words of a search, folded; none for an empty or blank one. */
export function searchWords(query) {
  return folded(query).split(/\s+/u).filter((word) => word !== '');
}

/** Whether a history entry ({title, url}) holds every word. */
export function entryMatches(entry, words) {
  if (words.length === 0) return true;
  const url = String(entry?.url ?? '');
  // One line per field: a word never matches across two of them.
  const text = [entry?.title, url, readableAddress(url)].map(folded).join('\n');
  return words.every((word) => text.includes(word));
}

/** The entries the search shows, in their order. */
export function filterHistory(entries, query) {
  const words = searchWords(query);
  return words.length === 0 ? entries : entries.filter((entry) => entryMatches(entry, words));
}
