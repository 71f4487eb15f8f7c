import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { refreshedTooltip, tooltipPosition } from '../../ui/src/core/tooltip-refresh.js';

describe('a tooltip after the launcher redraws under a still pointer', () => {
  const trash = { name: 'delete 工作' };
  const nextTrash = { name: 'delete 阅读' };
  const shown = { anchor: trash, text: '删除“工作”' };

  test('it follows what is under the pointer now', () => {
    const cases = [
      ['the category was deleted and nothing is there', null, null],
      ['the category was deleted; its node is gone', { anchor: trash, connected: false, text: '删除“工作”' }, null],
      ['the next category moved up under the pointer', { anchor: nextTrash, connected: true, text: '删除“阅读”' },
        { anchor: nextTrash, text: '删除“阅读”' }],
      ['the same node now names another card', { anchor: trash, connected: true, text: '删除“工作资料”' },
        { anchor: trash, text: '删除“工作资料”' }],
      ['a control without a tooltip took its place', { anchor: nextTrash, connected: true, text: '' }, null],
    ];
    for (const [what, hovered, expected] of cases) assert.deepEqual(refreshedTooltip(shown, hovered), expected, what);
  });

  test('an unchanged control keeps the very same tooltip, and none appears uninvited', () => {
    assert.equal(refreshedTooltip(shown, { anchor: trash, connected: true, text: '删除“工作”' }), shown);
    assert.equal(refreshedTooltip(null, { anchor: trash, connected: true, text: '删除“工作”' }), null);
  });
});

describe('where a tooltip goes', () => {
  const view = { width: 960, height: 680 };
  const tip = { width: 200, height: 40 };

  test('below and centred, above near the bottom, never past an edge', () => {
    assert.deepEqual(tooltipPosition({ left: 400, right: 430, top: 100, bottom: 130 }, tip, view),
      { left: 315, top: 138, placement: 'below' });
    assert.deepEqual(tooltipPosition({ left: 400, right: 430, top: 640, bottom: 670 }, tip, view),
      { left: 315, top: 592, placement: 'above' });
    assert.equal(tooltipPosition({ left: 0, right: 20, top: 100, bottom: 120 }, tip, view).left, 6);
    assert.equal(tooltipPosition({ left: 940, right: 960, top: 100, bottom: 120 }, tip, view).left, 754);
  });
});
