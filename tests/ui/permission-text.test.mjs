import assert from 'node:assert/strict';
import { test } from 'node:test';

import { permissionPromptText, promptFor } from '../../ui/src/core/permission-text.js';

test('the prompt names the site and what it wants; only https drops its scheme', () => {
  const cases = [
    ['https://maps.example', 'geolocation', 'maps.example 想要获取你的位置'],
    ['https://meet.example:8443', 'camera-and-microphone', 'meet.example:8443 想要使用你的摄像头和麦克风'],
    ['http://127.0.0.1:8080', 'notifications', 'http://127.0.0.1:8080 想要向你发送通知'],
    ['https://a.example', 'camera', 'a.example 想要使用你的摄像头'],
    ['https://a.example', 'microphone', 'a.example 想要使用你的麦克风'],
    ['https://a.example', 'clipboard', null],
    ['', 'camera', null],
  ];
  for (const [site, permission, text] of cases) assert.equal(permissionPromptText(site, permission), text, `${site} ${permission}`);
});

test("a window takes only its own prompts, and a malformed one is ignored", () => {
  const prompt = { requestId: 3, site: 'https://a.example', permission: 'camera' };
  assert.deepEqual(promptFor({ browserId: 2, prompt }, 2), { requestId: 3, text: 'a.example 想要使用你的摄像头' });
  assert.equal(promptFor({ browserId: 2, prompt: null }, 2), null);
  assert.equal(promptFor({ browserId: 5, prompt }, 2), undefined);
  assert.equal(promptFor({ browserId: 2, prompt: { ...prompt, requestId: '3' } }, 2), undefined);
  assert.equal(promptFor({ browserId: 2, prompt: { ...prompt, permission: 'usb' } }, 2), undefined);
  assert.equal(promptFor(null, 2), undefined);
});
