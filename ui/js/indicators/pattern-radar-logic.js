// ui/js/indicators/pattern-radar-logic.js: ZOLT.patternRadarLogic, the pattern radar's pure side:
// its stored flags, the detection by flags with the library's chart-pattern detectors (and the
// nine count, BBI, BIAS and PSY series), the data key of a detection, the log texts, the pane
// geometry, and the paint plan in CSS pixels (drawn by ZOLT.signalsLogic.paint).
(function (root) {
  'use strict';
  root.ZOLT.define('patternRadarLogic', [], () => {
    const STORE_KEY = 'zolt_vip_pattern_radar_v1';
    const LOG_TAG = 'vip-radar';
    const LABELS = Object.freeze({
      MTOP: '双顶 M头', WBOT: '双底 W底', HNS: '头肩形态', TRI: '三角形态', WDG: '楔形态', CHN: '通道/箱体', FLG: '旗形态',
      HRM: '谐波 XABCD', NINE: '神奇九转', BBI: 'BBI 多空', BIAS: 'BIAS 乖离率', PSY: 'PSY 心理线',
    });
    const FIELDS = Object.freeze({
      MTOP: 'mtopOn', WBOT: 'wbotOn', HNS: 'hnsOn', TRI: 'triOn', WDG: 'wdgOn', CHN: 'chnOn', FLG: 'flgOn', HRM: 'harmOn',
      NINE: 'nineOn', BBI: 'bbiOn', BIAS: 'biasOn', PSY: 'psyOn',
    });
    const KEYS = Object.freeze(Object.keys(FIELDS));
    const PATTERN_KEYS = Object.freeze(['MTOP', 'WBOT', 'HNS', 'TRI', 'WDG', 'CHN', 'FLG', 'HRM']);
    const BOUNDARY_TYPES = Object.freeze({ TRI: ['TRIS', 'TRIU', 'TRID'], WDG: ['WEDU', 'WEDD'], CHN: ['CHUP', 'CHDN', 'BOX'] });

    // ---- state

    const fieldOf = (key) => (Object.prototype.hasOwnProperty.call(FIELDS, key) ? FIELDS[key] : null);
    const blank = () => Object.fromEntries(KEYS.map((k) => [FIELDS[k], false]));

    // Every flag false, then the stored booleans; `search` holding vip-on=1 forces all on (a preview).
    function readState(saved, search) {
      const s = blank();
      if (saved && typeof saved === 'object' && !Array.isArray(saved)) {
        for (const f of Object.values(FIELDS)) if (typeof saved[f] === 'boolean') s[f] = saved[f];
      }
      if (previewOn(search)) for (const f of Object.values(FIELDS)) s[f] = true;
      return s;
    }
    function previewOn(search) {
      try { return new URLSearchParams(String(search || '')).get('vip-on') === '1'; } catch (e) { return false; }
    }
    const anyOn = (s) => KEYS.some((k) => s[FIELDS[k]] === true);
    const anyPatternOn = (s) => PATTERN_KEYS.some((k) => s[FIELDS[k]] === true);

    function dataKey(bars, state) {
      const list = Array.isArray(bars) ? bars : [];
      const n = list.length;
      const last = n ? list[n - 1] : null;
      const flags = KEYS.map((k) => (state[FIELDS[k]] ? 1 : 0)).join('');
      return `${n}|${n ? list[0].time : ''}|${last ? last.time : ''}|${last ? last.close : ''}|${flags}`;
    }

    // ---- detection

    const message = (e) => (e && e.message ? e.message : String(e));

    // The patterns of the switched-on detectors in their fixed order (one boundary detection serves
    // TRI, WDG and CHN, each keeping its own types), and the series of the nine count and panes. A
    // detector that throws is recorded in `errors`; the others still run.
    function detect(bars, state, lib) {
      const list = Array.isArray(bars) ? bars : [];
      const out = { patterns: [], errors: [], nine: null, bbi: null, bias: null, psy: null, bars: list.length };
      if (!list.length) return out;
      const on = (k) => state[FIELDS[k]] === true;
      const call = (name, ...args) => {
        if (!lib || typeof lib[name] !== 'function') throw new Error(`${name} 不可用`);
        return lib[name](...args);
      };
      const run = (fn) => { try { return fn(); } catch (e) { out.errors.push(message(e)); return null; } };
      const add = (key, found) => { for (const p of found || []) out.patterns.push({ ...p, key }); };
      if (on('MTOP')) add('MTOP', run(() => call('detectDoubleTop', list)));
      if (on('WBOT')) add('WBOT', run(() => call('detectDoubleBottom', list)));
      if (on('HNS')) add('HNS', run(() => call('detectHeadShoulders', list)));
      if (on('TRI') || on('WDG') || on('CHN')) {
        const found = run(() => call('detectBoundaryPatterns', list)) || [];
        for (const k of ['TRI', 'WDG', 'CHN']) if (on(k)) add(k, found.filter((p) => BOUNDARY_TYPES[k].includes(p.type)));
      }
      if (on('FLG')) add('FLG', run(() => call('detectFlag', list)));
      if (on('HRM')) add('HRM', run(() => call('detectHarmonic', list)));
      const closes = list.map((b) => b.close);
      if (on('NINE')) out.nine = run(() => call('tdSequential', list)) || [];
      if (on('BBI')) out.bbi = run(() => call('bbi', closes));
      if (on('BIAS')) out.bias = run(() => ({ b6: call('bias', closes, 6), b12: call('bias', closes, 12), b24: call('bias', closes, 24) }));
      if (on('PSY')) out.psy = run(() => call('psy', closes, 12));
      return out;
    }

    // ---- log texts

    function scanLog(result) {
      const counts = new Map();
      for (const p of result.patterns) counts.set(p.label, (counts.get(p.label) || 0) + 1);
      const parts = [...counts].map(([label, n]) => `${label}×${n}`);
      const forming = result.patterns.filter((p) => p.forming).length;
      let detail = `K线=${result.bars}根 ${parts.length ? parts.join(' ') : '无匹配'}`;
      if (forming) detail += ` 形成中=${forming}`;
      return { msg: `扫描完成：${result.patterns.length} 个形态`, detail };
    }
    const errorText = (msg) => `形态检测异常: ${msg}`;
    const nineSignals = (nine) => (nine || []).filter((c) => c.count === 9 || c.count === 13).length;
    const nineText = (n) => `九转信号 ×${n}`;
    const switchText = (key, on) => `${on ? '启用 ' : '停用 '}${LABELS[key]}`;

    // ---- panes

    // The BIAS and PSY panes at the bottom of a plot `height` px high (BIAS first): each
    // min(20 %, 150 px) tall, 6 px apart, so two share (zone - 6) / 2 each.
    function paneLayout(height, biasOn, psyOn) {
      const kinds = [biasOn && 'bias', psyOn && 'psy'].filter(Boolean);
      if (!kinds.length || !(height > 0)) return [];
      const zone = Math.min(0.2 * height, 150) * kinds.length;
      const gap = 6;
      const each = (zone - gap * (kinds.length - 1)) / kinds.length;
      return kinds.map((kind, k) => ({ kind, top: height - zone + k * (each + gap), height: each }));
    }

    // The data's span widened by 15 % each side; ±1 around a flat value; [-1, 1] without data.
    function biasRange(values) {
      let lo = Infinity, hi = -Infinity;
      for (const v of values) if (v != null && Number.isFinite(v)) { if (v < lo) lo = v; if (v > hi) hi = v; }
      if (lo > hi) return { lo: -1, hi: 1 };
      const span = hi - lo;
      return span === 0 ? { lo: lo - 1, hi: hi + 1 } : { lo: lo - 0.15 * span, hi: hi + 0.15 * span };
    }

    const lastDefined = (vals) => { for (let i = (vals || []).length - 1; i >= 0; i--) if (vals[i] != null && Number.isFinite(vals[i])) return vals[i]; return null; };

    // ---- paint plan

    const TONES = Object.freeze({
      bull: { line: 'rgba(1,188,141,0.9)', fill: 'rgba(1,188,141,0.08)', text: '#8ef2d3', arrow: 'rgba(1,188,141,0.95)', prz: 'rgba(1,188,141,0.12)', pole: 'rgba(1,188,141,0.75)' },
      bear: { line: 'rgba(246,70,93,0.9)', fill: 'rgba(246,70,93,0.08)', text: '#ffb3bd', arrow: 'rgba(246,70,93,0.95)', prz: 'rgba(246,70,93,0.12)', pole: 'rgba(246,70,93,0.75)' },
      neutral: { line: 'rgba(148,163,184,0.85)', fill: 'rgba(148,163,184,0.06)', text: '#cbd5e1', arrow: 'rgba(148,163,184,0.9)', prz: 'rgba(148,163,184,0.12)', pole: 'rgba(148,163,184,0.75)' },
    });
    const toneOf = (dir) => (dir > 0 ? TONES.bull : dir < 0 ? TONES.bear : TONES.neutral);
    const LABEL_STYLE = Object.freeze({ font: '600 11px monospace', h: 16, pad: 5, radius: 4, bg: 'rgba(8,12,18,0.82)' });
    const label = (x, y, text, color, align) => ({ op: 'label', x, y, text, color, align: align || 'left', ...LABEL_STYLE });
    const TARGET = 'rgba(230,168,23,0.85)';
    const TARGET2 = 'rgba(230,168,23,0.4)';

    function planPattern(p, v) {
      const ops = [];
      const tone = toneOf(p.dir);
      const screen = (list) => (list || []).map((q) => ({ x: v.x(q.time), y: v.y(q.price) }))
        .filter((q) => q.x != null && q.y != null && Number.isFinite(q.x) && Number.isFinite(q.y));
      const pts = screen(p.points);
      const xy = (list) => list.map((q) => [q.x, q.y]);
      const alpha = p.forming ? 0.55 : 1;
      if (Array.isArray(p.pointLabels)) {
        if (pts.length < 5) return ops;
        const dash = p.forming ? [6, 4] : null;
        if (p.prz) {
          const y1 = v.y(p.prz.p1), y2 = v.y(p.prz.p2);
          if (y1 != null && y2 != null) {
            const from = pts[pts.length < 6 ? 0 : 2].x;
            const to = Math.max(pts[pts.length - 1].x, from + 60);
            ops.push({ op: 'rect', x: from, y: Math.min(y1, y2), w: to - from, h: Math.abs(y2 - y1), fill: tone.prz, alpha });
          }
        }
        const five = pts.slice(0, 5);
        ops.push({ op: 'path', pts: xy(five), stroke: tone.line, width: 1.5, dash, alpha });
        five.forEach((q, k) => {
          ops.push({ op: 'disc', x: q.x, y: q.y, r: 8, fill: 'rgba(8,12,18,0.85)', alpha });
          ops.push({ op: 'text', x: q.x, y: q.y, text: String(p.pointLabels[k] || ''), font: 'bold 11px sans-serif', color: tone.text, align: 'center', alpha });
        });
        const last = pts[pts.length - 1];
        const y2 = p.tp2 == null ? null : v.y(p.tp2);
        if (y2 != null) ops.push({ op: 'path', pts: [[last.x - 20, y2], [last.x + 70, y2]], stroke: TARGET2, width: 1, dash: [2, 4], alpha });
      } else if (Array.isArray(p.upper) && Array.isArray(p.lower)) {
        const up = screen(p.upper), lo = screen(p.lower);
        if (up.length < 2 || lo.length < 2) return ops;
        ops.push({ op: 'path', pts: xy(up).concat(xy(lo).reverse()), close: true, fill: tone.fill });
        ops.push({ op: 'path', pts: xy(up), stroke: tone.line, width: 1.3 });
        ops.push({ op: 'path', pts: xy(lo), stroke: tone.line, width: 1.3 });
        const pole = screen(p.pole);
        if (pole.length >= 2) ops.push({ op: 'path', pts: xy(pole), stroke: p.dir < 0 ? TONES.bear.pole : TONES.bull.pole, width: 2.2, dash: [6, 3] });
      } else {
        if (pts.length < 3) return ops;
        const first = pts[0], last = pts[pts.length - 1];
        ops.push({ op: 'path', pts: xy(pts).concat([[last.x, first.y]]), close: true, fill: tone.fill, stroke: tone.line, width: 1.4 });
        const yn = p.neck == null ? null : v.y(p.neck);
        if (yn != null) ops.push({ op: 'path', pts: [[first.x, yn], [Math.max(last.x, first.x + 40), yn]], stroke: tone.line, width: 1, dash: [5, 4] });
      }
      if (!pts.length) return ops;
      // Target, break arrow and label, for every kind of pattern, at the anchor (the last point).
      const anchor = pts[pts.length - 1];
      const firstOf = screen(Array.isArray(p.upper) && p.upper.length ? [p.upper[0]] : [p.points[0]])[0] || anchor;
      const yt = p.target == null ? null : v.y(p.target);
      if (yt != null) {
        ops.push({ op: 'path', pts: [[Math.min(anchor.x, firstOf.x), yt], [anchor.x + 70, yt]], stroke: TARGET, width: 1, dash: [2, 4], alpha });
        ops.push({ ...label(anchor.x + 26, yt, `${p.label}目标`, '#ffd76a'), alpha });
      }
      const bear = p.dir < 0;
      const tip = bear ? anchor.y - 14 : anchor.y + 14;
      const base = bear ? tip - 12.8 : tip + 12.8;
      ops.push({ op: 'tri', pts: [[anchor.x, tip], [anchor.x - 8, base], [anchor.x + 8, base]], fill: tone.arrow, alpha });
      ops.push({ ...label(anchor.x, bear ? base - 16 : base + 16, `${p.label}${bear ? '▼' : '▲'} ${p.quality}分`, tone.text, 'center'), alpha });
      return ops;
    }

    // Walks the bars whose x lies near the canvas: fn(i, x); stops 80 px beyond the right edge.
    function eachShown(bars, v, fn) {
      const span = v.span || { from: 0, to: bars.length - 1 };
      for (let i = Math.max(0, span.from); i < bars.length && i <= span.to; i++) {
        const x = v.x(bars[i].time);
        if (x == null || !Number.isFinite(x) || x < -80) continue;
        if (x > v.w + 80) break;
        fn(i, x);
      }
    }

    function planNine(nine, bars, v) {
      const ops = [];
      const span = v.span || { from: 0, to: bars.length - 1 };
      for (const c of nine || []) {
        if (c.count > 9 && c.count < 13) continue;
        if (c.i < span.from || c.i > span.to) continue;
        const bar = bars[c.i];
        if (!bar) continue;
        const x = v.x(bar.time);
        if (x == null || !Number.isFinite(x) || x < -20 || x > v.w + 20) continue;
        const up = c.dir > 0;
        const y0 = v.y(up ? bar.high : bar.low);
        if (y0 == null) continue;
        const color = up ? 'rgba(246,70,93,0.92)' : 'rgba(1,188,141,0.92)';
        if (c.count === 9 || c.count === 13) {
          const y = up ? y0 - 8 - 9 : y0 + 8 + 9;
          ops.push({ op: 'disc', x, y, r: 9, fill: color, count: c.count });
          ops.push({ op: 'text', x, y, text: String(c.count), font: '800 12px sans-serif', color: '#0b0e11', align: 'center' });
        } else {
          ops.push({ op: 'text', x, y: up ? y0 - 8 : y0 + 8, text: String(c.count), font: '600 10px sans-serif', color, alpha: 0.55, align: 'center', baseline: up ? 'bottom' : 'top' });
        }
      }
      return ops;
    }

    function planBbi(bbi, bars, v) {
      const ops = [];
      let run = null;
      let prev = null;
      let lastPt = null;
      eachShown(bars, v, (i, x) => {
        const b = bbi[i];
        const y = b == null ? null : v.y(b);
        if (y == null) { prev = null; run = null; return; }
        const color = bars[i].close >= b ? 'rgba(1,188,141,0.9)' : 'rgba(246,70,93,0.9)';
        if (prev) {
          if (!run || run.stroke !== color) {
            run = { op: 'path', pts: [prev], stroke: color, width: 2 };
            ops.push(run);
          }
          run.pts.push([x, y]);
        }
        prev = [x, y];
        lastPt = prev;
      });
      if (lastPt) ops.push({ op: 'text', x: lastPt[0] + 26, y: lastPt[1], text: 'BBI', font: '600 11px monospace', color: '#f0b429' });
      return ops;
    }

    function planPane(pane, series, refs, title, range, bars, v) {
      const ops = [];
      const { top, height } = pane;
      ops.push({ op: 'rect', x: 0, y: top, w: v.w, h: height, fill: 'rgba(8,12,18,0.55)', pane: pane.kind });
      ops.push({ op: 'path', pts: [[0, top], [v.w, top]], stroke: 'rgba(255,255,255,0.07)', width: 1 });
      const span = range.hi - range.lo || 1;
      const yOf = (val) => top + (1 - (val - range.lo) / span) * height;
      for (const r of refs) ops.push({ op: 'path', pts: [[0, yOf(r.at)], [v.w, yOf(r.at)]], stroke: r.color, width: 1, dash: [4, 4] });
      for (const s of series) {
        let run = null;
        eachShown(bars, v, (i, x) => {
          const val = s.values[i];
          if (val == null || !Number.isFinite(val)) { run = null; return; }
          if (!run) { run = { op: 'path', pts: [], stroke: s.color, width: s.width }; ops.push(run); }
          run.pts.push([x, yOf(val)]);
        });
      }
      ops.push({ op: 'text', x: 8, y: top + 5, text: title.text, font: 'bold 10px sans-serif', color: title.color, baseline: 'top' });
      return ops.filter((o) => o.op !== 'path' || o.pts.length > 1).map((o) => ({ ...o, whole: true }));
    }

    function shownValues(lists, bars, v) {
      const out = [];
      eachShown(bars, v, (i) => { for (const l of lists) out.push(l[i]); });
      return out;
    }

    // The radar's plan: patterns first, then the nine count, BBI and the panes. `v`: { w, h, canvasH,
    // bars, x(time), y(price), span } with w and h the plot's size and canvasH the canvas's height
    // (span as ZOLT.signalsLogic.indexWindow). The panes sit at the bottom of the canvas, over the
    // time scale, and are sized from its height; their ops are marked `whole` so the plot's clip
    // does not cut them.
    function plan(result, v) {
      const ops = [];
      if (!result) return ops;
      const bars = v.bars || [];
      for (const p of result.patterns) ops.push(...planPattern(p, v));
      if (result.nine) ops.push(...planNine(result.nine, bars, v));
      if (result.bbi) ops.push(...planBbi(result.bbi, bars, v));
      for (const pane of paneLayout(v.canvasH > 0 ? v.canvasH : v.h, !!result.bias, !!result.psy)) {
        if (pane.kind === 'bias') {
          const { b6, b12, b24 } = result.bias;
          const last = lastDefined(b6);
          ops.push(...planPane(pane, [
            { values: b6, color: '#f0b429', width: 1.5 }, { values: b12, color: '#42a5f5', width: 1.1 }, { values: b24, color: '#9b87f5', width: 1.1 },
          ], [{ at: 0, color: 'rgba(255,255,255,0.18)' }],
          { text: `BIAS(6/12/24)  ${last == null ? '--' : last.toFixed(2)}%`, color: '#f0b429' },
          biasRange(shownValues([b6, b12, b24], bars, v)), bars, v));
        } else {
          const last = lastDefined(result.psy);
          ops.push(...planPane(pane, [{ values: result.psy, color: '#26c6da', width: 1.5 }],
            [{ at: 25, color: 'rgba(1,188,141,0.35)' }, { at: 75, color: 'rgba(246,70,93,0.35)' }],
            { text: `PSY(12)  ${last == null ? '--' : last.toFixed(0)}`, color: '#26c6da' },
            { lo: 0, hi: 100 }, bars, v));
        }
      }
      return ops;
    }

    return Object.freeze({
      STORE_KEY, LOG_TAG, LABELS, FIELDS, KEYS, PATTERN_KEYS, BOUNDARY_TYPES, TONES,
      fieldOf, readState, previewOn, anyOn, anyPatternOn, dataKey, detect, scanLog, errorText, nineSignals, nineText,
      switchText, paneLayout, biasRange, plan, planPattern,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
