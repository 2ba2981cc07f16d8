// ui/js/chart/chart-skin-logic.js: ZOLT.chartSkinLogic, the candle skins' geometry over plain numbers:
// the skin ids, each bar's slot and body, the sketch jitter, the neon glow by the number of bars in
// view, the FUI texts, and the dock's zoom steps. The drawing itself is ZOLT.chartSkin's.
(function (root) {
  'use strict';
  root.ZOLT.define('chartSkinLogic', [], () => {
    const SKINS = Object.freeze([
      { id: 'classic', label: '1、经典' },
      { id: 'sketch', label: '2、素描' },
      { id: 'cartoon', label: '3、软卡通' },
      { id: 'neon', label: '4、霓虹' },
      { id: 'fui', label: '5、FUI Style' },
    ]);
    const IDS = Object.freeze(SKINS.map((s) => s.id));
    const DEFAULT_SPACING = 6;
    const ZOOM_MIN = 1.5;
    const ZOOM_MAX = 32;
    const ZOOM_IN = 1.25;
    const ZOOM_OUT = 0.8;

    const normalizeSkin = (id) => (IDS.includes(id) ? id : 'classic');
    const finite = (v) => typeof v === 'number' && Number.isFinite(v);

    // The room of one bar: the distance to the next bar's coordinate, else the bar spacing.
    function slotOf(x, nextX, spacing) {
      const d = finite(x) && finite(nextX) ? nextX - x : NaN;
      if (d > 0.5) return d;
      return finite(spacing) && spacing > 0 ? spacing : DEFAULT_SPACING;
    }
    const bodyWidth = (slot) => Math.max(1.2, Math.min(0.72 * slot, 22));

    // From the open's to the close's coordinate, at least 1 px.
    function bodySpan(yOpen, yClose) {
      const top = Math.min(yOpen, yClose);
      return { top, height: Math.max(1, Math.abs(yClose - yOpen)) };
    }

    // A repeatable horizontal offset for the sketch wick, from a seed (the bar's time plus a step).
    function jitter(seed) {
      const v = Math.sin(seed * 12.9898) * 43758.5453;
      const r = v - Math.floor(v);
      return (r - 0.5) * 1.4;
    }

    const neonGlow = (visible) => (visible > 140 ? 0 : visible > 70 ? 4 : 10);
    const cartoonWick = (slot) => (slot >= 8 ? 2.2 : 1.2);
    function cartoonRadius(slot, width) {
      if (slot >= 10) return Math.min(7, width / 2);
      if (slot >= 6) return 2;
      return 0;
    }

    // The FUI figures: 2 decimals from 100 up, 3 from 10 up, else 5.
    function fuiNumber(v) {
      if (!finite(v)) return '—';
      const a = Math.abs(v);
      return v.toFixed(a >= 100 ? 2 : a >= 10 ? 3 : 5);
    }
    const fuiTexts = (lastClose, high, low) => ({ last: `LAST ${fuiNumber(lastClose)}`, range: `RNG ${fuiNumber(high - low)}` });

    // The bar indexes drawn: the visible logical range and one more bar on each side.
    function drawnRange(range, count) {
      if (!range || !finite(range.from) || !finite(range.to) || !(count > 0)) return null;
      const from = Math.max(0, Math.floor(range.from) - 1);
      const to = Math.min(count - 1, Math.ceil(range.to) + 1);
      return from <= to ? { from, to } : null;
    }

    // Every drawn bar's geometry: bars[i] = {time, open, high, low, close}; xOf(i) and yOf(price)
    // give coordinates (null or NaN when unknown); bars without coordinates are left out.
    function layout(bars, range, xOf, yOf, spacing) {
      const span = drawnRange(range, bars.length);
      if (!span) return [];
      const out = [];
      for (let i = span.from; i <= span.to; i++) {
        const b = bars[i];
        const x = xOf(i);
        if (!b || !finite(x)) continue;
        const yo = yOf(b.open), yc = yOf(b.close), yh = yOf(b.high), yl = yOf(b.low);
        if (![yo, yc, yh, yl].every(finite)) continue;
        const slot = slotOf(x, xOf(i + 1), spacing);
        const body = bodySpan(yo, yc);
        out.push({ i, time: b.time, x, slot, width: bodyWidth(slot), top: body.top, height: body.height, high: yh, low: yl, up: b.close >= b.open });
      }
      return out;
    }

    // The dock's zoom: the bar spacing (6 when unknown) times the factor, within 1.5..32.
    function zoomSpacing(current, factor) {
      const now = finite(current) && current > 0 ? current : DEFAULT_SPACING;
      return Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, now * factor));
    }

    return Object.freeze({
      SKINS, IDS, ZOOM_IN, ZOOM_OUT, normalizeSkin, slotOf, bodyWidth, bodySpan, jitter, neonGlow, cartoonWick, cartoonRadius,
      fuiNumber, fuiTexts, drawnRange, layout, zoomSpacing,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
