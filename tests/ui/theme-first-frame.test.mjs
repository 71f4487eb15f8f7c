import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { initialThemePreference } from '../../ui/src/core/theme.js';

describe('the theme of the first frame', () => {
  test('the query wins, then the theme this origin last drew, else wait for the settings', () => {
    const cases = [
      ['?view=settings&theme=dark', 'light', 'dark'],
      ['?view=browser&browserId=3', 'light', 'light'],
      ['', 'system', 'system'],
      ['?theme=purple', 'dark', 'dark'], // a bad query value is no answer
      ['?view=settings', null, null],
      ['?view=settings', 'sepia', null],
    ];
    for (const [search, remembered, expected] of cases) {
      assert.equal(initialThemePreference(search, remembered), expected, `${search} / ${remembered}`);
    }
  });
});
