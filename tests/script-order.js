// The fixed order of the main document's body scripts, the one place it is written down. The
// document loads the ones that exist, in this order: the module registry first, js/app last. A
// module that lands later takes its place here. Read by tests/ui/script-order.test.js (the order
// satisfies every declared need) and tests/e2e/ui_boot.test.js (the browser loads it so).
'use strict';

module.exports = Object.freeze([
  'js/module-registry', 'vendor/lightweight-charts.standalone.production', 'js/shell-fit', 'js/modal-utils',
  'js/drag-utils', 'js/ui-unlock', 'js/boot-recovery', 'js/activity-manager', 'js/i18n-dict', 'js/i18n',
  'js/theme', 'js/trade-sounds', 'js/settings', 'js/chart-readouts-logic', 'js/chart-extra-floats', 'js/chart-bar-stats', 'js/chart-settings-logic', 'js/chart-settings',
  'js/trading/position-settings', 'js/open-price-lines', 'js/chart-menu-logic', 'js/chart-context-menu',
  // the bridge client and its family
  'js/mt/fields', 'js/mt/wall-clock', 'js/mt/rows', 'js/mt/request-sharing', 'js/mt/bridge-client', 'js/mt/symbols', 'js/mt/candles',
  'js/mt/platform-clock', 'js/mt/session-upkeep', 'js/mt/endpoint-match', 'js/mt/saved-accounts', 'js/mt/login-paste',
  'js/mt/seamless-login',
  'js/perf-hud', 'js/push-hub', 'js/about-panel',
  'js/trading/order-math', 'js/trading/open-guard', 'js/trading/order-hold', 'js/trading/log-db', 'js/trading/log-channel',
  'js/trading/log-pager', 'js/trading/indicator-log', 'js/trading/log-copy', 'js/trading/exit-log', 'js/tutorial-content', 'js/tutorial-panel',
  'js/account-page-logic', 'js/account-page', 'js/indicators/smc-engine', 'js/indicators/ict-engine', 'js/indicators/supply-demand',
  'js/indicators/classic-core', 'js/indicators/classic-levels', 'js/indicators/classic-patterns', 'js/chart/workspace', 'js/chart/local-docs', 'js/chart/window-scope',
  'js/chart/history', 'js/chart/demo-bars', 'js/chart/price-format', 'js/chart/overlay-canvas', 'js/chart/ticks', 'js/chart/live-timing',
  'js/chart/live-feed', 'js/chart/chart-cell',
  'js/chart/windows', 'js/chart-scroll-text', 'js/chart/tile-rows', 'js/chart/tile', 'js/chart/popout-logic', 'js/chart/popout',
  'js/chart/toast-tags', 'js/chart/marks-logic', 'js/chart/marks', 'js/chart/toolbar-logic', 'js/chart/toolbar',
  'js/chart-skin-logic', 'js/chart-skin', 'js/indicators/structure-paint', 'js/indicators/chart-indicators', 'js/indicators/layer-host', 'js/indicators/module-layers-logic', 'js/indicators/sessions', 'js/indicators/signals-logic', 'js/indicators/signals',
  'js/indicators/pattern-radar-logic', 'js/indicators/pattern-radar', 'js/indicators/volume-profile', 'js/indicators/kinetic-stop', 'js/fibo-logic', 'js/measure-tool',
  'js/auto-fibo', 'js/auto-fibo-limit', 'js/trade-assist-logic', 'js/trade-assist', 'js/risk/risk-stats-logic', 'js/risk/risk-stats', 'js/trading/position-lines-logic', 'js/trading/position-lines', 'js/push-notify-logic', 'js/push-notify',
  'js/ping-monitor', 'js/ind-list-logic', 'js/ind-list', 'js/chart-layouts-logic', 'js/chart-layouts', 'js/indicators/worker-client', 'js/indicators/classic-render-logic', 'js/indicators/classic-render', 'js/indicators/classic-manager-logic', 'js/indicators/classic-manager', 'js/trading/positions-logic', 'js/trading/platform-time',
  'js/trading/positions-view', 'js/trading/positions',
  'js/trading/system-log', 'js/trading/trade-log', 'js/price-terms', 'js/chart-anchors', 'js/cross-measure-logic', 'js/cross-measure', 'js/channel-draw-logic', 'js/channel-draw', 'js/chart-overlays-logic', 'js/chart-float-faces', 'js/chart-overlays',
  'js/chart-data-window', 'js/trading/sltp-math', 'js/trading/trade-panel-logic', 'js/trading/trade-panel', 'js/trading/exit-mech-logic', 'js/trading/exit-mech', 'js/trading/exit-mech-window', 'js/positions-book-logic', 'js/positions-book', 'js/rail-panels',
  'js/signal-cover', 'js/aicall-live', 'js/signals-panel', 'js/strength-logic', 'js/strength-panel', 'js/market-marquee-logic', 'js/market-marquee',
  'js/virt-table', 'js/trading/history-rows', 'js/trading/history-panel', 'js/stats/stats-engine', 'js/stats/float-track', 'js/stats/stats-view',
  'js/timezone-logic', 'js/timezone-panel', 'js/risk/risk-day', 'js/risk/risk-rules', 'js/risk/risk-store', 'js/risk/risk-closer',
  'js/risk/risk-heartbeat', 'js/risk/risk-engine', 'js/risk/risk-page-logic', 'js/risk/risk-auth', 'js/risk/risk-page',
  'js/sentiment-universe', 'js/sentiment-logic', 'js/sentiment-panel', 'js/analysis-logic', 'js/analysis-panel',
  'js/carry-logic', 'js/carry-panel', 'js/news-flags', 'js/news-panel', 'js/news-importance-mapper', 'js/ea/log', 'js/ea/ea-dom', 'js/ea/ea-toolbox-log',
  'js/ea/context', 'js/ea/time-api', 'js/ea/formulas', 'js/ea/wasm-loader', 'js/ea/indicator-api', 'js/ea/trade-api',
  'js/ea/chart-draw-api', 'js/ea/registry', 'js/ea/api-bridge', 'js/ea/sandbox', 'js/ea/scheduler', 'js/ea/ea-params-form',
  'js/ea/ea-chart-widgets', 'js/ea/runtime', 'js/ea/ea-toolbox-process', 'js/ea/ea-panel', 'js/app-update-logic', 'js/app-update',
  'js/window-chrome', 'js/chart-structure', 'js/chart-ai-logic', 'js/chart-ai-layer', 'js/chart-ai', 'js/reload-notice', 'js/login-dialog', 'js/app',
]);
