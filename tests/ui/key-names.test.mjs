import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  altKeyName, keyboardOf, pageKeyHint, shownShortcut, storedShortcut, textWithShownKeys, trayName,
} from '../../ui/src/core/key-names.js';

const LINUX_AGENT = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 Safari/605.1.15';
const MAC_AGENT = 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15';

describe('key names a person reads', () => {
  // [stored, on a PC keyboard, on a Mac]
  const combinations = [
    ['Command+Option+B', 'Super+Alt+B', 'Command+Option+B'],
    ['Ctrl+Shift+F5', 'Ctrl+Shift+F5', 'Ctrl+Shift+F5'],
    ['Command+Ctrl+Option+Shift+K', 'Super+Ctrl+Alt+Shift+K', 'Command+Ctrl+Option+Shift+K'],
    ['Option+Space', 'Alt+Space', 'Option+Space'],
  ];

  test('each stored combination as each keyboard labels it, and back to the same stored text', () => {
    for (const [stored, pc, mac] of combinations) {
      assert.equal(shownShortcut(stored, 'pc'), pc);
      assert.equal(shownShortcut(stored, 'mac'), mac);
      assert.equal(storedShortcut(pc), stored, `${pc} is saved as ${stored}`);
      assert.equal(storedShortcut(mac), stored);
    }
  });

  test('every spelling the shortcut service accepts is saved in the one stored form', () => {
    const spellings = [
      ['Super+Alt+B', 'Command+Option+B'],
      ['cmd+alt+b', 'Command+Option+b'],
      ['Meta + Control + Q', 'Command+Ctrl+Q'],
      ['Alt+Shift+ArrowUp', 'Option+Shift+ArrowUp'],
    ];
    for (const [typed, stored] of spellings) assert.equal(storedShortcut(typed), stored, typed);
  });

  test('a PC never reads a Mac name, in combinations or in messages that quote one', () => {
    const texts = [
      textWithShownKeys('快捷键已被其他程序占用：Command+Option+B', 'pc'),
      textWithShownKeys('linux · x86_64 · v0.1.7 · 快捷键 Command+Option+B', 'pc'),
      pageKeyHint('K', 'pc'),
      `按 ${altKeyName('pc')} + 上下方向键调整`,
      `保留${trayName('pc')}`,
    ];
    assert.deepEqual(texts, [
      '快捷键已被其他程序占用：Super+Alt+B',
      'linux · x86_64 · v0.1.7 · 快捷键 Super+Alt+B',
      'Ctrl K',
      '按 Alt + 上下方向键调整',
      '保留托盘',
    ]);
    for (const text of texts) assert.doesNotMatch(text, /⌘|Command|Option|菜单栏/);
  });

  test('words that only look like key names stay as they are', () => {
    assert.equal(textWithShownKeys('Option 菜单与 Command 行', 'pc'), 'Option 菜单与 Command 行');
    assert.equal(textWithShownKeys('', 'pc'), '');
  });

  test('a Mac keeps its own names', () => {
    assert.equal(pageKeyHint('K', 'mac'), '⌘ K');
    assert.equal(altKeyName('mac'), 'Option');
    assert.equal(trayName('mac'), '菜单栏');
  });

  test('the keyboard is told by the user agent; anything but a Mac has PC keys', () => {
    assert.equal(keyboardOf(LINUX_AGENT), 'pc');
    assert.equal(keyboardOf(MAC_AGENT), 'mac');
    assert.equal(keyboardOf(undefined), 'pc');
  });
});
