// ui/js/chart/overlay-canvas.js: ZOLT.overlayCanvas, the one sizing rule of the canvases laid over
// the chart: as large as their box in CSS pixels and sharp on the screen's pixels, resized only
// when the size really changed (resizing clears a canvas).
(function (root) {
  'use strict';
  root.ZOLT.define('overlayCanvas', [], (ZOLT, global) => {
    // fit(canvas, box) -> {w, h, ratio}: w and h in CSS pixels (at least 1), ratio the device's.
    function fit(canvas, box) {
      const w = Math.max(1, Math.floor(box?.clientWidth || 0));
      const h = Math.max(1, Math.floor(box?.clientHeight || 0));
      const ratio = global.devicePixelRatio || 1;
      if (canvas.width !== Math.round(w * ratio) || canvas.height !== Math.round(h * ratio)) {
        canvas.width = Math.round(w * ratio);
        canvas.height = Math.round(h * ratio);
      }
      canvas.style.width = `${w}px`;
      canvas.style.height = `${h}px`;
      return { w, h, ratio };
    }

    return Object.freeze({ fit });
  });
})(typeof self !== 'undefined' ? self : globalThis);
