// The chart floats' figures: countdown spans and texts on the trade server's clock (W1 from the
// server's week start), P/L aggregation over suffixed symbols, the range statistics and averages
// with the live price, colour normalisation, and the stored record: migration of older versions
// and the checks that keep bad positions and colours out of a style.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');

const Z = loadScripts(['js/bridge/fields.js', 'js/bridge/candles.js', 'js/bridge/price-terms.js', 'js/chart/chart-overlays-logic.js']);
const L = Z.overlaysLogic;
const plain = (v) => JSON.parse(JSON.stringify(v));
const at = (y, mo, d, h, mi, s) => Date.UTC(y, mo - 1, d, h, mi, s);   // a server wall-clock time in ms
const bot = (s, tf) => Z.candles.barOpenTime(s, tf);

function memoryStorage(entries = {}) {
  const m = new Map(Object.entries(entries));
  return { getItem: (k) => (m.has(k) ? m.get(k) : null), setItem: (k, v) => m.set(k, String(v)) };
}

describe('countdown on the server clock', () => {
  const cases = [
    // timeframe, server time, text, urgent, critical
    ['M5', at(2026, 12, 16, 10, 3, 40), '01:20', false, false],
    ['D1', at(2026, 12, 16, 22, 30, 0), '01:30:00', false, false],
    ['D1', at(2026, 12, 16, 23, 30, 0), '30:00', false, false],
    ['M1', at(2026, 12, 16, 10, 0, 0), '01:00', true, false],         // a bar just opened counts the whole span
    ['M15', at(2026, 12, 16, 10, 14, 45), '00:15', true, true],
    ['H1', at(2026, 12, 16, 10, 58, 59), '01:01', false, false],
    ['H4', at(2026, 12, 16, 9, 0, 0), '03:00:00', false, false],
    ['M30', at(2026, 12, 16, 10, 29, 0), '01:00', true, false],
    ['', at(2026, 12, 16, 10, 3, 40), '01:20', false, false],           // no timeframe reads as M5
    ['X7', at(2026, 12, 16, 10, 3, 40), '01:20', false, false],         // an unknown code counts 300 s
    // W1 counts to the server's next Sunday 00:00 (Wednesday 10:00 -> 3 d 14 h), never a 300 s span
    ['W1', at(2026, 12, 16, 10, 0, 0), '86:00:00', false, false],
    ['W1', at(2026, 12, 19, 23, 59, 50), '00:10', true, true],
    ['MN1', at(2026, 12, 31, 23, 0, 0), '01:00:00', false, false],
  ];
  for (const [tf, ms, text, urgent, critical] of cases) {
    test(`${tf || '(none)'} at ${new Date(ms).toISOString()} reads ${text}`, () => {
      const st = L.countdownState(tf, ms, bot);
      assert.equal(st.text, text);
      assert.equal(st.urgent, urgent);
      assert.equal(st.critical, critical);
    });
  }

  test('faces: four cells only for the short form, hex seconds, bits sized to the span', () => {
    const m5 = L.countdownState('M5', at(2026, 12, 16, 10, 3, 40), bot);
    assert.deepEqual(plain(m5.digits), ['0', '1', '2', '0']);
    assert.equal(m5.hex, 'SEC 0x50');
    assert.equal(m5.bits, 9);                       // ceil(log2(301)) = 9
    assert.equal(m5.binary, '001010000');
    assert.equal(m5.fraction, 80 / 300);
    const d1 = L.countdownState('D1', at(2026, 12, 16, 22, 30, 0), bot);
    assert.deepEqual(plain(d1.digits), []);
    assert.equal(d1.bits, 17);                      // capped at 17
  });

  test('the server clock wins over the platform clock, which wins over the local clock', () => {
    const local = at(2026, 12, 16, 8, 0, 0);
    const mt = { nowMs: () => at(2026, 12, 16, 10, 0, 0) };
    const pt = { getNow: () => ({ nowMs: at(2026, 12, 16, 9, 0, 0) }) };
    assert.equal(L.serverNowMs(mt, pt, local), at(2026, 12, 16, 10, 0, 0));
    assert.equal(L.serverNowMs({ nowMs: () => null }, pt, local), at(2026, 12, 16, 9, 0, 0));
    assert.equal(L.serverNowMs({ nowMs: () => null }, { getNow: () => null }, local), local);
    assert.equal(L.serverNowMs(null, null, local), local);
  });
});

describe('position P/L of the chart symbol', () => {
  const rows = [
    { symbol: 'EURUSD.a', type: 'buy', volume: 0.1, openPrice: 1.1, swap: -0.5, profit: 12.25 },
    { symbol: 'EURUSD', type: 'buy', volume: 0.3, openPrice: 1.2, swap: 0, profit: -2 },
    { symbol: 'eurusd#', type: 'sell', volume: 0.05, openPrice: 1.15, swap: 0.1, profit: 1 },
    { symbol: 'EURUSDX', type: 'buy', volume: 9, openPrice: 1, profit: 100 },      // another name
    { symbol: 'GBPUSD', type: 'sell', volume: 1, openPrice: 1.3, profit: 50 },
    { symbol: 'EURUSD', type: 'sell', volume: 0, openPrice: 0, profit: 0 },          // no weight in the average
  ];
  const cases = [
    // chart symbol, buy orders, buy lots, buy avg, sell orders, sell lots, sell avg, net lots, total
    ['EURUSD', 2, 0.4, 1.175, 2, 0.05, 1.15, 0.35, 11.25],
    ['eurusd.pro', 2, 0.4, 1.175, 2, 0.05, 1.15, 0.35, 11.25],
    ['GBPUSD', 0, 0, null, 1, 1, 1.3, -1, 50],
    ['USDJPY', 0, 0, null, 0, 0, null, 0, 0],
    ['', 0, 0, null, 0, 0, null, 0, 0],
  ];
  for (const [sym, bo, bl, ba, so, sl, sa, net, total] of cases) {
    test(sym || '(no symbol)', () => {
      const a = L.aggregatePnl(rows, sym);
      assert.deepEqual([a.buy.orders, a.buy.lots, a.sell.orders, a.sell.lots, a.netLots], [bo, bl, so, sl, net]);
      if (ba === null) assert.equal(a.buy.avg, null); else assert.ok(Math.abs(a.buy.avg - ba) < 1e-12);
      if (sa === null) assert.equal(a.sell.avg, null); else assert.ok(Math.abs(a.sell.avg - sa) < 1e-12);
      assert.ok(Math.abs(a.total - total) < 1e-9);
    });
  }

  test('signed figures: "+" from zero up, classes only off zero, fixed decimals in the locale', () => {
    assert.deepEqual(plain(L.signed(0, 2, 'en-US')), { text: '+0.00', cls: '' });
    assert.deepEqual(plain(L.signed(-0.001, 2, 'en-US')), { text: '+0.00', cls: '' });
    assert.deepEqual(plain(L.signed(1234.5, 2, 'en-US')), { text: '+1,234.50', cls: 'is-pos' });
    assert.deepEqual(plain(L.signed(-12.5, 1, 'de-DE')), { text: '-12,5', cls: 'is-neg' });
    assert.deepEqual(plain(L.signed(NaN, 2, 'en-US')), { text: '—', cls: '' });
  });
});

describe('range statistics', () => {
  const day = (d, o, h, l, c) => ({ time: Date.UTC(2026, 11, d) / 1000, open: o, high: h, low: l, close: c });
  const pips = (delta) => Z.priceSpec.priceDiffToPips(delta, 'EURUSD');
  const todayKey = L.dayKey(Date.UTC(2026, 11, 16, 10, 0, 0) / 1000);

  test('two daily bars: every average reads unknown; the live price widens and closes today', () => {
    const bars = L.liveDaily([day(15, 1.1, 1.102, 1.098, 1.1), day(16, 1.1, 1.101, 1.099, 1.1005)], 1.1025, todayKey, []);
    const st = L.rangeStats(bars, pips);
    assert.deepEqual([st.open, st.high, st.low, st.close], [1.1, 1.1025, 1.099, 1.1025]);
    assert.equal(st.points, 25);
    assert.equal(st.amplitude, 35);
    assert.deepEqual(plain(st.averages), { 3: null, 7: null, 12: null, 30: null });
  });

  test('averages over the last 3, 7, 12 and 30 bars, today live in place of the newest', () => {
    const bars = [];
    for (let i = 0; i < 30; i++) bars.push(day(i + 1, 1.1, 1.1 + 0.001 * (i + 1), 1.1, 1.1));   // amplitudes 10..300 pips
    const rows = L.liveDaily(bars.slice(0, 12), 1.1, L.dayKey(bars[11].time), []);
    const st = L.rangeStats(rows, pips);
    assert.deepEqual(plain(st.averages), { 3: 110, 7: 90, 12: 65, 30: null });
    const all = L.rangeStats(L.liveDaily(bars, 1.2, L.dayKey(bars[29].time), []), pips);
    // the newest bar's high becomes the live 1.2 (1000 pips): (sum of 10..290 + 1000) / 30
    assert.equal(all.averages[30], Math.round(((4650 - 300 + 1000) / 30) * 10) / 10);
    assert.equal(all.averages[3], Math.round(((280 + 290 + 1000) / 3) * 10) / 10);
  });

  test('just after the server midnight the cached list is yesterday\'s: today comes from the chart\'s bars', () => {
    const yesterday = day(15, 1.1, 1.11, 1.09, 1.1);
    const chartDaily = L.aggregateDaily([
      { time: Date.UTC(2026, 11, 15, 23, 55) / 1000, open: 1.1, high: 1.1, low: 1.1, close: 1.1 },
      { time: Date.UTC(2026, 11, 16, 0, 0) / 1000, open: 1.1001, high: 1.1004, low: 1.0999, close: 1.1002 },
      { time: Date.UTC(2026, 11, 16, 0, 5) / 1000, open: 1.1002, high: 1.1006, low: 1.1, close: 1.1003 },
    ]);
    const rows = L.liveDaily([yesterday], 1.1003, todayKey, chartDaily);
    assert.equal(rows.length, 2);
    assert.deepEqual(plain(rows[0]), plain(yesterday));            // yesterday is not widened by today's price
    assert.deepEqual([rows[1].open, rows[1].high, rows[1].low, rows[1].close], [1.1001, 1.1006, 1.0999, 1.1003]);
  });

  test('chart bars fold by the server day of their times; nothing but a live price gives one flat bar', () => {
    const folded = L.aggregateDaily([
      { time: Date.UTC(2026, 11, 15, 23, 0) / 1000, open: 2, high: 3, low: 1, close: 2.5 },
      { time: Date.UTC(2026, 11, 15, 23, 30) / 1000, open: 2.5, high: 4, low: 2, close: 3 },
      { time: Date.UTC(2026, 11, 16, 0, 0) / 1000, open: 3, high: 3.5, low: 2.8, close: 3.2 },
    ]);
    assert.deepEqual(plain(folded), [
      { time: Date.UTC(2026, 11, 15) / 1000, open: 2, high: 4, low: 1, close: 3 },
      { time: Date.UTC(2026, 11, 16) / 1000, open: 3, high: 3.5, low: 2.8, close: 3.2 },
    ]);
    const flat = L.liveDaily([], 1.25, todayKey, []);
    assert.deepEqual(plain(flat), [{ time: todayKey * 86400, open: 1.25, high: 1.25, low: 1.25, close: 1.25 }]);
    assert.equal(L.rangeStats(L.liveDaily([], 0, todayKey, []), pips), null);
  });
});

describe('colours', () => {
  const cases = [
    ['#abc', '#AABBCC'], ['#a1b2c3', '#A1B2C3'], [' #FFF ', '#FFFFFF'], ['red', '#E8ECF3'], ['#abcd', '#E8ECF3'],
    ['#12345g', '#E8ECF3'], ['', '#E8ECF3'], [null, '#E8ECF3'], ['#fff;background:url(x)', '#E8ECF3'], [123, '#E8ECF3'],
  ];
  for (const [input, want] of cases) test(`${JSON.stringify(input)} -> ${want}`, () => assert.equal(L.normalizeColor(input), want));
});

describe('the stored record', () => {
  test('nothing stored (or unreadable storage) gives the defaults', () => {
    const d = L.readRecord(memoryStorage());
    assert.equal(d.version, 6);
    assert.deepEqual([d.countdownVisible, d.pnlVisible, d.rangeVisible, d.priceVisible, d.periodVisible], [true, true, true, false, false]);
    assert.deepEqual([d.priceFontSize, d.rangeZoom, d.pnlZoom, d.countdown.zoom, d.periodZoom], [72, 1.5, 1.2, 1, 1]);
    assert.deepEqual([d.countdown.style, d.periodStyle, d.periodSpan, d.bigTimeMode], ['05', '11', 'day', 'market']);
    assert.deepEqual([d.bigEquityColor, d.bigTimeColor], ['#E8ECF3', '#E8ECF3']);
    const broken = { getItem: () => { throw new Error('denied'); } };
    assert.deepEqual(plain(L.readRecord(broken)), plain(d));
    assert.deepEqual(plain(L.readRecord(memoryStorage({ [L.KEY]: '{not json' }))), plain(d));
  });

  // stored under, text, then what the record holds for the countdown, P/L and range places
  const migrations = [
    ['v5 keeps visibility and the P/L place; countdown and range take their defaults', 'zolt_chart_overlays_v5',
      { version: 5, countdownVisible: false, rangeVisible: false, pnl: { left: '300px', top: '90px' },
        countdown: { left: '10px', top: '10px', style: '08', zoom: 1.4 }, range: { left: '5px', top: '5px' } },
      { countdownVisible: false, rangeVisible: false, countdown: { left: null, top: null, style: '08', zoom: 1.4 },
        pnl: { left: '300px', top: '90px' }, range: { left: null, top: null } }],
    ['v3 drops the P/L place too', 'zolt_chart_overlays_v3',
      { version: 3, pnl: { left: '300px', top: '90px' } },
      { countdownVisible: true, rangeVisible: true, countdown: { left: null, top: null, style: '05', zoom: 1 },
        pnl: { left: null, top: null }, range: { left: null, top: null } }],
    ['v6 keeps every place', 'zolt_chart_overlays_v6',
      { version: 6, countdown: { left: '20px', top: '30px', style: '02', zoom: 9 }, pnl: { left: '1px', top: '2px' }, range: { left: '40.5px', top: '50%' } },
      { countdownVisible: true, rangeVisible: true, countdown: { left: '20px', top: '30px', style: '02', zoom: 2 },
        pnl: { left: '1px', top: '2px' }, range: { left: '40.5px', top: '50%' } }],
  ];
  for (const [name, key, stored, want] of migrations) {
    test(name, () => {
      const got = L.readRecordFrom(memoryStorage({ [key]: JSON.stringify(stored) }));
      assert.equal(got.source, key);
      assert.equal(got.record.version, 6);
      const r = got.record;
      assert.deepEqual(plain({ countdownVisible: r.countdownVisible, rangeVisible: r.rangeVisible, countdown: r.countdown, pnl: r.pnl, range: r.range }), want);
    });
  }

  test('the newest older record wins, and a version-6 record wins over all', () => {
    const s = { zolt_chart_overlays_v4: JSON.stringify({ version: 4, priceVisible: true }), zolt_chart_overlays_v5: JSON.stringify({ version: 5, bigPnlVisible: true }) };
    const older = L.readRecordFrom(memoryStorage(s));
    assert.equal(older.source, 'zolt_chart_overlays_v5');
    assert.deepEqual([older.record.bigPnlVisible, older.record.priceVisible], [true, false]);
    const now = L.readRecordFrom(memoryStorage({ ...s, [L.KEY]: JSON.stringify({ periodVisible: true, pnl: { left: '7px', top: '8px' } }) }));
    assert.equal(now.source, L.KEY);
    assert.deepEqual([now.record.periodVisible, now.record.bigPnlVisible, now.record.pnl.left], [true, false, '7px']);
  });

  // A stored place reaches a style only in the form "<digits>px" or "<digits>%".
  const places = [
    ['312px', '312px'], ['42%', '42%'], ['12.5px', '12.5px'], ['0px', '0px'],
    ['-5px', null], ['12', null], ['12em', null], ['calc(100% - 2px)', null], ['10px;color:red', null], [' 10px', null],
    ['1e3px', null], [42, null], [null, null], ['.5px', null],
  ];
  for (const [stored, want] of places) {
    test(`a place stored as ${JSON.stringify(stored)} reads ${want}`, () => {
      const r = L.readRecord(memoryStorage({ [L.KEY]: JSON.stringify({ version: 6, price: { left: stored, top: stored }, countdown: { left: stored, top: '5px' } }) }));
      assert.equal(r.price.left, want);
      assert.equal(r.price.top, want);
      assert.equal(r.countdown.left, want);
    });
  }

  test('sizes, zooms, modes and colours are brought into range', () => {
    const r = L.readRecord(memoryStorage({ [L.KEY]: JSON.stringify({
      version: 6, priceFontSize: 500, bigPnlFontSize: 3, bigEquity: { fontSize: 100, color: '#0f0' }, bigTimeColor: 'javascript:x',
      bigTimeMode: 'utc', rangeZoom: 0.1, pnlZoom: '1.5', periodZoom: 'x', periodSpan: 'year', period: { span: 'week' },
      countdown: { style: '99' }, periodStyle: '03',
    }) }));
    assert.deepEqual([r.priceFontSize, r.bigPnlFontSize, r.bigEquityFontSize, r.price.fontSize], [180, 28, 100, 180]);
    assert.deepEqual([r.bigEquityColor, r.bigEquity.color, r.bigTimeColor], ['#00FF00', '#00FF00', '#E8ECF3']);
    assert.deepEqual([r.bigTimeMode, r.rangeZoom, r.pnlZoom, r.periodZoom, r.periodSpan], ['market', 0.85, 1.5, 1, 'week']);
    assert.deepEqual([r.countdown.style, r.periodStyle, r.period.style], ['05', '03', '03']);
  });

  test('the style keys beside the record count when it names only the first style', () => {
    const side = { 'zolt-countdown-fui': '12', 'zolt-period-pnl-fui': '07' };
    const first = L.readRecord(memoryStorage({ ...side, [L.KEY]: JSON.stringify({ countdown: { style: '01' }, periodStyle: '01' }) }));
    assert.deepEqual([first.countdown.style, first.periodStyle], ['12', '07']);
    const own = L.readRecord(memoryStorage({ ...side, [L.KEY]: JSON.stringify({ countdown: { style: '03' }, periodStyle: '04' }) }));
    assert.deepEqual([own.countdown.style, own.periodStyle], ['03', '04']);
    const junk = L.readRecord(memoryStorage({ 'zolt-countdown-fui': 'zz', [L.KEY]: JSON.stringify({ countdown: { style: '01' } }) }));
    assert.equal(junk.countdown.style, '01');
  });
});

describe('period P/L display', () => {
  const snap = { ready: true, day: -12.5, week: 40, month: 0 };
  const cases = [
    // span, label, money, meta, class, fill, tick colour
    ['day', '当日盈亏', '-12.50', 'USD DAY', 'is-loss', 12.5 / 40, '#3ddc97'],
    ['week', '本周盈亏', '+40.00', 'USD WEEK', 'is-profit', 1, '#ff4d4f'],
    ['month', '本月盈亏', '0.00', 'USD MONTH', '', 0, '#ff4d4f'],
    ['year', '当日盈亏', '-12.50', 'USD DAY', 'is-loss', 12.5 / 40, '#3ddc97'],
  ];
  for (const [span, label, money, meta, cls, fill, tick] of cases) {
    test(span, () => {
      const d = L.periodDisplay(snap, span);
      assert.deepEqual([d.label, d.money, d.meta, d.cls, d.fill, d.tickColor], [label, money, meta, cls, fill, tick]);
    });
  }
  test('a snapshot that is not ready, or none, reads unknown', () => {
    for (const s of [null, { ready: false, day: 5 }, { ready: true, day: 'x' }]) {
      const d = L.periodDisplay(s, 'day');
      assert.deepEqual([d.money, d.meta, d.cls], ['—', 'USD —', '']);
    }
  });
  test('the register shows the cents of the absolute value; small figures fill against 1', () => {
    assert.equal(L.periodDisplay({ ready: true, day: -3.05, week: 0, month: 0 }, 'day').binary, '0000101');
    assert.equal(L.periodDisplay({ ready: true, day: 0.5, week: 0, month: 0 }, 'day').fill, 0.5);
  });
});

describe('front order and clamping', () => {
  test('other chart floats stack from 32 to 48, then drop back', () => {
    assert.deepEqual(plain(L.otherFloatZ([])), { z: 32, reset: false });
    assert.deepEqual(plain(L.otherFloatZ([32, 40, NaN])), { z: 41, reset: false });
    assert.deepEqual(plain(L.otherFloatZ([47])), { z: 48, reset: true });
    assert.deepEqual(plain(L.otherFloatZ([48, 20])), { z: 48, reset: true });
  });
  test('soft limits first, the container box wins', () => {
    const soft = { minLeft: 2, maxLeft: 700, minTop: 2, maxTop: 500 };
    const box = { width: 800, height: 600 };
    assert.deepEqual(plain(L.clampBox(-50, 900, 100, 50, soft, box)), { left: 2, top: 500 });
    assert.deepEqual(plain(L.clampBox(750, 10, 100, 50, { ...soft, maxLeft: 760 }, box)), { left: 700, top: 10 });
    assert.deepEqual(plain(L.clampBox(10, 10, 900, 50, null, box)), { left: 0, top: 10 });
  });

  // A float as measured: its style place, its drawn box (here the place times its zoom, moved by
  // `off` where a margin shifts it), its size on screen and the chart's soft limits.
  const PLOT = { width: 800, height: 600 };
  const SOFT = { minLeft: 2, maxLeft: 640, minTop: 2, maxTop: 520 };
  function fl({ name = 'f', left, top, w = 100, h = 50, z = 1, off = [0, 0], soft = null, shown = true, percent = false }) {
    return { name, shown, percent, left, top, z, w, h, soft, scale: z, box: { left: left * z + off[0], top: top * z + off[1], width: w, height: h } };
  }
  const placeOf = (f) => [f.left, f.top];

  test('each float is kept inside the plot, its drawn box pushed back last', () => {
    const cases = [
      // [what, float, expected style place]
      ['inside: stays', fl({ left: 100, top: 100, soft: SOFT }), [100, 100]],
      ['past the soft limits: held at them', fl({ left: 750, top: -20, soft: SOFT }), [640, 2]],
      ['no soft limits: the container bounds it', fl({ left: -30, top: 580 }), [0, 550]],
      ['wider than the plot: at its left edge', fl({ left: 40, top: 10, w: 900 }), [0, 10]],
      ['a margin keeps the drawn box out: pushed back by it', fl({ left: 690, top: 10, off: [20, 0] }), [680, 10]],
      ['zoomed twice: the place is in its own pixels', fl({ left: 390, top: 10, w: 100, h: 40, z: 2 }), [350, 10]],
      ['hidden: left alone', fl({ left: -30, top: 900, shown: false }), [-30, 900]],
      ['a percentage place: left alone', fl({ left: 95, top: 95, percent: true }), [95, 95]],
      ['no place: left alone', fl({ left: NaN, top: 20 }), [NaN, 20]],
    ];
    for (const [what, f, want] of cases) {
      assert.deepEqual(placeOf(L.clampFloat(f, PLOT)), want, what);
      assert.deepEqual(placeOf(L.clampFloats(PLOT, [f], null)[0]), want, `${what} (all floats)`);
    }
    const moved = L.clampFloat(fl({ left: 750, top: 10, soft: SOFT }), PLOT);
    assert.deepEqual([moved.box.left, moved.box.top], [640, 10], 'the drawn box follows the place');
  });

  test('a period float never placed moves under the range float it covers on the left side', () => {
    const range = (left = 14, top = 48, shown = true) => fl({ name: 'range', left, top, w: 200, h: 60, shown });
    const period = (left = 16, top = 72) => fl({ name: 'period', left, top, w: 180, h: 80 });
    const LIFT = { float: 'period', below: 'range' };
    const cases = [
      // [what, range, period, lift, expected period place]
      ['covers it: 10 px under it', range(), period(), LIFT, [16, 118]],
      ['placed by the user: stays', range(), period(), null, [16, 72]],
      ['the range float hidden: stays', range(14, 48, false), period(), LIFT, [16, 72]],
      ['on the right side: stays', range(300, 48), period(380, 72), LIFT, [380, 72]],
      ['barely touching it: stays', range(), period(16, 90), LIFT, [16, 90]],
      ['no room under it: kept inside the plot', range(14, 500), period(16, 520), LIFT, [16, 520]],
    ];
    for (const [what, r, p, lift, want] of cases) {
      const out = L.clampFloats(PLOT, [r, p], lift);
      assert.deepEqual(placeOf(out[1]), want, what);
      assert.deepEqual(placeOf(out[0]), [r.left, r.top], `${what}: the range float stays`);
    }
  });
});
