// ui/js/indicators/supply-demand.js: ZOLT.indicators.supplyDemand, supply and demand zones from
// base-and-departure formations (rally-base-rally, drop-base-rally, drop-base-drop, rally-base-drop).
//
// Pure and registered on the global object without the module registry, like the other
// structure engines (it also loads in a worker); it needs no other engine.
(function (root) {
  'use strict';
  const ZOLT = root.ZOLT || (root.ZOLT = {});
  const indicators = ZOLT.indicators || (ZOLT.indicators = {});
  if (indicators.supplyDemand) return;

  const DEFAULTS = Object.freeze({
    atrPeriod: 14, baseMinBars: 1, baseMaxBars: 6, baseAtrCap: 1.15, baseSpanAtr: 1.8, departureAtr: 1.6, departureBars: 4,
    approachAtr: 0.55, maxZones: 8, zoneExtend: 80, mitigation: 'close',
  });
  const WHOLE = new Set(['atrPeriod', 'baseMinBars', 'baseMaxBars', 'departureBars', 'maxZones', 'zoneExtend']);
  const APPROACH_BARS = 6;

  function mergeOptions(options) {
    const out = { ...DEFAULTS };
    if (!options || typeof options !== 'object') return out;
    for (const key of Object.keys(DEFAULTS)) {
      const v = options[key];
      if (typeof DEFAULTS[key] === 'string') { if (typeof v === 'string') out[key] = v; continue; }
      if (typeof v !== 'number' || !Number.isFinite(v) || v < 0) continue;
      if (WHOLE.has(key)) { if (v >= 1) out[key] = Math.floor(v); } else out[key] = v;
    }
    return out;
  }

  // ATR at bar i: the plain mean of the true ranges of bars max(1, i - period + 1) .. i (0 at bar 0).
  function plainAtr(bars, period) {
    const n = bars.length;
    const sums = new Float64Array(n);
    const out = new Float64Array(n);
    for (let i = 1; i < n; i++) {
      const b = bars[i];
      const pc = bars[i - 1].close;
      const tr = Math.max(b.high - b.low, Math.abs(b.high - pc), Math.abs(b.low - pc));
      sums[i] = sums[i - 1] + tr;
      const from = Math.max(1, i - period + 1);
      out[i] = (sums[i] - sums[from - 1]) / (i - from + 1);
    }
    return out;
  }

  // First bar from `start` whose close (or wick) passes through a zone; -1 when none does. Zones
  // that price never leaves are searched to the last bar, so each column keeps the minimum and
  // maximum of every 64-bar block and a search skips blocks that cannot hold the answer.
  const BLOCK = 64;
  function crossings(bars) {
    const n = bars.length;
    const cols = { close: new Float64Array(n), low: new Float64Array(n), high: new Float64Array(n) };
    for (let i = 0; i < n; i++) {
      const b = bars[i];
      cols.close[i] = b.close;
      cols.low[i] = b.low;
      cols.high[i] = b.high;
    }
    const blocks = Math.ceil(n / BLOCK);
    const mins = { close: new Float64Array(blocks), low: new Float64Array(blocks) };
    const maxs = { close: new Float64Array(blocks), high: new Float64Array(blocks) };
    for (let b = 0; b < blocks; b++) {
      let cLo = Infinity;
      let cHi = -Infinity;
      let lo = Infinity;
      let hi = -Infinity;
      for (let j = b * BLOCK, end = Math.min(n, j + BLOCK); j < end; j++) {
        const c = cols.close[j];
        if (c < cLo) cLo = c;
        if (c > cHi) cHi = c;
        if (cols.low[j] < lo) lo = cols.low[j];
        if (cols.high[j] > hi) hi = cols.high[j];
      }
      mins.close[b] = cLo;
      maxs.close[b] = cHi;
      mins.low[b] = lo;
      maxs.high[b] = hi;
    }
    // below: the first value under x; otherwise the first value over x.
    return function first(field, start, x, below) {
      const values = cols[field];
      const ext = below ? mins[field] : maxs[field];
      const pass = (v) => (below ? v < x : v > x);
      let j = start;
      for (const stop = Math.min(n, Math.ceil(start / BLOCK) * BLOCK); j < stop; j++) if (pass(values[j])) return j;
      for (let b = Math.ceil(j / BLOCK); b < ext.length; b++) {
        if (!pass(ext[b])) continue;
        for (let k = b * BLOCK; k < Math.min(n, (b + 1) * BLOCK); k++) if (pass(values[k])) return k;
      }
      return -1;
    };
  }

  function breakIndex(first, start, zone, wicks) {
    return zone.side === 'demand' ? first(wicks ? 'low' : 'close', start, zone.bottom, true)
      : first(wicks ? 'high' : 'close', start, zone.top, false);
  }

  function emptyResult(o) {
    return { name: 'Supply Demand', zones: [], supply: [], demand: [], all: [], options: o };
  }

  function analyze(bars, options) {
    const o = mergeOptions(options);
    const list = Array.isArray(bars) ? bars : [];
    const n = list.length;
    if (n < o.atrPeriod + o.baseMaxBars + o.departureBars + 5) return emptyResult(o);
    const atr = plainAtr(list, o.atrPeriod);
    const wicks = o.mitigation === 'wick';
    const first = crossings(list);
    const found = [];
    const baseLimit = n - o.departureBars;
    let i = o.atrPeriod + 2;
    while (i < n - o.departureBars - 1) {
      const a = atr[i];
      const isBase = (bar) => bar.high - bar.low <= a * o.baseAtrCap;
      if (!(a > 0) || !isBase(list[i])) { i += 1; continue; }
      // Grow the base while the next bar is quiet too and the whole base stays narrow.
      let end = i;
      let top = list[i].high;
      let bottom = list[i].low;
      while (end + 1 < baseLimit && end - i + 1 < o.baseMaxBars && isBase(list[end + 1])) {
        const hi = Math.max(top, list[end + 1].high);
        const lo = Math.min(bottom, list[end + 1].low);
        if (hi - lo > a * o.baseSpanAtr) break;
        top = hi;
        bottom = lo;
        end += 1;
      }
      if (end - i + 1 < o.baseMinBars || top - bottom > a * o.baseSpanAtr) { i = end + 1; continue; }
      const mid = (top + bottom) / 2;
      const reach = a * o.departureAtr;
      let dep = -1;
      let bull = false;
      for (let j = end + 1; j <= Math.min(n - 1, end + o.departureBars); j++) {
        const c = list[j].close;
        if (c >= mid + reach && c > top) { dep = j; bull = true; break; }
        if (c <= mid - reach && c < bottom) { dep = j; bull = false; break; }
      }
      if (dep < 0) { i = end + 1; continue; }
      let approach = 0;
      if (i >= 2 && o.approachAtr > 0) {
        const look = Math.min(APPROACH_BARS, i);
        const change = list[i - 1].close - list[i - look].close;
        if (change >= a * o.approachAtr) approach = 1;
        else if (change <= -a * o.approachAtr) approach = -1;
      }
      const pattern = bull ? (approach === 1 ? 'RBR' : 'DBR') : (approach === 1 ? 'RBD' : 'DBD');
      const zone = { side: bull ? 'demand' : 'supply', bias: bull ? 'bull' : 'bear', pattern, top, bottom, startTime: list[i].time,
        startIndex: i, endTime: 0, endIndex: Math.min(n - 1, dep + o.zoneExtend), departureIndex: dep, mitigated: false, atr: a };
      const broke = breakIndex(first, dep + 1, zone, wicks);
      if (broke >= 0) { zone.mitigated = true; zone.endIndex = broke; }
      zone.endTime = list[zone.endIndex].time;
      found.push(zone);
      i = Math.max(end + 1, dep);
    }
    // A zone found again a few bars on replaces the earlier one of its side that it overlaps.
    const kept = [];
    const near = o.baseMaxBars + 2;
    for (const z of found) {
      let drop = -1;
      for (let k = kept.length - 1; k >= 0; k--) {
        const p = kept[k];
        if (z.startIndex - p.startIndex > near) break;
        if (p.side === z.side && p.top > z.bottom && z.top > p.bottom && Math.abs(z.startIndex - p.startIndex) <= near) drop = k;
      }
      if (drop >= 0) kept.splice(drop, 1);
      kept.push(z);
    }
    const demand = kept.filter((z) => z.side === 'demand' && !z.mitigated).slice(-o.maxZones);
    const supply = kept.filter((z) => z.side === 'supply' && !z.mitigated).slice(-o.maxZones);
    return { name: 'Supply Demand', zones: [...demand, ...supply], supply, demand, all: kept, options: o };
  }

  indicators.supplyDemand = Object.freeze({ analyze, DEFAULTS });
})(typeof self !== 'undefined' ? self : globalThis);
