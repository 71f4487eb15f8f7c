import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  ALL_BOOKMARKS, UNCATEGORIZED, bookmarkDrop, bookmarkStep, bookmarksForSelection, categoryDrop,
  categorySelection, categoryStep, initialSelection, keptSelection, selectionCounts,
} from '../../ui/src/core/bookmark-model.js';

const category = (id, position) => ({ id, title: id, position, createdAt: 1 });
const bookmark = (id, categoryId, position) => ({
  id, url: `https://${id}.example/`, title: id, faviconUrl: null, createdAt: 1, categoryId, position,
});

const categories = [category('default-bookmarks', 0), category('work', 1), category('read', 2)];
// Stored order differs from position order on purpose.
const bookmarks = [
  bookmark('u1', null, 1), bookmark('w2', 'work', 1), bookmark('u0', null, 0),
  bookmark('d0', 'default-bookmarks', 0), bookmark('w0', 'work', 0), bookmark('w1', 'work', 2),
];
const ids = (list) => list.map((item) => item.id);

describe('selection', () => {
  test('the built-in category is first chosen only when it is alone', () => {
    assert.deepEqual(initialSelection([category('default-bookmarks', 0)]), categorySelection('default-bookmarks'));
    assert.deepEqual(initialSelection(categories), ALL_BOOKMARKS);
    assert.deepEqual(initialSelection([]), ALL_BOOKMARKS);
  });

  test('a later load keeps the selection while it exists', () => {
    const only = [category('default-bookmarks', 0)];
    const first = keptSelection(ALL_BOOKMARKS, only, true);
    assert.deepEqual(first, categorySelection('default-bookmarks'));
    assert.deepEqual(keptSelection(first, [...only, category('new', 1)], false), first);
    assert.deepEqual(keptSelection(UNCATEGORIZED, only, false), UNCATEGORIZED);
    assert.deepEqual(keptSelection(categorySelection('gone'), categories, false), ALL_BOOKMARKS);
  });
});

describe('listing', () => {
  test('groups in position order: uncategorised first, then categories in order', () => {
    assert.deepEqual(ids(bookmarksForSelection(bookmarks, categories, ALL_BOOKMARKS)), ['u0', 'u1', 'd0', 'w0', 'w2', 'w1']);
    assert.deepEqual(ids(bookmarksForSelection(bookmarks, categories, UNCATEGORIZED)), ['u0', 'u1']);
    assert.deepEqual(ids(bookmarksForSelection(bookmarks, categories, categorySelection('work'))), ['w0', 'w2', 'w1']);
    assert.deepEqual(ids(bookmarksForSelection(bookmarks, categories, categorySelection('read'))), []);
  });

  test('equal positions keep the stored order; an unknown category is still listed under all', () => {
    const tied = [bookmark('b', null, 0), bookmark('a', null, 0), bookmark('x', 'ghost', 0)];
    assert.deepEqual(ids(bookmarksForSelection(tied, categories, ALL_BOOKMARKS)), ['b', 'a', 'x']);
  });

  test('counts per button', () => {
    const counts = selectionCounts(bookmarks, categories);
    assert.equal(counts.all, 6);
    assert.equal(counts.uncategorized, 2);
    assert.deepEqual([...counts.byCategory], [['default-bookmarks', 1], ['work', 3], ['read', 0]]);
  });
});

describe('reordering', () => {
  test('Option/Alt + arrows move within the group by position', () => {
    const listed = bookmarksForSelection(bookmarks, categories, ALL_BOOKMARKS);
    assert.deepEqual(bookmarkStep(listed, 'w2', -1), { id: 'w2', categoryId: 'work', position: 0 });
    assert.deepEqual(bookmarkStep(listed, 'w2', 1), { id: 'w2', categoryId: 'work', position: 2 });
    assert.equal(bookmarkStep(listed, 'w0', -1), null, 'first of its group');
    assert.equal(bookmarkStep(listed, 'w1', 1), null, 'last of its group');
    assert.deepEqual(bookmarkStep(listed, 'u1', -1), { id: 'u1', categoryId: null, position: 0 });
  });

  test('categories move by arrows but never before index 1 or past the end', () => {
    assert.equal(categoryStep(categories, 'work', -1), null);
    assert.equal(categoryStep(categories, 'work', 1), 2);
    assert.equal(categoryStep(categories, 'read', -1), 1);
    assert.equal(categoryStep(categories, 'read', 1), null);
  });

  test('dropping a bookmark takes the target group and position', () => {
    assert.deepEqual(bookmarkDrop(bookmarks, 'u0', 'w2'), { id: 'u0', categoryId: 'work', position: 1 });
    assert.deepEqual(bookmarkDrop(bookmarks, 'w1', 'u1'), { id: 'w1', categoryId: null, position: 1 });
    assert.equal(bookmarkDrop(bookmarks, 'w1', 'w1'), null, 'onto itself');
    assert.equal(bookmarkDrop(bookmarks, 'w1', 'nope'), null);
  });

  test('dropping a category takes the target position; the built-in one takes no part', () => {
    assert.deepEqual(categoryDrop(categories, 'read', 'work'), { id: 'read', position: 1 });
    assert.equal(categoryDrop(categories, 'read', 'default-bookmarks'), null);
    assert.equal(categoryDrop(categories, 'default-bookmarks', 'work'), null);
    assert.equal(categoryDrop(categories, 'read', 'read'), null);
  });
});
