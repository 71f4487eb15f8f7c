import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { entryMatches, filterHistory, searchWords } from '../../ui/src/core/history-filter.js';

const history = [
  { id: 'h-5', title: 'Release Notes — Nimbra', url: 'https://github.com/tovrel/nimbra/releases' },
  { id: 'h-4', title: '天气预报', url: 'https://weather.example.cn/%E5%8C%97%E4%BA%AC?day=3' },
  { id: 'h-3', title: 'https://bare.example/untitled', url: 'https://bare.example/untitled' },
  { id: 'h-2', title: 'GitHub Issues', url: 'https://tracker.example/board' },
  { id: 'h-1', title: 'Straße und Weg', url: 'https://maps.example/route?from=A&to=B' },
];

function shown(query) {
  return filterHistory(history, query).map((entry) => entry.id);
}

describe('history search', () => {
  test('matches the title or the address, whatever the case, keeping the order', () => {
    const cases = [
      ['github', ['h-5', 'h-2']], // the address of one, the title of the other
      ['GITHUB', ['h-5', 'h-2']],
      ['release', ['h-5']],
      ['Board', ['h-2']],
      ['天气', ['h-4']],
      ['?day=3', ['h-4']],
      ['from=a&to=b', ['h-1']],
      ['straße', ['h-1']],
      ['nothing-like-it', []],
    ];
    for (const [query, ids] of cases) assert.deepEqual(shown(query), ids, query);
  });

  test('an escaped address is found by the letters it reads as, and by its escapes', () => {
    assert.deepEqual(shown('北京'), ['h-4']);
    assert.deepEqual(shown('%e5%8c%97'), ['h-4']);
  });

  test('full-width letters and digits typed with an input method count as the usual ones', () => {
    assert.deepEqual(shown('ＧｉｔＨｕｂ'), ['h-5', 'h-2']);
    assert.deepEqual(shown('ｄａｙ＝３'), ['h-4']);
  });

  test('every word must match, each anywhere, but never across two fields', () => {
    assert.deepEqual(shown('nimbra releases'), ['h-5']);
    assert.deepEqual(shown('  issues   github '), ['h-2']);
    assert.deepEqual(shown('github weather'), []);
    // "Issues" ends the title and "https" starts the address: no word spans the two.
    assert.deepEqual(shown('issueshttps'), []);
  });

  test('an empty or blank search shows everything, the same list', () => {
    for (const query of ['', '   ', '\t\n', undefined, null]) {
      assert.equal(filterHistory(history, query), history, JSON.stringify(query));
      assert.deepEqual(searchWords(query), []);
    }
  });

  test('an entry with missing fields or an address that is no URL is still searched', () => {
    assert.equal(entryMatches({ url: 'not a url %zz' }, searchWords('%ZZ')), true);
    assert.equal(entryMatches({ title: 'Only a title' }, searchWords('title')), true);
    assert.equal(entryMatches({}, searchWords('x')), false);
    assert.equal(entryMatches(null, searchWords('x')), false);
  });
});
