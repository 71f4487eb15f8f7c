// The find bar's searches: what its count says, and the order they go in.

/** The count the find bar shows for a search of `text` answered with {current, total}. */
export function matchCountText(text, answer) {
  if (text === '') return '';
  const total = answer?.total;
  const current = answer?.current;
  if (!Number.isInteger(total) || total <= 0 || !Number.isInteger(current) || current <= 0) return '无匹配';
  return `${Math.min(current, total)}/${total}`;
}

/**
 * Sends every search, in the order asked: each step goes on from the match the one before
 * showed, so none may be left out. Only the newest answer is shown; once the bar closes,
 * answers still under way are not.
 */
export class FindRequests {
  /** send(text, backwards) → Promise of {current, total}; show({text, answer} | {text, error}). */
  constructor(send, show) {
    this.send = send;
    this.show = show;
    this.text = '';
    this.latest = 0;
  }

  /** A changed text: a new search from the top. */
  search(text) {
    this.text = text;
    return this.request(false);
  }

  /** The next match, or the one before. Nothing to step through without a text. */
  step(backwards) {
    if (this.text === '') return Promise.resolve();
    return this.request(backwards);
  }

  /** The bar closed. */
  end() {
    this.text = '';
    this.latest += 1;
  }

  async request(backwards) {
    const id = ++this.latest;
    const text = this.text;
    try {
      const answer = await this.send(text, backwards);
      if (id === this.latest) this.show({ text, answer });
    } catch (error) {
      if (id === this.latest) this.show({ text, error });
    }
  }
}
