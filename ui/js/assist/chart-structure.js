// ui/js/assist/chart-structure.js: ZOLT.structure, market structure read from the bars for the chart
// assistant: an SMC reading, a Dow reading from ZigZag turning points and a Chan reading, each a
// short list of chart marks and a set of facts, plus `pick`, which chooses a reading from a question.
//
// Every price and time in a reading comes from the bars, never from the language model. Swing
// points count only once bars to their right confirm them. Pure functions: the file also loads in a
// bare global (a worker, a node vm) without the module registry and registers itself there.
// Each reading takes an optional last argument {symbol, digits} for the decimals of its item texts.
(function (root) {
  'use strict';
  const ZOLT = root.ZOLT || (root.ZOLT = {});

  const build = () => {
    const MAX_MARKS = 6;
    const GOLD = '#d9b15f';
    const RED = '#df5361';
    const GREEN = '#25b789';
    const NAMES = Object.freeze({ gap: '公允价值缺口', block: '订单块', hub: '中枢' });

    // ---- pick

    const FLOW = /订单流|盘口|主动买卖|footprint|delta/i;
    const CHAN = /缠论|分型|中枢/;
    const DOW = /道氏/;
    const SMC = /smc|ict|订单块|公允价值|fvg|bos|choch|聪明钱/i;

    function pick(text) {
      const s = String(text ?? '');
      if (FLOW.test(s)) return 'flow';
      if (CHAN.test(s)) return 'chan';
      if (DOW.test(s)) return 'dow';
      if (SMC.test(s)) return 'smc';
      return '';
    }

    // ---- price texts

    // Decimals a price is shown with: given digits first, then the symbol's (the one named, else the
    // chart's, whose bars these are) through the price terms when the page has them, else as many
    // as the bars' own prices carry.
    function digitsFor(bars, opts) {
      const given = Number(opts?.digits);
      if (Number.isInteger(given) && given >= 0 && given <= 12) return given;
      const terms = ZOLT.priceSpec;
      const chart = ZOLT.chart;
      const symbol = opts?.symbol || (chart && typeof chart.getSymbol === 'function' ? chart.getSymbol() : '');
      if (symbol && terms && typeof terms.priceDigits === 'function') {
        const d = Number(terms.priceDigits(symbol, 0));
        if (Number.isInteger(d) && d >= 0 && d <= 12) return d;
      }
      let most = 0;
      const tail = Array.isArray(bars) ? bars.slice(-20) : [];
      for (const b of tail) {
        for (const v of [b.open, b.high, b.low, b.close]) {
          if (!Number.isFinite(v)) continue;
          // toPrecision trims the binary noise of a sum such as 0.1 + 0.2.
          const text = String(Number(v.toPrecision(12)));
          const dot = text.indexOf('.');
          if (dot >= 0 && !text.includes('e')) most = Math.max(most, Math.min(8, text.length - dot - 1));
        }
      }
      return most;
    }

    const priceText = (v, digits) => (Number.isFinite(v) ? v.toFixed(digits) : '—');

    function itemOf(mark, digits) {
      if (mark.type === 'zone') return `${mark.label} ${priceText(mark.bottom, digits)}–${priceText(mark.top, digits)}`;
      return `${mark.label} ${priceText(mark.price, digits)}`;
    }

    const reading = (play, marks, facts) => ({
      marks,
      facts: { play, bias: facts.bias, trigger: facts.trigger ?? null, invalid: facts.invalid ?? null, count: marks.length, items: facts.items },
    });
    const emptyReading = (play, item) => reading(play, [], { bias: '等待', items: [item] });

    // ---- swings

    function swings(bars, k) {
      const list = Array.isArray(bars) ? bars : [];
      const span = Math.max(2, Math.trunc(Number(k)) || 0);
      const out = [];
      for (let i = span; i < list.length - span; i++) {
        let high = true, low = true;
        for (let j = i - span; j <= i + span && (high || low); j++) {
          if (j === i) continue;
          if (!(list[j].high < list[i].high)) high = false;
          if (!(list[j].low > list[i].low)) low = false;
        }
        if (high) out.push({ i, kind: 'H', price: list[i].high, time: list[i].time, knownAt: i + span });
        else if (low) out.push({ i, kind: 'L', price: list[i].low, time: list[i].time, knownAt: i + span });
      }
      return out;
    }

    // ---- SMC

    // Breaks of structure: a close beyond the latest confirmed swing of either side.
    function smcBreaks(bars, pivots) {
      const breaks = [];
      let high = null, low = null, trend = 0, next = 0;
      const byKnown = pivots.slice().sort((a, b) => a.knownAt - b.knownAt || a.i - b.i);
      for (let i = 0; i < bars.length; i++) {
        while (next < byKnown.length && byKnown[next].knownAt <= i) {
          const p = byKnown[next++];
          if (p.kind === 'H') high = p; else low = p;
        }
        const close = bars[i].close;
        const up = high && high.i < i && close > high.price;
        const down = low && low.i < i && close < low.price;
        if (up && down) continue;
        if (up) {
          breaks.push({ side: 'buy', name: trend < 0 ? 'CHoCH' : 'BOS', level: high.price, pivot: high, index: i });
          trend = 1;
          high = null;
        } else if (down) {
          breaks.push({ side: 'sell', name: trend > 0 ? 'CHoCH' : 'BOS', level: low.price, pivot: low, index: i });
          trend = -1;
          low = null;
        }
      }
      return breaks;
    }

    function smcGaps(bars) {
      const gaps = [];
      for (let i = 2; i < bars.length; i++) {
        const left = bars[i - 2], mid = bars[i - 1], right = bars[i];
        let gap = null;
        if (mid.close >= mid.open && right.low > left.high) gap = { side: 'buy', bottom: left.high, top: right.low };
        else if (mid.close <= mid.open && right.high < left.low) gap = { side: 'sell', bottom: right.high, top: left.low };
        if (!gap) continue;
        let filled = false;
        for (let j = i + 1; j < bars.length && !filled; j++) {
          filled = gap.side === 'buy' ? bars[j].low <= gap.top : bars[j].high >= gap.bottom;
        }
        gaps.push({ ...gap, index: i - 2, time: left.time, filled, label: NAMES.gap });
      }
      return gaps;
    }

    function smcBlocks(bars, breaks) {
      const blocks = [];
      for (const b of breaks) {
        let at = -1;
        for (let j = b.pivot.i; j <= b.index; j++) {
          if (at < 0) { at = j; continue; }
          if (b.side === 'buy' ? bars[j].low <= bars[at].low : bars[j].high >= bars[at].high) at = j;
        }
        if (at < 0) continue;
        const top = bars[at].high, bottom = bars[at].low;
        if (!(top > bottom)) continue;
        let filled = false;
        for (let j = at + 1; j < bars.length && !filled; j++) {
          filled = b.side === 'buy' ? bars[j].low <= bottom : bars[j].high >= top;
        }
        blocks.push({ side: b.side, top, bottom, index: at, time: bars[at].time, filled, label: NAMES.block });
      }
      return blocks;
    }

    function smc(bars, opts) {
      const list = Array.isArray(bars) ? bars : [];
      if (list.length < 12) return emptyReading('SMC', '这段 K 线还确认不出结构');
      const digits = digitsFor(list, opts);
      const span = list.length < 40 ? 2 : 3;
      const pivots = swings(list, span);
      const breaks = smcBreaks(list, pivots);
      const last = breaks.at(-1) || null;
      let defence = null;
      if (last) {
        const kind = last.side === 'buy' ? 'L' : 'H';
        for (const p of pivots) if (p.kind === kind && p.i < list.length - span) defence = p;
      }
      const marks = [];
      if (last) marks.push({ type: 'line', time: last.pivot.time, price: last.level, label: last.name, color: GOLD });
      if (defence) marks.push({ type: 'line', time: defence.time, price: defence.price, label: '失效', color: RED });
      const open = [...smcGaps(list), ...smcBlocks(list, breaks)].filter((z) => !z.filled);
      open.sort((a, b) => b.index - a.index);
      for (const z of open) {
        if (marks.length >= MAX_MARKS) break;
        marks.push({ type: 'zone', time: z.time, top: z.top, bottom: z.bottom, side: z.side, label: z.label });
      }
      const bias = last ? (last.side === 'buy' ? '偏多' : '偏空') : '等待';
      const items = marks.length ? marks.map((m) => itemOf(m, digits)) : ['没有还没被穿过的结构'];
      return reading('SMC', marks, { bias, trigger: last ? last.level : null, invalid: defence ? defence.price : null, items });
    }

    // ---- Dow

    function dow(bars, points, opts) {
      const list = Array.isArray(bars) ? bars : [];
      const pts = (Array.isArray(points) ? points : [])
        .filter((p) => p && Number.isFinite(p.price) && p.time !== undefined && p.time !== null && (p.kind === 'high' || p.kind === 'low'));
      if (pts.length < 4) return emptyReading('道氏', 'ZigZag 还没有足够拐点');
      const digits = digitsFor(list, opts);
      const recent = pts.slice(-6);
      const highs = recent.filter((p) => p.kind === 'high');
      const lows = recent.filter((p) => p.kind === 'low');
      const rises = (xs) => xs.length >= 2 && xs.at(-1).price > xs.at(-2).price;
      const falls = (xs) => xs.length >= 2 && xs.at(-1).price < xs.at(-2).price;
      const rising = rises(highs) && rises(lows);
      const falling = falls(highs) && falls(lows);
      const bias = rising ? '上升' : falling ? '下降' : '震荡';
      const marks = [{ type: 'path', points: recent.map((p) => ({ time: p.time, price: p.price })), label: 'ZigZag', color: GOLD }];
      const lastTime = list.length ? list.at(-1).time : recent.at(-1).time;
      if (rising || falling) {
        const [a, b] = (rising ? lows : highs).slice(-2);
        const dt = Number(b.time) - Number(a.time);
        if (dt !== 0) {
          const slope = (b.price - a.price) / dt;
          marks.push({
            type: 'path', label: '趋势线', color: rising ? GREEN : RED,
            points: [{ time: a.time, price: a.price }, { time: lastTime, price: a.price + slope * (Number(lastTime) - Number(a.time)) }],
          });
        }
      }
      const trigger = rising ? highs.at(-1).price : falling ? lows.at(-1).price : null;
      const invalid = rising ? lows.at(-1).price : falling ? highs.at(-1).price : null;
      const at = recent.at(-1).time;
      if (trigger !== null) marks.push({ type: 'line', time: at, price: trigger, label: '触发', color: GOLD });
      if (invalid !== null) marks.push({ type: 'line', time: at, price: invalid, label: '失效', color: RED });
      const close = list.length ? list.at(-1).close : NaN;
      return reading('道氏', marks.slice(0, MAX_MARKS), { bias, trigger, invalid, items: [`${bias}结构`, `现价 ${priceText(close, digits)}`] });
    }

    // ---- Chan

    // Inclusion merge: a bar inside (or around) the last merged bar folds into it in the
    // direction of travel, so fractals are read on bars that each make a new high or a new low.
    function mergeBars(bars) {
      const merged = [];
      bars.forEach((b, index) => {
        const last = merged.at(-1);
        if (!last) { merged.push({ high: b.high, low: b.low, time: b.time, index, dir: 0 }); return; }
        const inside = (last.high >= b.high && last.low <= b.low) || (b.high >= last.high && b.low <= last.low);
        if (!inside) {
          merged.push({ high: b.high, low: b.low, time: b.time, index, dir: b.high >= last.high ? 1 : -1 });
        } else if (last.dir >= 0) {
          Object.assign(last, { high: Math.max(last.high, b.high), low: Math.max(last.low, b.low), dir: 1, index });
        } else {
          Object.assign(last, { high: Math.min(last.high, b.high), low: Math.min(last.low, b.low), dir: -1, index });
        }
      });
      return merged;
    }

    function fractals(merged) {
      const out = [];
      for (let j = 1; j < merged.length - 1; j++) {
        const [a, m, c] = [merged[j - 1], merged[j], merged[j + 1]];
        if (m.high > a.high && m.high > c.high) out.push({ j, kind: 'top', price: m.high, time: m.time, bar: m });
        else if (m.low < a.low && m.low < c.low) out.push({ j, kind: 'bottom', price: m.low, time: m.time, bar: m });
      }
      return out;
    }

    function strokes(marks) {
      const out = [];
      let anchor = marks[0];
      for (const f of marks.slice(1)) {
        if (f.kind === anchor.kind) {
          if (f.kind === 'top' ? f.price >= anchor.price : f.price <= anchor.price) anchor = f;
          continue;
        }
        const moved = anchor.kind === 'bottom' ? f.bar.high > anchor.bar.low : f.bar.low < anchor.bar.high;
        if (f.j - anchor.j < 4 || !moved) continue;
        out.push({ side: anchor.kind === 'bottom' ? 'buy' : 'sell', from: anchor, to: f });
        anchor = f;
      }
      return out;
    }

    function chan(bars, opts) {
      const list = Array.isArray(bars) ? bars : [];
      const empty = () => emptyReading('缠论', 'K 线不够画出笔');
      if (list.length < 15) return empty();
      const marksOf = fractals(mergeBars(list));
      const done = marksOf.length ? strokes(marksOf) : [];
      if (!done.length) return empty();
      const digits = digitsFor(list, opts);
      let hub = null;
      for (let i = 0; i + 2 < done.length; i++) {
        const three = done.slice(i, i + 3);
        const top = Math.min(...three.map((s) => Math.max(s.from.price, s.to.price)));
        const bottom = Math.max(...three.map((s) => Math.min(s.from.price, s.to.price)));
        if (top - bottom > 0) hub = { top, bottom, time: three[0].from.time };
      }
      const tail = done.slice(-4);
      const last = done.at(-1);
      const lastBar = list.at(-1);
      const marks = [
        { type: 'path', label: '笔', color: '#c4b5fd', points: [tail[0].from, ...tail.map((s) => s.to)].map((f) => ({ time: f.time, price: f.price })) },
        {
          type: 'path', label: '未确认', color: '#94a3b8', dash: true,
          points: [{ time: last.to.time, price: last.to.price }, { time: lastBar.time, price: last.side === 'buy' ? lastBar.high : lastBar.low }],
        },
      ];
      let bias = last.side === 'buy' ? '偏多' : '偏空';
      let trigger = last.to.price, invalid = last.from.price;
      let second = `已确认 ${done.length} 笔`;
      if (hub) {
        marks.push({ type: 'zone', time: hub.time, top: hub.top, bottom: hub.bottom, side: 'hub', label: NAMES.hub });
        const close = lastBar.close;
        bias = close > hub.top ? '离开向上' : close < hub.bottom ? '离开向下' : '中枢内';
        trigger = hub.top;
        invalid = hub.bottom;
        second = `${NAMES.hub} ${priceText(hub.bottom, digits)}–${priceText(hub.top, digits)}`;
      }
      return reading('缠论', marks.slice(0, MAX_MARKS), { bias, trigger, invalid, items: [bias, second] });
    }

    return Object.freeze({ pick, swings, smc, dow, chan });
  };

  if (ZOLT.structure) return;
  if (typeof ZOLT.define === 'function') ZOLT.define('structure', ['priceSpec', 'chart'], build);
  else ZOLT.structure = build();
})(typeof self !== 'undefined' ? self : globalThis);
