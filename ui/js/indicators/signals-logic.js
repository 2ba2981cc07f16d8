// ui/js/indicators/signals-logic.js: ZOLT.signalsLogic, the signal layer's pure side: its stored
// switches and parameters, pin bars (with their own Wilder ATR 14) and fractals, the detection over
// a bar list with the library's pattern and arrow detectors, the data key that says when a detection
// is stale, the tags, and the paint plan (primitives in CSS pixels) with the painter that draws it.
//
// The painter is shared with the pattern radar: both layers plan primitives first, so tests and the
// paint record read the same list the canvas got.
(function (root) {
  'use strict';
  root.ZOLT.define('signalsLogic', [], () => {
    const STORE_KEY = 'zolt_chart_signals_v1';
    const PATTERN_FIELDS = Object.freeze({ ENGULF: 'engulfOn', DOJI: 'dojiOn', HAMMER: 'hammerOn', TSC: 'threeOn', INOUT: 'inoutOn' });
    const ARROW_FIELDS = Object.freeze({
      UTBOT: 'utbotOn', QQE: 'qqeOn', HT: 'htOn', XMA: 'xmaOn', XMACD: 'xmacdOn', XRSI: 'xrsiOn', XSTOCH: 'xstochOn',
    });
    const FLAG_FIELDS = Object.freeze(['pinbarOn', 'fractalOn', ...Object.values(PATTERN_FIELDS), ...Object.values(ARROW_FIELDS)]);
    const DEFAULTS = Object.freeze({
      ...Object.fromEntries(FLAG_FIELDS.map((f) => [f, false])),
      wickRatio: 1.5, useAtrFilter: true, atrMult: 0.6, fractalLeft: 2, fractalRight: 2,
    });
    // Parameters a stored or handed object may set, each with the test its value must pass.
    const positive = (v) => typeof v === 'number' && Number.isFinite(v) && v > 0;
    const nonNegative = (v) => typeof v === 'number' && Number.isFinite(v) && v >= 0;
    const barCount = (v) => Number.isInteger(v) && v >= 1 && v <= 50;
    const PARAM_CHECKS = Object.freeze({
      wickRatio: positive, useAtrFilter: (v) => typeof v === 'boolean', atrMult: nonNegative, fractalLeft: barCount, fractalRight: barCount,
    });

    // The defaults merged with the fields of `saved` that hold a value of the right kind; anything
    // else (not an object, a wrong type, an unknown field) leaves the default.
    function mergeState(base, saved) {
      const out = { ...base };
      if (!saved || typeof saved !== 'object' || Array.isArray(saved)) return out;
      for (const f of FLAG_FIELDS) if (typeof saved[f] === 'boolean') out[f] = saved[f];
      for (const [f, ok] of Object.entries(PARAM_CHECKS)) if (ok(saved[f])) out[f] = saved[f];
      return out;
    }
    const readState = (saved) => mergeState(DEFAULTS, saved);
    const anyOn = (s) => FLAG_FIELDS.some((f) => s[f] === true);

    // ---- pin bars and fractals

    const finiteBar = (b) => !!b && [b.open, b.high, b.low, b.close].every(Number.isFinite);

    // Wilder's ATR: bar 0's true range is its own range; the seed at period - 1 is the mean of the
    // first `period` true ranges, then (previous × (period - 1) + TR) / period. Null before the seed.
    function wilderAtr(bars, period = 14) {
      const n = bars.length;
      const out = new Array(n).fill(null);
      let sum = 0;
      let prev = null;
      for (let i = 0; i < n; i++) {
        const b = bars[i];
        const pc = i > 0 ? bars[i - 1].close : NaN;
        const tr = i === 0 || !Number.isFinite(pc) ? b.high - b.low
          : Math.max(b.high - b.low, Math.abs(b.high - pc), Math.abs(b.low - pc));
        if (i < period) {
          sum += tr;
          if (i === period - 1) prev = sum / period;
        } else {
          prev = (prev * (period - 1) + tr) / period;
        }
        if (i >= period - 1 && Number.isFinite(prev)) out[i] = prev;
      }
      return out;
    }

    function detectPinbars(bars, params) {
      const p = { ...DEFAULTS, ...params };
      const atr = p.useAtrFilter ? wilderAtr(bars, 14) : null;
      const out = [];
      for (let i = 0; i < bars.length; i++) {
        const b = bars[i];
        if (!finiteBar(b)) continue;
        const range = b.high - b.low;
        if (!(range > 0)) continue;
        const body = Math.abs(b.close - b.open);
        const upper = b.high - Math.max(b.open, b.close);
        const lower = Math.min(b.open, b.close) - b.low;
        const ref = Math.max(body, 0.05 * range);
        const a = atr ? atr[i] : null;
        const threshold = a == null ? 0 : a * p.atrMult;
        const pin = (wick, other) => wick >= other && wick >= 0.5 * range && wick >= p.wickRatio * ref && wick >= threshold;
        if (pin(lower, upper)) out.push({ i, time: b.time, price: b.low, type: 'buy', kind: 'pinbar' });
        else if (pin(upper, lower)) out.push({ i, time: b.time, price: b.high, type: 'sell', kind: 'pinbar' });
      }
      return out;
    }

    // Equal highs (lows) inside the window do not disqualify; a bar that is both marks only the top.
    function detectFractals(bars, left = 2, right = 2) {
      const n = bars.length;
      const out = [];
      if (n < left + right + 1) return out;
      for (let i = left; i < n - right; i++) {
        const b = bars[i];
        if (!finiteBar(b)) continue;
        let up = true, down = true;
        for (let j = i - left; j <= i + right && (up || down); j++) {
          if (j === i) continue;
          if (bars[j].high > b.high) up = false;
          if (bars[j].low < b.low) down = false;
        }
        if (up) out.push({ i, time: b.time, price: b.high, type: 'sell', kind: 'fractal' });
        else if (down) out.push({ i, time: b.time, price: b.low, type: 'buy', kind: 'fractal' });
      }
      return out;
    }

    // ---- the whole detection

    const PATTERN_RUNS = Object.freeze([
      ['engulfOn', 'detectEngulfing'], ['dojiOn', 'detectDoji'], ['hammerOn', 'detectHammer'],
      ['threeOn', 'detectThreeSoldiers'], ['inoutOn', 'detectInsideOutside'],
    ]);
    const EMPTY = Object.freeze({ pinbar: [], fractal: [], patterns: [], arrows: [], utStop: null, htLine: null, errors: [] });

    const byBar = (list) => list.map((m, k) => [m, k]).sort((a, b) => a[0].i - b[0].i || a[1] - b[1]).map(([m]) => m);

    // The first position in a list sorted by bar whose bar is at least i.
    function firstAtOrAfter(list, i) {
      let lo = 0, hi = list.length;
      while (lo < hi) {
        const mid = (lo + hi) >> 1;
        if (list[mid].i < i) lo = mid + 1; else hi = mid;
      }
      return lo;
    }

    // `lib` is the classic indicator library (its detectors); a detector that is missing or throws
    // yields nothing and its error is kept, the other lists stand.
    function detect(bars, state, lib) {
      const s = { ...DEFAULTS, ...state };
      const list = Array.isArray(bars) ? bars : [];
      if (!list.length) return { ...EMPTY, errors: [] };
      const errors = [];
      const run = (name, fn) => {
        try { return fn(); } catch (e) { errors.push(`${name}: ${e && e.message ? e.message : e}`); return null; }
      };
      const call = (name, ...args) => run(name, () => {
        if (!lib || typeof lib[name] !== 'function') throw new Error('detector missing');
        return lib[name](list, ...args);
      });
      const out = { pinbar: [], fractal: [], patterns: [], arrows: [], utStop: null, htLine: null, errors };
      if (s.pinbarOn) out.pinbar = run('pinbar', () => detectPinbars(list, s)) || [];
      if (s.fractalOn) out.fractal = run('fractal', () => detectFractals(list, s.fractalLeft, s.fractalRight)) || [];
      for (const [field, name] of PATTERN_RUNS) {
        if (!s[field]) continue;
        for (const m of call(name) || []) out.patterns.push({ ...m, i: m.index ?? m.i });
      }
      const arrows = [];
      const both = (res, kind) => {
        for (const m of (res && res.buy) || []) arrows.push({ ...m, type: 'buy', kind });
        for (const m of (res && res.sell) || []) arrows.push({ ...m, type: 'sell', kind });
      };
      if (s.utbotOn) {
        const r = call('utBot', 10, 3);
        both(r, 'ut');
        out.utStop = r && Array.isArray(r.stop) ? r.stop : null;
      }
      if (s.qqeOn) both(call('qqe', 14, 5, 4.236), 'qqe');
      if (s.htOn) {
        const r = call('halfTrend', 2);
        both(r, 'ht');
        out.htLine = r && Array.isArray(r.line) ? { line: r.line, dir: r.dir || [] } : null;
      }
      if (s.xmaOn || s.xmacdOn || s.xrsiOn || s.xstochOn) {
        const flags = { ma: s.xmaOn, macd: s.xmacdOn, rsi: s.xrsiOn, stoch: s.xstochOn };
        for (const m of call('crossArrows', flags) || []) arrows.push({ ...m });
      }
      // Every list by bar (stable: marks of one bar keep their detector order), so a paint can
      // seek its first visible mark instead of walking the history.
      out.arrows = byBar(arrows);
      out.patterns = byBar(out.patterns);
      return out;
    }

    // What a detection depends on: the bars (count, first and last time, last close) and every
    // switch and parameter. Equal keys give equal detections, so a repaint never needs one.
    function dataKey(bars, state) {
      const list = Array.isArray(bars) ? bars : [];
      const n = list.length;
      const first = n ? list[0].time : '';
      const last = n ? list[n - 1] : null;
      const s = { ...DEFAULTS, ...state };
      const flags = FLAG_FIELDS.map((f) => (s[f] ? 1 : 0)).join('');
      const params = Object.keys(PARAM_CHECKS).map((f) => String(s[f])).join(',');
      return `${n}|${first}|${last ? last.time : ''}|${last ? last.close : ''}|${flags}|${params}`;
    }

    // ---- tags and marks

    const TAGS = Object.freeze({
      pinbar: ['Pin买', 'Pin卖'], fractal: ['F上分', 'F下分'], ut: ['UT', 'UT'], qqe: ['QQE', 'QQE'], ht: ['HT', 'HT'],
      xma: ['MA', 'MA'], xmacd: ['MACD', 'MACD'], xrsi: ['RSI', 'RSI'], xstoch: ['KD', 'KD'],
      engulf: ['吞买', '吞卖'], doji: ['D多', 'D空'], hammer: ['锤买', '星卖'], three: ['3兵', '3鸦'],
      inside: ['内包', '内包'], outside: ['外包↑', '外包↓'],
    });
    const tagOf = (m) => { const t = TAGS[m && m.kind]; return t ? t[m.type === 'buy' ? 0 : 1] : ''; };

    const COLORS = Object.freeze({
      buy: { fill: 'rgba(38,166,154,0.95)', stroke: 'rgba(38,166,154,1)', text: '#0b1418' },
      sell: { fill: 'rgba(239,83,80,0.95)', stroke: 'rgba(239,83,80,1)', text: '#1a0d0d' },
    });
    const LINE_COLORS = Object.freeze({ up: 'rgba(38,166,154,0.85)', down: 'rgba(239,83,80,0.85)' });
    const MARK = Object.freeze({ width: 18, height: 12.6, gap: 8, tagGap: 4, tagHeight: 13, sellTagRise: 16, margin: 40 });

    // One mark at x over a bar whose low and high sit at yLow and yHigh: the triangle (tip first) and
    // the tag box's top, in CSS pixels.
    function markGeometry(x, yLow, yHigh, buy) {
      const half = MARK.width / 2;
      if (buy) {
        const tip = yLow + MARK.gap, base = tip + MARK.height;
        return { tri: [[x, tip], [x - half, base], [x + half, base]], tagTop: base + MARK.tagGap };
      }
      const tip = yHigh - MARK.gap, base = tip - MARK.height;
      return { tri: [[x, tip], [x - half, base], [x + half, base]], tagTop: base - MARK.sellTagRise };
    }

    // Runs of one direction of a line: points more than 80 px left of the canvas are skipped and the
    // walk stops 80 px beyond its right edge; an undefined point or a change of direction starts a
    // new run. `at(i)` gives {x, y, dir} or null.
    function lineRuns(n, at, width, span) {
      const runs = [];
      let run = null;
      const w = span || { from: 0, to: n - 1 };
      for (let i = Math.max(0, w.from); i < n && i <= w.to; i++) {
        const p = at(i);
        if (!p || !Number.isFinite(p.x) || !Number.isFinite(p.y)) { run = null; continue; }
        if (p.x < -80) { run = null; continue; }
        if (p.x > width + 80) break;
        if (!run || run.dir !== p.dir) {
          run = { dir: p.dir, pts: [] };
          runs.push(run);
        }
        run.pts.push([p.x, p.y]);
      }
      return runs.filter((r) => r.pts.length > 1);
    }

    // The bar indexes a paint needs to look at: the visible logical range (bar index = logical index)
    // widened by 80 px worth of bars and two more; every bar without a range.
    function indexWindow(n, range, barWidth) {
      if (!range || !Number.isFinite(range.from) || !Number.isFinite(range.to)) return { from: 0, to: n - 1 };
      const pad = Math.ceil(80 / Math.max(1, barWidth || 8)) + 2;
      return { from: Math.max(0, Math.floor(range.from) - pad), to: Math.min(n - 1, Math.ceil(range.to) + pad) };
    }

    // The paint plan of a detection (its mark lists sorted by bar). `v`: { w, h, bars, x(time) →
    // number|null, y(price) → number|null, span: {from, to} bar indexes worth looking at (all when absent) }.
    function plan(result, v) {
      const ops = [];
      const r = result || EMPTY;
      const bars = v.bars || [];
      const span = v.span || { from: 0, to: bars.length - 1 };
      const xy = (t, p) => {
        const x = v.x(t), y = v.y(p);
        return x == null || y == null || !Number.isFinite(x) || !Number.isFinite(y) ? null : { x, y };
      };
      const line = (runs) => {
        for (const run of runs) {
          ops.push({ op: 'path', pts: run.pts, stroke: run.dir > 0 ? LINE_COLORS.up : LINE_COLORS.down, width: 1.5 });
        }
      };
      if (r.utStop) {
        line(lineRuns(Math.min(r.utStop.length, bars.length), (i) => {
          const s = r.utStop[i];
          if (s == null) return null;
          const p = xy(bars[i].time, s);
          return p && { ...p, dir: bars[i].close > s ? 1 : -1 };
        }, v.w, span));
      }
      if (r.htLine) {
        const { line: values, dir } = r.htLine;
        line(lineRuns(Math.min(values.length, bars.length), (i) => {
          if (values[i] == null) return null;
          const p = xy(bars[i].time, values[i]);
          return p && { ...p, dir: dir[i] >= 0 ? 1 : -1 };
        }, v.w, span));
      }
      const mark = (m) => {
        const bar = bars[m.i];
        const time = bar ? bar.time : m.time;
        const x = v.x(time);
        if (x == null || !Number.isFinite(x) || x < -MARK.margin || x > v.w + MARK.margin) return;
        const buy = m.type === 'buy';
        const price = bar ? (buy ? bar.low : bar.high) : m.price;
        const y = v.y(price);
        if (y == null || !Number.isFinite(y)) return;
        const g = markGeometry(x, y, y, buy);
        const c = buy ? COLORS.buy : COLORS.sell;
        ops.push({ op: 'tri', pts: g.tri, fill: c.fill, stroke: c.stroke, width: 1, kind: m.kind, type: m.type, time });
        ops.push({ op: 'tag', x, top: g.tagTop, h: MARK.tagHeight, text: tagOf(m), fill: c.fill, color: c.text, font: '10px sans-serif' });
      };
      for (const list of [r.fractal, r.patterns, r.arrows, r.pinbar]) {
        const marks = list || [];
        for (let k = firstAtOrAfter(marks, span.from); k < marks.length && marks[k].i <= span.to; k++) mark(marks[k]);
      }
      return ops;
    }

    // ---- the painter of planned primitives (shared with the pattern radar)

    function roundRect(ctx, x, y, w, h, rad) {
      const r = Math.min(rad, w / 2, h / 2);
      ctx.beginPath();
      ctx.moveTo(x + r, y);
      ctx.arcTo(x + w, y, x + w, y + h, r);
      ctx.arcTo(x + w, y + h, x, y + h, r);
      ctx.arcTo(x, y + h, x, y, r);
      ctx.arcTo(x, y, x + w, y, r);
      ctx.closePath();
    }

    function paintOne(ctx, o) {
      ctx.globalAlpha = o.alpha == null ? 1 : o.alpha;
      ctx.setLineDash(o.dash || []);
      switch (o.op) {
        case 'path':
        case 'tri': {
          if (!o.pts.length) return;
          ctx.beginPath();
          ctx.moveTo(o.pts[0][0], o.pts[0][1]);
          for (let k = 1; k < o.pts.length; k++) ctx.lineTo(o.pts[k][0], o.pts[k][1]);
          if (o.op === 'tri' || o.close) ctx.closePath();
          if (o.fill) { ctx.fillStyle = o.fill; ctx.fill(); }
          if (o.stroke) { ctx.strokeStyle = o.stroke; ctx.lineWidth = o.width || 1; ctx.stroke(); }
          return;
        }
        case 'rect':
          ctx.fillStyle = o.fill;
          ctx.fillRect(o.x, o.y, o.w, o.h);
          return;
        case 'disc':
          ctx.beginPath();
          ctx.arc(o.x, o.y, o.r, 0, Math.PI * 2);
          ctx.fillStyle = o.fill;
          ctx.fill();
          return;
        case 'text':
          ctx.font = o.font;
          ctx.fillStyle = o.color;
          ctx.textAlign = o.align || 'left';
          ctx.textBaseline = o.baseline || 'middle';
          ctx.fillText(o.text, o.x, o.y);
          return;
        case 'tag': {
          // A tag box centred under (or over) its mark, as wide as its text.
          ctx.font = o.font;
          const w = Math.ceil(ctx.measureText(o.text).width) + 6;
          ctx.fillStyle = o.fill;
          ctx.fillRect(o.x - w / 2, o.top, w, o.h);
          ctx.fillStyle = o.color;
          ctx.textAlign = 'center';
          ctx.textBaseline = 'middle';
          ctx.fillText(o.text, o.x, o.top + o.h / 2 + 0.5);
          return;
        }
        case 'label': {
          // Rounded box behind the text; x is the box's left edge (its centre when centred), y its
          // vertical centre.
          ctx.font = o.font;
          const w = Math.ceil(ctx.measureText(o.text).width) + 2 * o.pad;
          const left = o.align === 'center' ? o.x - w / 2 : o.x;
          roundRect(ctx, left, o.y - o.h / 2, w, o.h, o.radius);
          ctx.fillStyle = o.bg;
          ctx.fill();
          ctx.fillStyle = o.color;
          ctx.textAlign = 'left';
          ctx.textBaseline = 'middle';
          ctx.fillText(o.text, left + o.pad, o.y + 0.5);
          return;
        }
        default:
      }
    }

    function paint(ctx, ops) {
      ctx.save();
      for (const o of ops) paintOne(ctx, o);
      ctx.restore();
    }

    return Object.freeze({
      STORE_KEY, DEFAULTS, PATTERN_FIELDS, ARROW_FIELDS, FLAG_FIELDS, MARK, COLORS, LINE_COLORS,
      readState, mergeState, anyOn, wilderAtr, detectPinbars, detectFractals, detect, dataKey, tagOf,
      markGeometry, lineRuns, indexWindow, plan, paint,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
