// Which bookmarks the panel lists and where the reordering actions move them.

// Dispatched by the native side in the launcher and the toolbars when another view changed
// the bookmarks, without data.
export const BOOKMARKS_CHANGED_EVENT = 'nimbra:bookmarks-changed';
export const DEFAULT_CATEGORY_ID = 'default-bookmarks';
export const ALL_BOOKMARKS = Object.freeze({ kind: 'all' });
export const UNCATEGORIZED = Object.freeze({ kind: 'uncategorized' });

export function categorySelection(id) {
  return { kind: 'category', id };
}

export function sameSelection(a, b) {
  return a.kind === b.kind && (a.kind !== 'category' || a.id === b.id);
}

/** The first selection: the built-in category when it is the only one, else everything. */
export function initialSelection(categories) {
  if (categories.length === 1 && categories[0].id === DEFAULT_CATEGORY_ID) {
    return categorySelection(DEFAULT_CATEGORY_ID);
  }
  return ALL_BOOKMARKS;
}

/** Keeps the selection while it still exists; otherwise applies the first-selection rule. */
export function keptSelection(selection, categories, firstLoad) {
  if (firstLoad || !selection) return initialSelection(categories);
  if (selection.kind === 'category' && !categories.some((c) => c.id === selection.id)) {
    return initialSelection(categories);
  }
  return selection;
}

function groupKey(bookmark) {
  return bookmark.categoryId ?? null;
}

/** The members of one group (a category id, or null), in position order. */
export function groupInPositionOrder(bookmarks, categoryId) {
  return bookmarks
    .map((bookmark, index) => ({ bookmark, index }))
    .filter(({ bookmark }) => groupKey(bookmark) === categoryId)
    .sort((a, b) => a.bookmark.position - b.bookmark.position || a.index - b.index)
    .map(({ bookmark }) => bookmark);
}

function knownCategoryIds(categories) {
  return new Set(categories.map((category) => category.id));
}

/** Bookmarks under a selection: the uncategorised group first, then each category in order. */
export function bookmarksForSelection(bookmarks, categories, selection) {
  if (selection.kind === 'uncategorized') return groupInPositionOrder(bookmarks, null);
  if (selection.kind === 'category') return groupInPositionOrder(bookmarks, selection.id);
  const known = knownCategoryIds(categories);
  const orphans = bookmarks.filter((b) => groupKey(b) !== null && !known.has(groupKey(b)));
  return [
    ...groupInPositionOrder(bookmarks, null),
    ...categories.flatMap((category) => groupInPositionOrder(bookmarks, category.id)),
    ...orphans,
  ];
}

/** How many bookmarks each button of the category column covers. */
export function selectionCounts(bookmarks, categories) {
  const byCategory = new Map(categories.map((category) => [category.id, 0]));
  let uncategorized = 0;
  for (const bookmark of bookmarks) {
    const key = groupKey(bookmark);
    if (key === null) uncategorized += 1;
    else if (byCategory.has(key)) byCategory.set(key, byCategory.get(key) + 1);
  }
  return { all: bookmarks.length, uncategorized, byCategory };
}

/**
 * Option/Alt + Up (delta -1) or Down (+1) on a bookmark: the move_bookmark arguments, or
 * null at either end of its group.
 */
export function bookmarkStep(listed, id, delta) {
  const bookmark = listed.find((item) => item.id === id);
  if (!bookmark) return null;
  const group = groupInPositionOrder(listed, groupKey(bookmark));
  const target = group.indexOf(bookmark) + delta;
  if (target < 0 || target >= group.length) return null;
  return { id, categoryId: groupKey(bookmark), position: target };
}

/** Option/Alt + Up or Down on a category: the new position, or null when it may not move. */
export function categoryStep(categories, id, delta) {
  const index = categories.findIndex((category) => category.id === id);
  if (index === -1) return null;
  const target = index + delta;
  return target >= 1 && target < categories.length ? target : null;
}

/** The move_bookmark arguments for dropping one bookmark on another, or null. */
export function bookmarkDrop(bookmarks, draggedId, targetId) {
  if (draggedId === targetId) return null;
  const dragged = bookmarks.find((item) => item.id === draggedId);
  const target = bookmarks.find((item) => item.id === targetId);
  if (!dragged || !target) return null;
  return { id: draggedId, categoryId: groupKey(target), position: target.position };
}

/** The move_bookmark_category arguments for dropping one category on another, or null. */
export function categoryDrop(categories, draggedId, targetId) {
  if (draggedId === targetId || draggedId === DEFAULT_CATEGORY_ID || targetId === DEFAULT_CATEGORY_ID) {
    return null;
  }
  const target = categories.find((category) => category.id === targetId);
  if (!target || !categories.some((category) => category.id === draggedId)) return null;
  return { id: draggedId, position: target.position };
}

/**
 * Guards the delete tools of the bookmark list: one click deletes at most one bookmark.
 * While a delete is in flight no other starts, and the second click of a double click
 * (click detail above 1) deletes nothing, since after the first delete the next card
 * slides under the pointer. A keyboard press (detail 0) counts as a single click.
 * The returned function runs `remove` for an accepted click and answers whether it did.
 */
export function createDeleteGate() {
  let inFlight = false;
  return async function deleteOnClick(click, remove) {
    if (inFlight || Number(click?.detail ?? 0) > 1) return false;
    inFlight = true;
    try {
      await remove();
    } finally {
      inFlight = false;
    }
    return true;
  };
}
