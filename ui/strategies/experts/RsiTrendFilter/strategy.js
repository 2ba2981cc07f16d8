// RSI with a trend filter: buys an oversold RSI above the trend EMA, sells an overbought one below it.
// One position at a time on the signal timeframe, built on the single-trade library (ST).
(function (root) {
  'use strict';
  var ST = root.ST;

  root.__ZOLT_EA__ = ST.createSingleTradeEa({
    title: 'RSI 趋势过滤',
    tag: 'RSI Trend Filter',
    onSignal: async function (api, bars) {
      var symbol = api.ctx.symbol, tf = api.inputs.SignalTimeframe || api.ctx.timeframe;
      var trend = Number(await api.indicators.iMA(symbol, tf, ST.input(api, 'TrendPeriod', 200), 0, 'EMA', 'CLOSE', 0));
      var rsi = Number(await api.indicators.iRSI(symbol, tf, ST.input(api, 'RsiPeriod', 14), 'CLOSE', 0));
      if (!(trend > 0) || !Number.isFinite(rsi)) return null;
      var close = bars[bars.length - 1].close;
      if (close > trend && rsi > 0 && rsi < ST.input(api, 'RsiBuy', 35)) return 'buy';
      if (close < trend && rsi > ST.input(api, 'RsiSell', 65)) return 'sell';
      return null;
    }
  });
})(typeof self !== 'undefined' ? self : window);
