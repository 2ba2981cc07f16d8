// Test driver of the memory benchmark (bench/memory.js), injected by the desktop host into every
// app window (setting host.test_driver). The main window signs in on the demo broker and waits for
// live bars; with TILES it tiles the four default windows and waits for bars in each. It then
// logs {ready}, and every CENSUS_MS a census of what the page holds: canvases and their backing
// stores (those not shown apart), DOM nodes and the bars of the main chart. It never closes the
// window: the benchmark ends the terminal.
(function () {
  'use strict';
  var TILES = false;       // the benchmark writes its own copy with the mode set
  var PROBE = false;       // likewise: count frames by who asked and drawing into the main chart
  var CENSUS_MS = 10000;
  var kit = typeof zoltDriverKit === 'object' ? zoltDriverKit : null;
  if (!kit || window.__zoltTestDriver || kit.api.window.label !== 'main') return;
  window.__zoltTestDriver = true;
  var log = kit.log, sleep = kit.sleep, MT5 = kit.MT5, Z = kit.Z;
  var waitFor = function (what, fn, ms) { return kit.waitFor(what, fn, ms, 200); };


  // With PROBE the census carries, since the last census, the animation frames asked for by their
  // caller and the drawing calls into the main chart's canvases (those under #zoltChartMount).
  var probe = { frames: {}, mainDraws: 0, otherDraws: 0 };
  function installProbe() {
    var raf = window.requestAnimationFrame;
    window.requestAnimationFrame = function (fn) {
      var line = (new Error().stack || '').split('\n')[1] || '?';
      var key = line.replace(/^\s*(at\s+)?/, '').replace(/zolt:\/\/app\//g, '').slice(-90);
      probe.frames[key] = (probe.frames[key] || 0) + 1;
      return raf.call(window, fn);
    };
    var inMain = new WeakMap();
    var proto = CanvasRenderingContext2D.prototype;
    ['fillRect', 'fill', 'stroke', 'fillText', 'drawImage', 'clearRect', 'putImageData', 'strokeRect'].forEach(function (name) {
      var orig = proto[name];
      proto[name] = function () {
        var c = this.canvas;
        var main = inMain.get(c);
        if (main === undefined) { main = !!(c && c.closest && c.closest('#zoltChartMount')); if (c && c.isConnected) inMain.set(c, main); }
        if (main) probe.mainDraws += 1; else probe.otherDraws += 1;
        return orig.apply(this, arguments);
      };
    });
  }
  function takeProbe() {
    var top = Object.keys(probe.frames).sort(function (a, b) { return probe.frames[b] - probe.frames[a]; }).slice(0, 8)
      .map(function (k) { return probe.frames[k] + ' ' + k; });
    var total = Object.keys(probe.frames).reduce(function (a, k) { return a + probe.frames[k]; }, 0);
    var out = { frames: total, frameSites: top, mainDraws: probe.mainDraws, otherDraws: probe.otherDraws };
    probe = { frames: {}, mainDraws: 0, otherDraws: 0 };
    return out;
  }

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
    if (PROBE) out.drawn = takeProbe();
    return out;
  }

  async function main() {
    var ready = { tiles: TILES };
    if (PROBE) installProbe();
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
