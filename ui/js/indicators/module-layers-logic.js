// ui/js/indicators/module-layers-logic.js: ZOLT.moduleLayersLogic, the plain-data rules of the
// session, volume-profile and kinetic-stop layers: stored settings, time-zone offsets per UTC day,
// session bands and their cache key, the volume-by-price profile and the kinetic-stop texts.
(function (root) {
  'use strict';
  root.ZOLT.define('moduleLayersLogic', [], (ZOLT, global) => {
    const DAY = 86400;
    const HOUR = 3600;
    const ZONE_CACHE_DAYS = 4000;

    // ---- settings

    const DEFAULTS = Object.freeze({
      sessions: Object.freeze({ enabled: false, showLabels: true, showDividers: true }),
      vprof: Object.freeze({ enabled: false, bins: 48, opacity: 0.55, maxBarRatio: 0.32 }),
      kts: Object.freeze({ enabled: false, len: 14, sensitivity: 1, bandMult: 2.5, guardFrac: 1, spacing: 2 }),
    });
    const STORE_KEYS = Object.freeze({ sessions: 'zolt_chart_sessions_v1', vprof: 'zolt_chart_vprof_v1', kts: 'zolt_chart_kts_v1' });

    const isPlain = (v) => !!v && typeof v === 'object' && !Array.isArray(v);
    const hasOwn = (o, k) => Object.prototype.hasOwnProperty.call(o, k);

    // The defaults with every field of `raw` of the same type as its default (a foreign or broken
    // record leaves the defaults). `enabled` is on only when it says true.
    function mergeSettings(kind, raw) {
      const base = DEFAULTS[kind];
      const out = { ...base };
      if (!isPlain(raw)) return out;
      for (const k of Object.keys(base)) {
        if (!hasOwn(raw, k)) continue;
        const v = raw[k];
        if (typeof base[k] === 'boolean') { if (typeof v === 'boolean') out[k] = v; }
        else if (typeof v === 'number' && Number.isFinite(v)) out[k] = v;
      }
      return out;
    }

    // The stored text of a layer's settings → settings (unreadable: the defaults).
    function readSettings(kind, text) {
      let raw = null;
      try { raw = JSON.parse(text || 'null'); } catch (e) { raw = null; }
      return mergeSettings(kind, raw);
    }

    // A chart window's snapshot → settings: the defaults merged with it; without one the layer is off
    // (the session labels and dividers stay on unless the snapshot says false).
    function applySnapshot(kind, snap) {
      return isPlain(snap) ? mergeSettings(kind, snap) : { ...DEFAULTS[kind] };
    }

    // ---- time-zone offsets

    // "GMT", "GMT+9", "GMT-04:00", "GMT+05:30" → hours; anything else → null.
    function parseLongOffset(name) {
      const s = String(name ?? '').trim();
      if (s === 'GMT' || s === 'UTC') return 0;
      const m = /^(?:GMT|UTC)([+\-\u2212])(\d{1,2})(?::?(\d{2}))?$/.exec(s);
      if (!m) return null;
      const h = Number(m[2]) + (m[3] ? Number(m[3]) / 60 : 0);
      return m[1] === '+' ? h : -h;
    }

    // Formatters are costly to make: one per zone and kind, kept.
    const formatters = new Map();
    function formatter(zone, kind, options) {
      const key = `${kind}|${zone}`;
      if (!formatters.has(key)) formatters.set(key, new global.Intl.DateTimeFormat('en-US', { timeZone: zone, ...options }));
      return formatters.get(key);
    }

    // The platform's offset of `zone` at `ms` in hours (0 when the zone is unknown to it).
    function platformOffset(zone, ms) {
      const Intl = global.Intl;
      if (!Intl || typeof Intl.DateTimeFormat !== 'function') return 0;
      try {
        const fmt = formatter(zone, 'long', { timeZoneName: 'longOffset' });
        const part = fmt.formatToParts(new Date(ms)).find((p) => p.type === 'timeZoneName');
        const h = parseLongOffset(part && part.value);
        if (h !== null) return h;
      } catch (e) { /* an engine without long offset names: read the wall clock below */ }
      try {
        const fmt = formatter(zone, 'wall', {
          hourCycle: 'h23', year: 'numeric', month: 'numeric', day: 'numeric', hour: 'numeric', minute: 'numeric',
        });
        const p = Object.fromEntries(fmt.formatToParts(new Date(ms)).map((x) => [x.type, x.value]));
        const wall = Date.UTC(Number(p.year), Number(p.month) - 1, Number(p.day), Number(p.hour) % 24, Number(p.minute));
        const h = Math.round((wall - Math.floor(ms / 60000) * 60000) / 60000) / 60;
        return Number.isFinite(h) ? h : 0;
      } catch (e) {
        return 0;
      }
    }

    // offsetAt(zone, utcSeconds) → hours: the zone's offset at 00:00 UTC of that UTC day, so daylight
    // saving takes effect at the first UTC midnight after the switch. Cached per zone and day; a
    // zone's cache is emptied past 4000 days. `lookup(zone, ms)` stands in for the platform in tests.
    function makeOffsets(lookup = platformOffset) {
      const zones = new Map();
      return function offsetAt(zone, sec) {
        const day = Math.floor(Number(sec) / DAY);
        if (!Number.isFinite(day)) return 0;
        let days = zones.get(zone);
        if (!days) { days = new Map(); zones.set(zone, days); }
        if (days.has(day)) return days.get(day);
        if (days.size >= ZONE_CACHE_DAYS) days.clear();
        const h = Number(lookup(zone, day * DAY * 1000));
        const v = Number.isFinite(h) ? h : 0;
        days.set(day, v);
        return v;
      };
    }

    // ---- sessions

    const SESSIONS = Object.freeze([
      Object.freeze({ id: 'asia', label: '亚盘', zone: 'Asia/Tokyo', start: 9, end: 18, band: 'rgba(66,165,245,0.09)', text: 'rgba(66,165,245,0.95)' }),
      Object.freeze({ id: 'europe', label: '欧盘', zone: 'Europe/London', start: 8, end: 17, band: 'rgba(38,166,154,0.09)', text: 'rgba(38,166,154,0.95)' }),
      Object.freeze({ id: 'america', label: '美盘', zone: 'America/New_York', start: 8, end: 17, band: 'rgba(239,83,80,0.09)', text: 'rgba(239,83,80,0.95)' }),
    ]);

    // Local hour in 0 … 24 (fractional) of a UTC instant at an offset in hours.
    function localHour(sec, offsetHours) {
      const h = (Number(sec) / HOUR + offsetHours) % 24;
      return h < 0 ? h + 24 : h;
    }

    // The merge gap of the bands: the timeframe's step, at least an hour. Taken from the timeframe,
    // never from the bars: the first two bars may straddle a weekend or a missing stretch.
    function mergeGap(tfMinutes) {
      const step = Number(tfMinutes) * 60;
      return Math.max(HOUR, Number.isFinite(step) ? step : 0);
    }

    // {asia: [{start, end}], europe, america}: runs of bars inside each session, a bar joining the
    // session's last band while its time is at most `gap` after that band's end (times in seconds).
    function sessionBands(times, gap, offsetAt) {
      const out = {};
      for (const s of SESSIONS) {
        const bands = [];
        for (const t of times) {
          const h = localHour(t, offsetAt(s.zone, t));
          if (!(h >= s.start && h < s.end)) continue;
          const last = bands[bands.length - 1];
          if (last && t - last.end <= gap) last.end = t;
          else bands.push({ start: t, end: t });
        }
        out[s.id] = bands;
      }
      return out;
    }

    // Bars' fingerprint: count, first and last time (the bands change only with these).
    function barsKey(bars, extra) {
      const n = bars ? bars.length : 0;
      const first = n ? bars[0].time : '', last = n ? bars[n - 1].time : '';
      return `${n}|${first}|${last}|${extra ?? ''}`;
    }

    // A band's horizontal span on a canvas `width` wide, or null when it is not on screen. x0/x1 are
    // the coordinates of its first and last bar (null when unplaceable). An end off screen is pinned
    // one bar beyond the edge; a band running across the whole view is still drawn.
    function bandSpan(x0, x1, barWidth, width) {
      const bw = barWidth;
      const startOff = x0 === null || x0 < 0;
      const endOff = x1 === null || x1 > width;
      if (x0 === null && x1 === null) return null;
      // Wholly left or wholly right of the canvas.
      if ((x1 !== null && x1 + bw < 0) || (x0 !== null && x0 > width)) return null;
      const left = startOff ? -bw : x0;
      const right = endOff ? width + bw : x1 + bw;
      return { left, width: Math.max(2, right - left) };
    }

    // ---- volume profile

    // Bars of the profile: the visible logical range widened by 8 bars a side; all without a range.
    function profileSlice(n, range) {
      if (!range || !Number.isFinite(Number(range.from)) || !Number.isFinite(Number(range.to))) return { from: 0, to: n };
      const from = Math.max(0, Math.floor(Number(range.from)) - 8);
      const to = Math.min(n, Math.ceil(Number(range.to)) + 9);
      return { from, to: Math.max(from, to) };
    }

    // Per bar: the chart volume's value when non-zero, else the bar's own volume, else 1.
    function alignVolumes(bars, volumes) {
      return bars.map((b, i) => {
        const v = volumes && volumes[i];
        const cv = Number(v && typeof v === 'object' ? v.value : v);
        if (Number.isFinite(cv) && cv !== 0) return cv;
        const own = Number(b && (b.volume ?? b.tick_volume));
        return Number.isFinite(own) && own !== 0 ? own : 1;
      });
    }

    function binsOf(bins) {
      const b = Math.floor(Number(bins));
      return Number.isFinite(b) ? Math.min(96, Math.max(12, b)) : 48;
    }

    // computeProfile(bars, volumes, bins) → {bins: [{lo, hi, vol}], total, pocIdx, vaLoIdx, vaHiIdx,
    // priceLo, priceHi, step} or null without a price range. Each bar's volume is spread evenly over
    // the bins its range touches; the value area grows from the POC to the larger neighbour (upwards
    // on a tie) until it holds 70 % of the volume.
    function computeProfile(bars, volumes, bins) {
      const list = Array.isArray(bars) ? bars : [];
      const count = binsOf(bins);
      let lo = Infinity, hi = -Infinity;
      for (const b of list) {
        if (b && b.low < lo) lo = b.low;
        if (b && b.high > hi) hi = b.high;
      }
      const span = hi - lo;
      if (!list.length || !Number.isFinite(span) || span <= 0) return null;
      const step = span / count;
      const vol = new Array(count).fill(0);
      list.forEach((b, i) => {
        const raw = volumes ? volumes[i] : undefined;
        const n = Number(raw && typeof raw === 'object' ? raw.value : raw);
        const v = Number.isFinite(n) && n !== 0 ? n : 1;
        const a = Math.min(count - 1, Math.max(0, Math.floor((b.low - lo) / step)));
        const z = Math.min(count - 1, Math.max(0, Math.floor((b.high - lo) / step)));
        const share = v / (z - a + 1);
        for (let k = a; k <= z; k++) vol[k] += share;
      });
      let total = 0, poc = 0;
      for (let k = 0; k < count; k++) {
        total += vol[k];
        if (vol[k] > vol[poc]) poc = k;
      }
      let vaLo = poc, vaHi = poc, inside = vol[poc];
      while (inside < total * 0.7 && (vaLo > 0 || vaHi < count - 1)) {
        const up = vaHi < count - 1 ? vol[vaHi + 1] : -1;
        const down = vaLo > 0 ? vol[vaLo - 1] : -1;
        if (up >= down) inside += vol[++vaHi];
        else inside += vol[--vaLo];
      }
      return {
        bins: vol.map((v, k) => ({ lo: lo + k * step, hi: lo + (k + 1) * step, vol: v })),
        total, pocIdx: poc, vaLoIdx: vaLo, vaHiIdx: vaHi, priceLo: lo, priceHi: hi, step,
      };
    }

    // ---- kinetic stop

    const KTS_PARAMS = Object.freeze(['len', 'sensitivity', 'bandMult', 'guardFrac', 'spacing']);

    // The result's cache key: bar count, last time, last close and the five parameters.
    function ktsKey(bars, p) {
      const n = bars ? bars.length : 0;
      const last = n ? bars[n - 1] : null;
      return [n, last ? last.time : '', last ? last.close : '', ...KTS_PARAMS.map((k) => p[k])].join('|');
    }

    // n × spacing without floating noise: 3 × 0.1 reads 0.3.
    const pct = (n, spacing) => String(Number((n * spacing).toFixed(6)));

    // A hit target reads "+" whichever the leg's direction; an unhit one carries the leg's sign.
    const targetText = (n, spacing, hit, dir) => (hit ? `+${pct(n, spacing)}% ✓` : `${dir < 0 ? '−' : '+'}${pct(n, spacing)}%`);

    const priceText = (p) => (Number.isFinite(p) ? p.toFixed(Math.abs(p) >= 100 ? 2 : 5) : '—');

    // The dashboard's rows, or null when the last bar has no stop or there is no leg.
    function ktsDashboard(result, bars) {
      const n = bars ? bars.length : 0;
      if (!result || !n || !result.legs || !result.legs.length) return null;
      const stop = result.stop ? result.stop[n - 1] : null;
      if (stop === null || stop === undefined || !Number.isFinite(stop)) return null;
      const leg = result.legs[result.legs.length - 1];
      const close = bars[n - 1].close;
      const next = (leg.targets || []).find((t) => !(t.hitI >= 0)) || null;
      const long = leg.dir > 0;
      let rest = '—';
      if (next && close) {
        const r = (next.price - close) / close * 100;
        rest = `${r >= 0 ? '+' : '-'}${Math.abs(r).toFixed(2)}%`;
      }
      return {
        title: 'KTS 动能停损',
        long,
        rows: [
          { label: '方向', value: long ? '多头 ▲' : '空头 ▼', tone: long ? 'up' : 'down' },
          { label: '动能停损', value: priceText(stop) },
          { label: '下一目标', value: next ? priceText(next.price) : '全部达成' },
          { label: '剩余', value: rest },
        ],
      };
    }

    return Object.freeze({
      DEFAULTS, STORE_KEYS, SESSIONS, KTS_PARAMS,
      mergeSettings, readSettings, applySnapshot,
      parseLongOffset, platformOffset, makeOffsets, localHour, mergeGap, sessionBands, barsKey, bandSpan,
      profileSlice, alignVolumes, binsOf, computeProfile,
      ktsKey, targetText, priceText, ktsDashboard,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
