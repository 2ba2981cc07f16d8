// SMC breaker: the breaker/order-block reading of the last block, taken only while the close lies inside the zone it names.
// One position at a time on the signal timeframe, built on the single-trade library (ST).
(function (root) {
  'use strict';
  var ST = root.ST;

  root.__ZOLT_EA__ = ST.createSingleTradeEa({
    title: 'SMC Breaker 块',
    tag: 'SMC Breaker',
    onSignal: function (api, bars) {
      var b = ST.detectBreaker(bars, ST.input(api, 'Lookback', 40));
      if (!b) return null;
      return ST.priceInZone(bars[bars.length - 1].close, b.top, b.bottom) ? b.side : null;
    }
  });
})(typeof self !== 'undefined' ? self : window);
