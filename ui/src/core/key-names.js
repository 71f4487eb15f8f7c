// Key names as a person reads them. Combinations are stored in one form on every system
// ("Command+Option+B", so data files stay the same everywhere) and shown as the keyboard in
// front of the user labels its keys: "Super+Alt+B" on a PC keyboard, unchanged on a Mac.

/** 'mac' or 'pc': whose key caps the texts name. */
export function keyboardOf(userAgent) {
  return /Mac/.test(String(userAgent ?? '')) ? 'mac' : 'pc';
}

// Every modifier name the shortcut service accepts, by the modifier it means.
const MODIFIERS = new Map([
  ['command', 'super'], ['cmd', 'super'], ['super', 'super'], ['meta', 'super'],
  ['ctrl', 'control'], ['control', 'control'],
  ['option', 'alt'], ['alt', 'alt'],
  ['shift', 'shift'],
]);

const STORED_NAMES = { super: 'Command', control: 'Ctrl', alt: 'Option', shift: 'Shift' };
const SHOWN_NAMES = {
  mac: STORED_NAMES,
  pc: { super: 'Super', control: 'Ctrl', alt: 'Alt', shift: 'Shift' },
};

function renamed(combination, names) {
  return String(combination ?? '')
    .split('+')
    .map((part) => {
      const name = part.trim();
      const modifier = MODIFIERS.get(name.toLowerCase());
      return modifier ? names[modifier] : name;
    })
    .join('+');
}

/** "Command+Option+B" as the user's keyboard names it ("Super+Alt+B" on a PC). */
export function shownShortcut(stored, keyboard) {
  return renamed(stored, SHOWN_NAMES[keyboard] ?? SHOWN_NAMES.pc);
}

/** Any spelling of a combination ("Super+Alt+B", "ctrl + k") in the stored form. */
export function storedShortcut(text) {
  return renamed(text, STORED_NAMES);
}

// A combination inside a sentence: one or more modifier names, each followed by "+", then a key.
const COMBINATION_IN_TEXT = /\b(?:(?:Command|Cmd|Super|Meta|Ctrl|Control|Option|Alt|Shift)\+)+[A-Za-z0-9]+\b/gi;

/** A message with every combination in it renamed for the keyboard ("已被占用：Super+Alt+B"). */
export function textWithShownKeys(text, keyboard) {
  return String(text ?? '').replace(COMBINATION_IN_TEXT, (found) => shownShortcut(found, keyboard));
}

/** The key hint of a page-wide key: "⌘ K" on a Mac, "Ctrl K" on a PC. */
export function pageKeyHint(key, keyboard) {
  return keyboard === 'mac' ? `⌘ ${key}` : `Ctrl ${key}`;
}

/** The name of the Option/Alt key in a sentence. */
export function altKeyName(keyboard) {
  return keyboard === 'mac' ? 'Option' : 'Alt';
}

/** Where the application's icon lives: the menu bar on a Mac, the tray on a PC desktop. */
export function trayName(keyboard) {
  return keyboard === 'mac' ? '菜单栏' : '托盘';
}
