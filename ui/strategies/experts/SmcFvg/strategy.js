// SMC fair value gap: a gap between the newest bar and the bar two before it trades in the gap's direction.
// One position at a time on the signal timeframe, built on the single-trade library (ST).
(function (root) {
  'use strict';
  var ST = root.ST;

  root.__ZOLT_EA__ = ST.createSingleTradeEa({
    title: 'SMC 公允价值缺口 FVG',
    tag: 'SMC FVG',
    onSignal: function (api, bars) {
      var g = ST.detectFvg(bars);
      return g && g.side;
    }
  });
})(typeof self !== 'undefined' ? self : window);
