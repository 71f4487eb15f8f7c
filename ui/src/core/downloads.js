// Downloads as the views show them. The native side sends the running downloads
// ("nimbra:downloads") with their texts already formatted; this picks what to show.

function isDownload(item) {
  return (
    item !== null && typeof item === 'object' &&
    Number.isSafeInteger(item.downloadId) && Number.isSafeInteger(item.browserId) &&
    typeof item.fileName === 'string' && typeof item.progressText === 'string' &&
    typeof item.shortText === 'string' &&
    (item.percent === null || (typeof item.percent === 'number' && item.percent >= 0 && item.percent <= 100))
  );
}

/** The downloads of a detail (for this browser when an id is given), or null when it is not one. */
export function downloadsOf(detail, browserId = null) {
  if (detail === null || typeof detail !== 'object' || !Array.isArray(detail.downloads)) return null;
  if (browserId !== null && detail.browserId !== browserId) return null;
  const downloads = detail.downloads.filter(isDownload);
  return browserId === null ? downloads : downloads.filter((item) => item.browserId === browserId);
}

/**
 * What the toolbar strip shows: the oldest running download (the cancel button stops it),
 * and how many more there are. Null when none runs.
 */
export function stripDownload(downloads) {
  if (downloads.length === 0) return null;
  const [first] = downloads;
  const more = downloads.length > 1 ? ` 等 ${downloads.length} 个` : '';
  return {
    downloadId: first.downloadId,
    text: `下载 ${first.shortText}${more}`,
    title: `正在下载 ${first.fileName}：${first.progressText}`,
    percent: first.percent,
  };
}

/** The launcher's count line. */
export function downloadCountLine(downloads) {
  return `${downloads.length} 个下载正在进行`;
}
