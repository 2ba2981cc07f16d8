// SMC kill zone: the market-structure signal, taken only inside a local-time session window.
// One position at a time on the signal timeframe, built on the single-trade library (ST).
(function (root) {
  'use strict';
  var ST = root.ST;

  root.__ZOLT_EA__ = ST.createSingleTradeEa({
    title: 'SMC Kill Zone',
    tag: 'SMC Kill Zone',
    sessionFilter: function (api) {
      return ST.inWallWindow(api.inputs.SessionStart, api.inputs.SessionEnd);
    },
    onSignal: function (api, bars) {
      var s = ST.detectStructure(bars, ST.input(api, 'SwingLen', 5));
      return s && s.side;
    }
  });
})(typeof self !== 'undefined' ? self : window);
