// ui/js/risk/risk-heartbeat-worker.js: a dedicated worker that only keeps time for the risk engine.
// Timers of a hidden page are throttled (to once a minute after a while in Chromium); a worker's
// are not, so its messages keep the engine's ticks coming while the window is hidden.
'use strict';
let timer = null;
self.onmessage = (e) => {
  const every = Number(e && e.data && e.data.every);
  if (timer) clearInterval(timer);
  timer = null;
  if (every > 0) timer = setInterval(() => self.postMessage('beat'), Math.max(100, every));
};
