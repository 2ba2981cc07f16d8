// Tile mode in the real terminal (WebKitGTK under Xvfb, the real interface, the stand-in bridge)
// started in the plain C locale, as many servers and containers are: the chart library must be
// given the interface's date locale, never the process's ("C" is no language tag), or every tile
// throws on each frame and stays blank. The scenario runs in the window
// (fixtures/desktop_tiles/driver.js, injected by the host's test-only setting).
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { BUILD_DIR } = require('./harness');

const DRIVER = path.join(__dirname, 'fixtures', 'desktop_tiles', 'driver.js');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function result(file) {
  try {
    for (const l of fs.readFileSync(file, 'utf8').split('\n').filter(Boolean)) {
      const rec = JSON.parse(JSON.parse(l).line);
      if (rec.result) return rec.result;
    }
  } catch (_) { /* not yet */ }
  return null;
}

test('under LANG=C.UTF-8 the four tiles draw their bars and no page error is raised', async () => {
  const home = fs.mkdtempSync('/tmp/zolt-desktop-tiles-');
  const logFile = path.join(home, 'driver.log');
  const env = {
    ...process.env, LANG: 'C.UTF-8', LC_ALL: 'C.UTF-8', LANGUAGE: '',
    HOME: home, XDG_DATA_HOME: path.join(home, 'data'), XDG_CONFIG_HOME: path.join(home, 'config'),
    ZOLT_VAULT_KEY_SOURCE: 'file', ZOLT_HOST_TEST_DRIVER: DRIVER, ZOLT_HOST_TEST_LOG: logFile,
    // A weekday morning on the simulated clock: the market is open.
    ZOLT_SIM_NOW: String(Date.UTC(2026, 11, 16, 10, 0, 0) / 1000),
  };
  // A staged interface (working on ui/ without rebuilding) when the e2e run names one.
  if (process.env.ZOLT_E2E_WEB_ROOT) env.ZOLT_WEB_ROOT_DIR = process.env.ZOLT_E2E_WEB_ROOT;
  const exe = path.join(BUILD_DIR, 'zolt-terminal');
  const child = spawn('xvfb-run', ['-a', '-s', '-screen 0 1600x1000x24', exe], { cwd: home, env, stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d.toString(); });
  child.stdout.on('data', () => {});
  let code = null;
  const exited = new Promise((resolve) => child.on('exit', (c) => { code = c; resolve(c); }));
  // Longer than the driver's own limits added up, so a slow run ends with the driver's account.
  const deadline = Date.now() + 240000;
  let got = null;
  try {
    while (Date.now() < deadline && code === null && !(got = result(logFile))) await sleep(200);
    const timer = setTimeout(() => child.kill('SIGKILL'), got ? 20000 : 1000);
    await exited;
    clearTimeout(timer);
  } finally {
    if (code === null) child.kill('SIGKILL');
  }
  got = got || result(logFile);
  assert.ok(got, 'the scenario finished:\n' + stderr.slice(-4000));
  assert.equal(got.error, undefined, JSON.stringify(got, null, 1));
  assert.equal(got.dateLocale, 'zh-CN', 'the interface speaks Chinese whatever the process locale');
  assert.equal(got.tiled, true);
  assert.deepEqual(got.tiles.map((t) => `${t.id} ${t.charted && t.shown > 0 && !t.demo ? 'bars' : JSON.stringify(t)}`),
    ['w1 bars', 'w2 bars', 'w3 bars', 'w4 bars']);
  assert.deepEqual(got.errors, [], `${got.errorCount} page errors`);
  fs.rmSync(home, { recursive: true, force: true });
});
