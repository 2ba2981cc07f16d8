// ui/js/trading/sltp-math.js: ZOLT.sltpMath, one side's book of a symbol (lots, average price) and
// the stop-loss or take-profit level set on that average from pips, a price or an amount of money,
// with the checks that keep a stop on the losing side and a target on the winning one.
(function (root) {
  'use strict';
  root.ZOLT.define('sltpMath', [], () => {
    const upper = (s) => String(s ?? '').trim().toUpperCase();
    const base = (s) => upper(s).split(/[.#]/)[0];
    const finite = (v) => (typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN);

    // {vol, avg, n} of the positions of `symbol` (same name or same base) on `side`.
    function book(positions, symbol, side) {
      const want = base(symbol);
      let vol = 0, weighted = 0, n = 0;
      for (const p of Array.isArray(positions) ? positions : []) {
        if (!p || !want || base(p.symbol) !== want) continue;
        if (String(p.type ?? p.side ?? '').toLowerCase().includes('sell') !== (side === 'sell')) continue;
        const v = finite(p.volume), price = finite(p.openPrice);
        if (!(v > 0) || !(price > 0)) continue;
        vol += v; weighted += price * v; n += 1;
      }
      return { vol: Math.round(vol * 100) / 100, avg: vol > 0 ? weighted / vol : 0, n };
    }

    // The level for `kind` (sl|tp) on `side` from an input: mode pips (value × pip away), price
    // (the value itself) or money (value ÷ (dpl × vol) away). NaN when the input is not > 0.
    function levelFrom({ kind, side, mode, value, avg, pip, dpl, vol }) {
      const v = finite(value);
      if (!(v > 0)) return NaN;
      if (mode === 'price') return v;
      let distance;
      if (mode === 'money') {
        if (!(dpl > 0) || !(vol > 0)) return NaN;
        distance = v / (dpl * vol);
      } else {
        distance = v * (pip > 0 ? pip : 0.0001);
      }
      const losing = kind === 'sl';
      const below = side === 'buy' ? losing : !losing;
      return below ? avg - distance : avg + distance;
    }

    // Why the level cannot be set, or null.
    function problem({ kind, side, level, avg, vol, mode }) {
      if (!(vol > 0)) return side === 'buy' ? '这一侧没有多单' : '这一侧没有空单';
      if (!(level > 0) || !Number.isFinite(level)) return mode === 'money' ? '请填大于 0 的金额' : '请填大于 0 的数';
      if (side === 'buy' && kind === 'sl' && !(level < avg)) return '多单止损要低于均价';
      if (side === 'buy' && kind === 'tp' && !(level > avg)) return '多单止盈要高于均价';
      if (side === 'sell' && kind === 'sl' && !(level > avg)) return '空单止损要高于均价';
      if (side === 'sell' && kind === 'tp' && !(level < avg)) return '空单止盈要低于均价';
      return null;
    }

    // {pips, money, label} of a valid level.
    function preview({ kind, level, avg, pip, dpl, vol }) {
      const gap = Math.abs(level - avg);
      return {
        pips: Math.round((gap / (pip > 0 ? pip : 0.0001)) * 10) / 10,
        money: Math.round(gap * dpl * vol * 100) / 100,
        label: kind === 'sl' ? '约亏损' : '约盈利',
      };
    }

    return Object.freeze({ book, levelFrom, problem, preview });
  });
})(typeof self !== 'undefined' ? self : globalThis);
