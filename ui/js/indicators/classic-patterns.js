// ui/js/indicators/classic-patterns.js: pattern and signal detectors of the classic indicator library.
// Loads after classic-core (page and worker alike) and adds its members with classic.extend. Chart
// patterns are searched newest first, each confirmed by a later close beyond its trigger line, and
// every search is bounded by its own break distance so that no detector grows with the square of
// the history. Inputs are assumed finite (the candle layer drops bad bars).
//
// Shapes the definitions leave open: trailingFlipSeries gives { stop, buy, sell } with buy and sell
// as lists of bar indexes (the arrow families turn them into marks at the bar's close);
// oscillatorDivergence's flag is null on a bar without a divergence.
(function (root) {
  'use strict';
  const lib = root.ZOLT.indicators.classic;

  // ---- small shared pieces, from the core: bars as columns (no bars as an empty bundle), a list
  // of nulls, a number or NaN, and a window length through the period guard (missing → default)
  const { colsOf, nulls, num, periodParam } = lib;

  function positiveOr(x, fallback) {
    return typeof x === 'number' && Number.isFinite(x) && x > 0 ? x : fallback;
  }

  function defined(v) {
    return v != null && v === v;
  }

  function point(c, i, price) {
    return { i, time: c.time[i], price };
  }

  const RATIO_FLOOR = 0.01;

  // Detector options over their defaults, field by field. A value that is not a finite number keeps
  // the default; counts are whole and at least 1, and ratios have a small floor, so that a 0 from a
  // stored setting can never turn a tolerance into 0 / 0.
  function optionsOf(options, defaults, counts) {
    const src = options && typeof options === 'object' ? options : {};
    const out = {};
    for (const key of Object.keys(defaults)) {
      const v = num(src[key]);
      if (!Number.isFinite(v)) out[key] = defaults[key];
      else if (counts.includes(key)) out[key] = Math.max(1, Math.trunc(v));
      else out[key] = Math.max(RATIO_FLOOR, v);
    }
    return out;
  }

  // ---- swing points, pattern ATR and quality ----------------------------------------------

  function findSwingPoints(bars, strength) {
    const c = colsOf(bars);
    const k = lib.periodOf(strength, 1);
    if (k === null) return [];
    const { n, high, low } = c;
    const out = [];
    for (let i = k; i < n - k; i++) {
      const h = high[i];
      const l = low[i];
      let isHigh = true;
      let isLow = true;
      for (let j = i - k; j <= i + k; j++) {
        if (j === i) continue;
        if (high[j] >= h) isHigh = false;
        if (low[j] <= l) isLow = false;
        if (!isHigh && !isLow) break;
      }
      if (!isHigh && !isLow) continue;
      const p = isHigh ? { i, price: h, kind: 'H' } : { i, price: l, kind: 'L' };
      // Consecutive points of one kind collapse to the most extreme, so highs and lows alternate.
      const last = out[out.length - 1];
      if (last && last.kind === p.kind) {
        if (p.kind === 'H' ? p.price > last.price : p.price < last.price) out[out.length - 1] = p;
      } else {
        out.push(p);
      }
    }
    return out;
  }

  function patternRadarAtr(bars) {
    const atr = lib.atr(colsOf(bars), 14);
    for (let i = atr.length - 1; i >= 0; i--) if (atr[i] > 0) return atr[i];
    return 1;
  }

  function clip(x, lo, hi) {
    return x < lo ? lo : x > hi ? hi : x;
  }

  function simpleQuality(height, atr, fitError) {
    const size = clip(height / (4 * atr), 0, 1);
    const fit = fitError == null ? 1 : Math.max(0, 1 - fitError);
    return clip(Math.round(100 * (0.45 * fit + 0.55 * size) + 30), 40, 99);
  }

  // Least-squares line price = slope × index + intercept (slope 0 for a single index).
  function fitLine(xs, ys) {
    const n = xs.length;
    let sx = 0;
    let sy = 0;
    let sxx = 0;
    let sxy = 0;
    for (let j = 0; j < n; j++) {
      sx += xs[j];
      sy += ys[j];
      sxx += xs[j] * xs[j];
      sxy += xs[j] * ys[j];
    }
    const den = n * sxx - sx * sx;
    const slope = n && den !== 0 ? (n * sxy - sx * sy) / den : 0;
    return { slope, intercept: n ? (sy - slope * sx) / n : 0 };
  }

  // First bar after `from`, at most `reach` bars later, for which test(close, index) holds; -1 if none.
  function firstClose(c, from, reach, test) {
    const end = Math.min(c.n - 1, from + reach);
    for (let j = from + 1; j <= end; j++) if (test(c.close[j], j)) return j;
    return -1;
  }

  // ---- double top and bottom -----------------------------------------------------------------

  const DOUBLE_DEFAULTS = { tol: 0.35, depth: 1.1, minBars: 8, maxBreakBars: 120, maxPatterns: 6 };
  const DOUBLE_COUNTS = ['minBars', 'maxBreakBars', 'maxPatterns'];

  // The position of the neck between two swing list positions, in O(1) per pair: a sparse table
  // over the swing list of the position holding the lowest opposite point (highest, for a
  // bottom; the first of equal ones). Points of the pair's own kind never win.
  function neckTable(swings, kind, top) {
    const n = swings.length;
    const key = new Float64Array(n);
    for (let s = 0; s < n; s++) key[s] = swings[s].kind === kind ? Infinity : top ? swings[s].price : -swings[s].price;
    const levels = [new Int32Array(n)];
    for (let s = 0; s < n; s++) levels[0][s] = s;
    for (let w = 1; 2 * w <= n; w *= 2) {
      const prev = levels[levels.length - 1];
      const next = new Int32Array(n - 2 * w + 1);
      for (let s = 0; s < next.length; s++) {
        const l = prev[s];
        const r = prev[s + w];
        next[s] = key[r] < key[l] ? r : l;
      }
      levels.push(next);
    }
    // The neck strictly between positions from and to; -1 when there is none.
    return (from, to) => {
      const lo = from + 1;
      const hi = to - 1;
      if (hi < lo) return -1;
      const k = 31 - Math.clz32(hi - lo + 1);
      const l = levels[k][lo];
      const r = levels[k][hi - (1 << k) + 1];
      const at = key[r] < key[l] ? r : l;
      return key[at] === Infinity ? -1 : at;
    };
  }

  // The later points still worth trying, by list position, with the lowest and highest price of
  // each subtree: the search asks for the newest live point in a range whose price lies within
  // the tolerance of P1, so pairs that fail the price test are never visited one by one.
  function liveTree(prices) {
    const n = prices.length;
    let size = 1;
    while (size < n) size *= 2;
    const mn = new Float64Array(2 * size).fill(Infinity);
    const mx = new Float64Array(2 * size).fill(-Infinity);
    for (let k = 0; k < n; k++) {
      mn[size + k] = prices[k];
      mx[size + k] = prices[k];
    }
    for (let v = size - 1; v >= 1; v--) {
      mn[v] = Math.min(mn[2 * v], mn[2 * v + 1]);
      mx[v] = Math.max(mx[2 * v], mx[2 * v + 1]);
    }
    function remove(k) {
      let v = size + k;
      mn[v] = Infinity;
      mx[v] = -Infinity;
      for (v >>= 1; v >= 1; v >>= 1) {
        mn[v] = Math.min(mn[2 * v], mn[2 * v + 1]);
        mx[v] = Math.max(mx[2 * v], mx[2 * v + 1]);
      }
    }
    // The highest live position in [lo, hi] whose price p has |price - p| ≤ tol; -1 when none.
    // A subtree is passed over only when every price in it is provably further than tol (the
    // rounded difference grows with the distance, so the test agrees with the pair's own).
    function lastNear(lo, hi, price, tol) {
      return descend(1, 0, size - 1, lo, hi, price, tol);
    }
    function descend(v, l, r, lo, hi, price, tol) {
      if (r < lo || l > hi || mn[v] > mx[v] || price - mx[v] > tol || mn[v] - price > tol) return -1;
      if (l === r) return l;
      const m = (l + r) >> 1;
      const right = descend(2 * v + 1, m + 1, r, lo, hi, price, tol);
      return right >= 0 ? right : descend(2 * v, l, m, lo, hi, price, tol);
    }
    return { remove, lastNear };
  }

  function detectDouble(bars, options, top) {
    const c = colsOf(bars);
    const o = optionsOf(options, DOUBLE_DEFAULTS, DOUBLE_COUNTS);
    if (c.n < o.minBars * 3 + 4) return [];
    const swings = findSwingPoints(c, 4);
    const atr = patternRadarAtr(c);
    const kind = top ? 'H' : 'L';
    const same = [];
    for (let s = 0; s < swings.length; s++) if (swings[s].kind === kind) same.push(s);
    const S = same.length;
    if (S < 2) return [];
    const tolAbs = o.tol * atr;
    const neckOf = neckTable(swings, kind, top);
    // Pairs run newest first: P1 from the last but one point back, and for each P1 the later
    // point from the last back. A later point leaves the tree once no older P1 can make a
    // pattern with it: when it ended an accepted pattern, or when its break scan ran out. As P1
    // moves back the swing points between the pair only grow in number, so the neck of a top
    // only falls (of a bottom only rises): closes that stayed above an earlier neck stay above
    // every later one. For the same reason the scan for the break resumes where it stopped.
    // resumeAt[b]: the first bar after P2 not yet read (0: none read).
    const live = liveTree(same.map((s) => swings[s].price));
    const resumeAt = new Int32Array(S);
    const out = [];
    let lo = S; // the first later point at least minBars bars after P1
    for (let a = S - 2; a >= 0; a--) {
      const p1 = swings[same[a]];
      while (lo > a + 1 && swings[same[lo - 1]].i - p1.i >= o.minBars) lo--;
      for (let b = live.lastNear(lo, S - 1, p1.price, tolAbs); b >= 0; b = live.lastNear(lo, b - 1, p1.price, tolAbs)) {
        const p2 = swings[same[b]];
        if (Math.abs(p1.price - p2.price) > tolAbs) continue;
        const neckPos = neckOf(same[a], same[b]);
        if (neckPos < 0) continue;
        const neck = swings[neckPos];
        const height = (top ? Math.min(p1.price, p2.price) : Math.max(p1.price, p2.price)) - neck.price;
        if (Math.abs(height) < o.depth * atr) continue;
        const end = Math.min(c.n - 1, p2.i + o.maxBreakBars);
        const level = neck.price;
        let j = resumeAt[b] || p2.i + 1;
        while (j <= end && !(top ? c.close[j] < level : c.close[j] > level)) j++;
        resumeAt[b] = j;
        live.remove(b);
        if (j > end) continue;
        const h = Math.abs(height);
        out.push({
          type: top ? 'DT' : 'DB',
          dir: top ? -1 : 1,
          label: top ? 'M头' : 'W底',
          points: [point(c, p1.i, p1.price), point(c, neck.i, neck.price), point(c, p2.i, p2.price), point(c, j, c.close[j])],
          target: top ? neck.price - h : neck.price + h,
          breakI: j,
          breakTime: c.time[j],
          quality: simpleQuality(h, atr, Math.abs(p1.price - p2.price) / tolAbs),
          neck: neck.price,
          extremeAvg: (p1.price + p2.price) / 2,
        });
        if (out.length >= o.maxPatterns) return out;
      }
    }
    return out;
  }

  function detectDoubleTop(bars, options) {
    return detectDouble(bars, options, true);
  }

  function detectDoubleBottom(bars, options) {
    return detectDouble(bars, options, false);
  }

  // ---- head and shoulders --------------------------------------------------------------------

  const HS_DEFAULTS = { tol: 0.55, depth: 1.0, minBars: 5, maxBreakBars: 150, maxPatterns: 4 };

  function detectHeadShoulders(bars, options) {
    const c = colsOf(bars);
    const o = optionsOf(options, HS_DEFAULTS, DOUBLE_COUNTS);
    if (c.n < o.minBars * 5 + 6) return [];
    const swings = findSwingPoints(c, 4);
    const atr = patternRadarAtr(c);
    const out = [];
    const heads = [];
    for (const top of [true, false]) {
      const kind = top ? 'H' : 'L';
      const same = [];
      for (let s = 0; s < swings.length; s++) if (swings[s].kind === kind) same.push(s);
      for (let j = same.length - 1; j >= 2; j--) {
        const ls = swings[same[j - 2]];
        const head = swings[same[j - 1]];
        const rs = swings[same[j]];
        if (head.i - ls.i < o.minBars || rs.i - head.i < o.minBars) continue;
        if (top ? !(head.price > ls.price && head.price > rs.price) : !(head.price < ls.price && head.price < rs.price)) continue;
        if (Math.abs(ls.price - rs.price) > o.tol * atr) continue;
        if (heads.some((h) => Math.abs(h - head.i) <= o.minBars)) continue;
        const neckA = firstOpposite(swings, same[j - 2], same[j - 1], kind);
        const neckB = firstOpposite(swings, same[j - 1], same[j], kind);
        if (!neckA || !neckB) continue;
        const neck = (neckA.price + neckB.price) / 2;
        const depth = top ? head.price - neck : neck - head.price;
        if (depth < o.depth * atr) continue;
        const slope = (neckB.price - neckA.price) / (neckB.i - neckA.i);
        const neckAt = (x) => neckA.price + slope * (x - neckA.i);
        const k = firstClose(c, rs.i, o.maxBreakBars, (cl, x) => (top ? cl < neckAt(x) : cl > neckAt(x)));
        if (k < 0) continue;
        const neckEnd = neckAt(k);
        heads.push(head.i);
        out.push({
          type: top ? 'HST' : 'HSB',
          dir: top ? -1 : 1,
          label: top ? '头肩顶' : '头肩底',
          points: [
            point(c, ls.i, ls.price), point(c, neckA.i, neckA.price), point(c, head.i, head.price),
            point(c, neckB.i, neckB.price), point(c, rs.i, rs.price), point(c, k, c.close[k]),
          ],
          target: top ? neckEnd - depth : neckEnd + depth,
          breakI: k,
          breakTime: c.time[k],
          quality: simpleQuality(depth, atr, Math.abs(ls.price - rs.price) / (o.tol * atr)),
          neck,
          neckEnd,
        });
        if (out.length >= 2 * o.maxPatterns) return out;
      }
    }
    return out;
  }

  // The first swing point of the other kind strictly between list positions a and b.
  function firstOpposite(swings, a, b, kind) {
    for (let s = a + 1; s < b; s++) if (swings[s].kind !== kind) return swings[s];
    return null;
  }

  // ---- boundary patterns: boxes, channels, triangles, wedges --------------------------------

  const BOUNDARY_DEFAULTS = {
    minPivots: 4, maxPivots: 9, maxWindows: 10, fitTol: 0.6, zeroSlope: 0.06, parSlope: 0.09,
    converge: 0.1, minBars: 8, maxBreakBars: 120, maxPatterns: 6,
  };
  const BOUNDARY_COUNTS = ['minPivots', 'maxPivots', 'maxWindows', 'minBars', 'maxBreakBars', 'maxPatterns'];
  const BOUNDARY_LABELS = Object.freeze({
    BOX: '箱体', CHUP: '上升通道', CHDN: '下降通道', TRIS: '对称三角', TRIU: '上升三角', TRID: '下降三角',
    WEDU: '上升楔形', WEDD: '下降楔形',
  });

  function classifyBoundary(u, l, flat, par, converging) {
    const uFlat = Math.abs(u) <= flat;
    const lFlat = Math.abs(l) <= flat;
    if (uFlat && lFlat) return converging ? null : 'BOX';
    if (Math.abs(u - l) <= par) return u > flat ? 'CHUP' : u < -flat ? 'CHDN' : 'BOX';
    if (!converging) return null;
    if (u < -flat && l > flat) return 'TRIS';
    if (uFlat && l > flat) return 'TRIU';
    if (lFlat && u < -flat) return 'TRID';
    if (u > flat && l > flat && u < l) return 'WEDU';
    if (u < -flat && l < -flat && u < l) return 'WEDD';
    return null;
  }

  function withinLine(points, line, tol) {
    for (const p of points) if (Math.abs(p.price - (line.slope * p.i + line.intercept)) > tol) return false;
    return true;
  }

  function detectBoundaryPatterns(bars, options) {
    const c = colsOf(bars);
    const o = optionsOf(options, BOUNDARY_DEFAULTS, BOUNDARY_COUNTS);
    const minPivots = Math.max(4, o.minPivots);
    if (c.n < o.minBars * 2) return [];
    const swings = findSwingPoints(c, 4);
    const atr = patternRadarAtr(c);
    const flat = o.zeroSlope * atr;
    const par = o.parSlope * atr;
    const fitTol = o.fitTol * atr;
    const m = swings.length;
    const out = [];
    for (let w = 0; w < o.maxWindows; w++) {
      const end = m - 1 - w;
      if (end + 1 < minPivots) break;
      for (let K = minPivots; K <= o.maxPivots; K++) {
        const startPos = end - K + 1;
        if (startPos < 0) break;
        const win = swings.slice(startPos, end + 1);
        const start = win[0].i;
        const last = win[K - 1].i;
        if (last - start < o.minBars) continue;
        const highs = win.filter((p) => p.kind === 'H');
        const lows = win.filter((p) => p.kind === 'L');
        if (highs.length < 2 || lows.length < 2) continue;
        const up = fitLine(highs.map((p) => p.i), highs.map((p) => p.price));
        const dn = fitLine(lows.map((p) => p.i), lows.map((p) => p.price));
        if (!withinLine(highs, up, fitTol) || !withinLine(lows, dn, fitTol)) continue;
        const upperAt = (x) => up.slope * x + up.intercept;
        const lowerAt = (x) => dn.slope * x + dn.intercept;
        const widthStart = upperAt(start) - lowerAt(start);
        const widthEnd = upperAt(last) - lowerAt(last);
        // Straight lines: below at both ends is below at every bar between.
        if (!(widthStart > 0) || !(widthEnd > 0)) continue;
        const converging = widthEnd <= (1 - o.converge) * widthStart;
        const type = classifyBoundary(up.slope, dn.slope, flat, par, converging);
        if (!type) continue;
        if (out.some((p) => p.type === type && Math.abs(p.winStart - start) <= 3)) continue;
        let dir = 0;
        const k = firstClose(c, last, o.maxBreakBars, (cl, x) => {
          if (cl > upperAt(x)) dir = 1;
          else if (cl < lowerAt(x)) dir = -1;
          return dir !== 0;
        });
        if (k < 0) continue;
        out.push({
          type,
          dir,
          label: BOUNDARY_LABELS[type] + (dir > 0 ? '▲' : '▼'),
          points: win.map((p) => point(c, p.i, p.price)).concat([point(c, k, c.close[k])]),
          target: dir > 0 ? upperAt(k) + widthStart : lowerAt(k) - widthStart,
          breakI: k,
          breakTime: c.time[k],
          quality: simpleQuality(widthStart, atr),
          upper: highs.map((p) => point(c, p.i, p.price)),
          lower: lows.map((p) => point(c, p.i, p.price)),
          widthStart,
          winStart: start,
        });
        if (out.length >= o.maxPatterns) return out;
      }
    }
    return out;
  }

  // ---- flags -------------------------------------------------------------------------------

  const FLAG_DEFAULTS = {
    poleBarsMin: 4, poleBarsMax: 25, poleAtrMult: 2.5, flagMaxFrac: 0.65, minFlagBars: 5, maxBreakBars: 80,
    maxPatterns: 4,
  };
  const FLAG_COUNTS = ['poleBarsMin', 'poleBarsMax', 'minFlagBars', 'maxBreakBars', 'maxPatterns'];

  function detectFlag(bars, options) {
    const c = colsOf(bars);
    const o = optionsOf(options, FLAG_DEFAULTS, FLAG_COUNTS);
    const swings = findSwingPoints(c, 4);
    const atr = patternRadarAtr(c);
    const out = [];
    for (let j = swings.length - 2; j >= 0; j--) {
      const a = swings[j];
      const b = swings[j + 1];
      const bull = a.kind === 'L' && b.kind === 'H';
      if (!bull && !(a.kind === 'H' && b.kind === 'L')) continue;
      const poleBars = b.i - a.i;
      if (poleBars < o.poleBarsMin || poleBars > o.poleBarsMax) continue;
      const poleH = Math.abs(b.price - a.price);
      if (poleH < o.poleAtrMult * atr) continue;
      if (out.some((f) => Math.abs(f.poleTopI - b.i) <= 3)) continue;
      const reach = 2 * poleBars + o.minFlagBars;
      const face = [];
      for (let s = j + 2; s < swings.length && swings[s].i - b.i <= reach; s++) face.push(swings[s]);
      const highs = face.filter((p) => p.kind === 'H');
      const lows = face.filter((p) => p.kind === 'L');
      if (!highs.length || !lows.length) continue;
      const lastFace = face[face.length - 1];
      if (lastFace.i - b.i < o.minFlagBars) continue;
      const faceHigh = Math.max(...highs.map((p) => p.price));
      const faceLow = Math.min(...lows.map((p) => p.price));
      const range = faceHigh - faceLow;
      if (range > o.flagMaxFrac * poleH) continue;
      if (bull ? faceHigh > b.price + 0.25 * atr : faceLow < b.price - 0.25 * atr) continue;
      const k = firstClose(c, lastFace.i, o.maxBreakBars, (cl) => (bull ? cl > faceHigh : cl < faceLow));
      if (k < 0) continue;
      const close = c.close[k];
      out.push({
        type: bull ? 'FLGU' : 'FLGD',
        dir: bull ? 1 : -1,
        label: bull ? '上升旗形' : '下降旗形',
        points: [point(c, a.i, a.price), point(c, b.i, b.price)]
          .concat(face.map((p) => point(c, p.i, p.price)), [point(c, k, close)]),
        target: bull ? close + poleH : close - poleH,
        breakI: k,
        breakTime: c.time[k],
        quality: simpleQuality(poleH, atr, range / (o.flagMaxFrac * poleH)),
        upper: highs.map((p) => point(c, p.i, p.price)),
        lower: lows.map((p) => point(c, p.i, p.price)),
        pole: [point(c, a.i, a.price), point(c, b.i, b.price)],
        poleH,
        poleTopI: b.i,
      });
      if (out.length >= o.maxPatterns) return out;
    }
    return out;
  }

  // ---- harmonic XABCD ----------------------------------------------------------------------

  const HARMONIC_RATIOS = Object.freeze([
    Object.freeze({ code: 'GARTLEY', name: '伽利', xab: [0.568, 0.668, 0.618], xad: [0.736, 0.836, 0.786], bcd: [1.13, 2.0, 1.55] }),
    Object.freeze({ code: 'BAT', name: '蝙蝠', xab: [0.382, 0.55, 0.45], xad: [0.836, 0.936, 0.886], bcd: [1.618, 2.618, 2.1] }),
    Object.freeze({ code: 'BUTTERFLY', name: '蝴蝶', xab: [0.736, 0.836, 0.786], xad: [1.27, 1.618, 1.44], bcd: [1.618, 2.24, 1.9] }),
    Object.freeze({ code: 'CRAB', name: '螃蟹', xab: [0.382, 0.618, 0.5], xad: [1.518, 1.718, 1.618], bcd: [2.618, 3.618, 3.1] }),
  ]);

  function inRange(v, r) {
    return v >= r[0] && v <= r[1];
  }

  function harmonicQuality(ratios, pattern) {
    const d = (Math.abs(ratios.xab - pattern.xab[2]) / pattern.xab[2]
      + Math.abs(ratios.xad - pattern.xad[2]) / pattern.xad[2]
      + Math.abs(ratios.bcd - pattern.bcd[2]) / pattern.bcd[2]) / 3;
    return clip(Math.round(100 - 260 * d), 50, 99);
  }

  const HARMONIC_DEFAULTS = { minBars: 15, xaAtrMult: 2.5, confirmBars: 30, maxPatterns: 6 };
  const HARMONIC_COUNTS = ['minBars', 'confirmBars', 'maxPatterns'];
  const FORMING_REACH = 20;

  function detectHarmonic(bars, options) {
    const c = colsOf(bars);
    const o = optionsOf(options, HARMONIC_DEFAULTS, HARMONIC_COUNTS);
    if (c.n < o.minBars + 12) return [];
    const swings = findSwingPoints(c, 4);
    const atr = patternRadarAtr(c);
    const last = c.n - 1;
    const out = [];
    const confirmedD = [];
    for (let j = swings.length - 1; j >= 4; j--) {
      const [X, A, B, C, D] = swings.slice(j - 4, j + 1);
      const bull = X.kind === 'L';
      if (D.i - X.i < o.minBars) continue;
      const XA = Math.abs(A.price - X.price);
      const AB = Math.abs(B.price - A.price);
      const BC = Math.abs(C.price - B.price);
      const CD = Math.abs(D.price - C.price);
      if (XA < o.xaAtrMult * atr || XA === 0 || AB === 0 || BC === 0 || CD === 0) continue;
      const ratios = { xab: AB / XA, xad: Math.abs(A.price - D.price) / XA, bcd: CD / BC };
      const pattern = HARMONIC_RATIOS.find((p) => inRange(ratios.xab, p.xab) && inRange(ratios.xad, p.xad) && inRange(ratios.bcd, p.bcd));
      if (!pattern) continue;
      const trigger = bull ? D.price + 0.1 * XA : D.price - 0.1 * XA;
      const k = firstClose(c, D.i, o.confirmBars, (cl) => (bull ? cl > trigger : cl < trigger));
      const forming = k < 0;
      if (forming && last - D.i > FORMING_REACH) continue;
      if (!forming && confirmedD.some((d) => Math.abs(d - D.i) <= o.minBars)) continue;
      if (!forming) confirmedD.push(D.i);
      const sign = bull ? 1 : -1;
      const points = [X, A, B, C, D].map((p) => point(c, p.i, p.price));
      if (!forming) points.push(point(c, k, c.close[k]));
      out.push({
        type: `${pattern.code}_${bull ? 'BULL' : 'BEAR'}`,
        dir: sign,
        label: (bull ? '看涨' : '看跌') + pattern.name + (forming ? '(形成中)' : ''),
        points,
        target: D.price + sign * 0.382 * CD,
        tp2: D.price + sign * 0.618 * CD,
        breakI: forming ? -1 : k,
        breakTime: forming ? 0 : c.time[k],
        quality: harmonicQuality(ratios, pattern),
        pointLabels: ['X', 'A', 'B', 'C', 'D'],
        ratios: { xab: round3(ratios.xab), xad: round3(ratios.xad), bcd: round3(ratios.bcd) },
        prz: { p1: D.price - 0.08 * XA, p2: D.price + 0.08 * XA, fromI: C.i, toI: forming ? last : k },
        forming,
      });
      if (out.length >= o.maxPatterns) return out;
    }
    return out;
  }

  function round3(x) {
    return Math.round(x * 1000) / 1000;
  }

  // ---- nine-count sequence -----------------------------------------------------------------

  function tdSequential(bars) {
    const c = colsOf(bars);
    const { n, close, time } = c;
    const out = [];
    let up = 0;
    let down = 0;
    for (let i = 4; i < n; i++) {
      const d = close[i] - close[i - 4];
      if (d > 0) {
        up++;
        down = 0;
      } else if (d < 0) {
        down++;
        up = 0;
      } else {
        up = 0;
        down = 0;
      }
      if (up) out.push({ i, time: time[i], count: up, dir: 1 });
      else if (down) out.push({ i, time: time[i], count: down, dir: -1 });
      if (up === 13) up = 0;
      if (down === 13) down = 0;
    }
    return out;
  }

  // ---- candle patterns ---------------------------------------------------------------------

  function candleMark(c, i, buy, kind) {
    return { index: i, time: c.time[i], price: buy ? c.low[i] : c.high[i], type: buy ? 'buy' : 'sell', kind };
  }

  function detectEngulfing(bars) {
    const c = colsOf(bars);
    const { n, open, high, low, close } = c;
    const out = [];
    for (let i = 1; i < n; i++) {
      const body = Math.abs(close[i] - open[i]);
      if (body < 0.3 * (high[i] - low[i])) continue;
      const po = open[i - 1];
      const pc = close[i - 1];
      const prevBody = Math.abs(pc - po);
      let buy = null;
      if (pc < po && close[i] > open[i] && close[i] >= po && open[i] <= pc) buy = true;
      else if (pc > po && close[i] < open[i] && close[i] <= po && open[i] >= pc) buy = false;
      if (buy === null) continue;
      const mark = candleMark(c, i, buy, 'engulf');
      mark.strength = body / (prevBody === 0 ? 1 : prevBody);
      out.push(mark);
    }
    return out;
  }

  function wicks(c, i) {
    const o = c.open[i];
    const cl = c.close[i];
    return {
      range: c.high[i] - c.low[i],
      body: Math.abs(cl - o),
      upper: c.high[i] - Math.max(o, cl),
      lower: Math.min(o, cl) - c.low[i],
    };
  }

  function detectDoji(bars) {
    const c = colsOf(bars);
    const out = [];
    for (let i = 0; i < c.n; i++) {
      const w = wicks(c, i);
      if (!(w.range > 0) || w.body > 0.05 * w.range) continue;
      if (w.upper > 1.5 * w.lower) out.push(candleMark(c, i, false, 'doji'));
      else if (w.lower > 1.5 * w.upper) out.push(candleMark(c, i, true, 'doji'));
    }
    return out;
  }

  function detectHammer(bars) {
    const c = colsOf(bars);
    const out = [];
    for (let i = 0; i < c.n; i++) {
      const w = wicks(c, i);
      // A bar without range has no wicks to speak of (every ratio test would pass at 0).
      if (!(w.range > 0)) continue;
      const ref = Math.max(w.body, 0.05 * w.range);
      if (w.lower >= 2 * ref && w.lower >= 0.55 * w.range && (w.upper <= 0.15 * w.range || w.upper <= ref)) {
        out.push(candleMark(c, i, true, 'hammer'));
      } else if (w.upper >= 2 * ref && w.upper >= 0.55 * w.range && (w.lower <= 0.15 * w.range || w.lower <= ref)) {
        out.push(candleMark(c, i, false, 'hammer'));
      }
    }
    return out;
  }

  function detectThreeSoldiers(bars) {
    const c = colsOf(bars);
    const { n, open, high, low, close } = c;
    const strong = (i) => Math.abs(close[i] - open[i]) >= 0.45 * (high[i] - low[i]);
    const out = [];
    for (let i = 2; i < n; i++) {
      if (!strong(i - 2) || !strong(i - 1) || !strong(i)) continue;
      const bull = close[i - 2] > open[i - 2] && close[i - 1] > open[i - 1] && close[i] > open[i]
        && close[i - 2] < close[i - 1] && close[i - 1] < close[i] && open[i] > close[i - 2];
      const bear = close[i - 2] < open[i - 2] && close[i - 1] < open[i - 1] && close[i] < open[i]
        && close[i - 2] > close[i - 1] && close[i - 1] > close[i] && open[i] < close[i - 2];
      if (bull) out.push(candleMark(c, i, true, 'three'));
      else if (bear) out.push(candleMark(c, i, false, 'three'));
    }
    return out;
  }

  function detectInsideOutside(bars) {
    const c = colsOf(bars);
    const { n, open, high, low, close } = c;
    const out = [];
    for (let i = 1; i < n; i++) {
      if (high[i] <= high[i - 1] && low[i] >= low[i - 1]) {
        const mark = candleMark(c, i, true, 'inside');
        mark.ref = { high: high[i - 1], low: low[i - 1] };
        out.push(mark);
      } else if (high[i] > high[i - 1] && low[i] < low[i - 1]) {
        out.push(candleMark(c, i, close[i] >= open[i], 'outside'));
      }
    }
    return out;
  }

  // ---- trailing flip kernel and the arrow families -----------------------------------------

  // values and distances are aligned lists (null or NaN undefined). Returns the stop (null before
  // its start) and the buy and sell bar indexes.
  function trailingFlipSeries(values, distances) {
    const n = values && typeof values.length === 'number' ? values.length : 0;
    const stop = nulls(n);
    const buy = [];
    const sell = [];
    const dist = distances || [];
    let f = 0;
    while (f < n && !(defined(values[f]) && dist[f] > 0)) f++;
    if (f >= n) return { stop, buy, sell };
    let ps = values[f] - dist[f];
    stop[f] = ps;
    for (let j = f + 1; j < n; j++) {
      const v = values[j];
      const pv = values[j - 1];
      const d = dist[j];
      let next = ps;
      if (defined(v) && d > 0) {
        if (defined(pv) && v > ps && pv > ps) next = Math.max(ps, v - d);
        else if (defined(pv) && v < ps && pv < ps) next = Math.min(ps, v + d);
        else if (v > ps) next = v - d;
        else next = v + d;
      }
      if (defined(v) && defined(pv)) {
        if (v > next && pv <= ps) buy.push(j);
        else if (v < next && pv >= ps) sell.push(j);
      }
      stop[j] = next;
      ps = next;
    }
    return { stop, buy, sell };
  }

  function arrowMarks(c, indexes, kind) {
    return indexes.map((i) => ({ i, time: c.time[i], price: c.close[i], kind }));
  }

  function utBot(bars, key, ratio) {
    const c = colsOf(bars);
    const p = lib.periodOf(key, 2);
    if (p === null) return { stop: nulls(c.n), buy: [], sell: [] };
    const r = positiveOr(ratio, 3);
    const dist = lib.atr(c, p).map((a) => (a == null ? null : a * r));
    const res = trailingFlipSeries(c.close, dist);
    return { stop: res.stop, buy: arrowMarks(c, res.buy, 'ut'), sell: arrowMarks(c, res.sell, 'ut') };
  }

  function qqe(bars, rsiPeriod, smooth, mult, rsiAtrPeriod) {
    const c = colsOf(bars);
    const n = c.n;
    const rp = lib.periodOf(rsiPeriod, 2);
    const sm = lib.periodOf(smooth, 1);
    if (rp === null || sm === null) return { fast: nulls(n), stop: nulls(n), buy: [], sell: [] };
    const apRaw = num(rsiAtrPeriod);
    const ap = apRaw > 1 ? Math.trunc(apRaw) : 2 * rp - 1;
    const m = positiveOr(mult, 4.236);
    const rsi = lib.rsi(c.close, rp);
    const fast = sm === 1 ? rsi.slice() : lib.emaSkip(rsi, sm);
    const delta = nulls(n);
    for (let i = 1; i < n; i++) if (defined(fast[i]) && defined(fast[i - 1])) delta[i] = Math.abs(fast[i] - fast[i - 1]);
    const dist = lib.rmaSkip(delta, ap).map((v) => (v == null ? null : v * m));
    const res = trailingFlipSeries(fast, dist);
    return { fast, stop: res.stop, buy: arrowMarks(c, res.buy, 'qqe'), sell: arrowMarks(c, res.sell, 'qqe') };
  }

  function halfTrend(bars, amplitude) {
    const c = colsOf(bars);
    const n = c.n;
    const out = { line: nulls(n), dir: nulls(n), buy: [], sell: [] };
    const a = lib.periodOf(amplitude, 1);
    if (a === null) return out;
    const look = Math.max(2, 2 * a);
    if (n < look + 2) return out;
    const { high, low, close } = c;
    // The highest high and lowest low of the look bars before bar j are the window ending at j - 1.
    const win = lib.windowHighLow(high, low, look);
    let long = true;
    let line = win.low[look - 1];
    out.line[look] = line;
    out.dir[look] = 1;
    for (let j = look + 1; j < n; j++) {
      const hh = win.high[j - 1];
      const ll = win.low[j - 1];
      const prev = line;
      if (long) {
        if (close[j] < prev && close[j - 1] < prev) {
          long = false;
          line = hh;
          out.sell.push({ i: j, time: c.time[j], price: close[j], kind: 'ht' });
        } else {
          line = Math.max(ll, prev);
        }
      } else if (close[j] > prev && close[j - 1] > prev) {
        long = true;
        line = ll;
        out.buy.push({ i: j, time: c.time[j], price: close[j], kind: 'ht' });
      } else {
        line = Math.min(hh, prev);
      }
      out.line[j] = line;
      out.dir[j] = long ? 1 : -1;
    }
    return out;
  }

  function switchedOn(x) {
    return x === true || x === 1 || x === '1';
  }

  // +1 where a crosses above b at bar i (at or below before), -1 for the mirror, 0 otherwise.
  function crossOf(a, b, i) {
    if (!defined(a[i]) || !defined(b[i]) || !defined(a[i - 1]) || !defined(b[i - 1])) return 0;
    if (a[i] > b[i] && a[i - 1] <= b[i - 1]) return 1;
    if (a[i] < b[i] && a[i - 1] >= b[i - 1]) return -1;
    return 0;
  }

  function crossArrows(bars, flags) {
    const c = colsOf(bars);
    const f = flags && typeof flags === 'object' ? flags : {};
    const n = c.n;
    const closes = c.close;
    // Each family: its kind and a function of the bar giving +1 (buy), -1 (sell) or 0.
    const families = [];
    if (switchedOn(f.ma)) {
      const fast = lib.ema(closes, 9);
      const slow = lib.ema(closes, 21);
      families.push(['xma', (i) => crossOf(fast, slow, i)]);
    }
    if (switchedOn(f.macd)) {
      const line = lib.macd(closes, 12, 26, 9).macd;
      const zero = new Array(n).fill(0);
      families.push(['xmacd', (i) => crossOf(line, zero, i)]);
    }
    if (switchedOn(f.rsi)) {
      const r = lib.rsi(closes, 14);
      families.push(['xrsi', (i) => {
        if (!defined(r[i]) || !defined(r[i - 1])) return 0;
        if (r[i] > 30 && r[i - 1] <= 30) return 1;
        if (r[i] < 70 && r[i - 1] >= 70) return -1;
        return 0;
      }]);
    }
    if (switchedOn(f.stoch)) {
      const s = lib.stoch(c, 14, 3, 3);
      families.push(['xstoch', (i) => {
        const x = crossOf(s.k, s.d, i);
        if (x === 1 && s.k[i] < 25) return 1;
        if (x === -1 && s.k[i] > 75) return -1;
        return 0;
      }]);
    }
    const out = [];
    for (let i = 1; i < n; i++) {
      for (const [kind, signal] of families) {
        const s = signal(i);
        if (s) out.push({ i, time: c.time[i], price: closes[i], type: s > 0 ? 'buy' : 'sell', kind });
      }
    }
    return out;
  }

  // ---- kinetic trailing stop -----------------------------------------------------------------

  function kineticStop(bars, len, sensitivity, bandMult, guardFrac, spacingPct) {
    const c = colsOf(bars);
    const n = c.n;
    const out = { stop: nulls(n), dir: nulls(n), buy: [], sell: [], legs: [] };
    const L = lib.periodOf(len, 2);
    if (L === null) return out;
    const sens = positiveOr(sensitivity, 1);
    const band = positiveOr(bandMult, 2.5);
    const guard = positiveOr(guardFrac, 1);
    const spacing = positiveOr(spacingPct, 2);
    const atr = lib.atr(c, L);
    const close = c.close;
    // Rolling maximum of the ATR over the last 50 bars: a queue of indexes with falling values.
    const queue = new Int32Array(n);
    let head = 0;
    let tail = 0;
    let max = NaN;
    const dist = nulls(n);
    for (let i = 0; i < n; i++) {
      const a = atr[i];
      if (!defined(a)) continue;
      while (tail > head && atr[queue[tail - 1]] <= a) tail--;
      queue[tail++] = i;
      while (queue[head] <= i - 50) head++;
      max = atr[queue[head]];
      if (!(max > 0)) continue;
      const ratio = Math.min(1, a / max);
      let d = a * (guard + (band - guard) * Math.pow(ratio, sens));
      if (i > 0 && Math.abs(close[i] - close[i - 1]) >= sens * a) d *= 0.65;
      dist[i] = d;
    }
    const res = trailingFlipSeries(close, dist);
    out.stop = res.stop;
    for (let i = 0; i < n; i++) if (res.stop[i] != null) out.dir[i] = close[i] > res.stop[i] ? 1 : -1;
    out.buy = arrowMarks(c, res.buy, 'kts');
    out.sell = arrowMarks(c, res.sell, 'kts');
    const opens = res.buy.map((i) => ({ i, dir: 1 })).concat(res.sell.map((i) => ({ i, dir: -1 })));
    opens.sort((x, y) => x.i - y.i);
    if (!opens.length) {
      const first = res.stop.findIndex((v) => v != null);
      if (first < 0) return out;
      opens.push({ i: first, dir: 1 });
    }
    for (let k = 0; k < opens.length; k++) {
      const { i: originI, dir } = opens[k];
      const end = k + 1 < opens.length ? opens[k + 1].i : n - 1;
      const originPrice = close[originI];
      const targets = [];
      for (let t = 1; t <= 5; t++) {
        const price = originPrice * (1 + (dir * t * spacing) / 100);
        let hitI = -1;
        for (let j = originI; j <= end; j++) {
          if (dir > 0 ? close[j] >= price : close[j] <= price) {
            hitI = j;
            break;
          }
        }
        targets.push({ n: t, price, hitI, hitTime: hitI < 0 ? 0 : c.time[hitI] });
      }
      out.legs.push({ dir, originI, originPrice, targets });
    }
    return out;
  }

  // ---- oscillator divergence -----------------------------------------------------------------

  function oscillatorDivergence(bars, volumes, source, period, left, right, mode) {
    const c = colsOf(bars);
    const n = c.n;
    const out = { osc: nulls(n), flag: nulls(n), marks: [] };
    const p = periodParam(period, 2, 14);
    const L = periodParam(left, 1, 5);
    const R = periodParam(right, 1, 5);
    if (n < 5 || p === null || L === null || R === null) return out;
    const osc = source === 'mfi' ? lib.mfi(c, volumes, p) : lib.rsi(c.close, p);
    out.osc = osc;
    const { high, low } = c;
    const highs = [];
    const lows = [];
    for (let i = L; i < n - R; i++) {
      if (!defined(osc[i])) continue;
      let isHigh = true;
      let isLow = true;
      for (let j = i - L; j <= i + R && (isHigh || isLow); j++) {
        if (j === i) continue;
        if (high[j] >= high[i]) isHigh = false;
        if (low[j] <= low[i]) isLow = false;
      }
      if (isHigh) highs.push(i);
      if (isLow) lows.push(i);
    }
    const keep = (kind) => (mode === 'regular' ? Math.abs(kind) === 1 : mode === 'hidden' ? Math.abs(kind) === 2 : true);
    const put = (at, kind) => {
      if (!keep(kind)) return;
      const had = out.flag[at];
      if (had == null || (Math.abs(kind) === 1 && Math.abs(had) === 2)) out.flag[at] = kind;
    };
    for (let k = 1; k < lows.length; k++) {
      const a = lows[k - 1];
      const b = lows[k];
      if (low[b] < low[a] && osc[b] > osc[a]) put(b + R, 1);
      else if (low[b] > low[a] && osc[b] < osc[a]) put(b + R, 2);
    }
    for (let k = 1; k < highs.length; k++) {
      const a = highs[k - 1];
      const b = highs[k];
      if (high[b] > high[a] && osc[b] < osc[a]) put(b + R, -1);
      else if (high[b] < high[a] && osc[b] > osc[a]) put(b + R, -2);
    }
    for (let i = 0; i < n; i++) if (out.flag[i] != null) out.marks.push({ i, kind: out.flag[i] });
    return out;
  }

  lib.extend({
    findSwingPoints, patternRadarAtr, simpleQuality, fitLine, harmonicQuality, harmonicRatios: HARMONIC_RATIOS,
    detectDoubleTop, detectDoubleBottom, detectHeadShoulders, detectBoundaryPatterns, detectFlag, detectHarmonic,
    tdSequential, detectEngulfing, detectDoji, detectHammer, detectThreeSoldiers, detectInsideOutside,
    trailingFlipSeries, utBot, qqe, halfTrend, crossArrows, kineticStop, oscillatorDivergence,
  });
})(typeof self !== 'undefined' ? self : globalThis);
