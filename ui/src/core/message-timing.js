// How long a message stays on screen and whether the status line itself can be seen.

const BASE_MS = 2000;
// About five Chinese characters a second, read calmly.
const PER_CHARACTER_MS = 200;
const ERROR_EXTRA_MS = 1500;
export const SHORTEST_MESSAGE_MS = 3000;
export const LONGEST_MESSAGE_MS = 12000;

/** Milliseconds a message stays: longer for longer texts and for failures, within bounds. */
export function messageDuration(text, isError = false) {
  const characters = Array.from(String(text ?? '').trim()).length;
  const reading = BASE_MS + characters * PER_CHARACTER_MS + (isError ? ERROR_EXTRA_MS : 0);
  return Math.min(LONGEST_MESSAGE_MS, Math.max(SHORTEST_MESSAGE_MS, reading));
}

/**
 * Whether an element with box `line` ({top, bottom, width, height}) is wholly inside the
 * visible band `view` ({top, bottom}); a collapsed or hidden element is not.
 */
export function whollyInView(line, view) {
  if (!line || !view || line.width <= 0 || line.height <= 0) return false;
  return line.top >= view.top && line.bottom <= view.bottom;
}
