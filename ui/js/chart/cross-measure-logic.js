// ui/js/chart/cross-measure-logic.js: ZOLT.crossMeasureLogic, the cross measure's arithmetic: the reading
// between two points (bars, points, price difference and their texts), whether a finished drag is
// kept, and where the reading plate goes. Plain functions over plain data.
(function (root) {
  'use strict';
  root.ZOLT.define('crossMeasureLogic', [], () => {
    const UP = '#3ddc97', DOWN = '#ff6b78';
    const PLATE = Object.freeze({ minWidth: 168, height: 78, gap: 14, pad: 8, edge: 4 });

    const has = (s, marks) => marks.some((m) => s.includes(m));
    // The price step by symbol name, for a symbol the price terms do not know.
    function tickFor(symbol) {
      const s = String(symbol ?? '').toUpperCase();
      if (s.includes('JPY')) return 0.001;
      if (has(s, ['XAU', 'GOLD'])) return 0.01;
      if (has(s, ['XAG', 'SILVER'])) return 0.001;
      if (has(s, ['BTC', 'ETH', 'SOL', 'XRP', 'US30', 'US500', 'NAS', 'SPX', 'DAX', 'GER', 'UK100', 'JP225'])) return 0.1;
      return 0.00001;
    }
    const decimalsOf = (tick) => Math.max(0, Math.round(-Math.log10(tick)));

    // terms: {points(diff, symbol), digits(symbol)} from the price terms, or null for the name table.
    function reading(a, b, symbol, terms) {
      const la = a && a.logical, lb = b && b.logical;
      const bars = Number.isFinite(la) && Number.isFinite(lb) ? Math.abs(Math.round(lb - la)) : 0;
      const diff = Number(b.price) - Number(a.price);
      const tick = tickFor(symbol);
      const points = terms ? Number(terms.points(diff, symbol)) || 0 : Math.round(diff / tick);
      const digits = terms ? terms.digits(symbol) : decimalsOf(tick);
      const sign = points > 0 || (points === 0 && diff > 0) ? '+' : points < 0 || diff < 0 ? '-' : '';
      const abs = Math.abs(diff).toFixed(digits);
      return {
        bars, diff, points,
        color: diff >= 0 ? UP : DOWN,
        kicker: `${bars} 根`,
        face: (points === 0 ? '' : sign) + Math.abs(points),
        sub: (Number(abs) === 0 ? '' : sign) + abs,
      };
    }

    // A finished drag is kept when its ends differ in bar or in price.
    function keeps(a, b) {
      if (!a || !b) return false;
      return a.logical !== b.logical || a.price !== b.price;
    }

    // The plate's box beside point b (bx, by): right of it, or left when it would pass the plot's
    // right edge; never past the plot's left edge, and inside the plot vertically.
    // plot: {right, bottom} in canvas pixels (the price and time scales excluded).
    function plateBox(bx, by, textWidth, plot) {
      const width = Math.max(PLATE.minWidth, 32 + textWidth + 10);
      const height = PLATE.height;
      let x = bx + PLATE.gap;
      if (x + width > plot.right - PLATE.edge) x = bx - PLATE.gap - width;
      x = Math.max(PLATE.pad, x);
      let y = by - height / 2;
      y = Math.min(y, plot.bottom - height - PLATE.pad);
      y = Math.max(PLATE.pad, y);
      return { x, y, width, height };
    }

    // The delete button's top-left: 23 px square centred on the guide's corner, inside the canvas.
    function closeBox(cx, cy, canvasW, canvasH, size = 23) {
      const clamp = (v, max) => Math.min(Math.max(0, v), Math.max(0, max));
      return { x: clamp(cx - size / 2, canvasW - size), y: clamp(cy - size / 2, canvasH - size), size };
    }

    return Object.freeze({ UP, DOWN, PLATE, tickFor, reading, keeps, plateBox, closeBox });
  });
})(typeof self !== 'undefined' ? self : globalThis);
