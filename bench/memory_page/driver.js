// Test driver of the memory benchmark (bench/memory.js), injected by the desktop host into every
// app window (setting host.test_driver). The main window signs in on the demo broker and waits for
// live bars; with TILES it tiles the four default windows and waits for bars in each. It then
// logs {ready}, and every CENSUS_MS a census of what the page holds: canvases and their backing
// stores (those not shown apart), DOM nodes and the bars of the main chart. It never closes the
// window: the benchmark ends the terminal.
(function () {
  'use strict';
  var TILES = false;       // the benchmark writes its own copy with the mode set
  var CENSUS_MS = 10000;
  var api = window.__ZOLT_NATIVE__;
  var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.zolt;
  if (!api || !handler || window.__zoltTestDriver || api.window.label !== 'main') return;
  window.__zoltTestDriver = true;
  var MT5 = { platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001', password: 'ZoltDemo5!' };

  function log(record) {
    return handler.postMessage(JSON.stringify({ op: 'test.log', args: { line: JSON.stringify(record) } }));
  }
  function sleep(ms) { return new Promise(function (r) { setTimeout(r, ms); }); }
  async function waitFor(what, fn, ms) {
    var end = Date.now() + (ms || 30000);
    for (;;) {
      var v;
      try { v = await fn(); } catch (e) { v = null; }
      if (v) return v;
      if (Date.now() > end) throw new Error('timed out waiting for ' + what);
      await sleep(200);
    }
  }
  var Z = function () { return window.ZOLT; };

  function shown(el) {
    if (!el.isConnected || !el.getClientRects().length) return false;
    var style = getComputedStyle(el);
    return style.visibility !== 'hidden' && style.display !== 'none';
  }
  function census() {
    var canvases = Array.prototype.slice.call(document.querySelectorAll('canvas'));
    var out = { at: Date.now(), canvases: canvases.length, backingMB: 0, hidden: 0, hiddenBacked: 0, hiddenMB: 0, hiddenList: [], shownList: [] };
    canvases.forEach(function (c) {
      var mb = (c.width * c.height * 4) / 1048576;
      out.backingMB += mb;
      var name = (c.id || c.className || (c.parentNode && (c.parentNode.id || c.parentNode.className)) || '?') + ' ' + c.width + 'x' + c.height;
      if (shown(c)) { out.shownList.push(name); return; }
      out.hidden += 1;
      if (c.width * c.height > 0) {
        out.hiddenBacked += 1;
        out.hiddenMB += mb;
        out.hiddenList.push(name);
      }
    });
    out.backingMB = Math.round(out.backingMB * 10) / 10;
    out.hiddenMB = Math.round(out.hiddenMB * 10) / 10;
    out.nodes = document.getElementsByTagName('*').length;
    try { out.bars = Z().chart.getCandles().length; } catch (e) { out.bars = null; }
    // A changed copy of the web root may count things of its own here (calls, allocations).
    if (window.__zoltProbe) out.probe = window.__zoltProbe;
    return out;
  }

  async function main() {
    var ready = { tiles: TILES };
    try {
      await waitFor('the app', function () { return window.__appReady === true && Z() && Z().chart; }, 90000);
      await Z().mt.seamlessLogin(MT5);
      await waitFor('live bars in the main chart', function () {
        return Z().chart.getSource() === 'live' && Z().chart.getCandles().length > 50;
      }, 90000);
      if (TILES) {
        ready.tiled = Z().chartTile.tile();
        await waitFor('bars in every tile', function () {
          return ['w1', 'w2', 'w3', 'w4'].every(function (id) {
            var r = Z().chartTile.rowBars(id);
            return r && r.charted && r.shown > 0 && !r.demo;
          });
        }, 90000);
      }
      ready.census = census();
    } catch (e) {
      ready.error = String(e && e.message || e);
    }
    await log({ ready: ready });
    setInterval(function () { log({ census: census() }); }, CENSUS_MS);
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', main);
  else main();
})();
