import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  COOKIE_UNSUPPORTED, cookieValue, probeErrorTitle, probeTitle, readTitle, setTitle,
} from '../../ui/src/core/profile-probe.js';
import { isBorderDirection, isPrimaryPress, pressDirection } from '../../ui/src/core/resize-direction.js';

describe('resize borders', () => {
  test('the south border turns diagonal near its ends', () => {
    assert.equal(pressDirection('south', 5, 400), 'south-west');
    assert.equal(pressDirection('south', 12, 400), 'south-west');
    assert.equal(pressDirection('south', 200, 400), 'south');
    assert.equal(pressDirection('south', 388, 400), 'south-east');
    assert.equal(pressDirection('west', 2, 6), 'west');
    assert.equal(pressDirection('east', 5, 6), 'east');
  });

  test('only the three edges and only primary presses', () => {
    assert.deepEqual(['west', 'east', 'south', 'north', ''].map(isBorderDirection), [true, true, true, false, false]);
    assert.equal(isPrimaryPress({ button: 0 }), true);
    assert.equal(isPrimaryPress({ button: 2 }), false);
    assert.equal(isPrimaryPress({}), false);
  });
});

describe('storage probe', () => {
  test('cookie lookup', () => {
    assert.equal(cookieValue('a=1; nimbra_profile_probe=persisted; b=2', 'nimbra_profile_probe'), 'persisted');
    assert.equal(cookieValue('nimbra_profile_probe=a=b', 'nimbra_profile_probe'), 'a=b');
    assert.equal(cookieValue('nimbra_profile_probe_x=1', 'nimbra_profile_probe'), null);
    assert.equal(cookieValue('', 'nimbra_profile_probe'), null);
  });

  const all = { cookie: 'persisted', local: 'persisted', indexed: 'persisted' };
  const none = { cookie: null, local: null, indexed: null };

  test('titles', () => {
    assert.equal(probeTitle('check', all), 'PROFILE_PERSIST_OK');
    assert.equal(probeTitle('verify-clear', none), 'PROFILE_CLEAR_OK');
    assert.equal(probeTitle('check', { ...all, indexed: null }), 'PROFILE_check_FAIL_persisted_persisted_');
    assert.equal(probeTitle('verify-clear', all), 'PROFILE_verify-clear_FAIL_persisted_persisted_persisted');
    assert.equal(probeTitle('null', all), 'PROFILE_null_FAIL_persisted_persisted_persisted');
    assert.equal(probeErrorTitle(new Error('quota')), 'PROFILE_ERROR_quota');
    assert.equal(probeErrorTitle('blocked'), 'PROFILE_ERROR_blocked');
  });

  test('without cookie support the other storages decide and the title says so', () => {
    const stored = { cookie: null, local: 'persisted', indexed: 'persisted' };
    assert.equal(setTitle(true), 'PROFILE_SET_OK');
    assert.equal(setTitle(false), 'PROFILE_SET_OK_COOKIE_UNSUPPORTED');
    assert.equal(readTitle('check', stored, false), 'PROFILE_PERSIST_OK_COOKIE_UNSUPPORTED');
    assert.equal(readTitle('verify-clear', none, false), 'PROFILE_CLEAR_OK_COOKIE_UNSUPPORTED');
    assert.equal(readTitle('check', { ...stored, local: null }, false), `PROFILE_check_FAIL_${COOKIE_UNSUPPORTED}__persisted`);
    assert.equal(readTitle('verify-clear', stored, false), `PROFILE_verify-clear_FAIL_${COOKIE_UNSUPPORTED}_persisted_persisted`);
    // With support, an absent cookie stays an empty slot.
    assert.equal(readTitle('check', stored, true), 'PROFILE_check_FAIL__persisted_persisted');
  });
});
