// Which view a copy of the page shows, from its query string.

export const RESIZE_DIRECTIONS = Object.freeze(['west', 'east', 'south']);

/** A browser id from the query: decimal digits only, 1 to 2^53 - 1; otherwise null. */
export function parseBrowserId(text) {
  if (typeof text !== 'string' || !/^[0-9]+$/.test(text)) return null;
  const id = Number(text);
  return Number.isSafeInteger(id) && id > 0 ? id : null;
}

/** {view, browserId?, direction?} for a query string such as "?view=browser&browserId=3". */
export function routeFromQuery(search) {
  let params;
  try {
    params = new URLSearchParams(search ?? '');
  } catch {
    return { view: 'launcher' };
  }
  const view = params.get('view');
  if (view === 'settings') return { view: 'settings' };
  if (view === 'browser' || view === 'resize') {
    const browserId = parseBrowserId(params.get('browserId'));
    if (browserId === null) return { view: 'launcher' };
    if (view === 'browser') return { view, browserId };
    return { view, browserId, direction: params.get('direction') ?? '' };
  }
  return { view: 'launcher' };
}
