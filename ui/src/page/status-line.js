// The status line of the launcher and settings views: one plain-text message at a time.
// When the line is scrolled out of sight, the message is also shown as a toast at the
// bottom of the visible area.

import { whollyInView } from '../core/message-timing.js';

export class StatusLine {
  /** `toast` (a Toast) and `scroller` (the element the line scrolls in) are optional. */
  constructor(element, { toast = null, scroller = null } = {}) {
    this.element = element;
    this.toast = toast;
    this.scroller = scroller;
  }

  show(text) {
    this.write(text, false);
  }

  fail(text) {
    this.write(text, true);
  }

  /** Nothing to say any more (what the line said was about something now gone). */
  clear() {
    this.element.textContent = '';
    this.element.dataset.error = 'false';
    this.toast?.hide();
  }

  write(text, isError) {
    this.element.textContent = text;
    this.element.dataset.error = isError ? 'true' : 'false';
    // Restart the fade-in so a repeated message still draws the eye.
    this.element.classList.remove('is-fresh');
    void this.element.offsetWidth;
    this.element.classList.add('is-fresh');
    if (!this.toast) return;
    if (this.lineInView()) this.toast.hide();
    else this.toast.show(text, isError);
  }

  lineInView() {
    const frame = this.scroller?.getBoundingClientRect();
    const view = {
      top: Math.max(frame?.top ?? 0, 0),
      bottom: Math.min(frame?.bottom ?? Infinity, window.innerHeight),
    };
    return whollyInView(this.element.getBoundingClientRect(), view);
  }
}
