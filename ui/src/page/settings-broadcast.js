// Tells the application's other views that a setting was saved here (theme, shortcut,
// search engine), so they show it at once instead of at their next focus or restart.
// All views are pages of one origin in one web context, which a broadcast channel spans;
// a "nimbra:app-settings-changed" event the native side dispatches is heard the same way.

const CHANNEL_NAME = 'nimbra:app-settings';
export const SETTINGS_CHANGED_EVENT = 'nimbra:app-settings-changed';

let channel = null;

function openChannel() {
  if (channel === null && typeof BroadcastChannel === 'function') {
    channel = new BroadcastChannel(CHANNEL_NAME);
  }
  return channel;
}

/** Announces a saved setting ("theme", "shortcut", "searchEngine") to the other views. */
export function announceSettingsChange(what) {
  openChannel()?.postMessage({ changed: String(what) });
}

/** Calls onChange(what) whenever another view (or the native side) reports a change. */
export function listenForSettingsChanges(onChange) {
  openChannel()?.addEventListener('message', (event) => onChange(String(event.data?.changed ?? '')));
  window.addEventListener(SETTINGS_CHANGED_EVENT, (event) => onChange(String(event.detail?.changed ?? '')));
}
