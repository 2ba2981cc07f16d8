// ui/js/shell/shell-fit.js: publishes the window's inner size as --shell-w / --shell-h on the root, so
// the layout can size itself from values the page measured rather than from unreliable media queries.
(function (root) {
  'use strict';
  root.ZOLT.define('shellFit', [], (ZOLT, global) => {
    var SETTLE_MS = 120;
    var lastW = 0;
    var lastH = 0;
    var pending = null;

    function fit() {
      var w = Math.max(1, Math.floor(Number(global.innerWidth) || 0));
      var h = Math.max(1, Math.floor(Number(global.innerHeight) || 0));
      if (w === lastW && h === lastH) return false;
      lastW = w;
      lastH = h;
      var html = global.document.documentElement;
      html.style.setProperty('--shell-w', w + 'px');
      html.style.setProperty('--shell-h', h + 'px');
      // The chart is not part of every document (nor built yet in every one): resize it when present.
      try { ZOLT.chart?.resize?.(); } catch (e) { console.warn('[shell-fit] chart resize failed', e); }
      return true;
    }

    // One fit per burst: the first call of a burst starts the timer, the others ride along.
    function schedule() {
      if (pending) return;
      pending = setTimeout(function () {
        pending = null;
        fit();
      }, SETTLE_MS);
    }

    function init() {
      fit();
      setTimeout(fit, 300);
      global.addEventListener('resize', schedule);
      if (global.visualViewport) global.visualViewport.addEventListener('resize', schedule);
    }

    const api = Object.freeze({ fit: fit, schedule: schedule });

    if (global.document.readyState === 'loading') global.document.addEventListener('DOMContentLoaded', init);
    else init();

    return api;
  });
})(typeof self !== 'undefined' ? self : globalThis);
