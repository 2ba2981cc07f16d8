// ZOLT.positions with the real bridge client against a scripted native side on a fake clock:
// polling rates per platform and their gates (views, hidden page, armed engines), answers of an
// account no longer active, a glitch's empty answer, and every close path reporting only what the
// broker confirmed (single, filtered, close-all, reduce, disconnected, unknown outcome).
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadFamily, deferred, plain, ACCOUNT, ID } = require('../support/client-family');
const { el } = require('../support/dom');

const DESK = ['js/shell/i18n.js', 'js/shell/modal-utils.js', 'js/assist/push-hub.js', 'js/trading/order-math.js', 'js/trading/order-hold.js', 'js/trading/positions-logic.js',
  'js/trading/platform-time.js', 'js/trading/positions-view.js', 'js/trading/positions-bulk.js', 'js/trading/positions.js'];
const MT4 = Object.freeze({ platform: 'MT4', server: 'ZoltSim-Demo4', login: '4001001', password: 'ZoltDemo4!' });
const OTHER = Object.freeze({ platform: 'MT5', server: 'ZoltSim-Demo', login: '5001002', password: 'x' });

const pos = (ticket, o = {}) => ({ ticket, symbol: 'EURUSD', type: 'buy', volume: 0.1, openPrice: 1.1, currentPrice: 1.1005,
  profit: 5, swap: -0.2, time: '2026.12.16 09:00:00', ...o });
const answer = (rows) => ({ ok: true, data: { positions: rows, serverTime: '2026.12.16 10:00:00' } });

// The desk in a fake window: `positions` is the broker's list (a function may change it), closes
// answer ok unless a handler says otherwise. Notes of the history and the trade log are recorded.
async function desk({ account = ACCOUNT, rows = [], handlers = {}, extra = {} } = {}) {
  const book = { rows: rows.slice() };
  const noted = [];
  const logged = [];
  const env = loadFamily({
    scripts: DESK,
    extra: {
      history: { noteClosed: (p) => noted.push(p), dropPendingStillOpen: () => {} },
      tradeLog: { exit: (f) => logged.push(f) },
      ...extra,
    },
    handlers: {
      mt_positions_get: () => answer(book.rows),
      mt_pending_orders_get: () => ({ ok: true, data: { orders: [] } }),
      mt_symbol_quotes: () => ({ ok: true, data: { quotes: [] } }),
      mt_push_sub: () => ({ ok: true, data: {} }),
      mt_order_close: (args) => {
        book.rows = book.rows.filter((r) => r.ticket !== args.close.ticket);
        return { ok: true, data: { ticket: args.close.ticket, price: 1.1004, profit: 4, swap: -0.2, commission: -0.7 } };
      },
      mt_order_close_all: () => {
        const n = book.rows.length;
        book.rows = [];
        return { ok: true, data: { closed: n, failed: 0, total: n, remaining: 0, mode: 'sync', platform: 'MT5' } };
      },
      ...handlers,
    },
  });
  const doc = env.win.document;
  doc.body.append(el(doc, 'div', { id: 'mainPanel' }, el(doc, 'div', { id: 'positionsDrawer' })), el(doc, 'div', { id: 'posPerfModal' }),
    el(doc, 'span', { id: 'navBalance' }), el(doc, 'span', { id: 'navEquity' }), el(doc, 'span', { id: 'navFloatingPnl' }));
  const exits = [];
  env.win.addEventListener('zolt:trade-exit', (e) => exits.push(plain(e.detail)));
  await env.clock.advance(0);                      // the module starts
  if (account) env.mt.setActive(account);
  const P = env.ZOLT.positions;
  return { ...env, P, book, noted, logged, exits, toast: () => (doc.getElementById('posToast') || { textContent: '' }).textContent };
}

const count = (env, cmd) => env.only(cmd).length;

describe('polling rates', () => {
  const cases = [
    // name, account, view, hidden, armed, positions asked in 5 s, pending asked in 5 s
    ['MT5 in the chart: everything every second', ACCOUNT, 'chart', false, false, 5, 5],
    ['MT4 in the chart: positions every 500 ms, the rest every second', MT4, 'chart', false, false, 10, 5],
    ['another view: nothing', ACCOUNT, 'news', false, false, 0, 0],
    ['hidden page: nothing', ACCOUNT, 'chart', true, false, 0, 0],
    ['an armed engine keeps another view polled', ACCOUNT, 'news', false, true, 5, 5],
    ['an armed engine keeps a hidden MT4 page polled at its rates', MT4, 'chart', true, true, 10, 5],
  ];
  for (const [name, account, view, hidden, armed, positions, pending] of cases) {
    test(name, async () => {
      const env = await desk({ account });
      env.ZOLT.activity.setActive(view);
      // The window cannot be minimised here: the document reads as the browser's would.
      Object.defineProperties(env.win.document, {
        hidden: { value: hidden, configurable: true },
        visibilityState: { value: hidden ? 'hidden' : 'visible', configurable: true },
      });
      if (armed) env.P.watch('exit-engine', true);
      await env.clock.advance(1000);                // the login's own requests settle
      const before = [count(env, 'mt_positions_get'), count(env, 'mt_pending_orders_get')];
      await env.clock.advance(5000);
      assert.deepEqual([count(env, 'mt_positions_get') - before[0], count(env, 'mt_pending_orders_get') - before[1]], [positions, pending]);
    });
  }
});

describe('answers', () => {
  test('an answer for an account no longer active is dropped; the new account starts empty', async () => {
    const late = deferred();
    const env = await desk({ rows: [pos(1)], handlers: { mt_positions_get: (args, n) => (n === 1 ? late.promise : answer([])) } });
    const sync = env.P.syncFromMt({ force: true });
    await env.clock.advance(10);
    env.mt.clearActive();
    env.mt.setActive(OTHER);
    late.resolve(answer([pos(1)]));
    await sync;
    await env.clock.advance(300);
    assert.deepEqual(plain(env.P.getAll()), []);
    assert.equal(env.P.getAccountSnapshot(), null, 'the old account\'s snapshot is gone with it');
    env.win.dispatchEvent(new env.win.CustomEvent('zolt:push-position', { detail: { accountId: ID, positions: [pos(1)] } }));
    assert.deepEqual(plain(env.P.getAll()), [], 'nor does a push of the old account reach the new one');
    assert.deepEqual([env.noted.length, env.exits.length, env.logged.length], [0, 0, 0]);
  });

  test('an answer overtaken by a newer push is dropped: the new order is not taken for closed', async () => {
    const slow = deferred();
    const env = await desk({ rows: [pos(1)] });
    await env.P.syncFromMt({ force: true });
    env.replies.mt_positions_get = () => slow.promise;
    const sync = env.P.syncFromMt({ force: true });
    await env.clock.advance(10);
    env.win.dispatchEvent(new env.win.CustomEvent('zolt:push-position', { detail: { accountId: ID, positions: [pos(1), pos(2)] } }));
    slow.resolve(answer([pos(1)]));                // asked before the push, answered after it
    await sync;
    await env.clock.advance(300);
    assert.deepEqual(plain(env.P.getAll().map((r) => r.ticket)), [1, 2]);
    assert.deepEqual([env.noted.length, env.logged.length], [0, 0]);
  });

  test('an empty answer after a full one is held and asked again; nothing counts as closed', async () => {
    const env = await desk({ rows: [pos(1), pos(2)] });
    await env.P.syncFromMt({ force: true });
    env.book.rows = [];
    await env.P.syncFromMt({ force: true });        // the glitch
    assert.deepEqual(plain(env.P.getAll().map((r) => r.ticket)), [1, 2]);
    env.book.rows = [pos(1), pos(2)];              // the bridge recovers
    await env.clock.advance(4000);
    assert.deepEqual(plain(env.P.getAll().map((r) => r.ticket)), [1, 2]);
    assert.deepEqual([env.noted.length, env.logged.length, env.exits.length], [0, 0, 0]);
  });

  test('an empty answer confirmed by the next one: each position is noted closed once, in the trade log as the broker\'s', async () => {
    const env = await desk({ rows: [pos(1), pos(2, { commission: -0.7 })] });
    await env.P.syncFromMt({ force: true });
    env.book.rows = [];
    await env.P.syncFromMt({ force: true });
    await env.clock.advance(4000);
    assert.deepEqual(plain(env.P.getAll()), []);
    assert.deepEqual(env.noted.map((r) => [r.ticket, r.commission]), [[1, 0], [2, -0.7]], 'a missing commission is 0');
    assert.deepEqual(env.logged.map((f) => [f.ticket, f.source]), [['1', 'Broker'], ['2', 'Broker']]);
    assert.equal(env.exits.length, 0, 'no exit is told for a close this module did not make');
  });
});

describe('closes', () => {
  test('one close per intent: two clicks send one order_close; the exit is told once, after the ok', async () => {
    const gate = deferred();
    let sent = 0;
    const env = await desk({ rows: [pos(7)], handlers: { mt_order_close: () => { sent += 1; return gate.promise; } } });
    await env.P.syncFromMt({ force: true });
    const first = env.P.closePosition(7);
    const second = await env.P.closePosition(7);
    await env.clock.advance(10);
    assert.equal(second.ok, false);
    assert.equal(env.exits.length, 0, 'nothing is told before the broker answers');
    env.book.rows = [];
    // The broker's position push overtakes the close's own reply.
    env.win.dispatchEvent(new env.win.CustomEvent('zolt:push-position', { detail: { accountId: ID, positions: [] } }));
    await env.clock.advance(10);
    assert.equal(env.exits.length, 0);
    gate.resolve({ ok: true, data: { ticket: 7, price: 1.1004, profit: 4, swap: -0.2, commission: -0.7 } });
    assert.equal((await first).ok, true);
    assert.equal(sent, 1);
    assert.deepEqual(env.exits.map((e) => [e.ticket, e.source, e.message]), [[7, 'Positions', '平仓 #7 EURUSD 0.1']]);
    assert.deepEqual(env.noted.map((r) => [r.ticket, r.currentPrice, r.profit, r.commission]), [[7, 1.1004, 4, -0.7]]);
    await env.clock.advance(3000);
    assert.equal(env.exits.length, 1, 'the sync that sees it gone tells nothing again');
    assert.equal(env.logged.length, 0);
  });

  test('a refused close tells no exit and says why; an unknown outcome says so, and the sync decides', async () => {
    const env = await desk({
      rows: [pos(1), pos(2)],
      handlers: {
        mt_order_close: (args) => (args.close.ticket === 1
          ? { ok: false, error: '市场休市' }
          : (env.book.rows = env.book.rows.filter((r) => r.ticket !== 2),   // carried out, but the answer was lost
          Promise.reject('bridge time-out；订单结果未知，请先刷新持仓和挂单确认后再决定是否重试'))),
      },
    });
    await env.P.syncFromMt({ force: true });
    const refused = await env.P.closePosition(1);
    assert.deepEqual(plain(refused), { ok: false, error: '市场休市' });
    assert.match(env.toast(), /平仓失败: 市场休市/);
    const syncsBefore = count(env, 'mt_positions_get');
    const unknown = await env.P.closePosition(2);
    assert.equal(unknown.ok, false);
    assert.match(unknown.error, /^结果未知/);
    assert.match(env.toast(), /结果未知/);
    assert.ok(count(env, 'mt_positions_get') > syncsBefore, 'a forced sync follows');
    assert.deepEqual(plain(env.P.getAll().map((r) => r.ticket)), [1], 'the broker\'s list shows the close happened');
    assert.equal(env.exits.length, 0, 'no reply confirmed it: no exit is told');
    assert.deepEqual([env.noted.map((r) => r.ticket), env.logged.map((f) => f.ticket)], [[2], ['2']], 'history and trade log hear of it once');
  });

  test('an answer that says the outcome is unknown is not shown as a refusal', async () => {
    const env = await desk({
      rows: [pos(3)],
      handlers: { mt_order_close: () => ({ ok: false, error: 'Bridge 已关闭；订单结果未知，请先刷新持仓和挂单确认后再决定是否重试' }) },
    });
    await env.P.syncFromMt({ force: true });
    const result = await env.P.closePosition(3);
    assert.equal(result.unknown, true);
    assert.match(result.error, /^结果未知/);
    assert.match(env.toast(), /结果未知/);
    assert.equal(env.exits.length, 0);
  });

  test('a filtered close: the base symbol\'s positions one after another; it returns the count, the toast the tally', async () => {
    const rows = [pos(1, { symbol: 'XAUUSD' }), pos(2, { symbol: 'XAUUSD.m' }), pos(3, { symbol: 'XAGUSD' }), pos(4, { symbol: 'XAUUSD' })];
    const order = [];
    const env = await desk({
      rows,
      handlers: {
        mt_order_close: (args) => {
          order.push(args.close.ticket);
          if (args.close.ticket === 2) return { ok: false, error: '未找到持仓 #2' };
          env.book.rows = env.book.rows.filter((r) => r.ticket !== args.close.ticket);
          return { ok: true, data: {} };
        },
      },
    });
    await env.P.syncFromMt({ force: true });
    const result = await env.P.closeFiltered({ symbol: 'XAUUSD' });
    assert.deepEqual(order, [1, 2, 4]);
    assert.equal(result, 2, 'the count closed');
    assert.deepEqual(env.exits.map((e) => e.ticket), [1, 4]);
    assert.match(env.toast(), /2\/3 · 未找到持仓 #2/);
    assert.deepEqual(plain(env.P.getAll().map((r) => r.ticket)), [2, 3]);
  });

  test('close-all: one request; the exits of the tickets the broker\'s list no longer has; 3/3', async () => {
    const env = await desk({ rows: [pos(1), pos(2, { symbol: 'USDJPY' }), pos(3, { symbol: 'XAUUSD' })] });
    await env.P.syncFromMt({ force: true });
    const result = await env.P.closeAllOrdersAsync();
    assert.deepEqual([result.ok, result.failed, result.total, result.remaining, result.firstError], [3, 0, 3, 0, null]);
    assert.equal(count(env, 'mt_order_close_all'), 1);
    assert.deepEqual(env.exits.map((e) => [e.ticket, e.message]), [[1, '异步平仓 #1 EURUSD'], [2, '异步平仓 #2 USDJPY'], [3, '异步平仓 #3 XAUUSD']]);
    assert.match(env.toast(), /3\/3/);
    assert.equal(env.logged.length, 0, 'our own closes are not logged again as the broker\'s');
  });

  test('close-all that the broker carries out only in part reports what its list shows', async () => {
    const env = await desk({
      rows: [pos(1), pos(2)],
      handlers: { mt_order_close_all: () => { env.book.rows = [pos(2)]; return { ok: true, data: { closed: 1, failed: 1, total: 2, remaining: 1 } }; } },
    });
    await env.P.syncFromMt({ force: true });
    const result = await env.P.closeAllOrdersAsync();
    assert.deepEqual([result.ok, result.failed, result.total, result.remaining], [1, 1, 2, 1]);
    assert.deepEqual(env.exits.map((e) => e.ticket), [1]);
  });

  test('close-all: the mode is the broker\'s, "async" when it names none, and none for a refused request', async () => {
    const cases = [
      // name, the broker's answer, mode
      ['named by the broker', { ok: true, data: { closed: 1, total: 1, remaining: 0, mode: 'sync' } }, 'sync'],
      ['not named', { ok: true, data: { closed: 1, total: 1, remaining: 0 } }, 'async'],
      ['refused', { ok: false, error: '市场已关闭，拒绝平仓' }, null],
    ];
    for (const [name, reply, mode] of cases) {
      const env = await desk({ rows: [pos(1)], handlers: { mt_order_close_all: () => reply } });
      await env.P.syncFromMt({ force: true });
      assert.equal((await env.P.closeAllOrdersAsync()).mode, mode, name);
    }
  });

  test('reduce sends a real partial close floored to the step, and nothing for a position too small to split', async () => {
    const env = await desk({
      rows: [pos(1, { volume: 0.3 }), pos(2, { volume: 0.01 })],
      handlers: {
        mt_symbol_trade: () => ({ ok: true, data: { volume_step: 0.01, volume_min: 0.01 } }),
        mt_order_close: (args) => ({ ok: true, data: { ticket: args.close.ticket, closedVolume: args.close.volume } }),
      },
    });
    await env.P.syncFromMt({ force: true });
    const result = await env.P.reduceFiltered({ symbol: 'EURUSD', side: 'buy' }, 1 / 2);
    assert.deepEqual(env.only('mt_order_close').map((a) => [a.close.ticket, a.close.volume]), [[1, 0.15]]);
    assert.deepEqual([result.ok, result.failed, result.total], [1, 1, 2]);
    assert.deepEqual(env.exits.map((e) => [e.ticket, e.volume]), [[1, 0.15]]);
  });

  test('while another bulk action runs, a filtered close closes nothing and rejects with the reason', async () => {
    const gate = deferred();
    const env = await desk({ rows: [pos(1), pos(2)], handlers: { mt_order_close: () => gate.promise } });
    await env.P.syncFromMt({ force: true });
    const first = env.P.closeFiltered({ symbol: 'EURUSD' });
    await env.clock.advance(10);
    await assert.rejects(env.P.closeFiltered({ symbol: 'EURUSD' }), { message: '正在处理上一笔操作，请稍候' });
    assert.equal(count(env, 'mt_order_close'), 1);
    gate.resolve({ ok: true, data: {} });
    await env.clock.advance(10);
    gate.resolve({ ok: true, data: {} });
    assert.equal(await first, 2);
  });

  test('disconnected: a real row is not removed ("未连接，无法平仓"); a local row is, toasting "本地已移除（未连接账户）"', async () => {
    const env = await desk({ rows: [pos(1)], extra: { openGuard: { check: () => ({ ok: true }) } } });
    await env.P.syncFromMt({ force: true });
    // A row still shown from the broker while the connection is gone.
    const real = env.P.getAll()[0];
    env.mt.clearActive();
    env.P.setAll([real]);
    const refused = await env.P.closePosition(1);
    assert.deepEqual(plain(refused), { ok: false, error: '未连接，无法平仓' });
    assert.equal(env.P.getAll().length, 1);
    const local = env.P.openPosition({ symbol: 'EURUSD', type: 'sell', volume: 0.2, price: 1.1 });
    const done = await env.P.closePosition(local.ticket);
    assert.equal(done.ok, true);
    assert.match(env.toast(), /(^|SYS)本地已移除（未连接账户）$/, 'the toast, behind its tag');
    assert.deepEqual(env.exits.map((e) => [e.ticket, e.side, e.message]), [[local.ticket, 'sell', `平仓 #${local.ticket} EURUSD 0.2`]]);
    assert.equal(count(env, 'mt_order_close'), 0);
  });

  test('disconnected: a filtered close of local rows returns their number; close-all empties the list; exits in the usual words', async () => {
    const env = await desk({ account: null, extra: { openGuard: { check: () => ({ ok: true }) } } });
    const a = env.P.openPosition({ symbol: 'XAUUSD', type: 'buy', volume: 0.1, price: 2300 });
    const b = env.P.openPosition({ symbol: 'XAUUSD', type: 'buy', volume: 0.3, price: 2301 });
    const c = env.P.openPosition({ symbol: 'EURUSD', type: 'sell', volume: 0.2, price: 1.1 });
    assert.equal(await env.P.closeFiltered({ symbol: 'XAUUSD', side: 'buy' }), 2);
    assert.equal(await env.P.closeFiltered({ symbol: 'XAUUSD', side: 'buy' }), 0, 'none left to close');
    const all = await env.P.closeAllOrdersAsync();
    assert.deepEqual([all.closed, all.total, all.mode], [1, 1, 'local']);
    assert.deepEqual(env.exits.map((e) => [e.ticket, e.message]).sort(), [
      [a.ticket, `平仓 #${a.ticket} XAUUSD 0.1`], [b.ticket, `平仓 #${b.ticket} XAUUSD 0.3`], [c.ticket, `异步平仓 #${c.ticket} EURUSD`],
    ].sort());
    assert.deepEqual(plain(env.P.getAll()), []);
    assert.equal(count(env, 'mt_order_close') + count(env, 'mt_order_close_all'), 0, 'nothing reached a broker');
  });

  test('a local position opens only through the open guard: refused, or absent, opens nothing', async () => {
    const blocked = await desk({ account: null, extra: { openGuard: { check: () => ({ ok: false, reason: 'forced stop' }) } } });
    assert.equal(blocked.P.openPosition({ symbol: 'EURUSD', volume: 0.1, price: 1.1 }), null);
    const none = await desk({ account: null });
    assert.equal(none.P.openPosition({ symbol: 'EURUSD', volume: 0.1, price: 1.1 }), null);
    assert.deepEqual([blocked.P.getAll().length, none.P.getAll().length], [0, 0]);
  });
});

describe('drawer, table and card', () => {
  test('the drawer opens at its height within 200..min(480, 55 % of the window), marking the main panel', async () => {
    const env = await desk();
    const doc = env.win.document;
    env.P.openDrawer();
    assert.equal(env.P.isDrawerOpen(), true);
    assert.equal(doc.getElementById('positionsDrawer').style.height, '280px');
    assert.equal(doc.getElementById('mainPanel').style.getPropertyValue('--positions-drawer-h'), '280px');
    env.P.toggleDrawer();
    assert.equal(env.P.isDrawerOpen(), false);
    assert.equal(doc.getElementById('mainPanel').classList.contains('drawer-open'), false);
  });

  test('rows show the platform clock\'s hold; the card follows its position and closes when it goes', async () => {
    const env = await desk({ rows: [pos(5, { time: '2026.12.16 09:58:55' })] });
    await env.P.syncFromMt({ force: true });
    await env.clock.advance(200);
    const doc = env.win.document;
    const cell = (col) => doc.querySelector(`tr[data-ticket="5"] [data-col="${col}"]`).textContent;
    assert.match(cell('hold'), /^0H 1M \d+S$/, 'measured from the server time of the answer');
    assert.equal(cell('profit'), '+5.00');
    env.P.openPerformance(5);
    const modal = doc.getElementById('posPerfModal');
    assert.equal(modal.hidden, false);
    assert.match(modal.textContent, /EURUSD.*#5.*\+5\.00/);
    env.book.rows = [pos(5, { profit: -3 })];
    await env.P.syncFromMt({ force: true });
    await env.clock.advance(200);
    assert.match(modal.textContent, /-3\.00/);
    env.book.rows = [pos(6)];
    await env.P.syncFromMt({ force: true });
    await env.clock.advance(200);
    assert.equal(modal.hidden, true, 'gone with its position');
  });

  test('a repaint with the same figures writes nothing into the summary, the navigation pill, the count badges or the tables; a changed one is written', async () => {
    const env = await desk({ rows: [pos(5), pos(6, { profit: -2 })] });
    await env.P.syncFromMt({ force: true });
    await env.clock.advance(200);
    const doc = env.win.document;
    doc.body.append(el(doc, 'button', { id: 'btnNavPositions' }));
    await env.P.syncFromMt({ force: true });
    await env.clock.advance(200);
    const watched = ['navBalance', 'navEquity', 'navFloatingPnl', 'positionsSummary', 'btnNavPositions', 'positionsDrawerToggle',
      'positionsTbody', 'pendingTbody']
      .map((id) => doc.getElementById(id)).filter(Boolean);
    watched.push(...doc.querySelectorAll('.pos-tab-count'));
    assert.ok(watched.length >= 8 && doc.querySelector('#btnNavPositions .pos-count-badge'), 'the painted nodes are there');
    assert.equal(doc.querySelector('#pendingTbody').textContent, '暂无挂单', 'the empty table shows its one row');
    assert.match(doc.getElementById('navFloatingPnl').textContent, /^[+-]\d/, 'the pill is painted');
    const records = [];
    const seen = new env.win.MutationObserver((list) => records.push(...list));
    const taken = async () => { await env.clock.advance(0); records.push(...seen.takeRecords()); return records.splice(0); };
    for (const node of watched) seen.observe(node, { subtree: true, childList: true, characterData: true, attributes: true });
    const where = (records) => records.map((r) => `${r.type} ${(r.target.id || r.target.className || r.target.parentNode?.id || '?')}`);
    for (let i = 0; i < 3; i++) {
      await env.P.syncFromMt({ force: true });
      await env.clock.advance(200);
    }
    assert.deepEqual(where(await taken()), [], 'unchanged figures are not written again');
    env.book.rows = [pos(5), pos(6, { profit: -2 }), pos(7, { openPrice: 1.2 })];
    await env.P.syncFromMt({ force: true });
    await env.clock.advance(200);
    assert.equal(doc.querySelector('#btnNavPositions .pos-count-badge').textContent, '3');
    assert.deepEqual([...doc.querySelectorAll('#positionsTbody tr')].map((tr) => tr.dataset.ticket), ['5', '6', '7'], 'the new row is drawn');
    assert.ok((await taken()).length > 0, 'a changed figure is written');
    seen.disconnect();
  });
});
