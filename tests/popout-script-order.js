// The fixed order of the pop-out chart window's body scripts (ui/chart-popout.html), the one place
// it is written down: the module registry, the chart library and the pop-out host (whose stand-ins
// take the places of the bridge client, the positions module and the risk module), then the chart
// and its tools in the main document's own order (tests/script-order.js), so a script finds here
// whatever it found loaded before it there. The bridge client, the positions module, the risk engine,
// the tile board and the main window's views are not among them. Read by
// tests/ui/popout-script-order.test.js.
'use strict';

module.exports = Object.freeze([
  'js/module-registry', 'vendor/lightweight-charts.standalone.production', 'js/chart-popout-logic',
  'js/chart-popout', 'js/modal-utils', 'js/drag-utils', 'js/activity-manager', 'js/i18n-dict', 'js/i18n',
  'js/chart-readouts-logic', 'js/chart-extra-floats', 'js/chart-bar-stats', 'js/chart-settings-logic',
  'js/chart-settings', 'js/trading/position-settings', 'js/open-price-lines', 'js/brand-active',
  'js/chart-menu-logic',
  'js/chart-context-menu', 'js/mt/fields', 'js/mt/wall-clock', 'js/mt/symbols', 'js/mt/candles',
  'js/mt/platform-clock', 'js/push-hub', 'js/trading/order-math', 'js/trading/open-guard', 'js/trading/order-hold',
  'js/trading/log-db', 'js/trading/log-channel', 'js/trading/log-pager', 'js/trading/indicator-log',
  'js/trading/log-copy', 'js/trading/exit-log', 'js/indicators/smc-engine', 'js/indicators/ict-engine',
  'js/indicators/supply-demand', 'js/indicators/classic-core', 'js/indicators/classic-levels',
  'js/indicators/classic-patterns', 'js/chart/workspace', 'js/chart/local-docs', 'js/chart/window-scope',
  'js/chart/history', 'js/chart/demo-bars', 'js/chart/price-format', 'js/chart/overlay-canvas', 'js/chart/ticks',
  'js/chart/live-timing', 'js/chart/live-feed', 'js/chart/chart-cell', 'js/chart/windows', 'js/chart-scroll-text',
  'js/chart/toast-tags', 'js/chart/marks-logic', 'js/chart/marks', 'js/chart/toolbar-logic', 'js/chart/toolbar',
  'js/chart-skin-logic', 'js/chart-skin', 'js/indicators/structure-paint', 'js/indicators/chart-indicators',
  'js/indicators/layer-host', 'js/indicators/module-layers-logic', 'js/indicators/sessions',
  'js/indicators/signals-logic', 'js/indicators/signals', 'js/indicators/pattern-radar-logic',
  'js/indicators/pattern-radar', 'js/indicators/volume-profile', 'js/indicators/kinetic-stop', 'js/fibo-logic',
  'js/measure-tool', 'js/auto-fibo', 'js/auto-fibo-limit', 'js/trade-assist-logic', 'js/trade-assist',
  'js/risk/risk-stats-logic', 'js/risk/risk-stats', 'js/trading/position-lines-logic', 'js/trading/position-lines',
  'js/push-notify-logic', 'js/push-notify', 'js/ind-list-logic', 'js/ind-list', 'js/chart-layouts-logic',
  'js/chart-layouts', 'js/indicators/worker-client', 'js/indicators/classic-render-logic',
  'js/indicators/classic-render', 'js/indicators/classic-manager-logic', 'js/indicators/classic-manager',
  'js/trading/platform-time', 'js/trading/system-log', 'js/price-terms', 'js/chart-anchors',
  'js/cross-measure-logic', 'js/cross-measure', 'js/channel-draw-logic', 'js/channel-draw',
  'js/chart-overlays-logic', 'js/chart-float-faces', 'js/chart-overlays', 'js/chart-data-window',
  'js/trading/sltp-math', 'js/trading/trade-panel-logic', 'js/trading/trade-panel', 'js/trading/exit-mech-logic', 'js/trading/exit-mech',
  'js/trading/exit-mech-window', 'js/rail-panels', 'js/trading/history-rows', 'js/trading/history-panel',
  'js/chart-structure', 'js/chart-ai-logic', 'js/chart-ai-layer', 'js/chart-ai', 'js/reload-notice',
]);
