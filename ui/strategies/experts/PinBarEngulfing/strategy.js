// Pin bar or engulfing candle, by default only near the last swing high or low.
// One position at a time on the signal timeframe, built on the single-trade library (ST).
(function (root) {
  'use strict';
  var ST = root.ST;

  root.__ZOLT_EA__ = ST.createSingleTradeEa({
    title: 'Pin Bar / 吞没',
    tag: 'Pin Bar Engulfing',
    onSignal: function (api, bars) {
      var s = ST.detectPinEngulfing(bars, ST.input(api, 'AtSwing', 1) === 1);
      return s && s.side;
    }
  });
})(typeof self !== 'undefined' ? self : window);
