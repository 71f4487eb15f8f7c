// The one way the page reaches the native side: a named command with a JSON object of
// arguments, answered with a JSON value or rejected with the native message text.

import { errorText } from './messages.js';

const HANDLER_NAME = 'nimbra';

function nativeHandler() {
  return globalThis.window?.webkit?.messageHandlers?.[HANDLER_NAME] ?? null;
}

/** Resolves with the command's JSON answer; rejects with the message text (a string). */
export async function invoke(command, args = {}) {
  const handler = nativeHandler();
  if (!handler) throw '本地命令通道不可用';
  let answer;
  try {
    answer = await handler.postMessage({ command, args });
  } catch (reason) {
    throw errorText(reason);
  }
  return answer === undefined ? null : answer;
}
