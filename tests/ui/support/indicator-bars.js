// Seeded random bars for the indicator tests: the same seed gives the same bars on every run.
'use strict';

// mulberry32: small, fast and good enough to shake out ordering and tie faults.
function seededRandom(seed) {
  let a = seed >>> 0;
  return function next() {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// A random walk of CandleBar objects with `volume`, oldest first. Prices sit on a 0.00001 grid so
// equal highs, lows and closes happen (ties are where window and reversal code goes wrong), and
// about one bar in forty is flat (open = high = low = close) so zero ranges happen too. Some
// volumes are 0, which the volume studies count as 1.
// options: start (first close, 1.1), step (seconds between bars, 300), time (first bar's time).
function randomBars(n, seed = 1, options = {}) {
  const rand = seededRandom(seed);
  const tick = 1e-5;
  const step = options.step ?? 300;
  const onGrid = (x) => Math.round(x / tick) * tick;
  let time = options.time ?? 1700000100; // 2023-11-14 22:15 UTC: a day boundary comes early
  let close = options.start ?? 1.1;
  const bars = new Array(n);
  for (let i = 0; i < n; i++) {
    const open = close;
    let high;
    let low;
    if (rand() < 0.025) {
      high = low = close = open;
    } else {
      const move = (rand() - 0.5) * 0.004;
      close = onGrid(Math.max(0.01, open + move));
      high = onGrid(Math.max(open, close) + rand() * rand() * 0.002);
      low = onGrid(Math.max(0.005, Math.min(open, close) - rand() * rand() * 0.002));
    }
    const volume = rand() < 0.05 ? 0 : 1 + Math.floor(rand() * 1000);
    bars[i] = { time, open, high, low, close, volume };
    time += step;
  }
  return bars;
}

module.exports = { randomBars, seededRandom };
