// SMC order block: the last opposite bar before an impulsive bar; trades its side when price is back inside it.
// One position at a time on the signal timeframe, built on the single-trade library (ST).
(function (root) {
  'use strict';
  var ST = root.ST;

  root.__ZOLT_EA__ = ST.createSingleTradeEa({
    title: 'SMC 订单块 OB',
    tag: 'SMC Order Block',
    onSignal: function (api, bars) {
      var ob = ST.detectOrderBlock(bars, ST.input(api, 'Lookback', 30));
      if (!ob) return null;
      return ST.priceInZone(bars[bars.length - 1].close, ob.top, ob.bottom) ? ob.side : null;
    }
  });
})(typeof self !== 'undefined' ? self : window);
