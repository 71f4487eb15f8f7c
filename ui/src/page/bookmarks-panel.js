// The launcher's bookmarks: a category column with counts and a grid of bookmarks, with
// drag and drop and Alt (Option on a Mac) + arrow keys for ordering.

import {
  ALL_BOOKMARKS, DEFAULT_CATEGORY_ID, UNCATEGORIZED, bookmarkDrop, bookmarkStep,
  bookmarksForSelection, categoryDrop, createDeleteGate, categorySelection, categoryStep, keptSelection,
  sameSelection, selectionCounts,
} from '../core/bookmark-model.js';
import { invoke } from '../core/bridge.js';
import { hostOf, siteInitial } from '../core/display.js';
import { altKeyName, keyboardOf } from '../core/key-names.js';
import { actionFailed, actionSucceeded, errorText } from '../core/messages.js';
import { h, requireElement } from './dom.js';
import { createIcon } from './icons.js';
import { faviconTile } from './window-list.js';

function toolButton(icon, title, onClick, extra = {}) {
  return h('button', {
    type: 'button', className: 'icon-button tool-button', 'data-tooltip': title, 'aria-label': title,
    onclick: onClick, ...extra,
  }, createIcon(icon));
}

/** The whole title (the field may show only its start) above what the field does. */
function titleTooltip(title) {
  return `${title}\n编辑收藏名称`;
}

function orderKeysHint() {
  return `按 ${altKeyName(keyboardOf(navigator.userAgent))} + 上下方向键调整`;
}

function stepFromKey(event) {
  if (!event.altKey || event.ctrlKey || event.metaKey) return 0;
  if (event.key === 'ArrowUp') return -1;
  if (event.key === 'ArrowDown') return 1;
  return 0;
}

export class BookmarksPanel {
  constructor(status, { onWindowOpened } = {}) {
    this.status = status;
    this.onWindowOpened = onWindowOpened ?? (() => {});
    this.categoryList = requireElement('#bookmark-category-list');
    this.list = requireElement('#bookmarks-list');
    this.empty = requireElement('#bookmarks-empty');
    this.bookmarks = [];
    this.categories = [];
    this.selection = ALL_BOOKMARKS;
    this.loaded = false;
    this.dragging = null;
    this.loadGeneration = 0;
    this.focusAfterRender = null;
    this.deleteGate = createDeleteGate();
    requireElement('#add-category-button').addEventListener('click', () => this.createCategory());
  }

  async load() {
    const generation = ++this.loadGeneration;
    try {
      const [bookmarks, categories] = await Promise.all([
        invoke('list_bookmarks'), invoke('list_bookmark_categories'),
      ]);
      if (generation !== this.loadGeneration) return;
      this.bookmarks = Array.isArray(bookmarks) ? bookmarks : [];
      this.categories = Array.isArray(categories) ? categories : [];
      this.selection = keptSelection(this.selection, this.categories, !this.loaded);
      this.loaded = true;
      this.render();
    } catch (error) {
      if (generation === this.loadGeneration) this.status.fail(`本地数据读取失败：${errorText(error)}`);
    }
  }

  select(selection) {
    this.selection = selection;
    this.render();
  }

  render() {
    // The redraw replaces every node; the launcher must not scroll meanwhile (after a drop
    // near the bottom of the list it used to jump).
    const scroller = this.list.closest('#app-main');
    const scrolled = scroller?.scrollTop ?? 0;
    const edit = this.titleEdit();
    this.renderCategories();
    this.renderBookmarks();
    if (edit) this.resumeTitleEdit(edit);
    if (scroller && scroller.scrollTop !== scrolled) scroller.scrollTop = scrolled;
    if (this.focusAfterRender) {
      document.querySelector(this.focusAfterRender)?.focus();
      this.focusAfterRender = null;
    }
  }

  /** The bookmark title being edited, with its text and selection, or null. */
  titleEdit() {
    const field = document.activeElement;
    if (!field?.classList.contains('bookmark-title-input') || !this.list.contains(field)) return null;
    return {
      id: field.closest('.bookmark-item')?.dataset.bookmarkId,
      value: field.value, start: field.selectionStart, end: field.selectionEnd,
    };
  }

  /** A redraw keeps an edit going: the same bookmark's new field takes its text and focus. */
  resumeTitleEdit(edit) {
    const item = [...this.list.querySelectorAll('.bookmark-item')].find((node) => node.dataset.bookmarkId === edit.id);
    const field = item?.querySelector('.bookmark-title-input');
    if (!field) return;
    field.value = edit.value;
    field.focus({ preventScroll: true });
    field.setSelectionRange(edit.start, edit.end);
  }

  // ----- category column -----

  renderCategories() {
    const counts = selectionCounts(this.bookmarks, this.categories);
    const rows = [
      this.selectionButton(ALL_BOOKMARKS, '全部收藏', counts.all, 'layers'),
      this.selectionButton(UNCATEGORIZED, '未分类', counts.uncategorized, 'inbox'),
      h('div', { className: 'category-divider', role: 'presentation' }),
      ...this.categories.map((category) => this.categoryRow(category, counts.byCategory.get(category.id) ?? 0)),
    ];
    this.categoryList.replaceChildren(...rows);
  }

  selectionButton(selection, name, count, icon) {
    const active = sameSelection(this.selection, selection);
    return h('button', {
      type: 'button',
      className: 'category-button',
      dataset: { active: String(active) },
      'aria-pressed': String(active),
      onclick: () => this.select(selection),
    },
    createIcon(icon),
    h('span', { className: 'category-name' }, name),
    h('span', { className: 'category-count' }, String(count)));
  }

  categoryRow(category, count) {
    const title = String(category.title);
    const isDefault = category.id === DEFAULT_CATEGORY_ID;
    const row = h('div', { className: 'category-row', dataset: { categoryId: category.id, dragging: 'false' } },
      this.selectionButton(categorySelection(category.id), title, count, 'folder'));
    if (isDefault) return row;

    const handle = toolButton('drag', `拖动“${title}”排序；${orderKeysHint()}`, null, {
      draggable: 'true', className: 'icon-button tool-button drag-handle-button',
      dataset: { categoryHandle: category.id },
    });
    handle.addEventListener('keydown', (event) => {
      const delta = stepFromKey(event);
      if (!delta) return;
      event.preventDefault();
      const position = categoryStep(this.categories, category.id, delta);
      if (position === null) return;
      this.focusAfterRender = `[data-category-handle="${CSS.escape(category.id)}"]`;
      this.moveCategory({ id: category.id, position });
    });
    handle.addEventListener('dragstart', (event) => this.startDrag(event, 'category', category.id, row));
    handle.addEventListener('dragend', () => this.endDrag());
    row.append(h('div', { className: 'category-tools' },
      handle,
      toolButton('edit', `重命名“${title}”`, () => this.renameCategory(category)),
      toolButton('trash', `删除“${title}”`, () => this.deleteCategory(category), {
        className: 'icon-button tool-button is-danger',
      })));
    this.acceptDrops(row, 'category', category.id);
    return row;
  }

  async createCategory() {
    const answer = prompt('新分类名称');
    const title = answer?.trim();
    if (!title) return;
    try {
      await invoke('create_bookmark_category', { title, position: this.categories.length });
      this.load();
    } catch (error) {
      this.status.fail(`新建分类失败：${errorText(error)}`);
    }
  }

  async renameCategory(category) {
    const answer = prompt('分类名称', category.title);
    const title = answer?.trim();
    if (!title || title === category.title) return;
    try {
      await invoke('rename_bookmark_category', { id: category.id, title });
      this.load();
    } catch (error) {
      this.status.fail(`重命名失败：${errorText(error)}`);
    }
  }

  async deleteCategory(category) {
    if (!confirm(`删除分类“${category.title}”？收藏会保留到未分类。`)) return;
    try {
      await invoke('delete_bookmark_category', { id: category.id });
      if (sameSelection(this.selection, categorySelection(category.id))) this.selection = ALL_BOOKMARKS;
      this.load();
    } catch (error) {
      this.status.fail(`删除分类失败：${errorText(error)}`);
    }
  }

  async moveCategory(args) {
    try {
      await invoke('move_bookmark_category', args);
      this.status.show('分类顺序已保存');
      this.load();
    } catch (error) {
      this.focusAfterRender = null;
      this.status.fail(`分类排序失败：${errorText(error)}`);
    }
  }

  // ----- bookmark list -----

  renderBookmarks() {
    const listed = bookmarksForSelection(this.bookmarks, this.categories, this.selection);
    this.listed = listed;
    this.empty.hidden = listed.length > 0;
    this.list.hidden = listed.length === 0;
    this.list.replaceChildren(...listed.map((bookmark) => this.bookmarkItem(bookmark)));
  }

  bookmarkItem(bookmark) {
    const url = String(bookmark.url ?? '');
    const host = hostOf(url);
    const name = bookmark.title ? String(bookmark.title) : url;
    let tile = host === null
      ? faviconTile('网', null, '网页')
      : faviconTile(siteInitial(host, bookmark.title), bookmark.faviconUrl, host);
    // Opening the page is when its icon is asked for again (the site is being visited
    // anyway); the new tile shows what the site answers.
    const refreshIcon = () => {
      if (host === null) return;
      const fresh = faviconTile(siteInitial(host, bookmark.title), bookmark.faviconUrl, host, { refresh: true });
      tile.replaceWith(fresh);
      tile = fresh;
    };

    const titleField = h('input', {
      type: 'text', className: 'bookmark-title-input', value: name, 'data-tooltip': titleTooltip(name),
      'aria-label': '编辑收藏名称', spellcheck: 'false', maxlength: '512',
    });
    titleField.addEventListener('keydown', (event) => {
      if (event.key === 'Enter' && !event.isComposing) {
        event.preventDefault();
        this.rename(bookmark, titleField);
      } else if (event.key === 'Escape') {
        titleField.value = name;
        titleField.blur();
      }
    });

    const select = h('select', { className: 'select bookmark-category-select', 'data-tooltip': '移动收藏到分类', 'aria-label': '移动收藏到分类' },
      h('option', { value: '' }, '未分类'),
      ...this.categories.map((category) => h('option', { value: category.id }, String(category.title))));
    select.value = bookmark.categoryId ?? '';
    select.addEventListener('change', () => this.moveToCategory(bookmark, select));

    const handle = toolButton('drag', `拖动排序；${orderKeysHint()}`, null, {
      draggable: 'true', className: 'icon-button tool-button drag-handle-button',
      dataset: { bookmarkHandle: bookmark.id },
    });
    const item = h('li', { className: 'bookmark-item', dataset: { bookmarkId: bookmark.id, dragging: 'false' } },
      h('div', { className: 'bookmark-head' },
        tile,
        h('div', { className: 'bookmark-text' },
          titleField,
          h('span', { className: 'bookmark-host', 'data-tooltip': url }, host ?? url)),
        handle),
      h('div', { className: 'bookmark-foot' },
        h('span', { className: 'select-box' }, select),
        h('div', { className: 'bookmark-tools' },
          toolButton('open', '打开收藏网页', () => this.open(url, refreshIcon)),
          toolButton('check', '保存收藏名称', () => this.rename(bookmark, titleField)),
          toolButton('trash', '删除这条收藏', (event) => this.remove(bookmark, event), {
            className: 'icon-button tool-button is-danger',
          }))));

    handle.addEventListener('keydown', (event) => {
      const delta = stepFromKey(event);
      if (!delta) return;
      event.preventDefault();
      const args = bookmarkStep(this.listed, bookmark.id, delta);
      if (!args) return;
      this.focusAfterRender = `[data-bookmark-handle="${CSS.escape(bookmark.id)}"]`;
      this.moveBookmark(args);
    });
    handle.addEventListener('dragstart', (event) => this.startDrag(event, 'bookmark', bookmark.id, item));
    handle.addEventListener('dragend', () => this.endDrag());
    this.acceptDrops(item, 'bookmark', bookmark.id);
    return item;
  }

  async open(url, afterOpen = () => {}) {
    try {
      await invoke('open_browser', { url });
      this.status.show(actionSucceeded('打开'));
      afterOpen();
      this.onWindowOpened();
    } catch (error) {
      this.status.fail(actionFailed('打开', errorText(error)));
    }
  }

  async rename(bookmark, field) {
    try {
      const renamed = await invoke('rename_bookmark', { id: bookmark.id, title: field.value });
      if (renamed && typeof renamed.title === 'string') {
        bookmark.title = renamed.title;
        field.value = renamed.title;
        field.dataset.tooltip = titleTooltip(renamed.title);
      }
      this.status.show(actionSucceeded('重命名'));
    } catch (error) {
      this.status.fail(actionFailed('重命名', errorText(error)));
    }
  }

  /** One click deletes one bookmark at most; see createDeleteGate. */
  async remove(bookmark, click) {
    await this.deleteGate(click, async () => {
      try {
        await invoke('delete_bookmark', { id: bookmark.id });
        this.load();
      } catch (error) {
        this.status.fail(`删除失败：${errorText(error)}`);
      }
    });
  }

  async moveToCategory(bookmark, select) {
    const categoryId = select.value === '' ? null : select.value;
    try {
      await invoke('move_bookmark', { id: bookmark.id, categoryId, position: 0 });
      this.load();
    } catch (error) {
      select.value = bookmark.categoryId ?? '';
      this.status.fail(`移动失败：${errorText(error)}`);
    }
  }

  async moveBookmark(args) {
    try {
      await invoke('move_bookmark', args);
      this.status.show('收藏顺序已保存');
      this.load();
    } catch (error) {
      this.focusAfterRender = null;
      this.status.fail(`排序失败：${errorText(error)}`);
    }
  }

  // ----- drag and drop -----

  startDrag(event, kind, id, element) {
    this.dragging = { kind, id, element };
    element.dataset.dragging = 'true';
    if (event.dataTransfer) {
      event.dataTransfer.effectAllowed = 'move';
      event.dataTransfer.setData('text/plain', id);
      event.dataTransfer.setDragImage?.(element, 24, 24);
    }
  }

  endDrag() {
    if (this.dragging) this.dragging.element.dataset.dragging = 'false';
    this.dragging = null;
    for (const target of document.querySelectorAll('[data-drop-target="true"]')) {
      target.dataset.dropTarget = 'false';
    }
  }

  dropArguments(kind, targetId) {
    if (!this.dragging || this.dragging.kind !== kind) return null;
    return kind === 'bookmark'
      ? bookmarkDrop(this.bookmarks, this.dragging.id, targetId)
      : categoryDrop(this.categories, this.dragging.id, targetId);
  }

  acceptDrops(element, kind, targetId) {
    element.addEventListener('dragover', (event) => {
      if (!this.dropArguments(kind, targetId)) return;
      event.preventDefault();
      if (event.dataTransfer) event.dataTransfer.dropEffect = 'move';
      element.dataset.dropTarget = 'true';
    });
    element.addEventListener('dragleave', (event) => {
      if (!element.contains(event.relatedTarget)) element.dataset.dropTarget = 'false';
    });
    element.addEventListener('drop', (event) => {
      const args = this.dropArguments(kind, targetId);
      element.dataset.dropTarget = 'false';
      if (!args) return;
      event.preventDefault();
      this.endDrag();
      if (kind === 'bookmark') this.moveBookmark(args);
      else this.moveCategory(args);
    });
  }
}
