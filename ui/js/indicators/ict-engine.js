// ui/js/indicators/ict-engine.js: ZOLT.indicators.ict, the ICT concepts set built on the SMC
// engine: market-structure shifts, order and breaker blocks, fair value and implied gaps,
// balanced price ranges, volume imbalances, liquidity and its grabs, displacements, killzones and
// the new-day and new-week opening gaps.
//
// Pure like the SMC engine and registered the same way (it also loads in a worker). The SMC
// engine is looked up at analysis time; without it the result is empty.
//
// Opening gaps group the bars into New York days at a fixed UTC-5 (no daylight saving), the
// clock the ICT day and week opens are read on. Killzone hours are read at a fixed offset from
// the bar times (`killzoneOffsetHours`, UTC-5 by default).
(function (root) {
  'use strict';
  const ZOLT = root.ZOLT || (root.ZOLT = {});
  const indicators = ZOLT.indicators || (ZOLT.indicators = {});
  if (indicators.ict) return;

  const DEFAULTS = Object.freeze({
    structureLength: 12, swingLookback: 20, maxObBull: 5, maxObBear: 5, maxFvg: 10, maxLiq: 8, maxLiqGrabs: 10,
    atrPeriod: 14, displacementBodyAtr: 1.15, displacementMinBars: 2, liqMarginAtr: 0.2, useCandleBodyOb: false,
    killzoneOffsetHours: -5,
  });
  const WHOLE = new Set(['structureLength', 'swingLookback', 'maxObBull', 'maxObBear', 'maxFvg', 'maxLiq', 'maxLiqGrabs',
    'atrPeriod', 'displacementMinBars']);
  const OB_LOOKBACK = 15;
  const MAX_BREAKERS = 6;
  const FVG_EXTEND = 24;
  const IFVG_MIN_ATR = 0.04;
  const MAX_BPR = 4;
  const MAX_DISPLACEMENTS = 8;
  const MAX_KILLZONE_BANDS = 40;
  const MAX_NWOG = 6;
  const MAX_NDOG = 8;
  const DAY = 86400;

  // Hours at the killzone offset; a bar belongs to the first zone holding its hour.
  const KILLZONES = Object.freeze([
    Object.freeze({ id: 'asia', label: 'Asian KZ', from: 20, to: 24, color: 'rgba(156, 163, 175, 0.08)' }),
    Object.freeze({ id: 'london', label: 'London Open', from: 2, to: 5, color: 'rgba(59, 130, 246, 0.10)' }),
    Object.freeze({ id: 'ny', label: 'NY KZ', from: 7, to: 9, color: 'rgba(245, 158, 11, 0.10)' }),
    Object.freeze({ id: 'londonClose', label: 'London Close', from: 10, to: 12, color: 'rgba(168, 85, 247, 0.08)' }),
  ]);

  const smcEngine = () => (root.ZOLT && root.ZOLT.indicators && root.ZOLT.indicators.smc) || null;
  // The option whose default is a number only changes to a finite number (a negative offset too).
  function mergeOptions(smc, options) {
    const o = smc.mergeOptions(DEFAULTS, options, WHOLE);
    const kz = options && options.killzoneOffsetHours;
    if (typeof kz === 'number' && Number.isFinite(kz)) o.killzoneOffsetHours = kz;
    return o;
  }

  // ---- order and breaker blocks --------------------------------------------------------------

  // The block candle of each break; a block broken by a close through it becomes a breaker of
  // the other side, which is dropped when broken again.
  function blocksAndBreakers(C, events, o) {
    const last = C.n - 1;
    const closeScan = C.scan('close');
    const blocks = [];
    const breakers = [];
    for (const ev of events) {
      const end = ev.endIndex;
      if (end < 2) continue;
      const bull = ev.bias === 'bull';
      let j = -1;
      for (let k = end - 1; k >= Math.max(0, end - OB_LOOKBACK); k--) {
        if (bull ? C.close[k] < C.open[k] : C.close[k] > C.open[k]) { j = k; break; }
      }
      if (j < 0) continue;
      const top = o.useCandleBodyOb ? Math.max(C.open[j], C.close[j]) : C.high[j];
      const bottom = o.useCandleBodyOb ? Math.min(C.open[j], C.close[j]) : C.low[j];
      const broke = bull ? closeScan.below(j + 1, bottom) : closeScan.above(j + 1, top);
      if (broke < 0) {
        blocks.push({ bias: ev.bias, top, bottom, startTime: C.time[j], startIndex: j, endTime: C.time[last], endIndex: last,
          kind: 'ob', mitigated: false });
        continue;
      }
      const bias = bull ? 'bear' : 'bull';
      const again = bias === 'bull' ? closeScan.below(broke + 1, bottom) : closeScan.above(broke + 1, top);
      if (again >= 0) continue;
      breakers.push({ bias, top, bottom, startTime: C.time[broke], startIndex: broke, endTime: C.time[last], endIndex: last,
        kind: 'breaker', mitigated: false });
    }
    const bulls = blocks.filter((b) => b.bias === 'bull').slice(-o.maxObBull);
    const bears = blocks.filter((b) => b.bias === 'bear').slice(-o.maxObBear);
    return { orderBlocks: [...bulls, ...bears], breakers: breakers.slice(-MAX_BREAKERS) };
  }

  // ---- gaps ----------------------------------------------------------------------------------

  // Implied gaps: a strong middle bar whose neighbours' wicks still overlap (so no plain gap), the
  // space left between the middle of the first bar's wick and the middle of the third bar's wick
  // on the side of the move. (Bounded by the wick ends themselves, as top = min(b close, c low)
  // and bottom = max(b open, a high), the overlap makes top <= bottom always: no gap would ever
  // show.) Tested for filling up to the last bar; the drawn extent is capped as for fair value gaps.
  function impliedGaps(C, atr, o) {
    const { n, open, high, low, close, time } = C;
    const last = n - 1;
    const reach = FVG_EXTEND * 3;
    const out = [];
    for (let i = n - 1; i >= 2 && out.length < o.maxFvg; i--) {
      const a = i - 2;
      const b = i - 1;
      let bias = null;
      let top = 0;
      let bottom = 0;
      if (close[b] > open[b] && high[a] > low[i] && close[a] < open[i]) {
        bias = 'bull';
        top = (low[i] + Math.min(open[i], close[i])) / 2;
        bottom = (high[a] + Math.max(open[a], close[a])) / 2;
      } else if (close[b] < open[b] && low[a] < high[i] && close[a] > open[i]) {
        bias = 'bear';
        top = (low[a] + Math.min(open[a], close[a])) / 2;
        bottom = (high[i] + Math.max(open[i], close[i])) / 2;
      }
      if (!bias || !(top > bottom) || top - bottom < IFVG_MIN_ATR * atr[i]) continue;
      const filled = bias === 'bull' ? C.scan('low').atOrBelow(i + 1, bottom) : C.scan('high').atOrAbove(i + 1, top);
      if (filled >= 0) continue;
      const end = Math.min(last, i + reach);
      out.push({ bias, top, bottom, mid: (top + bottom) / 2, startTime: time[b], startIndex: b, endTime: time[end], endIndex: end,
        kind: 'IFVG', mitigated: false });
    }
    return out.reverse();
  }

  // Overlaps of a bull and a bear gap, the last few.
  function balancedRanges(gaps) {
    const out = [];
    for (let x = 0; x < gaps.length; x++) {
      for (let y = x + 1; y < gaps.length; y++) {
        const p = gaps[x];
        const q = gaps[y];
        if (p.bias === q.bias) continue;
        const top = Math.min(p.top, q.top);
        const bottom = Math.max(p.bottom, q.bottom);
        if (!(top > bottom)) continue;
        const later = p.startIndex >= q.startIndex ? p : q;
        const ends = p.endIndex >= q.endIndex ? p : q;
        out.push({ bias: later.bias, top, bottom, mid: (top + bottom) / 2, startTime: later.startTime, startIndex: later.startIndex,
          endTime: ends.endTime, endIndex: ends.endIndex, kind: 'BPR', mitigated: false });
      }
    }
    return out.slice(-MAX_BPR);
  }

  // An open away from the previous close while the bodies' wicks still touch.
  function volumeImbalances(C, o) {
    const { n, open, high, low, close, time } = C;
    const last = n - 1;
    const out = [];
    for (let i = n - 1; i >= 1 && out.length < o.maxFvg; i--) {
      const pc = close[i - 1];
      let bias = null;
      let top = 0;
      let bottom = 0;
      if (open[i] > pc && low[i] <= high[i - 1]) { bias = 'bull'; top = open[i]; bottom = pc; }
      else if (open[i] < pc && high[i] >= low[i - 1]) { bias = 'bear'; top = pc; bottom = open[i]; }
      if (!bias) continue;
      const end = Math.min(last, i + FVG_EXTEND);
      out.push({ bias, top, bottom, mid: (top + bottom) / 2, startTime: time[i - 1], startIndex: i - 1, endTime: time[end],
        endIndex: end, kind: 'VI', mitigated: false });
    }
    return out.reverse();
  }

  // ---- liquidity -----------------------------------------------------------------------------

  function liquidity(C, levels, lastAtr, o) {
    const last = C.n - 1;
    const margin = lastAtr * o.liqMarginAtr;
    return levels.map((lv) => {
      const buy = lv.type === 'EQH';
      return { side: buy ? 'buyside' : 'sellside', label: buy ? 'BSL' : 'SSL', price: lv.price, top: lv.price + margin,
        bottom: lv.price - margin, startTime: lv.startTime, startIndex: lv.aIndex, endTime: C.time[last], endIndex: last };
    }).slice(-o.maxLiq);
  }

  // The first bar from a box's start that pierces it and closes back inside.
  function liquidityGrabs(C, boxes, o) {
    const { n, high, low, close, time } = C;
    const out = [];
    for (const box of boxes) {
      const buy = box.side === 'buyside';
      for (let j = Math.max(0, box.startIndex); j < n; j++) {
        const pierced = buy ? high[j] > box.top && close[j] < box.top : low[j] < box.bottom && close[j] > box.bottom;
        if (!pierced) continue;
        out.push({ side: box.side, time: time[j], price: box.price, sweepPrice: buy ? high[j] : low[j], closePrice: close[j],
          barIndex: j, bias: buy ? 'bear' : 'bull' });
        break;
      }
    }
    out.sort((a, b) => a.time - b.time);
    return out.slice(-o.maxLiqGrabs);
  }

  // ---- displacements -------------------------------------------------------------------------

  function displacements(C, atr, o) {
    const { n, open, high, low, close, time } = C;
    const out = [];
    let run = null;
    const closeRun = () => {
      if (run && run.count >= o.displacementMinBars) {
        out.push({ bias: run.bias, startIndex: run.start, endIndex: run.end, startTime: time[run.start], endTime: time[run.end],
          top: run.top, bottom: run.bottom });
      }
      run = null;
    };
    for (let i = 1; i < n; i++) {
      const body = Math.abs(close[i] - open[i]);
      const strong = atr[i] > 0 && body >= o.displacementBodyAtr * atr[i];
      const bias = close[i] > open[i] ? 'bull' : 'bear';
      if (run && (!strong || run.bias !== bias)) closeRun();
      if (!strong) continue;
      if (!run) run = { bias, start: i, end: i, count: 0, top: -Infinity, bottom: Infinity };
      run.end = i;
      run.count += 1;
      if (high[i] > run.top) run.top = high[i];
      if (low[i] < run.bottom) run.bottom = low[i];
    }
    closeRun();
    return out.slice(-MAX_DISPLACEMENTS);
  }

  // ---- killzones -----------------------------------------------------------------------------

  function zoneOfHour(hour) {
    for (const z of KILLZONES) if (hour >= z.from && hour < z.to) return z;
    return null;
  }

  function killzoneBands(C, offsetHours) {
    const { n, time } = C;
    const shift = offsetHours * 3600;
    const out = [];
    let band = null;
    for (let i = 0; i < n; i++) {
      const secs = (((time[i] + shift) % DAY) + DAY) % DAY;
      const zone = zoneOfHour(Math.floor(secs / 3600));
      if (band && zone && band.id === zone.id) {
        band.endIndex = i;
        band.endTime = time[i];
        continue;
      }
      if (!zone) { band = null; continue; }
      band = { id: zone.id, label: zone.label, color: zone.color, startTime: time[i], endTime: time[i], startIndex: i, endIndex: i };
      out.push(band);
    }
    return out.slice(-MAX_KILLZONE_BANDS);
  }

  // ---- opening gaps --------------------------------------------------------------------------

  // The day of a bar time at UTC-5: 00:00 there is 05:00 UTC. Weekday 0 is Sunday; day 0
  // (1970-01-01) was a Thursday. A Sunday evening session is a day of its own.
  const DAY_SHIFT = -5 * 3600;
  const tradeDayOf = (t) => Math.floor((t + DAY_SHIFT) / DAY);
  const weekdayOf = (day) => (((day + 4) % 7) + 7) % 7;
  const FRIDAY = 5;
  const MONDAY = 1;

  function tradingDays(C) {
    const { n, open, close, time } = C;
    const days = [];
    let cur = null;
    for (let i = 0; i < n; i++) {
      const d = tradeDayOf(time[i]);
      if (!cur || cur.day !== d) {
        cur = { day: d, weekday: weekdayOf(d), open: open[i], close: close[i], firstIndex: i, lastIndex: i };
        days.push(cur);
      } else {
        cur.close = close[i];
        cur.lastIndex = i;
      }
    }
    return days;
  }

  // A gap between one day's last close and the next day's first open. Every such gap is a new-day
  // gap; it also opens a new week when it leaves a Friday, lands on a Monday, or spans more than
  // one missing calendar day (a break longer than a single holiday).
  function openingGaps(C) {
    const ndog = [];
    const nwog = [];
    if (C.n < 3) return { ndog, nwog };
    const days = tradingDays(C);
    for (let k = 1; k < days.length; k++) {
      const prev = days[k - 1];
      const next = days[k];
      if (prev.close === next.open) continue;
      const gap = {
        bias: next.open > prev.close ? 'bull' : 'bear', top: Math.max(prev.close, next.open), bottom: Math.min(prev.close, next.open),
        startTime: C.time[prev.lastIndex], startIndex: prev.lastIndex, endTime: C.time[next.firstIndex], endIndex: next.firstIndex,
        kind: 'NDOG', mitigated: false,
      };
      gap.mid = (gap.top + gap.bottom) / 2;
      ndog.push(gap);
      const newWeek = prev.weekday === FRIDAY || next.weekday === MONDAY || next.day - prev.day > 2;
      if (newWeek) nwog.push({ ...gap, kind: 'NWOG' });
    }
    return { ndog: ndog.slice(-MAX_NDOG), nwog: nwog.slice(-MAX_NWOG) };
  }

  // ---- analysis ------------------------------------------------------------------------------

  function emptyResult() {
    return { name: 'ICT Concepts', structures: [], orderBlocks: [], breakers: [], fvgs: [], ifvgs: [], bprs: [],
      volumeImbalances: [], liquidities: [], liquidityGrabs: [], equalLevels: [], displacements: [], killzones: [], nwog: [],
      ndog: [], premiumDiscount: null, bias: { internal: 0, swing: 0 } };
  }

  function analyze(bars, options) {
    const smc = smcEngine();
    if (!smc) return emptyResult();
    const o = mergeOptions(smc, options);
    const C = smc.columns(bars);
    if (C.n < o.swingLookback * 2 + 5) return emptyResult();
    const atr = smc.atrWork(C, o.atrPeriod);
    const lastAtr = atr[C.n - 1];
    const L = o.structureLength;
    const swingPivots = smc.findPivots(C, o.swingLookback);
    const found = smc.detectStructure(C, smc.findPivots(C, L), atr, { internalLength: L, swingLength: L }, false);
    const structures = found.events.map((ev) => ({ ...ev, type: ev.type === 'CHoCH' ? 'MSS' : 'BOS', internal: false }));
    const { orderBlocks, breakers } = blocksAndBreakers(C, structures, o);
    const fvgs = smc.findFvgs(C, atr, { maxFvg: o.maxFvg, fvgExtend: FVG_EXTEND, atrPeriod: o.atrPeriod })
      .map((g) => ({ ...g, kind: 'FVG' }));
    const ifvgs = impliedGaps(C, atr, o);
    const equalLevels = smc.findEqualLevels(swingPivots, atr, C, { eqConfirmBars: 3, eqThresholdAtr: o.liqMarginAtr });
    const liquidities = liquidity(C, equalLevels, lastAtr, o);
    const { ndog, nwog } = openingGaps(C);
    return {
      name: 'ICT Concepts',
      structures, orderBlocks, breakers, fvgs, ifvgs,
      bprs: balancedRanges([...fvgs, ...ifvgs]),
      volumeImbalances: volumeImbalances(C, o),
      liquidities,
      liquidityGrabs: liquidityGrabs(C, liquidities, o),
      equalLevels,
      displacements: displacements(C, atr, o),
      killzones: killzoneBands(C, o.killzoneOffsetHours),
      nwog, ndog,
      premiumDiscount: smc.premiumDiscountZone(swingPivots, C),
      bias: { internal: 0, swing: found.bias },
    };
  }

  indicators.ict = Object.freeze({ analyze, defaults: DEFAULTS, killzones: KILLZONES });
})(typeof self !== 'undefined' ? self : globalThis);
