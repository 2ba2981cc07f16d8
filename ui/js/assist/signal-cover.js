// ui/js/assist/signal-cover.js: ZOLT.signalCover and window.signalCover, the cover picture of an AI signal
// card: recent candles, a projection towards the take profit and the SL / entry / TP levels as an
// SVG text. The picture is built from numbers and fixed labels only, so no text of the signal can
// reach the markup; the card shows it as an image.
(function (root) {
  'use strict';
  const member = root.ZOLT.define('signalCover', [], (ZOLT, global) => {
    const W = 640;
    const H = 224;
    const PLOT = Object.freeze({ left: 12, right: 468, top: 16, bottom: 208 });
    const HISTORY = 24;
    const MIN_BARS = 8;
    const PROJECTED = 8;
    const TAG_GAP = 26;
    const COLOR = Object.freeze({ bg: '#07140f', up: '#3dff9a', down: '#ff5d73', gold: '#f5c16c', sl: '#ff5d73', tp: '#3dff9a', entry: '#ffffff' });
    // Steps of the synthetic history, in units of a fourteenth of the stop distance.
    const DRIFT = Object.freeze([2.2, -1.3, 3.1, -2.6, 1.0, 1.9, -3.8, 1.5, 2.7, -0.8, -2.2, 3.4,
      -1.7, 1.2, -2.9, 2.2, 0.8, -1.5, 2.4, -3.3, 1.7, -0.5, 1.5, -1.0]);
    // Progress paths of the projection, as fractions of the way from the entry to the take profit.
    const PATHS = Object.freeze([
      Object.freeze([-0.10, 0.06, 0.18, 0.12, 0.36, 0.52, 0.71, 0.93]),
      Object.freeze([0.08, -0.06, 0.16, 0.31, 0.24, 0.49, 0.67, 0.96]),
      Object.freeze([-0.05, -0.15, 0.02, 0.21, 0.38, 0.33, 0.61, 0.90]),
      Object.freeze([0.12, 0.23, 0.10, 0.29, 0.46, 0.58, 0.53, 0.88]),
    ]);

    // ---- numbers read from a signal

    // A price from a number or a number text (thousands commas allowed); values not above 0 are missing.
    function priceOf(value) {
      if (value === null || value === undefined || value === '' || typeof value === 'boolean') return NaN;
      const n = typeof value === 'number' ? value : Number(String(value).replace(/,/g, '').trim());
      return Number.isFinite(n) && n > 0 ? n : NaN;
    }

    const NUMBER = '([0-9][0-9,]*(?:\\.[0-9]+)?)';
    const DESC_WORDS = Object.freeze({
      entry: new RegExp('入场价?\\s*[:：]?\\s*' + NUMBER),
      sl: new RegExp('止损价?\\s*[:：]?\\s*' + NUMBER),
      tp: new RegExp('目标价?\\s*[:：]?\\s*' + NUMBER),
    });

    // The description's number after 入场价 / 止损 / 目标价 (or 目标), as its text, or ''.
    function descPriceText(desc, which) {
      const m = DESC_WORDS[which].exec(String(desc ?? ''));
      return m ? m[1] : '';
    }

    // {entry, sl, tp, entryText}: from entryNum, entry or the description's 入场价; slNum, sl or
    // 止损; tpNum, tp or 目标价. Missing prices are NaN; entryText is the text the entry came from.
    function signalPrices(sig) {
      const s = sig && typeof sig === 'object' ? sig : {};
      const pick = (num, field, word) => {
        for (const v of [s[num], s[field], descPriceText(s.desc, word)]) {
          const p = priceOf(v);
          if (p > 0) return { price: p, text: String(v).replace(/,/g, '').trim() };
        }
        return { price: NaN, text: '' };
      };
      const entry = pick('entryNum', 'entry', 'entry');
      return { entry: entry.price, sl: pick('slNum', 'sl', 'sl').price, tp: pick('tpNum', 'tp', 'tp').price, entryText: entry.text };
    }

    // Decimals of a number text ("2350.50" -> 2), at most 8.
    function decimalsOf(text) {
      const m = /\.(\d+)/.exec(String(text ?? ''));
      return m ? Math.min(8, m[1].length) : 0;
    }

    // A bar as {o, h, l, c} from [o, h, l, c] or {o, h, l, c}; null when a value is missing or the
    // high and low do not hold the body.
    function barOf(b) {
      const v = Array.isArray(b) ? b : b && typeof b === 'object' ? [b.o, b.h, b.l, b.c] : null;
      if (!v) return null;
      const [o, h, l, c] = v.map(Number);
      if (![o, h, l, c].every((x) => Number.isFinite(x) && x > 0)) return null;
      if (h < Math.max(o, c) || l > Math.min(o, c)) return null;
      return { o, h, l, c };
    }

    const charSum = (text) => { let sum = 0; const s = String(text ?? ''); for (let i = 0; i < s.length; i++) sum += s.charCodeAt(i); return sum; };
    function hashOf(text) {
      let h = 0;
      const s = String(text ?? '');
      for (let i = 0; i < s.length; i++) h = (h + s.charCodeAt(i) * (i + 3)) % 1000003;
      return h;
    }

    // Twenty-four bars from the drift pattern, rotated by the symbol, ending at `end`.
    function syntheticBars(symbol, end, unit) {
      const shift = charSum(symbol) % DRIFT.length;
      const steps = [];
      for (let i = 0; i < HISTORY; i++) steps.push(DRIFT[(i + shift) % DRIFT.length] * unit);
      let close = end - steps.reduce((a, b) => a + b, 0);
      const bars = [];
      for (let i = 0; i < HISTORY; i++) {
        const o = close;
        const c = o + steps[i];
        const wick = unit * (0.35 + ((i + shift) % 3) * 0.2);
        bars.push({ o, c, h: Math.max(o, c) + wick, l: Math.min(o, c) - wick * 0.8 });
        close = c;
      }
      return bars;
    }

    // ---- geometry

    // Everything the picture draws, as numbers: null when the signal lacks entry, SL or TP.
    function coverGeometry(sig) {
      const s = sig && typeof sig === 'object' ? sig : {};
      const { entry, sl, tp, entryText } = signalPrices(s);
      if (!(entry > 0 && sl > 0 && tp > 0) || entry === tp || entry === sl) return null;
      const long = String(s.dir).toLowerCase() !== 'short';
      const stopDist = Math.abs(entry - sl);
      const tpDist = Math.abs(tp - entry);
      const usable = Array.isArray(s.bars) ? s.bars.map(barOf).filter(Boolean) : [];
      const history = usable.length >= MIN_BARS ? usable.slice(-HISTORY) : syntheticBars(s.symbol, entry, stopDist / 14.2);
      const current = priceOf(s.last) > 0 ? priceOf(s.last) : history[history.length - 1].c;

      // The projection runs from the entry towards the TP, never further back than the adverse
      // limit and never quite to the TP.
      const toward = Math.sign(tp - entry);
      const adverse = Math.min(0.18 * 0.78 * tpDist, 0.35 * stopDist);
      const lowFrac = -adverse / tpDist;
      const clampFrac = (f) => Math.min(0.96, Math.max(lowFrac, f));
      const path = PATHS[hashOf(String(s.symbol ?? '') + String(s.id ?? '')) % PATHS.length];
      const at = (f) => entry + toward * tpDist * clampFrac(f);
      const projected = [];
      let prev = 0;
      for (let i = 0; i < PROJECTED; i++) {
        const f = path[i];
        const wick = Math.abs(f - prev) * 0.35 + 0.03;
        projected.push({ o: at(prev), c: at(f), h: Math.max(at(prev + wick * toward), at(f + wick * toward), at(prev), at(f)),
          l: Math.min(at(prev - wick * toward), at(f - wick * toward), at(prev), at(f)) });
        prev = f;
      }

      let lo = Math.min(sl, tp, entry, current);
      let hi = Math.max(sl, tp, entry, current);
      for (const b of history.concat(projected)) { lo = Math.min(lo, b.l); hi = Math.max(hi, b.h); }
      const pad = (hi - lo) * 0.06 || entry * 0.001;
      lo -= pad;
      hi += pad;
      const y = (p) => PLOT.top + (hi - p) / (hi - lo) * (PLOT.bottom - PLOT.top);
      const slots = HISTORY + PROJECTED;
      const slot = (PLOT.right - PLOT.left) / slots;
      const body = slot * 0.58;
      const xOf = (i) => PLOT.left + slot * (i + 0.5);
      const candle = (b, i, gold) => ({
        x: xOf(i), w: body, yHigh: y(b.h), yLow: y(b.l), yOpen: y(b.o), yClose: y(b.c),
        color: gold ? COLOR.gold : b.c >= b.o ? COLOR.up : COLOR.down,
      });
      const lastX = xOf(history.length - 1);
      const projStart = HISTORY;

      const decimals = decimalsOf(entryText);
      const tags = spreadTags([
        { label: 'SL', price: sl, color: COLOR.sl, y: y(sl) },
        { label: '入场', price: entry, color: COLOR.entry, y: y(entry) },
        { label: 'TP', price: tp, color: COLOR.tp, y: y(tp) },
      ], TAG_GAP, 10, H - 10).map((t) => ({ ...t, text: t.label + ' ' + t.price.toFixed(decimals) }));

      const projTop = Math.min(...projected.map((b) => y(b.h)));
      return {
        width: W, height: H, background: COLOR.bg, long, decimals,
        history: history.map((b, i) => candle(b, i + (HISTORY - history.length), false)),
        projected: projected.map((b, i) => candle(b, projStart + i, true)),
        lines: [
          { y: y(sl), color: COLOR.sl, width: 1 },
          { y: y(tp), color: COLOR.tp, width: 1 },
          { y: y(entry), color: COLOR.entry, width: 1.4 },
        ],
        marker: { x: lastX, y: y(current) },
        arrow: { x: xOf(projStart) - slot * 0.5, y: y(entry), up: long },
        chip: { x: xOf(projStart) - slot * 0.5, y: Math.max(4, projTop - 30) },
        tags,
      };
    }

    // Tags sorted by height and pushed at least `gap` apart, kept between top and bottom.
    function spreadTags(tags, gap, top, bottom) {
      const out = tags.map((t) => ({ ...t })).sort((a, b) => a.y - b.y);
      for (let i = 0; i < out.length; i++) {
        out[i].y = Math.max(out[i].y, top, i ? out[i - 1].y + gap : top);
      }
      for (let i = out.length - 1; i >= 0; i--) {
        out[i].y = Math.min(out[i].y, bottom, i < out.length - 1 ? out[i + 1].y - gap : bottom);
      }
      return out;
    }

    // ---- the SVG text

    const n1 = (v) => (Math.round(v * 10) / 10).toFixed(1);

    function candleSvg(c) {
      const top = Math.min(c.yOpen, c.yClose);
      const height = Math.max(1, Math.abs(c.yOpen - c.yClose));
      return `<line x1="${n1(c.x)}" y1="${n1(c.yHigh)}" x2="${n1(c.x)}" y2="${n1(c.yLow)}" stroke="${c.color}" stroke-width="1"/>`
        + `<rect x="${n1(c.x - c.w / 2)}" y="${n1(top)}" width="${n1(c.w)}" height="${n1(height)}" fill="${c.color}"/>`;
    }

    function coverSvgOf(g) {
      const parts = [`<svg xmlns="http://www.w3.org/2000/svg" width="${g.width}" height="${g.height}" viewBox="0 0 ${g.width} ${g.height}">`,
        `<rect x="0" y="0" width="${g.width}" height="${g.height}" fill="${g.background}"/>`];
      for (const l of g.lines) {
        parts.push(`<line x1="${PLOT.left}" y1="${n1(l.y)}" x2="${W - 8}" y2="${n1(l.y)}" stroke="${l.color}" stroke-width="${l.width}" stroke-dasharray="6 4" opacity="0.85"/>`);
      }
      for (const c of g.history) parts.push(candleSvg(c));
      for (const c of g.projected) parts.push(candleSvg(c));
      const a = g.arrow;
      const tipY = a.up ? a.y - 16 : a.y + 16;
      const baseY = a.up ? a.y - 4 : a.y + 4;
      parts.push(`<polygon points="${n1(a.x)},${n1(tipY)} ${n1(a.x - 6)},${n1(baseY)} ${n1(a.x + 6)},${n1(baseY)}" fill="${a.up ? COLOR.up : COLOR.down}"/>`);
      parts.push(`<circle cx="${n1(g.marker.x)}" cy="${n1(g.marker.y)}" r="4" fill="#ffffff" stroke="${COLOR.bg}" stroke-width="2"/>`);
      parts.push(`<rect x="${n1(g.chip.x)}" y="${n1(g.chip.y)}" width="88" height="24" rx="12" fill="${COLOR.gold}" opacity="0.9"/>`
        + `<text x="${n1(g.chip.x + 44)}" y="${n1(g.chip.y + 17)}" font-size="15" text-anchor="middle" fill="${COLOR.bg}" font-family="sans-serif">推演行情</text>`);
      for (const t of g.tags) {
        parts.push(`<text x="${W - 8}" y="${n1(t.y + 6)}" font-size="18" font-weight="bold" text-anchor="end" fill="${t.color}" font-family="monospace">${t.text}</text>`);
      }
      parts.push('</svg>');
      return parts.join('');
    }

    // The cover of a signal as SVG text, or '' when it cannot be drawn.
    function coverSvg(sig) {
      try {
        const g = coverGeometry(sig);
        return g ? coverSvgOf(g) : '';
      } catch (e) {
        return '';
      }
    }

    // The cover is drawn again only when something it shows changed.
    const cache = new WeakMap();
    function cacheKey(s) {
      return JSON.stringify([s.id, s.last, s.now, s.entryNum ?? s.entry, s.slNum ?? s.sl, s.tpNum ?? s.tp, s.rr, s.bars, s.desc, s.dir]);
    }
    function signalCover(sig) {
      if (!sig || typeof sig !== 'object') return '';
      let key;
      try { key = cacheKey(sig); } catch (e) { return ''; }
      const hit = cache.get(sig);
      if (hit && hit.key === key) return hit.svg;
      const svg = coverSvg(sig);
      cache.set(sig, { key, svg });
      return svg;
    }

    // The cover as an image address for an <img>.
    const coverUrl = (svg) => (svg ? 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(svg) : '');

    return Object.freeze({
      signalCover, coverSvg, coverGeometry, coverUrl, signalPrices, descPriceText, priceOf, decimalsOf, barOf, spreadTags,
      SIZE: Object.freeze({ width: W, height: H }),
    });
  });
  if (member) root.signalCover = member.signalCover;
})(typeof self !== 'undefined' ? self : globalThis);
