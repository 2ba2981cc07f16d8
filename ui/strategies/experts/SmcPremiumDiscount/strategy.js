// SMC premium/discount: a structure buy taken only in the discount half of the swing range, a sell only in the premium half.
// One position at a time on the signal timeframe, built on the single-trade library (ST).
(function (root) {
  'use strict';
  var ST = root.ST;

  root.__ZOLT_EA__ = ST.createSingleTradeEa({
    title: 'SMC 溢价折价区',
    tag: 'SMC Premium Discount',
    onSignal: function (api, bars) {
      var s = ST.detectPremiumDiscount(bars, ST.input(api, 'SwingLen', 8));
      return s && s.side;
    }
  });
})(typeof self !== 'undefined' ? self : window);
