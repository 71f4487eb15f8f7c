import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { createDeleteGate } from '../../ui/src/core/bookmark-model.js';

// A delete whose answer the test releases by hand.
function pendingDelete(id, log) {
  let finish;
  const done = new Promise((resolve, reject) => { finish = { resolve, reject }; });
  return { run: () => { log.push(id); return done; }, finish };
}

describe('bookmark delete tool', () => {
  test('a double click deletes one bookmark, whether or not the first delete is still running', async () => {
    for (const answeredBeforeSecondClick of [false, true]) {
      const gate = createDeleteGate();
      const deleted = [];
      const first = pendingDelete('a', deleted);
      const firstClick = gate({ detail: 1 }, first.run);
      if (answeredBeforeSecondClick) {
        first.finish.resolve();
        assert.equal(await firstClick, true);
      }
      // The next card has slid under the pointer and takes the second click.
      assert.equal(await gate({ detail: 2 }, pendingDelete('b', deleted).run), false);
      if (!answeredBeforeSecondClick) {
        first.finish.resolve();
        assert.equal(await firstClick, true);
      }
      assert.deepEqual(deleted, ['a']);
    }
  });

  test('while a delete is in flight no other starts; afterwards single clicks delete again', async () => {
    const gate = createDeleteGate();
    const deleted = [];
    const first = pendingDelete('a', deleted);
    const firstClick = gate({ detail: 1 }, first.run);
    assert.equal(await gate({ detail: 1 }, pendingDelete('b', deleted).run), false);
    assert.equal(await gate({ detail: 0 }, pendingDelete('c', deleted).run), false);
    first.finish.reject(new Error('store failed'));
    await assert.rejects(firstClick);

    // A failed delete frees the tool too; a keyboard press (detail 0) is a single click.
    const clicks = [{ detail: 1 }, { detail: 0 }, { detail: 3 }, undefined];
    const accepted = [];
    for (const [index, click] of clicks.entries()) {
      const next = pendingDelete(`d${index}`, deleted);
      const running = gate(click, next.run);
      next.finish.resolve();
      accepted.push(await running);
    }
    assert.deepEqual(accepted, [true, true, false, true]);
    assert.deepEqual(deleted, ['a', 'd0', 'd1', 'd3']);
  });
});
