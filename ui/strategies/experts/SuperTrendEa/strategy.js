// SuperTrend: a close beyond the bar's mid-price plus or minus a multiple of the ATR trades that way.
// One position at a time on the signal timeframe, built on the single-trade library (ST).
(function (root) {
  'use strict';
  var ST = root.ST;

  root.__ZOLT_EA__ = ST.createSingleTradeEa({
    title: 'SuperTrend 超级趋势',
    tag: 'SuperTrend',
    onSignal: function (api, bars) {
      var s = ST.superTrendSignal(bars, ST.input(api, 'AtrPeriod', 10), ST.input(api, 'AtrMult', 3));
      return s && s.side;
    }
  });
})(typeof self !== 'undefined' ? self : window);
