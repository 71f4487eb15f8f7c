// Keeps the toolbar's view as tall as what hangs below its strip (the menu or one tooltip)
// needs, one request at a time. WebKit lays a see-through view's new pixels over its old
// ones until the view changes size, so when what hangs below changes (the menu to a
// tooltip, one tooltip to another) the view collapses before it grows again: the old
// overlay is gone instead of showing through the new one. When the same overlay grows or
// shrinks (the menu gains or loses its failure panel), the view takes its new height: that
// size change clears what the overlay left below its new edge.

export class OverlayExpansion {
  /** request(expanded, height) → Promise; onError(error) reports a failed request. */
  constructor(request, onError) {
    this.request = request;
    this.onError = onError;
    this.shown = null;
    this.shownHeight = null;
    this.wanted = null;
    this.wantedHeight = null;
    this.running = null;
  }

  /**
   * `overlay`: what hangs below the strip now (any value), or null for nothing; `height`:
   * the view's height it needs, in points.
   */
  want(overlay, height = null) {
    this.wanted = overlay;
    this.wantedHeight = overlay === null ? null : height;
    if (this.running || this.settled()) return;
    this.running = this.run().finally(() => {
      this.running = null;
      if (!this.settled()) this.want(this.wanted, this.wantedHeight);
    });
  }

  settled() {
    return this.wanted === this.shown && this.wantedHeight === this.shownHeight;
  }

  async run() {
    while (!this.settled()) {
      const another = this.shown !== null && this.wanted !== null && this.wanted !== this.shown;
      const next = another ? null : this.wanted;
      this.shown = next;
      this.shownHeight = next === null ? null : this.wantedHeight;
      try {
        await this.request(next !== null, this.shownHeight);
      } catch (error) {
        this.onError(error);
      }
    }
  }
}
