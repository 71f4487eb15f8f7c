import assert from 'node:assert/strict';
import { test } from 'node:test';
import { updateFailureText } from '../../ui/src/page/settings-view.js';

test('a failed update check or install is introduced once', () => {
  const cases = [
    ['检查更新失败：无法连接更新服务器', '检查更新失败：无法连接更新服务器'],
    ['更新地址格式无效', '检查更新失败：更新地址格式无效'],
    ['更新检查初始化失败：签名公钥无效', '检查更新失败：更新检查初始化失败：签名公钥无效'],
    ['签名更新下载或安装失败：更新包签名无效', '检查更新失败：签名更新下载或安装失败：更新包签名无效'],
    [new Error('本地命令通道不可用'), '检查更新失败：本地命令通道不可用'],
  ];
  for (const [error, shown] of cases) assert.equal(updateFailureText(error), shown);
});
