// Which way a press on a resize border drags the window.

export const BORDER_DIRECTIONS = Object.freeze(['west', 'east', 'south']);
const CORNER_REACH = 12;

export function isBorderDirection(direction) {
  return BORDER_DIRECTIONS.includes(direction);
}

/** The direction for a press at offsetX on a border `width` wide; south corners go diagonal. */
export function pressDirection(border, offsetX, width) {
  if (border !== 'south') return border;
  if (offsetX <= CORNER_REACH) return 'south-west';
  if (offsetX >= width - CORNER_REACH) return 'south-east';
  return 'south';
}

/** Only a primary-button press counts; a press without button information does not. */
export function isPrimaryPress(event) {
  return typeof event.button === 'number' && event.button === 0;
}
