// The bridge client and its neighbours (symbols, clock, session upkeep, seamless login) loaded
// together in a browser window, against a scripted native side on a fake clock: the session tests see
// the calls that would reach the core, in order.
'use strict';
const { loadWindow } = require('./load-scripts');
const { createFakeClock } = require('./fake-clock');
const { createWindow } = require('./dom');

const FAMILY = ['js/bridge/fields.js', 'js/bridge/wall-clock.js', 'js/bridge/rows.js', 'js/bridge/request-sharing.js', 'js/shell/activity-manager.js',
  'js/bridge/bridge-client.js', 'js/bridge/candles.js', 'js/bridge/symbols.js', 'js/bridge/price-terms.js',
  'js/bridge/platform-clock.js', 'js/bridge/session-upkeep.js', 'js/accounts/endpoint-match.js', 'js/accounts/saved-accounts.js',
  'js/accounts/seamless-login.js'];

const ACCOUNT = Object.freeze({ platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001', password: 'ZoltDemo5!' });
const ID = 'MT5:ZoltSim-Demo:5001001';
const START = Date.UTC(2026, 11, 16, 8, 0, 0);
const SERVER_TIME = '2026.12.16 10:00:00';

const plain = (v) => JSON.parse(JSON.stringify(v ?? null));

function deferred() {
  let resolve, reject;
  const promise = new Promise((res, rej) => { resolve = res; reject = rej; });
  return { promise, resolve, reject };
}

// What the stand-in answers for a healthy demo session.
// The page's native interface answering from `replies` (cmd -> (args, nth call) => reply, promise
// or a throw, which becomes a rejection); every call is noted in `sent` and counted in `counts`.
function scriptedNative(replies, sent, counts) {
  return {
    invoke(cmd, args) {
      sent.push([cmd, plain(args)]);
      counts[cmd] = (counts[cmd] || 0) + 1;
      const h = replies[cmd];
      if (!h) return Promise.reject(`Command ${cmd} not found`);
      try { return Promise.resolve(h(args, counts[cmd])); } catch (e) { return Promise.reject(e); }
    },
  };
}

function healthyReplies(sessions) {
  const status = () => ({ ok: true, data: { sessions: sessions(), serverTime: SERVER_TIME, serverTimeOffsetHours: 2 } });
  return {
    dll_status: () => ({ bridgeExists: true, mt5Exists: true, mt4Exists: true }),
    cred_vault_has: () => false,
    mt_seamless_login: (args) => ({ ok: true, data: { connected: true, accountId: args.account.accountId, serverTime: SERVER_TIME } }),
    mt_bridge_status: status,
    mt_session_ensure: status,
    mt_list_symbols: () => ({ ok: true, data: { symbols: ['EURUSD', 'XAUUSD', 'USDJPY'], fromAccount: true } }),
    mt_account_info_get: () => ({ ok: true, data: { balance: 10000, equity: 10012.5, profit: 12.5, serverTime: SERVER_TIME } }),
    mt_positions_get: () => ({ ok: true, data: { positions: [] } }),
    mt_server_time_get: () => ({ ok: true, data: { serverTime: SERVER_TIME, serverTimeOffsetHours: 2 } }),
    mt_disconnect: () => ({ ok: true, data: {} }),
    mt_cancel_heavy: () => ({ ok: true, data: { cancelled: 0 } }),
  };
}

// handlers: cmd -> (args, nth call of that cmd) => reply, promise, or a throw (a rejection).
// extra: members of modules outside the family (for example a system log).
function loadFamily({ storage = {}, handlers = {}, extra = {}, scripts = [] } = {}) {
  const clock = createFakeClock(START);
  const win = createWindow({ clock, storage });
  const sent = [];
  const counts = {};
  const sessions = [];
  const replies = { ...healthyReplies(() => sessions.slice()), ...handlers };
  win.__ZOLT_NATIVE__ = scriptedNative(replies, sent, counts);
  win.ZOLT = { ...extra };
  loadWindow([...FAMILY, ...scripts], win);
  const events = [];
  for (const name of ['zolt:mt-login', 'zolt:mt-logout', 'zolt:mt-ready', 'zolt:bridge-heavy', 'zolt:platform-time']) {
    win.addEventListener(name, (e) => events.push([name, plain(e.detail), clock.now() - START]));
  }
  const only = (cmd) => sent.filter(([c]) => c === cmd).map(([, a]) => a);
  const cmds = () => sent.map(([c]) => c);
  return { win, ZOLT: win.ZOLT, mt: win.ZOLT.mt, clock, sent, only, cmds, events, replies, sessions };
}

// A system log that keeps its lines as [level, source, message].
function recordingSystemLog() {
  const lines = [];
  const rec = (level) => (message, source) => lines.push([level, source, message]);
  return { lines, log: { info: rec('info'), warn: rec('warn'), error: rec('error') } };
}

module.exports = { loadFamily, scriptedNative, recordingSystemLog, deferred, plain, ACCOUNT, ID, START, SERVER_TIME };
