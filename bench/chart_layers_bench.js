// The module layers' computations in node over 20,000 M1 bars:
//  (a) the session bands: the first run in the process (the time-zone database loads), fresh
//      offsets (every zone-day asked of the platform again) and cached offsets, beside a floor
//      that reduces every bar's time to its local hour at a fixed offset and tests the three
//      sessions' hours;
//  (b) the volume profile of 2,000 visible bars in 48 bins, beside a floor that only scans the
//      bars for their lowest low and highest high.
// Run by hand: node bench/chart_layers_bench.js
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

// In node's own context (a vm context's global lookups would dominate the figures).
for (const f of ['js/module-registry.js', 'js/indicators/module-layers-logic.js']) {
  const full = path.join(__dirname, '..', 'ui', f);
  vm.runInThisContext(fs.readFileSync(full, 'utf8'), { filename: full });
}
const M = globalThis.ZOLT.moduleLayersLogic;
const N = 20000;
const END = Date.UTC(2026, 11, 16, 10) / 1000;

const bars = [];
let p = 1.08;
for (let i = N - 1; i >= 0; i--) {
  const t = END - i * 60;
  const o = p, c = p + Math.sin(t / 900) * 0.0004;
  bars.push({ time: t, open: o, close: c, high: Math.max(o, c) + 0.0002, low: Math.min(o, c) - 0.0002 });
  p = c;
}
const times = bars.map((b) => b.time);
const volumes = bars.map((_, i) => 50 + (i % 37));

function time(fn, reps) {
  fn();
  const t0 = process.hrtime.bigint();
  for (let i = 0; i < reps; i++) fn();
  return Number(process.hrtime.bigint() - t0) / 1e6 / reps;
}
const ms = (v) => `${v.toFixed(3)} ms`;

// (a) session bands
const gap = M.mergeGap(1);
const cold = (() => {
  const t0 = process.hrtime.bigint();
  M.sessionBands(times, gap, M.makeOffsets());
  return Number(process.hrtime.bigint() - t0) / 1e6;
})();
// Fresh offsets again: every zone-day asked anew, the platform's formatters already made.
const cold2 = (() => {
  const t0 = process.hrtime.bigint();
  M.sessionBands(times, gap, M.makeOffsets());
  return Number(process.hrtime.bigint() - t0) / 1e6;
})();
const offsets = M.makeOffsets();
const warm = time(() => M.sessionBands(times, gap, offsets), 20);
const floorBands = time(() => {
  let n = 0;
  for (const t of times) {
    for (const s of M.SESSIONS) {
      const h = M.localHour(t, 1);
      if (h >= s.start && h < s.end) n++;
    }
  }
  return n;
}, 20);
console.log(`session bands, ${N} M1 bars: first in the process ${ms(cold)}, fresh offsets ${ms(cold2)}, cached offsets ${ms(warm)}; floor (hour test only) ${ms(floorBands)}`);

// (b) volume profile
const visible = bars.slice(N - 2000), vis = volumes.slice(N - 2000);
const profile = time(() => M.computeProfile(visible, vis, 48), 200);
const floorProfile = time(() => {
  let lo = Infinity, hi = -Infinity;
  for (const b of visible) { if (b.low < lo) lo = b.low; if (b.high > hi) hi = b.high; }
  return hi - lo;
}, 200);
console.log(`volume profile, 2000 bars, 48 bins: ${ms(profile)}; floor (range scan) ${ms(floorProfile)}`);
