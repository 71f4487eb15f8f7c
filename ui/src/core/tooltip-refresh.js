// Which tooltip the page shows after its content changed under a pointer that did not move.
// A redraw can remove the control the tooltip belongs to (a deleted category) or put another
// one in its place (the next card); the tooltip must then follow what is really there.

/**
 * `shown`: {anchor, text} of the tooltip on screen, or null. `hovered`: what is under the
 * pointer now, {anchor, connected, text} (anchor null when no control with a tooltip is
 * there). Answers the tooltip to show, {anchor, text}, or null to show none.
 */
export function refreshedTooltip(shown, hovered) {
  if (!shown) return null;
  if (!hovered?.anchor || !hovered.connected || !hovered.text) return null;
  if (hovered.anchor === shown.anchor && hovered.text === shown.text) return shown;
  return { anchor: hovered.anchor, text: hovered.text };
}

/**
 * Where a tooltip of size `tip` ({width, height}) goes for a control at `anchor` (a box
 * {left, top, right, bottom}) in a viewport `view` ({width, height}): centred below the
 * control, above it when there is no room below, always inside the viewport.
 */
export function tooltipPosition(anchor, tip, view, gap = 8, margin = 6) {
  const centre = (anchor.left + anchor.right) / 2;
  const left = Math.min(Math.max(centre - tip.width / 2, margin), Math.max(margin, view.width - tip.width - margin));
  const below = anchor.bottom + gap;
  const fitsBelow = below + tip.height <= view.height - margin;
  const top = fitsBelow ? below : Math.max(margin, anchor.top - gap - tip.height);
  return { left: Math.round(left), top: Math.round(top), placement: fitsBelow ? 'below' : 'above' };
}
