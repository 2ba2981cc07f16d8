// SMC liquidity sweep: a bar that runs past the last swing and closes back inside trades the reversal.
// One position at a time on the signal timeframe, built on the single-trade library (ST).
(function (root) {
  'use strict';
  var ST = root.ST;

  root.__ZOLT_EA__ = ST.createSingleTradeEa({
    title: 'SMC 流动性扫单',
    tag: 'SMC Liquidity Sweep',
    onSignal: function (api, bars) {
      var s = ST.detectLiquiditySweep(bars, ST.input(api, 'SwingLen', 5));
      return s && s.side;
    }
  });
})(typeof self !== 'undefined' ? self : window);
