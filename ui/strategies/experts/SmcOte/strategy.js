// SMC optimal trade entry: a structure signal taken only in the 62%-79% retracement of the swing range.
// One position at a time on the signal timeframe, built on the single-trade library (ST).
(function (root) {
  'use strict';
  var ST = root.ST;

  root.__ZOLT_EA__ = ST.createSingleTradeEa({
    title: 'SMC OTE 最优入场',
    tag: 'SMC OTE',
    onSignal: function (api, bars) {
      var s = ST.detectOte(bars, ST.input(api, 'SwingLen', 8));
      return s && s.side;
    }
  });
})(typeof self !== 'undefined' ? self : window);
