// Line icons on a 24-unit grid, drawn with the current text colour.

const SVG_NS = 'http://www.w3.org/2000/svg';

// Each icon is a list of [element, attributes]; strokes come from the <svg> element.
const ICONS = {
  brand: [
    ['rect', { x: 3, y: 3.5, width: 18, height: 14, rx: 3.5 }],
    ['path', { d: 'M6.5 10.5c1.6-2.6 3.4-3.8 5.5-3.8s3.9 1.2 5.5 3.8c-1.6 2.6-3.4 3.8-5.5 3.8s-3.9-1.2-5.5-3.8z' }],
    ['circle', { cx: 12, cy: 10.5, r: 1.6, fill: 'currentColor' }],
    ['path', { d: 'M9 21h6' }],
  ],
  back: [['path', { d: 'M15 5l-7 7 7 7' }]],
  forward: [['path', { d: 'M9 5l7 7-7 7' }]],
  up: [['path', { d: 'M5 15l7-7 7 7' }]],
  down: [['path', { d: 'M5 9l7 7 7-7' }]],
  reload: [
    ['path', { d: 'M19.5 12a7.5 7.5 0 1 1-2.2-5.3' }],
    ['path', { d: 'M19.5 4.5v4.2h-4.2' }],
  ],
  pin: [
    ['path', { d: 'M9 4h6l-1 5 3 3v2H7v-2l3-3z' }],
    ['path', { d: 'M12 14v6' }],
  ],
  more: [
    ['circle', { cx: 5.5, cy: 12, r: 1.3, fill: 'currentColor' }],
    ['circle', { cx: 12, cy: 12, r: 1.3, fill: 'currentColor' }],
    ['circle', { cx: 18.5, cy: 12, r: 1.3, fill: 'currentColor' }],
  ],
  copy: [
    ['rect', { x: 8.5, y: 8.5, width: 11, height: 11, rx: 2 }],
    ['path', { d: 'M15.5 8.5V6.5a2 2 0 0 0-2-2h-7a2 2 0 0 0-2 2v7a2 2 0 0 0 2 2h2' }],
  ],
  'new-window': [
    ['rect', { x: 3.5, y: 5, width: 17, height: 14, rx: 2.5 }],
    ['path', { d: 'M3.5 9h17' }],
    ['path', { d: 'M12 12v4.5M9.75 14.25h4.5' }],
  ],
  external: [
    ['path', { d: 'M13.5 4.5h6v6' }],
    ['path', { d: 'M19.5 4.5l-8 8' }],
    ['path', { d: 'M17.5 14v4a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2V8.5a2 2 0 0 1 2-2h4' }],
  ],
  star: [['path', { d: 'M12 3.8l2.5 5.1 5.6.8-4.05 3.95.95 5.6L12 16.6l-5 2.65.95-5.6L3.9 9.7l5.6-.8z' }]],
  close: [['path', { d: 'M6.5 6.5l11 11M17.5 6.5l-11 11' }]],
  // A pointer over a window drawn in dashes: the click goes through it.
  'pointer-through': [
    ['rect', { x: 3.5, y: 4, width: 15, height: 11, rx: 2.5, 'stroke-dasharray': '2.5 2' }],
    ['path', { d: 'M11 10l8.5 3.2-3.6 1.3-1.3 3.6z' }],
  ],
  // A picture whose corners reach the frame.
  'video-fill': [
    ['rect', { x: 3.5, y: 5, width: 17, height: 14, rx: 2.5 }],
    ['path', { d: 'M10.5 9.5v5l4-2.5z', fill: 'currentColor' }],
    ['path', { d: 'M6.5 8V7.5h1.5M17.5 8v-.5H16M6.5 16v.5h1.5M17.5 16v.5H16' }],
  ],
  // A phone, for the mobile layout of sites.
  phone: [
    ['rect', { x: 7, y: 3.5, width: 10, height: 17, rx: 2.2 }],
    ['path', { d: 'M11 17.5h2' }],
  ],
  // A speaker sounding, and one struck through (muted).
  speaker: [
    ['path', { d: 'M4.5 9.5h3l4.5-4v13l-4.5-4h-3z' }],
    ['path', { d: 'M15.5 9.2a4 4 0 0 1 0 5.6' }],
    ['path', { d: 'M18 6.7a7.5 7.5 0 0 1 0 10.6' }],
  ],
  'speaker-off': [
    ['path', { d: 'M4.5 9.5h3l4.5-4v13l-4.5-4h-3z' }],
    ['path', { d: 'M15.5 9.2a4 4 0 0 1 0 5.6' }],
    ['path', { d: 'M4 4l16 16' }],
  ],
  drag: [
    ['circle', { cx: 9, cy: 6.5, r: 1.2, fill: 'currentColor' }],
    ['circle', { cx: 15, cy: 6.5, r: 1.2, fill: 'currentColor' }],
    ['circle', { cx: 9, cy: 12, r: 1.2, fill: 'currentColor' }],
    ['circle', { cx: 15, cy: 12, r: 1.2, fill: 'currentColor' }],
    ['circle', { cx: 9, cy: 17.5, r: 1.2, fill: 'currentColor' }],
    ['circle', { cx: 15, cy: 17.5, r: 1.2, fill: 'currentColor' }],
  ],
  edit: [
    ['path', { d: 'M4.5 19.5l1-4.2L15.8 5a2 2 0 0 1 2.9 0l.3.3a2 2 0 0 1 0 2.9L8.7 18.5z' }],
    ['path', { d: 'M13.8 7l3.2 3.2' }],
  ],
  eye: [
    ['path', { d: 'M2.5 12c2.4-4.3 5.6-6.5 9.5-6.5s7.1 2.2 9.5 6.5c-2.4 4.3-5.6 6.5-9.5 6.5S4.9 16.3 2.5 12z' }],
    ['circle', { cx: 12, cy: 12, r: 2.8 }],
  ],
  'eye-off': [
    ['path', { d: 'M9.9 5.8A9.6 9.6 0 0 1 12 5.5c3.9 0 7.1 2.2 9.5 6.5a17 17 0 0 1-2.6 3.5' }],
    ['path', { d: 'M6.4 7.2C4.9 8.3 3.6 9.9 2.5 12c2.4 4.3 5.6 6.5 9.5 6.5 1.7 0 3.2-.4 4.6-1.2' }],
    ['path', { d: 'M10 10a2.8 2.8 0 0 0 4 4' }],
    ['path', { d: 'M4 4l16 16' }],
  ],
  check: [['path', { d: 'M5 12.5l4.5 4.5L19 7.5' }]],
  trash: [
    ['path', { d: 'M4.5 7h15' }],
    ['path', { d: 'M9.5 7V5a1 1 0 0 1 1-1h3a1 1 0 0 1 1 1v2' }],
    ['path', { d: 'M6.5 7l.9 11.1a2 2 0 0 0 2 1.9h5.2a2 2 0 0 0 2-1.9L17.5 7' }],
  ],
  open: [
    ['path', { d: 'M5 12h13' }],
    ['path', { d: 'M13 7l5 5-5 5' }],
  ],
  focus: [
    ['path', { d: 'M4 9V5.5A1.5 1.5 0 0 1 5.5 4H9M15 4h3.5A1.5 1.5 0 0 1 20 5.5V9M20 15v3.5a1.5 1.5 0 0 1-1.5 1.5H15M9 20H5.5A1.5 1.5 0 0 1 4 18.5V15' }],
    ['circle', { cx: 12, cy: 12, r: 2.5 }],
  ],
  plus: [['path', { d: 'M12 5v14M5 12h14' }]],
  power: [['path', { d: 'M12 4v7.5' }], ['path', { d: 'M7.2 7.2a6.8 6.8 0 1 0 9.6 0' }]],
  search: [
    ['circle', { cx: 11, cy: 11, r: 6 }],
    ['path', { d: 'M15.5 15.5L20 20' }],
  ],
  refresh: [
    ['path', { d: 'M19.5 12a7.5 7.5 0 1 1-2.2-5.3' }],
    ['path', { d: 'M19.5 4.5v4.2h-4.2' }],
  ],
  shield: [
    ['path', { d: 'M12 3.5l7 2.8v5.4c0 4.2-2.9 7.4-7 8.8-4.1-1.4-7-4.6-7-8.8V6.3z' }],
    ['path', { d: 'M9 12l2.2 2.2L15.5 10' }],
  ],
  folder: [['path', { d: 'M3.5 7.5a2 2 0 0 1 2-2h4l2 2h7a2 2 0 0 1 2 2v7.5a2 2 0 0 1-2 2h-13a2 2 0 0 1-2-2z' }]],
  layers: [
    ['path', { d: 'M12 4l8.5 4.5L12 13 3.5 8.5z' }],
    ['path', { d: 'M3.5 12.5L12 17l8.5-4.5' }],
  ],
  inbox: [
    ['path', { d: 'M4 13.5l2.2-7.2A2 2 0 0 1 8.1 5h7.8a2 2 0 0 1 1.9 1.3l2.2 7.2v4.5a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2z' }],
    ['path', { d: 'M4 13.5h4.5l1.2 2h4.6l1.2-2H20' }],
  ],
  clock: [
    ['circle', { cx: 12, cy: 12, r: 8 }],
    ['path', { d: 'M12 7.5V12l3 2' }],
  ],
};

export function hasIcon(name) {
  return Object.hasOwn(ICONS, name);
}

/** A decorative <svg> for an icon name. */
export function createIcon(name) {
  const svg = document.createElementNS(SVG_NS, 'svg');
  svg.setAttribute('viewBox', '0 0 24 24');
  svg.setAttribute('fill', 'none');
  svg.setAttribute('stroke', 'currentColor');
  svg.setAttribute('stroke-width', '1.7');
  svg.setAttribute('stroke-linecap', 'round');
  svg.setAttribute('stroke-linejoin', 'round');
  svg.setAttribute('aria-hidden', 'true');
  svg.setAttribute('focusable', 'false');
  svg.classList.add('icon', `icon-${name}`);
  for (const [tag, attributes] of ICONS[name] ?? []) {
    const part = document.createElementNS(SVG_NS, tag);
    for (const [key, value] of Object.entries(attributes)) part.setAttribute(key, String(value));
    svg.append(part);
  }
  return svg;
}

/** Fills every element marked data-icon="name" with its drawing. */
export function installIcons(root = document) {
  for (const holder of root.querySelectorAll('[data-icon]')) {
    if (holder.querySelector('svg.icon')) continue;
    holder.prepend(createIcon(holder.dataset.icon));
  }
}
