// Turtle breakout: a close beyond the Donchian channel of the previous bars trades the breakout.
// One position at a time on the signal timeframe, built on the single-trade library (ST).
(function (root) {
  'use strict';
  var ST = root.ST;

  root.__ZOLT_EA__ = ST.createSingleTradeEa({
    title: '海龟 Donchian 突破',
    tag: 'Turtle Donchian',
    onSignal: function (api, bars) {
      var d = ST.donchian(bars, ST.input(api, 'EntryPeriod', 20));
      if (!d) return null;
      var close = bars[bars.length - 1].close;
      if (close > d.high) return 'buy';
      if (close < d.low) return 'sell';
      return null;
    }
  });
})(typeof self !== 'undefined' ? self : window);
