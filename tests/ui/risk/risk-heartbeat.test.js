// The risk engine's beat: from a worker when one can be made (its timers are not throttled in a
// hidden page), the page's own interval otherwise, and the interval also covers a worker that fell
// silent, without doubling the beats of one that talks.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');
const { createFakeClock } = require('../support/fake-clock');

function heartbeatWith(Worker) {
  const clock = createFakeClock();
  const globals = { Date: clock.Date, setInterval: clock.setInterval, clearInterval: clock.clearInterval, setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout };
  if (Worker) globals.Worker = Worker;
  return { H: loadScripts(['js/risk/risk-heartbeat.js'], globals).riskHeartbeat, clock };
}

test('without workers the interval beats', async () => {
  const { H, clock } = heartbeatWith(null);
  let beats = 0;
  const hb = H.start(1000, () => { beats += 1; });
  await clock.advance(5000);
  assert.deepEqual([hb.source, beats], ['interval', 5]);
  hb.stop();
  await clock.advance(5000);
  assert.equal(beats, 5);
});

test('a talking worker drives the beats alone; a silent one is covered', async () => {
  const made = [];
  class FakeWorker {
    constructor(url) { this.url = url; made.push(this); }
    postMessage(m) { this.asked = m; }
    terminate() { this.gone = true; }
  }
  const { H, clock } = heartbeatWith(FakeWorker);
  let beats = 0;
  const hb = H.start(1000, () => { beats += 1; });
  assert.deepEqual([hb.source, made[0].url, made[0].asked.every], ['worker', 'js/risk/risk-heartbeat-worker.js', 1000]);
  for (let i = 0; i < 5; i++) { await clock.advance(999); made[0].onmessage(); await clock.advance(1); }
  assert.equal(beats, 5, 'one beat per worker message');
  await clock.advance(5000);                       // the worker falls silent
  assert.ok(beats >= 8, `${beats} beats`);
  hb.stop();
  assert.equal(made[0].gone, true);
});
