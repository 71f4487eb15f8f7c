// The find bar below the toolbar's strip: a text field, the count ("2/7", "无匹配"), the
// previous and next match, and close. The page's engine finds (find_in_browser_page);
// Escape or close ends the search and its highlights go.

import { invoke } from '../core/bridge.js';
import { FindRequests, matchCountText } from '../core/find-requests.js';
import { errorText } from '../core/messages.js';

export class FindBar {
  /** elements: {bar, input, count, previousButton, nextButton, closeButton}; onOpenChanged(open); report(text). */
  constructor(elements, { onOpenChanged, report }) {
    Object.assign(this, elements);
    this.onOpenChanged = onOpenChanged;
    this.report = report;
    this.requests = new FindRequests(
      (text, backwards) => invoke('find_in_browser_page', { text, backwards }),
      (outcome) => this.showOutcome(outcome),
    );
  }

  get open() {
    return !this.bar.hidden;
  }

  wire() {
    this.input.addEventListener('input', () => this.requests.search(this.input.value));
    this.bar.addEventListener('submit', (event) => event.preventDefault());
    this.input.addEventListener('keydown', (event) => {
      if (event.key === 'Enter') {
        event.preventDefault();
        this.requests.step(event.shiftKey);
      }
    });
    this.bar.addEventListener('keydown', (event) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      event.stopPropagation();
      this.close();
    });
    this.previousButton.addEventListener('click', () => this.requests.step(true));
    this.nextButton.addEventListener('click', () => this.requests.step(false));
    this.closeButton.addEventListener('click', () => this.close());
  }

  /** Opens the bar with its text chosen, so typing replaces it; a text already there is searched again. */
  show() {
    const wasOpen = this.open;
    this.bar.hidden = false;
    if (!wasOpen) this.onOpenChanged(true);
    this.input.focus({ preventScroll: true });
    this.input.select();
    if (!wasOpen && this.input.value !== '') this.requests.search(this.input.value);
  }

  close() {
    if (!this.open) return;
    this.bar.hidden = true;
    this.requests.end();
    this.count.textContent = '';
    invoke('stop_finding_in_browser_page').catch((error) => this.report(`结束查找失败：${errorText(error)}`));
    this.onOpenChanged(false);
  }

  /** Another page came: its matches are counted afresh. */
  pageChanged() {
    if (this.open && this.input.value !== '') this.requests.search(this.input.value);
  }

  showOutcome({ text, answer, error }) {
    if (error !== undefined) {
      this.count.textContent = '';
      this.report(`查找失败：${errorText(error)}`);
      return;
    }
    this.count.textContent = matchCountText(text, answer);
  }
}
