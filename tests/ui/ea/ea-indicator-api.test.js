// The strategies' bars, indicators and clock: copyRates and its short cache, iMA and iRSI in script
// when the WebAssembly core is absent, symbolInfoDouble, and the time functions.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadWindow, runInto } = require('../support/load-scripts');
const { createFakeClock } = require('../support/fake-clock');
const { createBridgeDouble } = require('./bridge-double');

const same = (actual, expected, msg) => assert.deepEqual(JSON.parse(JSON.stringify(actual)), expected, msg);

// 200 M5 bars whose closes wander, so averages of different windows differ.
const BARS = Array.from({ length: 200 }, (_, i) => {
  const close = 2000 + 10 * Math.sin(i / 5) + i * 0.3;
  return { time: 1772668800 + i * 300, open: close - 0.5, high: close + 1, low: close - 1, close };
});

function setup({ connected = true, chart = {} } = {}) {
  const clock = createFakeClock(Date.UTC(2026, 2, 5, 10, 0, 0));
  const double = createBridgeDouble({ clock, connected });
  double.setRates('XAUUSD', 'M5', BARS);
  const win = loadWindow(['js/bridge/fields.js'], {
    Date: clock.Date, setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout,
    // no module file here: the core stays unloaded and the script formulas answer
    fetch: () => Promise.resolve({ ok: false }), console: { warn() {}, log() {}, error() {} },
  });
  const Z = win.ZOLT;
  Z.define('mt', [], () => double.mt);
  Z.define('chart', [], () => ({
    getSymbol: () => chart.symbol || '', getTimeframe: () => chart.timeframe || '', getBid: () => chart.bid || 0,
    getAsk: () => chart.ask || 0, getLastPrice: () => chart.last || 0, getCandles: () => (chart.candles || []).slice(),
  }));
  runInto(win, ['js/ea/formulas.js', 'js/ea/wasm-loader.js', 'js/ea/indicator-api.js']);
  return { Z, I: Z.eaIndicators, double, clock };
}

// Reference formulas written out from their definitions.
function refSma(closes, p, s) {
  const end = closes.length - s;
  return closes.slice(end - p, end).reduce((a, b) => a + b, 0) / p;
}
function refEma(closes, p, s) {
  const window = closes.slice(0, closes.length - s).slice(-p);
  const k = 2 / (p + 1);
  return window.slice(1).reduce((prev, x) => x * k + prev * (1 - k), window[0]);
}

describe('copyRates', () => {
  test('the same request within 1.5 s fetches once; another count or a later call fetches again', async () => {
    const { I, double, clock } = setup();
    const a = await I.copyRates('xauusd', 'm5', 50);
    await I.copyRates('XAUUSD', 'M5', 50);
    assert.equal(double.calls.getRateOne, 1);
    same(a.map((b) => b.close), BARS.slice(-50).map((b) => b.close));
    await I.copyRates('XAUUSD', 'M5', 60);
    assert.equal(double.calls.getRateOne, 2);
    await clock.advance(1600);
    await I.copyRates('XAUUSD', 'M5', 50);
    assert.equal(double.calls.getRateOne, 3);
    I.clearCache();
    await I.copyRates('XAUUSD', 'M5', 60);
    assert.equal(double.calls.getRateOne, 4);
  });

  test('a failure is never cached; the chart answers for its own symbol and timeframe only', async () => {
    const { I, double } = setup({ chart: { symbol: 'XAUUSD', timeframe: 'M5', candles: BARS.slice(0, 30) } });
    double.fail('getRateOne', new Error('bars timeout'));
    same((await I.copyRates('XAUUSD', 'M5', 10)).map((b) => b.time), BARS.slice(20, 30).map((b) => b.time));
    double.fail('getRateOne', 'symbol not found');
    await assert.rejects(I.copyRates('XAUUSD', 'H1', 10), { message: '无法获取 XAUUSD H1 K 线' });
    await I.copyRates('XAUUSD', 'H1', 10);            // the failure was not kept
    assert.equal(double.calls.getRateOne, 3);

    const offline = setup({ connected: false });
    await assert.rejects(offline.I.copyRates('eurusd', 'M5', 10), { message: '无法获取 EURUSD M5 K 线' });
    assert.equal(offline.double.calls.getRateOne, undefined);
  });
});

describe('iMA and iRSI in script', () => {
  test('the mode picks EMA or SMA over the period ending `shift` bars before the newest', async () => {
    const closes = BARS.map((b) => b.close);
    const cases = [
      ['EMA', 10, 2, refEma(closes, 10, 2)],
      ['ema', 10, 0, refEma(closes, 10, 0)],
      ['sma', 10, 2, refSma(closes, 10, 2)],
      [undefined, 20, 0, refSma(closes, 20, 0)],
      ['MODE_EMA', 14, 5, refEma(closes, 14, 5)],
      ['SMA', 0, 0, refSma(closes, 14, 0)],          // no period: 14, as in the worker
    ];
    for (const [mode, period, shift, want] of cases) {
      const { I } = setup();
      const got = await I.iMA('XAUUSD', 'M5', period, 0, mode, 'close', shift);
      assert.ok(Math.abs(got - want) < 1e-9, `${mode} ${period} ${shift}: ${got} vs ${want}`);
    }
    // shifted and unshifted averages differ on this series, so the shift really moved the window
    assert.notEqual(refEma(closes, 10, 2), refEma(closes, 10, 0));
  });

  test('bars are asked for the period plus shift and a margin, at least 120', async () => {
    const { I, double } = setup();
    const asked = [];
    const rateOne = double.mt.getRateOne;
    double.mt.getRateOne = (s, tf, n) => { asked.push(n); return rateOne(s, tf, n); };
    await I.iMA('XAUUSD', 'M5', 10, 0, 'SMA', 0, 2);
    await I.iMA('XAUUSD', 'M5', 100, 0, 'SMA', 0, 30);
    await I.iRSI('XAUUSD', 'M5', 14);
    assert.deepEqual(asked, [120, 180]);         // the RSI's 120 bars came from the cache
  });

  test('an RSI of a rising series is 100 and ends at the newest bar whatever the shift', async () => {
    const { I, double } = setup();
    double.setRates('EURUSD', 'M5', BARS.map((b, i) => ({ ...b, close: 1 + i * 0.001 })));
    assert.equal(await I.iRSI('EURUSD', 'M5', 14, 'close', 0), 100);
    const closes = BARS.map((b) => b.close);
    const tail = closes.slice(-15);
    let gains = 0, losses = 0;
    for (let j = 1; j < tail.length; j++) { const d = tail[j] - tail[j - 1]; if (d >= 0) gains += d; else losses -= d; }
    const want = 100 - 100 / (1 + gains / losses);
    assert.ok(Math.abs(await I.iRSI('XAUUSD', 'M5', 14, 'close', 3) - want) < 1e-9);
  });
});

describe('symbolInfoDouble', () => {
  test('the chart answers for its symbol, the quote otherwise', async () => {
    const chart = { symbol: 'XAUUSD', bid: 2001, ask: 2001.4, last: 2001.2 };
    const cases = [
      ['XAUUSD', 'BID', chart, 2001],
      ['XAUUSD', undefined, chart, 2001.4],
      ['XAUUSD', 'SYMBOL_LAST', chart, 2001.2],
      ['XAUUSD', 'ASK', { symbol: 'XAUUSD', last: 2001.2 }, 2001.2],
      // the chart shows the symbol without a figure yet: 0, though the bridge has a quote
      ['XAUUSD', 'BID', { symbol: 'XAUUSD' }, 0],
      ['XAUUSD', 'ASK', { symbol: 'XAUUSD' }, 0],
      ['XAUUSD', 'LAST', { symbol: 'XAUUSD' }, 0],
      ['XAUUSD', 'POINT', { symbol: 'XAUUSD' }, (2000 + 2000.3) / 2],   // another property: the quote's mid
      ['EURUSD', 'bid', chart, 1.1],
      ['EURUSD', 'ASK', chart, 1.10012],
      ['EURUSD', 'POINT', chart, (1.1 + 1.10012) / 2],
    ];
    for (const [symbol, prop, shown, want] of cases) {
      const { I } = setup({ chart: shown });
      assert.equal(await I.symbolInfoDouble(symbol, prop), want, `${symbol} ${prop}`);
    }
  });
});

function timeSetup(start) {
  const clock = createFakeClock(start);
  const win = loadWindow(['js/bridge/fields.js', 'js/bridge/wall-clock.js'], { Date: clock.Date });
  win.ZOLT.define('mt', [], () => ({}));
  runInto(win, ['js/trading/platform-time.js', 'js/ea/time-api.js']);
  return { Z: win.ZOLT, clock };
}

describe('the strategies\' clock', () => {
  test('parseDatetime reads seconds, milliseconds, D\'DD.MM.YYYY\' and dates; anything else is 0', () => {
    const { Z } = timeSetup();
    const cases = [
      ["D'05.03.2026'", Date.UTC(2026, 2, 5) / 1000],
      ["d'5.3.2026'", Date.UTC(2026, 2, 5) / 1000],
      ["D'31.02.2026'", 0],
      [1772668800123, 1772668800],
      [1772668800.9, 1772668800],
      ['2026-03-05T12:00:00Z', Date.UTC(2026, 2, 5, 12) / 1000],
      [null, 0], ['', 0], ['not a date', 0], [NaN, 0],
    ];
    for (const [value, want] of cases) assert.equal(Z.eaTime.parseDatetime(value), want, String(value));
  });

  test('timeLimitOn: a plain window, one over midnight, and bounds that are not times of day', () => {
    const { Z } = timeSetup();
    const at = (h, m) => new Date(2026, 2, 5, h, m, 0).getTime();
    const cases = [
      [true, '22:00', '02:00', at(23, 30), true],
      [true, '22:00', '02:00', at(1, 0), true],
      [true, '22:00', '02:00', at(2, 0), false],
      [true, '22:00', '02:00', at(12, 0), false],
      [true, '9:00', '17:30:00', at(9, 0), true],
      [true, '09:00', '17:30', at(17, 30), false],
      [true, 'later', '02:00', at(12, 0), true],
      [true, '25:00', '02:00', at(12, 0), true],
      [false, '22:00', '02:00', at(12, 0), true],
    ];
    for (const [on, start, end, now, want] of cases) {
      assert.equal(Z.eaTime.timeLimitOn(on, start, end, now), want, `${on} ${start}-${end} @${new Date(now).getHours()}`);
    }
  });

  test('timeCurrent is the trade server\'s clock once known, and moves with the local clock', async () => {
    const start = Date.UTC(2026, 2, 5, 10, 0, 0);
    const { Z, clock } = timeSetup(start);
    const t = Z.eaTime.createTimeApi();
    assert.equal(t.timeCurrent(), start / 1000);
    Z.platformTime.syncFromTs('2026.03.05 12:00:00');
    await clock.advance(5000);
    assert.equal(t.timeCurrent(), Date.UTC(2026, 2, 5, 12, 0, 5) / 1000);
    assert.equal(t.timeLocal(), start / 1000 + 5);
    assert.equal(t.timeGMT(), start / 1000 + 5);
    assert.match(t.formatTime(0), /^\d{2}:\d{2}:\d{2}$/);
  });
});
