// SMC market structure: trades a break of structure (BOS) or a change of character (CHoCH) of the last swings.
// One position at a time on the signal timeframe, built on the single-trade library (ST).
(function (root) {
  'use strict';
  var ST = root.ST;

  root.__ZOLT_EA__ = ST.createSingleTradeEa({
    title: 'SMC 结构突破',
    tag: 'SMC Market Structure',
    onSignal: function (api, bars) {
      var s = ST.detectStructure(bars, ST.input(api, 'SwingLen', 5));
      return s && s.side;
    }
  });
})(typeof self !== 'undefined' ? self : window);
