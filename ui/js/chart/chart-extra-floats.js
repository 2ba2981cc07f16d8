// ui/js/chart/chart-extra-floats.js: ZOLT.chartFloats, the context menu's switches for the floats that
// belong to other modules: the risk statistics float (ZOLT.riskStats). The exit float of older
// versions is gone; its stored switch is removed at start.
(function (root) {
  'use strict';
  root.ZOLT.define('chartFloats', ['riskStats'], (ZOLT, global) => {
    // Looked up when called: a pop-out document may load without the risk statistics.
    const stats = () => ZOLT.riskStats || null;

    function setRiskVisible(on) {
      const s = stats();
      if (!s || typeof s.setVisible !== 'function') return false;
      ZOLT.attempt('chart-floats', 'risk float', () => s.setVisible(!!on));
      return isRiskVisible();
    }
    function isRiskVisible() {
      const s = stats();
      return !!(s && typeof s.isVisible === 'function' && ZOLT.attempt('chart-floats', 'risk float', () => s.isVisible()));
    }

    ZOLT.whenParsed(() => { try { global.localStorage?.removeItem('zolt_chart_float_exit'); } catch (e) { /* no storage */ } });

    return Object.freeze({ setRiskVisible, isRiskVisible, isExitVisible: () => false });
  });
})(typeof self !== 'undefined' ? self : globalThis);
