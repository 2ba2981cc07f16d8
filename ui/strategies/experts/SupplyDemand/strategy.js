// Supply and demand: a base bar followed by a run of rising (falling) closes, with price back in the base, buys (sells).
// One position at a time on the signal timeframe, built on the single-trade library (ST).
(function (root) {
  'use strict';
  var ST = root.ST;

  root.__ZOLT_EA__ = ST.createSingleTradeEa({
    title: '供需区 Supply Demand',
    tag: 'Supply Demand',
    onSignal: function (api, bars) {
      var z = ST.detectSupplyDemand(bars, ST.input(api, 'MinMove', 3));
      return z && z.side;
    }
  });
})(typeof self !== 'undefined' ? self : window);
