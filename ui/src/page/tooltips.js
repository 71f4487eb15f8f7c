// The launcher's and settings' tooltips: one light, wrapping tooltip drawn by the page for
// every control carrying data-tooltip (no system tooltip from `title` on top of it). It is
// checked again whenever the page redraws, so it never names a control that is gone.

import { refreshedTooltip, tooltipPosition } from '../core/tooltip-refresh.js';

const SHOW_DELAY_MS = 450;

function anchorOf(target) {
  return target instanceof Element ? target.closest('[data-tooltip]') : null;
}

export function installTooltips(tip) {
  let shown = null;
  let waiting = null;
  let timer = null;
  let pointer = null;

  const place = () => {
    if (!shown) return;
    const box = shown.anchor.getBoundingClientRect();
    const size = { width: tip.offsetWidth, height: tip.offsetHeight };
    const { left, top, placement } = tooltipPosition(box, size,
      { width: document.documentElement.clientWidth, height: window.innerHeight });
    tip.style.left = `${left}px`;
    tip.style.top = `${top}px`;
    tip.dataset.placement = placement;
  };

  const show = (next) => {
    shown = next;
    if (!next) {
      tip.dataset.visible = 'false';
      return;
    }
    if (tip.textContent !== next.text) tip.textContent = next.text;
    tip.dataset.visible = 'true';
    place();
  };

  const cancelWaiting = () => {
    clearTimeout(timer);
    timer = null;
    waiting = null;
  };

  const hide = () => {
    cancelWaiting();
    show(null);
  };

  const hoverAt = (anchor) => {
    if (anchor === (shown?.anchor ?? null) || anchor === waiting) return;
    cancelWaiting();
    if (shown) show(null);
    if (!anchor) return;
    waiting = anchor;
    timer = setTimeout(() => {
      const text = anchor.isConnected ? anchor.dataset.tooltip : '';
      waiting = null;
      if (text) show({ anchor, text });
    }, SHOW_DELAY_MS);
  };

  document.addEventListener('pointermove', (event) => {
    pointer = { x: event.clientX, y: event.clientY };
    hoverAt(anchorOf(event.target));
  }, { passive: true });
  document.documentElement.addEventListener('pointerleave', () => {
    pointer = null;
    hide();
  });
  for (const type of ['pointerdown', 'keydown', 'wheel']) document.addEventListener(type, hide, true);
  document.addEventListener('scroll', hide, true);
  window.addEventListener('blur', hide);

  // A redraw under a still pointer: follow what is there now.
  new MutationObserver((records) => {
    if (records.every((record) => tip.contains(record.target))) return;
    if (waiting && !waiting.isConnected) cancelWaiting();
    if (!shown) return;
    const under = pointer ? anchorOf(document.elementFromPoint(pointer.x, pointer.y)) : null;
    show(refreshedTooltip(shown, under
      ? { anchor: under, connected: under.isConnected, text: under.dataset.tooltip ?? '' }
      : null));
  }).observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['data-tooltip'] });
}
