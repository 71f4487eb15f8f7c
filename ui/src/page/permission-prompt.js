// A page's request for a right, asked below the strip: which site wants what, allow or
// refuse, and whether to keep the answer (until site data is cleared). The application
// then sends the next request waiting in this window, or none.

import { invoke } from '../core/bridge.js';
import { errorText } from '../core/messages.js';

export class PermissionPrompt {
  /** elements: {panel, text, keep, allowButton, denyButton}; onOpenChanged(open); report(text). */
  constructor(elements, { onOpenChanged, report }) {
    Object.assign(this, elements);
    this.onOpenChanged = onOpenChanged;
    this.report = report;
    this.requestId = null;
  }

  get open() {
    return !this.panel.hidden;
  }

  wire() {
    this.allowButton.addEventListener('click', () => this.answer(true));
    this.denyButton.addEventListener('click', () => this.answer(false));
  }

  /** prompt: {requestId, text} to ask, null when nothing waits. */
  show(prompt) {
    const wasOpen = this.open;
    if (prompt === null) {
      this.requestId = null;
      this.panel.hidden = true;
    } else {
      if (prompt.requestId !== this.requestId) this.keep.checked = false;
      this.requestId = prompt.requestId;
      this.text.textContent = prompt.text;
      this.panel.hidden = false;
    }
    this.setBusy(false);
    if (wasOpen !== this.open) this.onOpenChanged(this.open);
  }

  async answer(allow) {
    if (this.requestId === null || this.allowButton.disabled) return;
    this.setBusy(true);
    try {
      await invoke('answer_browser_permission', { requestId: this.requestId, allow, keep: this.keep.checked });
    } catch (error) {
      this.report(`权限设置失败：${errorText(error)}`);
      this.setBusy(false);
    }
  }

  setBusy(busy) {
    this.allowButton.disabled = busy;
    this.denyButton.disabled = busy;
  }
}
