// An invisible resize edge of a browser window: shows the resize cursor and starts a
// native resize when pressed.

import { invoke } from '../core/bridge.js';
import { isBorderDirection, isPrimaryPress, pressDirection } from '../core/resize-direction.js';
import { requireElement } from './dom.js';

export function startResizeView({ direction }) {
  const surface = requireElement('#resize-surface');
  surface.dataset.direction = direction;
  if (!isBorderDirection(direction)) return;
  surface.addEventListener('pointerdown', (event) => {
    if (!isPrimaryPress(event)) return;
    event.preventDefault();
    const bounds = surface.getBoundingClientRect();
    const sent = pressDirection(direction, event.clientX - bounds.left, bounds.width);
    invoke('start_browser_resize', { direction: sent }).catch(() => {
      surface.dataset.error = 'true';
    });
  });
}
