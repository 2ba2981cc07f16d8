// Keltner channel reversal: a close at or under the lower band buys, at or over the upper band sells.
// One position at a time on the signal timeframe, built on the single-trade library (ST).
(function (root) {
  'use strict';
  var ST = root.ST;

  root.__ZOLT_EA__ = ST.createSingleTradeEa({
    title: 'Keltner 通道反转',
    tag: 'Keltner Reversal',
    onSignal: function (api, bars) {
      var k = ST.keltner(bars, ST.input(api, 'KeltPeriod', 20), ST.input(api, 'KeltMult', 1.5));
      // A channel of no width (no range measured) would touch every close.
      if (!k || !(k.upper > k.lower)) return null;
      var close = bars[bars.length - 1].close;
      if (close <= k.lower) return 'buy';
      if (close >= k.upper) return 'sell';
      return null;
    }
  });
})(typeof self !== 'undefined' ? self : window);
