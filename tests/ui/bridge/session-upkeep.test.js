// Session upkeep against a scripted native side on a fake clock: the bootstrap after a login and its
// 4 s limit, the reconnect monitor (ensure, nothing, seamless re-login; its back-off while the
// bridge stays down; a slow probe is not a lost session), and the restore after a reload.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadFamily, recordingSystemLog, deferred, ACCOUNT, ID, START } = require('../support/client-family');

const LISTED = () => ({ ok: true, data: { sessions: [ID] } });
const NOT_LISTED = () => ({ ok: true, data: { sessions: [] } });
const saved = () => ({ ...ACCOUNT, password: undefined, hasCred: true });

// A logged-in page whose bridge status answers the session check from `probe` (a function of the
// check's number); the session ensure answers as a healthy bridge does.
function monitored({ probe = LISTED, login, handlers = {} } = {}) {
  const sys = recordingSystemLog();
  const env = loadFamily({
    extra: { systemLog: sys.log },
    handlers: { mt_bridge_status: (args, n) => probe(n), ...(login ? { mt_seamless_login: login } : {}), ...handlers },
  });
  env.mt.setActive(saved());
  env.ZOLT.mtSymbols.stopRefresh();       // its 30 s listing is not part of these rounds
  env.sent.length = 0;
  env.events.length = 0;
  return { ...env, logLines: sys.lines };
}

// The monitor's rounds: for each 12 s step, what reached the native side.
async function rounds(env, n) {
  const out = [];
  for (let i = 0; i < n; i++) {
    env.sent.length = 0;
    await env.clock.advance(12_000);
    out.push(env.cmds().filter((c) => c !== 'mt_cancel_heavy'));
  }
  return out;
}

describe('postLoginBootstrap', () => {
  test('symbols, summary, positions and server time together, then zolt:mt-ready with all four', async () => {
    const env = loadFamily();
    env.mt.setActive(saved());
    const result = await env.ZOLT.mtSession.postLoginBootstrap();
    assert.deepEqual(env.cmds().slice(0, 4).sort(), ['mt_account_info_get', 'mt_list_symbols', 'mt_positions_get', 'mt_server_time_get']);
    const [, ready] = env.events.find(([n]) => n === 'zolt:mt-ready');
    assert.equal(ready.account.accountId, ID);
    assert.deepEqual(ready.symbols, ['EURUSD', 'XAUUSD', 'USDJPY']);
    assert.equal(ready.accountInfo.data.balance, 10000);
    assert.deepEqual(ready.positions.data.positions, []);
    assert.equal(ready.serverTime.data.serverTime, '2026.12.16 10:00:00');
    assert.deepEqual(result.symbols, ready.symbols);
    assert.equal(env.ZOLT.mtClock.getClock().raw, '2026.12.16 10:00:00');
  });

  test('a task still running at 4 s: ready at 4 s with null for it; failures count as null', async () => {
    const hang = deferred();
    const env = loadFamily({ handlers: { mt_positions_get: () => hang.promise, mt_server_time_get: () => { throw 'Bridge 通信超时'; } } });
    env.mt.setActive(saved());
    env.events.length = 0;
    const done = env.ZOLT.mtSession.postLoginBootstrap();
    await env.clock.advance(3_999);
    assert.deepEqual(env.events.filter(([n]) => n === 'zolt:mt-ready'), []);
    await env.clock.advance(1);
    await done;
    const [, ready, at] = env.events.find(([n]) => n === 'zolt:mt-ready');
    assert.equal(at, 4_000);
    assert.deepEqual([ready.positions, ready.serverTime], [null, null]);
    assert.equal(ready.accountInfo.data.balance, 10000);
  });

  test('an empty symbol list is asked for again 5 s later', async () => {
    const env = loadFamily({ handlers: { mt_list_symbols: (a, n) => ({ ok: true, data: { symbols: n === 1 ? [] : ['EURUSD'] } }) } });
    env.mt.setActive(saved());
    await env.ZOLT.mtSession.postLoginBootstrap();
    await env.clock.advance(4_999);
    assert.equal(env.only('mt_list_symbols').length, 1);
    await env.clock.advance(1);
    assert.equal(env.only('mt_list_symbols').length, 2);
    assert.deepEqual(env.ZOLT.mtSymbols.getCachedSymbols(), ['EURUSD']);
  });

  test('a logout during the bootstrap: nobody hears a ready for the account that left', async () => {
    const hang = deferred();
    const env = loadFamily({ handlers: { mt_positions_get: () => hang.promise } });
    env.mt.setActive(saved());
    const done = env.ZOLT.mtSession.postLoginBootstrap();
    env.mt.clearActive();
    await env.clock.advance(4_000);
    await done;
    assert.deepEqual(env.events.filter(([n]) => n === 'zolt:mt-ready'), []);
  });
});

describe('finalizePostLoginShell', () => {
  test('the shell leaves its logged-out look', () => {
    const env = loadFamily();
    const { el } = require('../support/dom');
    const doc = env.win.document;
    doc.body.append(el(doc, 'div', { id: 'chartArea', class: 'is-guest' }), el(doc, 'div', { id: 'chartGuestSplash' }),
      el(doc, 'div', { id: 'positionsDrawer', hidden: true }), el(doc, 'button', { id: 'positionsDrawerToggle', hidden: true }));
    env.ZOLT.mtSession.finalizePostLoginShell();
    const ids = ['chartGuestSplash', 'positionsDrawer', 'positionsDrawerToggle'];
    assert.equal(doc.getElementById('chartArea').classList.contains('is-guest'), false);
    assert.deepEqual(ids.map((id) => doc.getElementById(id).hidden), [true, false, false]);
  });
});

describe('reconnect monitor', () => {
  test('every 12 s the account is looked for in the session list of the bridge status; a listed one needs no ensure', async () => {
    const env = monitored();
    assert.deepEqual(await rounds(env, 3), [['mt_bridge_status'], ['mt_bridge_status'], ['mt_bridge_status']]);
    assert.deepEqual(env.only('mt_bridge_status'), [{}]);
    assert.deepEqual(env.logLines, []);
  });

  test('one failed session check leads to one session ensure; the second failure does nothing more; the third starts a full re-login without a password', async () => {
    const env = monitored({ probe: NOT_LISTED });
    const seen = await rounds(env, 3);
    assert.deepEqual(seen, [
      ['mt_bridge_status', 'mt_session_ensure'],                           // the check, then the ensure
      ['mt_bridge_status'],                                                // nothing more
      ['mt_bridge_status', 'dll_status', 'cred_vault_has', 'broker_search_online', 'broker_search_online', 'mt_seamless_login',
        'mt_list_symbols', 'mt_account_info_get', 'mt_positions_get', 'mt_server_time_get'],
    ]);
    const [login] = env.only('mt_seamless_login');
    assert.equal(login.account.password, '', 'the native side takes the password from the vault');
    assert.equal(login.account.hasCred, true);
    assert.deepEqual(env.logLines, [
      ['warn', 'Reconnect', `会话心跳失败 #1（accountId=${ID}）`],
      ['warn', 'Reconnect', `会话心跳失败 #2（accountId=${ID}）`],
      ['warn', 'Reconnect', `会话心跳失败 #3（accountId=${ID}）`],
      ['warn', 'Reconnect', '断线重连：重新登录 5001001 @ ZoltSim-Demo'],
    ]);
    assert.equal(env.ZOLT.mtSession.getHealthFails(), 0);
    assert.ok(env.events.some(([n]) => n === 'zolt:mt-ready'), 'the re-login ran its bootstrap');
  });

  test('a re-login names only the access points the trader saved, never those the bridge reported', async () => {
    for (const [what, storedEntry, want] of [
      ['no saved entry', null, {}],
      ['a saved entry with its own point', { host: '10.1.2.3', port: 443 }, { host: '10.1.2.3', port: 443 }],
    ]) {
      const env = monitored({ probe: NOT_LISTED });
      if (storedEntry) env.win.localStorage.setItem('zolt_mt_accounts', JSON.stringify([{ ...saved(), accountId: ID, ...storedEntry }]));
      env.mt.setActive({ ...saved(), host: 'bridge-reported.example', port: 8443, onlineAccess: ['bridge-reported.example:8443'] });
      env.sent.length = 0;
      await rounds(env, 3);
      const [login] = env.only('mt_seamless_login');
      const routes = Object.fromEntries(['host', 'port', 'onlineAccess'].filter((k) => login.account[k] !== undefined)
        .map((k) => [k, login.account[k]]));
      assert.deepEqual(routes, want, what);
    }
  });

  test('a check that passes again after failures is logged once and resets the count', async () => {
    const env = monitored({ probe: (n) => (n === 1 ? NOT_LISTED() : LISTED()) });
    await rounds(env, 1);
    assert.equal(env.ZOLT.mtSession.getHealthFails(), 1);
    await rounds(env, 2);
    assert.equal(env.ZOLT.mtSession.getHealthFails(), 0);
    assert.deepEqual(env.logLines.map(([level, , text]) => [level, text]), [
      ['warn', `会话心跳失败 #1（accountId=${ID}）`], ['info', `会话心跳恢复（accountId=${ID}）`]]);
  });

  describe('rounds skipped', () => {
    const cases = {
      'while a login is in flight': (env) => env.mt.setLoginInFlight(true),
      'while the heavy gate is busy': (env) => env.mt.beginHeavyBridgeOp('history_orders'),
      'while the document is hidden': (env) => {
        for (const [k, v] of [['hidden', true], ['visibilityState', 'hidden']]) Object.defineProperty(env.win.document, k, { value: v, configurable: true });
      },
      'after a logout': (env) => env.mt.clearActive(),
    };
    for (const [name, arrange] of Object.entries(cases)) {
      test(name, async () => {
        const env = monitored({ probe: NOT_LISTED });
        arrange(env);
        assert.deepEqual((await rounds(env, 4)).flat().filter((c) => c !== 'mt_disconnect'), []);
        assert.equal(env.ZOLT.mtSession.getHealthFails(), 0);
      });
    }
  });

  test('a slow probe is not a lost session: later rounds wait for it, nothing is counted or re-logged', async () => {
    const slow = deferred();
    const env = monitored({ probe: (n) => (n === 1 ? slow.promise : LISTED()) });
    const seen = await rounds(env, 10);                                 // two minutes without an answer
    assert.deepEqual(seen.flat(), ['mt_bridge_status']);
    slow.resolve(LISTED());
    await env.clock.flush();
    assert.deepEqual(await rounds(env, 1), [['mt_bridge_status']]);
    assert.deepEqual([env.ZOLT.mtSession.getHealthFails(), env.logLines], [0, []]);
  });

  test('while the bridge stays down the re-login backs off, doubling up to 5 minutes; recovery resets it', async () => {
    let down = true;
    const env = monitored({
      probe: () => { if (down) throw 'Bridge 进程已退出'; return LISTED(); },
      login: () => { if (down) throw 'Bridge 进程已退出'; return { ok: true, data: { connected: true } }; },
    });
    const attempts = [];
    for (let i = 0; i < 100; i++) {                                     // 20 minutes of rounds
      env.sent.length = 0;
      await env.clock.advance(12_000);
      if (env.cmds().includes('mt_seamless_login')) attempts.push((env.clock.now() - START) / 1000);
    }
    const gaps = attempts.slice(1).map((t, i) => t - attempts[i]);
    assert.equal(attempts[0], 36, 'the first re-login at the third failed check');
    assert.deepEqual(gaps, [60, 120, 240, 300, 300]);
    assert.ok(env.logLines.some(([level, , text]) => level === 'error' && text.startsWith('重连监控异常 #1: ')));

    down = false;
    await rounds(env, 1);
    assert.equal(env.ZOLT.mtSession.getHealthFails(), 0);
    down = true;
    attempts.length = 0;
    for (let i = 0; i < 12; i++) {
      env.sent.length = 0;
      await env.clock.advance(12_000);
      if (env.cmds().includes('mt_seamless_login')) attempts.push(i + 1);
    }
    assert.deepEqual(attempts, [3, 8], 'after a recovery the wait starts again at one minute');
  });
});

describe('restore after a reload', () => {
  test('the stored account comes back 600 ms after load, without a password, and bootstraps', async () => {
    const env = loadFamily({ storage: { zolt_mt_active_id: ID } });
    await env.clock.advance(599);
    assert.deepEqual(env.sent, []);
    await env.clock.advance(1);
    assert.deepEqual(env.only('mt_account_info_get')[0], { accountId: ID, includeCashflow: false });
    await env.clock.advance(10);
    const [, login] = env.events.find(([n]) => n === 'zolt:mt-login');
    assert.deepEqual([login.account.platform, login.account.server, login.account.login, login.account.hasCred],
      ['MT5', 'ZoltSim-Demo', '5001001', true]);
    assert.equal(env.mt.isConnected(), true);
    await env.clock.advance(100);
    assert.ok(env.events.some(([n]) => n === 'zolt:mt-ready'));
    assert.ok(!env.cmds().includes('mt_seamless_login'));
  });

  for (const [name, reply] of [['a refused summary', () => ({ ok: false, error: 'MT connect 失败' })], ['a rejection', () => { throw 'Bridge 进程已退出'; }]]) {
    test(`${name} leaves the page logged out and keeps the stored id`, async () => {
      const env = loadFamily({ storage: { zolt_mt_active_id: ID }, handlers: { mt_account_info_get: reply } });
      await env.clock.advance(1_000);
      assert.equal(env.mt.isConnected(), false);
      assert.equal(env.win.localStorage.getItem('zolt_mt_active_id'), ID);
      assert.deepEqual(env.events.filter(([n]) => n === 'zolt:mt-login'), []);
    });
  }

  test('nothing without a stored id, or when a login came first', async () => {
    const none = loadFamily();
    await none.clock.advance(1_000);
    assert.deepEqual(none.sent, []);
    const first = loadFamily({ storage: { zolt_mt_active_id: 'MT5:Other:1' } });
    first.mt.setActive(saved());
    first.sent.length = 0;
    await first.clock.advance(1_000);
    assert.ok(!first.cmds().includes('mt_account_info_get'));
  });

  test('the id splits at its first and last colon, so a server name may hold one', () => {
    const { ZOLT } = loadFamily();
    const split = (id) => ({ ...ZOLT.mtSession.splitAccountId(id) });
    assert.deepEqual(split('MT4:Broker:EU:77'), { platform: 'MT4', server: 'Broker:EU', login: '77' });
    assert.deepEqual(split('MT5'), { platform: 'MT5', server: '', login: '' });
  });
});
