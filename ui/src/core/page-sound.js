// A window's sound as its toolbar and the launcher's list show it: a speaker while the
// page plays sound, struck through while the window is muted, nothing otherwise.

/** Whether a page-sound detail is well formed and meant for this browser. */
export function isPageSoundFor(detail, browserId) {
  return (
    detail !== null && typeof detail === 'object' &&
    typeof detail.browserId === 'number' && detail.browserId === browserId &&
    typeof detail.playingAudio === 'boolean' && typeof detail.muted === 'boolean'
  );
}

/**
 * The speaker mark for {playingAudio, muted}: null while the page is silent and not muted;
 * else {muted, label}, the label saying what a click does (also its tooltip).
 */
export function soundMark({ playingAudio, muted }) {
  if (muted === true) return { muted: true, label: '取消静音' };
  if (playingAudio === true) return { muted: false, label: '静音' };
  return null;
}

/** The text after muting or unmuting a window. */
export function soundMessage(muted) {
  return muted ? '已静音' : '已取消静音';
}
