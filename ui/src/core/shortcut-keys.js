// Turns a key press in the shortcut recorder into a combination text in the stored form
// ("Command+Option+B" for Super+Alt+B on a PC keyboard; key-names.js names it for the
// reader), and names the page-wide keys (Command/Ctrl+N, Command/Ctrl+K,
// Command/Ctrl+Shift+T), which never act on a press another handler took.

import { keyboardOf, shownShortcut } from './key-names.js';

const MODIFIER_KEYS = new Set(['Alt', 'Control', 'Meta', 'Shift']);
const NAMED_KEYS = new Set([
  'ArrowDown', 'ArrowLeft', 'ArrowRight', 'ArrowUp', 'Backspace', 'Delete', 'End', 'Enter',
  'Escape', 'Home', 'Insert', 'PageDown', 'PageUp', 'Space', 'Tab',
]);

export function isMacUserAgent(userAgent) {
  return keyboardOf(userAgent) === 'mac';
}

/** The key's name in a combination, or null when it cannot be part of one. */
export function shortcutKeyName(code, key) {
  const codeText = String(code ?? '');
  const keyText = String(key ?? '');
  let match = /^Key([A-Z])$/.exec(codeText);
  if (match) return match[1];
  match = /^Digit([0-9])$/.exec(codeText);
  if (match) return match[1];
  if (/^F(?:[1-9]|1[0-2])$/.test(codeText) || NAMED_KEYS.has(codeText)) return codeText;
  if (/^[A-Za-z0-9]$/.test(keyText)) return keyText.toUpperCase();
  if (NAMED_KEYS.has(keyText)) return keyText;
  return null;
}

/**
 * Reads one key press of the recorder. Returns {kind: 'cancel'}, {kind: 'waiting', message},
 * {kind: 'error', message} or {kind: 'recorded', shortcut, shown, message}: `shortcut` in the
 * stored form, `shown` and the message in the names of the user's keyboard.
 */
export function recordShortcutKey(event, { mac }) {
  if (event.key === 'Escape') return { kind: 'cancel' };
  if (MODIFIER_KEYS.has(event.key)) return { kind: 'waiting', message: '继续按一个字母、数字或功能键' };
  if (!event.altKey && !event.ctrlKey && !event.metaKey && !event.shiftKey) {
    return { kind: 'error', message: '快捷键至少需要一个修饰键' };
  }
  const keyName = shortcutKeyName(event.code, event.key);
  if (keyName === null) return { kind: 'error', message: `不支持按键：${event.key}` };
  const parts = [];
  if (event.metaKey) parts.push('Command');
  if (event.ctrlKey) parts.push('Ctrl');
  if (event.altKey) parts.push('Option');
  if (event.shiftKey) parts.push('Shift');
  parts.push(keyName);
  const shortcut = parts.join('+');
  const shown = shownShortcut(shortcut, mac ? 'mac' : 'pc');
  return { kind: 'recorded', shortcut, shown, message: `已录入 ${shown}，点击“保存快捷键”生效` };
}

function hasModifier(event) {
  return Boolean(event.altKey || event.ctrlKey || event.metaKey || event.shiftKey);
}

/**
 * A key press in the recorder. The recorder takes every press except text composition and
 * a plain Tab (which still moves the focus on, so keyboard users are never trapped): a
 * taken press has no default action and reaches no other listener, and its outcome (as
 * recordShortcutKey) is returned. Null for a press let through.
 */
export function takeRecorderKey(event, { mac }) {
  if (event.isComposing) return null;
  if (event.key === 'Tab' && !hasModifier(event)) return null;
  event.preventDefault();
  event.stopImmediatePropagation();
  return recordShortcutKey(event, { mac });
}

/**
 * Whether a press is Ctrl+A (Command+A) outside any text field: in an application's own
 * window it must not select every label, button and heading of the interface.
 */
export function selectsInterfaceText(event) {
  if (event.defaultPrevented || !(event.metaKey || event.ctrlKey) || event.altKey) return false;
  if (String(event.key ?? '').toLowerCase() !== 'a') return false;
  const target = event.target;
  const tag = String(target?.tagName ?? '').toLowerCase();
  return !(tag === 'input' || tag === 'textarea' || target?.isContentEditable === true);
}

/**
 * The page-wide key of a press: 'new-window' for Command/Ctrl+N, 'focus-address' for
 * Command/Ctrl+K, 'reopen-closed-window' for Command/Ctrl+Shift+T, otherwise null. A
 * press some handler already took (its default action prevented), such as one the
 * shortcut recorder recorded, is not handled again.
 */
export function pageShortcutKey(event) {
  if (event.defaultPrevented || event.repeat || !(event.metaKey || event.ctrlKey)) return null;
  const key = String(event.key ?? '').toLowerCase();
  if (key === 'n') return 'new-window';
  if (key === 'k') return 'focus-address';
  // By the key's place too: on a keyboard that types no Latin letters, T's key still is.
  if (event.shiftKey && !event.altKey && (key === 't' || event.code === 'KeyT')) return 'reopen-closed-window';
  return null;
}
