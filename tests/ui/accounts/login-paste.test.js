// The login paste parser: one table of what brokers send and what each paste gives (fields, the
// strategy that read it and its confidence), the access points found in the text, and the parser
// surviving random and hostile pastes up to its input cap.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');
const { pastes } = require('../support/paste-corpus');

const { mtPaste } = loadScripts(['js/bridge/fields.js', 'js/bridge/wall-clock.js', 'js/bridge/rows.js', 'js/accounts/login-paste.js']);
const { extractOnlineAccess } = mtPaste;
// Records from the script's own realm, as plain data of this one.
const parseMtLoginPaste = (text) => JSON.parse(JSON.stringify(mtPaste.parseMtLoginPaste(text)));

const MT5 = { platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001', password: 'ZoltDemo5!' };
const MT4 = { platform: 'MT4', server: 'ZoltSim-Demo4', login: '4001001', password: 'ZoltDemo4!' };

describe('parseMtLoginPaste', () => {
  const cases = [
    // name, paste, expected fields (compared when listed), mode, confidence
    ['JSON stops the run at once', '{"platform":"mt4","server":"ZoltSim-Demo4","login":4001001,"password":"ZoltDemo4!"}',
      { ...MT4, hasCred: false }, 'json', 0.95],
    ['a comma line', 'MT5, ZoltSim-Demo, 5001001, ZoltDemo5!', MT5, 'delimited', 0.88],
    ['a bar line with the platform last', 'ZoltSim-Demo4 | #4001001 | ZoltDemo4! | MT4', { ...MT4, platform: 'MT4' }, 'delimited', 0.88],
    ['a tab line', 'MT4\tZoltSim-Demo4\t4001001\tZoltDemo4!', MT4, 'delimited', 0.88],
    ['Chinese labels, full-width colons', '平台：MT4\r\n服务器：ZoltSim-Demo4\r\n账号：4001001\r\n密码：ZoltDemo4!', MT4, 'labeled', 0.95],
    ['a value on the line after its label', '\ufeffServer:\nZoltSim-Demo\nLogin:\n5001001\nPassword:\nZoltDemo5!', MT5, 'labeled', 0.95],
    ['several labels on one line', 'Server: ZoltSim-Demo Login: 5001001 Password: ZoltDemo5!', MT5, 'labeled', 0.95],
    ['the most specific label reads the line', 'Server IP: 10.0.0.1\nServer: ZoltSim-Demo\nAccount Number: 5001001\nPassword: ZoltDemo5!',
      { ...MT5, host: '10.0.0.1', port: 443 }, 'labeled', 0.95],
    ['a bare four-line block, password last', 'MT5\nZoltSim-Demo\n5001001\nZoltDemo5!', MT5, 'positional', 0.92],
    ['a placeholder password gives hasCred', 'Server: ZoltSim-Demo\nLogin: 5001001\nPassword: (已保存，可留空直接登录)',
      { ...MT5, password: '', hasCred: true }, 'labeled', 0.95],
    ['an asterisk password gives hasCred', 'MT5, ZoltSim-Demo, 5001001, ******', { ...MT5, password: '', hasCred: true }, 'delimited', 0.88],
    ['the same IP twice gives one access point', 'Server: ZoltSim-Demo\nLogin: 5001001\nPassword: ZoltDemo5!\nIP: 10.1.2.3\nbackup: 10.1.2.3:443',
      { ...MT5, host: '10.1.2.3', port: 443, onlineAccess: ['10.1.2.3:443'] }, 'labeled', 0.95],
    ['an investor password beside the password', 'Server: ZoltSim-Demo\nInvestor password: ReadOnly7\nLogin: 5001001\nPassword: ZoltDemo5!',
      { ...MT5, investorPassword: 'ReadOnly7' }, 'labeled', 0.95],
    ['an MT5 URI whose login holds a 4', 'mt5://ZoltSim-Demo/5004441/Zolt%21Demo', { ...MT5, login: '5004441', password: 'Zolt!Demo' }, 'uri', 0.9],
    ['a URI with a broken escape is not a URI', 'mt4://ZoltSim-Demo4/4001001/bad%zz', { onlineAccess: undefined }, 'fallback', 0],
    ['a port of 70000 is dropped', 'Server: ZoltSim-Demo\nLogin: 5001001\nPassword: ZoltDemo5!\nHost: 10.1.2.3:70000\nspare 10.1.2.4:4433',
      { ...MT5, host: undefined, port: undefined, onlineAccess: ['10.1.2.4:4433'] }, 'labeled', 0.95],
    ['an unlabelled password is filled in from the bare lines', 'Platform: MT5\nServer: ZoltSim-Demo\nAccount: 5001001\n5001001\nZoltDemo5!',
      MT5, 'labeled+positional', 0.8],
    ['an empty paste', '', { platform: 'MT5', server: '', login: '', password: '', accountId: 'MT5::', hasCred: false }, 'empty', 0],
    ['nothing recognisable', 'hello there', { server: '', login: '' }, 'fallback', 0],
  ];
  for (const [name, paste, want, mode, confidence] of cases) {
    test(name, () => {
      const got = parseMtLoginPaste(paste);
      for (const [key, value] of Object.entries(want)) assert.deepEqual(got[key], value, key);
      assert.equal(got.accountId, `${got.platform}:${got.server}:${got.login}`);
      assert.equal(got.timeoutMs, 60000);
      assert.deepEqual({ ...got.parseMeta }, { mode, confidence });
    });
  }

  test('what the dialog prefills for a saved account reads back as that account, with the vault password', () => {
    const got = parseMtLoginPaste('MT4\nServer: ZoltSim-Demo4\nLogin: 4001001\nPassword: (已保存，可留空直接登录)');
    assert.deepEqual([got.platform, got.server, got.login, got.password, got.hasCred], ['MT4', 'ZoltSim-Demo4', '4001001', '', true]);
  });
});

describe('extractOnlineAccess', () => {
  const cases = [
    // text, expected
    ['10.0.0.1 and 10.0.0.1:443, then 10.0.0.2:8443', ['10.0.0.1:443', '10.0.0.2:8443']],
    ['1.2.3.4:70000 1.2.3.4:0 1.2.3.4:1 300.1.1.1 1.2.3.4:123456', []],   // impossible ports and octets
    ['v1.2.3.4 1.2.3.4x 11.2.3.4567 1.2.3', []],                          // not standing as a word
    ['(5.6.7.8:443);9.9.9.9', ['5.6.7.8:443', '9.9.9.9:443']],
    ['', []],
  ];
  for (const [text, want] of cases) {
    test(JSON.stringify(text), () => assert.deepEqual([...extractOnlineAccess(text)], want));
  }
});

test('10,000 random and hostile pastes: none throws and each gives a whole record', () => {
  const cap = mtPaste.MAX_INPUT;
  for (const [i, text] of pastes(10000, 20240615, cap).entries()) {
    let got;
    assert.doesNotThrow(() => { got = mtPaste.parseMtLoginPaste(text); }, `paste #${i}`);
    assert.ok(got.platform === 'MT4' || got.platform === 'MT5', `paste #${i} platform`);
    assert.equal(typeof got.parseMeta.mode, 'string', `paste #${i} mode`);
    assert.ok(got.parseMeta.confidence >= 0 && got.parseMeta.confidence <= 1, `paste #${i} confidence`);
    for (const entry of got.onlineAccess || []) assert.ok(Number(entry.split(':')[1]) <= 65535, `paste #${i} port`);
    assert.doesNotThrow(() => extractOnlineAccess(text), `paste #${i} access points`);
  }
});

test('input past the cap is not read', () => {
  const head = 'MT5\nZoltSim-Demo\n5001001\nZoltDemo5!\n';
  const tail = '10.9.9.9';
  const got = parseMtLoginPaste(head + ' '.repeat(mtPaste.MAX_INPUT) + tail);
  assert.equal(got.server, 'ZoltSim-Demo');
  assert.equal(got.onlineAccess, undefined);
  assert.deepEqual([...extractOnlineAccess(' '.repeat(mtPaste.MAX_INPUT) + tail)], []);
});

test('non-text input gives the empty record', () => {
  for (const raw of [undefined, null, 0]) assert.equal(parseMtLoginPaste(raw).parseMeta.mode, raw === 0 ? 'fallback' : 'empty');
});
