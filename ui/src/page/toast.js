// A short-lived message drawn where the user is looking (the bottom of the launcher's
// visible area, the toolbar strip), kept long enough to read. The status line stays the
// record the assistive technologies read; the toast repeats it for the eye only.

import { messageDuration } from '../core/message-timing.js';

export class Toast {
  constructor(element) {
    this.element = element;
    this.element.setAttribute('aria-hidden', 'true');
    this.timer = null;
    this.duration = 0;
    // A pointer resting on the message holds it; it leaves once the pointer goes.
    element.addEventListener('pointerenter', () => this.hold());
    element.addEventListener('pointerleave', () => this.release());
  }

  show(text, isError = false) {
    this.element.textContent = text;
    this.element.dataset.error = String(isError);
    this.element.dataset.visible = 'true';
    this.duration = messageDuration(text, isError);
    this.release();
  }

  hide() {
    clearTimeout(this.timer);
    this.timer = null;
    this.element.dataset.visible = 'false';
  }

  hold() {
    clearTimeout(this.timer);
    this.timer = null;
  }

  release() {
    if (this.element.dataset.visible !== 'true') return;
    clearTimeout(this.timer);
    this.timer = setTimeout(() => this.hide(), this.duration);
  }

  get visible() {
    return this.element.dataset.visible === 'true';
  }
}
