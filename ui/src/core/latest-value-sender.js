// Sends a stream of slider values so that only the newest one is sent after each answer:
// a fast drag never queues every intermediate value.

export class LatestValueSender {
  /**
   * send(value) → Promise of the value in effect.
   * onSettled({ok, value | error, superseded}) is told about each answer; superseded is true
   * when a newer value is already waiting, so the slider must not jump back.
   */
  constructor(send, onSettled) {
    this.send = send;
    this.onSettled = onSettled;
    this.pending = null;
    this.hasPending = false;
    this.sending = false;
    this.confirmed = null;
  }

  get busy() {
    return this.sending || this.hasPending;
  }

  push(value) {
    this.pending = value;
    this.hasPending = true;
    if (!this.sending) this.drain();
  }

  async drain() {
    this.sending = true;
    try {
      while (this.hasPending) {
        const value = this.pending;
        this.pending = null;
        this.hasPending = false;
        try {
          const answer = await this.send(value);
          this.confirmed = answer;
          this.onSettled({ ok: true, value: answer, superseded: this.hasPending });
        } catch (error) {
          this.onSettled({ ok: false, error, superseded: this.hasPending });
        }
      }
    } finally {
      this.sending = false;
    }
  }
}
