// The status line of the launcher and settings views: one plain-text message at a time.

export class StatusLine {
  constructor(element) {
    this.element = element;
  }

  show(text) {
    this.write(text, false);
  }

  fail(text) {
    this.write(text, true);
  }

  write(text, isError) {
    this.element.textContent = text;
    this.element.dataset.error = isError ? 'true' : 'false';
    // Restart the fade-in so a repeated message still draws the eye.
    this.element.classList.remove('is-fresh');
    void this.element.offsetWidth;
    this.element.classList.add('is-fresh');
  }
}
