import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { downloadCountLine, downloadsOf, stripDownload } from '../../ui/src/core/downloads.js';

const item = (downloadId, browserId, extra = {}) => ({
  downloadId, browserId, fileName: `f${downloadId}.bin`, path: `/d/f${downloadId}.bin`, receivedBytes: 10,
  totalBytes: null, percent: null, progressText: '已下载 10 B', shortText: '10 B', ...extra,
});

describe('downloads detail', () => {
  test('a toolbar takes only a detail for its own window', () => {
    const detail = { browserId: 3, downloads: [item(1, 3)] };
    assert.deepEqual(downloadsOf(detail, 3), [item(1, 3)]);
    assert.equal(downloadsOf(detail, 4), null);
    // A detail without a window is the launcher's: every window's downloads.
    assert.deepEqual(downloadsOf({ downloads: [item(1, 3), item(2, 4)] }), [item(1, 3), item(2, 4)]);
  });

  test('malformed details and items are dropped', () => {
    for (const bad of [null, 'x', {}, { downloads: 'x' }]) assert.equal(downloadsOf(bad), null);
    const broken = [{ ...item(1, 3), downloadId: '1' }, { ...item(2, 3), percent: 140 }, { ...item(3, 3), shortText: 5 }, null];
    assert.deepEqual(downloadsOf({ downloads: [...broken, item(4, 3)] }), [item(4, 3)]);
  });
});

describe('toolbar strip', () => {
  test('nothing running shows nothing', () => {
    assert.equal(stripDownload([]), null);
  });

  test('the oldest download is shown, with its percent when the size is known', () => {
    const known = item(5, 1, { percent: 42, progressText: '42.0 MB / 100.0 MB（42%）', shortText: '42%' });
    assert.deepEqual(stripDownload([known]), {
      downloadId: 5, text: '下载 42%', title: '正在下载 f5.bin：42.0 MB / 100.0 MB（42%）', percent: 42,
    });
  });

  test('more than one says how many', () => {
    const shown = stripDownload([item(5, 1), item(6, 1), item(7, 1)]);
    assert.equal(shown.downloadId, 5);
    assert.equal(shown.text, '下载 10 B 等 3 个');
    assert.equal(downloadCountLine([item(5, 1), item(6, 1)]), '2 个下载正在进行');
  });
});
