// ui/js/indicators/classic-levels.js: trend, channel and level members of the classic indicator library.
// Loads after classic-core (page and worker alike) and adds its members with classic.extend; the
// core's helpers (columnsOf, atr, ema, rsi, …) are read from the library object when a member runs.
// Inputs are assumed finite: the candle layer drops bars with a missing or non-numeric price.
//
// Shapes the definitions leave open: marks that belong to bars (Alpha Trend's and the Shenlong
// channel's buy, sell, closeBuy, closeSell) are series aligned with the bars, holding the mark's
// price on its bar and null elsewhere; dwOpen's daily and weekly are { open, time }; a session band's
// id is its zone ("asia", "london", "newyork"); kMeans1D returns { assign, centres, counts };
// regressionChannel takes a list of closes, or a bar list or bundle and reads its closes.
(function (root) {
  'use strict';
  const lib = root.ZOLT.indicators.classic;

  // ---- small shared pieces, from the core: bars as columns (no bars as an empty bundle), a list
  // of nulls, a number or NaN, and a window length through the period guard (missing → default)
  const { colsOf, nulls, num, periodParam } = lib;

  function roundedParam(x, min, fallback) {
    return x == null ? fallback : lib.periodOf(typeof x === 'number' ? Math.round(x) : x, min);
  }

  function positiveOr(x, fallback) {
    return typeof x === 'number' && Number.isFinite(x) && x > 0 ? x : fallback;
  }

  // A library series (list with nulls) as a float array with NaN for the undefined entries.
  function toFloat(series, n) {
    const out = new Float64Array(n);
    for (let i = 0; i < n; i++) {
      const v = series[i];
      out[i] = v == null ? NaN : v;
    }
    return out;
  }

  function defined(v) {
    return v != null && v === v;
  }

  function endTimeOf(bars) {
    const c = colsOf(bars);
    return c.n ? c.time[c.n - 1] : 0;
  }

  // ---- SuperTrend --------------------------------------------------------------------------

  // One SuperTrend over a float ATR (NaN undefined) into line (NaN undefined) and dir (0 undefined).
  function supertrendInto(c, atr, mult, line, dir) {
    const { n, high, low, close } = c;
    let started = false;
    let upper = 0;
    let lower = 0;
    let d = 1;
    for (let i = 0; i < n; i++) {
      const a = atr[i];
      if (a !== a) {
        line[i] = NaN;
        dir[i] = 0;
        continue;
      }
      const mid = (high[i] + low[i]) / 2;
      const basicUpper = mid + mult * a;
      const basicLower = mid - mult * a;
      if (!started) {
        started = true;
        upper = basicUpper;
        lower = basicLower;
        d = 1;
      } else {
        const pc = close[i - 1];
        const nextLower = basicLower > lower || pc < lower ? basicLower : lower;
        const nextUpper = basicUpper < upper || pc > upper ? basicUpper : upper;
        // The line last stood on the upper band when the direction was -1.
        d = d === -1 ? (close[i] > nextUpper ? 1 : -1) : (close[i] < nextLower ? -1 : 1);
        lower = nextLower;
        upper = nextUpper;
      }
      line[i] = d === 1 ? lower : upper;
      dir[i] = d;
    }
  }

  function supertrendFromAtr(bars, atrList, mult) {
    const c = colsOf(bars);
    const n = c.n;
    const lineF = new Float64Array(n);
    const dirF = new Int8Array(n);
    // Without a usable multiplier there are no bands: the whole series stays undefined.
    const m = num(mult);
    supertrendInto(c, Number.isFinite(m) ? toFloat(atrList || [], n) : new Float64Array(n).fill(NaN), m, lineF, dirF);
    const line = nulls(n);
    const dir = new Array(n);
    for (let i = 0; i < n; i++) {
      if (lineF[i] === lineF[i]) line[i] = lineF[i];
      dir[i] = dirF[i];
    }
    return { line, dir };
  }

  function supertrend(bars, period, mult) {
    const c = colsOf(bars);
    return supertrendFromAtr(c, lib.atr(c, period), mult);
  }

  // ---- adaptive SuperTrend -------------------------------------------------------------------

  function round3(x) {
    return Math.round(x * 1000) / 1000;
  }

  function factorGrid(minFactor, maxFactor, step) {
    const s0 = num(step);
    const s = Math.max(0.1, Number.isFinite(s0) ? s0 : 0.5);
    let lo = positiveOr(minFactor, 1);
    let hi = positiveOr(maxFactor, 5);
    if (hi < lo) [lo, hi] = [hi, lo];
    const out = [];
    for (let k = 0; out.length < 40; k++) {
      const f = round3(lo + k * s);
      if (f > hi + 1e-9) break;
      out.push(f);
    }
    if (!out.length) out.push(3);
    return out;
  }

  // One-dimensional k-means into caller-owned buffers (the adaptive SuperTrend runs it per bar).
  // values[0..n) is read; assign, centres, counts, sums and sorted must hold n (or k) entries.
  function kMeansInto(values, n, k, sorted, assign, centres, counts, sums) {
    for (let j = 0; j < n; j++) sorted[j] = values[j];
    sorted.subarray(0, n).sort();
    for (let c = 0; c < k; c++) centres[c] = sorted[Math.min(n - 1, Math.floor(((c + 0.5) * n) / k))];
    for (let j = 0; j < n; j++) assign[j] = 0;
    for (let iter = 0; iter < 16; iter++) {
      let changed = false;
      for (let j = 0; j < n; j++) {
        const v = values[j];
        let best = 0;
        let bestDist = Math.abs(v - centres[0]);
        for (let c = 1; c < k; c++) {
          const dist = Math.abs(v - centres[c]);
          if (dist < bestDist) {
            bestDist = dist;
            best = c;
          }
        }
        if (assign[j] !== best) {
          assign[j] = best;
          changed = true;
        }
      }
      for (let c = 0; c < k; c++) {
        counts[c] = 0;
        sums[c] = 0;
      }
      for (let j = 0; j < n; j++) {
        counts[assign[j]]++;
        sums[assign[j]] += values[j];
      }
      for (let c = 0; c < k; c++) if (counts[c] > 0) centres[c] = sums[c] / counts[c];
      if (!changed) break;
    }
  }

  function kMeans1D(values, k) {
    const n = values ? values.length : 0;
    if (!n) return { assign: [], centres: [], counts: [] };
    const kk = Math.min(n, Math.max(1, Math.trunc(num(k)) || 1));
    const vals = Float64Array.from(values);
    const assign = new Int32Array(n);
    const centres = new Float64Array(kk);
    const counts = new Int32Array(kk);
    kMeansInto(vals, n, kk, new Float64Array(n), assign, centres, counts, new Float64Array(kk));
    return { assign: Array.from(assign), centres: Array.from(centres), counts: Array.from(counts) };
  }

  function supertrendAI(bars, atrPeriod, minFactor, maxFactor, step, perfMem) {
    const c = colsOf(bars);
    const n = c.n;
    const out = { line: nulls(n), dir: nulls(n), factor: nulls(n), osc: nulls(n) };
    const ap = periodParam(atrPeriod, 2, 10);
    const mem = periodParam(perfMem, 2, 20);
    if (n < 5 || ap === null || mem === null) return out;
    const grid = factorGrid(minFactor, maxFactor, step);
    const F = grid.length;
    const atr = toFloat(lib.atr(c, ap), n);
    const close = c.close;
    const lines = [];
    const dirs = [];
    const perfs = [];
    const moves = new Array(n);
    for (let f = 0; f < F; f++) {
      const line = new Float64Array(n);
      const dir = new Int8Array(n);
      supertrendInto(c, atr, grid[f], line, dir);
      moves[0] = 0;
      for (let i = 1; i < n; i++) {
        const a = atr[i];
        const d = dir[i];
        moves[i] = a > 0 && (d === 1 || d === -1) ? (d * (close[i] - close[i - 1])) / a : 0;
      }
      lines.push(line);
      dirs.push(dir);
      perfs.push(toFloat(lib.ema(moves, mem), n));
    }
    const k = Math.min(3, F);
    const values = new Float64Array(F);
    const sorted = new Float64Array(F);
    const assign = new Int32Array(F);
    const centres = new Float64Array(k);
    const counts = new Int32Array(k);
    const sums = new Float64Array(k);
    for (let i = 1; i < n; i++) {
      // The choice lags one bar: it uses the performances known at the previous close.
      let ok = true;
      for (let f = 0; f < F; f++) {
        const p = perfs[f][i - 1];
        if (!Number.isFinite(p)) {
          ok = false;
          break;
        }
        values[f] = p;
      }
      if (!ok) continue;
      kMeansInto(values, F, k, sorted, assign, centres, counts, sums);
      let best = -1;
      for (let cl = 0; cl < k; cl++) {
        if (counts[cl] > 0 && (best < 0 || centres[cl] > centres[best])) best = cl;
      }
      let target = 0;
      for (let f = 0; f < F; f++) if (assign[f] === best) target += grid[f];
      target /= counts[best];
      let chosen = -1;
      let chosenDist = Infinity;
      for (let f = 0; f < F; f++) {
        if (assign[f] !== best) continue;
        const dist = Math.abs(grid[f] - target);
        if (dist < chosenDist) {
          chosenDist = dist;
          chosen = f;
        }
      }
      out.factor[i] = grid[chosen];
      const line = lines[chosen][i];
      if (line !== line) continue;
      out.line[i] = line;
      out.dir[i] = dirs[chosen][i];
      if (atr[i] > 0) out.osc[i] = (close[i] - line) / atr[i];
    }
    return out;
  }

  // ---- Alpha Trend -------------------------------------------------------------------------

  function alphaTrend(bars, length, atrMult, useVolume, priceSource) {
    const c = colsOf(bars);
    const n = c.n;
    const out = { alpha: nulls(n), offset: nulls(n), dir: new Array(n).fill(0), buy: nulls(n), sell: nulls(n) };
    const len = periodParam(length, 1, 14);
    const m = num(atrMult);
    const mult = Math.max(0.1, Number.isFinite(m) ? m : 1);
    if (len === null || n <= len + 1) return out;
    const atr = lib.sma(lib.truerange(c), len);
    // The bundle's volume column holds 0 for a missing or non-positive volume, which mfi counts as 1.
    const osc = useVolume === true || useVolume === 1 || useVolume === '1'
      ? lib.mfi(c, c.volume, len)
      : lib.rsi(lib.appliedPriceSeries(c, typeof priceSource === 'string' ? priceSource : 'close'), len);
    const { high, low } = c;
    const v = new Float64Array(n); // the running value: 0 up to index len
    for (let i = len + 1; i < n; i++) {
      const a = atr[i];
      const o = osc[i] == null ? 0 : osc[i];
      v[i] = o >= 50 ? Math.max(low[i] - a * mult, v[i - 1]) : Math.min(high[i] + a * mult, v[i - 1]);
    }
    // A series that starts bearish holds the value 0 until the oscillator first reaches 50; the
    // 0 is the member's value all the same (the drawing leaves it out, it is no price).
    for (let i = len + 1; i < n; i++) {
      out.alpha[i] = v[i];
      out.offset[i] = v[i - 2];
      out.dir[i] = v[i] >= v[i - 2] ? 1 : -1;
    }
    // Bars since the last cross of each kind (i + 1 before any): the state is +1 while the last
    // sell cross is the newer one, else -1, so it starts at -1 and a buy cross before any sell
    // cross leaves it there, unmarked. A mark stands at the offset where the state turns.
    let lastBuy = -1;
    let lastSell = -1;
    let state = -1;
    for (let i = len + 2; i < n; i++) {
      const a = v[i];
      const o = v[i - 2];
      const pa = v[i - 1];
      const po = v[i - 3];
      if (a > o && pa <= po) lastBuy = i;
      else if (a < o && pa >= po) lastSell = i;
      const next = i - lastBuy > i - lastSell ? 1 : -1;
      if (next === -1 && state === 1) out.buy[i] = o;
      else if (next === 1 && state === -1) out.sell[i] = o;
      state = next;
    }
    return out;
  }

  // ---- Shenlong channel --------------------------------------------------------------------

  // Centred mean over reversed-order values (index 0 the newest bar): the mean of the entries
  // s - half … s + half that exist, divided by how many were summed.
  function centredMean(src, n, half) {
    const out = new Float64Array(n);
    for (let s = 0; s < n; s++) {
      const from = s - half < 0 ? 0 : s - half;
      const to = s + half > n - 1 ? n - 1 : s + half;
      let sum = 0;
      for (let j = from; j <= to; j++) sum += src[j];
      out[s] = sum / (to - from + 1);
    }
    return out;
  }

  // The 21-entry weighted belt (weights 20 … 2 newest first, the 20th entry skipped, the 21st 1).
  function weightedBelt(src, n) {
    const out = new Float64Array(n);
    for (let s = 0; s + 20 <= n - 1; s++) {
      let sum = 0;
      for (let k = 0; k <= 18; k++) sum += (20 - k) * src[s + k];
      out[s] = (sum + src[s + 20]) / 210;
    }
    return out;
  }

  // The grey belt's EMA from the oldest entry towards the newest, seeded from its first non-zero
  // value (NaN before it) rather than from 0, which would drag the belt towards 0 for a long time.
  function beltEma(belt, n, period) {
    const out = new Float64Array(n).fill(NaN);
    let prev = NaN;
    for (let s = n - 1; s >= 0; s--) {
      if (prev !== prev) {
        if (belt[s] !== 0) prev = belt[s];
      } else {
        prev = (2 * belt[s] + (period - 1) * prev) / (period + 1);
      }
      out[s] = prev;
    }
    return out;
  }

  function shenlongChannel(bars, xmaPeriod, beltPeriod, extend) {
    const c = colsOf(bars);
    const n = c.n;
    const keys = ['lo', 'hi', 'stopLo', 'stopHi', 'beltUp', 'beltDn', 'regime', 'buy', 'sell', 'closeBuy', 'closeSell'];
    const out = {};
    for (const key of keys) out[key] = nulls(n);
    const N = roundedParam(xmaPeriod, 3, 25);
    const P = roundedParam(beltPeriod, 2, 90);
    if (n < 30 || N === null || P === null) return out;
    const ext = positiveOr(extend, 3.9);
    const half = Math.floor((N - 1) / 2);
    const rh = new Float64Array(n);
    const rl = new Float64Array(n);
    for (let s = 0; s < n; s++) {
      rh[s] = c.high[n - 1 - s];
      rl[s] = c.low[n - 1 - s];
    }
    const xmaH = centredMean(centredMean(rh, n, half), n, half);
    const xmaL = centredMean(centredMean(rl, n, half), n, half);
    const emaH = beltEma(weightedBelt(rh, n), n, P);
    const emaL = beltEma(weightedBelt(rl, n), n, P);
    const { high, low } = c;
    for (let i = 20; i < n; i++) {
      const s = n - 1 - i;
      const xh = xmaH[s];
      const xl = xmaL[s];
      const lo = 2 * xl - xh;
      const hi = 2 * xh - xl;
      out.lo[i] = lo;
      out.hi[i] = hi;
      out.stopHi[i] = xh + ext * (xh - xl);
      out.stopLo[i] = xl - ext * (xh - xl);
      if (i < P) continue;
      if (emaH[s] === emaH[s] && emaL[s] === emaL[s]) {
        const up = emaH[s];
        const dn = emaL[s];
        out.beltUp[i] = up;
        out.beltDn[i] = dn;
        const width = up - dn;
        const outerUp = up + 2 * width;
        const outerDn = dn - 2 * width;
        if (hi > outerUp && lo > outerDn) out.regime[i] = 1;
        else if (hi < outerUp && lo < outerDn) out.regime[i] = -1;
        else if (hi < outerUp && lo > outerDn) out.regime[i] = 0;
      }
      if (i - 1 < 20) continue;
      const lowCross = out.lo[i - 1] < low[i - 1] && lo > low[i];
      const highCross = high[i - 1] < out.hi[i - 1] && high[i] > hi;
      const regime = out.regime[i];
      const buy = lowCross && (regime === 1 || regime === 0);
      const sell = highCross && (regime === -1 || regime === 0);
      if (buy) out.buy[i] = low[i];
      else if (lowCross) out.closeSell[i] = low[i];
      if (sell) out.sell[i] = high[i];
      else if (highCross) out.closeBuy[i] = high[i];
    }
    return out;
  }

  // ---- regression channels -----------------------------------------------------------------

  // Least-squares line through y[from … from + p) against x = 0 … p - 1.
  function windowLine(y, from, p, sx, den) {
    let sy = 0;
    let sxy = 0;
    for (let x = 0; x < p; x++) {
      const v = y[from + x];
      sy += v;
      sxy += x * v;
    }
    const slope = den === 0 ? 0 : (p * sxy - sx * sy) / den;
    return { slope, intercept: (sy - slope * sx) / p };
  }

  function lineSums(p) {
    const sx = (p * (p - 1)) / 2;
    const sxx = ((p - 1) * p * (2 * p - 1)) / 6;
    return { sx, den: p * sxx - sx * sx };
  }

  // The closes of a bar list or a bundle; a list of numbers as it stands.
  function closesOf(x) {
    if (lib.isCols(x)) return x.close;
    if (Array.isArray(x) && x.length > 0 && x[0] !== null && typeof x[0] === 'object') return colsOf(x).close;
    return x && typeof x.length === 'number' ? x : [];
  }

  // The sums of each window roll forward one bar at a time, so a bar costs the same at any period.
  // They are sums of (close − base), and every p bars they are summed afresh with the base moved to
  // the window's first close: rounding never builds up over a long history, and the sums stay small
  // beside the price level (plain Σy² at a level of 50,000 would cancel away the residuals of a
  // quiet market). The residual sum then comes from the sums, Σr² = Σd² − a·Σd − b·Σxd, clamped at 0.
  function regressionChannel(closes, period, mult) {
    const y = closesOf(closes);
    const n = y.length;
    const out = { mid: nulls(n), upper: nulls(n), lower: nulls(n) };
    const p = roundedParam(period, 5, 100);
    const m = positiveOr(mult, 2);
    if (p === null) return out;
    const { sx, den } = lineSums(p);
    let base = 0;
    let sy = 0;
    let sxy = 0;
    let syy = 0;
    for (let i = p - 1, fresh = 0; i < n; i++, fresh--) {
      const from = i - p + 1;
      if (fresh === 0) {
        fresh = p;
        base = y[from];
        sy = 0;
        sxy = 0;
        syy = 0;
        for (let x = 0; x < p; x++) {
          const d = y[from + x] - base;
          sy += d;
          sxy += x * d;
          syy += d * d;
        }
      } else {
        // Drop the oldest close, shift every x down by one, add the newest at x = p − 1.
        const gone = y[from - 1] - base;
        const d = y[i] - base;
        sy -= gone;
        sxy -= sy;
        sy += d;
        sxy += (p - 1) * d;
        syy += d * d - gone * gone;
      }
      const slope = den === 0 ? 0 : (p * sxy - sx * sy) / den;
      const intercept = (sy - slope * sx) / p;
      const ss = syy - intercept * sy - slope * sxy;
      const mid = base + (intercept + slope * (p - 1));
      const dev = Math.sqrt((ss < 0 ? 0 : ss) / p);
      out.mid[i] = mid;
      out.upper[i] = mid + m * dev;
      out.lower[i] = mid - m * dev;
    }
    return out;
  }

  function parallelChannel(bars, period) {
    const c = colsOf(bars);
    const n = c.n;
    const out = { mid: nulls(n), upper: nulls(n), lower: nulls(n) };
    const p = roundedParam(period, 5, 50);
    if (p === null) return out;
    const { sx, den } = lineSums(p);
    const { high, low, close } = c;
    for (let i = p - 1; i < n; i++) {
      const from = i - p + 1;
      const { slope, intercept } = windowLine(close, from, p, sx, den);
      let up = 0;
      let dn = 0;
      for (let x = 0; x < p; x++) {
        const line = intercept + slope * x;
        const hu = high[from + x] - line;
        const ld = low[from + x] - line;
        if (hu > up) up = hu;
        if (ld < dn) dn = ld;
      }
      const mid = intercept + slope * (p - 1);
      out.mid[i] = mid;
      out.upper[i] = mid + up;
      out.lower[i] = mid + dn;
    }
    return out;
  }

  // ---- Nadaraya–Watson envelope ------------------------------------------------------------

  function nadarayaWatson(bars, bandwidth, alpha, window, mult) {
    const c = colsOf(bars);
    const n = c.n;
    const out = { mid: nulls(n), upper: nulls(n), lower: nulls(n) };
    const bwRaw = num(bandwidth);
    const alRaw = num(alpha);
    const bw = Math.max(1, Number.isFinite(bwRaw) ? bwRaw : 8);
    const al = Math.max(0.25, Number.isFinite(alRaw) ? alRaw : 8);
    const W0 = periodParam(window, 8, 128);
    if (n < 3 || W0 === null) return out;
    const W = Math.min(500, W0);
    const m = positiveOr(mult, 3);
    const w = new Float64Array(W);
    for (let d = 0; d < W; d++) w[d] = Math.pow(1 + (d * d) / (2 * al * bw * bw), -al);
    const close = c.close;
    for (let i = 0; i < n; i++) {
      const reach = i + 1 < W ? i + 1 : W;
      // Weighted about the current close, so that equal closes give that close and a zero error
      // exactly rather than a rounding residue.
      const ref = close[i];
      let sw = 0;
      let swc = 0;
      for (let d = 0; d < reach; d++) {
        sw += w[d];
        swc += w[d] * (close[i - d] - ref);
      }
      const est = ref + swc / sw;
      let swe = 0;
      for (let d = 0; d < reach; d++) swe += w[d] * Math.abs(close[i - d] - est);
      const err = swe / sw;
      out.mid[i] = est;
      out.upper[i] = est + m * err;
      out.lower[i] = est - m * err;
    }
    return out;
  }

  // ---- automatic trend lines ---------------------------------------------------------------

  function meanPositive(values, from, to, stride) {
    let sum = 0;
    let count = 0;
    for (let i = from; i <= to; i += stride) {
      const v = values[i];
      if (v > 0) {
        sum += v;
        count++;
      }
    }
    return count ? sum / count : 0;
  }

  // The best line of one kind (support: pivot lows rising; resistance: pivot highs falling).
  function bestTrendline(c, pivots, support, ctx) {
    const { close, n } = c;
    const { pivotLen, minTouches, atrMult, atr, bandAtr, lastClose } = ctx;
    let best = null;
    let bestScore = -Infinity;
    for (let a = 0; a < pivots.length; a++) {
      const p1 = pivots[a];
      for (let b = a + 1; b < pivots.length; b++) {
        const p2 = pivots[b];
        if (support ? p2.price < p1.price : p2.price > p1.price) continue;
        const span = p2.i - p1.i;
        if (span < pivotLen) continue;
        const sampled = meanPositive(atr, p1.i, p2.i, Math.max(1, Math.floor(span / 40)));
        const tol = sampled > 0 ? atrMult * sampled : Math.abs(p1.price) * 0.001;
        if (!(tol > 0)) continue;
        const slope = (p2.price - p1.price) / span;
        const lineAt = (i) => p1.price + slope * (i - p1.i);
        // The cheap tests against the last close first: most pairs end here.
        const yNow = lineAt(n - 1);
        const band = bandAtr > 0 ? bandAtr : tol;
        const distance = Math.abs(lastClose - yNow);
        if (distance > 6 * band) continue;
        if (support ? yNow > lastClose + 2 * band : yNow < lastClose - 2 * band) continue;
        let touches = 2;
        for (let t = a + 1; t < b; t++) {
          if (Math.abs(pivots[t].price - lineAt(pivots[t].i)) <= tol) touches++;
        }
        if (touches < minTouches) continue;
        const inside = span - 1;
        if (inside > 4) {
          let violations = 0;
          for (let i = p1.i + 1; i < p2.i; i++) {
            const line = lineAt(i);
            if (support ? close[i] < line - tol : close[i] > line + tol) violations++;
          }
          if (violations > 0.25 * inside) continue;
        }
        let breakIndex = -1;
        for (let i = p2.i + 1; i < n; i++) {
          const line = lineAt(i);
          if (support ? close[i] < line : close[i] > line) {
            breakIndex = i;
            break;
          }
        }
        const broken = breakIndex >= 0;
        const score = touches
          * (1 / (1 + (n - 1 - p2.i) / 36))
          * (1 / (1 + distance / Math.max(band, tol)))
          * (0.6 + (0.4 * Math.min(span, 80)) / 80)
          * (broken ? 0.45 : 1);
        if (score > bestScore) {
          bestScore = score;
          best = {
            p1: { i: p1.i, price: p1.price },
            p2: { i: p2.i, price: p2.price },
            touches,
            broken,
            breakIndex,
            kind: support ? 'sup' : 'res',
          };
        }
      }
    }
    return best;
  }

  function autoTrendlines(bars, pivotLen, minTouches, atrMult, lookback) {
    const c = colsOf(bars);
    const n = c.n;
    const pl0 = roundedParam(pivotLen, 2, 8);
    const mt0 = roundedParam(minTouches, 2, 2);
    const lb0 = roundedParam(lookback, 1, 200);
    if (n < 20 || pl0 === null || mt0 === null || lb0 === null) return { support: null, resistance: null };
    const pl = Math.min(40, pl0);
    const mt = Math.min(8, mt0);
    const am = positiveOr(atrMult, 0.6);
    const lb = Math.max(60, Math.min(n - 1, lb0));
    const from = Math.max(pl, n - lb);
    const atr = toFloat(lib.atr(c, 14), n);
    const { high, low } = c;
    const highs = [];
    const lows = [];
    for (let i = from; i <= n - pl - 1; i++) {
      let isHigh = true;
      let isLow = true;
      for (let j = i - pl; j <= i + pl && (isHigh || isLow); j++) {
        if (j === i) continue;
        if (high[j] >= high[i]) isHigh = false;
        if (low[j] <= low[i]) isLow = false;
      }
      if (isHigh) highs.push({ i, price: high[i] });
      if (isLow) lows.push({ i, price: low[i] });
    }
    const ctx = {
      pivotLen: pl, minTouches: mt, atrMult: am, atr,
      bandAtr: meanPositive(atr, Math.max(0, n - 20), n - 1, 1), lastClose: c.close[n - 1],
    };
    return { support: bestTrendline(c, lows, true, ctx), resistance: bestTrendline(c, highs, false, ctx) };
  }

  // ---- ZigZag ------------------------------------------------------------------------------

  function zigzag(bars, depth, deviation, backstep, point) {
    const c = colsOf(bars);
    const n = c.n;
    const d = lib.periodOf(depth, 1);
    const bRaw = num(backstep);
    if (d === null || !Number.isFinite(bRaw)) return [];
    const back = Math.max(0, Math.trunc(bRaw));
    if (n <= d || back >= d) return [];
    const devRaw = num(deviation);
    const dev = (Number.isFinite(devRaw) ? devRaw : 5) * positiveOr(point, 0.01);
    const { high, low, time } = c;
    const win = lib.windowHighLow(high, low, d);
    const lowest = win.low;
    const highest = win.high;
    // Candidate maps: NaN where a bar holds no candidate.
    const lowMap = new Float64Array(n).fill(NaN);
    const highMap = new Float64Array(n).fill(NaN);
    let lastLow = NaN;
    let lastHigh = NaN;
    for (let i = d; i < n; i++) {
      const lv = lowest[i];
      if (lv !== lastLow) {
        lastLow = lv;
        if (low[i] - lv <= dev) {
          for (let k = 1; k <= back; k++) if (lowMap[i - k] > lv) lowMap[i - k] = NaN;
          if (low[i] === lv) lowMap[i] = lv;
        }
      }
      const hv = highest[i];
      if (hv !== lastHigh) {
        lastHigh = hv;
        if (hv - high[i] <= dev) {
          for (let k = 1; k <= back; k++) if (highMap[i - k] < hv) highMap[i - k] = NaN;
          if (high[i] === hv) highMap[i] = hv;
        }
      }
    }
    const points = new Float64Array(n).fill(NaN);
    const SEARCH = 0;
    const AFTER_LOW = 1;
    const AFTER_HIGH = -1;
    let state = SEARCH;
    let lowPos = -1;
    let highPos = -1;
    let lowVal = 0;
    let highVal = 0;
    for (let i = d; i < n; i++) {
      const lc = lowMap[i];
      const hc = highMap[i];
      const isLow = lc === lc;
      const isHigh = hc === hc;
      if (state === SEARCH) {
        if (isHigh) {
          highVal = hc;
          highPos = i;
          points[i] = hc;
          state = AFTER_HIGH;
        }
        if (isLow) {
          lowVal = lc;
          lowPos = i;
          points[i] = lc;
          state = AFTER_LOW;
        }
      } else if (state === AFTER_LOW) {
        if (isLow && lc < lowVal && !isHigh) {
          points[lowPos] = NaN;
          lowPos = i;
          lowVal = lc;
          points[i] = lc;
        }
        if (isHigh && !isLow) {
          highVal = hc;
          highPos = i;
          points[i] = hc;
          state = AFTER_HIGH;
        }
      } else {
        if (isHigh && hc > highVal && !isLow) {
          points[highPos] = NaN;
          highPos = i;
          highVal = hc;
          points[i] = hc;
        }
        if (isLow && !isHigh) {
          lowVal = lc;
          lowPos = i;
          points[i] = lc;
          state = AFTER_LOW;
        }
      }
    }
    const out = [];
    for (let i = 0; i < n; i++) {
      const price = points[i];
      if (price !== price) continue;
      const kind = highMap[i] === price && lowMap[i] !== price ? 'high' : 'low';
      out.push({ index: i, time: time[i], price, kind });
    }
    return out;
  }

  // ---- daily levels ------------------------------------------------------------------------

  const DAY = 86400;

  function dayOf(t) {
    return Math.floor(t / DAY);
  }

  // The previous day's high, low, close and open, and the time from which today's levels apply.
  function previousDay(c) {
    const n = c.n;
    if (n < 10) return null;
    const { time, open, high, low, close } = c;
    const lastDay = dayOf(time[n - 1]);
    let start = n - 1; // first bar of the last day
    while (start > 0 && dayOf(time[start - 1]) === lastDay) start--;
    let from;
    let to;
    let startTime;
    if (start > 0) {
      to = start - 1;
      const prev = dayOf(time[to]);
      from = to;
      while (from > 0 && dayOf(time[from - 1]) === prev) from--;
      startTime = time[start];
    } else {
      // One day only: its first part stands in for the previous day.
      from = 0;
      to = Math.max(5, Math.floor(n / 2)) - 1;
      startTime = time[to + 1];
    }
    let h = -Infinity;
    let l = Infinity;
    for (let i = from; i <= to; i++) {
      if (high[i] > h) h = high[i];
      if (low[i] < l) l = low[i];
    }
    return { high: h, low: l, close: close[to], open: open[from], startTime };
  }

  function prevDay(bars) {
    return previousDay(colsOf(bars));
  }

  // The levels of one pivot family over the previous day, or null for no usable day.
  function pivotLevels(bars, levelsOf) {
    const c = colsOf(bars);
    const day = previousDay(c);
    if (!day || !(day.high > day.low)) return null;
    const levels = levelsOf(day.high, day.low, day.close);
    levels.prevHigh = day.high;
    levels.prevLow = day.low;
    levels.prevClose = day.close;
    levels.startTime = day.startTime;
    levels.endTime = c.time[c.n - 1];
    return levels;
  }

  function classicPivots(bars) {
    return pivotLevels(bars, (H, L, C) => {
      const PP = (H + L + C) / 3;
      return {
        PP, R1: 2 * PP - L, S1: 2 * PP - H, R2: PP + (H - L), S2: PP - (H - L),
        R3: H + 2 * (PP - L), S3: L - 2 * (H - PP),
      };
    });
  }

  function camarillaPivots(bars) {
    return pivotLevels(bars, (H, L, C) => {
      const r = (H - L) * 1.1;
      const out = { PP: (H + L + C) / 3 };
      [12, 6, 4, 2, 1].forEach((div, k) => {
        out[`H${k + 1}`] = C + r / div;
        out[`L${k + 1}`] = C - r / div;
      });
      return out;
    });
  }

  function woodiePivots(bars) {
    return pivotLevels(bars, (H, L, C) => {
      const PP = (H + L + 2 * C) / 4;
      const range = H - L;
      const R3 = H + 2 * (PP - L);
      const S3 = L - 2 * (H - PP);
      return {
        PP, R1: 2 * PP - L, R2: PP + range, R3, R4: R3 + range,
        S1: 2 * PP - H, S2: PP - range, S3, S4: S3 - range,
      };
    });
  }

  function fibPivots(bars) {
    return pivotLevels(bars, (H, L, C) => {
      const PP = (H + L + C) / 3;
      const range = H - L;
      return {
        PP, R1: PP + range * 0.382, R2: PP + range * 0.618, R3: PP + range * 1.0,
        S1: PP - range * 0.382, S2: PP - range * 0.618, S3: PP - range * 1.0,
      };
    });
  }

  // Weeks numbered so that one starts on Sunday 00:00 UTC (day 0, 1970-01-01, was a Thursday).
  function weekOf(t) {
    return Math.floor((t / DAY + 4) / 7);
  }

  function dwOpen(bars) {
    const c = colsOf(bars);
    const n = c.n;
    if (!n) return null;
    const { time, open } = c;
    const lastDay = dayOf(time[n - 1]);
    const lastWeek = weekOf(time[n - 1]);
    let d = n - 1;
    while (d > 0 && dayOf(time[d - 1]) === lastDay) d--;
    let w = n - 1;
    while (w > 0 && weekOf(time[w - 1]) === lastWeek) w--;
    return {
      daily: { open: open[d], time: time[d] },
      weekly: { open: open[w], time: time[w] },
      endTime: time[n - 1],
    };
  }

  // ---- session bands -----------------------------------------------------------------------

  const SESSION_ZONES = Object.freeze([
    Object.freeze({ id: 'asia', label: 'Asia', color: 'rgba(156,163,175,0.09)', from: 20, to: 24 }),
    Object.freeze({ id: 'london', label: 'London', color: 'rgba(59,130,246,0.10)', from: 2, to: 5 }),
    Object.freeze({ id: 'newyork', label: 'New York', color: 'rgba(245,158,11,0.10)', from: 7, to: 10 }),
  ]);

  // Hours at a fixed UTC-5, without daylight saving.
  function sessionZoneOf(t) {
    const local = (((t - 5 * 3600) % DAY) + DAY) % DAY;
    const hour = Math.floor(local / 3600);
    for (const zone of SESSION_ZONES) if (hour >= zone.from && hour < zone.to) return zone;
    return null;
  }

  function sessionBands(bars) {
    const c = colsOf(bars);
    const out = [];
    let band = null;
    for (let i = 0; i < c.n; i++) {
      const t = c.time[i];
      const zone = sessionZoneOf(t);
      if (band && zone && band.id === zone.id) {
        band.endTime = t;
        continue;
      }
      band = zone ? { id: zone.id, label: zone.label, color: zone.color, startTime: t, endTime: t } : null;
      if (band) out.push(band);
    }
    return out;
  }

  // ---- confluence score --------------------------------------------------------------------

  function confluence(bars, volumes) {
    const c = colsOf(bars);
    const n = c.n;
    const out = nulls(n);
    if (n < 5) return out;
    const sign = (x) => (x > 0 ? 1 : x < 0 ? -1 : 0);
    const rsi = lib.rsi(c.close, 14);
    const hist = lib.macd(c.close, 12, 26, 9).hist;
    const mfi = lib.mfi(c, volumes, 14);
    const st = supertrend(c, 10, 3).dir;
    const stoch = lib.stoch(c, 14, 3, 3);
    for (let i = 0; i < n; i++) {
      let sum = 0;
      let votes = 0;
      if (defined(rsi[i])) { sum += sign(rsi[i] - 50); votes++; }
      if (defined(hist[i])) { sum += sign(hist[i]); votes++; }
      if (defined(mfi[i])) { sum += sign(mfi[i] - 50); votes++; }
      if (st[i] === 1 || st[i] === -1) { sum += st[i]; votes++; }
      if (defined(stoch.k[i]) && defined(stoch.d[i])) { sum += sign(stoch.k[i] - stoch.d[i]); votes++; }
      if (votes) out[i] = sum / votes;
    }
    return out;
  }

  lib.extend({
    supertrend, supertrendFromAtr, supertrendAI, factorGrid, kMeans1D, endTimeOf,
    alphaTrend, shenlongChannel, regressionChannel, parallelChannel, nadarayaWatson, autoTrendlines,
    zigzag, prevDay, classicPivots, camarillaPivots, woodiePivots, fibPivots, dwOpen, sessionBands, confluence,
  });
})(typeof self !== 'undefined' ? self : globalThis);
