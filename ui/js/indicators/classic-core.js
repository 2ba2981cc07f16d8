// ui/js/indicators/classic-core.js: ZOLT.indicators.classic, the indicator library's frame (column
// bundles, chart points, shared helpers) and its standard series.
//
// Pure functions over bars: no page, chart, storage or clock. The worker loads this same file with
// its own global standing in for `window`, so the file registers itself without the module
// registry, creates ZOLT and ZOLT.indicators when missing and touches nothing else of the global.
//
// Conventions:
// - Bars are a CandleBar list (oldest first, optional numeric `volume`) or a ColumnBundle; every
//   member turns its bars into a bundle first and reads only the columns, so both forms give the
//   same bits. Members that take closes take any list of numbers, a Float64Array included.
// - A series is a plain list as long as the input: a number where defined, null in the warm-up.
//   Work arrays are Float64Arrays with NaN for undefined entries.
// - Inputs are assumed finite: the candle layer drops bad bars. A NaN input only spoils the values
//   that depend on it (and a running sum after it).
// - Every period goes through periodOf: an integer of at least 1 (or the member's own minimum); a
//   zero, negative, non-finite or non-numeric period gives all null, never a division by zero.
//   The members whose period is "at least 2" (donchian, keltner, adx, forceIndex, elderRay) go
//   through raisedPeriodOf instead: any finite period below 2 is used as 2.
//   A missing (undefined or null) parameter takes the member's default where it has one; a member
//   without a default for it (sma, ema, rsi, macd, kdj, adx, ichimoku, ...) gives all null.
// - Helper outputs: windowHighLow gives {high, low} Float64Arrays (NaN before index period - 1);
//   stdev, truerange, appliedPriceSeries, emaSkip and rmaSkip give lists like any series;
//   volumeColumn gives the aligned volumes of the volume studies as a Float64Array.
// - colsAware is a frozen list of names (test it with includes). The files that add members call
//   extend, which refuses a name the library already has.
(function (root) {
  'use strict';
  const ZOLT = root.ZOLT || (root.ZOLT = {});
  const indicators = ZOLT.indicators || (ZOLT.indicators = {});
  if (indicators.classic) return;

  // ---- parameters --------------------------------------------------------------------------

  // The integer part of a period, raised to `min`; null when the period cannot be one.
  function periodOf(value, min = 1) {
    if (typeof value !== 'number' || !Number.isFinite(value)) return null;
    const p = Math.trunc(value);
    if (p < 1) return null;
    return p < min ? min : p;
  }

  // The members whose period is "at least 2" (donchian, keltner, adx, forceIndex, elderRay) take
  // any finite period below it as 2, zero and negatives included; only a period that is no
  // finite number at all leaves them empty.
  function raisedPeriodOf(value, min) {
    if (typeof value !== 'number' || !Number.isFinite(value)) return null;
    const p = Math.trunc(value);
    return p < min ? min : p;
  }

  // For the parameters called "rounded": rounded first, then raised the same way.
  function raisedRoundedPeriodOf(value, min) {
    return typeof value === 'number' ? raisedPeriodOf(Math.round(value), min) : null;
  }

  function positiveOr(value, fallback) {
    return typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : fallback;
  }

  // ---- the column bundle ---------------------------------------------------------------------

  function isCols(x) {
    return x !== null && typeof x === 'object' && x.__cols === true;
  }

  const EMPTY_COLS = Object.freeze({
    __cols: true, n: 0, time: new Float64Array(0), open: new Float64Array(0), high: new Float64Array(0),
    low: new Float64Array(0), close: new Float64Array(0), volume: new Float64Array(0),
  });
  const NO_BAR = Object.freeze({});
  const bundles = new WeakMap();

  function buildBundle(list) {
    const n = list.length;
    const time = new Float64Array(n);
    const open = new Float64Array(n);
    const high = new Float64Array(n);
    const low = new Float64Array(n);
    const close = new Float64Array(n);
    const volume = new Float64Array(n);
    for (let i = 0; i < n; i++) {
      const b = list[i] || NO_BAR;
      time[i] = b.time;
      open[i] = b.open;
      high[i] = b.high;
      low[i] = b.low;
      close[i] = b.close;
      const v = +b.volume;
      volume[i] = v > 0 ? v : 0;
    }
    return Object.freeze({ __cols: true, n, time, open, high, low, close, volume });
  }

  // A bundle as it is; a non-empty list as its bundle, built once per list object; else null. A
  // list grown or shrunk in place no longer matches its bundle's n and gets a fresh one. (Callers
  // hand over a new list whenever bars change; a bar edited in place is not looked for.)
  function columnsOf(candles) {
    if (isCols(candles)) return candles;
    if (!Array.isArray(candles) || candles.length === 0) return null;
    const kept = bundles.get(candles);
    if (kept !== undefined && kept.n === candles.length) return kept;
    const made = buildBundle(candles);
    bundles.set(candles, made);
    return made;
  }

  function colsOf(bars) {
    return columnsOf(bars) || EMPTY_COLS;
  }

  // Parameters of the members that extend the library: a missing (undefined or null) parameter
  // takes the member's default; a window length goes through the period guard.
  function num(x) {
    return typeof x === 'number' ? x : NaN;
  }

  function periodParam(x, min, fallback) {
    return x == null ? fallback : periodOf(x, min);
  }

  const NO_VALUES = Object.freeze([]);

  // Closes and other number lists: any array or typed array, else nothing.
  function valuesOf(x) {
    return Array.isArray(x) || (ArrayBuffer.isView(x) && !(x instanceof DataView)) ? x : NO_VALUES;
  }

  // The volume list of the volume studies, aligned with n bars: an entry that is missing, not a
  // number or not above 0 counts as 1.
  function volumeColumn(volumes, n) {
    const out = new Float64Array(n);
    const src = valuesOf(volumes);
    for (let i = 0; i < n; i++) {
      const v = src[i];
      out[i] = typeof v === 'number' && v > 0 ? v : 1;
    }
    return out;
  }

  // ---- work arrays and series ----------------------------------------------------------------

  function nanWork(n) {
    return new Float64Array(n).fill(NaN);
  }

  // Every list starts as a copy of one kept list of nulls, and a kernel writes its numbers over
  // it. Copying is cheaper than new Array(n) for many entries (which engines build on a slow path
  // above some 16,000) and gives a packed list, whose stores skip the hole checks.
  let nullList = [];

  function nulls(n) {
    if (nullList.length < n) nullList = new Array(n).fill(null);
    return nullList.slice(0, n);
  }

  // A work array as a series: NaN becomes null.
  function seriesFrom(work) {
    const n = work.length;
    const out = nulls(n);
    for (let i = 0; i < n; i++) {
      const v = work[i];
      if (v === v) out[i] = v;
    }
    return out;
  }

  function lineData(candles, values, colorFn, withColor) {
    const c = colsOf(candles);
    const vals = valuesOf(values);
    const m = Math.min(c.n, vals.length);
    const time = c.time;
    const out = [];
    for (let i = 0; i < m; i++) {
      const v = vals[i];
      if (v === null || v === undefined || v !== v) continue;
      if (!withColor) out.push({ time: time[i], value: v });
      else out.push({ time: time[i], value: v, color: typeof colorFn === 'function' ? colorFn(v, i) : undefined });
    }
    return out;
  }

  function toLineData(candles, values) {
    return lineData(candles, values, null, false);
  }

  function toHistData(candles, values, colorFn) {
    return lineData(candles, values, colorFn, true);
  }

  // ---- kernels ---------------------------------------------------------------------------------
  // A kernel writes out[i] from its first defined index on, into a work array (NaN elsewhere) or,
  // for a member's own result, straight into the returned list (its warm-up already null).

  // A running sum of the values less the first one (small sums round less); a window of p equal
  // values gives that value exactly rather than a residue of the sliding sum.
  function smaInto(src, n, p, out) {
    const ref = src[0];
    let s = 0;
    let run = 0;
    let last = NaN;
    for (let i = 0; i < n; i++) {
      const x = src[i];
      s += x - ref;
      run = x === last ? run + 1 : 1;
      last = x;
      if (i < p - 1) continue;
      out[i] = run >= p ? x : ref + s / p;
      s -= src[i - p + 1] - ref;
    }
    return out;
  }

  function smaWork(src, n, p) {
    return p === null || n < p ? nanWork(n) : smaInto(src, n, p, nanWork(n));
  }

  // Seeded at from + p - 1 with the plain mean of src[from .. from + p - 1].
  function emaInto(src, n, p, from, out) {
    const k = 2 / (p + 1);
    const k1 = 1 - k;
    let s = 0;
    for (let i = from; i < from + p; i++) s += src[i];
    let prev = s / p;
    out[from + p - 1] = prev;
    for (let i = from + p; i < n; i++) {
      prev = src[i] * k + prev * k1;
      out[i] = prev;
    }
    return out;
  }

  function emaWork(src, n, p, from) {
    return p === null || n - from < p ? nanWork(n) : emaInto(src, n, p, from, nanWork(n));
  }

  function emaList(src, n, p, from) {
    return p === null || n - from < p ? nulls(n) : emaInto(src, n, p, from, nulls(n));
  }

  function rmaWork(src, n, p, from) {
    const out = nanWork(n);
    if (p === null || n - from < p) return out;
    const p1 = p - 1;
    let s = 0;
    for (let i = from; i < from + p; i++) s += src[i];
    let prev = s / p;
    out[from + p - 1] = prev;
    for (let i = from + p; i < n; i++) {
      prev = (prev * p1 + src[i]) / p;
      out[i] = prev;
    }
    return out;
  }

  // Population standard deviation of each full window. The window's mean and squared deviations
  // slide in O(1) per bar; values are shifted by the first one so the sums stay small, the sum of
  // squared deviations is clamped at 0 against rounding, and a window of p equal values is
  // exactly 0 however long the series ran before it.
  function stdevWork(src, n, p) {
    const out = nanWork(n);
    if (p === null || n < p) return out;
    const ref = src[0];
    let s = 0;
    for (let i = 0; i < p; i++) s += src[i] - ref;
    let mean = s / p;
    let m2 = 0;
    let run = 1;
    for (let i = 0; i < p; i++) {
      const d = src[i] - ref - mean;
      m2 += d * d;
      if (i > 0) run = src[i] === src[i - 1] ? run + 1 : 1;
    }
    if (run >= p) m2 = 0;
    out[p - 1] = Math.sqrt(m2 / p);
    for (let i = p; i < n; i++) {
      const x = src[i] - ref;
      const y = src[i - p] - ref;
      s += x - y;
      const next = s / p;
      m2 += (x - y) * (x - next + y - mean);
      mean = next;
      run = src[i] === src[i - 1] ? run + 1 : 1;
      if (m2 < 0 || run >= p) m2 = 0;
      out[i] = Math.sqrt(m2 / p);
    }
    return out;
  }

  // Highest (sign 1) or lowest (sign -1) value of each window [i - p + 1, i] from index p - 1:
  // only comparisons, so it equals a scan bit for bit, ties going to the later bar. NaN entries
  // are skipped (a window of only NaN gives NaN).
  // The work arrays below serve every call (a call finishes before the next starts): a fresh
  // typed array of many bars costs more than the loop that fills it, so a window allocates
  // nothing beyond its result, and a member that only reads the extremes on its way to its lists
  // allocates nothing at all.
  let queue = new Int32Array(0);
  let suffix = new Float64Array(0);
  let suffixLow = new Float64Array(0);
  let scratchHigh = new Float64Array(0);
  let scratchLow = new Float64Array(0);

  // An entry that is NaN or no number at all (a list handed to windowHighLow may hold anything):
  // such input takes the general loop, which treats it as it always has.
  function hasGaps(src, n) {
    for (let i = 0; i < n; i++) {
      const x = src[i];
      if (typeof x !== 'number' || x !== x) return true;
    }
    return false;
  }

  // Numbers only: in blocks of p bars, the extreme of each block's tail (right to left) and of its
  // head (left to right). A window is the tail of one block and the head of the next, so its
  // extreme is the better of two. Few of these comparisons are hard to predict, where a queue's
  // pops are on random data, so this runs about twice as fast as a monotonic queue. Ties go to
  // the later bar. Writes out[i] for i >= p - 1 only.
  function windowMaxInto(src, n, p, out) {
    if (suffix.length < n) suffix = new Float64Array(n);
    const suf = suffix;
    for (let b = 0; b < n; b += p) {
      const e = (b + p < n ? b + p : n) - 1;
      let m = src[e];
      suf[e] = m;
      for (let i = e - 1; i >= b; i--) {
        const x = src[i];
        if (x > m) m = x;
        suf[i] = m;
      }
    }
    for (let b = 0; b < n; b += p) {
      const e = b + p < n ? b + p : n;
      let m = -Infinity;
      for (let i = b; i < e; i++) {
        const x = src[i];
        if (x >= m) m = x;
        if (i >= p - 1) {
          const t = suf[i - p + 1];
          out[i] = t > m ? t : m;
        }
      }
    }
    return out;
  }

  function windowMinInto(src, n, p, out) {
    if (suffix.length < n) suffix = new Float64Array(n);
    const suf = suffix;
    for (let b = 0; b < n; b += p) {
      const e = (b + p < n ? b + p : n) - 1;
      let m = src[e];
      suf[e] = m;
      for (let i = e - 1; i >= b; i--) {
        const x = src[i];
        if (x < m) m = x;
        suf[i] = m;
      }
    }
    for (let b = 0; b < n; b += p) {
      const e = b + p < n ? b + p : n;
      let m = Infinity;
      for (let i = b; i < e; i++) {
        const x = src[i];
        if (x <= m) m = x;
        if (i >= p - 1) {
          const t = suf[i - p + 1];
          out[i] = t < m ? t : m;
        }
      }
    }
    return out;
  }

  // With gaps: a monotonic queue of indexes that never queues a NaN; writes from p - 1 where the
  // window holds a number.
  function windowExtremeSkippingNaN(src, n, p, sign, out) {
    if (queue.length < n) queue = new Int32Array(n);
    const q = queue;
    let head = 0;
    let tail = 0;
    for (let i = 0; i < n; i++) {
      const v = src[i];
      if (v === v) {
        if (sign > 0) while (tail > head && src[q[tail - 1]] <= v) tail--;
        else while (tail > head && src[q[tail - 1]] >= v) tail--;
        q[tail++] = i;
      }
      while (tail > head && q[head] <= i - p) head++;
      if (i >= p - 1 && tail > head) out[i] = src[q[head]];
    }
    return out;
  }

  function windowExtremeWork(src, n, p, sign) {
    if (p === null || n === 0) return nanWork(n);
    if (hasGaps(src, n)) return windowExtremeSkippingNaN(src, n, p, sign, nanWork(n));
    const out = new Float64Array(n).fill(NaN, 0, p - 1 < n ? p - 1 : n);
    return sign > 0 ? windowMaxInto(src, n, p, out) : windowMinInto(src, n, p, out);
  }

  // The highest high and lowest low of each window of p bars, read from index p - 1 on (what
  // stands before it is left over). Without gaps they land in the shared scratch arrays, so the
  // caller must be done with them before it calls anything else here. Both run in one pass of
  // windowMaxInto's blocks, the gap check folded into it.
  function scratchHighLow(c, p) {
    const n = c.n;
    if (scratchHigh.length < n) {
      scratchHigh = new Float64Array(n);
      scratchLow = new Float64Array(n);
    }
    if (suffix.length < n) suffix = new Float64Array(n);
    if (suffixLow.length < n) suffixLow = new Float64Array(n);
    const { high, low } = c;
    const hh = scratchHigh;
    const ll = scratchLow;
    const sh = suffix;
    const sl = suffixLow;
    for (let b = 0; b < n; b += p) {
      const e = (b + p < n ? b + p : n) - 1;
      let mh = high[e];
      let ml = low[e];
      if (mh !== mh || ml !== ml) return highLowWithGaps(c, p);
      sh[e] = mh;
      sl[e] = ml;
      for (let i = e - 1; i >= b; i--) {
        const x = high[i];
        const y = low[i];
        if (x !== x || y !== y) return highLowWithGaps(c, p);
        if (x > mh) mh = x;
        if (y < ml) ml = y;
        sh[i] = mh;
        sl[i] = ml;
      }
    }
    if (p - 1 < n) {
      hh[p - 1] = sh[0];
      ll[p - 1] = sl[0];
    }
    for (let b = p; b < n; b += p) {
      const e = b + p < n ? b + p : n;
      let mh = -Infinity;
      let ml = Infinity;
      for (let i = b; i < e; i++) {
        const x = high[i];
        const y = low[i];
        if (x >= mh) mh = x;
        if (y <= ml) ml = y;
        const th = sh[i - p + 1];
        const tl = sl[i - p + 1];
        hh[i] = th > mh ? th : mh;
        ll[i] = tl < ml ? tl : ml;
      }
    }
    return [hh, ll];
  }

  function highLowWithGaps(c, p) {
    return [windowExtremeWork(c.high, c.n, p, 1), windowExtremeWork(c.low, c.n, p, -1)];
  }

  function trueRangeAt(high, low, close, i) {
    const h = high[i];
    const l = low[i];
    const pc = close[i - 1];
    return Math.max(h - l, Math.abs(h - pc), Math.abs(l - pc));
  }

  function trueRangeWork(c) {
    const n = c.n;
    const out = new Float64Array(n);
    if (n === 0) return out;
    const high = c.high;
    const low = c.low;
    const close = c.close;
    out[0] = high[0] - low[0];
    for (let i = 1; i < n; i++) out[i] = trueRangeAt(high, low, close, i);
    return out;
  }

  function appliedWork(c, source) {
    const n = c.n;
    const out = new Float64Array(n);
    const { open, high, low, close } = c;
    switch (source) {
      case 'open': out.set(open.subarray(0, n)); break;
      case 'high': out.set(high.subarray(0, n)); break;
      case 'low': out.set(low.subarray(0, n)); break;
      case 'hl2': case 'median':
        for (let i = 0; i < n; i++) out[i] = (high[i] + low[i]) / 2;
        break;
      case 'hlc3': case 'typical':
        for (let i = 0; i < n; i++) out[i] = (high[i] + low[i] + close[i]) / 3;
        break;
      case 'ohlc4': case 'weighted':
        for (let i = 0; i < n; i++) out[i] = (open[i] + high[i] + low[i] + close[i]) / 4;
        break;
      default: out.set(close.subarray(0, n));
    }
    return out;
  }

  function rsiInto(src, n, p, out) {
    const p1 = p - 1;
    let gain = 0;
    let loss = 0;
    for (let i = 1; i <= p; i++) {
      const ch = src[i] - src[i - 1];
      if (ch >= 0) gain += ch;
      else loss -= ch;
    }
    let ag = gain / p;
    let al = loss / p;
    out[p] = al === 0 ? 100 : 100 - 100 / (1 + ag / al);
    for (let i = p + 1; i < n; i++) {
      const ch = src[i] - src[i - 1];
      ag = (ag * p1 + (ch >= 0 ? ch : 0)) / p;
      al = (al * p1 + (ch < 0 ? -ch : 0)) / p;
      out[i] = al === 0 ? 100 : 100 - 100 / (1 + ag / al);
    }
    return out;
  }

  function rsiWork(src, n, p) {
    return p === null || n < p + 1 ? nanWork(n) : rsiInto(src, n, p, nanWork(n));
  }

  // Raw stochastic of the close in each window of p bars: 50 for a zero range.
  function rsvWork(c, p) {
    const n = c.n;
    const hh = windowExtremeWork(c.high, n, p, 1);
    const ll = windowExtremeWork(c.low, n, p, -1);
    const close = c.close;
    const out = hh; // written in place: hh[i] is read before out[i] is set
    for (let i = 0; i < n; i++) {
      const h = hh[i];
      const l = ll[i];
      out[i] = h === l ? 50 : ((close[i] - l) / (h - l)) * 100;
    }
    return out;
  }

  function firstDefined(values) {
    const n = values.length;
    for (let i = 0; i < n; i++) {
      const v = values[i];
      if (v !== null && v !== undefined && v === v) return i;
    }
    return n;
  }

  // ---- helpers of the library --------------------------------------------------------------

  function windowHighLow(high, low, period) {
    const h = valuesOf(high);
    const l = valuesOf(low);
    const p = periodOf(period);
    return { high: windowExtremeWork(h, h.length, p, 1), low: windowExtremeWork(l, l.length, p, -1) };
  }

  function stdev(values, period) {
    const v = valuesOf(values);
    return seriesFrom(stdevWork(v, v.length, periodOf(period)));
  }

  function truerange(bars) {
    return seriesFrom(trueRangeWork(colsOf(bars)));
  }

  function appliedPriceSeries(bars, source) {
    return seriesFrom(appliedWork(colsOf(bars), source));
  }

  function emaSkip(values, period) {
    const v = valuesOf(values);
    return seriesFrom(emaWork(v, v.length, periodOf(period), firstDefined(v)));
  }

  function rmaSkip(values, period) {
    const v = valuesOf(values);
    return seriesFrom(rmaWork(v, v.length, periodOf(period), firstDefined(v)));
  }

  // ---- moving averages and volatility --------------------------------------------------------

  function sma(values, period) {
    const v = valuesOf(values);
    const n = v.length;
    const p = periodOf(period);
    return p === null || n < p ? nulls(n) : smaInto(v, n, p, nulls(n));
  }

  function ema(values, period) {
    const v = valuesOf(values);
    return emaList(v, v.length, periodOf(period), 0);
  }

  // The EMA (2 / (p + 1)) of the true range, seeded with the plain mean of the first p ranges
  // (bar 0's high - low among them); the range is worked out on the way, not stored.
  function atr(bars, period) {
    const c = colsOf(bars);
    const n = c.n;
    const p = periodOf(period);
    if (p === null || n < p) return nulls(n);
    const { high, low, close } = c;
    const out = nulls(n);
    const k = 2 / (p + 1);
    const k1 = 1 - k;
    let s = high[0] - low[0];
    for (let i = 1; i < p; i++) s += trueRangeAt(high, low, close, i);
    let prev = s / p;
    out[p - 1] = prev;
    for (let i = p; i < n; i++) {
      prev = trueRangeAt(high, low, close, i) * k + prev * k1;
      out[i] = prev;
    }
    return out;
  }

  function rsi(closes, period) {
    const v = valuesOf(closes);
    const n = v.length;
    const p = periodOf(period);
    return p === null || n < p + 1 ? nulls(n) : rsiInto(v, n, p, nulls(n));
  }

  // ---- bands ---------------------------------------------------------------------------------

  function bands(n) {
    return { mid: nulls(n), upper: nulls(n), lower: nulls(n) };
  }

  // One pass: the mean and the deviation move together and the three lists are written once. The
  // mean keeps smaInto's running sum and the deviation stdevWork's own (the two round differently),
  // each updated exactly as there, so the bits are those of sma and stdev taken apart.
  function bollinger(closes, period, mult) {
    const v = valuesOf(closes);
    const n = v.length;
    const p = periodOf(period);
    if (p === null || typeof mult !== 'number' || !Number.isFinite(mult)) return bands(n);
    if (n < p) return bands(n);
    const mid = nulls(n);
    const upper = nulls(n);
    const lower = nulls(n);
    const ref = v[0];
    // The first window: both sums start as the same sum of the shifted values; `run` counts the
    // equal values ending at each bar.
    let s = 0;
    let run = 0;
    let last = NaN;
    for (let i = 0; i < p; i++) {
      const x = v[i];
      s += x - ref;
      run = x === last ? run + 1 : 1;
      last = x;
    }
    let ms = s; // the mean's running sum; s goes on as the deviation's
    let mean = s / p;
    let m2 = 0;
    for (let i = 0; i < p; i++) {
      const d = v[i] - ref - mean;
      m2 += d * d;
    }
    if (run >= p) m2 = 0;
    const m0 = run >= p ? last : ref + ms / p;
    const w0 = mult * Math.sqrt(m2 / p);
    mid[p - 1] = m0;
    upper[p - 1] = m0 + w0;
    lower[p - 1] = m0 - w0;
    ms -= v[0] - ref;
    for (let i = p; i < n; i++) {
      const xi = v[i];
      const x = xi - ref;
      const y = v[i - p] - ref;
      ms += x;
      run = xi === last ? run + 1 : 1;
      last = xi;
      const m = run >= p ? xi : ref + ms / p;
      ms -= v[i - p + 1] - ref;
      s += x - y;
      const next = s / p;
      m2 += (x - y) * (x - next + y - mean);
      mean = next;
      if (m2 < 0 || run >= p) m2 = 0;
      const w = mult * Math.sqrt(m2 / p);
      mid[i] = m;
      upper[i] = m + w;
      lower[i] = m - w;
    }
    return { mid, upper, lower };
  }

  function donchian(bars, period) {
    const c = colsOf(bars);
    const n = c.n;
    const p = raisedRoundedPeriodOf(period ?? 20, 2);
    if (p === null) return bands(n);
    const upper = windowExtremeWork(c.high, n, p, 1);
    const lower = windowExtremeWork(c.low, n, p, -1);
    const mid = new Float64Array(n);
    for (let i = 0; i < n; i++) mid[i] = (upper[i] + lower[i]) / 2;
    return { mid: seriesFrom(mid), upper: seriesFrom(upper), lower: seriesFrom(lower) };
  }

  function keltner(bars, period, atrPeriod, mult) {
    const c = colsOf(bars);
    const n = c.n;
    const p = raisedRoundedPeriodOf(period ?? 20, 2);
    const ap = raisedRoundedPeriodOf(atrPeriod ?? 10, 2);
    const m = positiveOr(mult, 2);
    if (p === null || ap === null) return bands(n);
    const mid = emaWork(c.close, n, p, 0);
    const width = emaWork(trueRangeWork(c), n, ap, 0);
    const upper = new Float64Array(n);
    const lower = new Float64Array(n);
    for (let i = 0; i < n; i++) {
      const w = m * width[i];
      upper[i] = mid[i] + w;
      lower[i] = mid[i] - w;
    }
    return { mid: seriesFrom(mid), upper: seriesFrom(upper), lower: seriesFrom(lower) };
  }

  // ---- oscillators ---------------------------------------------------------------------------

  // The signal is the EMA of the whole MACD line with its warm-up counted as 0 (so its seed
  // averages those zeros), shown only where the MACD line is defined.
  // One pass: both EMAs, the line and the signal move together and each list is written once, in
  // order. Every sum and step is the same operation, in the same order, as the plain EMA's, so the
  // bits match an EMA of each series taken on its own.
  function macd(closes, fast, slow, signal) {
    const v = valuesOf(closes);
    const n = v.length;
    const fp = periodOf(fast);
    const sp = periodOf(slow);
    const gp = periodOf(signal);
    if (fp === null || sp === null || gp === null || n < fp || n < sp) {
      return { macd: nulls(n), signal: nulls(n), hist: nulls(n) };
    }
    const longer = fp > sp ? fp : sp;
    const lineFrom = longer - 1;
    const shownFrom = lineFrom > gp - 1 ? lineFrom : gp - 1;
    const lineOut = nulls(n);
    const sigOut = nulls(n);
    const histOut = nulls(n);
    const kf = 2 / (fp + 1);
    const kf1 = 1 - kf;
    const ks = 2 / (sp + 1);
    const ks1 = 1 - ks;
    const kg = 2 / (gp + 1);
    const kg1 = 1 - kg;
    let ef = 0;
    let es = 0;
    let eg = 0;
    // Warm-up: the EMAs gather their seeds; the signal gathers the line (0 before it starts).
    const warm = longer > gp ? longer : gp;
    const head = warm < n ? warm : n;
    for (let i = 0; i < head; i++) {
      const x = v[i];
      if (i < fp) {
        ef += x;
        if (i === fp - 1) ef /= fp;
      } else ef = x * kf + ef * kf1;
      if (i < sp) {
        es += x;
        if (i === sp - 1) es /= sp;
      } else es = x * ks + es * ks1;
      const d = i >= lineFrom ? ef - es : NaN;
      if (d === d) lineOut[i] = d;
      const g = d === d ? d : 0;
      if (i < gp) {
        eg += g;
        if (i === gp - 1) eg /= gp;
      } else eg = g * kg + eg * kg1;
      if (i >= shownFrom && d === d && eg === eg) {
        sigOut[i] = eg;
        histOut[i] = d - eg;
      }
    }
    // Steady state: every EMA is seeded; the lists are null wherever nothing is written.
    for (let i = head; i < n; i++) {
      const x = v[i];
      ef = x * kf + ef * kf1;
      es = x * ks + es * ks1;
      const d = ef - es;
      eg = (d === d ? d : 0) * kg + eg * kg1;
      if (d === d && eg === eg) {
        lineOut[i] = d;
        sigOut[i] = eg;
        histOut[i] = d - eg;
      } else if (d === d) lineOut[i] = d;
    }
    return { macd: lineOut, signal: sigOut, hist: histOut };
  }

  function kdj(bars, period, kSmooth, dSmooth) {
    const c = colsOf(bars);
    const n = c.n;
    const p = periodOf(period);
    const ks = periodOf(kSmooth);
    const ds = periodOf(dSmooth);
    const k = nulls(n);
    const d = nulls(n);
    const j = nulls(n);
    if (p === null || ks === null || ds === null) return { k, d, j };
    const rsv = rsvWork(c, p);
    let K = 50;
    let D = 50;
    for (let i = p - 1; i < n; i++) {
      K = ((ks - 1) * K + rsv[i]) / ks;
      D = ((ds - 1) * D + K) / ds;
      k[i] = K;
      d[i] = D;
      j[i] = 3 * K - 2 * D;
    }
    return { k, d, j };
  }

  function stoch(bars, kPeriod, dPeriod, smoothK) {
    const c = colsOf(bars);
    const n = c.n;
    const kp = periodOf(kPeriod ?? 14);
    const dp = periodOf(dPeriod ?? 3);
    const sk = periodOf(smoothK ?? 3);
    if (kp === null || dp === null || sk === null) return { k: nulls(n), d: nulls(n) };
    const kFrom = kp - 1 + sk - 1;
    const dFrom = kFrom + dp - 1;
    const k = nulls(n);
    const d = nulls(n);
    if (n < kp) return { k, d };
    // The extremes come from the shared scratch arrays and each step runs as its own short loop
    // (faster than one loop doing all): the raw value goes over the highest high, %K over the
    // lowest low, then both lists are written. Each mean is summed afresh, oldest first, as the
    // definition reads.
    const [raw, kw] = scratchHighLow(c, kp);
    const close = c.close;
    for (let i = kp - 1; i < n; i++) {
      const h = raw[i];
      const l = kw[i];
      raw[i] = h === l ? 50 : ((close[i] - l) / (h - l)) * 100;
    }
    for (let i = kFrom; i < n; i++) {
      let sum = 0;
      for (let j = i - sk + 1; j <= i; j++) sum += raw[j];
      kw[i] = sum / sk;
    }
    for (let i = kFrom; i < n; i++) k[i] = kw[i];
    for (let i = dFrom; i < n; i++) {
      let sum = 0;
      for (let j = i - dp + 1; j <= i; j++) sum += kw[j];
      d[i] = sum / dp;
    }
    return { k, d };
  }

  // Typical-price CCI. Each window is measured from the current typical price, so a flat window
  // has a deviation of exactly 0 (and a value of 0) instead of a rounding residue.
  function cci(bars, period) {
    const c = colsOf(bars);
    const n = c.n;
    const p = periodOf(period ?? 20);
    const out = nanWork(n);
    if (p === null) return seriesFrom(out);
    const tp = appliedWork(c, 'hlc3');
    for (let i = p - 1; i < n; i++) {
      const r = tp[i];
      let s = 0;
      for (let j = i - p + 1; j <= i; j++) s += tp[j] - r;
      const md = s / p;
      let dev = 0;
      for (let j = i - p + 1; j <= i; j++) dev += Math.abs(tp[j] - r - md);
      dev /= p;
      out[i] = dev === 0 ? 0 : -md / (0.015 * dev);
    }
    return seriesFrom(out);
  }

  function williamsR(bars, period) {
    const c = colsOf(bars);
    const n = c.n;
    const p = periodOf(period ?? 14);
    if (p === null) return nulls(n);
    const hh = windowExtremeWork(c.high, n, p, 1);
    const ll = windowExtremeWork(c.low, n, p, -1);
    const close = c.close;
    for (let i = 0; i < n; i++) {
      const h = hh[i];
      const l = ll[i];
      hh[i] = h === l ? -50 : ((h - close[i]) / (h - l)) * -100;
    }
    return seriesFrom(hh);
  }

  function roc(closes, period) {
    const v = valuesOf(closes);
    const n = v.length;
    const p = periodOf(period ?? 12);
    const out = nanWork(n);
    if (p !== null) {
      for (let i = p; i < n; i++) {
        const old = v[i - p];
        out[i] = old === 0 ? 0 : ((v[i] - old) / old) * 100;
      }
    }
    return seriesFrom(out);
  }

  // Stochastic of the RSI over the defined RSI values of each window (the warm-up is skipped, so
  // the first windows are partial), smoothed by means of the defined entries.
  function stochRsi(closes, rsiPeriod, stochPeriod, kSmooth, dSmooth) {
    const v = valuesOf(closes);
    const n = v.length;
    const rp = periodOf(rsiPeriod ?? 14);
    const sp = periodOf(stochPeriod ?? 14);
    const ks = periodOf(kSmooth ?? 3);
    const ds = periodOf(dSmooth ?? 3);
    if (rp === null || sp === null || ks === null || ds === null) return { k: nulls(n), d: nulls(n) };
    const r = rsiWork(v, n, rp);
    const hi = windowExtremeWork(r, n, sp, 1);
    const lo = windowExtremeWork(r, n, sp, -1);
    const raw = nanWork(n);
    for (let i = sp - 1; i < n; i++) {
      const x = r[i];
      if (x !== x) continue;
      const h = hi[i];
      const l = lo[i];
      raw[i] = h === l ? 50 : ((x - l) / (h - l)) * 100;
    }
    const k = meanOfDefinedWork(raw, n, ks, true);
    const d = meanOfDefinedWork(k, n, ds, false);
    return { k: seriesFrom(k), d: seriesFrom(d) };
  }

  // The mean of the defined entries among the last m (window clipped at 0). With `full`, defined
  // only when at least min(m, i + 1) entries are; otherwise wherever src[i] itself is defined.
  function meanOfDefinedWork(src, n, m, full) {
    const out = nanWork(n);
    for (let i = 0; i < n; i++) {
      if (!full && src[i] !== src[i]) continue;
      let s = 0;
      let count = 0;
      for (let j = i - m + 1 < 0 ? 0 : i - m + 1; j <= i; j++) {
        const x = src[j];
        if (x === x) {
          s += x;
          count++;
        }
      }
      if (count > 0 && (!full || count >= Math.min(m, i + 1))) out[i] = s / count;
    }
    return out;
  }

  function awesomeOsc(bars, fast, slow) {
    const c = colsOf(bars);
    const n = c.n;
    const fp = periodOf(fast ?? 5);
    const sp = periodOf(slow ?? 34);
    if (fp === null || sp === null) return nulls(n);
    const med = appliedWork(c, 'hl2');
    const a = smaWork(med, n, fp);
    const b = smaWork(med, n, sp);
    for (let i = 0; i < n; i++) a[i] -= b[i];
    return seriesFrom(a);
  }

  // Window sums slide; the count of non-zero ranges in each window says exactly when a range sum
  // is 0, which a sliding sum of floats cannot.
  function ultimateOsc(bars, p1, p2, p3) {
    const c = colsOf(bars);
    const n = c.n;
    const q1 = periodOf(p1 ?? 7);
    const q2 = periodOf(p2 ?? 14);
    const q3 = periodOf(p3 ?? 28);
    const out = nanWork(n);
    if (q1 === null || q2 === null || q3 === null) return seriesFrom(out);
    const { high, low, close } = c;
    const bp = new Float64Array(n);
    const tr = new Float64Array(n);
    for (let i = 0; i < n; i++) {
      const pc = i > 0 ? close[i - 1] : close[0];
      const lo = low[i] < pc ? low[i] : pc;
      const hi = high[i] > pc ? high[i] : pc;
      bp[i] = close[i] - lo;
      tr[i] = hi - lo;
    }
    const start = Math.max(q1, q2, q3) - 1;
    let b1 = 0, b2 = 0, b3 = 0, t1 = 0, t2 = 0, t3 = 0, z1 = 0, z2 = 0, z3 = 0;
    for (let i = 0; i < n; i++) {
      const b = bp[i];
      const t = tr[i];
      const nz = t !== 0 ? 1 : 0;
      b1 += b; t1 += t; z1 += nz;
      b2 += b; t2 += t; z2 += nz;
      b3 += b; t3 += t; z3 += nz;
      if (i >= q1) { b1 -= bp[i - q1]; t1 -= tr[i - q1]; z1 -= tr[i - q1] !== 0 ? 1 : 0; }
      if (i >= q2) { b2 -= bp[i - q2]; t2 -= tr[i - q2]; z2 -= tr[i - q2] !== 0 ? 1 : 0; }
      if (i >= q3) { b3 -= bp[i - q3]; t3 -= tr[i - q3]; z3 -= tr[i - q3] !== 0 ? 1 : 0; }
      if (i < start || z1 === 0 || z2 === 0 || z3 === 0) continue;
      out[i] = ((4 * (b1 / t1) + 2 * (b2 / t2) + b3 / t3) / 7) * 100;
    }
    return seriesFrom(out);
  }

  // ---- volume studies ------------------------------------------------------------------------

  function obv(bars, volumes) {
    const c = colsOf(bars);
    const n = c.n;
    const vol = volumeColumn(volumes, n);
    const close = c.close;
    const out = nulls(n);
    let total = 0;
    if (n > 0) out[0] = 0;
    for (let i = 1; i < n; i++) {
      if (close[i] > close[i - 1]) total += vol[i];
      else if (close[i] < close[i - 1]) total -= vol[i];
      out[i] = total;
    }
    return out;
  }

  // Sums slide; the count of negative flows in the window says exactly when their sum is 0.
  function mfi(bars, volumes, period) {
    const c = colsOf(bars);
    const n = c.n;
    const p = periodOf(period ?? 14);
    const out = nanWork(n);
    if (p === null) return seriesFrom(out);
    const vol = volumeColumn(volumes, n);
    const tp = appliedWork(c, 'hlc3');
    const pos = new Float64Array(n);
    const neg = new Float64Array(n);
    for (let i = 1; i < n; i++) {
      const flow = tp[i] * vol[i];
      if (tp[i] > tp[i - 1]) pos[i] = flow;
      else if (tp[i] < tp[i - 1]) neg[i] = flow;
    }
    let sp = 0;
    let sn = 0;
    let negs = 0;
    for (let i = 1; i < n; i++) {
      sp += pos[i];
      sn += neg[i];
      if (neg[i] !== 0) negs++;
      if (i > p) {
        sp -= pos[i - p];
        sn -= neg[i - p];
        if (neg[i - p] !== 0) negs--;
      }
      if (i >= p) out[i] = negs === 0 ? 100 : 100 - 100 / (1 + sp / sn);
    }
    return seriesFrom(out);
  }

  function moneyFlowMultiplier(h, l, cl) {
    return h === l ? 0 : (2 * cl - l - h) / (h - l);
  }

  function cmf(bars, volumes, period) {
    const c = colsOf(bars);
    const n = c.n;
    const p = periodOf(period ?? 20);
    const out = nanWork(n);
    if (p === null) return seriesFrom(out);
    const vol = volumeColumn(volumes, n);
    const { high, low, close } = c;
    const mfv = new Float64Array(n);
    for (let i = 0; i < n; i++) mfv[i] = moneyFlowMultiplier(high[i], low[i], close[i]) * vol[i];
    let sm = 0;
    let sv = 0;
    for (let i = 0; i < n; i++) {
      sm += mfv[i];
      sv += vol[i];
      if (i >= p) {
        sm -= mfv[i - p];
        sv -= vol[i - p];
      }
      if (i >= p - 1) out[i] = sv === 0 ? 0 : sm / sv;
    }
    return seriesFrom(out);
  }

  function adl(bars, volumes) {
    const c = colsOf(bars);
    const n = c.n;
    const vol = volumeColumn(volumes, n);
    const { high, low, close } = c;
    const out = nulls(n);
    let total = 0;
    for (let i = 0; i < n; i++) {
      total += moneyFlowMultiplier(high[i], low[i], close[i]) * vol[i];
      out[i] = total;
    }
    return out;
  }

  const DAY = 86400;

  // Restarts at each UTC calendar day: unix time has no leap seconds, so the day is time / 86400.
  function vwap(bars, source) {
    const c = colsOf(bars);
    const n = c.n;
    const { time, open, high, low, close, volume } = c;
    const out = nulls(n);
    let day = NaN;
    let pv = 0;
    let vs = 0;
    for (let i = 0; i < n; i++) {
      const d = Math.floor(time[i] / DAY);
      if (d !== day) {
        day = d;
        pv = 0;
        vs = 0;
      }
      const price = source === 'close' ? close[i]
        : source === 'ohlc4' ? (open[i] + high[i] + low[i] + close[i]) / 4
          : (high[i] + low[i] + close[i]) / 3;
      const v = volume[i] > 0 ? volume[i] : 1;
      pv += price * v;
      vs += v;
      out[i] = pv / vs;
    }
    return out;
  }

  function forceIndex(bars, volumes, period) {
    const c = colsOf(bars);
    const n = c.n;
    const p = raisedPeriodOf(period ?? 13, 2);
    if (p === null || n < 2) return nulls(n);
    const list = valuesOf(volumes);
    const own = c.volume;
    const close = c.close;
    const raw = new Float64Array(n);
    for (let i = 1; i < n; i++) {
      const e = list[i];
      const v = typeof e === 'number' && e > 0 ? e : own[i] > 0 ? own[i] : 1;
      raw[i] = v * (close[i] - close[i - 1]);
    }
    return seriesFrom(emaWork(raw, n, p, 0));
  }

  // ---- directional movement and parabolic stop ---------------------------------------------

  // The smoothed sums start as plain sums over bars 1..p (not means) and then move as
  // s = (s(p - 1) + x) / p: the library's own definition, kept as it is.
  function adx(bars, period) {
    const c = colsOf(bars);
    const n = c.n;
    const p = raisedPeriodOf(period, 2);
    const plusDI = nanWork(n);
    const minusDI = nanWork(n);
    const adxW = nanWork(n);
    if (p !== null && n > p) {
      const { high, low, close } = c;
      const p1 = p - 1;
      let sTR = 0;
      let sP = 0;
      let sM = 0;
      let dxSum = 0;
      let ax = 0;
      for (let i = 1; i < n; i++) {
        const h = high[i];
        const l = low[i];
        const pc = close[i - 1];
        const tr = Math.max(h - l, Math.abs(h - pc), Math.abs(l - pc));
        const up = h - high[i - 1];
        const down = low[i - 1] - l;
        const pdm = up > down && up > 0 ? up : 0;
        const mdm = down > up && down > 0 ? down : 0;
        if (i <= p) {
          sTR += tr;
          sP += pdm;
          sM += mdm;
          if (i < p) continue;
        } else {
          sTR = (sTR * p1 + tr) / p;
          sP = (sP * p1 + pdm) / p;
          sM = (sM * p1 + mdm) / p;
        }
        const pdi = sTR === 0 ? 0 : (100 * sP) / sTR;
        const mdi = sTR === 0 ? 0 : (100 * sM) / sTR;
        plusDI[i] = pdi;
        minusDI[i] = mdi;
        const sum = pdi + mdi;
        const dx = sum === 0 ? 0 : (100 * Math.abs(pdi - mdi)) / sum;
        if (i < 2 * p - 1) {
          dxSum += dx;
        } else if (i === 2 * p - 1) {
          ax = (dxSum + dx) / p;
          adxW[i] = ax;
        } else {
          ax = (ax * p1 + dx) / p;
          adxW[i] = ax;
        }
      }
    }
    return { plusDI: seriesFrom(plusDI), minusDI: seriesFrom(minusDI), adx: seriesFrom(adxW) };
  }

  // The reversal tests form one chain, so an outside bar (through the SAR and past the extreme)
  // flips the position once, never back within the same bar.
  function psar(bars, afStart, afStep, afMax) {
    const c = colsOf(bars);
    const n = c.n;
    const start = positiveOr(afStart, 0.02);
    const step = positiveOr(afStep, 0.02);
    const cap = Math.max(typeof afMax === 'number' && Number.isFinite(afMax) && afMax > start ? afMax : 0.2, start);
    const sarOut = nulls(n);
    const dirOut = nulls(n);
    if (n < 3) return { sar: sarOut, dir: dirOut };
    const { high, low, close } = c;
    let long = close[1] >= close[0];
    let sar = long ? low[0] : high[0];
    let ep = long ? Math.max(high[0], high[1]) : Math.min(low[0], low[1]);
    let af = start;
    sarOut[1] = sar;
    dirOut[1] = long ? 1 : -1;
    for (let i = 2; i < n; i++) {
      sar += af * (ep - sar);
      if (long) sar = Math.min(sar, low[i - 1], low[i - 2]);
      else sar = Math.max(sar, high[i - 1], high[i - 2]);
      if (long && low[i] < sar) {
        long = false;
        sar = ep;
        ep = low[i];
        af = start;
      } else if (!long && high[i] > sar) {
        long = true;
        sar = ep;
        ep = high[i];
        af = start;
      } else if (long && high[i] > ep) {
        ep = high[i];
        af = Math.min(af + step, cap);
      } else if (!long && low[i] < ep) {
        ep = low[i];
        af = Math.min(af + step, cap);
      }
      sarOut[i] = sar;
      dirOut[i] = long ? 1 : -1;
    }
    return { sar: sarOut, dir: dirOut };
  }

  // ---- Ichimoku -----------------------------------------------------------------------------

  // The leading spans are written only inside the series: nothing is projected past the last bar.
  function ichimoku(bars, tenkanLen, kijunLen, senkouBLen, displacement) {
    const c = colsOf(bars);
    const n = c.n;
    const tp = periodOf(tenkanLen);
    const kp = periodOf(kijunLen);
    const bp = periodOf(senkouBLen);
    const disp = typeof displacement === 'number' && Number.isFinite(displacement) && displacement >= 0
      ? Math.trunc(displacement) : null;
    if (tp === null || kp === null || bp === null || disp === null) {
      return { tenkan: nulls(n), kijun: nulls(n), spanA: nulls(n), spanB: nulls(n), chikou: nulls(n), displacement: disp };
    }
    const lines = new Map();
    const midLine = (p) => {
      let line = lines.get(p);
      if (line === undefined) {
        const hh = windowExtremeWork(c.high, n, p, 1);
        const ll = windowExtremeWork(c.low, n, p, -1);
        for (let i = 0; i < n; i++) hh[i] = (hh[i] + ll[i]) / 2;
        line = hh;
        lines.set(p, line);
      }
      return line;
    };
    const tenkan = midLine(tp);
    const kijun = midLine(kp);
    const senkouB = midLine(bp);
    const spanA = nanWork(n);
    const spanB = nanWork(n);
    const chikou = nanWork(n);
    for (let i = 0; i + disp < n; i++) {
      spanA[i + disp] = (tenkan[i] + kijun[i]) / 2;
      spanB[i + disp] = senkouB[i];
    }
    for (let i = disp; i < n; i++) chikou[i - disp] = c.close[i];
    return {
      tenkan: seriesFrom(tenkan), kijun: seriesFrom(kijun), spanA: seriesFrom(spanA), spanB: seriesFrom(spanB),
      chikou: seriesFrom(chikou), displacement: disp,
    };
  }

  // ---- composite and simple studies ----------------------------------------------------------

  function bbi(closes) {
    const v = valuesOf(closes);
    const n = v.length;
    const a = smaWork(v, n, 3);
    const b = smaWork(v, n, 6);
    const c = smaWork(v, n, 12);
    const d = smaWork(v, n, 24);
    for (let i = 0; i < n; i++) a[i] = (a[i] + b[i] + c[i] + d[i]) / 4;
    return seriesFrom(a);
  }

  function bias(closes, period) {
    const v = valuesOf(closes);
    const n = v.length;
    const s = smaWork(v, n, periodOf(period));
    for (let i = 0; i < n; i++) {
      const m = s[i];
      s[i] = m === 0 ? NaN : ((v[i] - m) / m) * 100;
    }
    return seriesFrom(s);
  }

  function psy(closes, period) {
    const v = valuesOf(closes);
    const n = v.length;
    const p = periodOf(period);
    const out = nanWork(n);
    if (p !== null) {
      let ups = 0;
      for (let i = 1; i < n; i++) {
        if (v[i] > v[i - 1]) ups++;
        if (i > p && v[i - p] > v[i - p - 1]) ups--;
        if (i >= p) out[i] = (ups / p) * 100;
      }
    }
    return seriesFrom(out);
  }

  function elderRay(bars, period) {
    const c = colsOf(bars);
    const n = c.n;
    const basis = emaWork(c.close, n, raisedPeriodOf(period ?? 13, 2), 0);
    const bull = new Float64Array(n);
    const bear = new Float64Array(n);
    for (let i = 0; i < n; i++) {
      bull[i] = c.high[i] - basis[i];
      bear[i] = c.low[i] - basis[i];
    }
    return { bull: seriesFrom(bull), bear: seriesFrom(bear) };
  }

  // ---- the library object ------------------------------------------------------------------

  // The members the worker may run straight on a bundle. Some belong to the files that extend the
  // library; a name nothing exports yields no result there.
  const colsAware = Object.freeze([
    'truerange', 'atr', 'kdj', 'vwap', 'supertrend', 'alphaTrend', 'ichimoku', 'stoch', 'cci', 'williamsR',
    'awesomeOsc', 'ultimateOsc', 'obv', 'mfi', 'cmf', 'adl', 'toLineData', 'toHistData', 'sessionBands',
    'classicPivots', 'camarillaPivots', 'woodiePivots', 'fibPivots', 'dwOpen', 'prevDay', 'findSwingPoints',
    'detectDoubleTop', 'detectDoubleBottom', 'detectHeadShoulders', 'detectBoundaryPatterns', 'detectFlag',
    'detectHarmonic', 'tdSequential', 'bbi', 'bias', 'psy', 'adx', 'psar', 'shenlongChannel', 'utBot', 'qqe',
    'halfTrend', 'crossArrows', 'trailingFlipSeries', 'kineticStop', 'nadarayaWatson', 'supertrendAI',
    'oscillatorDivergence', 'confluence', 'forceIndex', 'elderRay',
  ]);

  const classic = {};

  // Adds members; a name the library already has is a fault of the document, never replaced.
  function extend(members) {
    if (members === null || typeof members !== 'object') throw new TypeError('classic.extend: an object of members is required');
    const names = Object.keys(members);
    for (const name of names) {
      if (Object.prototype.hasOwnProperty.call(classic, name)) throw new Error(`classic.extend: ${name} already exists`);
    }
    for (const name of names) {
      Object.defineProperty(classic, name, { value: members[name], enumerable: true, writable: false, configurable: false });
    }
    return classic;
  }

  extend({
    extend,
    // frame
    columnsOf, isCols, colsAware, toLineData, toHistData,
    // helpers shared with the files that extend the library
    periodOf, periodParam, num, colsOf, nulls, volumeColumn, seriesFrom,
    windowHighLow, stdev, truerange, appliedPriceSeries, emaSkip, rmaSkip,
    // standard series
    sma, ema, atr, rsi, bollinger, donchian, keltner, macd, kdj, vwap, stoch, cci, williamsR, roc, stochRsi,
    awesomeOsc, ultimateOsc, obv, mfi, cmf, adl, adx, psar, ichimoku, bbi, bias, psy, forceIndex, elderRay,
  });

  indicators.classic = classic;
})(typeof self !== 'undefined' ? self : globalThis);
