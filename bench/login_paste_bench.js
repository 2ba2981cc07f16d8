// The login paste parser over 10,000 random and hostile pastes up to its input cap (the same seeded
// pastes as its test). Prints the slowest and the median parse beside a floor measured in the same
// run: one plain split('\n') pass over the same pastes. No warm-up: the first round's compilation
// shows in `max`.
// Run by hand: node bench/login_paste_bench.js [seed]
'use strict';
const { loadScripts } = require('../tests/ui/support/load-scripts');
const { pastes } = require('../tests/ui/support/paste-corpus');

const { mtPaste } = loadScripts(['js/bridge/fields.js', 'js/bridge/wall-clock.js', 'js/bridge/rows.js', 'js/accounts/login-paste.js']);
const SEED = Number(process.argv[2]) || 20240615;
const GOAL_MS = 5;

// Times fn over every paste `rounds` times. `max` is the slowest single call (collector pauses and
// compilation included); `steady` is the slowest paste's best of its rounds: the paste's own cost.
function timeEach(list, fn, rounds = 3) {
  const best = new Float64Array(list.length).fill(Infinity);
  let max = 0;
  let sink = 0;
  for (let round = 0; round < rounds; round += 1) {
    for (let i = 0; i < list.length; i += 1) {
      const t0 = process.hrtime.bigint();
      const out = fn(list[i]);
      const ms = Number(process.hrtime.bigint() - t0) / 1e6;
      sink += out ? 1 : 0;
      if (ms > max) max = ms;
      if (ms < best[i]) best[i] = ms;
    }
  }
  let worst = 0;
  for (let i = 1; i < best.length; i += 1) if (best[i] > best[worst]) worst = i;
  const sorted = Array.from(best).sort((a, b) => a - b);
  return { max, steady: best[worst], p99: sorted[Math.floor(sorted.length * 0.99)], median: sorted[sorted.length >> 1], worst, sink };
}

const list = pastes(10000, SEED, mtPaste.MAX_INPUT);

const floor = timeEach(list, (t) => t.split('\n'));
const parse = timeEach(list, (t) => mtPaste.parseMtLoginPaste(t));
const fmt = (n) => n.toFixed(3).padStart(10);
console.log(`pastes: ${list.length}, seed ${SEED}, longest ${Math.max(...list.map((t) => t.length))} chars (cap ${mtPaste.MAX_INPUT}), 3 rounds`);
console.log(`                     max ms  steady ms     p99 ms  median ms`);
console.log(`floor split('\\n') ${fmt(floor.max)} ${fmt(floor.steady)} ${fmt(floor.p99)} ${fmt(floor.median)}`);
console.log(`parseMtLoginPaste ${fmt(parse.max)} ${fmt(parse.steady)} ${fmt(parse.p99)} ${fmt(parse.median)}`);
const slowest = list[parse.worst];
console.log(`slowest paste (steady): #${parse.worst}, ${slowest.length} chars, starts ${JSON.stringify(slowest.slice(0, 40))}`);
console.log(`goal: slowest steady parse under ${GOAL_MS} ms -> ${parse.steady < GOAL_MS ? 'met' : 'NOT met'}`);
