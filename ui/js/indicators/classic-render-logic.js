// ui/js/indicators/classic-render-logic.js: ZOLT.classicRenderLogic, what the classic indicators
// draw: for each shown indicator the series it needs (kind, scale, options, data, reference lines),
// its candle markers and its canvas entries; the candle markers merged; the pivot price lines; the
// volume colours; the price-scale margins; and the plan that keeps a group's series across builds.
//
// Pure: plain data in, plain data out. The library is handed in (the cached one of the worker
// client), so nothing here reads the chart, the page or the clock.
(function (root) {
  'use strict';
  root.ZOLT.define('classicRenderLogic', [], () => {
    const hasOwn = (o, k) => Object.prototype.hasOwnProperty.call(o, k);

    // The drawing order; a later marker on the same bar joins the earlier one.
    const KEY_ORDER = Object.freeze(['MA', 'EMA', 'BOLL', 'DONCHIAN', 'REGCH', 'KELTNER', 'PARCH', 'AUTOTL', 'VWAP',
      'SUPERTREND', 'PSAR', 'SHENLONG', 'ALPHATREND', 'ICHIMOKU', 'RSI', 'ATR', 'MACD', 'KDJ', 'STOCH', 'CCI', 'WR', 'ROC',
      'STOCHRSI', 'AO', 'UO', 'OBV', 'MFI', 'CMF', 'AD', 'ADX', 'ZIGZAG', 'NWE', 'STAI', 'DIV', 'CONF', 'FORCE', 'ELDER']);
    const LOWER_KEYS = Object.freeze(['MACD', 'RSI', 'ATR', 'KDJ', 'STOCH', 'CCI', 'WR', 'ROC', 'STOCHRSI', 'AO', 'UO',
      'OBV', 'MFI', 'CMF', 'AD', 'ADX', 'STAI', 'DIV', 'CONF', 'FORCE', 'ELDER']);

    // Line styles: key -> line id -> [default colour, default width].
    const LINES = Object.freeze({
      MA: { l0: ['#f0b429', 1], l1: ['#42a5f5', 1], l2: ['#ab47bc', 1] },
      EMA: { l0: ['#ff7043', 1], l1: ['#26c6da', 1], l2: ['#ec407a', 1] },
      BOLL: { mid: ['#90a4ae', 1], up: ['#4dd0e1', 1], lo: ['#4dd0e1', 1] },
      DONCHIAN: { mid: ['#e6c36a', 1], up: ['#7dffe0', 1], lo: ['#7dffe0', 1] },
      REGCH: { mid: ['#f0b429', 1], up: ['#42a5f5', 1], lo: ['#42a5f5', 1] },
      KELTNER: { mid: ['#ce93d8', 1], up: ['#ab47bc', 1], lo: ['#ab47bc', 1] },
      PARCH: { mid: ['#ff8a65', 1], up: ['#26a69a', 1], lo: ['#26a69a', 1] },
      AUTOTL: { sup: ['#26a69a', 2], res: ['#ef5350', 2] },
      VWAP: { s: ['#ffd54f', 2] },
      MACD: { macd: ['#42a5f5', 1], signal: ['#ef5350', 1], hist: ['#26a69a', 1] },
      RSI: { rsi: ['#ce93d8', 1] },
      ATR: { atr: ['#ffb74d', 1] },
      KDJ: { k: ['#42a5f5', 1], d: ['#ef5350', 1], j: ['#ffd54f', 1] },
      ZIGZAG: { m: ['#ffee58', 1] },
      SUPERTREND: { up: ['#26a69a', 2], dn: ['#ef5350', 2] },
      ALPHATREND: { up: ['#1e90ff', 2], dn: ['#ff6347', 2], off: ['#b4bec6', 1] },
      SHENLONG: { edge: ['#e8eef6', 1], stopHi: ['#c6f54a', 1], stopLo: ['#ef5350', 1], up: ['#c45c6a', 1],
        dn: ['#2f9e6b', 1], side: ['#8b939e', 1], belt: ['#6e7680', 1] },
      ICHIMOKU: { tenkan: ['#42a5f5', 1], kijun: ['#ef5350', 1], spanA: ['#26a69a', 1], spanB: ['#ef5350', 1],
        chikou: ['#ab47bc', 1] },
      STOCH: { k: ['#42a5f5', 1], d: ['#ef5350', 1] },
      CCI: { m: ['#26c6da', 1] },
      WR: { m: ['#ab47bc', 1] },
      ROC: { m: ['#ff7043', 1] },
      STOCHRSI: { k: ['#42a5f5', 1], d: ['#ef5350', 1] },
      AO: { m: ['#26a69a', 1] },
      UO: { m: ['#7e57c2', 1] },
      OBV: { m: ['#4dd0e1', 1] },
      MFI: { m: ['#aed581', 1] },
      CMF: { m: ['#ff8a65', 1] },
      AD: { m: ['#90caf9', 1] },
      ADX: { adx: ['#ffd54f', 2], pdi: ['#26a69a', 1], mdi: ['#ef5350', 1] },
      PSAR: { up: ['#26a69a', 1], dn: ['#ef5350', 1] },
      NWE: { mid: ['#ffd54f', 2], up: ['#4dd0e1', 1], lo: ['#4dd0e1', 1] },
      STAI: { up: ['#26a69a', 2], dn: ['#ef5350', 2], osc: ['#ce93d8', 1] },
      DIV: { osc: ['#ce93d8', 1], up: ['#26a69a', 1], dn: ['#ef5350', 1] },
      CONF: { m: ['#ffd54f', 2] },
      FORCE: { m: ['#4dd0e1', 1] },
      ELDER: { bull: ['#26a69a', 1], bear: ['#ef5350', 1] },
    });

    // The defaults of the parameters read here (the computed ones go through the worker client's
    // conversion, which has its own).
    const PARAMS = Object.freeze({
      MA: { p1: 20, p2: 50, p3: 200 }, EMA: { p1: 20, p2: 50, p3: 200 },
      DONCHIAN: { period: 20 }, REGCH: { period: 100, mult: 2 }, KELTNER: { period: 20, atrPeriod: 10, mult: 2 },
      PARCH: { period: 50 }, AUTOTL: { pivot: 8, minTouches: 2, atrMult: 0.6, lookback: 200 },
      RSI: { period: 14, ob: 70, os: 30 }, ZIGZAG: { depth: 12, deviation: 5, backstep: 3 },
      ALPHATREND: { showSignals: 1 }, SHENLONG: { showSignals: 1 }, DIV: { source: 'rsi' }, VOL: { opacity: 35 },
    });

    const RED = 'rgba(239,83,80,0.5)';
    const GREEN = 'rgba(38,166,154,0.5)';
    const ZERO = 'rgba(255,255,255,0.3)';
    const SOLID = 0;
    const DASHED = 2;

    const HEX6 = /^#[0-9a-fA-F]{6}$/;
    const num = (x) => (typeof x === 'number' ? x : typeof x === 'string' && x.trim() !== '' ? Number(x) : NaN);
    const defined = (v) => typeof v === 'number' && v === v;
    const isOn = (v) => !(v === '0' || v === 0 || v === false);

    function paramsOf(key, params) {
      return { ...(PARAMS[key] || {}), ...(params && typeof params === 'object' ? params : {}) };
    }

    // Every line of the key with its colour and width; a missing or malformed style takes the default.
    function stylesOf(key, styles) {
      const out = {};
      const given = styles && typeof styles === 'object' ? styles : {};
      for (const [line, [color, width]] of Object.entries(LINES[key] || {})) {
        const s = given[line] && typeof given[line] === 'object' ? given[line] : {};
        const w = Math.round(num(s.width));
        out[line] = { color: typeof s.color === 'string' && HEX6.test(s.color) ? s.color : color,
          width: w >= 1 && w <= 4 ? w : width };
      }
      return out;
    }

    // "#rrggbb" at an alpha as rgba(); any other colour form as it stands.
    function withAlpha(color, alpha) {
      if (typeof color !== 'string' || !HEX6.test(color)) return color;
      const v = parseInt(color.slice(1), 16);
      return `rgba(${(v >> 16) & 255}, ${(v >> 8) & 255}, ${v & 255}, ${alpha})`;
    }

    // The sequence number of an instance id ("BOLL#2" -> "2"); none for a single key.
    function seqOf(id) {
      const at = typeof id === 'string' ? id.lastIndexOf('#') : -1;
      return at >= 0 ? id.slice(at + 1) : '';
    }

    // The indicators to draw, in drawing order: each shown instance of a multi-instance key with
    // its parameters and styles filled in. (Single keys draw no series of their own: VOL and the
    // pivot family are handled on their own, SESSION belongs to the session layer.)
    function drawList(state) {
      const instances = state && Array.isArray(state.instances) ? state.instances : [];
      const out = [];
      for (const key of KEY_ORDER) {
        for (const inst of instances) {
          if (!inst || inst.key !== key || inst.on === false || typeof inst.id !== 'string') continue;
          const n = seqOf(inst.id);
          out.push({ id: inst.id, key, n, suffix: n ? `·${n}` : '',
            params: paramsOf(key, inst.params), styles: stylesOf(key, inst.styles) });
        }
      }
      return out;
    }

    const lowerBandOn = (state) => drawList(state).some((d) => LOWER_KEYS.includes(d.key));
    const priceMargins = (state) => ({ top: 0.06, bottom: lowerBandOn(state) ? 0.38 : 0.18 });

    // ---- series data

    // Converted data is kept per source list (results of the cached library are shared and
    // frozen), so an unchanged result hands the chart the very same list and its setData is skipped.
    let memo = new WeakMap();
    function memoData(values, times, variant, make) {
      if (values === null || typeof values !== 'object') return make();
      let byVariant = memo.get(values);
      if (!byVariant) { byVariant = new Map(); memo.set(values, byVariant); }
      const hit = byVariant.get(variant);
      if (hit && hit.times === times) return hit.data;
      const data = make();
      byVariant.set(variant, { times, data });
      return data;
    }

    // Points where keep(i) holds; a gap between two points is written as whitespace so that the
    // line breaks there instead of joining across it.
    function pointsOf(times, values, keep, from = 0) {
      if (keep === all) return plainPoints(times, values, from);
      const out = [];
      let started = false;
      for (let i = from; i < times.length; i++) {
        const v = values[i];
        if (defined(v) && keep(v, i)) {
          out.push({ time: times[i], value: v });
          started = true;
        } else if (started) {
          out.push({ time: times[i] });
        }
      }
      while (out.length && out[out.length - 1].value === undefined) out.pop();
      return out;
    }
    const all = () => true;
    // The same for every defined value, without a call per bar (most lines).
    function plainPoints(times, values, from) {
      const n = times.length;
      let first = from;
      while (first < n && !defined(values[first])) first++;
      let end = n;
      while (end > first && !defined(values[end - 1])) end--;
      const out = new Array(Math.max(0, end - first));
      for (let i = first; i < end; i++) {
        const v = values[i];
        out[i - first] = v === null || v !== v || typeof v !== 'number' ? { time: times[i] } : { time: times[i], value: v };
      }
      return out;
    }
    const lineData = (times, values) => memoData(values, times, 'line', () => pointsOf(times, values, all));

    function histData(times, values, colorOf) {
      const out = [];
      for (let i = 0; i < times.length; i++) {
        const v = values[i];
        if (defined(v)) out.push({ time: times[i], value: v, color: colorOf(v, i) });
      }
      return out;
    }

    // ---- series definitions

    function line(name, title, style, data, extra = {}) {
      return { name, kind: 'line', scale: 'right', data, refs: [], markers: null,
        options: { title, color: style.color, lineWidth: style.width, priceLineVisible: false, lastValueVisible: false,
          ...extra } };
    }
    function hist(name, title, data, extra = {}) {
      return { name, kind: 'hist', scale: 'right', data, refs: [], markers: null,
        options: { title, priceLineVisible: false, lastValueVisible: false, base: 0, ...extra } };
    }
    const dashed = { lineStyle: DASHED };
    const lastShown = { lastValueVisible: true };

    // A study of the lower band: its own scale, reference lines on its first series, and the first
    // series showing its last value unless told otherwise.
    function study(scale, series, refs = [], { firstLast = true, top = 0.82 } = {}) {
      for (const s of series) s.scale = scale;
      if (series.length) {
        series[0].refs = refs.map(([price, color]) => ({ price, color: color || 'rgba(255,255,255,0.25)' }));
        if (firstLast) series[0].options.lastValueVisible = true;
        series[0].scaleMargins = { top, bottom: 0.02 };
      }
      return series;
    }

    const band = (prefix, r, times, S, suffix, period) => [
      line('mid', `${prefix}${period}${suffix}`, S.mid, lineData(times, r.mid)),
      line('up', `${prefix} Up`, S.up, lineData(times, r.upper)),
      line('lo', `${prefix} Low`, S.lo, lineData(times, r.lower)),
    ];

    // Two lines from one series split by direction: +1 on the first, everything else on the second.
    function splitByDir(times, values, dir, keep = all, from = 0) {
      const up = memoData(values, times, `up${from}`, () => pointsOf(times, values, (v, i) => dir[i] === 1 && keep(v), from));
      const dn = memoData(values, times, `dn${from}`, () => pointsOf(times, values, (v, i) => dir[i] !== 1 && keep(v), from));
      return [up, dn];
    }

    function marker(time, position, shape, color, text) {
      return { time, position, shape, color, text };
    }

    // The parameters the worker client gives the key's computed member (the plan's own).
    const taskParams = (ctx, key, P) => {
      const tasks = ctx.tasksFor(key, P);
      return tasks.length ? tasks[0].params : [];
    };

    // The drawing of one indicator: { series, markers, canvas }. ctx: { core, inputs, times,
    // tasksFor, numberParam, optionalPeriod, point, upColor, downColor }.
    function drawingOf(d, ctx) {
      const { key, suffix, n } = d;
      const P = d.params;
      const S = d.styles;
      const { core, inputs, times } = ctx;
      const bars = inputs.bars;
      const np = ctx.numberParam;
      const series = [];
      const markers = [];
      let canvas = null;
      const call = (fn, ...lists) => core[fn](...lists, ...taskParams(ctx, key, P));
      switch (key) {
        case 'MA':
        case 'EMA': {
          const fn = key === 'MA' ? 'sma' : 'ema';
          ['p1', 'p2', 'p3'].forEach((name, k) => {
            const period = ctx.optionalPeriod(P[name], PARAMS.MA[name]);
            if (!(period > 0)) return;
            series.push(line(`l${k}`, `${key}${period}${suffix}`, S[`l${k}`], lineData(times, core[fn](inputs.closes, period))));
          });
          break;
        }
        case 'BOLL': {
          const p = taskParams(ctx, key, P);
          series.push(...band('BB', core.bollinger(inputs.closes, ...p), times, S, suffix, p[0]));
          break;
        }
        case 'DONCHIAN': {
          const period = np(P.period, 20);
          series.push(...band('DC', core.donchian(bars, period), times, S, suffix, period));
          break;
        }
        case 'REGCH': {
          const period = np(P.period, 100);
          series.push(...band('LR', core.regressionChannel(inputs.closes, period, np(P.mult, 2)), times, S, suffix, period));
          break;
        }
        case 'KELTNER': {
          const period = np(P.period, 20);
          series.push(...band('KC', core.keltner(bars, period, np(P.atrPeriod, 10), np(P.mult, 2)), times, S, suffix, period));
          break;
        }
        case 'PARCH': {
          const period = np(P.period, 50);
          series.push(...band('PC', core.parallelChannel(bars, period), times, S, suffix, period));
          break;
        }
        case 'AUTOTL': {
          const r = core.autoTrendlines(bars, np(P.pivot, 8), np(P.minTouches, 2), np(P.atrMult, 0.6), np(P.lookback, 200));
          const last = times.length - 1;
          for (const [name, tl, title, position] of [['sup', r && r.support, '支撑', 'belowBar'], ['res', r && r.resistance, '压力', 'aboveBar']]) {
            if (!tl || !tl.p1 || !tl.p2) continue;
            const t1 = times[tl.p1.i];
            const t2 = times[tl.p2.i];
            if (!(t1 < t2)) continue;   // two points on one time make no line
            const style = S[name];
            series.push(line(name, `${title}${suffix}`, style, [{ time: t1, value: tl.p1.price }, { time: t2, value: tl.p2.price }]));
            if (last > tl.p2.i) {
              const slope = (tl.p2.price - tl.p1.price) / (tl.p2.i - tl.p1.i);
              const atLast = tl.p2.price + slope * (last - tl.p2.i);
              series.push(line(`${name}Ext`, `${title}延${suffix}`, { color: style.color, width: Math.max(1, style.width - 1) },
                [{ time: t2, value: tl.p2.price }, { time: times[last], value: atLast }], dashed));
            }
            if (tl.broken && tl.breakIndex >= 0 && tl.breakIndex <= last) {
              markers.push(marker(times[tl.breakIndex], position, 'circle', style.color, '破'));
            }
          }
          break;
        }
        case 'VWAP':
          series.push(line('s', 'VWAP', S.s, lineData(times, call('vwap', inputs.withVol)), lastShown));
          break;
        case 'SUPERTREND': {
          const r = call('supertrend', bars);
          const [up, dn] = splitByDir(times, r.line, r.dir);
          series.push(line('up', `ST↑${suffix}`, S.up, up), line('dn', `ST↓${suffix}`, S.dn, dn));
          break;
        }
        case 'PSAR': {
          const r = call('psar', bars);
          const [up, dn] = splitByDir(times, r.sar, r.dir, all, 1);
          const dots = { lineVisible: false, pointMarkersVisible: true, pointMarkersRadius: 2 };
          series.push(line('up', `SAR↑${suffix}`, S.up, up, dots), line('dn', `SAR↓${suffix}`, S.dn, dn, dots));
          break;
        }
        case 'SHENLONG': {
          const r = call('shenlongChannel', bars);
          const tag = n ? ` #${n}` : '';
          series.push(
            line('hi', `神龙上${tag}`, S.edge, lineData(times, r.hi), lastShown),
            line('lo', `神龙下${tag}`, S.edge, lineData(times, r.lo)),
            line('stopHi', `空损${tag}`, S.stopHi, lineData(times, r.stopHi), dashed),
            line('stopLo', `多损${tag}`, S.stopLo, lineData(times, r.stopLo), dashed));
          if (isOn(P.showSignals)) {
            for (let i = 0; i < times.length; i++) {
              if (defined(r.buy[i])) markers.push(marker(times[i], 'belowBar', 'arrowUp', S.up.color, '多'));
              if (defined(r.sell[i])) markers.push(marker(times[i], 'aboveBar', 'arrowDown', S.dn.color, '空'));
              if (defined(r.closeBuy[i])) markers.push(marker(times[i], 'aboveBar', 'circle', '#ffd54f', '平多'));
              if (defined(r.closeSell[i])) markers.push(marker(times[i], 'belowBar', 'circle', '#ffd54f', '平空'));
            }
          }
          canvas = { type: 'shenlong', result: r, colors: {
            belt: withAlpha(S.belt.color, 0.28),
            up: withAlpha(S.up.color, 0.22), down: withAlpha(S.dn.color, 0.22), side: withAlpha(S.side.color, 0.22) } };
          break;
        }
        case 'ALPHATREND': {
          const r = call('alphaTrend', inputs.withVol);
          // A value of 0 or below is the member's "not yet", never a price.
          const positive = (v) => v > 0;
          const [up, dn] = splitByDir(times, r.alpha, r.dir, positive);
          const off = memoData(r.offset, times, 'pos', () => pointsOf(times, r.offset, positive));
          series.push(line('up', `AT↑${suffix}`, S.up, up), line('dn', `AT↓${suffix}`, S.dn, dn),
            line('off', 'AT Off', S.off, off, dashed));
          if (isOn(P.showSignals)) {
            for (let i = 0; i < times.length; i++) {
              if (defined(r.buy[i])) markers.push(marker(times[i], 'belowBar', 'arrowUp', S.up.color, 'B'));
              if (defined(r.sell[i])) markers.push(marker(times[i], 'aboveBar', 'arrowDown', S.dn.color, 'S'));
            }
          }
          canvas = { type: 'alpha', result: r };
          break;
        }
        case 'ICHIMOKU': {
          const r = call('ichimoku', bars);
          for (const [name, title] of [['tenkan', 'Tenkan'], ['kijun', 'Kijun'], ['spanA', 'Span A'], ['spanB', 'Span B'], ['chikou', 'Chikou']]) {
            series.push(line(name, `${title}${suffix}`, S[name], lineData(times, r[name])));
          }
          canvas = { type: 'ichimoku', result: r };
          break;
        }
        case 'NWE': {
          const r = call('nadarayaWatson', bars);
          series.push(line('mid', `NW${suffix}`, S.mid, lineData(times, r.mid), lastShown),
            line('up', 'NW上', S.up, lineData(times, r.upper)), line('lo', 'NW下', S.lo, lineData(times, r.lower)));
          break;
        }
        case 'STAI': {
          const r = call('supertrendAI', bars);
          const [up, dn] = splitByDir(times, r.line, r.dir);
          series.push(line('up', `AI↑${suffix}`, S.up, up), line('dn', `AI↓${suffix}`, S.dn, dn));
          series.push(...study('staip', [line('osc', `AI振荡${suffix}`, S.osc, lineData(times, r.osc))], [[0, ZERO]]));
          break;
        }
        case 'ZIGZAG': {
          const depth = Math.round(num(P.depth));
          const back = Math.round(num(P.backstep));
          const dev = num(P.deviation);
          const points = core.zigzag(bars, depth > 0 ? depth : 12, Number.isFinite(dev) ? dev : 5, back > 0 ? back : 3, ctx.point);
          canvas = { type: 'zigzag', points, color: S.m.color, width: S.m.width };
          break;
        }
        case 'RSI': {
          const p = taskParams(ctx, key, P);
          const ob = Number.isFinite(num(P.ob)) ? num(P.ob) : 70;
          const os = Number.isFinite(num(P.os)) ? num(P.os) : 30;
          series.push(...study('rsi', [line('rsi', `RSI${p[0]}${suffix}`, S.rsi, lineData(times, call('rsi', inputs.closes)))],
            [[ob, RED], [os, GREEN]]));
          break;
        }
        case 'ATR':
          series.push(...study('atr', [line('atr', `ATR${suffix}`, S.atr, lineData(times, call('atr', bars)))]));
          break;
        case 'MACD': {
          const r = call('macd', inputs.closes);
          const up = withAlpha8(S.hist.color, '8c');
          const h = memoData(r.hist, times, `hist${up}`, () => histData(times, r.hist, (v) => (v >= 0 ? up : 'rgba(239,83,80,0.55)')));
          series.push(...study('macd', [hist('hist', 'Hist', h, { color: up }),
            line('macd', `DIF${suffix}`, S.macd, lineData(times, r.macd)),
            line('signal', 'DEA', S.signal, lineData(times, r.signal))], [], { firstLast: false, top: 0.78 }));
          break;
        }
        case 'KDJ': {
          const r = call('kdj', bars);
          series.push(...study('kdj', ['k', 'd', 'j'].map((m) => line(m, `${m.toUpperCase()}${suffix}`, S[m], lineData(times, r[m]))),
            [], { firstLast: false }));
          break;
        }
        case 'STOCH': {
          const r = call('stoch', bars);
          series.push(...study('stoch', [line('k', `%K${suffix}`, S.k, lineData(times, r.k)), line('d', `%D${suffix}`, S.d, lineData(times, r.d))],
            [[80, RED], [20, GREEN]]));
          break;
        }
        case 'CCI':
          series.push(...study('ccip', [line('m', `CCI${suffix}`, S.m, lineData(times, call('cci', bars)))], [[100, RED], [-100, GREEN]]));
          break;
        case 'WR':
          series.push(...study('wrp', [line('m', `%R${suffix}`, S.m, lineData(times, call('williamsR', bars)))], [[-20, RED], [-80, GREEN]]));
          break;
        case 'ROC':
          series.push(...study('rocp', [line('m', `ROC${suffix}`, S.m, lineData(times, call('roc', inputs.closes)))], [[0, ZERO]]));
          break;
        case 'STOCHRSI': {
          const r = call('stochRsi', inputs.closes);
          series.push(...study('srsi', [line('k', `K${suffix}`, S.k, lineData(times, r.k)), line('d', `D${suffix}`, S.d, lineData(times, r.d))],
            [[80, RED], [20, GREEN]]));
          break;
        }
        case 'AO':
        case 'CMF': {
          const values = key === 'AO' ? call('awesomeOsc', bars) : call('cmf', bars, inputs.volumes);
          const rising = withAlpha8(S.m.color, 'b3');
          const data = memoData(values, times, `ao${rising}`, () => histData(times, values,
            (v, i) => (i > 0 && defined(values[i - 1]) && v < values[i - 1] ? '#ef5350b3' : rising)));
          const refs = key === 'CMF' ? [[0, ZERO]] : [];
          series.push(...study(key === 'AO' ? 'aop' : 'cmfp', [hist('m', `${key}${suffix}`, data, { color: rising })], refs));
          break;
        }
        case 'UO':
          series.push(...study('uop', [line('m', `UO${suffix}`, S.m, lineData(times, call('ultimateOsc', bars)))], [[70, RED], [30, GREEN]]));
          break;
        case 'OBV':
          series.push(...study('obvp', [line('m', `OBV${suffix}`, S.m, lineData(times, call('obv', bars, inputs.volumes)))]));
          break;
        case 'MFI':
          series.push(...study('mfip', [line('m', `MFI${suffix}`, S.m, lineData(times, call('mfi', bars, inputs.volumes)))], [[80, RED], [20, GREEN]]));
          break;
        case 'AD':
          series.push(...study('adp', [line('m', `A/D${suffix}`, S.m, lineData(times, call('adl', bars, inputs.volumes)))]));
          break;
        case 'ADX': {
          const r = call('adx', bars);
          series.push(...study('adxp', [line('adx', `ADX${suffix}`, S.adx, lineData(times, r.adx)),
            line('pdi', `+DI${suffix}`, S.pdi, lineData(times, r.plusDI)), line('mdi', `-DI${suffix}`, S.mdi, lineData(times, r.minusDI))],
          [[25, 'rgba(255,255,255,0.35)']]));
          break;
        }
        case 'DIV': {
          const r = call('oscillatorDivergence', bars, inputs.volumes);
          const mfi = P.source === 'mfi';
          const s = line('osc', `${mfi ? 'MFI' : 'RSI'}背离${suffix}`, S.osc, lineData(times, r.osc));
          const marks = [];
          for (const m of r.marks || []) {
            if (!(m.i >= 0 && m.i < times.length)) continue;
            const bull = m.kind > 0;
            const text = `${mfi ? 'M' : 'R'}${Math.abs(m.kind) === 2 ? '隐' : ''}${bull ? '多' : '空'}`;
            marks.push(marker(times[m.i], bull ? 'belowBar' : 'aboveBar', bull ? 'arrowUp' : 'arrowDown',
              bull ? S.up.color : S.dn.color, text));
          }
          s.markers = marks;
          markers.push(...marks);
          series.push(...study('divp', [s], [[70, 'rgba(239,83,80,0.45)'], [30, 'rgba(38,166,154,0.45)']]));
          break;
        }
        case 'CONF':
          series.push(...study('confp', [line('m', `共振${suffix}`, S.m, lineData(times, call('confluence', bars, inputs.volumes)))],
            [[0, ZERO], [0.6, 'rgba(38,166,154,0.45)'], [-0.6, 'rgba(239,83,80,0.45)']]));
          break;
        case 'FORCE': {
          const values = call('forceIndex', bars, inputs.volumes);
          const up = withAlpha8(S.m.color, 'cc');
          const data = memoData(values, times, `force${up}`, () => histData(times, values, (v) => (v >= 0 ? up : 'rgba(239,83,80,0.7)')));
          series.push(...study('forcep', [hist('m', `力度${suffix}`, data, { color: up })]));
          break;
        }
        case 'ELDER': {
          const r = call('elderRay', bars);
          series.push(...study('elderp', [line('bull', `多头${suffix}`, S.bull, lineData(times, r.bull)),
            line('bear', `空头${suffix}`, S.bear, lineData(times, r.bear))], [[0]]));
          break;
        }
        default:
          break;
      }
      return { series, markers, canvas };
    }

    // "#rrggbb" + a two-digit alpha ("8c"); other colour forms as they stand.
    const withAlpha8 = (color, alpha) => (HEX6.test(color) ? color + alpha : color);

    // ---- markers

    // Sorted by time; markers of one time become the first of them, texts joined by a space.
    function mergeMarkers(list) {
      const sorted = list.map((m, k) => ({ m, k })).sort((a, b) => a.m.time - b.m.time || a.k - b.k);
      const out = [];
      for (const { m } of sorted) {
        const last = out[out.length - 1];
        if (last && last.time === m.time) last.text = last.text ? `${last.text} ${m.text}` : m.text;
        else out.push({ ...m });
      }
      return out;
    }

    // ---- pivot lines

    const red = (a) => `rgba(239,83,80,${a})`;
    const green = (a) => `rgba(38,166,154,${a})`;
    const purple = (a) => `rgba(171,71,188,${a})`;
    const blue = (a) => `rgba(66,165,245,${a})`;
    const PP_COLOR = 'rgba(255,213,79,0.9)';
    const CLASSIC = Object.freeze([['R3', '#ef5350'], ['R2', '#f48fb1'], ['R1', '#ef9a9a'], ['PP', '#ffd54f'],
      ['S1', '#a5d6a7'], ['S2', '#81c784'], ['S3', '#66bb6a'], ['PDH', '#42a5f5', 'prevHigh'], ['PDL', '#ab47bc', 'prevLow']]);
    const VARIANTS = Object.freeze([
      ['CAMARILLA', 'camarillaPivots', [['H5', red(0.9)], ['H4', red(0.75)], ['H3', red(0.55)], ['PP', PP_COLOR],
        ['L3', green(0.55)], ['L4', green(0.75)], ['L5', green(0.9)]]],
      ['WOODIE', 'woodiePivots', [['R4', red(0.85)], ['R3', red(0.65)], ['R2', red(0.5)], ['R1', red(0.4)], ['PP', PP_COLOR],
        ['S1', green(0.4)], ['S2', green(0.5)], ['S3', green(0.65)], ['S4', green(0.85)]]],
      ['FIBPIVOT', 'fibPivots', [['R3', purple(0.8)], ['R2', purple(0.6)], ['R1', purple(0.45)], ['PP', PP_COLOR],
        ['S1', blue(0.45)], ['S2', blue(0.6)], ['S3', blue(0.8)]]],
    ]);
    const SOLID_LEVELS = ['PP', 'DO', 'WO'];

    const level = (title, price, color) => ({
      title, price, color, lineWidth: SOLID_LEVELS.includes(title) ? 2 : 1,
      lineStyle: SOLID_LEVELS.includes(title) ? SOLID : DASHED, axisLabelVisible: true,
    });
    const usable = (x) => typeof x === 'number' && Number.isFinite(x) && x >= 0;
    const levelsFrom = (table, values) => (values ? table
      .map(([title, color, field]) => level(title, values[field || title], color))
      .filter((l) => usable(l.price)) : []);

    // The candle series' pivot lines and the canvas's pivot labels for the switches. call(fn) runs
    // a library member on the bars (or gives null).
    function pivotSet(active, call) {
      const on = (k) => !!(active && active[k] === true);
      const classic = on('PIVOT') ? levelsFrom(CLASSIC, call('classicPivots')) : [];
      let lines = null;
      for (const [key, fn, table] of VARIANTS) {
        if (lines || !on(key)) continue;
        const found = levelsFrom(table, call(fn));
        if (found.length) lines = found;
      }
      if (!lines && on('DWOPEN')) {
        const r = call('dwOpen');
        const found = r ? [level('DO', r.daily && r.daily.open, PP_COLOR), level('WO', r.weekly && r.weekly.open, 'rgba(129,199,132,0.9)')]
          .filter((l) => usable(l.price)) : [];
        if (found.length) lines = found;
      }
      return { lines: lines || classic, labels: classic };
    }

    // Label text of a pivot box: two decimals from 100 up, else five.
    const pivotLabel = (title, price) => `${title}  ${price.toFixed(Math.abs(price) >= 100 ? 2 : 5)}`;

    // ---- volume

    function volumeAlpha(opacity) {
      const v = num(opacity);
      const o = !Number.isFinite(v) || v === 0 ? 35 : Math.min(90, Math.max(10, v));
      return o / 100;
    }

    // The chart's volume bars in the rising or falling colour at that alpha; rising is told by the
    // bar's own close >= open (the bar of the same time), never by the entry's colour text.
    function volumeData(candles, volumes, alpha) {
      const up = `rgba(38,166,154,${alpha})`;
      const down = `rgba(239,83,80,${alpha})`;
      const list = Array.isArray(volumes) ? volumes : [];
      const bars = Array.isArray(candles) ? candles : [];
      let byTime = null;
      const out = new Array(list.length);
      for (let i = 0; i < list.length; i++) {
        const v = list[i] || {};
        let bar = bars[i];
        if (!bar || bar.time !== v.time) {
          if (!byTime) byTime = new Map(bars.map((b) => [b.time, b]));
          bar = byTime.get(v.time);
        }
        out[i] = { ...v, color: bar && bar.close >= bar.open ? up : down };
      }
      return out;
    }

    // Whether a list still starts with the very entries of an earlier one, its last excepted (that
    // one may have been replaced, and entries may have been added after it).
    function keptHead(before, after) {
      if (!Array.isArray(before) || !Array.isArray(after) || !before.length || after.length < before.length) return false;
      for (let i = 0; i < before.length - 1; i++) if (before[i] !== after[i]) return false;
      return true;
    }

    // ---- keeping series across builds

    // Whether new data is the old without its last point (a split line whose side changed at the
    // forming bar): the series can then blank that point instead of taking everything anew.
    function droppedLast(before, after) {
      if (!Array.isArray(before) || !Array.isArray(after) || after.length !== before.length - 1 || !after.length) return false;
      for (let i = 0; i < after.length; i++) if (!samePoint(before[i], after[i])) return false;
      return true;
    }

    const samePoint = (p, q) => p.time === q.time && p.value === q.value && p.color === q.color;

    // Where new data parts from the old when only its last point changed or points were added after
    // it: the index from which to update (after.length when nothing changed); -1 when the change
    // reaches further back, or the lists cannot be compared, and the data must be set anew.
    function tailChange(before, after) {
      if (!Array.isArray(before) || !Array.isArray(after) || !before.length || after.length < before.length) return -1;
      const last = before.length - 1;
      for (let i = 0; i < last; i++) if (!samePoint(before[i], after[i])) return -1;
      return samePoint(before[last], after[last]) ? before.length : last;
    }

    const optionKey = (def) => JSON.stringify(def.options);
    const refKey = (def) => JSON.stringify(def.refs);

    // What to do with a group's series for its new definitions. existing: name -> { kind, scale, optKey,
    // refKey }. Returns per definition one of create (no series of that name, kind and scale), reuse (and
    // whether its options or reference lines changed), plus the names to remove.
    function planGroup(existing, defs) {
      const have = existing || new Map();
      const steps = defs.map((def) => {
        const old = have.get(def.name);
        if (!old || old.kind !== def.kind || old.scale !== def.scale) return { def, op: 'create', replaces: !!old };
        return { def, op: 'reuse', options: old.optKey !== optionKey(def), refs: old.refKey !== refKey(def) };
      });
      const names = new Set(defs.map((s) => s.name));
      const remove = [...have.keys()].filter((name) => !names.has(name));
      return { steps, remove };
    }

    // The ZigZag's point size: the symbol's point when positive, else by the kind of symbol.
    function zigzagPoint(symbol, point) {
      const p = num(point);
      if (p > 0) return p;
      return /XAU|GOLD/i.test(String(symbol || 'XAUUSD')) ? 0.01 : 0.00001;
    }

    return Object.freeze({
      KEY_ORDER, LOWER_KEYS, LINES, PARAMS,
      paramsOf, stylesOf, withAlpha, seqOf, drawList, lowerBandOn, priceMargins,
      pointsOf, drawingOf, mergeMarkers, pivotSet, pivotLabel, volumeAlpha, volumeData, keptHead,
      optionKey, refKey, planGroup, tailChange, droppedLast, zigzagPoint,
      resetMemo: () => { memo = new WeakMap(); },
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
