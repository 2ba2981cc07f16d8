// The signal and pattern-radar layers on 20,000 random bars, in node: what a repaint costs (the
// paint plan of a 150-bar view with every switch on, from the cached detection) beside what a
// detection costs (every detector run once), and beside a floor measured in the same run: the
// coordinate lookups of the visible bars that any paint of them pays. Why the layers cache:
// a crosshair move repaints, it must not detect.
// Run by hand: node bench/signal_layers_bench.js
'use strict';
const { loadSameRealm } = require('../tests/ui/support/same-realm');
const { loadClassic } = require('../tests/ui/support/indicator-lib');
const { randomBars } = require('../tests/ui/support/indicator-bars');

const N = 20000;
const VIEW = 150;
const RUNS = 200;

const Z = loadSameRealm(['js/indicators/signals-logic.js', 'js/indicators/pattern-radar-logic.js']);
const S = Z.signalsLogic, R = Z.patternRadarLogic;
const lib = loadClassic(['js/indicators/classic-patterns.js']);
const bars = randomBars(N, 42);
const index = new Map(bars.map((b, i) => [b.time, i]));
const from = N - VIEW;
const bw = 1200 / VIEW;
const v = {
  w: 1200, h: 700, bars,
  x: (t) => { const i = index.get(t); return i === undefined ? null : (i - from) * bw; },
  y: (p) => 350 - (p - 1.1) * 4000,
  span: S.indexWindow(N, { from, to: N - 1 }, bw),
};

const signalsOn = S.readState(Object.fromEntries(S.FLAG_FIELDS.map((f) => [f, true])));
const radarOn = R.readState(null, '?vip-on=1');

function time(fn, runs) {
  const t = [];
  for (let i = 0; i < Math.min(5, runs); i++) fn();
  for (let i = 0; i < runs; i++) { const a = process.hrtime.bigint(); fn(); t.push(Number(process.hrtime.bigint() - a) / 1e6); }
  t.sort((a, b) => a - b);
  return { p50: t[Math.floor(t.length / 2)], p99: t[Math.min(t.length - 1, Math.floor(t.length * 0.99))] };
}
const fmt = (r) => `p50 ${r.p50.toFixed(3)} ms  p99 ${r.p99.toFixed(3)} ms`;

const sig = S.detect(bars, signalsOn, lib);
const rad = R.detect(bars, radarOn, lib);
let sink = 0;
const floor = time(() => { for (let i = v.span.from; i <= v.span.to; i++) sink += v.x(bars[i].time) + v.y(bars[i].close); }, RUNS);
const repaint = time(() => { sink += S.plan(sig, v).length + R.plan(rad, v).length; }, RUNS);
const detectSignals = time(() => { sink += S.detect(bars, signalsOn, lib).arrows.length; }, 10);
const detectRadar = time(() => { sink += R.detect(bars, radarOn, lib).patterns.length; }, 10);

console.log(`${N} bars, ${VIEW} in view, every switch on`);
console.log(`floor (coordinates of the visible bars): ${fmt(floor)}`);
console.log(`repaint plan, both layers:              ${fmt(repaint)}`);
console.log(`signal detection:                       ${fmt(detectSignals)}`);
console.log(`radar detection:                        ${fmt(detectRadar)}`);
if (sink === 42) console.log('');
