// The memory benchmark's floor page: one Lightweight Charts chart filling the window with a
// candle series of BARS one-minute bars, its last bar moved MOVES_PER_S times a second as live
// quotes would (bench/idle_cpu.sh also writes a copy at the demo broker's quote rate).
(function () {
  'use strict';
  var BARS = 1000;
  var MOVES_PER_S = 1;
  var chart = LightweightCharts.createChart(document.getElementById('chart'), {
    autoSize: true,
    layout: { background: { color: '#131722' }, textColor: '#d1d4dc' },
    timeScale: { timeVisible: true },
    // The chart's own default locale is the browser's language, which is "C" under a C locale (as
    // in CI and under xvfb-run): Intl throws on that tag and the chart never draws. The terminal
    // gives its charts a locale, so the floor does too.
    localization: { locale: 'zh-CN' },
  });
  var series = chart.addCandlestickSeries ? chart.addCandlestickSeries()
    : chart.addSeries(LightweightCharts.CandlestickSeries);
  var t0 = Math.floor(Date.UTC(2026, 11, 16, 0, 0, 0) / 1000);
  var price = 2000;
  var bars = [];
  // A fixed walk (no Math.random) so every round draws the same chart.
  for (var i = 0; i < BARS; i += 1) {
    var open = price;
    price += Math.sin(i / 7) * 1.5 + Math.cos(i / 29) * 0.8;
    bars.push({ time: t0 + i * 60, open: open, high: Math.max(open, price) + 0.6, low: Math.min(open, price) - 0.6, close: price });
  }
  series.setData(bars);
  var last = bars[bars.length - 1];
  var step = 0;
  setInterval(function () {
    step += 1;
    var close = last.close + Math.sin(step) * 0.3;
    series.update({ time: last.time, open: last.open, high: Math.max(last.high, close), low: Math.min(last.low, close), close: close });
  }, 1000 / MOVES_PER_S);
})();
