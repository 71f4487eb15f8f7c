import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { FindRequests, matchCountText } from '../../ui/src/core/find-requests.js';

/** A command whose answers the test releases one by one. */
function manualCommand() {
  const calls = [];
  const send = (text, backwards) => new Promise((resolve, reject) => calls.push({ text, backwards, resolve, reject }));
  return { calls, send };
}

const tick = () => new Promise((resolve) => setImmediate(resolve));

describe('match count', () => {
  test('says which match of how many, or that none matches', () => {
    const cases = [
      ['tide', { current: 2, total: 7 }, '2/7'],
      ['tide', { current: 1, total: 1 }, '1/1'],
      ['tide', { current: 0, total: 0 }, '无匹配'],
      ['tide', { current: 9, total: 7 }, '7/7'],  // never past the last
      ['tide', { current: 0, total: 3 }, '无匹配'],
      ['tide', null, '无匹配'],
      ['tide', { current: '2', total: 7 }, '无匹配'],
      ['', { current: 0, total: 0 }, ''],  // nothing typed: no count
    ];
    for (const [text, answer, shown] of cases) assert.equal(matchCountText(text, answer), shown, JSON.stringify(answer));
  });
});

describe('find requests', () => {
  test('every step is sent in order, and only the newest answer is shown', async () => {
    const command = manualCommand();
    const shown = [];
    const requests = new FindRequests(command.send, (outcome) => shown.push(outcome));
    requests.search('ti');
    requests.search('tide');
    requests.step(false);
    requests.step(true);
    assert.deepEqual(command.calls.map(({ text, backwards }) => [text, backwards]),
      [['ti', false], ['tide', false], ['tide', false], ['tide', true]]);
    command.calls[0].resolve({ current: 1, total: 9 });
    command.calls[1].resolve({ current: 1, total: 3 });
    command.calls[2].resolve({ current: 2, total: 3 });
    await tick();
    assert.deepEqual(shown, []);
    command.calls[3].resolve({ current: 1, total: 3 });
    await tick();
    assert.deepEqual(shown, [{ text: 'tide', answer: { current: 1, total: 3 } }]);
  });

  test('a failure of the newest is shown; no step without a text', async () => {
    const command = manualCommand();
    const shown = [];
    const requests = new FindRequests(command.send, (outcome) => shown.push(outcome));
    await requests.step(false);
    assert.equal(command.calls.length, 0);
    requests.search('tide');
    const failure = new Error('浏览内容 WebView 已不可用');
    command.calls[0].reject(failure);
    await tick();
    assert.deepEqual(shown, [{ text: 'tide', error: failure }]);
  });

  test('once the bar closes, an answer still under way is not shown', async () => {
    const command = manualCommand();
    const shown = [];
    const requests = new FindRequests(command.send, (outcome) => shown.push(outcome));
    requests.search('tide');
    requests.end();
    command.calls[0].resolve({ current: 1, total: 3 });
    await tick();
    assert.deepEqual(shown, []);
    await requests.step(false);
    assert.equal(command.calls.length, 1);
  });
});
