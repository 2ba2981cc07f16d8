// SMC lite: structure and fair value gap agreeing, else premium/discount, else the structure alone.
// One position at a time on the signal timeframe, built on the single-trade library (ST).
(function (root) {
  'use strict';
  var ST = root.ST;

  root.__ZOLT_EA__ = ST.createSingleTradeEa({
    title: 'SMC Lite 组合',
    tag: 'SMC Lite',
    onSignal: function (api, bars) {
      var s = ST.smcLiteSignal(bars, ST.input(api, 'SwingLen', 5));
      return s && s.side;
    }
  });
})(typeof self !== 'undefined' ? self : window);
