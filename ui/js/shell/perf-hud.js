// ui/js/shell/perf-hud.js: a small diagnostics box (active view, heavy-work gate, native command rate,
// bridge queue depths). It is switched on and off in place; the page never reloads for it.
(function (root) {
  'use strict';
  root.ZOLT.define('perfHud', ['activity', 'mt'], (ZOLT, global) => {
    var doc = global.document;
    var STORAGE_KEY = 'zoltPerfHud';
    var BOX_ID = 'zoltPerfHud';
    var REFRESH_MS = 2000;
    var RATE_WINDOW_MS = 5000;

    var timer = null;
    var box = null;
    var calls = [];
    var stopWatching = null;

    function store(value) {
      try { global.localStorage.setItem(STORAGE_KEY, value); } catch (e) { /* ignored */ }
    }

    function wantedAtStart() {
      try {
        if (/(?:^|[?&])perf=1(?:&|$)/.test(String(global.location && global.location.search || ''))) return true;
        return global.localStorage.getItem(STORAGE_KEY) === '1';
      } catch (e) {
        return false;
      }
    }

    // Counts the bridge client's native calls through its own call seam, only while the box is open.
    function watchCalls() {
      if (stopWatching) return;
      stopWatching = ZOLT.mt.onCall(function () { calls.push(Date.now()); });
    }

    function unwatchCalls() {
      if (stopWatching) stopWatching();
      stopWatching = null;
      calls = [];
    }

    function rate() {
      var since = Date.now() - RATE_WINDOW_MS;
      while (calls.length && calls[0] < since) calls.shift();
      return calls.length / (RATE_WINDOW_MS / 1000);
    }

    function mount() {
      if (box && box.isConnected) return box;
      box = doc.createElement('div');
      box.id = BOX_ID;
      box.className = 'zolt-perf-hud';
      box.setAttribute('role', 'status');
      box.style.cssText = 'position:fixed;right:8px;bottom:8px;min-width:220px;max-width:320px;z-index:2147483000;' +
        'background:rgba(11,14,17,.92);color:#d1d4dc;border:1px solid #2a2e39;border-radius:6px;padding:6px 8px;' +
        'font:11px/1.45 "IBM Plex Mono",ui-monospace,monospace;pointer-events:auto;white-space:pre';
      var head = doc.createElement('div');
      head.style.cssText = 'display:flex;justify-content:space-between;align-items:center;font-weight:600;margin-bottom:2px';
      var title = doc.createElement('span');
      title.textContent = 'ZOLT Perf';
      var close = doc.createElement('button');
      close.type = 'button';
      close.className = 'zolt-perf-hud-close';
      close.textContent = '×';
      close.title = '关闭';
      close.setAttribute('aria-label', '关闭');
      close.style.cssText = 'background:none;border:0;color:inherit;cursor:pointer;font-size:14px;line-height:1';
      close.addEventListener('click', disable);
      head.append(title, close);
      var body = doc.createElement('div');
      body.className = 'zolt-perf-hud-body';
      box.append(head, body);
      (doc.body || doc.documentElement).appendChild(box);
      return box;
    }

    function isOn() { return !!timer; }

    function statValue(stats, key) {
      var v = stats ? stats[key] : undefined;
      return v === undefined || v === null ? '?' : String(v);
    }

    function paint(lines) {
      var body = box && box.querySelector('.zolt-perf-hud-body');
      if (body) body.textContent = lines.join('\n');
    }

    function refresh() {
      if (!isOn()) return Promise.resolve();
      var lines = [
        'view: ' + (ZOLT.activity.getActive() || '?'),
        'heavy: ' + (ZOLT.mt.isBridgeHeavy() ? 'Y' : 'n'),
        'cmd/s: ' + rate().toFixed(1)
      ];
      var connected = false;
      try { connected = ZOLT.mt.isConnected() === true; } catch (e) { connected = false; }
      if (!connected) {
        paint(lines);
        return Promise.resolve();
      }
      return Promise.resolve().then(function () { return ZOLT.mt.getBridgeStats(); }).then(function (stats) {
        var s = stats && stats.data && typeof stats.data === 'object' ? stats.data : stats;
        lines.push('bridge: hi=' + statValue(s, 'highPriorityDepth') + ' no=' + statValue(s, 'normalPriorityDepth') +
          ' data=' + statValue(s, 'dataLaneDepth') + ' heavy=' + statValue(s, 'heavyCancelActive') +
          ' sess=' + statValue(s, 'sessions'));
      }, function () {
        lines.push('bridge: err');
      }).then(function () {
        if (isOn()) paint(lines);
      });
    }

    function start() {
      if (timer) return;
      mount();
      watchCalls();
      timer = setInterval(refresh, REFRESH_MS);
      refresh();
    }

    function enable() {
      store('1');
      start();
    }

    function disable() {
      store('0');
      if (timer) clearInterval(timer);
      timer = null;
      if (box) box.remove();
      box = null;
      unwatchCalls();
    }

    function init() {
      if (wantedAtStart()) start();
    }

    const api = Object.freeze({ enable: enable, disable: disable, refresh: refresh });

    if (doc.readyState === 'loading') doc.addEventListener('DOMContentLoaded', init);
    else init();

    return api;
  });
})(typeof self !== 'undefined' ? self : globalThis);
