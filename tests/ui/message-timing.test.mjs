import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  LONGEST_MESSAGE_MS, SHORTEST_MESSAGE_MS, messageDuration, whollyInView,
} from '../../ui/src/core/message-timing.js';

describe('how long a message stays', () => {
  test('a short confirmation stays a few seconds, a long failure long enough to read', () => {
    assert.equal(messageDuration('网址已复制'), SHORTEST_MESSAGE_MS);
    const long = '复制网址失败：无法写入剪贴板，请检查系统剪贴板权限后重试。';
    assert.ok(messageDuration(long, true) >= 9000, `${messageDuration(long, true)} ms`);
  });

  test('longer texts and failures never stay shorter, and nothing stays forever', () => {
    const texts = ['', '已完成', '收藏当前网页完成', '恢复需要使用全局快捷键或托盘菜单', '很长'.repeat(80)];
    let previous = 0;
    for (const text of texts) {
      const shown = messageDuration(text);
      assert.ok(shown >= previous, text);
      assert.ok(messageDuration(text, true) >= shown, `${text} as a failure`);
      assert.ok(shown >= SHORTEST_MESSAGE_MS && messageDuration(text, true) <= LONGEST_MESSAGE_MS);
      previous = shown;
    }
  });
});

describe('whether the status line can be seen', () => {
  // The launcher's scroller spans 73..680 of the window.
  const view = { top: 73, bottom: 680 };
  const line = (top, height = 21, width = 400) => ({ top, bottom: top + height, width, height });

  test('only a line wholly inside the visible band counts as seen', () => {
    const cases = [
      [line(300), true],
      [line(73), true],
      [line(-200), false], // scrolled above while the user works in the bookmarks
      [line(60), false], // half under the header
      [line(670), false], // cut by the bottom edge
      [line(300, 0, 0), false], // hidden
      [null, false],
    ];
    for (const [box, seen] of cases) assert.equal(whollyInView(box, view), seen, JSON.stringify(box));
  });
});
