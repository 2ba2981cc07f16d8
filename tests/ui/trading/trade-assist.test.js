// The chart trade assistant's arithmetic: the order kind table, risk lots from the exact money per
// lot, keeping plans sound, the reward lock, partial-close decisions, whose fill is ours, and which
// plans a chart window may bring back.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');

const { tradeAssistLogic: A } = loadScripts(['js/trading/trade-assist-logic.js']);
const plain = (x) => JSON.parse(JSON.stringify(x));
const PIP = 0.0001, POINT = 0.00001;
const EURUSD = { exact: true, dpl: 100000, step: 0.01, min: 0.01, max: 50 };

describe('order kind from the quotes', () => {
  // bid 1.10000, ask 1.10020: eps = max(2 points, half a pip) = 0.00005
  const cases = [
    ['buy', 1.1003, 'BUY_STOP'], ['buy', 1.10024, 'MARKET'], ['buy', 1.09990, 'BUY_LIMIT'],
    ['buy', 1.09997, 'MARKET'], ['buy', 1.1001, 'INSIDE'],
    ['sell', 1.0999, 'SELL_STOP'], ['sell', 1.1003, 'SELL_LIMIT'], ['sell', 1.10002, 'MARKET'], ['sell', 1.1001, 'INSIDE'],
  ];
  for (const [side, entry, kind] of cases) {
    test(`${side} at ${entry} is ${kind}`, () => assert.equal(A.orderKind(side, entry, 1.1, 1.1002, POINT, PIP), kind));
  }
  test('a spread narrower than twice eps leaves nothing inside', () => {
    assert.equal(A.orderKind('buy', 1.10005, 1.1, 1.1001, POINT, PIP), 'MARKET');
  });
});

describe('lots from risk', () => {
  const cases = [
    // name, money, pips, table, want lot, note pattern
    ['10,000 × 1 % over 20 pips of EURUSD', 100, 20, EURUSD, 0.5, /^$/],
    // rounded to the volume step: the nearest one, up as well as down
    ['a risk of 101 over 20 pips: 0.505 is a risk lot of 0.51', 101, 20, EURUSD, 0.51, /^$/],
    ['0.6667 rounds up to 0.67', 100, 15, EURUSD, 0.67, /^$/],
    ['0.3333 rounds down to 0.33', 100, 30, EURUSD, 0.33, /^$/],
    ['capped at the symbol maximum', 100000, 20, EURUSD, 50, /^$/],
    ['below the minimum uses the minimum and says so', 1, 200, EURUSD, 0.01, /约 0\.001 手，低于最小 0\.01，已用 0\.01/],
    ['a 0.1 step', 100, 30, { ...EURUSD, step: 0.1, min: 0.1 }, 0.3, /^$/],
    ['a 0.1 step rounds 0.667 to 0.7', 100, 15, { ...EURUSD, step: 0.1, min: 0.1 }, 0.7, /^$/],
  ];
  for (const [name, money, pips, table, lot, note] of cases) {
    test(name, () => {
      const r = A.riskLot({ money, pips, table, pip: PIP });
      assert.equal(r.ok, true);
      assert.equal(r.lot, lot);
      assert.match(r.note, note);
    });
  }
  test('no lot without an exact money per lot, an equity or a stop distance', () => {
    assert.equal(A.riskLot({ money: 100, pips: 20, table: null, pip: PIP }).ok, false);
    assert.equal(A.riskLot({ money: 0, pips: 20, table: EURUSD, pip: PIP }).ok, false);
    assert.equal(A.riskLot({ money: 100, pips: 0, table: EURUSD, pip: PIP }).ok, false);
  });
  test('equity: the snapshot\'s equity, else its balance, else the navigation bar\'s equity or balance', () => {
    const cases = [
      // snapshot, the navigation bar's equity and balance texts, equity read
      [{ equity: 10250.5, balance: 10000 }, '9,000.00', '8,000.00', 10250.5],
      [{ equity: 0, balance: 10000 }, '9,000.00', '8,000.00', 10000],
      [null, '9,000.00', '8,000.00', 9000],
      [{ equity: 0, balance: 0 }, '12,345.67', '—', 12345.67],
      [null, '—', '8,000.00', 8000],
      [undefined, undefined, '10 000.00', 10000],
      [null, '—', '—', 0],
      [null, '****', '-5.00', 0],
    ];
    for (const [snap, eq, bal, want] of cases) assert.equal(A.equityOf(snap, eq, bal), want, `${JSON.stringify(snap)} ${eq} ${bal}`);
    // With no snapshot the navigation bar's equity sizes the lot: 10,000 × 1 % over 20 pips.
    assert.equal(A.riskLot({ money: A.riskMoney({ riskMode: 'pct', riskPct: 1 }, A.equityOf(null, '10,000.00', '—')), pips: 20, table: EURUSD, pip: PIP }).lot, 0.5);
  });
  test('risk money by percent of equity or a fixed amount, with their floors', () => {
    assert.equal(A.riskMoney({ riskMode: 'pct', riskPct: 1 }, 10000), 100);
    assert.equal(A.riskMoney({ riskMode: 'pct', riskPct: 0.01 }, 10000), 10);
    assert.equal(A.riskMoney({ riskMode: 'pct', riskPct: 1 }, 0), 0);
    assert.equal(A.riskMoney({ riskMode: 'amt', riskAmt: 0.2 }, 10000), 1);
  });
  test('the money table takes either spelling and wants a money per lot', () => {
    assert.deepEqual(plain(A.readMoney({ ok: true, data: { dollarPerLot: 100000, volumeStep: 0.01, volumeMin: 0.01, volumeMax: 100 } })),
      { exact: true, dpl: 100000, step: 0.01, min: 0.01, max: 100 });
    assert.equal(A.readMoney({ ok: true, data: { dollar_per_lot: 100, volume_step: 0.1 } }).step, 0.1);
    assert.equal(A.readMoney({ ok: true, data: { volume_step: 0.01 } }), null);
    assert.equal(A.readMoney({ ok: false, error: 'x' }), null);
  });
});

describe('keeping a plan sound', () => {
  const draft = (over) => ({ side: 'buy', entry: 1.1, sl: 1.098, lot: 1, tps: [{ price: 1.104, pct: 100, filled: false }], ...over });
  test('a stop or level on the wrong side of a draft goes 2 pips out; levels stay a pip apart; shares add to 100', () => {
    const r = A.soundPlan(draft({ sl: 1.101, tps: [{ price: 1.0990, pct: 30 }, { price: 1.10205, pct: 30 }, { price: 1.10210, pct: 30 }] }), PIP, 5);
    assert.equal(r.ok, true);
    assert.equal(r.plan.sl, 1.0998);
    assert.deepEqual(r.plan.tps.map((t) => t.price), [1.1002, 1.10205, 1.10215]);
    assert.deepEqual(r.plan.tps.map((t) => t.pct), [33, 33, 34]);
  });
  test('a signal plan with its stop on the wrong side is refused, not rewritten', () => {
    assert.equal(A.soundPlan(draft({ source: 'signal', sl: 1.102 }), PIP, 5).ok, false);
    assert.equal(A.soundPlan(draft({ side: 'sell', source: 'signal', sl: 1.098, tps: [{ price: 1.09, pct: 100 }] }), PIP, 5).ok, false);
  });
  test('levels are rounded to the digits', () => {
    assert.equal(A.soundPlan(draft({ tps: [{ price: 1.1040004, pct: 100 }] }), PIP, 5).plan.tps[0].price, 1.104);
  });
  test('the lock 1:2: the stop moved puts the farthest level at twice its distance, others keep their R', () => {
    const p = draft({ tps: [{ price: 1.102, pct: 50 }, { price: 1.104, pct: 50 }] });   // 1R and 2R
    const n = A.applyStop(p, 1.097, 2);
    assert.deepEqual(n.tps.map((t) => Number(t.price.toFixed(5))), [1.103, 1.106]);
    const f = A.applyFarthest(p, 1.106, 2);
    assert.equal(Number(f.sl.toFixed(5)), 1.097);
    assert.equal(Number(f.tps[0].price.toFixed(5)), 1.103);
    assert.equal(A.applyStop(p, 1.097, 0).tps[1].price, 1.104, 'unlocked, the levels stay');
  });
  test('a new level goes into the widest R gap with half the farthest share; removing gives its share back', () => {
    const p = draft({ tps: [{ price: 1.106, pct: 100 }] });                               // 3R
    const added = A.addLevel(p);
    assert.equal(Number(added.tps[1].price.toFixed(5)), 1.103);
    assert.deepEqual(added.tps.map((t) => t.pct), [50, 50]);
    assert.deepEqual(A.removeLevel(added, 1).tps.map((t) => t.pct), [100]);
    assert.equal(A.removeLevel(p, 0), p, 'the last level stays');
    // Equal gaps of R read back from rounded prices: the nearer one, whatever the last bits say.
    const twice = A.addLevel(A.soundPlan(added, PIP, 5).plan);
    assert.equal(Number(twice.tps[2].price.toFixed(5)), 1.1015);
    assert.equal(A.lockFor(1.52), 1.5);
    assert.equal(A.lockFor(2.4), 0);
  });
});

describe('partial closes', () => {
  // 1R / 2R / 3R at 30 / 30 / 40 % of one lot bought at 1.1000 with the stop 20 pips below.
  const live = (over) => ({
    mode: 'live', side: 'buy', entry: 1.1, sl: 1.098, lot: 1, originalLot: 1,
    tps: [{ price: 1.102, pct: 30, filled: false }, { price: 1.104, pct: 30, filled: false }, { price: 1.106, pct: 40, filled: false }],
    ...over,
  });
  const cases = [
    ['before 1R nothing', live(), 1.1019, { volume: 1 }, { action: 'none' }],
    ['the bid at 1R closes 0.3', live(), 1.102, { volume: 1 }, { action: 'close', index: 0, volume: 0.3 }],
    ['past 2R still the nearest open level first', live(), 1.105, { volume: 1 }, { action: 'close', index: 0, volume: 0.3 }],
    ['then 2R', live({ tps: [{ price: 1.102, pct: 30, filled: true }, { price: 1.104, pct: 30 }, { price: 1.106, pct: 40 }] }), 1.104, { volume: 0.7 }, { action: 'close', index: 1, volume: 0.3 }],
    ['the farthest level stays with the broker', live({ tps: [{ price: 1.102, pct: 30, filled: true }, { price: 1.104, pct: 30, filled: true }, { price: 1.106, pct: 40 }] }), 1.107, { volume: 0.4 }, { action: 'none' }],
    ['0.01 left of 0.01: only marked', live({ lot: 0.01, originalLot: 0.01 }), 1.102, { volume: 0.01 }, { action: 'mark', index: 0 }],
    ['a sell reaches its level going down', live({ side: 'sell', entry: 1.1, sl: 1.102, tps: [{ price: 1.098, pct: 50 }, { price: 1.096, pct: 50 }] }), 1.098, { volume: 1 }, { action: 'close', index: 0, volume: 0.5 }],
    ['a draft never closes', live({ mode: 'draft' }), 1.2, { volume: 1 }, { action: 'none' }],
  ];
  for (const [name, plan, mark, position, want] of cases) {
    test(name, () => assert.deepEqual(plain(A.nextPartial(plan, mark, position, EURUSD)), want));
  }
  test('a failed close waits longer each time, within 30 s', () => {
    assert.deepEqual([1, 2, 3, 6, 20].map(A.backoffMs), [1000, 2000, 4000, 30000, 30000]);
  });
});

describe('whose fill is ours', () => {
  const rows = [
    { ticket: 10, symbol: 'EURUSD', type: 'buy', volume: 0.5, comment: '' },               // the trader's, before
    { ticket: 11, symbol: 'EURUSD', type: 'buy', volume: 0.5, comment: '' },               // the trader's, new
    { ticket: 12, symbol: 'eurusd', type: 'buy', volume: 0.5, comment: 'ZOLT_ASSIST' },
    { ticket: 13, symbol: 'EURUSD', type: 'BUY LIMIT', volume: 0.5, comment: 'ZOLT_ASSIST' },
  ];
  const cases = [
    ['the reply ticket wins', { ticket: 13 }, 13],
    ['a reply ticket without our comment is not taken', { ticket: 11 }, null],
    ['else a new row with our comment', { symbol: 'EURUSD', side: 'buy', lot: 0.5, before: [10] }, 12],
    ['a row already there before sending is never adopted', { symbol: 'EURUSD', side: 'buy', lot: 0.5, before: [10, 11, 12, 13] }, null],
    ['another side or lot does not match', { symbol: 'EURUSD', side: 'sell', lot: 0.5, before: [] }, null],
    ['the lot within 0.02', { symbol: 'EURUSD', side: 'buy', lot: 0.53, before: [10] }, null],
  ];
  for (const [name, want, ticket] of cases) {
    test(name, () => { const r = A.matchFill(rows, want); assert.equal(r ? r.ticket : null, ticket); });
  }
});

describe('a plan brought back from its chart window', () => {
  const tps = [{ price: 1.102, pct: 50, filled: true }, { price: 1.104, pct: 50, filled: false }];
  const sent = (over) => ({ id: 'p1', symbol: 'EURUSD', mode: 'live', side: 'buy', entry: 1.1, sl: 1.098, lot: 0.5, originalLot: 1, ticket: 77, tps, ...over });
  const cases = [
    // name, stored plan, in flight, expected [mode, symbol, ticket, levels] or null
    ['a live plan keeps its own symbol and levels', sent(), false, ['live', 'EURUSD', 77, [[1.102, 50, true], [1.104, 50, false]]]],
    ['a pending plan', sent({ mode: 'pending', ticket: 78 }), false, ['pending', 'EURUSD', 78, [[1.102, 50, true], [1.104, 50, false]]]],
    ['a draft stored before plans had a symbol is the window\'s', sent({ mode: 'draft', ticket: 0, symbol: undefined }), false, ['draft', 'XAUUSD', 0, [[1.102, 50, true], [1.104, 50, false]]]],
    ['a sent plan without its own symbol could be of any pair', sent({ symbol: '' }), false, null],
    ['a sent plan without a ticket', sent({ ticket: 0 }), false, null],
    ['no stop', sent({ sl: 0 }), false, null],
    ['no levels', sent({ tps: [] }), false, null],
    ['five levels', sent({ tps: [...tps, ...tps, tps[0]] }), false, null],
    ['a level without a price', sent({ tps: [{ price: 0, pct: 100 }] }), false, null],
    ['an unknown side', sent({ side: 'long' }), false, null],
    ['not a plan', 'EURUSD', false, null],
  ];
  for (const [name, raw, inFlight, want] of cases) {
    test(name, () => {
      const r = A.restorePlan(raw, { symbol: 'XAUUSD', inFlight, now: 5 });
      assert.deepEqual(r && [r.mode, r.symbol, r.ticket, r.tps.map((t) => [t.price, t.pct, t.filled])], want);
    });
  }
  test('a partial close on its way when the memory was written comes back as a check of the lots, not a close', () => {
    const busy = { index: 0, slice: 0.5, volumeBefore: 1 };
    const r = A.restorePlan(sent({ partialBusy: busy, tps: [{ price: 1.102, pct: 50 }, { price: 1.104, pct: 50 }] }), { now: 5 });
    assert.equal(r.partialBusy, false);
    assert.deepEqual(plain(r.check), { index: 0, slice: 0.5, volumeBefore: 1, from: 5 });
    assert.equal(r.tps[0].filled, false, 'the level is not taken for closed before the lots say so');
    assert.deepEqual(A.restorePlan(sent({ partialBusy: busy }), { inFlight: true }).partialBusy, busy, 'still answered in this page');
    assert.equal(A.restorePlan(sent({ partialBusy: true }), {}).check.index, -1, 'without the slice: held, no further closes');
  });
  test('one instrument under the chart\'s and the broker\'s spelling', () => {
    const cases = [['EURUSD', 'eurusd.r', true], ['EURUSD.r', 'EURUSD', true], ['XAUUSD', 'EURUSD', false], ['', 'EURUSD', false], ['EURUSD', null, false]];
    for (const [a, b, same] of cases) assert.equal(A.sameInstrument(a, b), same, `${a} / ${b}`);
  });
});

test('money texts', () => {
  assert.deepEqual([12.345, -3, 1234.5, -25000, NaN].map(A.money), ['+12.35', '−3.00', '+1235', '−25000', '—']);
});

describe('the panel resized from its corner', () => {
  // 260..min(520, max(280, width − 8)) × 360..min(900, max(420, height − 48))
  const cases = [
    // asked size, chart width × height, size given
    [{ w: 300, h: 500 }, 1200, 800, { w: 300, h: 500 }],
    [{ w: 100, h: 100 }, 1200, 800, { w: 260, h: 360 }],
    [{ w: -300, h: 0 }, 1200, 800, { w: 260, h: 360 }],            // dragged past the panel's own corner
    [{ w: 900, h: 2000 }, 1600, 1200, { w: 520, h: 900 }],
    [{ w: 900, h: 2000 }, 1200, 700, { w: 520, h: 652 }],
    [{ w: 400, h: 600 }, 250, 300, { w: 280, h: 420 }],            // a small chart still lets it reach 280 × 420
    [{ w: 300.4, h: 400.6 }, 0, 0, { w: 300, h: 401 }],            // a chart not measured yet: only the panel's limits
    [{ w: null, h: 'x' }, 1200, 800, { w: null, h: null }],        // never resized: the natural size
  ];
  for (const [size, bw, bh, want] of cases) {
    test(`${JSON.stringify(size)} in ${bw} × ${bh} → ${JSON.stringify(want)}`, () => assert.deepEqual(plain(A.panelSize(size, bw, bh)), want));
  }
});

test('the chart toolbar\'s button #btnTradeAssist toggles the assistant in both chart documents', () => {
  const { readDocument } = require('../support/document-scripts');
  for (const file of ['index.html', 'chart-popout.html']) {
    const html = readDocument(file);
    const buttons = html.match(/<button\b[^>]*data-tool="trade-assist"[^>]*>/g) || [];
    assert.equal(buttons.length, 1, file);
    assert.match(buttons[0], /\bid="btnTradeAssist"/, file);
  }
});
