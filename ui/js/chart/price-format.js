// ui/js/chart/price-format.js: ZOLT.chartPrice, how the chart writes prices: the price axis format,
// the quote board's digits, pip sizes, the headline change and the volume colours of a style.
// Pure logic; the broker's own digits come in through the callers (the price terms).
(function (root) {
  'use strict';
  root.ZOLT.define('chartPrice', [], (ZOLT) => {
    const VOLUME_UP = 'rgba(38,166,154,0.45)';
    const VOLUME_DOWN = 'rgba(239,83,80,0.45)';
    const has = (sym, marks) => marks.some((m) => sym.includes(m));
    const upper = (s) => String(s ?? '').toUpperCase();

    // Axis digits when the broker's are unknown.
    function axisDigitsFallback(symbol, price) {
      const s = upper(symbol);
      if (s.includes('JPY')) return 3;
      if (has(s, ['XAU', 'GOLD', 'XAG', 'SILVER', 'BTC', 'ETH', 'US30', 'US500', 'NAS'])) return 2;
      const p = Number(price);
      return p < 10 ? 5 : p < 1000 ? 3 : 2;
    }

    // The series' price format: {type 'price', precision, minMove}.
    function axisFormat(symbol, price, brokerDigits) {
      const given = Number(brokerDigits);
      let d = Number.isFinite(given) && brokerDigits !== null && brokerDigits !== undefined ? given : axisDigitsFallback(symbol, price);
      d = Math.min(8, Math.max(0, Math.floor(d)));
      return { type: 'price', precision: d, minMove: d === 0 ? 1 : Number((10 ** -d).toFixed(d)) };
    }

    // Digits of the quote board and the headline.
    function boardDigits(symbol, price, brokerDigits) {
      const given = Number(brokerDigits);
      if (Number.isFinite(given) && brokerDigits !== null && brokerDigits !== undefined) return Math.min(8, Math.max(0, Math.floor(given)));
      const s = upper(symbol);
      if (s.includes('JPY')) return 3;
      if (s.includes('XAU') || s.includes('GOLD')) return 2;
      return Number(price) > 10 ? 2 : 5;
    }

    const formatPrice = (value, digits) => (Number.isFinite(Number(value)) ? Number(value).toFixed(digits) : '—');

    // The pip: the price terms' pip when positive, else 0.01 for XAU, XAG and JPY names, else 0.0001.
    function pipSize(symbol, termsPip) {
      const p = Number(termsPip);
      if (p > 0) return p;
      return has(upper(symbol), ['XAU', 'XAG', 'JPY']) ? 0.01 : 0.0001;
    }

    // The headline change: "+1.25 (+0.05%)"; a negative change carries its own minus.
    function headlineChange(last, prevClose, digits) {
      const change = prevClose > 0 ? last - prevClose : 0;
      const pct = prevClose > 0 ? (change / prevClose) * 100 : 0;
      const sign = (v) => (v >= 0 ? '+' : '');
      return `${sign(change)}${change.toFixed(digits)} (${sign(pct)}${pct.toFixed(2)}%)`;
    }

    // rgba(r,g,b,0.45) of a six-digit hex colour, else the fallback.
    function volumeColor(hex, fallback) {
      const m = /^#?([0-9a-f]{6})$/i.exec(String(hex ?? '').trim());
      if (!m) return fallback;
      const n = parseInt(m[1], 16);
      return `rgba(${(n >> 16) & 255},${(n >> 8) & 255},${n & 255},0.45)`;
    }
    const volumeColors = (style) => ({
      up: volumeColor(style?.up, VOLUME_UP), down: volumeColor(style?.down, VOLUME_DOWN),
    });

    // The candle series' format for a symbol at its last price: the broker's digits when the price
    // terms know them (read at call time: they load after this script), else the name's fallback.
    function seriesFormat(symbol, last) {
      let d = null;
      try { d = ZOLT.priceSpec.priceDigits(symbol, last); } catch (e) { d = null; }
      return axisFormat(symbol, last, Number.isFinite(Number(d)) ? d : null);
    }

    return Object.freeze({ axisDigitsFallback, axisFormat, seriesFormat, boardDigits, formatPrice, pipSize, headlineChange, volumeColor, volumeColors });
  });
})(typeof self !== 'undefined' ? self : globalThis);
