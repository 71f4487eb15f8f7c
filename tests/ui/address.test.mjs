import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { isAcceptableHostName, looksLikeHost, normalizeAddress } from '../../ui/src/core/address.js';

const navigate = (url) => ({ ok: true, kind: 'navigate', url });
const invalid = (message) => ({ ok: false, code: 'INVALID_URL', message });
const FORMAT = '网址格式无效，请检查域名、端口和路径。';

describe('address normalisation', () => {
  const cases = [
    // Searches: a single word, phrases with spaces even when they hold dots.
    ['word', 'hello', { ok: true, kind: 'search', query: 'hello', url: 'https://www.bing.com/search?q=hello' }],
    ['phrase with a dotted word', 'open ai.com news',
      { ok: true, kind: 'search', query: 'open ai.com news', url: 'https://www.bing.com/search?q=open%20ai.com%20news' }],
    ['trimmed before searching', '  天气 北京\n', {
      ok: true, kind: 'search', query: '天气 北京',
      url: 'https://www.bing.com/search?q=%E5%A4%A9%E6%B0%94%20%E5%8C%97%E4%BA%AC',
    }],
    ['at sign without dot is a search', 'user@example.com',
      { ok: true, kind: 'search', query: 'user@example.com', url: 'https://www.bing.com/search?q=user%40example.com' }],
    ['empty labels are no host', 'a..b', { ok: true, kind: 'search', query: 'a..b', url: 'https://www.bing.com/search?q=a..b' }],

    // Bare hosts become https addresses.
    ['host', 'example.com', navigate('https://example.com/')],
    ['host with port', 'example.com:8080', navigate('https://example.com:8080/')],
    ['localhost with port', 'localhost:3000', navigate('https://localhost:3000/')],
    ['localhost alone, any case', 'LOCALHOST/x', navigate('https://localhost/x')],
    ['IPv4 with port and path', '127.0.0.1:8080/x', navigate('https://127.0.0.1:8080/x')],
    ['bracketed IPv6 with port', '[::1]:8080', navigate('https://[::1]:8080/')],
    ['trailing dot kept', 'example.com.', navigate('https://example.com./')],
    ['query and fragment', 'example.com?q=1', navigate('https://example.com/?q=1')],
    ['international name in punycode', '例子.测试', navigate('https://xn--fsqu00a.xn--0zwm56d/')],
    ['bad port', 'example.com:99999', invalid(FORMAT)],
    ['label with underscore', 'exa_mple.com', invalid(FORMAT)],
    ['label starting with hyphen', '-a.com', invalid(FORMAT)],
    ['IPv4 part over 255', '999.1.1.1', invalid(FORMAT)],
    ['IPv6 zone id', '[fe80::1%eth0]', invalid(FORMAT)],

    // Explicit http and https.
    ['https, case-insensitive', 'HTTPS://EXAMPLE.com', navigate('https://example.com/')],
    ['http IPv6', 'http://[::1]/', navigate('http://[::1]/')],
    ['credentials refused', 'http://user:pw@example.com', invalid('地址栏不允许包含明文用户名或密码。')],
    ['user name alone refused', 'https://user@example.com', invalid('地址栏不允许包含明文用户名或密码。')],
    ['http without slashes', 'http:example.com', invalid('HTTP/HTTPS 地址必须使用 http:// 或 https:// 开头。')],
    ['no host', 'https://', invalid(FORMAT)],
    ['space in host', 'https://ex ample.com', invalid(FORMAT)],

    // Schemes.
    ['data is dangerous', 'data:text/html,hi',
      { ok: false, code: 'DANGEROUS_PROTOCOL', message: '出于安全原因，不允许使用 data: 协议。' }],
    ['javascript in any case', 'JavaScript:alert(1)',
      { ok: false, code: 'DANGEROUS_PROTOCOL', message: '出于安全原因，不允许使用 javascript: 协议。' }],
    ['ftp unsupported', 'ftp://example.com', { ok: false, code: 'UNSUPPORTED_PROTOCOL', message: '不支持 ftp: 协议。' }],
    ['drive letter unsupported', 'c:/windows', { ok: false, code: 'UNSUPPORTED_PROTOCOL', message: '不支持 c: 协议。' }],
    ['mailto', 'mailto:a@b.c', { ok: true, kind: 'external', protocol: 'mailto', url: 'mailto:a@b.c' }],
    ['tel kept as typed', ' tel:+86 123 ', { ok: true, kind: 'external', protocol: 'tel', url: 'tel:+86 123' }],
    ['mailto without target', 'mailto:', invalid('mailto: 协议缺少要打开的目标。')],
    ['sms with blank target', 'SMS:   ', invalid('sms: 协议缺少要打开的目标。')],

    // Refused before any parsing.
    ['empty', '   \n', { ok: false, code: 'EMPTY_INPUT', message: '请输入网址或搜索内容。' }],
    ['control character inside', 'a\tb', invalid('输入中包含不允许的控制字符。')],
    ['delete character', 'example.com\u007f', invalid('输入中包含不允许的控制字符。')],
    ['leading slash', '/etc/passwd', invalid('网址包含不允许的路径分隔符。')],
    ['backslash anywhere', 'C:\\Windows', invalid('网址包含不允许的路径分隔符。')],
    ['unclosed IPv6', '[::1', invalid('IPv6 地址格式无效。')],
    ['unpaired surrogate in a search', 'hi\uD800', invalid('搜索内容包含无效字符。')],
  ];
  for (const [name, input, expected] of cases) {
    test(name, () => assert.deepEqual(normalizeAddress(input), expected));
  }

  test('each engine has its own prefix, unknown engines fall back to Bing', () => {
    const urls = ['bing', 'google', 'duckduckgo', 'yahoo', undefined]
      .map((engine) => normalizeAddress('a b', engine).url);
    assert.deepEqual(urls, [
      'https://www.bing.com/search?q=a%20b',
      'https://www.google.com/search?q=a%20b',
      'https://duckduckgo.com/?q=a%20b',
      'https://www.bing.com/search?q=a%20b',
      'https://www.bing.com/search?q=a%20b',
    ]);
  });
});

describe('host tests', () => {
  test('looks like a host', () => {
    for (const text of ['localhost', 'localhost:80', '[::1]', 'a.b', 'a.b/c', 'a.b?x', '1.2.3.4#f', 'EXAMPLE.COM:x']) {
      assert.equal(looksLikeHost(text), true, text);
    }
    for (const text of ['localhostx', 'word', 'a b.c', 'user@a.b', 'a.b c', '[abc]']) {
      assert.equal(looksLikeHost(text), false, text);
    }
  });

  test('acceptable host names', () => {
    const long = `${'a'.repeat(63)}.`.repeat(4) + 'com';
    for (const host of ['localhost', 'LocalHost.', '10.0.0.255', '[::1]', 'a-b.c0', 'xn--fsq.com']) {
      assert.equal(isAcceptableHostName(host), true, host);
    }
    for (const host of ['com', '256.0.0.1.x-', 'a_b.com', '-a.com', 'a-.com', `${'a'.repeat(64)}.com`, long, '']) {
      assert.equal(isAcceptableHostName(host), false, host);
    }
  });
});
