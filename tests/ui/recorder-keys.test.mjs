import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { pageShortcutKey, selectsInterfaceText, takeRecorderKey } from '../../ui/src/core/shortcut-keys.js';

// A real, cancelable DOM-style event carrying the fields of a key press.
function keydown(key, code, modifiers = {}) {
  const event = new Event('keydown', { cancelable: true });
  const fields = { key, code, altKey: false, ctrlKey: false, metaKey: false, shiftKey: false, repeat: false,
    isComposing: false, ...modifiers };
  for (const [name, value] of Object.entries(fields)) Object.defineProperty(event, name, { value });
  return event;
}

// The recorder listens first; a page-wide listener registered after it sees what is left.
function dispatchThroughRecorder(event) {
  const input = new EventTarget();
  const outcomes = [];
  const pageKeys = [];
  input.addEventListener('keydown', (e) => outcomes.push(takeRecorderKey(e, { mac: false })), { capture: true });
  input.addEventListener('keydown', (e) => pageKeys.push(pageShortcutKey(e)));
  input.dispatchEvent(event);
  return { outcome: outcomes[0], pageKeys };
}

describe('keys the shortcut recorder takes', () => {
  const cases = [
    { press: ['n', 'KeyN', { ctrlKey: true }], pageKey: 'new-window', recorded: 'Ctrl+N' },
    { press: ['n', 'KeyN', { metaKey: true }], pageKey: 'new-window', recorded: 'Command+N' },
    { press: ['N', 'KeyN', { ctrlKey: true, shiftKey: true }], pageKey: 'new-window', recorded: 'Ctrl+Shift+N' },
    { press: ['˜', 'KeyN', { metaKey: true, altKey: true }], pageKey: null, recorded: 'Command+Option+N' },
    { press: ['k', 'KeyK', { ctrlKey: true }], pageKey: 'focus-address', recorded: 'Ctrl+K' },
    { press: ['T', 'KeyT', { ctrlKey: true, shiftKey: true }], pageKey: 'reopen-closed-window', recorded: 'Ctrl+Shift+T' },
    { press: ['T', 'KeyT', { metaKey: true, shiftKey: true }], pageKey: 'reopen-closed-window', recorded: 'Command+Shift+T' },
    // A keyboard that types no Latin letters: T's key, another letter.
    { press: ['Е', 'KeyT', { ctrlKey: true, shiftKey: true }], pageKey: 'reopen-closed-window', recorded: 'Ctrl+Shift+T' },
    { press: ['t', 'KeyT', { ctrlKey: true }], pageKey: null, recorded: 'Ctrl+T' },
    { press: ['T', 'KeyT', { ctrlKey: true, shiftKey: true, altKey: true }], pageKey: null, recorded: 'Ctrl+Option+Shift+T' },
    { press: ['Control', 'ControlLeft', { ctrlKey: true }], pageKey: null, kind: 'waiting' },
    { press: ['Escape', 'Escape', { ctrlKey: true }], pageKey: null, kind: 'cancel' },
    { press: ['§', 'IntlBackslash', { ctrlKey: true }], pageKey: null, kind: 'error' },
  ];

  for (const { press, pageKey, recorded, kind } of cases) {
    test(`${Object.keys(press[2]).join('+')} with ${press[1]} is taken and handled nowhere else`, () => {
      // Outside the recorder the same press is a page-wide key (or none).
      assert.equal(pageShortcutKey(keydown(...press)), pageKey);

      const event = keydown(...press);
      const { outcome, pageKeys } = dispatchThroughRecorder(event);
      if (recorded) assert.equal(outcome.shortcut, recorded);
      else assert.equal(outcome.kind, kind);
      assert.deepEqual(pageKeys, [], 'no later listener saw the press');
      assert.equal(event.defaultPrevented, true);
      // A page-wide handler reached anyway (registered elsewhere, earlier in the path) skips it.
      assert.equal(pageShortcutKey(event), null);
    });
  }

  test('plain Tab and text composition pass through untouched', () => {
    for (const event of [keydown('Tab', 'Tab'), keydown('n', 'KeyN', { ctrlKey: true, isComposing: true })]) {
      const { outcome, pageKeys } = dispatchThroughRecorder(event);
      assert.equal(outcome, null);
      assert.equal(pageKeys.length, 1);
      assert.equal(event.defaultPrevented, false);
    }
  });
});

describe('page-wide keys', () => {
  test('only Command/Ctrl with N or K, and never a held-down repeat', () => {
    const cases = [
      [keydown('n', 'KeyN', { ctrlKey: true }), 'new-window'],
      [keydown('K', 'KeyK', { metaKey: true, shiftKey: true }), 'focus-address'],
      [keydown('n', 'KeyN', { ctrlKey: true, repeat: true }), null],
      [keydown('n', 'KeyN', { altKey: true }), null],
      [keydown('n', 'KeyN'), null],
      [keydown('b', 'KeyB', { ctrlKey: true }), null],
    ];
    for (const [event, expected] of cases) assert.equal(pageShortcutKey(event), expected, event.key);
  });
});

describe('Ctrl+A in the application window', () => {
  test('selects text in a field only, never the whole interface', () => {
    const cases = [
      [{ tagName: 'BODY' }, { ctrlKey: true }, true],
      [{ tagName: 'BUTTON' }, { metaKey: true }, true],
      [{ tagName: 'INPUT' }, { ctrlKey: true }, false],
      [{ tagName: 'TEXTAREA' }, { ctrlKey: true }, false],
      [{ tagName: 'DIV', isContentEditable: true }, { ctrlKey: true }, false],
      [{ tagName: 'BODY' }, {}, false],  // a plain "a"
      [{ tagName: 'BODY' }, { ctrlKey: true, altKey: true }, false],
    ];
    for (const [target, modifiers, blocked] of cases) {
      const event = keydown('a', 'KeyA', modifiers);
      Object.defineProperty(event, 'target', { value: target });
      assert.equal(selectsInterfaceText(event), blocked, `${target.tagName} ${JSON.stringify(modifiers)}`);
    }
  });
});
