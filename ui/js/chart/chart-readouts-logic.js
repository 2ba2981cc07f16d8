// ui/js/chart/chart-readouts-logic.js: ZOLT.readoutsLogic, the rules of the chart's small readouts over
// plain data: the bar under the crosshair, a bar's shape in pips, the data window's rows and place,
// its indicator rows (cached per instance), the bar statistics and their tick count, the scrolling
// band's stored state and geometry, and the open-price lines' labels, label boxes and fetch rule.
//
// Every pip figure goes through the price terms (ZOLT.priceSpec): one pip size per symbol for the
// whole program, whether the broker told it or the name did.
(function (root) {
  'use strict';
  root.ZOLT.define('readoutsLogic', ['priceSpec', 'indicators'], (ZOLT) => {
    const DASH = '—';
    const fin = (v) => typeof v === 'number' && Number.isFinite(v);
    const num = (v) => (v === null || v === undefined || v === '' ? NaN : Number(v));
    const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));
    const upper = (s) => String(s ?? '').trim().toUpperCase();

    // ---- the bar under the crosshair

    // Index of the bar opening exactly at `time`, else of the last one before it; -1 when none is.
    // `bars` are ordered by time (objects with `time`).
    function barIndexAt(bars, time) {
      const t = num(time);
      const n = Array.isArray(bars) ? bars.length : 0;
      if (!n || !Number.isFinite(t)) return -1;
      let lo = 0, hi = n - 1, found = -1;
      while (lo <= hi) {
        const mid = (lo + hi) >> 1;
        if (bars[mid].time <= t) { found = mid; lo = mid + 1; } else hi = mid - 1;
      }
      return found;
    }

    // ---- pips, always from the price terms

    const pipSizeOf = (symbol) => ZOLT.priceSpec.resolveSymbolSpec(symbol).pipSize;
    const toPips = (delta, symbol) => ZOLT.priceSpec.priceDiffToPips(delta, symbol);
    // Whole from 100 up, one decimal below.
    function formatPips(v) {
      if (!fin(v)) return DASH;
      return Math.abs(v) >= 100 ? String(Math.round(v)) : v.toFixed(1);
    }
    // The decimals prices are shown with in the readouts: the symbol's own, between 2 and 5.
    const readoutDigits = (symbol) => clamp(Math.floor(num(ZOLT.priceSpec.priceDigits(symbol))) || 0, 2, 5);

    // Range, wicks and body of one bar, in price and in pips; the shares are of the range (null for
    // a bar whose high equals its low).
    function shapeFigures(bar, symbol) {
      const o = num(bar?.open), h = num(bar?.high), l = num(bar?.low), c = num(bar?.close);
      if (![o, h, l, c].every(Number.isFinite)) return null;
      const range = Math.abs(h - l);
      const up = Math.max(0, h - Math.max(o, c));
      const low = Math.max(0, Math.min(o, c) - l);
      const body = Math.abs(c - o);
      const share = (v) => (range > 0 ? (v / range) * 100 : null);
      return {
        range, upper: up, lower: low, body,
        rangePips: toPips(range, symbol), upperPips: toPips(up, symbol), lowerPips: toPips(low, symbol), bodyPips: toPips(body, symbol),
        upperPct: share(up), lowerPct: share(low), bodyPct: share(body),
      };
    }

    // ---- the data window

    // The locale tag times are written in, from the interface language.
    function localeTag(lang) {
      const s = String(lang || '');
      if (s === 'zh-TW') return 'zh-TW';
      if (/^zh/i.test(s)) return 'zh-CN';
      if (/^ja/i.test(s)) return 'ja-JP';
      if (/^ko/i.test(s)) return 'ko-KR';
      return 'en-US';
    }

    // Month/day hour:minute, 24-hour. Bar times are the server's wall clock, read with UTC fields.
    function formatBarTime(seconds, tag) {
      const t = num(seconds);
      if (!Number.isFinite(t)) return DASH;
      try {
        return new Intl.DateTimeFormat(tag || 'en-US', {
          month: 'numeric', day: 'numeric', hour: '2-digit', minute: '2-digit', hourCycle: 'h23', timeZone: 'UTC',
        }).format(new Date(t * 1000));
      } catch (e) {
        const d = new Date(t * 1000);
        const p2 = (x) => String(x).padStart(2, '0');
        return `${d.getUTCMonth() + 1}/${d.getUTCDate()} ${p2(d.getUTCHours())}:${p2(d.getUTCMinutes())}`;
      }
    }

    // A value that rounds to zero prints without a sign ("-0.0000" reads as a loss).
    const fixed = (v, d) => {
      if (!fin(v)) return DASH;
      const s = v.toFixed(d);
      return /^-0(\.0*)?$/.test(s) ? s.slice(1) : s;
    };
    const pipsAndShare = (pips, pct) => `${formatPips(pips)} · ${pct === null || !fin(pct) ? DASH : `${pct.toFixed(1)}%`}`;

    // The window's rows: [{key, label, value, kind}] with kind 'title', 'row', 'sep' or 'head'.
    // input: {symbol, timeframe, bar ({time, open, high, low, close}), volume, lang, indicatorRows, t}
    // where t(key, fallback) is the dictionary lookup.
    function dataWindowRows(input) {
      const t = typeof input.t === 'function' ? input.t : (k, f) => f;
      const bar = input.bar || {};
      const digits = readoutDigits(input.symbol);
      const shape = shapeFigures(bar, input.symbol);
      const row = (key, fallback, value) => ({ key, label: t(key, fallback), value, kind: 'row' });
      const rows = [
        { key: 'cdw.title', label: `${t('cdw.title', '数据窗口')} · ${input.symbol || DASH} · ${input.timeframe || DASH}`, value: '', kind: 'title' },
        row('cdw.time', '时间', formatBarTime(bar.time, localeTag(input.lang))),
        row('cdw.open', '开', fixed(num(bar.open), digits)),
        row('cdw.high', '高', fixed(num(bar.high), digits)),
        row('cdw.low', '低', fixed(num(bar.low), digits)),
        row('cdw.close', '收', fixed(num(bar.close), digits)),
        row('cdw.range', '波幅', shape ? `${Math.round(shape.rangePips)} ${t('cdw.pips', 'pips')}` : DASH),
        row('cdw.upperShadow', '上影线', shape ? pipsAndShare(shape.upperPips, shape.upperPct) : DASH),
        row('cdw.lowerShadow', '下影线', shape ? pipsAndShare(shape.lowerPips, shape.lowerPct) : DASH),
        row('cdw.body', '实体', shape ? pipsAndShare(shape.bodyPips, shape.bodyPct) : DASH),
      ];
      const vol = num(input.volume);
      if (vol > 0) rows.push(row('cdw.volume', '成交量', String(Math.round(vol))));
      const ind = Array.isArray(input.indicatorRows) ? input.indicatorRows : [];
      if (ind.length) {
        rows.push({ key: 'sep', label: '', value: '', kind: 'sep' });
        rows.push({ key: 'cdw.indicators', label: t('cdw.indicators', '指标'), value: '', kind: 'head' });
        for (const r of ind) rows.push({ key: r.key || r.label, label: r.label, value: r.value, kind: 'row' });
      }
      return rows;
    }

    // Where the box goes: 14 px right of and below the point, flipped left or up when it would come
    // within 10 px of the edge, then kept 10 px inside the container.
    function placeBox(px, py, boxW, boxH, contW, contH) {
      const GAP = 14, EDGE = 10;
      let left = px + GAP, top = py + GAP;
      if (left + boxW > contW - EDGE) left = px - GAP - boxW;
      if (top + boxH > contH - EDGE) top = py - GAP - boxH;
      left = Math.max(EDGE, Math.min(left, contW - EDGE - boxW));
      top = Math.max(EDGE, Math.min(top, contH - EDGE - boxH));
      return { left: Math.round(left), top: Math.round(top) };
    }

    // One crosshair subscription per chart object: binding a new chart removes the handler from the
    // old one first, so a rebuilt chart never leaves a second listener behind.
    function crosshairBinder(handler) {
      let bound = null;
      return Object.freeze({
        bind(chart) {
          if (!chart || chart === bound) return false;
          if (bound) { try { bound.unsubscribeCrosshairMove(handler); } catch (e) { /* a removed chart */ } }
          bound = chart;
          chart.subscribeCrosshairMove(handler);
          return true;
        },
        unbind() {
          if (bound) { try { bound.unsubscribeCrosshairMove(handler); } catch (e) { /* a removed chart */ } }
          bound = null;
        },
        bound: () => bound,
      });
    }

    // ---- indicator rows

    const hasOwn = (o, k) => !!o && Object.prototype.hasOwnProperty.call(o, k);
    // A number, the default replacing 0 and anything that is not a finite number (as the series
    // build reads the stored values).
    const param = (v, d) => { const x = num(v); return Number.isFinite(x) && x !== 0 ? x : d; };
    const periodsOf = (p) => [['p1', 20], ['p2', 50], ['p3', 200]].map(([k, d]) => {
      const x = num(p[k]);
      return Number.isFinite(x) ? x : d;
    }).filter((x) => x > 0);

    // Value formatters: `price` in the readout digits, else fixed decimals.
    const at = (s, i) => (s && i >= 0 && i < s.length && fin(s[i]) ? s[i] : null);
    const arrow = (d) => (d > 0 ? '↑' : d < 0 ? '↓' : '');
    const DIV_TEXT = Object.freeze({ 1: '常规看涨', 2: '隐藏看涨', '-1': '常规看跌', '-2': '隐藏看跌' });

    // key -> (lib, data, params) -> [{label, key, at(i, fmt)}]; data: {bars, closes, volumes, withVol}.
    const ROWS = Object.freeze({
      MA: (L, d, p) => periodsOf(p).map((per) => { const s = L.sma(d.closes, per); return { label: `MA${per}`, at: (i, f) => f.price(at(s, i)) }; }),
      EMA: (L, d, p) => periodsOf(p).map((per) => { const s = L.ema(d.closes, per); return { label: `EMA${per}`, at: (i, f) => f.price(at(s, i)) }; }),
      BOLL: (L, d, p) => {
        const r = L.bollinger(d.closes, param(p.period, 20), param(p.mult, 2));
        return [['cdw.bollUpper', 'BOLL 上', r.upper], ['cdw.bollMid', 'BOLL 中', r.mid], ['cdw.bollLower', 'BOLL 下', r.lower]]
          .map(([key, label, s]) => ({ key, label, at: (i, f) => f.price(at(s, i)) }));
      },
      VWAP: (L, d, p) => { const s = L.vwap(d.withVol, typeof p.source === 'string' && p.source ? p.source : 'hlc3'); return [{ label: 'VWAP', at: (i, f) => f.price(at(s, i)) }]; },
      RSI: (L, d, p) => { const s = L.rsi(d.closes, param(p.period, 14)); return [{ label: 'RSI', at: (i, f) => f.fixed(at(s, i), 2) }]; },
      ATR: (L, d, p) => { const s = L.atr(d.bars, param(p.period, 14)); return [{ label: 'ATR', at: (i, f) => f.price(at(s, i)) }]; },
      MACD: (L, d, p) => {
        const r = L.macd(d.closes, param(p.fast, 12), param(p.slow, 26), param(p.signal, 9));
        return [['MACD', r.macd], ['Signal', r.signal], ['Hist', r.hist]].map(([label, s]) => ({ label, at: (i, f) => f.fixed(at(s, i), 4) }));
      },
      KDJ: (L, d, p) => {
        const r = L.kdj(d.bars, param(p.period, 9), param(p.kSmooth, 3), param(p.dSmooth, 3));
        return [['K', r.k], ['D', r.d], ['J', r.j]].map(([label, s]) => ({ label, at: (i, f) => f.fixed(at(s, i), 2) }));
      },
      SUPERTREND: (L, d) => {
        const r = L.supertrend(d.bars, 10, 3);
        return [{ label: 'SuperTrend', at: (i, f) => (at(r.line, i) === null ? f.dash : `${f.price(at(r.line, i))} ${arrow(r.dir[i])}`.trim()) }];
      },
      NWE: (L, d, p) => {
        const r = L.nadarayaWatson(d.bars, param(p.bandwidth, 8), param(p.alpha, 8), param(p.window, 128), param(p.mult, 3));
        return [['核回归', r.mid], ['上轨', r.upper], ['下轨', r.lower]].map(([label, s]) => ({ label, at: (i, f) => f.price(at(s, i)) }));
      },
      STAI: (L, d, p) => {
        const r = L.supertrendAI(d.bars, param(p.atrPeriod, 10), param(p.minFactor, 1), param(p.maxFactor, 5), param(p.step, 0.5), param(p.perfMem, 20));
        return [
          { label: '自适应ST', at: (i, f) => (at(r.line, i) === null ? f.dash : `${f.price(at(r.line, i))} ${arrow(r.dir[i])}`.trim()) },
          { label: '倍数', at: (i, f) => f.fixed(at(r.factor, i), 2) },
          { label: 'AI振荡', at: (i, f) => f.fixed(at(r.osc, i), 2) },
        ];
      },
      DIV: (L, d, p) => {
        const mfi = p.source === 'mfi';
        const r = L.oscillatorDivergence(d.bars, d.volumes, mfi ? 'mfi' : 'rsi', param(p.period, 14), param(p.left, 5), param(p.right, 5),
          typeof p.mode === 'string' && p.mode ? p.mode : 'both');
        return [{ label: mfi ? 'MFI背离' : 'RSI背离', at: (i, f) => (r.flag && hasOwn(DIV_TEXT, r.flag[i]) ? DIV_TEXT[r.flag[i]] : f.dash) }];
      },
      CONF: (L, d) => { const s = L.confluence(d.bars, d.volumes); return [{ label: '共振', at: (i, f) => f.fixed(at(s, i), 2) }]; },
      FORCE: (L, d, p) => { const s = L.forceIndex(d.bars, d.volumes, param(p.period, 13)); return [{ label: '力度', at: (i, f) => f.fixed(at(s, i), 2) }]; },
      ELDER: (L, d, p) => {
        const r = L.elderRay(d.bars, param(p.period, 13));
        return [['多头力量', r.bull], ['空头力量', r.bear]].map(([label, s]) => ({ label, at: (i, f) => f.price(at(s, i)) }));
      },
      ICHIMOKU: (L, d) => {
        const r = L.ichimoku(d.bars, 9, 26, 52, 26);
        return [['Tenkan', r.tenkan], ['Kijun', r.kijun], ['Span A', r.spanA], ['Span B', r.spanB]].map(([label, s]) => ({ label, at: (i, f) => f.price(at(s, i)) }));
      },
      // The pivots of the day before the newest bar's: the same levels whatever bar is hovered.
      PIVOT: (L, d) => {
        const r = L.classicPivots(d.bars);
        return ['PP', 'R1', 'S1'].map((label) => ({ label, at: (i, f) => f.price(r && fin(r[label]) ? r[label] : null) }));
      },
    });
    const ROW_KEYS = Object.freeze(Object.keys(ROWS));

    // bars count:newest time:newest close:newest volume.
    function fingerprint(bars, volumes) {
      const n = Array.isArray(bars) ? bars.length : 0;
      if (!n) return '0:::';
      const last = bars[n - 1];
      const v = Array.isArray(volumes) && volumes.length ? volumes[volumes.length - 1] : null;
      const lastVol = v && typeof v === 'object' ? v.value : v ?? last.volume ?? '';
      return `${n}:${last.time}:${last.close}:${lastVol}`;
    }

    // The volume of each bar: the volume bar's value when positive, else the bar's own, else 1.
    function alignedVolumes(bars, volumes) {
      const list = Array.isArray(volumes) ? volumes : [];
      return bars.map((b, i) => {
        const e = list[i];
        const v = num(e && typeof e === 'object' ? e.value : e);
        if (v > 0) return v;
        const own = num(b.volume);
        return own > 0 ? own : 1;
      });
    }

    // The indicators to show: each shown instance of a key with rows (creation order), then the
    // switched-on keys that have rows. {id, key, params, suffix}.
    function indicatorSources(active, instances, paramsOf) {
      const out = [];
      for (const inst of Array.isArray(instances) ? instances : []) {
        if (!inst || inst.on === false || !hasOwn(ROWS, inst.key)) continue;
        const m = /^([A-Z]+)#(\d+)$/.exec(String(inst.id || ''));
        out.push({ id: String(inst.id || inst.key), key: inst.key, params: inst.params || {}, suffix: m && m[1] === inst.key ? ` #${m[2]}` : '' });
      }
      for (const key of ROW_KEYS) {
        if (active && active[key] === true) out.push({ id: key, key, params: (typeof paramsOf === 'function' ? paramsOf(key) : null) || {}, suffix: '' });
      }
      return out;
    }

    // The cache of computed series: one entry per instance, reused while the data fingerprint and
    // the instance's parameters are unchanged; entries of instances no longer shown are dropped.
    function createIndicatorCache() {
      const entries = new Map();   // id -> {fp, paramsKey, rows}
      let computed = 0;
      function rowsFor(sources, bars, volumes) {
        const fp = fingerprint(bars, volumes);
        const lib = ZOLT.indicators.classic;
        let data = null;
        const dataOf = () => {
          if (data) return data;
          const vols = alignedVolumes(bars, volumes);
          data = { bars, closes: bars.map((b) => b.close), volumes: vols, withVol: bars.map((b, i) => ({ ...b, volume: vols[i] })) };
          return data;
        };
        const keep = new Set();
        const out = [];
        for (const src of sources) {
          keep.add(src.id);
          const paramsKey = `${src.key}|${JSON.stringify(src.params)}`;
          let e = entries.get(src.id);
          if (!e || e.fp !== fp || e.paramsKey !== paramsKey) {
            let rows = [];
            try { rows = ROWS[src.key](lib, dataOf(), src.params); } catch (err) { rows = []; }
            e = { fp, paramsKey, rows };
            entries.set(src.id, e);
            computed += 1;
          }
          out.push({ src, rows: e.rows });
        }
        for (const id of [...entries.keys()]) if (!keep.has(id)) entries.delete(id);
        return out;
      }
      return Object.freeze({
        rowsFor,
        clear: () => entries.clear(),
        size: () => entries.size,
        computed: () => computed,
      });
    }

    // Rows at bar index i: [{key, label, value}], labels with the instance's suffix.
    function indicatorRowsAt(computedList, i, digits, t) {
      const tr = typeof t === 'function' ? t : (k, f) => f;
      const f = Object.freeze({ dash: DASH, price: (v) => fixed(v, digits), fixed: (v, d) => fixed(v, d) });
      const out = [];
      for (const { src, rows } of computedList) {
        for (const r of rows) {
          const label = r.key ? tr(r.key, r.label) : r.label;
          let value = DASH;
          try { value = r.at(i, f); } catch (e) { value = DASH; }
          out.push({ key: `${src.id}:${r.label}`, label: `${label}${src.suffix}`, value });
        }
      }
      return out;
    }

    // ---- bar statistics

    // Figures of the newest bar. lastPrice stands in for a missing close, the open for both.
    function barStatsFigures(bar, lastPrice, symbol) {
      const o = num(bar?.open), h = num(bar?.high), l = num(bar?.low);
      if (![o, h, l].every(Number.isFinite)) return null;
      let c = num(bar?.close);
      if (!Number.isFinite(c)) c = num(lastPrice) > 0 ? num(lastPrice) : o;
      const range = Math.max(h - l, 1e-12);
      const up = Math.max(0, h - Math.max(o, c));
      const low = Math.max(0, Math.min(o, c) - l);
      const rising = c >= o;
      const fibo = clamp(((rising ? c - l : h - c) / range) * 100, 0, 100);
      return {
        maxPips: toPips(h - l, symbol),
        upperPips: toPips(up, symbol), upperPct: (up / range) * 100,
        lowerPips: toPips(low, symbol), lowerPct: (low / range) * 100,
        fibo, rising,
      };
    }

    // Counts price changes of the quote: a repeated price is no new tick; the count restarts on a
    // new newest bar and on a reset (symbol change).
    function createTickCounter() {
      let count = 0, lastPrice = NaN, barTime = null;
      return Object.freeze({
        onBar(time) {
          if (time === barTime) return false;
          const changed = barTime !== null;
          barTime = time;
          if (changed) count = 0;
          return changed;
        },
        onTick(price) {
          const p = num(price);
          if (!(p > 0) || p === lastPrice) return count;
          lastPrice = p;
          count += 1;
          return count;
        },
        reset() { count = 0; lastPrice = NaN; barTime = null; },
        count: () => count,
      });
    }

    // The box beside the newest bar: right of it, or left when it would come within 60 px of the
    // right edge; at the right edge when the bar is off-screen; above the high, or below it near
    // the top.
    function placeStatsBox(x, highY, boxW, boxH, contW) {
      let left;
      if (!fin(x) || x < 0 || x > contW) left = contW - 70 - boxW;
      else {
        left = x + 10;
        if (left + boxW > contW - 60) left = x - boxW - 10;
      }
      let top;
      if (!fin(highY)) top = 48;
      else {
        top = highY - boxH - 10;
        if (top < 4) top = highY + 24;
      }
      return { left: Math.round(left), top: Math.round(top) };
    }

    // ---- the scrolling band

    const SCROLL_DEFAULTS = Object.freeze({ text: '', color: '#f5e6c8', speed: 14, size: 84, x: 0.12, y: 0.28, w: 0.52, on: false });
    const HEX = /^#[0-9a-f]{6}$/i;
    const fraction = (v, d) => { const x = num(v); return Number.isFinite(x) ? clamp(x, 0, 1) : d; };
    const ranged = (v, lo, hi, d) => { const x = num(v); return Number.isFinite(x) ? clamp(Math.round(x), lo, hi) : d; };

    // The stored state, repaired: text cut to 80 characters, colour a hex colour, numbers in range.
    function readScrollState(raw) {
      const s = raw && typeof raw === 'object' && !Array.isArray(raw) ? raw : {};
      const D = SCROLL_DEFAULTS;
      return {
        text: typeof s.text === 'string' ? Array.from(s.text).slice(0, 80).join('') : D.text,
        color: typeof s.color === 'string' && HEX.test(s.color.trim()) ? s.color.trim().toLowerCase() : D.color,
        speed: ranged(s.speed, 4, 28, D.speed),
        size: ranged(s.size, 28, 180, D.size),
        x: fraction(s.x, D.x), y: fraction(s.y, D.y), w: fraction(s.w, D.w),
        on: s.on === true,
      };
    }

    // The band's box in pixels from its fractions of the container.
    function bandGeometry(state, contW, contH) {
      const width = Math.max(180, Math.min(contW - 16, state.w * contW));
      const left = Math.max(8, Math.min(contW - 80, state.x * contW));
      const top = Math.max(8, Math.min(contH - 48, state.y * contH));
      return { left: Math.round(left), top: Math.round(top), width: Math.round(width) };
    }
    // A dragged position kept inside the same limits.
    function clampBandPosition(left, top, contW, contH) {
      return { left: Math.round(Math.max(8, Math.min(contW - 80, left))), top: Math.round(Math.max(8, Math.min(contH - 48, top))) };
    }
    // The corner handle: size and width grow with the larger of the two moves.
    function resizeBand(startSize, startWidth, dx, dy, contW) {
      const delta = Math.max(dx, dy);
      return {
        size: clamp(Math.round(startSize + delta * 0.28), 28, 180),
        width: Math.round(clamp(startWidth + delta, 180, Math.max(180, contW - 16))),
      };
    }
    const wheelSize = (size, deltaY) => clamp(size + (deltaY < 0 ? 6 : -6), 28, 180);
    // Fractions of the container from the band's box.
    function bandFractions(box, contW, contH) {
      return {
        x: contW > 0 ? clamp(box.left / contW, 0, 1) : SCROLL_DEFAULTS.x,
        y: contH > 0 ? clamp(box.top / contH, 0, 1) : SCROLL_DEFAULTS.y,
        w: contW > 0 ? clamp(box.width / contW, 0, 1) : SCROLL_DEFAULTS.w,
      };
    }

    // ---- open-price lines

    const OPEN_TFS = Object.freeze(['M1', 'M5', 'M15', 'M30', 'H1', 'H4', 'D1']);
    const isOpenTf = (tf) => OPEN_TFS.includes(upper(tf));
    // The stored list: known codes only, each once, in the fixed order.
    function readOpenTfs(raw) {
      const list = Array.isArray(raw) ? raw.map(upper) : [];
      return OPEN_TFS.filter((tf) => list.includes(tf));
    }
    const openCacheKey = (symbol, tf) => `${upper(symbol)}|${upper(tf)}`;

    // Whether a cached open is due for a fetch: missing; a newer bar of the timeframe has begun
    // (its open more than 1 s after the entry's) and the entry is older than 8 s; older than 60 s.
    // A failed fetch is tried again after 8 s (not at every pass, not only after a minute).
    // barOpenNow: the open (seconds) of the bar holding the server's now, or null when unknown.
    function openFetchDue(entry, nowMs, barOpenNow) {
      if (!entry || !fin(entry.fetchedAt)) return true;
      const age = nowMs - entry.fetchedAt;
      if (entry.failed) return age > 8000;
      if (fin(barOpenNow) && fin(entry.time) && barOpenNow > entry.time + 1 && age > 8000) return true;
      return age > 60000;
    }

    // "H1 | +1.23 | +123": delta = live - open with the symbol's digits (0..8, 2 when unknown), the
    // quote points of the signed delta.
    function openLabel(tf, open, live, symbol) {
      const delta = num(live) - num(open);
      if (!Number.isFinite(delta)) return `${tf} | ${DASH} | ${DASH}`;
      const d = Math.floor(num(ZOLT.priceSpec.priceDigits(symbol)));
      const places = Number.isFinite(d) ? clamp(d, 0, 8) : 2;
      const sign = delta < 0 ? '-' : '+';
      const points = Math.abs(ZOLT.priceSpec.priceDiffToQuotePoints(delta, symbol)) || 0;
      return `${tf} | ${sign}${Math.abs(delta).toFixed(places)} | ${sign}${points}`;
    }

    // Label boxes of 16 px, each just above its line, pushed down so that consecutive boxes keep
    // 2 px apart and none starts above 2 px. items: [{y, ...}] -> the same with `top`, by y.
    function stackLabels(items) {
      const H = 16, GAP = 2;
      const sorted = items.filter((it) => fin(it.y)).slice().sort((a, b) => a.y - b.y);
      let next = GAP;
      return sorted.map((it) => {
        const top = Math.max(next, it.y - H - 1);
        next = top + H + GAP;
        return { ...it, top };
      });
    }

    return Object.freeze({
      DASH, barIndexAt, pipSizeOf, toPips, formatPips, readoutDigits, shapeFigures,
      localeTag, formatBarTime, dataWindowRows, placeBox, crosshairBinder,
      ROW_KEYS, fingerprint, alignedVolumes, indicatorSources, createIndicatorCache, indicatorRowsAt,
      barStatsFigures, createTickCounter, placeStatsBox,
      SCROLL_DEFAULTS, readScrollState, bandGeometry, clampBandPosition, resizeBand, wheelSize, bandFractions,
      OPEN_TFS, isOpenTf, readOpenTfs, openCacheKey, openFetchDue, openLabel, stackLabels,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
