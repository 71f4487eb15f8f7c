import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { faviconAddress, originFaviconUrl } from '../../ui/src/core/favicon-address.js';

describe('icons come from the application, never straight from the site', () => {
  test('an http or https icon is asked of the icon cache, encoded whole', () => {
    const cases = [
      ['https://a.example/favicon.ico', {}, '/favicon?url=https%3A%2F%2Fa.example%2Ffavicon.ico'],
      ['http://127.0.0.1:8080/i.png?v=1&s=2', {}, '/favicon?url=http%3A%2F%2F127.0.0.1%3A8080%2Fi.png%3Fv%3D1%26s%3D2'],
      ['HTTPS://A.Example/i.png#x', {}, '/favicon?url=https%3A%2F%2Fa.example%2Fi.png%23x'],
      ['https://a.example/favicon.ico', { refresh: true }, '/favicon?url=https%3A%2F%2Fa.example%2Ffavicon.ico&refresh=1'],
    ];
    for (const [url, options, address] of cases) assert.equal(faviconAddress(url, options), address, url);
  });

  test('anything else gets no image, so the letter tile stays', () => {
    for (const url of [null, undefined, '', 'favicon.ico', '/favicon.ico', 'data:image/png;base64,AAAA',
      'javascript:alert(1)', 'file:///etc/passwd', 'ftp://a.example/favicon.ico', 'nimbra://localhost/x.png']) {
      assert.equal(faviconAddress(url), null, String(url));
    }
  });

  test("a window's icon is its site's /favicon.ico", () => {
    assert.equal(originFaviconUrl('https://a.example:8443/path/page?q=1#f'), 'https://a.example:8443/favicon.ico');
    assert.equal(originFaviconUrl('http://127.0.0.1:9/x'), 'http://127.0.0.1:9/favicon.ico');
    assert.equal(originFaviconUrl('about:blank'), null);
    assert.equal(originFaviconUrl('not a url'), null);
  });
});
