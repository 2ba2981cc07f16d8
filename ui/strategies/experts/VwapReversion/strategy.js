// VWAP mean reversion: a close far below the VWAP of the last bars buys, far above sells.
// One position at a time on the signal timeframe, built on the single-trade library (ST).
(function (root) {
  'use strict';
  var ST = root.ST;

  root.__ZOLT_EA__ = ST.createSingleTradeEa({
    title: 'VWAP 均值回归',
    tag: 'VWAP Reversion',
    onSignal: function (api, bars) {
      var n = ST.input(api, 'VwapBars', 50);
      if (!(n > 0) || bars.length < n) return null;
      var vwap = ST.vwapApprox(bars.slice(-n));
      if (!(vwap > 0)) return null;
      var dev = ST.ptDelta(api.ctx.symbol, ST.input(api, 'DevPoints', 300));
      var close = bars[bars.length - 1].close;
      if (close < vwap - dev) return 'buy';
      if (close > vwap + dev) return 'sell';
      return null;
    }
  });
})(typeof self !== 'undefined' ? self : window);
