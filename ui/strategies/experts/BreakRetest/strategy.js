// Break and retest: a close beyond the range, then a bar that touches the broken level and closes on the far side.
// One position at a time on the signal timeframe, built on the single-trade library (ST).
(function (root) {
  'use strict';
  var ST = root.ST;

  root.__ZOLT_EA__ = ST.createSingleTradeEa({
    title: '突破回测 Break Retest',
    tag: 'Break Retest',
    onSignal: function (api, bars) {
      var s = ST.detectBreakRetest(bars, ST.input(api, 'BreakPeriod', 20));
      return s && s.side;
    }
  });
})(typeof self !== 'undefined' ? self : window);
