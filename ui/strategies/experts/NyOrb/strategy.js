// New York opening-range breakout: a close beyond the range of the bars before it, inside the local-time trading window.
// One position at a time on the signal timeframe, built on the single-trade library (ST).
(function (root) {
  'use strict';
  var ST = root.ST;

  root.__ZOLT_EA__ = ST.createSingleTradeEa({
    title: '纽约开盘 ORB',
    tag: 'NY ORB',
    sessionFilter: function (api) {
      return ST.inWallWindow(api.inputs.TradeStart, api.inputs.TradeEnd);
    },
    onSignal: function (api, bars) {
      return ST.orbBreakout(bars, ST.input(api, 'RangeBars', 6));
    }
  });
})(typeof self !== 'undefined' ? self : window);
