// ui/js/chart/chart-overlays-logic.js: the chart floats' figures as plain functions: the bar-close
// countdown on the trade server's clock, the position P/L of the chart's symbol, the daily range
// statistics, the period P/L display, colours, and the stored floats record (read, migrated and
// checked before anything in it reaches a style). No DOM; loads unchanged in node.
(function (root) {
  'use strict';
  root.ZOLT.define('overlaysLogic', [], () => {
    const KEY = 'zolt_chart_overlays_v6';
    const OLD_KEYS = Object.freeze(['zolt_chart_overlays_v5', 'zolt_chart_overlays_v4', 'zolt_chart_overlays_v3']);
    const COUNTDOWN_STYLE_KEY = 'zolt-countdown-fui';
    const PERIOD_STYLE_KEY = 'zolt-period-pnl-fui';
    const DEFAULT_COLOR = '#E8ECF3';
    const DAY = 86400;
    const WEEK = 604800;

    const SPANS = Object.freeze({ M1: 60, M5: 300, M15: 900, M30: 1800, H1: 3600, H4: 14400, D1: 86400 });
    const FALLBACK_SPAN = 300;

    // Face styles of the countdown and the period P/L: id, name, kind (the kind picks the decoration).
    const STYLES = Object.freeze([
      ['01', '铆钉钢板', 'rivet'], ['02', '琥珀数码管', 'seg'], ['03', '全息括弧', 'holo'], ['04', '磷光终端', 'phos'],
      ['05', '光谱仪', 'spectro'], ['06', '战术刻度', 'tac'], ['07', '色差故障', 'glitch'], ['08', '示波迹', 'scope'],
      ['09', '位寄存器', 'reg'], ['10', '十六进制舱', 'hex'], ['11', '斜纹警戒', 'hazard'], ['12', '扫描光带', 'sweep'],
      ['13', '货箱喷字', 'crate'], ['14', '车间划线', 'aisle'], ['15', '车尾反光', 'chevron'],
    ].map(([id, name, kind]) => Object.freeze({ id, name, kind })));
    const STYLE_BY_ID = new Map(STYLES.map((s) => [s.id, s]));
    const COUNTDOWN_DEFAULT_STYLE = '05';
    const PERIOD_DEFAULT_STYLE = '11';

    const PERIOD_SPANS = Object.freeze(['day', 'week', 'month']);
    const PERIOD_NAMES = Object.freeze({ day: '当日', week: '本周', month: '本月' });
    const PERIOD_META = Object.freeze({ day: 'DAY', week: 'WEEK', month: 'MONTH' });
    const PROFIT_TICK = '#ff4d4f';
    const LOSS_TICK = '#3ddc97';

    const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
    const finite = (v) => (typeof v === 'number' ? Number.isFinite(v) : v !== null && v !== '' && Number.isFinite(Number(v)));
    const num = (v) => (finite(v) ? Number(v) : NaN);
    const upper = (s) => String(s ?? '').trim().toUpperCase();
    const pad2 = (n) => String(n).padStart(2, '0');

    // ---- the countdown

    // The trade server's wall clock in ms (read with UTC fields): the bridge clock, else the
    // platform clock of the positions toolbox, else the local clock until either has a reading.
    function serverNowMs(mtClock, platformTime, localMs) {
      const a = mtClock && typeof mtClock.nowMs === 'function' ? mtClock.nowMs() : null;
      if (Number.isFinite(a)) return a;
      const p = platformTime && typeof platformTime.getNow === 'function' ? platformTime.getNow() : null;
      if (p && Number.isFinite(p.nowMs)) return p.nowMs;
      return Number.isFinite(localMs) ? localMs : Date.now();
    }

    // {span, remaining} in seconds for a bar of `tf` at server second `nowSec`. Minutes to days are
    // multiples of their step; W1 counts from the server's week start and MN1 to the next calendar
    // month (both through `barOpenTime`, the chart's own rule), never from the epoch.
    function countdownSpan(tf, nowSec, barOpenTime) {
      const code = upper(tf) || 'M5';
      const now = Math.floor(nowSec);
      if (code === 'W1' && typeof barOpenTime === 'function') {
        const open = barOpenTime(now, 'W1');
        return { span: WEEK, remaining: Math.max(1, open + WEEK - now) };
      }
      if (code === 'MN1' && typeof barOpenTime === 'function') {
        const open = barOpenTime(now, 'MN1');
        const d = new Date(open * 1000);
        const next = Date.UTC(d.getUTCFullYear(), d.getUTCMonth() + 1, 1) / 1000;
        return { span: next - open, remaining: Math.max(1, next - now) };
      }
      const span = SPANS[code] || FALLBACK_SPAN;
      return { span, remaining: span - (((now % span) + span) % span) };
    }

    // "MM:SS", or "HH:MM:SS" from one hour up.
    function formatClock(seconds) {
      const s = Math.max(0, Math.floor(seconds));
      const h = Math.floor(s / 3600);
      const m = Math.floor((s % 3600) / 60);
      const sec = s % 60;
      return h > 0 ? `${pad2(h)}:${pad2(m)}:${pad2(sec)}` : `${pad2(m)}:${pad2(sec)}`;
    }

    const bitCount = (span) => Math.min(17, Math.max(9, Math.ceil(Math.log2(Math.max(2, span + 1)))));

    // Everything a countdown face shows for `tf` at server time `nowMs`.
    function countdownState(tf, nowMs, barOpenTime) {
      const code = upper(tf) || 'M5';
      const { span, remaining } = countdownSpan(code, Math.floor(nowMs / 1000), barOpenTime);
      const text = formatClock(remaining);
      const long = remaining >= 3600;
      const bits = bitCount(span);
      return {
        tf: code, span, remaining, text, long,
        digits: long ? [] : text.replace(':', '').split(''),
        urgent: remaining <= 60, critical: remaining <= 15,
        fraction: span > 0 ? Math.min(1, Math.max(0, remaining / span)) : 0,
        hex: `SEC 0x${remaining.toString(16).toUpperCase()}`,
        bits, binary: remaining.toString(2).padStart(bits, '0').slice(-bits),
      };
    }

    // ---- numbers

    // One formatter per locale and decimals: the refresh loop formats dozens of figures a tick.
    const formatters = new Map();
    function formatFixed(n, decimals, locale) {
      const v = Number(n);
      if (!Number.isFinite(v)) return '—';
      const key = `${locale || 'en-US'}|${decimals}`;
      let f = formatters.get(key);
      if (f === undefined) {
        try {
          f = new Intl.NumberFormat(locale || 'en-US', { minimumFractionDigits: decimals, maximumFractionDigits: decimals });
        } catch (e) {
          f = null;
        }
        formatters.set(key, f);
      }
      return f ? f.format(v) : v.toFixed(decimals);
    }

    // "+" for zero or more; the sign class for above or below zero.
    function signed(n, decimals, locale) {
      const v = Number(n);
      if (!Number.isFinite(v)) return { text: '—', cls: '' };
      const r = Number(v.toFixed(decimals));
      return {
        text: (r >= 0 ? '+' : '-') + formatFixed(Math.abs(r), decimals, locale),
        cls: r > 0 ? 'is-pos' : r < 0 ? 'is-neg' : '',
      };
    }

    // ---- position P/L of the chart's symbol

    const baseName = (s) => upper(s).split(/[.#]/)[0];

    // The same symbol, or the same name before the first "." or "#" (a broker's suffix).
    function sameSymbol(posSymbol, chartSymbol) {
      const a = upper(posSymbol), b = upper(chartSymbol);
      if (!a || !b) return false;
      return a === b || (!!baseName(a) && baseName(a) === baseName(b));
    }

    function aggregatePnl(positions, chartSymbol) {
      const side = () => ({ orders: 0, lots: 0, swap: 0, pnl: 0, weighted: 0, weight: 0, avg: null });
      const out = { buy: side(), sell: side() };
      for (const p of Array.isArray(positions) ? positions : []) {
        if (!isObject(p) || !sameSymbol(p.symbol, chartSymbol)) continue;
        const s = String(p.type ?? p.side ?? '').toLowerCase().includes('sell') ? out.sell : out.buy;
        const vol = num(p.volume);
        const price = num(p.openPrice);
        s.orders += 1;
        if (Number.isFinite(vol)) s.lots += vol;
        if (finite(p.swap)) s.swap += Number(p.swap);
        if (finite(p.profit)) s.pnl += Number(p.profit);
        if (vol > 0 && price > 0) { s.weighted += price * vol; s.weight += vol; }
      }
      for (const s of [out.buy, out.sell]) {
        s.lots = Math.round(s.lots * 100) / 100;
        s.avg = s.orders && s.weight > 0 ? s.weighted / s.weight : null;
        delete s.weighted;
        delete s.weight;
      }
      out.netLots = Math.round((out.buy.lots - out.sell.lots) * 100) / 100;
      out.total = out.buy.pnl + out.sell.pnl;
      return out;
    }

    // ---- range statistics

    // The server's calendar day of a bar time: bar times are the server's wall clock read as UTC.
    const dayKey = (sec) => Math.floor(Number(sec) / DAY);

    // Bars of any timeframe folded into daily bars: first open, highest high, lowest low, last close.
    function aggregateDaily(candles) {
      const out = [];
      for (const c of Array.isArray(candles) ? candles : []) {
        if (!isObject(c) || !(c.time > 0) || !(c.open > 0)) continue;
        const key = dayKey(c.time);
        const last = out[out.length - 1];
        if (last && last.key === key) {
          last.high = Math.max(last.high, c.high);
          last.low = Math.min(last.low, c.low);
          last.close = c.close;
        } else {
          out.push({ key, time: key * DAY, open: c.open, high: c.high, low: c.low, close: c.close });
        }
      }
      return out.map(({ key, ...bar }) => bar);
    }

    // The daily bars with the live price applied to today. `chartDaily` (the chart's own bars by
    // day) stands in for a server day the daily list does not hold yet (the list is cached, so just
    // after the server's midnight its newest bar is yesterday's, which the live price must not widen).
    function liveDaily(daily, live, todayKey, chartDaily) {
      const bars = (Array.isArray(daily) ? daily : []).filter((b) => isObject(b) && b.open > 0).map((b) => ({ ...b }));
      const fresh = (Array.isArray(chartDaily) ? chartDaily : []).find((b) => dayKey(b.time) === todayKey);
      const newest = bars[bars.length - 1];
      if (fresh && Number.isFinite(todayKey) && (!newest || dayKey(newest.time) < todayKey)) bars.push({ ...fresh });
      if (!bars.length && live > 0) bars.push({ time: Number.isFinite(todayKey) ? todayKey * DAY : 0, open: live, high: live, low: live, close: live });
      const today = bars[bars.length - 1];
      if (today && live > 0) {
        today.high = Math.max(today.high, live);
        today.low = Math.min(today.low, live);
        today.close = live;
      }
      return bars;
    }

    const AVERAGE_SPANS = Object.freeze([3, 7, 12, 30]);

    // Today's figures and the average amplitudes; pips only through `pips(delta)`.
    function rangeStats(bars, pips) {
      const today = bars && bars.length ? bars[bars.length - 1] : null;
      if (!today) return null;
      const averages = {};
      for (const n of AVERAGE_SPANS) {
        if (bars.length < n) { averages[n] = null; continue; }
        const last = bars.slice(-n);
        const sum = last.reduce((s, b) => s + pips(b.high - b.low), 0);
        averages[n] = Math.round((sum / n) * 10) / 10;
      }
      return {
        open: today.open, high: today.high, low: today.low, close: today.close,
        points: pips(today.close - today.open), amplitude: pips(today.high - today.low), averages,
      };
    }

    // ---- colours and positions

    // "#abc" grows to "#AABBCC", "#a1b2c3" is upper-cased, anything else is the default colour.
    function normalizeColor(value) {
      const s = String(value ?? '').trim();
      let m = /^#([0-9a-f]{3})$/i.exec(s);
      if (m) return ('#' + m[1].split('').map((c) => c + c).join('')).toUpperCase();
      m = /^#([0-9a-f]{6})$/i.exec(s);
      return m ? s.toUpperCase() : DEFAULT_COLOR;
    }

    const POSITION = /^\d+(\.\d+)?(px|%)$/;
    // A stored left/top text fit for a style, or null.
    const position = (v) => (typeof v === 'string' && POSITION.test(v) ? v : null);
    const isPercent = (v) => typeof v === 'string' && /%$/.test(v.trim());

    function clampNum(v, lo, hi, dflt) {
      const n = num(v);
      return Number.isFinite(n) ? Math.min(hi, Math.max(lo, n)) : dflt;
    }

    const styleId = (v) => {
      const s = String(v ?? '').trim();
      return STYLE_BY_ID.has(s) ? s : null;
    };
    const styleOf = (id, fallback) => STYLE_BY_ID.get(styleId(id) || fallback) || STYLE_BY_ID.get(fallback);

    // ---- the stored record

    const FONT_MIN = 28, FONT_MAX = 180, FONT_DEFAULT = 72;
    const ZOOM = Object.freeze({
      countdown: [0.7, 2, 1], pnl: [0.7, 2, 1.2], range: [0.85, 1.8, 1.5], period: [0.7, 2, 1],
    });

    function place(src, keep) {
      const o = isObject(src) ? src : {};
      return keep ? { left: position(o.left), top: position(o.top) } : { left: null, top: null };
    }

    // A complete version-6 record from anything stored (or nothing). `version` is the version the
    // stored text claimed: a P/L position counts from version 4, countdown and range positions
    // only from 6 (older ones were measured against another layout).
    function normalizeRecord(raw, sideStyles) {
      const r = isObject(raw) ? raw : {};
      const version = num(r.version);
      const v = Number.isFinite(version) ? version : 0;
      const sub = (k) => (isObject(r[k]) ? r[k] : {});
      const font = (top, k) => clampNum(finite(r[top]) ? r[top] : sub(k).fontSize, FONT_MIN, FONT_MAX, FONT_DEFAULT);
      const side = sideStyles || {};
      // The side keys hold the chosen style when the record names none but the first one.
      const pickStyle = (stored, sideKey, dflt) => {
        const own = styleId(stored);
        if (own && own !== '01') return own;
        return styleId(side[sideKey]) || own || dflt;
      };
      const periodSpan = PERIOD_SPANS.includes(r.periodSpan) ? r.periodSpan
        : PERIOD_SPANS.includes(sub('period').span) ? sub('period').span : 'day';
      const out = {
        version: 6,
        countdownVisible: r.countdownVisible !== false,
        pnlVisible: r.pnlVisible !== false,
        rangeVisible: r.rangeVisible !== false,
        priceVisible: r.priceVisible === true,
        bigPnlVisible: r.bigPnlVisible === true,
        bigEquityVisible: r.bigEquityVisible === true,
        bigTimeVisible: r.bigTimeVisible === true,
        periodVisible: r.periodVisible === true,
        priceFontSize: font('priceFontSize', 'price'),
        bigPnlFontSize: font('bigPnlFontSize', 'bigPnl'),
        bigEquityFontSize: font('bigEquityFontSize', 'bigEquity'),
        bigTimeFontSize: font('bigTimeFontSize', 'bigTime'),
        bigEquityColor: normalizeColor(r.bigEquityColor ?? sub('bigEquity').color),
        bigTimeColor: normalizeColor(r.bigTimeColor ?? sub('bigTime').color),
        bigTimeMode: r.bigTimeMode === 'local' ? 'local' : 'market',
        rangeZoom: clampNum(r.rangeZoom, ...ZOOM.range),
        pnlZoom: clampNum(r.pnlZoom, ...ZOOM.pnl),
        countdown: {
          ...place(r.countdown, v >= 6),
          style: pickStyle(sub('countdown').style, 'countdown', COUNTDOWN_DEFAULT_STYLE),
          zoom: clampNum(sub('countdown').zoom, ...ZOOM.countdown),
        },
        pnl: place(r.pnl, v >= 4),
        range: place(r.range, v >= 6),
        price: place(r.price, true),
        bigPnl: place(r.bigPnl, true),
        bigEquity: place(r.bigEquity, true),
        bigTime: place(r.bigTime, true),
        periodStyle: pickStyle(r.periodStyle ?? sub('period').style, 'period', PERIOD_DEFAULT_STYLE),
        periodSpan,
        periodZoom: clampNum(finite(r.periodZoom) ? r.periodZoom : sub('period').zoom, ...ZOOM.period),
        period: place(r.period, true),
      };
      return withSubFields(out);
    }

    // The record's sub-objects repeat the sizes, colours and styles kept at its top level.
    function withSubFields(rec) {
      rec.price.fontSize = rec.priceFontSize;
      rec.bigPnl.fontSize = rec.bigPnlFontSize;
      rec.bigEquity.fontSize = rec.bigEquityFontSize;
      rec.bigEquity.color = rec.bigEquityColor;
      rec.bigTime.fontSize = rec.bigTimeFontSize;
      rec.bigTime.color = rec.bigTimeColor;
      rec.period.zoom = rec.periodZoom;
      rec.period.span = rec.periodSpan;
      rec.period.style = rec.periodStyle;
      return rec;
    }

    function parse(storage, key) {
      try {
        const text = storage && typeof storage.getItem === 'function' ? storage.getItem(key) : null;
        if (text === null || text === undefined) return undefined;
        const v = JSON.parse(text);
        return isObject(v) ? v : undefined;
      } catch (e) {
        return undefined;
      }
    }

    // The floats record from storage: the version-6 one, else the newest older one migrated, else
    // the defaults. Unreadable storage gives the defaults. {record, source} where source is the key
    // read (null for the defaults).
    function readRecordFrom(storage) {
      const side = {};
      try {
        side.countdown = storage?.getItem?.(COUNTDOWN_STYLE_KEY) ?? null;
        side.period = storage?.getItem?.(PERIOD_STYLE_KEY) ?? null;
      } catch (e) { /* the record alone */ }
      const current = parse(storage, KEY);
      // The current key is version 6 even when its text forgot to say so.
      if (current) return { record: normalizeRecord({ ...current, version: finite(current.version) ? current.version : 6 }, side), source: KEY };
      for (const key of OLD_KEYS) {
        const old = parse(storage, key);
        if (old) return { record: normalizeRecord(old, side), source: key };
      }
      return { record: normalizeRecord(null, side), source: null };
    }

    const readRecord = (storage) => readRecordFrom(storage).record;
    const defaults = () => normalizeRecord(null, null);

    // ---- period P/L

    function periodDisplay(snapshot, span) {
      const s = PERIOD_SPANS.includes(span) ? span : 'day';
      const known = isObject(snapshot) && snapshot.ready === true && finite(snapshot[s]);
      const value = known ? Number(snapshot[s]) : null;
      const r = known ? Math.round(value * 100) / 100 : null;
      const all = known ? PERIOD_SPANS.map((k) => Math.abs(num(snapshot[k])) || 0) : [];
      const fill = known ? Math.min(1, Math.abs(r) / Math.max(1, ...all)) : 0;
      const cents = known ? Math.round(Math.abs(r) * 100) % 100 : 0;
      return {
        span: s, label: `${PERIOD_NAMES[s]}盈亏`, value: r,
        money: known ? (r > 0 ? '+' : r < 0 ? '-' : '') + Math.abs(r).toFixed(2) : '—',
        meta: known ? `USD ${PERIOD_META[s]}` : 'USD —',
        cls: !known ? '' : r > 0 ? 'is-profit' : r < 0 ? 'is-loss' : '',
        fill, tickColor: known && r < 0 ? LOSS_TICK : PROFIT_TICK,
        binary: cents.toString(2).padStart(7, '0'),
      };
    }

    // ---- floats' front order

    // The z-index for a chart float (not one of the eight) brought to the front, given the others'
    // z-indexes; `reset` tells the caller to drop every other one back to the floor.
    function otherFloatZ(others) {
      const FLOOR = 32, CEIL = 48;
      const top = (others || []).map(Number).filter(Number.isFinite).reduce((a, b) => Math.max(a, b), FLOOR - 1);
      const z = Math.min(CEIL, Math.max(FLOOR, top + 1));
      return { z, reset: z >= CEIL };
    }

    // Boxes {left, top, width, height}: overlap above 24 x 24 px.
    function overlapsMuch(a, b) {
      const w = Math.min(a.left + a.width, b.left + b.width) - Math.max(a.left, b.left);
      const h = Math.min(a.top + a.height, b.top + b.height) - Math.max(a.top, b.top);
      return w > 24 && h > 24;
    }

    // Clamps a box's left/top into soft limits {minLeft,maxLeft,minTop,maxTop}, then into the
    // container's box {width, height} (the hard limits win).
    function clampBox(left, top, w, h, soft, box) {
      let x = left, y = top;
      if (soft) {
        x = Math.min(soft.maxLeft, Math.max(soft.minLeft, x));
        y = Math.min(soft.maxTop, Math.max(soft.minTop, y));
      }
      x = Math.min(Math.max(0, box.width - w), Math.max(0, x));
      y = Math.min(Math.max(0, box.height - h), Math.max(0, y));
      return { left: x, top: y };
    }

    // ---- keeping the floats inside the plot
    //
    // The floats are measured once, moved here and written once, so that no size is read after a
    // place was written. A float as measured: `left`/`top` its style place (its own pixels, NaN when
    // it has none), `z` its zoom against the container's, `w`/`h` its size in the container's pixels,
    // `box` {left, top, width, height} its drawn box relative to the container and `scale` how far
    // that box moves per style pixel, `soft` the chart's move limits for its size (or null), `shown`
    // and `percent` (a percentage place, never moved). The plot is {width, height}.

    const allFinite = (...xs) => xs.every(Number.isFinite);

    function movedTo(f, left, top) {
      const dl = left - f.left, dt = top - f.top;
      const box = { ...f.box };
      if (Number.isFinite(dl)) box.left += dl * f.scale;
      if (Number.isFinite(dt)) box.top += dt * f.scale;
      return { ...f, left, top, box };
    }

    // The last push back for any edge still outside the plot.
    function pushInside(f, plot) {
      const b = f.box, right = b.left + b.width, bottom = b.top + b.height;
      if (!allFinite(b.left, b.top, right, bottom, plot.width, plot.height, f.z) || !(f.left >= 0)) return f;
      let dx = 0, dy = 0;
      if (right > plot.width) dx = plot.width - right;
      if (b.left + dx < 0) dx = -b.left;
      if (bottom > plot.height) dy = plot.height - bottom;
      if (b.top + dy < 0) dy = -b.top;
      return dx || dy ? movedTo(f, f.left + dx / f.z, f.top + dy / f.z) : f;
    }

    // One float: soft limits from the chart's move limits, hard limits from the container, then the
    // push back. Hidden floats, percentage places and floats without a place stay as they are.
    function clampFloat(f, plot) {
      if (!f.shown || f.percent || !allFinite(f.left, f.top, f.w, f.h)) return f;
      const next = clampBox(f.left * f.z, f.top * f.z, f.w, f.h, f.soft, plot);
      if (!allFinite(next.left, next.top)) return f;
      return pushInside(movedTo(f, next.left / f.z, next.top / f.z), plot);
    }

    // Every float; `lift` {float, below}: a float never placed by the user that covers much of the
    // `below` one, on the plot's left side, moves 10 px under it.
    function clampFloats(plot, floats, lift) {
      let out = floats.map((f) => clampFloat(f, plot));
      const at = (name) => out.findIndex((f) => f.name === name);
      const seen = (f) => f.shown && f.box.height > 0;
      const i = lift ? at(lift.float) : -1, j = lift ? at(lift.below) : -1;
      if (i >= 0 && j >= 0 && seen(out[i]) && seen(out[j]) && !out[i].percent) {
        const p = out[i], r = out[j].box;
        if (overlapsMuch(p.box, r) && p.box.left < plot.width * 0.45) {
          out = out.slice();
          out[i] = clampFloat(movedTo(p, p.left, (r.top + r.height + 10) / p.z), plot);
        }
      }
      return out.map((f) => (f.shown && !f.percent ? pushInside(f, plot) : f));
    }

    return Object.freeze({
      KEY, OLD_KEYS, COUNTDOWN_STYLE_KEY, PERIOD_STYLE_KEY, DEFAULT_COLOR, SPANS, STYLES, ZOOM,
      COUNTDOWN_DEFAULT_STYLE, PERIOD_DEFAULT_STYLE, PERIOD_SPANS, PERIOD_NAMES, AVERAGE_SPANS, FONT_MIN, FONT_MAX,
      serverNowMs, countdownSpan, formatClock, countdownState, bitCount,
      formatFixed, signed, sameSymbol, aggregatePnl,
      dayKey, aggregateDaily, liveDaily, rangeStats,
      normalizeColor, position, isPercent, clampNum, styleId, styleOf,
      normalizeRecord, readRecord, readRecordFrom, defaults, periodDisplay, otherFloatZ, overlapsMuch, clampBox,
      clampFloat, clampFloats,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
