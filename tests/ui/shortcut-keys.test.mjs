import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { isMacUserAgent, recordShortcutKey, shortcutKeyName } from '../../ui/src/core/shortcut-keys.js';

const press = (key, code, modifiers = {}) => ({
  key, code, altKey: false, ctrlKey: false, metaKey: false, shiftKey: false, ...modifiers,
});

describe('shortcut recorder', () => {
  test('Option, Command and K on a Mac', () => {
    assert.deepEqual(recordShortcutKey(press('˚', 'KeyK', { altKey: true, metaKey: true }), { mac: true }), {
      kind: 'recorded', shortcut: 'Command+Option+K', shown: 'Command+Option+K',
      message: '已录入 Command+Option+K，点击“保存快捷键”生效',
    });
  });

  test('Super, Alt and K on a PC keyboard: stored as on a Mac, told with the PC names', () => {
    assert.deepEqual(recordShortcutKey(press('k', 'KeyK', { altKey: true, metaKey: true }), { mac: false }), {
      kind: 'recorded', shortcut: 'Command+Option+K', shown: 'Super+Alt+K',
      message: '已录入 Super+Alt+K，点击“保存快捷键”生效',
    });
  });

  test('modifier order is Command, Ctrl, Option, Shift', () => {
    const all = { altKey: true, ctrlKey: true, metaKey: true, shiftKey: true };
    assert.equal(recordShortcutKey(press('B', 'KeyB', all), { mac: true }).shortcut, 'Command+Ctrl+Option+Shift+B');
    assert.equal(recordShortcutKey(press('B', 'KeyB', all), { mac: false }).shortcut, 'Command+Ctrl+Option+Shift+B');
    assert.equal(recordShortcutKey(press('B', 'KeyB', all), { mac: false }).shown, 'Super+Ctrl+Alt+Shift+B');
    assert.equal(recordShortcutKey(press('!', 'Digit1', { ctrlKey: true, shiftKey: true }), { mac: false }).shortcut, 'Ctrl+Shift+1');
  });

  test('K alone needs a modifier', () => {
    assert.deepEqual(recordShortcutKey(press('k', 'KeyK'), { mac: true }), { kind: 'error', message: '快捷键至少需要一个修饰键' });
  });

  test('Escape cancels, a lone modifier waits', () => {
    assert.deepEqual(recordShortcutKey(press('Escape', 'Escape', { metaKey: true }), { mac: true }), { kind: 'cancel' });
    for (const key of ['Alt', 'Control', 'Meta', 'Shift']) {
      assert.deepEqual(recordShortcutKey(press(key, `${key}Left`, { shiftKey: true }), { mac: false }),
        { kind: 'waiting', message: '继续按一个字母、数字或功能键' });
    }
  });

  test('an unsupported key names itself', () => {
    assert.deepEqual(recordShortcutKey(press('/', 'Slash', { ctrlKey: true }), { mac: false }),
      { kind: 'error', message: '不支持按键：/' });
  });

  test('key names', () => {
    const cases = [
      ['KeyZ', 'ω', 'Z'], // the physical key wins over the typed character
      ['Digit0', ')', '0'],
      ['F12', 'F12', 'F12'],
      ['F13', 'F13', null],
      ['ArrowUp', 'ArrowUp', 'ArrowUp'],
      ['Space', ' ', 'Space'],
      ['Numpad5', '5', '5'], // the typed digit
      ['', 'q', 'Q'],
      ['Unidentified', 'PageDown', 'PageDown'],
      ['Minus', '-', null],
      ['IntlRo', 'ろ', null],
    ];
    for (const [code, key, expected] of cases) assert.equal(shortcutKeyName(code, key), expected, `${code} ${key}`);
  });

  test('Mac is told by the user agent', () => {
    assert.equal(isMacUserAgent('Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15'), true);
    assert.equal(isMacUserAgent('Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15'), false);
  });
});
