// ui/js/chart/demo-bars.js: ZOLT.chartDemoBars, the generated bars a chart shows when it has no live
// history (no account, or every load failed). They only fill the picture: the cell marks them as
// demo and no price of theirs is ever handed on as a quote or a reference. Pure logic.
(function (root) {
  'use strict';
  root.ZOLT.define('chartDemoBars', [], () => {
    const STEP = Object.freeze({ M1: 60, M5: 300, M15: 900, M30: 1800, H4: 14400, D1: 86400 });
    const UP = 'rgba(38,166,154,0.45)';
    const DOWN = 'rgba(239,83,80,0.45)';

    // |h| of h = h × 31 + code, as a 32-bit signed integer, over the name's characters.
    function seedOf(name) {
      let h = 0;
      for (const ch of String(name ?? '')) h = (h * 31 + ch.charCodeAt(0)) | 0;
      return Math.abs(h);
    }

    // count + 1 bars, the newest opening at `nowSec` (count 120 gives 121 bars). The name is taken
    // as written: its seed and its kind (gold, forex, other) come from its own characters.
    // {candles, volumes}; `random` is injectable so tests can fix it.
    function generateMockCandles(symbol, timeframe, count = 120, nowSec = Math.floor(Date.now() / 1000), random = Math.random) {
      const sym = String(symbol ?? '');
      const seed = seedOf(sym);
      const gold = sym.includes('XAU') || sym.includes('GOLD');
      const forex = !gold && sym.length === 6 && !sym.includes('-');
      const scale = gold ? 2.5 : forex ? 0.0015 : 0.8;
      let close = gold ? 2640 + (seed % 30) : forex ? 1.08 + (seed % 100) / 10000 : 190 + (seed % 20);
      const step = STEP[String(timeframe ?? '').toUpperCase()] || 3600;
      const end = Math.floor(nowSec);
      const candles = [], volumes = [];
      for (let i = count; i >= 0; i--) {
        const drift = (Math.sin((seed + i) * 0.31) + random() * 0.5 - 0.25) * scale;
        const open = close;
        close = open + drift;
        const wick = Math.abs(drift) * 0.6;
        const time = end - i * step;
        candles.push({ time, open, high: Math.max(open, close) + wick, low: Math.min(open, close) - wick, close });
        volumes.push({ time, value: Math.floor(500 + random() * 3000), color: close >= open ? UP : DOWN });
      }
      return { candles, volumes };
    }

    return Object.freeze({ seedOf, generateMockCandles });
  });
})(typeof self !== 'undefined' ? self : globalThis);
