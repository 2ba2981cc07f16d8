// The carry ranking over plain data (swap rows to US dollars per lot and night, the collecting side,
// the triple-swap weekday, the period values and the order), the stored read's validity, and the
// panel's reading on a fake clock: 12 s after login, batches of 30 names 400 ms apart, one read per
// account and day, one silent retry per login.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');
const { createFakeClock } = require('../support/fake-clock');
const { createWindow } = require('../support/dom');

const C = loadScripts(['js/market/carry-logic.js']).carryLogic;
const plain = (v) => JSON.parse(JSON.stringify(v ?? null));

describe('normalising a row', () => {
  test('the two sides in US dollars where the mode allows it, else raw', () => {
    const rows = [
      // [row, long {usd, unit}, side, best usd, best raw]
      [{ swapMode: 1, swapLong: 5, swapShort: -7, point: 0.00001, tickValue: 1, tickSize: 0.00001 }, [5, 'usd'], 'buy', 5, 5],
      [{ swapMode: 1, swapLong: -20, swapShort: 4, point: 0.01, tickValue: 1, tickSize: 0.01 }, [-20, 'usd'], 'sell', 4, 4],
      [{ swapMode: 1, swapLong: 5, swapShort: 1, point: 0.00001, tickValue: 0, tickSize: 0.00001 }, [null, 'raw'], 'buy', null, 5],
      [{ swapMode: 4, swapLong: -1.5, swapShort: 2.25 }, [-1.5, 'usd'], 'sell', 2.25, 2.25],
      [{ swapMode: 6, swapLong: 3 }, [3, 'usd'], 'buy', 3, 3],
      // Raw units compare raw against raw: the collecting side wins, a zero side never beats it.
      [{ swapMode: 5, swapLong: -2, swapShort: 1.5 }, [null, 'raw'], 'sell', null, 1.5],
      [{ swapMode: 5, swapLong: 0, swapShort: 1.5 }, [0, 'usd'], 'sell', null, 1.5],
      [{ swapMode: 0, swapLong: 3, swapShort: 3 }, [null, 'raw'], 'buy', null, 3],
      [{ swapLong: 'x', swapShort: -2 }, [0, 'usd'], 'buy', 0, 0],                          // not a number: 0
    ];
    for (const [row, [usd, unit], side, bestUsd, bestRaw] of rows) {
      const r = C.normaliseRow({ symbol: 'S', ...row });
      assert.deepEqual([r.long.usd, r.long.unit, r.side, r.bestUsd, r.bestRaw], [usd, unit, side, bestUsd, bestRaw], JSON.stringify(row));
    }
  });

  test('periods charge five nights a week: 5 USD a night is 105.00 over 30 days', () => {
    assert.deepEqual(plain(C.PERIODS.map((p) => [p.key, p.nights])), [['d1', 1], ['d5', 4], ['d10', 7], ['d30', 21], ['d180', 129], ['d365', 261]]);
    const r = C.normaliseRow({ symbol: 'EURUSD', swapMode: 1, swapLong: 5, swapShort: -7, point: 0.00001, tickValue: 1, tickSize: 0.00001 });
    assert.equal(C.money(r.d30), '+105.00');
    assert.deepEqual([C.money(-0.004), C.money(-1.005e3), C.money(null)], ['0.00', '-1005.00', '—']);
  });

  test('the triple-swap day: the broker\'s weekday, else Friday for metals, indices, crypto and oil, else Wednesday', () => {
    const rows = [
      [{ symbol: 'XAUUSD.m' }, '周五'], [{ symbol: 'EURUSD' }, '周三'], [{ symbol: 'usoil' }, '周五'],
      [{ symbol: 'XAUUSD', swapRollover3Days: 3 }, '周三'], [{ symbol: 'EURUSD', swapRollover3Days: 0 }, '周日'],
      [{ symbol: 'EURUSD', swapRollover3Days: 7 }, '周三'], [{ symbol: 'NAS100', swapRollover3Days: null }, '周五'],
    ];
    for (const [row, want] of rows) assert.equal(C.normaliseRow(row).triple, want, JSON.stringify(row));
  });
});

describe('the ranking', () => {
  const rows = [
    { symbol: 'EURUSD', swapMode: 4, swapLong: -7, swapShort: 2 },
    { symbol: 'RATE', swapMode: 5, swapLong: 9, swapShort: -9 },
    { symbol: 'USDJPY', swapMode: 4, swapLong: 14.8, swapShort: -28 },
    { symbol: 'FLAT', swapMode: 4, swapLong: 0, swapShort: 0 },
    { symbol: 'LOSS', swapMode: 4, swapLong: -1, swapShort: -2 },
    { swapMode: 4, swapLong: 50 },
  ];

  test('collecting symbols best first, by USD, else raw; the all-symbols view keeps the rest, dimmed', () => {
    assert.deepEqual(plain(C.rankRows(rows, false).map((r) => [r.symbol, r.side])), [['USDJPY', 'buy'], ['RATE', 'buy'], ['EURUSD', 'sell']]);
    const all = C.rankRows(rows, true);
    assert.deepEqual(plain(all.map((r) => [r.symbol, r.dim])), [
      ['USDJPY', false], ['RATE', false], ['EURUSD', false], ['FLAT', true], ['LOSS', true]]);
    const many = Array.from({ length: 230 }, (_, i) => ({ symbol: 'S' + i, swapMode: 4, swapLong: i }));
    assert.equal(C.rankRows(many, true).length, 200);
    assert.equal(C.rankRows(many, false).length, 229);
  });

  test('a raw-valued row that comes first gives the unit 原始值', () => {
    const [first] = C.rankRows([{ symbol: 'RATE', swapMode: 5, swapLong: 9 }, { symbol: 'EURUSD', swapMode: 4, swapShort: 2 }], false);
    assert.equal(first.symbol, 'RATE');
    assert.match(C.noteText(first, false), /^单位：原始值\/夜 · /);
    assert.match(C.noteText({ unit: 'usd' }, true), /^单位：USD\/标准手\/夜 .*灰显（用于排查）$/);
  });
});

describe('the stored read', () => {
  const now = Date.UTC(2026, 11, 16, 10, 0, 0);
  const text = (rec) => JSON.stringify(rec);

  test('valid for 24 h and only for the same account', () => {
    const rows = [
      [{ accountId: 'A', ts: now - 3600e3, rows: [] }, 'A', true],
      [{ accountId: 'A', ts: now - 24 * 3600e3, rows: [] }, 'A', false],
      [{ accountId: 'A', ts: now - 60e3, rows: [] }, 'B', false],
      [{ accountId: 'A', ts: now + 60e3, rows: [] }, 'A', false],     // a clock set back: read again
      [{ accountId: 'A', ts: now, rows: null }, 'A', false],
    ];
    for (const [rec, id, ok] of rows) assert.equal(!!C.readStored(text(rec), id, now), ok, JSON.stringify([rec, id]));
    assert.equal(C.readStored('{not json', 'A', now), null);
  });

  test('the status chip names the read time, its age and its size', () => {
    const ts = new Date(2026, 11, 16, 8, 5, 9).getTime();
    const stored = { ts, rows: [{}, {}, {}] };
    assert.equal(C.sourceText({ stored, now: ts + 2.5 * 3600e3 }), '数据时间 2026-12-16 08:05:09（2h 前 · 3 品种）');
    assert.equal(C.sourceText({ fetching: true, stored }), '⟳ 空闲时机读取利息数据…');
    assert.equal(C.sourceText({ failed: true, stored }), '利息数据读取失败，稍后自动重试（可手动刷新）');
    assert.equal(C.sourceText({ stored: null }), '登录后将自动读取过夜利息');
  });
});

describe('the panel\'s reading', () => {
  const START = Date.UTC(2026, 11, 16, 8, 0, 0);

  // A fake bridge client: its list of names, the swap calls it saw (names and time), and a switch
  // for failing answers.
  function setup({ names = [], account = 'MT5:ZoltSim-Demo:5001001', storage = {} } = {}) {
    const clock = createFakeClock(START);
    const globals = createWindow({ clock, storage });
    const calls = [];
    const mt = {
      failing: false, account,
      isConnected: () => true,
      getActiveAccount() { return { accountId: this.account }; },
      getAccountId() { return this.account; },
      listSymbols: async () => ({ ok: true, data: { symbols: names } }),
      async getSymbolSwaps(list) {
        calls.push({ names: list, at: clock.now() - START });
        if (mt.failing) return { ok: false, error: 'busy' };
        return { ok: true, data: { symbols: (list || ['ALL']).map((symbol) => ({ symbol, swapMode: 4, swapLong: 1 })) } };
      },
    };
    globals.ZOLT = { mt, rail: { registerView: () => () => {} } };
    const ZOLT = loadScripts(['js/market/carry-logic.js', 'js/market/carry-panel.js'], globals);
    const ready = () => globals.dispatchEvent(new globals.CustomEvent('zolt:mt-ready', { detail: {} }));
    const stored = () => JSON.parse(globals.localStorage.getItem('zolt_carry_swaps_v1'));
    return { clock, calls, mt, ZOLT, ready, stored };
  }

  test('12 s after login, batches of 30 names in list order, 400 ms apart; stored for the account', async () => {
    const names = Array.from({ length: 65 }, (_, i) => 'S' + i);
    const env = setup({ names });
    env.ready();
    await env.clock.advance(11999);
    assert.equal(env.calls.length, 0, 'nothing before the idle delay');
    await env.clock.advance(2000);
    assert.deepEqual(env.calls.map((c) => [c.names.length, c.names[0], c.at]), [[30, 'S0', 12000], [30, 'S30', 12400], [5, 'S60', 12800]]);
    const rec = env.stored();
    assert.equal(rec.accountId, 'MT5:ZoltSim-Demo:5001001');
    assert.equal(rec.rows.length, 65);
    assert.equal(env.ZOLT.carry.getList().length, 65);
  });

  test('one read per account and day: the same account later the same day reads nothing; another account or a day later does', async () => {
    const env = setup({ names: ['EURUSD'] });
    env.ready();
    await env.clock.advance(13000);
    env.ready();
    await env.clock.advance(13000);
    assert.equal(env.calls.length, 1, 'the same day, the same account');
    env.mt.account = 'MT5:Other:1';
    env.ready();
    await env.clock.advance(13000);
    assert.equal(env.calls.length, 2);
    await env.clock.advance(24 * 3600e3);
    env.ready();
    await env.clock.advance(13000);
    assert.equal(env.calls.length, 3);
    await env.ZOLT.carry.refresh();
    assert.equal(env.calls.length, 4, 'the refresh button always reads');
  });

  test('without names: one call for all symbols; a read with no rows fails and is retried once, 60 s later', async () => {
    const env = setup({ names: [] });
    env.mt.failing = true;
    env.ready();
    await env.clock.advance(13000);
    assert.deepEqual(env.calls.map((c) => c.names), [undefined]);
    assert.equal(env.stored(), null);
    await env.clock.advance(60000);
    assert.equal(env.calls.length, 2, 'the one silent retry');
    await env.clock.advance(300000);
    assert.equal(env.calls.length, 2, 'once per login');
    env.mt.failing = false;
    env.ready();
    await env.clock.advance(13000);
    assert.equal(env.calls.length, 3);
    assert.equal(env.stored().rows[0].symbol, 'ALL');
  });
});
