// Tile mode in the real terminal (WebKitGTK under Xvfb, the real interface, the stand-in bridge)
// started in the plain C locale, as many servers and containers are: the chart library must be
// given the interface's date locale, never the process's ("C" is no language tag), or every tile
// throws on each frame and stays blank. The scenario runs in the window
// (fixtures/desktop_tiles/driver.js, injected by the host's test-only setting).
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startTerminal } = require('./desktop_run');

const DRIVER = path.join(__dirname, 'fixtures', 'desktop_tiles', 'driver.js');

test('under LANG=C.UTF-8 the four tiles draw their bars and no page error is raised', async () => {
  const run = await startTerminal({
    name: 'tiles', driver: DRIVER,
    env: {
      LANG: 'C.UTF-8', LC_ALL: 'C.UTF-8', LANGUAGE: '',
      // A weekday morning on the simulated clock: the market is open.
      ZOLT_SIM_NOW: String(Date.UTC(2026, 11, 16, 10, 0, 0) / 1000),
    },
  });
  const result = () => run.records().find((r) => r.result)?.result || null;
  let got = null;
  try {
    // Longer than the driver's own limits added up, so a slow run ends with the driver's account.
    got = await run.poll(result, 240000);
    await run.end(got ? 20000 : 1000);
  } finally {
    run.kill();
  }
  got = got || result();
  assert.ok(got, 'the scenario finished:\n' + run.stderr().slice(-4000));
  assert.equal(got.error, undefined, JSON.stringify(got, null, 1));
  assert.equal(got.dateLocale, 'zh-CN', 'the interface speaks Chinese whatever the process locale');
  assert.equal(got.tiled, true);
  assert.deepEqual(got.tiles.map((t) => `${t.id} ${t.charted && t.shown > 0 && !t.demo ? 'bars' : JSON.stringify(t)}`),
    ['w1 bars', 'w2 bars', 'w3 bars', 'w4 bars']);
  assert.deepEqual(got.errors, [], `${got.errorCount} page errors`);
  fs.rmSync(run.home, { recursive: true, force: true });
});
