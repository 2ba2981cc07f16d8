// Bollinger breakout confirmed by RSI: above the upper band with RSI over 50 buys, below the lower with RSI under 50 sells.
// One position at a time on the signal timeframe, built on the single-trade library (ST).
(function (root) {
  'use strict';
  var ST = root.ST;

  root.__ZOLT_EA__ = ST.createSingleTradeEa({
    title: '布林带 + RSI',
    tag: 'Bollinger RSI',
    onSignal: async function (api, bars) {
      var bb = ST.bollinger(bars.map(function (b) { return b.close; }), ST.input(api, 'BbPeriod', 20), ST.input(api, 'BbDev', 2));
      if (!bb || !(bb.sd > 0)) return null;
      var close = bars[bars.length - 1].close;
      if (close <= bb.upper && close >= bb.lower) return null;
      var rsi = Number(await api.indicators.iRSI(api.ctx.symbol, api.inputs.SignalTimeframe || api.ctx.timeframe, ST.input(api, 'RsiPeriod', 14), 'CLOSE', 0));
      if (!Number.isFinite(rsi)) return null;
      if (close > bb.upper && rsi > 50) return 'buy';
      if (close < bb.lower && rsi < 50) return 'sell';
      return null;
    }
  });
})(typeof self !== 'undefined' ? self : window);
