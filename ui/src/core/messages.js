// How the page words the outcome of a command call.

/** The text shown for a rejected call: an error's message, anything else as text. */
export function errorText(reason) {
  if (reason instanceof Error || Object.prototype.toString.call(reason) === '[object Error]') {
    return String(reason.message);
  }
  return String(reason);
}

/** "刷新" gives "刷新完成". */
export function actionSucceeded(word) {
  return `${word}完成`;
}

/** "刷新" and "超时" give "刷新失败：超时". */
export function actionFailed(word, error) {
  return `${word}失败：${error}`;
}

/**
 * Failure text built from a success text: "已关闭全部窗口" gives "关闭全部窗口失败：…",
 * "窗口已聚焦" gives "窗口已聚焦失败：…" (only a leading "已" goes).
 */
export function failureFromSuccess(successText, error) {
  const base = successText.startsWith('已') ? successText.slice(1) : successText;
  return `${base}失败：${error}`;
}
