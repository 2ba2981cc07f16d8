// Wyckoff spring (and upthrust): a false break of the range that closes back inside and is followed through.
// One position at a time on the signal timeframe, built on the single-trade library (ST).
(function (root) {
  'use strict';
  var ST = root.ST;

  root.__ZOLT_EA__ = ST.createSingleTradeEa({
    title: 'Wyckoff 弹簧',
    tag: 'Wyckoff Spring',
    onSignal: function (api, bars) {
      var s = ST.detectWyckoffSpring(bars, ST.input(api, 'RangePeriod', 20));
      return s && s.side;
    }
  });
})(typeof self !== 'undefined' ? self : window);
