// Keeps one remote flag in line with a wanted state, one request at a time: a new wish
// made while a request runs is sent after it has settled, and only if still different.

export class SerialRequester {
  /** request(state) → Promise; onError(error) reports a failed request. */
  constructor(request, onError, initial = false) {
    this.request = request;
    this.onError = onError;
    this.lastRequested = initial;
    this.wanted = initial;
    this.running = null;
  }

  want(state) {
    this.wanted = state;
    this.kick();
  }

  kick() {
    if (this.running || this.wanted === this.lastRequested) return;
    this.running = this.run().finally(() => {
      this.running = null;
      this.kick();
    });
  }

  async run() {
    while (this.wanted !== this.lastRequested) {
      const state = this.wanted;
      this.lastRequested = state;
      try {
        await this.request(state);
      } catch (error) {
        this.onError(error);
      }
    }
  }
}
