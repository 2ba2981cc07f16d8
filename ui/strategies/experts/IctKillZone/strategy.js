// ICT kill zone: a liquidity sweep, else a market-structure signal, only inside a local-time session window.
// One position at a time on the signal timeframe, built on the single-trade library (ST).
(function (root) {
  'use strict';
  var ST = root.ST;

  root.__ZOLT_EA__ = ST.createSingleTradeEa({
    title: 'ICT Kill Zone 组合',
    tag: 'ICT Kill Zone',
    sessionFilter: function (api) {
      return ST.inWallWindow(api.inputs.SessionStart, api.inputs.SessionEnd);
    },
    onSignal: function (api, bars) {
      var len = ST.input(api, 'SwingLen', 5);
      var s = ST.detectLiquiditySweep(bars, len) || ST.detectStructure(bars, len);
      return s && s.side;
    }
  });
})(typeof self !== 'undefined' ? self : window);
