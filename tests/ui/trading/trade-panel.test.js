// The order ticket in a fake window over a scripted chart, broker and toolbox: a market order is
// priced at the chart's last price and its stops are measured from it; without a last price from
// the chart the headline price stands in, but only the headline of the chart's own symbol; the
// symbol falls back to the badge's; a local order whose stop came from the exit engine writes the
// "[进场SLTP]" line like a broker's order does; the close tab reads the count a close answers.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadWindow, runInto } = require('../support/load-scripts');
const { createWindow, el } = require('../support/dom');
const { createFakeClock } = require('../support/fake-clock');

const SCRIPTS = ['js/bridge/fields.js', 'js/bridge/price-terms.js', 'js/shell/modal-utils.js', 'js/shell/drag-utils.js', 'js/trading/order-math.js',
  'js/trading/sltp-math.js', 'js/trading/trade-panel-logic.js', 'js/trading/trade-panel.js'];
const ENTRY_SL = '[进场SLTP] XAUUSD 开空 0.10手 自动挂单 | SL: 300点 · TP: 未启用（面板未手填，采用条件出场默认）';
const plain = (v) => JSON.parse(JSON.stringify(v));

// chart: {symbol, bid, ask, last}; page: {badge, headline}; connected; positions: the toolbox's rows;
// opened: what openPosition answers (a row, or null for a refused local order); closed: what a
// filtered close answers.
function ticket({ chart = {}, page = {}, connected = true, positions = [], opened = undefined, closed = 0, entry = { sl: 300, tp: 0 } } = {}) {
  const clock = createFakeClock();
  const globals = createWindow({ clock, width: 1440, height: 900 });
  const doc = globals.document;
  const badge = el(doc, 'div', { id: 'chartSymbolDisplay' }, el(doc, 'span', { class: 'badge-symbol' }, page.badge ?? '—'));
  doc.body.append(el(doc, 'div', { id: 'tradePanelModal', hidden: true }), badge,
    el(doc, 'span', { id: 'chartHeadlinePrice' }, page.headline ?? '—'));
  const win = loadWindow([], globals);
  const world = { sent: [], opened: [], closes: [], exitLog: [], entries: [], toasts: [], clock, doc, win };
  const c = { symbol: 'XAUUSD', bid: 0, ask: 0, last: 0, ...chart };
  const Z = win.ZOLT;
  Z.define('mt', [], () => ({
    getAccountId: () => (connected ? 'MT5:Sim:1' : ''), isConnected: () => connected,
    getSymbolTrade: async () => ({ ok: false, error: 'no terms' }),
    orderSend: async (o) => { world.sent.push(o); return { ok: true, data: { ticket: 7001, price: c.bid } }; },
  }));
  Z.define('chart', [], () => ({
    getSymbol: () => c.symbol, getBid: () => c.bid, getAsk: () => c.ask, getLastPrice: () => c.last,
    getPipSize: () => 0.01, showToast: (t) => world.toasts.push(t),
  }));
  Z.define('positions', [], () => ({
    getPipSize: (s) => (/XAU|JPY/.test(String(s)) ? 0.01 : 0.0001), getAll: () => positions.map((p) => ({ ...p })),
    syncFromMt: async () => true,
    openPosition: (o) => { world.opened.push(o); return opened === undefined ? { ...o, ticket: 100280001 } : opened; },
    closeFiltered: async (f) => { world.closes.push(f); return closed; },
  }));
  Z.define('openGuard', [], () => ({ check: () => ({ ok: true }) }));
  Z.define('orderHold', [], () => ({
    heldReason: () => null, markSend: () => ({ tickets: [] }), isUnknownOutcome: () => false, hold() {}, release() {}, keyOf: (i) => JSON.stringify(i),
  }));
  Z.define('exitMech', [], () => ({ entryPoints: () => entry }));
  Z.define('exitLog', [], () => ({ log: (m) => world.exitLog.push(m) }));
  for (const name of ['systemLog', 'rail', 'platformTime']) Z.define(name, [], () => ({ warn() {}, show() {}, getNow: () => null }));
  win.addEventListener('zolt:trade-entry', (e) => world.entries.push(plain(e.detail)));
  runInto(win, SCRIPTS);
  Z.trade.open();
  world.hint = () => doc.getElementById('tradeHint').textContent;
  world.field = (id, v) => { doc.getElementById(id).value = v; };
  world.click = async (id) => { doc.getElementById(id).click(); await clock.advance(2000); };
  world.closeAction = async (action) => { doc.querySelector(`[data-close-action="${action}"]`).click(); await clock.advance(2000); };
  return world;
}

describe('a market order', () => {
  test('SELL with the stop field empty: the exit engine\'s 300 pips above the last price, not the bid; the entry at the last price', async () => {
    const w = ticket({ chart: { bid: 2355.88, ask: 2356.09, last: 2355.98 } });
    await w.click('tradeSellBtn');
    assert.equal(w.sent.length, 1);
    assert.deepEqual([w.sent[0].side, w.sent[0].sl, w.sent[0].tp, w.sent[0].price], ['sell', 2358.98, null, null]);
    assert.equal(w.entries.length, 1);
    assert.deepEqual([w.entries[0].price, w.entries[0].sl], [2355.98, 2358.98], 'the event carries the last price');
    assert.deepEqual(w.exitLog, [ENTRY_SL]);
    assert.equal(w.hint(), '开空 0.10 XAUUSD 已提交 SL 2358.98');
  });

  test('a BUY with both stops typed: measured from the last price, not the ask; nothing written to the exit log', async () => {
    const w = ticket({ chart: { symbol: 'EURUSD', bid: 1.1, ask: 1.1002, last: 1.1001 } });
    w.field('tradeSlPoints', '30');
    w.field('tradeTpPoints', '60');
    await w.click('tradeBuyBtn');
    assert.deepEqual([w.sent[0].sl, w.sent[0].tp], [1.0971, 1.1061]);
    assert.deepEqual(w.exitLog, []);
  });
});

describe('the chart fallbacks', () => {
  const cases = [
    // name, chart, badge, headline, the price the order is made at (null: refused, nothing sent)
    ['the chart\'s last price first', { last: 2355.98 }, 'XAUUSD', '2350.00', 2355.98],
    ['no last price from the chart (demo bars): the headline of the same symbol', { last: 0 }, 'XAUUSD', '2355.98', 2355.98],
    ['the broker\'s name of the pair on the badge', { last: 0 }, 'XAUUSD.m', '2355.98', 2355.98],
    ['the headline of the pair shown before (its bars still on the way): no price', { last: 0 }, 'EURUSD', '1.08512', null],
    ['a headline of "—": no price', { last: 0 }, 'XAUUSD', '—', null],
  ];
  for (const [name, chart, badge, headline, price] of cases) {
    test(name, async () => {
      const w = ticket({ chart, page: { badge, headline } });
      await w.click('tradeSellBtn');
      if (price === null) {
        assert.equal(w.sent.length, 0);
        assert.equal(w.hint(), '暂无有效价格，请稍后重试');
      } else {
        assert.equal(w.sent.length, 1);
        assert.equal(w.entries[0].price, price);
      }
    });
  }

  test('without a symbol from the chart, the badge\'s names the order; without either, XAUUSD', async () => {
    const named = ticket({ chart: { symbol: '', last: 1.1 }, page: { badge: 'GBPUSD' } });
    await named.click('tradeBuyBtn');
    assert.equal(named.sent[0].symbol, 'GBPUSD');
    const none = ticket({ chart: { symbol: '', last: 2355.98 } });
    await none.click('tradeBuyBtn');
    assert.equal(none.sent[0].symbol, 'XAUUSD');
  });
});

describe('a local order (no account)', () => {
  test('made with the exit engine\'s stop: the "[进场SLTP]" line, the position at the last price', async () => {
    const w = ticket({ connected: false, chart: { bid: 2355.88, ask: 2356.09, last: 2355.98 } });
    await w.click('tradeSellBtn');
    assert.equal(w.opened.length, 1);
    assert.deepEqual([w.opened[0].price, w.opened[0].sl], [2355.98, 2358.98]);
    assert.deepEqual(w.exitLog, [ENTRY_SL]);
    assert.equal(w.hint(), '开空 0.10 XAUUSD @ 2355.98');
    assert.equal(w.sent.length, 0);
  });

  test('refused by the toolbox: "下单失败" and no exit log line', async () => {
    const w = ticket({ connected: false, chart: { last: 2355.98 }, opened: null });
    await w.click('tradeSellBtn');
    assert.equal(w.hint(), '下单失败');
    assert.deepEqual([w.exitLog, w.entries], [[], []]);
  });
});

describe('the close tab reads the count a close answers', () => {
  const rows = [
    { ticket: 1, symbol: 'XAUUSD', type: 'sell', profit: 5 }, { ticket: 2, symbol: 'XAUUSD.m', type: 'sell', profit: -2 },
    { ticket: 3, symbol: 'XAUUSD', type: 'buy', profit: 1 }, { ticket: 4, symbol: 'EURUSD', type: 'sell', profit: 3 },
  ];
  const cases = [
    // action, the count closed, the filter sent, the hint
    ['close-sell', 2, { symbol: 'XAUUSD', side: 'sell' }, '已平空单 2 笔'],
    ['close-sell', 1, { symbol: 'XAUUSD', side: 'sell' }, '已平空单 1 笔 · 失败 1'],
    ['close-profit-sell', 1, { symbol: 'XAUUSD', side: 'sell', profitSign: 'profit' }, '已平盈利空 1 笔'],
    ['close-all', 3, { symbol: 'XAUUSD' }, '已全平 XAUUSD：3 笔'],
  ];
  for (const [action, closed, filter, text] of cases) {
    test(`${action} closing ${closed}: "${text}"`, async () => {
      const w = ticket({ positions: rows, closed });
      await w.closeAction(action);
      assert.deepEqual(plain(w.closes), [filter]);
      assert.equal(w.hint(), text);
    });
  }

  test('none to close: "无空单可平"', async () => {
    const w = ticket({ positions: rows.filter((r) => r.type === 'buy'), closed: 0 });
    await w.closeAction('close-sell');
    assert.equal(w.hint(), '无空单可平');
  });
});
