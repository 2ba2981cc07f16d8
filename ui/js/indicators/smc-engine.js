// ui/js/indicators/smc-engine.js: ZOLT.indicators.smc, smart-money structure read from the bars:
// breaks of structure (BOS, CHoCH), order blocks, fair value gaps, equal highs and lows and the
// premium and discount zone.
//
// Pure functions over bars: no page, chart, storage or clock, and no state between calls. Like the
// indicator library it also loads in a worker, so it registers itself without the module registry,
// creates ZOLT and ZOLT.indicators when missing and touches nothing else of the global.
//
// Conventions:
// - Bars are a CandleBar list (oldest first) or a column bundle ({__cols, n, time, open, high,
//   low, close}); every member reads the columns, built once per call by `columns`.
// - "Until the last bar" questions (is this gap ever filled, which bar breaks this block) go
//   through a block scanner over one column: a 64-bar block is skipped at once when its extreme
//   cannot answer, so a long search costs about n / 64 steps instead of n.
// - Results carry bar indexes and times; prices are the bars' own numbers.
(function (root) {
  'use strict';
  const ZOLT = root.ZOLT || (root.ZOLT = {});
  const indicators = ZOLT.indicators || (ZOLT.indicators = {});
  if (indicators.smc) return;

  const DEFAULTS = Object.freeze({
    internalLength: 5, swingLength: 20, eqConfirmBars: 3, eqThresholdAtr: 0.15, maxInternalOb: 5, maxSwingOb: 5,
    maxFvg: 12, fvgExtend: 20, atrPeriod: 14, obMitigation: 'close',
  });
  // Options that must be whole numbers of at least 1 (lengths, counts); the rest are factors.
  const WHOLE = new Set(['internalLength', 'swingLength', 'eqConfirmBars', 'maxInternalOb', 'maxSwingOb', 'maxFvg',
    'fvgExtend', 'atrPeriod']);
  const OB_LOOKBACK = 12;          // bars searched before the breaking bar for the block candle
  const OB_MAX_ATR = 3.5;          // taller blocks are noise, not a block
  const FVG_MIN_ATR = 0.05;
  const EQ_PIVOTS = 12;            // pivots of each kind compared for equal levels
  const EQ_CAP = 8;
  const SWING_LABELS = 6;
  const PD_BARS = 80;

  // ---- options -------------------------------------------------------------------------------

  // Options over defaults: a numeric option that is not a finite number (or, for a whole one, not
  // at least 1) keeps its default, so a bad option never reaches a loop bound or a division.
  function mergeOptions(defaults, options, whole) {
    const out = { ...defaults };
    if (!options || typeof options !== 'object') return out;
    for (const key of Object.keys(defaults)) {
      const v = options[key];
      if (v === undefined || v === null) continue;
      const d = defaults[key];
      if (typeof d === 'number') {
        if (typeof v !== 'number' || !Number.isFinite(v)) continue;
        if (whole.has(key)) { if (v >= 1) out[key] = Math.floor(v); } else if (v >= 0) out[key] = v;
      } else if (typeof d === 'boolean') {
        out[key] = v === true;
      } else if (typeof v === 'string') {
        out[key] = v;
      }
    }
    return out;
  }

  // ---- columns and scanners ------------------------------------------------------------------

  const SCAN_BLOCK = 64;

  // First index j >= start of `arr` whose value passes the test against x, or -1. `ext` holds the
  // block minimums (searching downwards) or maximums (upwards).
  function scanner(arr) {
    const n = arr.length;
    const blocks = Math.ceil(n / SCAN_BLOCK);
    const mins = new Float64Array(blocks);
    const maxs = new Float64Array(blocks);
    for (let b = 0; b < blocks; b++) {
      let lo = Infinity;
      let hi = -Infinity;
      const end = Math.min(n, (b + 1) * SCAN_BLOCK);
      for (let j = b * SCAN_BLOCK; j < end; j++) {
        const v = arr[j];
        if (v < lo) lo = v;
        if (v > hi) hi = v;
      }
      mins[b] = lo;
      maxs[b] = hi;
    }
    function find(start, pass, ext) {
      if (start < 0) start = 0;
      let j = start;
      const firstEnd = Math.min(n, (Math.floor(start / SCAN_BLOCK) + 1) * SCAN_BLOCK);
      for (; j < firstEnd; j++) if (pass(arr[j])) return j;
      for (let b = Math.ceil(j / SCAN_BLOCK); b < blocks; b++) {
        if (!pass(ext[b])) continue;
        const end = Math.min(n, (b + 1) * SCAN_BLOCK);
        for (let k = b * SCAN_BLOCK; k < end; k++) if (pass(arr[k])) return k;
      }
      return -1;
    }
    return Object.freeze({
      below: (start, x) => find(start, (v) => v < x, mins),
      atOrBelow: (start, x) => find(start, (v) => v <= x, mins),
      above: (start, x) => find(start, (v) => v > x, maxs),
      atOrAbove: (start, x) => find(start, (v) => v >= x, maxs),
    });
  }

  const OWN = Symbol('structureColumns');

  // The bars as columns with lazily built scanners. A column object made here is passed on as it
  // is (the ICT engine hands its own to these members); a bundle or list gets a fresh one.
  function columns(bars) {
    if (bars && bars[OWN]) return bars;
    let time;
    let open;
    let high;
    let low;
    let close;
    if (bars && bars.__cols === true) {
      ({ time, open, high, low, close } = bars);
    } else {
      const list = Array.isArray(bars) ? bars : [];
      const n = list.length;
      time = new Float64Array(n);
      open = new Float64Array(n);
      high = new Float64Array(n);
      low = new Float64Array(n);
      close = new Float64Array(n);
      for (let i = 0; i < n; i++) {
        const b = list[i] || {};
        time[i] = +b.time;
        open[i] = +b.open;
        high[i] = +b.high;
        low[i] = +b.low;
        close[i] = +b.close;
      }
    }
    const scans = {};
    const cols = { n: close.length, time, open, high, low, close };
    cols.scan = (field) => scans[field] || (scans[field] = scanner(cols[field]));
    cols[OWN] = true;
    return Object.freeze(cols);
  }

  // ---- ATR and pivots ------------------------------------------------------------------------

  function atrWork(C, period) {
    const n = C.n;
    const out = new Float64Array(n);
    if (n < 2) return out;
    const { high, low, close } = C;
    let sum = 0;
    let prev = 0;
    for (let i = 1; i < n; i++) {
      const pc = close[i - 1];
      const tr = Math.max(high[i] - low[i], Math.abs(high[i] - pc), Math.abs(low[i] - pc));
      if (i <= period) {
        sum += tr;
        prev = sum / i;
      } else {
        prev = (prev * (period - 1) + tr) / period;
      }
      out[i] = prev;
    }
    out[0] = out[1];
    return out;
  }

  // The ATR of both structure engines: a running mean up to `period`, Wilder smoothing after.
  function atrSeries(bars, period) {
    const p = typeof period === 'number' && period >= 1 ? Math.floor(period) : DEFAULTS.atrPeriod;
    return Array.from(atrWork(columns(bars), p));
  }

  // {highs, lows}: bars whose high (low) is strictly beyond every other bar within `length` bars
  // on both sides; a bar may be both. Entries {index, time, price}.
  function findPivots(bars, length) {
    const C = columns(bars);
    const L = typeof length === 'number' && length >= 1 ? Math.floor(length) : 1;
    const { n, high, low, time } = C;
    const highs = [];
    const lows = [];
    for (let i = L; i < n - L; i++) {
      const h = high[i];
      const l = low[i];
      let isHigh = true;
      let isLow = true;
      for (let j = i - L; j <= i + L && (isHigh || isLow); j++) {
        if (j === i) continue;
        if (high[j] >= h) isHigh = false;
        if (low[j] <= l) isLow = false;
      }
      if (isHigh) highs.push({ index: i, time: time[i], price: h });
      if (isLow) lows.push({ index: i, time: time[i], price: l });
    }
    return { highs, lows };
  }

  // ---- structure -----------------------------------------------------------------------------

  // Breaks of the active swing: a pivot is known `length` bars after it formed and the latest
  // known one is active until a close beyond it. The high is tested first, so a bar through both
  // sides records the bull break only. Returns {events, bias, pivots}.
  function detectStructure(bars, pivots, atr, options, internal) {
    const C = columns(bars);
    const o = mergeOptions(DEFAULTS, options, WHOLE);
    const length = internal ? o.internalLength : o.swingLength;
    const { n, close, time } = C;
    const highs = (pivots && pivots.highs) || [];
    const lows = (pivots && pivots.lows) || [];
    const events = [];
    let bias = 0;
    let hi = 0;
    let lo = 0;
    let activeHigh = null;
    let activeLow = null;
    for (let i = 0; i < n; i++) {
      while (hi < highs.length && highs[hi].index + length <= i) activeHigh = highs[hi++];
      while (lo < lows.length && lows[lo].index + length <= i) activeLow = lows[lo++];
      const c = close[i];
      if (activeHigh && c > activeHigh.price) {
        events.push(structureEvent(bias === -1 ? 'CHoCH' : 'BOS', 'bull', activeHigh, i, time, internal));
        bias = 1;
        activeHigh = null;
      } else if (activeLow && c < activeLow.price) {
        events.push(structureEvent(bias === 1 ? 'CHoCH' : 'BOS', 'bear', activeLow, i, time, internal));
        bias = -1;
        activeLow = null;
      }
    }
    return { events, bias, pivots: { highs, lows } };
  }

  function structureEvent(type, bias, pivot, i, time, internal) {
    return { type, bias, level: pivot.price, startTime: pivot.time, startIndex: pivot.index, endTime: time[i], endIndex: i,
      internal: !!internal };
  }

  // ---- order blocks --------------------------------------------------------------------------

  // The last bearish bar (for a bull break) or bullish bar (bear break) among the `lookback` bars
  // before the breaking bar; -1 when there is none.
  function blockCandle(C, event, lookback) {
    const end = event.endIndex;
    const bull = event.bias === 'bull';
    for (let j = end - 1; j >= Math.max(0, end - lookback); j--) {
      if (bull ? C.close[j] < C.open[j] : C.close[j] > C.open[j]) return j;
    }
    return -1;
  }

  // Unmitigated blocks of the events of one kind ("internal" or "swing"), the last few. Newest
  // events are looked at first and the search stops once enough blocks stand.
  function findOrderBlocks(bars, events, atr, options, kind) {
    const C = columns(bars);
    const o = mergeOptions(DEFAULTS, options, WHOLE);
    const internal = kind === 'internal';
    const cap = internal ? o.maxInternalOb : o.maxSwingOb;
    const wicks = o.obMitigation === 'highlow';
    const atrAt = atr || atrWork(C, o.atrPeriod);
    const last = C.n - 1;
    const out = [];
    const list = events || [];
    for (let e = list.length - 1; e >= 0 && out.length < cap; e--) {
      const ev = list[e];
      if (!!ev.internal !== internal || ev.endIndex < 2) continue;
      const j = blockCandle(C, ev, OB_LOOKBACK);
      if (j < 0) continue;
      const top = C.high[j];
      const bottom = C.low[j];
      if (top - bottom > OB_MAX_ATR * atrAt[ev.endIndex]) continue;
      const bull = ev.bias === 'bull';
      const broken = bull ? C.scan(wicks ? 'low' : 'close').below(j + 1, bottom)
        : C.scan(wicks ? 'high' : 'close').above(j + 1, top);
      if (broken >= 0) continue;
      out.push({ bias: ev.bias, top, bottom, startTime: C.time[j], startIndex: j, endTime: C.time[last], endIndex: last,
        kind: internal ? 'internal' : 'swing', mitigated: false });
    }
    return out.reverse();
  }

  // ---- fair value gaps -----------------------------------------------------------------------

  // Three-bar gaps not filled by any later bar, the last maxFvg. A gap is tested up to the last
  // bar; only its drawn extent stops fvgExtend x 3 bars after it formed, so a filled gap is never
  // shown as open. Gaps smaller than 5 % of the ATR are noise.
  function findFvgs(bars, atr, options) {
    const C = columns(bars);
    const o = mergeOptions(DEFAULTS, options, WHOLE);
    const atrAt = atr || atrWork(C, o.atrPeriod);
    const { n, high, low, time } = C;
    const last = n - 1;
    const reach = o.fvgExtend * 3;
    const out = [];
    for (let i = n - 1; i >= 2 && out.length < o.maxFvg; i--) {
      const minSize = FVG_MIN_ATR * atrAt[i];
      let bias = null;
      let top = 0;
      let bottom = 0;
      if (high[i - 2] < low[i]) { bias = 'bull'; top = low[i]; bottom = high[i - 2]; }
      else if (low[i - 2] > high[i]) { bias = 'bear'; top = low[i - 2]; bottom = high[i]; }
      if (!bias || top - bottom < minSize) continue;
      const filled = bias === 'bull' ? C.scan('low').atOrBelow(i + 1, bottom) : C.scan('high').atOrAbove(i + 1, top);
      if (filled >= 0) continue;
      const end = Math.min(last, i + reach);
      out.push({ bias, top, bottom, mid: (top + bottom) / 2, startTime: time[i - 1], startIndex: i - 1, endTime: time[end],
        endIndex: end, mitigated: false });
    }
    return out.reverse();
  }

  // ---- equal highs and lows ------------------------------------------------------------------

  function equalPairs(points, threshold, confirm, type, lastTime) {
    const recent = points.slice(-EQ_PIVOTS);
    const out = [];
    for (let a = 0; a < recent.length; a++) {
      for (let b = a + 1; b < recent.length; b++) {
        const p = recent[a];
        const q = recent[b];
        if (Math.abs(p.price - q.price) <= threshold && q.index - p.index >= confirm) {
          out.push({ type, price: (p.price + q.price) / 2, startTime: p.time, endTime: lastTime, aIndex: p.index, bIndex: q.index });
        }
      }
    }
    return out;
  }

  // Pairs of near-equal pivots among the last 12 of each kind: EQH entries, then EQL. The cap of
  // 8 is shared: each kind keeps half, and a share one kind leaves unused goes to the other, so a
  // run of equal lows cannot push every equal high out.
  function findEqualLevels(pivots, atr, bars, options) {
    const C = columns(bars);
    const o = mergeOptions(DEFAULTS, options, WHOLE);
    if (C.n === 0) return [];
    const atrAt = atr || atrWork(C, o.atrPeriod);
    const lastAtr = atrAt.length ? atrAt[atrAt.length - 1] : 0;
    const threshold = Math.max(lastAtr * o.eqThresholdAtr, Number.EPSILON);
    const lastTime = C.time[C.n - 1];
    const eqh = equalPairs((pivots && pivots.highs) || [], threshold, o.eqConfirmBars, 'EQH', lastTime);
    const eql = equalPairs((pivots && pivots.lows) || [], threshold, o.eqConfirmBars, 'EQL', lastTime);
    // One list, highs first; the cap takes its tail, so many low pairs can crowd out the highs.
    return [...eqh, ...eql].slice(-EQ_CAP);
  }

  // ---- premium and discount ------------------------------------------------------------------

  function premiumDiscountZone(swingPivots, bars) {
    const C = columns(bars);
    const h = swingPivots && swingPivots.highs && swingPivots.highs[swingPivots.highs.length - 1];
    const l = swingPivots && swingPivots.lows && swingPivots.lows[swingPivots.lows.length - 1];
    if (!h || !l || C.n === 0 || !(h.price > l.price)) return null;
    const H = h.price;
    const L = l.price;
    const R = H - L;
    const startIndex = Math.max(0, C.n - PD_BARS);
    const endIndex = C.n - 1;
    return {
      high: H, low: L,
      bands: {
        premium: { top: H, bottom: L + 0.7 * R },
        equilibrium: { top: L + 0.55 * R, bottom: L + 0.45 * R },
        discount: { top: L + 0.3 * R, bottom: L },
      },
      startTime: C.time[startIndex], endTime: C.time[endIndex], startIndex, endIndex,
    };
  }

  // ---- analysis ------------------------------------------------------------------------------

  function emptyResult() {
    return { name: 'SMC', structures: [], orderBlocks: [], fvgs: [], equalLevels: [], premiumDiscount: null, swingPoints: [],
      bias: { internal: 0, swing: 0 } };
  }

  function analyze(bars, options) {
    const o = mergeOptions(DEFAULTS, options, WHOLE);
    const C = columns(bars);
    if (C.n < o.swingLength * 2 + 5) return emptyResult();
    const atr = atrWork(C, o.atrPeriod);
    const internal = detectStructure(C, findPivots(C, o.internalLength), atr, o, true);
    const swing = detectStructure(C, findPivots(C, o.swingLength), atr, o, false);
    const sp = swing.pivots;
    return {
      name: 'SMC',
      structures: [...internal.events, ...swing.events],
      orderBlocks: [...findOrderBlocks(C, internal.events, atr, o, 'internal'), ...findOrderBlocks(C, swing.events, atr, o, 'swing')],
      fvgs: findFvgs(C, atr, o),
      equalLevels: findEqualLevels(sp, atr, C, o),
      premiumDiscount: premiumDiscountZone(sp, C),
      swingPoints: [
        ...sp.highs.slice(-SWING_LABELS).map((p) => ({ ...p, label: 'H' })),
        ...sp.lows.slice(-SWING_LABELS).map((p) => ({ ...p, label: 'L' })),
      ],
      bias: { internal: internal.bias, swing: swing.bias },
    };
  }

  indicators.smc = Object.freeze({
    analyze, defaults: DEFAULTS, atrSeries, findPivots, detectStructure, findOrderBlocks, findFvgs, findEqualLevels,
    premiumDiscountZone,
    // shared with the ICT engine, which builds on these
    columns, mergeOptions, atrWork,
  });
})(typeof self !== 'undefined' ? self : globalThis);
