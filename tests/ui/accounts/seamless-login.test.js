// The seamless login against a scripted native side: what it sends, what it refuses and with which
// text, that the password goes nowhere but the one request, one login at a time, and the account
// switch.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadFamily, deferred, ACCOUNT, ID } = require('../support/client-family');

const PASSWORD = ACCOUNT.password;

async function login(env, account = ACCOUNT, opts) {
  const done = env.ZOLT.mtLogin.seamlessLogin({ ...account }, opts).then((value) => ({ value }), (error) => ({ error }));
  await env.clock.advance(10);
  return done;
}

describe('a login', () => {
  test('sends the account once, activates it, bootstraps after the in-flight mark, and keeps no password', async () => {
    const env = loadFamily();
    const progress = [];
    const { value } = await login(env, { ...ACCOUNT, timeoutMs: 60000, broker: '', host: null }, { onProgress: (t) => progress.push(t) });

    const sent = env.only('mt_seamless_login');
    assert.equal(sent.length, 1);
    const payload = sent[0].account;
    assert.deepEqual([payload.accountId, payload.password, payload.timeoutMs, 'host' in payload], [ID, PASSWORD, 12000, false]);
    assert.deepEqual([value.accountId, value.hasCred, 'password' in value], [ID, true, false]);
    assert.deepEqual(progress, ['检查 Bridge / DLL…', '正在在线匹配服务器接入点…', '未匹配到接入点，仍尝试连接（可粘贴 IP:端口）…',
      '会话已就绪…', '准备进入终端…']);
    assert.equal(env.mt.isLoginInFlight(), false);

    const names = env.events.map(([n]) => n);
    assert.ok(names.indexOf('zolt:mt-login') < names.indexOf('zolt:mt-ready'));
    const [, ready] = env.events.find(([n]) => n === 'zolt:mt-ready');
    assert.equal(ready.accountInfo.data.balance, 10000, 'the bootstrap ran once the login was no longer in flight');
    assert.ok(ready.positions.ok);

    // Everywhere the page keeps or says anything: no password.
    const storage = env.win.localStorage;
    const kept = JSON.stringify([Object.keys(storage).map((k) => [k, storage.getItem(k)]), env.mt.getActiveAccount(), env.events, env.win.console.lines,
      env.sent.filter(([c]) => c !== 'mt_seamless_login')]);
    assert.doesNotMatch(kept, new RegExp(PASSWORD.replace('!', '\\!')));
  });

  test('a second login while one runs is refused at once; the first still completes', async () => {
    const slow = deferred();
    const env = loadFamily({ handlers: { mt_seamless_login: () => slow.promise } });
    const first = env.ZOLT.mtLogin.seamlessLogin({ ...ACCOUNT });
    await env.clock.flush();
    await assert.rejects(env.ZOLT.mtLogin.seamlessLogin({ ...ACCOUNT }), { message: '登录进行中，请稍候' });
    slow.resolve({ ok: true, data: { connected: true } });
    assert.equal((await first).accountId, ID);
    assert.equal(env.only('mt_seamless_login').length, 1);
  });

  describe('refusals', () => {
    const cases = [
      ['no server', { account: { ...ACCOUNT, server: ' ' } }, '请填写服务器和账号'],
      ['no login', { account: { ...ACCOUNT, login: '' } }, '请填写服务器和账号'],
      ['no password, nothing in the vault', { account: { ...ACCOUNT, password: '' } }, '请填写服务器、账号和密码'],
      ['the bridge refuses', { handlers: { mt_seamless_login: () => ({ ok: false, error: 'MT 登录失败：密码错误' }) } }, 'MT 登录失败：密码错误'],
      ['the bridge refuses without a text', { handlers: { mt_seamless_login: () => ({ ok: false }) } }, '登录失败'],
      ['ok but not connected', { handlers: { mt_seamless_login: () => ({ ok: true, data: { connected: 'yes' } }) } }, '登录失败：Bridge 未确认连接'],
      ['no bridge executable', { handlers: { dll_status: () => ({ bridgeExists: false, mt5Exists: true }) } }, /ZOLTcore\.exe/],
      ['no MT5 library for an MT5 account', { handlers: { dll_status: () => ({ bridgeExists: true, mt5Exists: false }) } }, /MicroZOLTNet2\.dll.*DLL_New/],
    ];
    for (const [name, { account = ACCOUNT, handlers = {} }, text] of cases) {
      test(name, async () => {
        const env = loadFamily({ handlers });
        const { error } = await login(env, account);
        const message = typeof error === 'string' ? error : error.message;
        if (text instanceof RegExp) assert.match(message, text); else assert.equal(message, text);
        assert.equal(env.mt.isConnected(), false, 'nothing activated');
        assert.equal(env.mt.isLoginInFlight(), false, 'the in-flight mark is gone');
        assert.equal(env.win.localStorage.getItem('zolt_mt_active_id'), null);
      });
    }

    test('a missing MT5 library does not stop an MT4 login; a failed component check is ignored', async () => {
      const mt4 = loadFamily({ handlers: { dll_status: () => ({ bridgeExists: true, mt5Exists: false }) } });
      assert.ok((await login(mt4, { platform: 'MT4', server: 'ZoltSim-Demo4', login: '4001001', password: 'x' })).value);
      const broken = loadFamily({ handlers: { dll_status: () => { throw 'dll_status failed'; } } });
      assert.ok((await login(broken)).value);
    });
  });

  describe('a stored password', () => {
    const placeholders = ['(已保存，可留空直接登录)', '可留空', '******', '•••', '●●●', 'Leave Blank', 'leaveblank', 'saved cred'];
    for (const typed of placeholders) {
      test(`"${typed}" is not a password: the login asks the native side to use the stored one`, async () => {
        const env = loadFamily();
        assert.ok((await login(env, { ...ACCOUNT, password: typed })).value);
        const [{ account }] = env.only('mt_seamless_login');
        assert.deepEqual([account.password, account.hasCred], ['', true]);
      });
    }

    test('a real password with stars in it is sent as typed', async () => {
      const env = loadFamily();
      await login(env, { ...ACCOUNT, password: 'a*b*' });
      assert.equal(env.only('mt_seamless_login')[0].account.password, 'a*b*');
    });

    test('an empty password with a vault entry logs in with the empty text', async () => {
      const env = loadFamily({ handlers: { cred_vault_has: (args) => args.accountId === ID } });
      assert.ok((await login(env, { ...ACCOUNT, password: '' })).value);
      assert.deepEqual(env.only('cred_vault_has'), [{ accountId: ID }]);
      assert.equal(env.only('mt_seamless_login')[0].account.password, '');
    });
  });
});

describe('an account switch', () => {
  test('leaves the old account, holds the heavy gate for the whole call and checks the new session twice', async () => {
    const OLD = 'MT4:ZoltSim-Demo4:4001001';
    let checks = 0;
    const env = loadFamily({
      handlers: { mt_bridge_status: () => ({ ok: true, data: { sessions: ++checks >= 2 ? [ID] : [OLD] } }) },
    });
    env.mt.setActive({ platform: 'MT4', server: 'ZoltSim-Demo4', login: '4001001', hasCred: true });
    env.sent.length = 0;
    env.events.length = 0;
    const done = env.ZOLT.mtLogin.seamlessLogin({ ...ACCOUNT }, { isSwitch: true, bootstrap: false });
    await env.clock.advance(399);
    assert.equal(env.only('mt_bridge_status').length, 1);
    await env.clock.advance(1);
    assert.equal((await done).accountId, ID);
    assert.equal(env.only('mt_bridge_status').length, 2);
    assert.deepEqual(env.only('mt_disconnect'), [{ accountId: OLD }]);
    assert.deepEqual(env.only('mt_cancel_heavy'), [{ accountId: OLD }]);
    const gate = env.events.filter(([n]) => n === 'zolt:bridge-heavy').map(([, d]) => [d.busy, d.reason]);
    assert.deepEqual(gate, [[true, 'account-switch'], [false, 'account-switch']]);
    assert.deepEqual(env.events.filter(([n]) => n.startsWith('zolt:mt-log')).map(([n]) => n), ['zolt:mt-logout', 'zolt:mt-login']);
    assert.deepEqual(env.events.filter(([n]) => n === 'zolt:mt-ready'), [], 'bootstrap: false');
  });

  test('a new session that never shows up fails the switch with its own text', async () => {
    const env = loadFamily({ handlers: { mt_bridge_status: () => ({ ok: true, data: { sessions: [] } }) } });
    env.mt.setActive({ platform: 'MT4', server: 'ZoltSim-Demo4', login: '4001001', hasCred: true });
    const { error } = await (async () => {
      const r = login(env, ACCOUNT, { switchFrom: 'MT4:ZoltSim-Demo4:4001001' });
      await env.clock.advance(500);
      return r;
    })();
    assert.equal(error.message, '切换登录后会话未就绪（可能被旧账户重连覆盖），请再试一次');
    assert.equal(env.mt.isBridgeHeavy(), false);
    assert.equal(env.mt.getAccountId(), ID, 'the new account stays active');
  });
});
