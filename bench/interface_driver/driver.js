// Test driver of the interface benchmarks (bench/idle_cpu.sh, bench/interface_invoke.sh), injected
// by the desktop host into every app window (setting host.test_driver) after the drivers' kit
// (tests/e2e/fixtures/driver_kit.js). The bench script puts a line `var BENCH_MODE = "...";`
// before them:
//   idle            sign in on the demo broker, wait for live bars in the one chart, say ready
//   idle-nomarquee  the same, then take the price strip out of the page (the floor)
//   invoke          the same as idle, then pipelined invoke calls (64 in flight), then close
//   frames          the same as idle, then a record of who asked for frames and timers over 5 s
// Records go to the test log through the host's test-only operation.
(function () {
  'use strict';
  var kit = typeof zoltDriverKit === 'object' ? zoltDriverKit : null;
  if (!kit || window.__zoltBenchDriver || kit.api.window.label !== 'main') return;
  window.__zoltBenchDriver = true;
  var api = kit.api, log = kit.log, sleep = kit.sleep, waitFor = kit.waitFor, MT5 = kit.MT5, Z = kit.Z;
  var mode = typeof BENCH_MODE === 'string' ? BENCH_MODE : 'idle';

  // The same pipelined loop as bench/invoke_page: the median of `repeats` rounds of `total` calls.
  async function invokeRate(total, repeats) {
    var inFlight = 64, started = 0, rates = [];
    async function lane() { while (started < total) { started++; await api.invoke('get_app_version', {}); } }
    for (var w = 0; w < 200; w++) await api.invoke('get_app_version', {});
    for (var r = 0; r < repeats; r++) {
      started = 0;
      var t1 = performance.now();
      var lanes = [];
      for (var l = 0; l < inFlight; l++) lanes.push(lane());
      await Promise.all(lanes);
      rates.push(Math.round(total / ((performance.now() - t1) / 1000)));
    }
    var sorted = rates.slice().sort(function (a, b) { return a - b; });
    return { calls_per_second: sorted[sorted.length >> 1], rounds: rates };
  }

  async function main() {
    try {
      await waitFor('the app', function () { return window.__appReady === true && Z() && Z().chart; }, 60000);
      await Z().mt.seamlessLogin(MT5);
      await waitFor('live bars in the chart', function () {
        return Z().chart.getSource() === 'live' && Z().chart.getCandles().length > 50;
      }, 60000);
      if (mode === 'idle-nomarquee') {
        var strip = document.querySelector('.market-marquee');
        if (strip) strip.remove();
      }
      // Every animation running in the page, for the record: each one costs frames.
      var running = document.getAnimations ? document.getAnimations().filter(function (a) { return a.playState === 'running'; })
        .map(function (a) {
          var t = a.effect && a.effect.target;
          return (a.animationName || a.transitionProperty || 'animation') + ' on ' + (t ? t.tagName.toLowerCase() + (t.id ? '#' + t.id : '') + (t.className && typeof t.className === 'string' ? '.' + t.className.trim().split(/\s+/).join('.') : '') : '?');
        }) : [];
      // Whether the price strip moves (its module steps it while its host has is-moving).
      var host2 = document.querySelector('.market-marquee');
      var stripMoving = !!(host2 && host2.classList.contains('is-moving'));
      if (mode === 'frames') {
        // Who asks for frames at idle: animation-frame requests and timers by their caller.
        var sites = {};
        var count = function (kind) {
          var line = (new Error().stack || '').split('\n')[2] || '?';
          var key = kind + ' ' + line.replace(/^\s*(at\s+)?/, '').replace(/\?[^:]*/, '').slice(-120);
          sites[key] = (sites[key] || 0) + 1;
        };
        var raf = window.requestAnimationFrame, st = window.setTimeout, si = window.setInterval;
        window.requestAnimationFrame = function (fn) { count('frame'); return raf.call(window, fn); };
        window.setTimeout = function (fn, ms) { count('timeout ' + (ms | 0)); return st.apply(window, arguments); };
        window.setInterval = function (fn, ms) { count('interval ' + (ms | 0)); return si.apply(window, arguments); };
        await sleep(5000);
        var top = Object.keys(sites).sort(function (a, b) { return sites[b] - sites[a]; }).slice(0, 15)
          .map(function (k) { return sites[k] + ' ' + k; });
        await log({ ready: true, running: running, sitesIn5s: top });
        return;
      }
      if (mode === 'invoke') {
        await sleep(2000);
        var rate = await invokeRate(20000, 5);
        await log({ result: rate, stripMoving: stripMoving });
        await sleep(300);
        api.window.close();
        return;
      }
      await log({ ready: true, stripMoving: stripMoving, running: running });
    } catch (e) {
      await log({ result: { error: String(e && e.message || e) } });
      api.window.close();
    }
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', main);
  else main();
})();
