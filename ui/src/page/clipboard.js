// Writes text to the clipboard: the asynchronous clipboard first, the copy command of a
// hidden text area when that is missing or refused.

function copyWithTextArea(text) {
  const previous = document.activeElement;
  let area = null;
  let copied;
  try {
    area = document.createElement('textarea');
    area.value = text;
    area.readOnly = true;
    area.className = 'clipboard-fallback';
    area.setAttribute('aria-hidden', 'true');
    document.body.append(area);
    area.focus({ preventScroll: true });
    area.select();
    area.setSelectionRange(0, text.length);
    copied = document.execCommand('copy');
  } catch {
    throw new Error('无法写入剪贴板，请检查系统剪贴板权限后重试。');
  } finally {
    area?.remove();
    if (previous && typeof previous.focus === 'function') previous.focus({ preventScroll: true });
  }
  if (!copied) throw new Error('浏览器拒绝了备用复制操作');
}

export async function writeClipboardText(text) {
  if (navigator.clipboard && typeof navigator.clipboard.writeText === 'function') {
    try {
      await navigator.clipboard.writeText(text);
      return;
    } catch {
      // Refused (no user activation left after the round trip, or no permission): fall back.
    }
  }
  copyWithTextArea(text);
}
