// The textbook members against the technicalindicators package on 10,000 seeded random bars, and
// the members whose definition here deliberately differs from the textbook, each difference named.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const TI = require('technicalindicators');
const { loadClassic } = require('../support/indicator-lib');
const { randomBars } = require('../support/indicator-bars');

const classic = loadClassic();
const BARS = randomBars(10000, 23);
const close = BARS.map((b) => b.close);
const high = BARS.map((b) => b.high);
const low = BARS.map((b) => b.low);
const volume = BARS.map((b) => b.volume);

// The package leaves out the warm-up: its last value stands at our last index.
function alignEnd(ours, theirs, tol, label, pick = (x) => x, share = 0.99) {
  const offset = ours.length - theirs.length;
  assert.ok(offset >= 0, `${label}: longer than the input`);
  let compared = 0;
  for (let j = 0; j < theirs.length; j++) {
    const a = ours[offset + j];
    const e = pick(theirs[j]);
    if (e === undefined || e === null || Number.isNaN(e)) continue;
    if (a === null || !(Math.abs(a - e) <= tol * Math.max(1, Math.abs(e)))) assert.fail(`${label}[${offset + j}]: ${a} against ${e}`);
    compared++;
  }
  assert.ok(compared > theirs.length * share, `${label}: compared ${compared} of ${theirs.length}`);
  return offset;
}

const TOL = 1e-9;

// ---- agreement -------------------------------------------------------------------------------

test('sma, ema and bollinger agree with technicalindicators', () => {
  for (const period of [2, 14, 50]) {
    assert.equal(alignEnd(classic.sma(close, period), TI.SMA.calculate({ period, values: close }), TOL, `sma ${period}`), period - 1);
    assert.equal(alignEnd(classic.ema(close, period), TI.EMA.calculate({ period, values: close }), TOL, `ema ${period}`), period - 1);
  }
  const bb = classic.bollinger(close, 20, 2);
  const theirs = TI.BollingerBands.calculate({ period: 20, stdDev: 2, values: close });
  alignEnd(bb.mid, theirs, TOL, 'bollinger mid', (x) => x.middle);
  alignEnd(bb.upper, theirs, TOL, 'bollinger upper', (x) => x.upper);
  alignEnd(bb.lower, theirs, TOL, 'bollinger lower', (x) => x.lower);
});

test('rsi agrees with the Wilder averages of technicalindicators (whose own RSI is rounded to 2 places)', () => {
  for (const period of [6, 14]) {
    const ours = classic.rsi(close, period);
    const gain = TI.AverageGain.calculate({ period, values: close });
    const loss = TI.AverageLoss.calculate({ period, values: close });
    const fromTheirs = gain.map((g, i) => (loss[i] === 0 ? 100 : 100 - 100 / (1 + g / loss[i])));
    assert.equal(alignEnd(ours, fromTheirs, TOL, `rsi ${period}`), period);
    alignEnd(ours, TI.RSI.calculate({ period, values: close }), 0.005 + TOL, `rsi ${period} against the rounded RSI`);
  }
});

test('the MACD line, stochastic, Williams %R, CCI, OBV and MFI agree with technicalindicators', () => {
  const macd = TI.MACD.calculate({ fastPeriod: 12, slowPeriod: 26, signalPeriod: 9, values: close, SimpleMAOscillator: false, SimpleMASignal: false });
  assert.equal(alignEnd(classic.macd(close, 12, 26, 9).macd, macd, TOL, 'macd line', (x) => x.MACD), 25);

  // their stochastic is the fast one: our smoothK of 1
  const st = TI.Stochastic.calculate({ period: 14, signalPeriod: 3, high, low, close });
  const ours = classic.stoch(BARS, 14, 3, 1);
  alignEnd(ours.k, st, TOL, 'stoch k', (x) => x.k);
  alignEnd(ours.d, st, TOL, 'stoch d', (x) => x.d);

  alignEnd(classic.williamsR(BARS, 14), TI.WilliamsR.calculate({ period: 14, high, low, close }), TOL, 'williamsR');
  alignEnd(classic.cci(BARS, 20), TI.CCI.calculate({ period: 20, high, low, close }), TOL, 'cci');
  // bars with a volume of 0 count 1 here; theirs take it as it is, so compare on positive volumes
  const vols = volume.map((v) => (v > 0 ? v : 1));
  alignEnd(classic.obv(BARS, vols), TI.OBV.calculate({ close, volume: vols }), 0, 'obv');
  // theirs rounds to 2 places and counts an unchanged typical price as negative flow (the
  // textbook, like ours, counts none): compare where no window holds an unchanged bar
  const tp = BARS.map((b) => (b.high + b.low + b.close) / 3);
  const unchanged = tp.map((x, i) => i > 0 && x === tp[i - 1]);
  const mfiTheirs = TI.MFI.calculate({ period: 14, high, low, close, volume: vols });
  const mfiOffset = close.length - mfiTheirs.length;
  const clean = mfiTheirs.map((x, j) => (unchanged.slice(j + mfiOffset - 13, j + mfiOffset + 1).some(Boolean) ? undefined : x));
  assert.ok(clean.filter((x) => x === undefined).length > 100, 'the bars hold unchanged typical prices');
  alignEnd(classic.mfi(BARS, vols, 14), clean, 0.005 + TOL, 'mfi', undefined, 0.8);
});

// ---- deliberate differences -----------------------------------------------------------------

test('ATR smooths with the EMA factor 2/(p + 1), not Wilder\'s 1/p as technicalindicators does', () => {
  const theirs = TI.ATR.calculate({ period: 14, high, low, close });
  const ours = classic.atr(BARS, 14);
  // theirs is Wilder's average of the true range from bar 1 on; ours seeds with bar 0's high - low
  const wilder = classic.rmaSkip([null, ...classic.truerange(BARS).slice(1)], 14);
  alignEnd(wilder, theirs, TOL, 'wilder atr');
  const offset = ours.length - theirs.length;
  const differ = theirs.filter((x, j) => Math.abs(ours[offset + j] - x) > 1e-6).length;
  assert.ok(differ > theirs.length * 0.9, `ours is the EMA of the range: ${differ} of ${theirs.length} differ`);
  assert.deepEqual(ours, classic.ema(classic.truerange(BARS), 14));
});

test('the MACD signal counts the line\'s warm-up as 0; technicalindicators seeds from the line itself', () => {
  const theirs = TI.MACD.calculate({ fastPeriod: 12, slowPeriod: 26, signalPeriod: 9, values: close, SimpleMAOscillator: false, SimpleMASignal: false });
  const ours = classic.macd(close, 12, 26, 9);
  const offset = close.length - theirs.length;
  // theirs has no signal before 25 + 8; ours has one from 25, pulled toward 0 by the counted zeros
  assert.equal(theirs.findIndex((x) => x.signal !== undefined) + offset, 33);
  assert.ok(ours.signal[25] !== null && ours.signal[33] !== null);
  assert.ok(Math.abs(ours.signal[33] - theirs[33 - offset].signal) > 1e-9, 'the seeds differ');
  // the zeros wash out: far enough on, both signals agree
  alignEnd(ours.signal.slice(600), theirs.slice(600 - offset), 1e-9, 'signal after the zeros wash out', (x) => x.signal);
});

test('ADX seeds its smoothed values with plain sums and moves them by (s(p - 1) + x) / p, unlike technicalindicators', () => {
  const theirs = TI.ADX.calculate({ period: 14, high, low, close });
  const ours = classic.adx(BARS, 14);
  // theirs keeps the sums at the scale of a sum (s - s/p + x); ours starts as a sum and decays to
  // the scale of a mean, so the DI ratios of the two differ in the first stretch
  const offset = close.length - theirs.length;
  assert.ok(Math.abs(ours.plusDI[offset + 1] - theirs[1].pdi) > 1e-6, 'the DI differ early on');
  assert.equal(ours.plusDI.findIndex((x) => x !== null), 14);
  assert.equal(ours.adx.findIndex((x) => x !== null), 27);
});

test('stochRsi measures partial windows of defined RSI values at the start; with full windows it is the textbook one', () => {
  const theirs = TI.StochasticRSI.calculate({ values: close, rsiPeriod: 14, stochasticPeriod: 14, kPeriod: 3, dPeriod: 3 });
  const ours = classic.stochRsi(close, 14, 14, 3, 3);
  // ours starts at 16, on windows holding fewer than 14 RSI values; theirs waits for full windows
  assert.equal(ours.k.findIndex((x) => x !== null), 16);
  const offset = close.length - theirs.length;
  assert.ok(offset > 16);
  // from where our K and D rest only on full windows they are the textbook StochRSI: their
  // stochastic and SMA run over our RSI agree to 1e-9; their own StochasticRSI works on an RSI
  // rounded to 2 places, so it agrees to that rounding only
  const start = 14 + 13 + 2 + 2;
  const r = classic.rsi(close, 14).slice(14);
  const raw = TI.Stochastic.calculate({ period: 14, signalPeriod: 3, high: r, low: r, close: r });
  const dOfK = TI.SMA.calculate({ period: 3, values: raw.map((x) => x.d).filter((x) => x !== undefined) });
  alignEnd(ours.k.slice(start), raw.slice(start - 14 - 13), TOL, 'stochRsi k', (x) => x.d);
  alignEnd(ours.d.slice(start), dOfK.slice(-(10000 - start)), TOL, 'stochRsi d');
  alignEnd(ours.k, theirs.map((x, j) => (j + offset < start ? undefined : x.k)), 0.1, 'stochRsi k against theirs');
});

test('ichimoku shifts its spans forward inside the series only: nothing is projected past the last bar', () => {
  const bars = BARS.slice(0, 300);
  const ours = classic.ichimoku(bars, 9, 26, 52, 26);
  for (const line of ['tenkan', 'kijun', 'spanA', 'spanB', 'chikou']) assert.equal(ours[line].length, 300, line);
  assert.notEqual(ours.spanA[299], null);
  assert.equal(ours.chikou[299], null, 'the lagging line ends 26 bars early');
  const theirs = TI.IchimokuCloud.calculate({ high: bars.map((b) => b.high), low: bars.map((b) => b.low), conversionPeriod: 9, basePeriod: 26, spanPeriod: 52, displacement: 26 });
  // theirs gives the spans unshifted, at the bar they are computed on: ours stands 26 bars later
  const offset = 300 - theirs.length;
  for (let j = 0; j + offset + 26 < 300; j++) {
    assert.ok(Math.abs(ours.spanA[offset + j + 26] - theirs[j].spanA) < 1e-12, `spanA ${j}`);
    assert.ok(Math.abs(ours.spanB[offset + j + 26] - theirs[j].spanB) < 1e-12, `spanB ${j}`);
  }
});
