// ui/js/risk/risk-heartbeat.js: ZOLT.riskHeartbeat, the risk engine's beat. It comes from a
// dedicated worker, whose timers a hidden page does not throttle; where no worker can be made the
// page's own interval stands in, and it also covers a worker that fell silent.
(function (root) {
  'use strict';
  root.ZOLT.define('riskHeartbeat', [], (ZOLT, global) => {
    const WORKER_URL = 'js/risk/risk-heartbeat-worker.js';

    // start(everyMs, beat) -> {stop, source: 'worker' | 'interval'}.
    function start(everyMs, beat) {
      const every = Math.max(100, Number(everyMs) || 1000);
      let lastWorkerBeat = Date.now();
      let worker = null;
      const run = () => { try { beat(); } catch (e) { global.console?.warn?.('[risk] beat failed', e); } };
      if (typeof global.Worker === 'function') {
        try {
          worker = new global.Worker(WORKER_URL);
          worker.onmessage = () => { lastWorkerBeat = Date.now(); run(); };
          worker.onerror = () => { try { worker.terminate(); } catch (e) { /* gone */ } worker = null; };
          worker.postMessage({ every });
        } catch (e) {
          worker = null;
        }
      }
      // The page's own interval beats only when the worker has been silent for longer than a beat.
      const backup = global.setInterval(() => { if (!worker || Date.now() - lastWorkerBeat > every * 1.5) run(); }, every);
      return {
        source: worker ? 'worker' : 'interval',
        stop() {
          global.clearInterval(backup);
          if (worker) { try { worker.terminate(); } catch (e) { /* gone */ } worker = null; }
        },
      };
    }

    return Object.freeze({ WORKER_URL, start });
  });
})(typeof self !== 'undefined' ? self : globalThis);
