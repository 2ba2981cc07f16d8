// Triple moving average: fast over slow EMA in the direction of the trend EMA.
// One position at a time on the signal timeframe, built on the single-trade library (ST).
(function (root) {
  'use strict';
  var ST = root.ST;

  root.__ZOLT_EA__ = ST.createSingleTradeEa({
    title: '三均线过滤',
    tag: 'Triple MA Filter',
    onSignal: async function (api, bars) {
      var fp = ST.input(api, 'FastPeriod', 20), sp = ST.input(api, 'SlowPeriod', 50), tp = ST.input(api, 'TrendPeriod', 200);
      if (!(fp > 0) || !(sp > 0) || !(tp > 0)) return null;
      var symbol = api.ctx.symbol, tf = api.inputs.SignalTimeframe || api.ctx.timeframe;
      var fast = Number(await api.indicators.iMA(symbol, tf, fp, 0, 'EMA', 'CLOSE', 0));
      var slow = Number(await api.indicators.iMA(symbol, tf, sp, 0, 'EMA', 'CLOSE', 0));
      var trend = Number(await api.indicators.iMA(symbol, tf, tp, 0, 'EMA', 'CLOSE', 0));
      // An average of 0 means no data: no reading, no trade.
      if (!(fast > 0) || !(slow > 0) || !(trend > 0)) return null;
      var close = bars[bars.length - 1].close;
      if (close > trend && fast > slow) return 'buy';
      if (close < trend && fast < slow) return 'sell';
      return null;
    }
  });
})(typeof self !== 'undefined' ? self : window);
