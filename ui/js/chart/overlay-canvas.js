// ui/js/chart/overlay-canvas.js: ZOLT.overlayCanvas, the one sizing rule of the canvases laid over
// the chart: as large as their box in CSS pixels and sharp on the screen's pixels, resized only
// when the size really changed (resizing clears a canvas). A hidden canvas holds no pixels: its
// backing store (a full chart's worth of memory each) is let go until it is shown again.
(function (root) {
  'use strict';
  root.ZOLT.define('overlayCanvas', [], (ZOLT, global) => {
    // release(canvas): zero pixels (the engine frees the backing store); a no-op when already so.
    function release(canvas) {
      if (canvas.width !== 0) canvas.width = 0;
      if (canvas.height !== 0) canvas.height = 0;
    }

    // fit(canvas, box) -> {w, h, ratio}: w and h in CSS pixels (at least 1), ratio the device's.
    // The CSS size always follows the box; the pixels only while the canvas is shown.
    function fit(canvas, box) {
      const w = Math.max(1, Math.floor(box?.clientWidth || 0));
      const h = Math.max(1, Math.floor(box?.clientHeight || 0));
      const ratio = global.devicePixelRatio || 1;
      if (canvas.hidden) release(canvas);
      else if (canvas.width !== Math.round(w * ratio) || canvas.height !== Math.round(h * ratio)) {
        canvas.width = Math.round(w * ratio);
        canvas.height = Math.round(h * ratio);
      }
      canvas.style.width = `${w}px`;
      canvas.style.height = `${h}px`;
      return { w, h, ratio };
    }

    return Object.freeze({ fit, release });
  });
})(typeof self !== 'undefined' ? self : globalThis);
