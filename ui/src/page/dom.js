// Small DOM helpers shared by the views.

/** The element for a selector; a missing one stops the view's script. */
export function requireElement(selector, root = document) {
  const element = root.querySelector(selector);
  if (!element) throw new Error(`缺少必要界面元素：${selector}`);
  return element;
}

/**
 * Builds an element: h('button', {className: 'x', title: 't', dataset: {id: '1'}}, 'text').
 * Keys other than className, dataset, text and on* become attributes; false and null skip.
 */
export function h(tag, props = {}, ...children) {
  const element = document.createElement(tag);
  for (const [key, value] of Object.entries(props)) {
    if (value === null || value === undefined || value === false) continue;
    if (key === 'className') element.className = value;
    else if (key === 'dataset') Object.assign(element.dataset, value);
    else if (key === 'text') element.textContent = value;
    else if (key.startsWith('on') && typeof value === 'function') {
      element.addEventListener(key.slice(2).toLowerCase(), value);
    } else element.setAttribute(key, value === true ? '' : String(value));
  }
  for (const child of children.flat()) {
    if (child === null || child === undefined || child === false) continue;
    element.append(child instanceof Node ? child : document.createTextNode(String(child)));
  }
  return element;
}

export function setBoolData(element, name, value) {
  element.dataset[name] = value ? 'true' : 'false';
}

/** Runs fn with the control disabled and enables it again whatever happens. */
export async function whileDisabled(control, fn) {
  control.disabled = true;
  try {
    return await fn();
  } finally {
    control.disabled = false;
  }
}
