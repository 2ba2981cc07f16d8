// ui/js/chart/channel-draw-logic.js: ZOLT.channelDrawLogic, the parallel channel's geometry: the base line
// through two points, the fitted parallel border, what a press hits, how a drag moves a channel,
// and the list of at most eight channels. Points are {logical, price}; pixels come from a project
// function (logical, price) -> {x, y} so the rules run without a chart.
(function (root) {
  'use strict';
  root.ZOLT.define('channelDrawLogic', [], () => {
    const MAX_CHANNELS = 8;
    const SLOP = Object.freeze({ disc: 10, end: 8, border: 7, base: 7, discLift: 16 });
    const CREATE = Object.freeze({ minPixels: 6, minBars: 0.4 });

    // The base line's price at logical index x.
    function basePrice(ch, x) {
      const { a, b } = ch;
      if (Math.abs(b.logical - a.logical) <= 1e-6) return a.price;
      return a.price + ((b.price - a.price) / (b.logical - a.logical)) * (x - a.logical);
    }

    // The offset of the far border: the bar of the stretch farthest from the base line (high then
    // low of each bar; the first wins a tie); a stretch without deviation gets a visible fallback.
    function fitOffset(candles, a, b) {
      const n = Array.isArray(candles) ? candles.length : 0;
      let best = 0;
      const from = Math.max(0, Math.round(Math.min(a.logical, b.logical)));
      const to = Math.min(n - 1, Math.round(Math.max(a.logical, b.logical)));
      for (let i = from; i <= to; i += 1) {
        const base = basePrice({ a, b }, i);
        for (const v of [Number(candles[i].high) - base, Number(candles[i].low) - base]) {
          if (Number.isFinite(v) && Math.abs(v) > Math.abs(best)) best = v;
        }
      }
      if (best !== 0) return best;
      return Math.max(Math.abs(b.price - a.price) * 0.25, Math.abs(a.price) * 0.002);
    }

    // Distance from p to the segment p1-p2, in pixels.
    function segmentDistance(p, p1, p2) {
      const dx = p2.x - p1.x, dy = p2.y - p1.y;
      const len2 = dx * dx + dy * dy;
      const t = len2 > 0 ? Math.min(1, Math.max(0, ((p.x - p1.x) * dx + (p.y - p1.y) * dy) / len2)) : 0;
      return Math.hypot(p.x - (p1.x + t * dx), p.y - (p1.y + t * dy));
    }

    const valid = (q) => q && Number.isFinite(q.x) && Number.isFinite(q.y);

    // What a press at pixel `at` hits: {index, part} with part 'delete', 'a', 'b', 'width' or
    // 'shift', the newest channel first and in that order within a channel; null for no hit.
    function hitTest(channels, at, project, { withDelete = true } = {}) {
      for (let i = channels.length - 1; i >= 0; i -= 1) {
        const ch = channels[i];
        const pa = project(ch.a.logical, ch.a.price);
        const pb = project(ch.b.logical, ch.b.price);
        if (!valid(pa) || !valid(pb)) continue;
        if (withDelete && Math.hypot(at.x - pa.x, at.y - (pa.y - SLOP.discLift)) <= SLOP.disc) return { index: i, part: 'delete' };
        if (Math.hypot(at.x - pa.x, at.y - pa.y) <= SLOP.end) return { index: i, part: 'a' };
        if (Math.hypot(at.x - pb.x, at.y - pb.y) <= SLOP.end) return { index: i, part: 'b' };
        const fa = project(ch.a.logical, ch.a.price + ch.offset);
        const fb = project(ch.b.logical, ch.b.price + ch.offset);
        if (valid(fa) && valid(fb) && segmentDistance(at, fa, fb) <= SLOP.border) return { index: i, part: 'width' };
        if (segmentDistance(at, pa, pb) <= SLOP.base) return { index: i, part: 'shift' };
      }
      return null;
    }

    // The channel a drag leaves at pointer point `p` ({logical, price}); `start` is the channel and
    // pointer at the press. candles are needed while creating (the border is fitted again).
    function dragTo(part, start, p, candles) {
      const ch = start.channel;
      switch (part) {
        case 'create': {
          const a = ch.a, b = { logical: p.logical, price: p.price };
          return { a, b, offset: fitOffset(candles, a, b) };
        }
        case 'a': return { ...ch, a: { logical: p.logical, price: p.price } };
        case 'b': return { ...ch, b: { logical: p.logical, price: p.price } };
        case 'width': return { ...ch, offset: p.price - basePrice(ch, p.logical) };
        case 'shift': {
          const d = p.price - start.price;
          return { ...ch, a: { ...ch.a, price: ch.a.price + d }, b: { ...ch.b, price: ch.b.price + d } };
        }
        default: return ch;
      }
    }

    // A creation becomes a channel when the pointer travelled far enough over enough bars.
    function keepsCreation(ch, pixels) {
      return pixels > CREATE.minPixels && Math.abs(ch.b.logical - ch.a.logical) > CREATE.minBars;
    }

    // The list with one more channel: a ninth drops the oldest.
    function added(list, ch) {
      const next = [...list, ch];
      return next.length > MAX_CHANNELS ? next.slice(next.length - MAX_CHANNELS) : next;
    }

    return Object.freeze({ MAX_CHANNELS, SLOP, basePrice, fitOffset, segmentDistance, hitTest, dragTo, keepsCreation, added });
  });
})(typeof self !== 'undefined' ? self : globalThis);
