// The toolbar's star: filled while the window's page is bookmarked, wherever that was
// done (here, in another window, in the launcher), and a click adds or removes the
// bookmark of the page.

import { BOOKMARKS_CHANGED_EVENT } from '../core/bookmark-model.js';
import { invoke } from '../core/bridge.js';
import { errorText } from '../core/messages.js';

const ADD_WORD = '收藏当前网页';
const REMOVE_WORD = '取消收藏';
const REMOVE_TITLE = '取消收藏当前网页';

export class BookmarkStar {
  /**
   * `runAction(word, command)` runs a command named by its action word and answers
   * { ok, answer }; `report(text)` records a failed read of the star's state.
   */
  constructor(button, { runAction, report }) {
    this.button = button;
    this.runAction = runAction;
    this.report = report;
    this.bookmarked = false;
    // The page the shown state belongs to; a new one is asked about.
    this.url = null;
    // Every read and click takes a turn; only the latest one's answer is shown.
    this.turn = 0;
    button.addEventListener('click', () => this.toggle());
    window.addEventListener(BOOKMARKS_CHANGED_EVENT, () => this.refresh());
  }

  /** The window shows `url` now: the star follows when it is another page. */
  pageShown(url) {
    if (url === this.url) return;
    this.url = url;
    this.refresh();
  }

  async refresh() {
    const turn = ++this.turn;
    try {
      const bookmark = await invoke('get_current_bookmark');
      if (turn === this.turn) this.show(bookmark !== null && typeof bookmark === 'object');
    } catch (error) {
      if (turn === this.turn) this.report(`收藏状态读取失败：${errorText(error)}`);
    }
  }

  async toggle() {
    if (this.button.disabled) return;
    const turn = ++this.turn;
    const removing = this.bookmarked;
    this.button.disabled = true;
    try {
      const { ok } = removing
        ? await this.runAction(REMOVE_WORD, 'remove_current_bookmark')
        : await this.runAction(ADD_WORD, 'add_current_bookmark');
      if (ok && turn === this.turn) this.show(!removing);
    } finally {
      this.button.disabled = false;
    }
  }

  show(bookmarked) {
    this.bookmarked = bookmarked;
    const title = bookmarked ? REMOVE_TITLE : ADD_WORD;
    this.button.dataset.active = String(bookmarked);
    this.button.setAttribute('aria-pressed', String(bookmarked));
    this.button.setAttribute('aria-label', title);
    this.button.title = title;
  }
}
