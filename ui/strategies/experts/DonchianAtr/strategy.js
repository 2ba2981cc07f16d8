// Donchian breakout that trades only when the ATR shows enough movement.
// One position at a time on the signal timeframe, built on the single-trade library (ST).
(function (root) {
  'use strict';
  var ST = root.ST;

  root.__ZOLT_EA__ = ST.createSingleTradeEa({
    title: 'Donchian + ATR 过滤',
    tag: 'Donchian ATR',
    onSignal: function (api, bars) {
      var d = ST.donchian(bars, ST.input(api, 'EntryPeriod', 20));
      if (!d) return null;
      var a = ST.atr(bars, ST.input(api, 'AtrPeriod', 14));
      if (!(a > 0) || a < ST.ptDelta(api.ctx.symbol, ST.input(api, 'MinAtrPoints', 100))) return null;
      var close = bars[bars.length - 1].close;
      if (close > d.high) return 'buy';
      if (close < d.low) return 'sell';
      return null;
    }
  });
})(typeof self !== 'undefined' ? self : window);
