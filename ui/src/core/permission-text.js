// The words of the prompt a page's request for a right brings up in its window's strip.

const WHAT = {
  notifications: '向你发送通知',
  geolocation: '获取你的位置',
  camera: '使用你的摄像头',
  microphone: '使用你的麦克风',
  'camera-and-microphone': '使用你的摄像头和麦克风',
};

/** "a.example 想要使用你的摄像头"; the scheme is left out for https only, so a plain-http site says so. */
export function permissionPromptText(site, permission) {
  const what = WHAT[permission];
  if (typeof site !== 'string' || site === '' || what === undefined) return null;
  const shown = site.startsWith('https://') ? site.slice('https://'.length) : site;
  return `${shown} 想要${what}`;
}

/** The prompt of a "nimbra:permission-prompt" detail for this window: {requestId, text}, null for none, undefined when not this window's. */
export function promptFor(detail, browserId) {
  if (!detail || detail.browserId !== browserId) return undefined;
  const prompt = detail.prompt;
  if (prompt === null) return null;
  if (!prompt || !Number.isInteger(prompt.requestId)) return undefined;
  const text = permissionPromptText(prompt.site, prompt.permission);
  return text === null ? undefined : { requestId: prompt.requestId, text };
}
