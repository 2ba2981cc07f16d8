// Invoke round trips from a page: sequential latency (p50, p99) and pipelined calls per second.
// The result lands in document.title as JSON and window.__appReady turns true.
(function () {
  'use strict';
  var api = window.__ZOLT_NATIVE__;
  function pct(sorted, p) { return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))]; }
  async function run() {
    var query = new URLSearchParams(location.search);
    var rounds = Number(query.get('rounds') || 200), total = Number(query.get('total') || 20000);
    var repeats = Number(query.get('repeats') || 5);
    // Some engines coarsen performance.now() to a millisecond, so each sample is a group of 10
    // sequential round trips, divided by 10.
    var times = [], group = 10, t0, t1;
    for (var w = 0; w < 200; w++) await api.invoke('get_app_version', {});
    for (var i = 0; i < rounds; i++) {
      t0 = performance.now();
      for (var g = 0; g < group; g++) await api.invoke('get_app_version', {});
      times.push((performance.now() - t0) / group);
    }
    times.sort(function (a, b) { return a - b; });
    // Pipelined: 64 calls in flight, in several rounds; the median round is the figure, since one
    // round can land on a moment when the shared machine is busy elsewhere.
    var inFlight = 64, started = 0, rates = [];
    async function lane() { while (started < total) { started++; await api.invoke('get_app_version', {}); } }
    for (var r = 0; r < repeats; r++) {
      started = 0;
      t1 = performance.now();
      var lanes = [];
      for (var l = 0; l < inFlight; l++) lanes.push(lane());
      await Promise.all(lanes);
      rates.push(Math.round(total / ((performance.now() - t1) / 1000)));
    }
    var sortedRates = rates.slice().sort(function (a, b) { return a - b; });
    var result = { p50_ms: pct(times, 0.5), p99_ms: pct(times, 0.99), calls_per_second: pct(sortedRates, 0.5), rounds: rates };
    document.getElementById('out').textContent = JSON.stringify(result, null, 2);
    document.title = JSON.stringify(result);
    window.__appReady = true;
  }
  window.addEventListener('load', function () { run().catch(function (e) { document.title = 'error ' + e; window.__appReady = true; }); });
})();
