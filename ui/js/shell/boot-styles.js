// ui/js/shell/boot-styles.js: style sheets that must not hold up the first paint: the icon font and the
// sheets of the chart and of the panels that open over it or beside it. Each link starts as a print
// sheet and switches to all media once loaded; a sheet that fails to load is simply left out.
// Every sheet is a local file of the web root: the page never reaches another origin for styles.
//
// The chart stage is hidden by the blocking layout sheet until an account connects, and the panels
// here are hidden until opened, so nothing a trader sees at the first paint waits on these.
(function (global) {
  'use strict';

  var VERSION = '20260101';
  var SHEETS = [
    'vendor/fontawesome/css/all.min.css',
    // The chart, its windows and tiles, and the layers and tools drawn over it.
    'css/chart/chart-windows.css',
    'css/chart/chart-cell.css',
    'css/chart/chart-toolbar.css',
    'css/indicators/classic-render.css',
    'css/indicators/structure-layer.css',
    'css/chart/chart-readouts.css',
    'css/chart/chart-layers.css',
    'css/indicators/ind-list.css',
    'css/indicators/classic-indicators.css',
    'css/chart/chart-drawing-tools.css',
    'css/chart/fibo-tools.css',
    'css/trading/position-lines.css',
    // Chart assistant, floats, trade assistant, order ticket and history, exit engine.
    'css/assist/chart-ai.css',
    'css/chart/chart-floats.css',
    'css/trading/trade-assist.css',
    'css/trading/trading-desk.css',
    'css/trading/exit-mech.css',
    // Statistics, world clocks, sentiment, analysis, carry, expert advisors and their chart cards.
    'css/stats/stats.css',
    'css/market/timezone.css',
    'css/market/sentiment.css',
    'css/market/analysis.css',
    'css/market/carry.css',
    'css/ea/ea-panel.css',
    'css/ea/ea-views.css'
  ];

  var doc = global.document;
  var head = doc.head || doc.getElementsByTagName('head')[0];
  var anchor = doc.currentScript;

  function addSheet(href) {
    var link = doc.createElement('link');
    link.rel = 'stylesheet';
    link.href = href + (href.indexOf('?') < 0 ? '?v=' + VERSION : '');
    link.media = 'print';
    link.addEventListener('load', function () { link.media = 'all'; });
    link.addEventListener('error', function () { /* optional sheet: nothing to do */ });
    // Keep the head's order: these sheets sit where the loader stands, before the later links.
    if (anchor && anchor.parentNode === head) head.insertBefore(link, anchor.nextSibling);
    else head.appendChild(link);
    anchor = link;
  }

  for (var i = 0; i < SHEETS.length; i++) addSheet(SHEETS[i]);
})(window);
