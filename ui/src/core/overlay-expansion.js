// Keeps the toolbar's view tall while something hangs below its strip (the menu or one
// tooltip), one request at a time. WebKit lays a see-through view's new pixels over its
// old ones until the view changes size, so when what hangs below changes (the menu to a
// tooltip, one tooltip to another) the view collapses before it grows again: the old
// overlay is gone instead of showing through the new one.

export class OverlayExpansion {
  /** request(expanded) → Promise; onError(error) reports a failed request. */
  constructor(request, onError) {
    this.request = request;
    this.onError = onError;
    this.shown = null;
    this.wanted = null;
    this.running = null;
  }

  /** `overlay`: what hangs below the strip now (any value), or null for nothing. */
  want(overlay) {
    this.wanted = overlay;
    if (this.running || this.wanted === this.shown) return;
    this.running = this.run().finally(() => {
      this.running = null;
      if (this.wanted !== this.shown) this.want(this.wanted);
    });
  }

  async run() {
    while (this.wanted !== this.shown) {
      const next = this.shown !== null && this.wanted !== null ? null : this.wanted;
      const expand = next !== null;
      this.shown = next;
      try {
        await this.request(expand);
      } catch (error) {
        this.onError(error);
      }
    }
  }
}
