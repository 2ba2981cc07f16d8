// The built-in strategy library: the one-position experts and DualMaEA driven through scripted bars
// against a worker-like strategy interface, the library's shared measures, and the package index.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { loadPackage, createStrategyApi, readManifest, STRATEGIES } = require('./strategy-double.js');

const plain = (value) => JSON.parse(JSON.stringify(value));

// The library alone, in its own worker-like global.
function loadLibrary() {
  const context = vm.createContext({});
  context.self = context;
  const file = path.join(STRATEGIES, 'lib', 'single-trade-base.js');
  vm.runInContext(fs.readFileSync(file, 'utf8'), context, { filename: file });
  return context.ST;
}
const ST = loadLibrary();

// ---- scripted bars ----

const T0 = 1767225600; // 2026-01-01 00:00 UTC
const STEP = 900;
const r = (x) => Math.round(x * 1000) / 1000;
function bar(i, o, h, l, c) { return { time: T0 + i * STEP, open: r(o), high: r(h), low: r(l), close: r(c) }; }
// Bars along a path of closes (linear between the given [index, close] points): each bar opens
// half-way from the previous close, wicks 0.3 beyond its body, so a turn of the path is a strict swing.
function walk(points) {
  const closes = [];
  for (let k = 0; k < points.length - 1; k++) {
    const [i0, c0] = points[k], [i1, c1] = points[k + 1];
    for (let i = i0; i < i1; i++) closes[i] = c0 + ((c1 - c0) * (i - i0)) / (i1 - i0);
  }
  const [iz, cz] = points[points.length - 1];
  closes[iz] = cz;
  return closes.map((c, i) => {
    const o = i ? (closes[i - 1] + c) / 2 : c;
    return bar(i, o, Math.max(o, c) + 0.3, Math.min(o, c) - 0.3, c);
  });
}
// `count` bars at `price` with the given half range (no body), then the given [o, h, l, c] bars.
function flat(count, extra = [], half = 0.3, price = 2000) {
  const out = [];
  for (let i = 0; i < count; i++) out.push(bar(i, price, price + half, price - half, price));
  extra.forEach(([o, h, l, c], k) => out.push(bar(count + k, o, h, l, c)));
  return out;
}
// The same market upside down around 2000 (highs become lows): a buy series becomes a sell one.
function mirror(bars) {
  const f = (x) => r(4000 - x);
  return bars.map((b) => ({ time: b.time, open: f(b.open), high: f(b.low), low: f(b.high), close: f(b.close) }));
}
function append(bars, ohlc) { const [o, h, l, c] = ohlc; return bars.concat([bar(bars.length, o, h, l, c)]); }

const ZIGZAG = [[0, 2000], [10, 2010], [17, 2002], [25, 2012], [32, 2004]];
const S = {
  bosUp: walk([...ZIGZAG, [40, 2011], [41, 2014]]),
  sweepHigh: append(walk([...ZIGZAG, [40, 2010]]), [2010, 2013, 2009.7, 2010.5]),
  orderBlock: flat(30, [[2001, 2001.2, 1999.5, 2000], [2000, 2004.2, 1999.9, 2004], [2003, 2003.1, 2000.4, 2000.5]]),
  breaker: flat(30, [[2001, 2001.2, 1999.5, 2000], [2000, 2004.2, 1999.9, 2004], [2004, 2004.1, 2003.4, 2003.5],
    [2003.5, 2003.6, 1997.9, 1998], [1998, 2000.6, 1997.9, 2000.5]]),
  fvgUp: flat(20, [[2000, 2002.1, 1999.9, 2002], [2002.2, 2003.2, 2002, 2003]]),
  pullback: walk([[0, 2000], [10, 2010], [19, 2002], [28, 2012], [37, 2004], [46, 2011], [47, 2014], [48, 2010], [49, 2007], [50, 2006.5]]),
  wideBreakout: flat(25, [[2000, 2001.6, 1999.9, 2001.5]], 1),
  narrowBreakout: flat(25, [[2000, 2001.6, 1999.9, 2001.5]], 0.3),
  superTrend: flat(12, [[2000, 2010, 1999.95, 2010]], 0.05),
  bollinger: flat(0, [...Array.from({ length: 20 }, (_, i) => { const c = i % 2 ? 2001 : 1999; return [c, c + 0.2, c - 0.2, c]; }), [2000, 2010.2, 1999.9, 2010]]),
  vwapLow: flat(50, [[2000, 2000.1, 1995.9, 1996]]),
  keltnerLow: flat(30, [[2000, 2000.1, 1995.9, 1996]], 1),
  supplyDemand: flat(10, [[2000, 2001, 1999.5, 2000.5], [2000.5, 2002.2, 2000.4, 2002], [2002, 2003.2, 2001.9, 2003], [2003, 2003.1, 1999.9, 2000]]),
  pinAtLow: append(walk([[0, 2010], [10, 2000], [20, 2010], [28, 2002]]), [2002, 2002.4, 1999.5, 2002.3]),
  pinAway: append(flat(30, [], 0.3, 2002), [2002, 2002.4, 1999.5, 2002.3]),
  breakRetest: flat(25, [[2000, 2002.2, 1999.9, 2002], [2002, 2002.7, 2001.9, 2002.5], [2002.5, 2002.6, 2000.2, 2001]]),
  spring: flat(22, [[2000, 2000.6, 1998, 2000.5], [2000.5, 2001.1, 2000.4, 2001]]),
  orbUp: flat(10, [[2000, 2001.1, 1999.9, 2001]]),
  rising: walk([[0, 2000], [40, 2030]]),
  flat: flat(220),
};

// ---- the experts ----

// folder, id, magic, timeframe, order comment
const SINGLE_TRADE = [
  ['SmcMarketStructure', 'smc-structure', 91001, 'M15', 'SMC Market Structure'],
  ['SmcLiquiditySweep', 'smc-liquidity-sweep', 91002, 'M15', 'SMC Liquidity Sweep'],
  ['SmcOrderBlock', 'smc-order-block', 91003, 'M15', 'SMC Order Block'],
  ['SmcFvg', 'smc-fvg', 91004, 'M15', 'SMC FVG'],
  ['SmcPremiumDiscount', 'smc-premium-discount', 91005, 'M15', 'SMC Premium Discount'],
  ['SmcKillZone', 'smc-kill-zone', 91006, 'M15', 'SMC Kill Zone'],
  ['SmcBreaker', 'smc-breaker', 91007, 'M15', 'SMC Breaker'],
  ['SmcOte', 'smc-ote', 91008, 'M15', 'SMC OTE'],
  ['TurtleDonchian', 'turtle-donchian', 92001, 'M15', 'Turtle Donchian'],
  ['TripleMaFilter', 'triple-ma', 92002, 'M5', 'Triple MA Filter'],
  ['DonchianAtr', 'donchian-atr', 92003, 'M15', 'Donchian ATR'],
  ['SuperTrendEa', 'super-trend', 92004, 'M15', 'SuperTrend'],
  ['RsiTrendFilter', 'rsi-trend-filter', 93001, 'M15', 'RSI Trend Filter'],
  ['BollingerRsi', 'bollinger-rsi', 93002, 'M15', 'Bollinger RSI'],
  ['VwapReversion', 'vwap-reversion', 93003, 'M5', 'VWAP Reversion'],
  ['KeltnerReversal', 'keltner-reversal', 93004, 'M15', 'Keltner Reversal'],
  ['SmcLite', 'smc-lite', 94001, 'M15', 'SMC Lite'],
  ['SupplyDemand', 'supply-demand', 94002, 'M15', 'Supply Demand'],
  ['PinBarEngulfing', 'pin-bar-engulfing', 94003, 'M15', 'Pin Bar Engulfing'],
  ['BreakRetest', 'break-retest', 94004, 'M15', 'Break Retest'],
  ['WyckoffSpring', 'wyckoff-spring', 94005, 'M15', 'Wyckoff Spring'],
  ['LondonOrb', 'london-orb', 95001, 'M15', 'London ORB'],
  ['NyOrb', 'ny-orb', 95002, 'M5', 'NY ORB'],
  ['IctKillZone', 'ict-kill-zone', 95003, 'M15', 'ICT Kill Zone'],
];
const COMMENT = Object.fromEntries(SINGLE_TRADE.map(([dir, , , , tag]) => [dir, tag]));
COMMENT.DualMaEA = 'ZOLT:DualMaEA';

// A local time inside every expert's default window but New York's (which gets its own).
const MORNING = new Date(2026, 0, 5, 9, 0, 0);
const AFTERNOON = new Date(2026, 0, 5, 15, 0, 0);
const TRIPLE_UP = { 20: 1995, 50: 1990, 200: 1980 };

// Loads a package and starts it on a scripted interface; `pass()` runs one timer period.
async function start(dir, opts = {}) {
  const clock = { local: opts.local || (dir === 'NyOrb' ? AFTERNOON : MORNING) };
  const pkg = loadPackage('experts/' + dir, { clock });
  const { api, rec, state } = createStrategyApi(pkg.manifest, opts);
  const init = await pkg.ea.OnInit(api);
  return { ...pkg, api, rec, state, clock, init, pass: () => pkg.ea.OnTime(api) };
}

const msgs = (rec, level) => rec.logs.filter((l) => l.level === level).map((l) => l.msg);
const callsOf = (rec, name) => rec.calls.filter((c) => c[0] === name);
const nextBar = (bars) => append(bars, [2000, 2000.3, 1999.7, 2000]);

describe('every built-in expert trades its own signal and nothing else', () => {
  // folder, bars, side, more of the interface's state
  const SIGNALS = [
    ['SmcMarketStructure', S.bosUp, 'buy'],
    ['SmcMarketStructure', mirror(S.bosUp), 'sell'],
    ['SmcLiquiditySweep', S.sweepHigh, 'sell'],
    ['SmcOrderBlock', S.orderBlock, 'buy'],
    ['SmcFvg', S.fvgUp, 'buy'],
    ['SmcFvg', mirror(S.fvgUp), 'sell'],
    ['SmcPremiumDiscount', S.pullback, 'buy'],
    ['SmcPremiumDiscount', mirror(S.pullback), 'sell'],
    ['SmcKillZone', S.bosUp, 'buy'],
    ['SmcBreaker', S.orderBlock, 'buy'], // a block never broken: its own side
    ['SmcBreaker', S.breaker, 'buy'], // a close inside the block gives the block, though a close ran through it before
    ['SmcOte', S.pullback, 'buy'],
    ['SmcOte', mirror(S.pullback), 'sell'],
    ['TurtleDonchian', S.wideBreakout, 'buy'],
    ['TurtleDonchian', mirror(S.wideBreakout), 'sell'],
    ['TripleMaFilter', S.flat, 'buy', { ma: TRIPLE_UP }],
    ['DonchianAtr', S.wideBreakout, 'buy'],
    ['SuperTrendEa', S.superTrend, 'buy'],
    ['RsiTrendFilter', S.flat, 'buy', { ma: { 200: 1990 }, rsi: 30 }],
    ['BollingerRsi', S.bollinger, 'buy', { rsi: 60 }],
    ['VwapReversion', S.vwapLow, 'buy'],
    ['KeltnerReversal', S.keltnerLow, 'buy'],
    ['SmcLite', S.bosUp, 'buy'],
    ['SupplyDemand', S.supplyDemand, 'buy'],
    ['PinBarEngulfing', S.pinAtLow, 'buy'],
    ['PinBarEngulfing', S.pinAway, 'buy', { inputs: { AtSwing: 0 } }],
    ['BreakRetest', S.breakRetest, 'buy'],
    ['WyckoffSpring', S.spring, 'buy'],
    ['LondonOrb', S.orbUp, 'buy'],
    ['NyOrb', S.orbUp, 'buy'],
    ['IctKillZone', S.sweepHigh, 'sell'], // the sweep comes first
    ['IctKillZone', S.bosUp, 'buy'], // no sweep: the structure
    ['DualMaEA', S.rising, 'buy'],
  ];
  for (const [dir, bars, side, extra] of SIGNALS) {
    test(`${dir} ${side}s`, async () => {
      const run = await start(dir, { bars, ...extra });
      await run.pass();
      const price = bars[bars.length - 1].close; // the scripted ask and bid
      assert.deepEqual(run.rec.orders, [{
        side, symbol: 'XAUUSD', lots: 0.01, price, slPoints: 500, tpPoints: 1000,
        comment: COMMENT[dir], magic: run.manifest.magic,
      }]);
      assert.deepEqual(msgs(run.rec, 'error').concat(msgs(run.rec, 'warn')), []);
    });
  }

  // Near misses: the shape of a signal without the condition that makes it one.
  const QUIET = [
    ['SmcPremiumDiscount', S.bosUp], // the break itself is in the premium half
    ['SmcOte', S.bosUp], // no retracement yet
    ['DonchianAtr', S.narrowBreakout], // a breakout without the range the filter asks for
    ['PinBarEngulfing', S.pinAway], // a pin bar far from any swing
    ['RsiTrendFilter', S.flat, { ma: { 200: 1990 }, rsi: 0 }], // an RSI of 0 is no reading
    ['DualMaEA', mirror(S.rising)], // long only
  ];
  for (const [dir, bars, extra] of QUIET) {
    test(`${dir} stays out of a near miss`, async () => {
      const run = await start(dir, { bars, ...extra });
      await run.pass();
      assert.deepEqual(run.rec.orders, []);
    });
  }

  test('a flat market opens nothing, whichever expert', async () => {
    for (const dir of [...SINGLE_TRADE.map((row) => row[0]), 'DualMaEA']) {
      const run = await start(dir, { bars: S.flat, ma: { 20: 2000, 50: 2000, 200: 2000 } });
      await run.pass();
      assert.deepEqual(run.rec.orders, [], dir);
    }
  });
});

describe('the one-position expert', () => {
  test('starts its timer and says so, and on stop kills it and clears its drawing', async () => {
    const run = await start('TripleMaFilter', { bars: S.flat, inputs: { TimerSec: 5 } });
    assert.equal(run.init, 0);
    assert.deepEqual(run.rec.timer, [['set', 5]]);
    assert.deepEqual(msgs(run.rec, 'print'), ['三均线过滤 已启动 | 一单一结 | 手数=0.01 SL=500 TP=1000']);
    await run.ea.OnDeinit(run.api, 0);
    assert.deepEqual(run.rec.timer, [['set', 5], ['kill']]);
    assert.equal(run.rec.chartClears, 1);
    assert.equal(msgs(run.rec, 'print').at(-1), '三均线过滤 已停止');
  });

  test('holds one position: no order while it is open, a note when it is gone, then trades again', async () => {
    const run = await start('TripleMaFilter', { bars: S.flat, ma: TRIPLE_UP });
    await run.pass();
    assert.equal(run.rec.orders.length, 1);
    assert.deepEqual(callsOf(run.rec, 'copyRates'), [['copyRates', 'XAUUSD', 'M5', 200]]);
    assert.deepEqual(callsOf(run.rec, 'positionsTotal')[0], ['positionsTotal', 'XAUUSD', 92002]);

    run.state.bars = nextBar(run.state.bars);
    await run.pass();
    assert.equal(run.rec.orders.length, 1, 'a position is open');
    assert.equal(callsOf(run.rec, 'copyRates').length, 1, 'with a position no bars are fetched');

    run.state.positions = 0; // closed at its stop
    run.state.bars = nextBar(run.state.bars);
    await run.pass();
    assert.ok(msgs(run.rec, 'print').includes('[平仓] 三均线过滤 持仓已了结（SL/TP 或手动平仓）'));
    assert.equal(run.rec.orders.length, 2);
  });

  test('reads its bars on the signal timeframe input', async () => {
    const run = await start('TripleMaFilter', { bars: S.flat, inputs: { SignalTimeframe: 'H1' } });
    await run.pass();
    assert.deepEqual(callsOf(run.rec, 'copyRates'), [['copyRates', 'XAUUSD', 'H1', 200]]);
    assert.equal(callsOf(run.rec, 'iMA')[0][2], 'H1');
  });

  // order result (or thrown error), log level, line
  const OUTCOMES = [
    [{ ok: false, error: '资金不足' }, 'error', '[信号] 开多失败: 资金不足'],
    [{ ok: false, message: 'market closed' }, 'error', '[信号] 开多失败: market closed'],
    [{ ok: false }, 'error', '[信号] 开多失败: 未知错误'],
    [{ ok: false, unknown: true, error: '订单结果未知，正在同步确认' }, 'warn', '[信号] 开多结果未知: 订单结果未知，正在同步确认'],
    [new Error('通道已关闭'), 'error', '[信号] 开多异常: 通道已关闭'],
  ];
  for (const [outcome, level, line] of OUTCOMES) {
    test(`an order that ends "${line}" is not sent again on the same bar`, async () => {
      const run = await start('TripleMaFilter', { bars: S.flat, ma: TRIPLE_UP });
      if (outcome instanceof Error) run.api.trade.buy = async (o) => { run.rec.orders.push({ side: 'buy', ...o }); throw outcome; };
      else run.state.orderResult = outcome;
      await run.pass();
      await run.pass();
      assert.equal(run.rec.orders.length, 1);
      assert.deepEqual(msgs(run.rec, level), [line]);
      if (level === 'warn') assert.deepEqual(msgs(run.rec, 'error'), [], 'an unknown outcome is not called a failure');

      run.state.bars = nextBar(run.state.bars);
      await run.pass();
      assert.equal(run.rec.orders.length, 2, 'the next bar is a new try');
    });
  }

  test('with a stop or target of 0 points it never opens and warns on every signal', async () => {
    for (const [inputs, ma, side] of [
      [{ SlPoints: 0 }, TRIPLE_UP, '开多'],
      [{ TpPoints: 0 }, { 20: 2005, 50: 2010, 200: 2020 }, '开空'],
    ]) {
      const run = await start('TripleMaFilter', { bars: S.flat, ma, inputs });
      await run.pass();
      await run.pass(); // the same bar: no second signal
      run.state.bars = nextBar(run.state.bars);
      await run.pass();
      assert.deepEqual(run.rec.orders, []);
      assert.deepEqual(msgs(run.rec, 'warn'), [`${side}取消：SL/TP 必须大于 0`, `${side}取消：SL/TP 必须大于 0`]);
    }
  });

  test('a position count it cannot trust skips the pass instead of reading as flat', async () => {
    for (const [answer, reason] of [
      [new Error('持仓查询失败'), '持仓查询失败'],
      [undefined, '持仓查询失败'],
      ['n/a', '持仓查询失败'],
    ]) {
      const run = await start('TripleMaFilter', { bars: S.flat, ma: TRIPLE_UP, positions: answer });
      await run.pass();
      assert.deepEqual(run.rec.orders, []);
      assert.deepEqual(callsOf(run.rec, 'copyRates'), [], 'no bars are read');
      assert.deepEqual(msgs(run.rec, 'warn'), [`[持仓] 三均线过滤 持仓查询失败，本轮跳过：${reason}`]);
    }
  });

  test('a tick and a timer period arriving together open one order', async () => {
    const run = await start('TripleMaFilter', { bars: S.flat, ma: TRIPLE_UP });
    await Promise.all([run.ea.OnTick(run.api), run.ea.OnTime(run.api), run.ea.OnTick(run.api)]);
    assert.equal(run.rec.orders.length, 1);
  });

  test('Triple MA never trades on an average of 0 (no data)', async () => {
    for (const [label, extra] of [
      ['fast 0', { ma: { 20: 0, 50: 1990, 200: 1980 } }],
      ['slow 0', { ma: { 20: 1995, 50: 0, 200: 1980 } }],
      ['trend 0', { ma: { 20: 1995, 50: 1990, 200: 0 } }],
      ['fast period 0', { ma: { 0: 1995, 50: 1990, 200: 1980 }, inputs: { FastPeriod: 0 } }],
    ]) {
      const run = await start('TripleMaFilter', { bars: S.flat, ...extra });
      await run.pass();
      assert.deepEqual(run.rec.orders, [], label);
    }
  });

  test('London ORB trades inside 08:00-12:00 local time, both ends included', async () => {
    for (const [h, m, s, trades] of [[8, 0, 0, true], [12, 0, 0, true], [12, 0, 1, false], [7, 59, 59, false]]) {
      const run = await start('LondonOrb', { bars: S.orbUp, local: new Date(2026, 0, 5, h, m, s) });
      await run.pass();
      assert.equal(run.rec.orders.length, trades ? 1 : 0, `${h}:${m}:${s}`);
    }
  });
});

describe('DualMaEA', () => {
  test('reads its averages from the WebAssembly interface and logs its start and stop', async () => {
    const run = await start('DualMaEA', { bars: S.rising });
    assert.equal(run.init, 0);
    assert.deepEqual(run.rec.timer, [['set', 1]]);
    assert.deepEqual(msgs(run.rec, 'print'), ['DualMaEA 初始化, api.inputs.TimerSec=1']);
    await run.pass();
    assert.deepEqual(callsOf(run.rec, 'wasm.iMA'), [
      ['wasm.iMA', 'XAUUSD', 'M5', 10, 'SMA', 0],
      ['wasm.iMA', 'XAUUSD', 'M5', 30, 'SMA', 0],
    ]);
    assert.match(msgs(run.rec, 'print')[1], /^\[信号\] 金叉开多 fast=\S+ slow=\S+ ask=2030$/);
    await run.ea.OnDeinit(run.api, 2);
    assert.deepEqual(run.rec.timer.at(-1), ['kill']);
    assert.equal(msgs(run.rec, 'print').at(-1), 'DualMaEA 停止, reason=2');
  });

  test('opens only without a position and skips a pass whose position query fails', async () => {
    const held = await start('DualMaEA', { bars: S.rising, positions: 1 });
    await held.pass();
    assert.deepEqual(held.rec.orders, []);
    const blind = await start('DualMaEA', { bars: S.rising, positions: new Error('持仓查询失败') });
    await blind.pass();
    assert.deepEqual(blind.rec.orders, []);
    assert.deepEqual(msgs(blind.rec, 'warn'), ['[持仓] DualMaEA 持仓查询失败，本轮跳过：持仓查询失败']);
  });

  test('needs the ask above the fast average', async () => {
    const run = await start('DualMaEA', { bars: S.rising, ask: 2010 });
    await run.pass();
    assert.deepEqual(run.rec.orders, []);
  });
});

describe('library measures', () => {
  test('swing points are strict: two equal highs are neither a swing of the other', () => {
    const peaks = (h1, h2) => {
      const highs = [1, 2, 3, h1, 3, 2, 3, h2, 3, 2, 1].map((h) => 2000 + h);
      return plain(ST.swingPoints(highs.map((h, i) => bar(i, h - 0.5, h, h - 1, h - 0.5)), 2, 2).highs).map((p) => p.idx);
    };
    assert.deepEqual(peaks(5, 5), [3, 7]); // apart: both count
    const twin = [1, 2, 3, 5, 5, 3, 2, 1].map((h, i) => bar(i, 2000, 2000 + h, 1990, 2000));
    assert.deepEqual(plain(ST.swingPoints(twin, 2, 2).highs), []);
    const lows = [5, 4, 3, 1, 1, 3, 4, 5].map((l, i) => bar(i, 2010, 2020, 2000 + l, 2010));
    assert.deepEqual(plain(ST.swingPoints(lows, 2, 2).lows), []);
    const single = [1, 2, 3, 5, 4, 3, 2, 1].map((h, i) => bar(i, 2000, 2000 + h, 1990, 2000));
    assert.deepEqual(plain(ST.swingPoints(single, 2, 2).highs), [{ idx: 3, price: 2005, time: T0 + 3 * STEP }]);
  });

  test('wall-clock windows', () => {
    const at = (h, m, s = 0) => new Date(2026, 0, 5, h, m, s);
    for (const [start, end, now, inside] of [
      ['08:00', '12:00', at(12, 0, 0), true],
      ['08:00', '12:00', at(12, 0, 1), false],
      ['8:00', '12:00:30', at(12, 0, 30), true],
      ['22:00', '02:00', at(23, 30), true],
      ['22:00', '02:00', at(2, 0), true],
      ['22:00', '02:00', at(12, 0), false],
      ['20:00', '24:00', at(23, 59, 59), true],
      [' 08:00 ', '12:00', at(7, 0), false], // blanks do not matter
      ['8h', '12:00', at(3, 0), true], // not a time of day: no filter
      ['25:00', '12:00', at(3, 0), true],
      ['', '12:00', at(3, 0), true],
    ]) assert.equal(ST.inWallWindow(start, end, now), inside, `${start}-${end} ${now.toTimeString()}`);

    const utc = (h) => new Date(Date.UTC(2026, 0, 5, h, 30));
    for (const [a, b, h, inside] of [[7, 10, 7, true], [7, 10, 10, false], [22, 2, 23, true], [22, 2, 1, true], [22, 2, 2, false], ['x', 2, 5, true]]) {
      assert.equal(ST.inUtcHourRange(a, b, utc(h)), inside, `${a}-${b} ${h}h`);
    }
  });

  test('point size by name and zone bounds in either order', () => {
    for (const [symbol, point] of [['XAUUSD', 0.01], ['gold', 0.01], ['USDJPY', 0.001], ['XAUJPY', 0.01], ['BTCUSD', 0.01], ['EURUSD', 0.00001]]) {
      assert.equal(ST.pointSize(symbol), point, symbol);
    }
    assert.equal(ST.ptDelta('XAUUSD', 300), 3);
    assert.equal(ST.priceInZone(5, 6, 4), true);
    assert.equal(ST.priceInZone(6, 4, 6), true);
    assert.equal(ST.priceInZone(6.01, 6, 4), false);
  });

  test('the breaker: a close through the block gives the other side, a close inside it the block itself', () => {
    const beyond = append(S.orderBlock.slice(0, -1), [2003, 2003.1, 2002.4, 2002.5]);
    const BULL = [2001, 1999.5];      // the block's top and bottom
    const BEAR = [2000.5, 1999];      // the same block upside down
    // bars, side or null, zone, what
    for (const [bars, side, zone, what] of [
      [S.orderBlock, 'buy', BULL, 'inside a bullish block'],
      [S.breaker, 'buy', BULL, 'inside again after a close below the bottom'],
      [S.breaker.slice(0, -1), 'sell', BULL, 'a close below a bullish block\'s bottom'],
      [mirror(S.orderBlock), 'sell', BEAR, 'inside a bearish block'],
      [mirror(S.breaker), 'sell', BEAR, 'inside again after a close above the top'],
      [mirror(S.breaker.slice(0, -1)), 'buy', BEAR, 'a close above a bearish block\'s top'],
      [beyond, null, null, 'a close above a bullish block'],
    ]) {
      const got = ST.detectBreaker(bars, 40);
      assert.deepEqual(got ? [got.side, got.top, got.bottom] : null, side ? [side, ...zone] : null, what);
    }
  });

  test('ATR, Bollinger and Keltner', () => {
    const bars = flat(14, [], 1); // true range 2 each
    assert.equal(ST.atr(bars, 14), 0, 'too few bars');
    assert.equal(ST.atr(flat(15, [], 1), 14), 2);
    assert.deepEqual(plain(ST.bollinger([1, 3], 2, 2)), { mid: 2, upper: 4, lower: 0, sd: 1, width: 2 });
    const k = ST.keltner(flat(21, [], 1), 20, 1.5);
    assert.deepEqual(plain(k), { mid: 2000, upper: 2003, lower: 1997, atr: 2 });
    assert.equal(ST.vwapApprox([{ high: 3, low: 1, close: 2, volume: 3 }, { high: 6, low: 4, close: 5 }]), (2 * 3 + 5) / 4);
  });
});

describe('the package index', () => {
  const index = JSON.parse(fs.readFileSync(path.join(STRATEGIES, 'index.json'), 'utf8'));
  const bare = (name) => typeof name === 'string' && name !== '' && !/[/\\\0]|\.\./.test(name) && !/^[A-Za-z]:/.test(name);

  test('lists 27 packages, each present with a readable manifest of bare file names', () => {
    assert.equal(index.apiVersion, '1');
    assert.equal(index.plugins.length, 27);
    const ids = new Set();
    for (const entry of index.plugins) {
      const manifest = readManifest(entry.path);
      assert.equal(entry.manifest, entry.path + '/manifest.json');
      assert.equal(manifest.id, entry.id, entry.path);
      assert.match(manifest.id, /^com\.zolt\.ea\.[a-z][a-z0-9.-]*$/);
      assert.ok(!ids.has(manifest.id), 'unique id ' + manifest.id);
      ids.add(manifest.id);
      assert.match(manifest.version, /^\d+\.\d+\.\d+/);
      assert.equal(manifest.apiVersion, '1');
      assert.equal(manifest.type, 'expert');
      assert.equal(manifest.symbol, 'XAUUSD');
      assert.equal(manifest.sandbox, 'worker');
      assert.ok(bare(manifest.entry), 'entry ' + manifest.entry);
      assert.ok(fs.existsSync(path.join(STRATEGIES, entry.path, manifest.entry)), manifest.id + ' entry');
      if ('lib' in manifest) {
        assert.ok(bare(manifest.lib), 'lib ' + manifest.lib);
        assert.ok(fs.existsSync(path.join(STRATEGIES, 'lib', manifest.lib)), manifest.id + ' lib');
      }
      for (const input of manifest.inputs || []) {
        assert.ok(typeof input.name === 'string' && input.name, manifest.id + ' input name');
        assert.ok(['int', 'double', 'bool', 'string', 'enum'].includes(input.type), `${manifest.id} ${input.name} type`);
      }
    }
    for (const id of ['com.zolt.ea.dual-ma', 'com.zolt.ea.aibs-bsrz', 'com.zolt.ea.dorn-martin']) assert.ok(ids.has(id), id);
  });

  test('the one-position experts list the standard inputs first and their own after', () => {
    for (const [dir, shortId, magic, timeframe, tag] of SINGLE_TRADE) {
      const entry = index.plugins.find((p) => p.path === 'experts/' + dir);
      assert.ok(entry, dir + ' is listed');
      const manifest = readManifest(entry.path);
      assert.equal(manifest.id, 'com.zolt.ea.' + shortId);
      assert.equal(manifest.magic, magic);
      assert.equal(manifest.timeframe, timeframe);
      assert.equal(manifest.lib, 'single-trade-base.js');
      assert.deepEqual(manifest.inputs.slice(0, 7), plain(ST.standardInputs(magic, timeframe)), dir);
      assert.match(tag, /^[\x20-\x7e]+$/);
      assert.ok((tag + '#' + magic).length <= 31, tag);
    }
    assert.equal(new Set(SINGLE_TRADE.map((row) => row[4])).size, SINGLE_TRADE.length, 'tags tell the experts apart');
  });
});
