// ui/js/shell/first-paint.js: ZOLT.firstPaint, work that waits until the page has first been
// painted. At start the shell shows logged out, and work that no visible element needs (a chart
// built in the hidden stage, the floats placed over it, the icon font check) would otherwise run
// between the document's handlers and the first paint: WebKit paints a few frames after the first
// one, so "a frame, then a task" still lands before it.
//
// after(fn) runs fn once, in a task of its own, after the first contentful paint the engine
// reports; where it reports no paints, after the first frame; and at the latest a second after
// the load event, so a window that draws no frame (hidden at start) still gets its work done.
(function (root) {
  'use strict';
  root.ZOLT.define('firstPaint', [], (ZOLT, global) => {
    const FCP = 'first-contentful-paint';
    const LATEST_AFTER_LOAD_MS = 1000;
    const waiting = [];
    let painted = false;
    let watching = false;

    const perf = () => global.performance || null;
    const reported = () => {
      try { return (perf()?.getEntriesByType?.('paint') || []).some((e) => e.name === FCP); } catch (e) { return false; }
    };
    const paintTiming = () => {
      const P = global.PerformanceObserver;
      return typeof P === 'function' && Array.isArray(P.supportedEntryTypes) && P.supportedEntryTypes.includes('paint');
    };

    function release() {
      if (painted) return;
      painted = true;
      // Each in its own task, so one piece of work never holds up the next frame with the others.
      for (const fn of waiting.splice(0)) setTimeout(() => ZOLT.attempt('firstPaint', 'after paint', fn), 0);
    }

    // The first frame, where the engine reports no paints (a window that draws none waits for
    // the latest time instead).
    function onFirstFrame() {
      if (typeof global.requestAnimationFrame === 'function') global.requestAnimationFrame(release);
    }

    function watch() {
      if (watching) return;
      watching = true;
      if (!paintTiming()) onFirstFrame();
      else {
        try {
          const obs = new global.PerformanceObserver((list) => {
            if (list.getEntries().some((e) => e.name === FCP)) { obs.disconnect(); release(); }
          });
          obs.observe({ type: 'paint', buffered: true });
        } catch (e) {
          onFirstFrame();
        }
      }
      const doc = global.document;
      const late = () => setTimeout(release, LATEST_AFTER_LOAD_MS);
      if (doc && doc.readyState !== 'complete') global.addEventListener('load', late, { once: true });
      else late();
    }

    function after(fn) {
      if (typeof fn !== 'function') return;
      if (painted || reported()) {
        painted = true;
        setTimeout(() => ZOLT.attempt('firstPaint', 'after paint', fn), 0);
        return;
      }
      waiting.push(fn);
      watch();
    }

    return Object.freeze({ after, done: () => painted });
  });
})(typeof self !== 'undefined' ? self : globalThis);
