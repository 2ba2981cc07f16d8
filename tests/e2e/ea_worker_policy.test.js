// The strategy worker's own content security policy, in Chromium through the test host and in the
// real WebKitGTK window under Xvfb: the page may not evaluate text, the worker script at
// js/ea/ea-worker.js may (and may load its own origin's scripts), but it can open no connection and
// start no worker. A stand-in worker at the real address reports what it could do.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { startTestHost, openPage, hostRequest, waitFor, BUILD_DIR } = require('./harness');

const FIXTURE = path.join(__dirname, 'fixtures', 'ea_worker_policy');
const PAGE_POLICY =
  "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; " +
  "img-src 'self' data: blob:; font-src 'self' data:; connect-src 'self'; media-src 'self' data: blob:; " +
  "worker-src 'self' blob:; frame-src 'self'; object-src 'none'; base-uri 'self'";
const WORKER_POLICY =
  "default-src 'none'; script-src 'self' 'unsafe-eval' 'wasm-unsafe-eval'; connect-src 'none'; " +
  "worker-src 'none'; img-src 'none'; object-src 'none'; base-uri 'none'";

// What the fixture page reports (its title), checked the same way for both engines.
function assertConfined(result, engine) {
  assert.equal(result.workerPolicy, WORKER_POLICY, engine);
  assert.equal(result.pagePolicy, PAGE_POLICY, engine);
  assert.match(result.pageEval, /^blocked/, `${engine}: the page itself may not evaluate text`);
  const w = result.worker;
  assert.ok(!w.workerError, `${engine}: the worker ran: ${w.workerError}`);
  assert.equal(w.eval, 42, `${engine}: eval inside the worker`);
  assert.equal(w.newFunction, 5, `${engine}: new Function inside the worker`);
  assert.equal(w.importScripts, 'loaded', `${engine}: importScripts of its own origin`);
  assert.match(w.fetch, /^blocked/, `${engine}: fetch from the worker`);
  assert.match(w.xhr, /^blocked/, `${engine}: XMLHttpRequest from the worker`);
  assert.ok(/^blocked/.test(w.nestedWorker) || w.nestedWorker === 'unavailable',
    `${engine}: nested worker: ${w.nestedWorker}`);
  // The same code in a worker under the page's policy: the refusals above are the policy's doing.
  const c = result.control;
  assert.ok(!c.workerError, `${engine}: the control worker ran: ${c.workerError}`);
  assert.match(String(c.eval), /^blocked/, `${engine}: eval under the page policy`);
  assert.equal(c.fetch, 'allowed:200', `${engine}: fetch under the page policy`);
  assert.equal(c.xhr, 'allowed:200', `${engine}: XMLHttpRequest under the page policy`);
}

test('Chromium: the worker script gets its own policy and is confined by it', async () => {
  const host = await startTestHost({ webRoot: FIXTURE });
  const { browser, page } = await openPage(host, '/index.html', { devCharts: false });
  try {
    const title = await waitFor('the fixture to report', async () => {
      const t = await page.title();
      return t.startsWith('{') ? t : null;
    }, 30000);
    assertConfined(JSON.parse(title), 'Chromium');
  } finally {
    await browser.close();
    await host.stop();
  }
});

test('the served interface gives only the worker script the worker policy', async (t) => {
  const host = await startTestHost();
  try {
    const get = (p) => hostRequest(host, { path: p, headers: { 'X-Zolt-Token': host.token } });
    const worker = await get('/js/ea/ea-worker.js');
    if (!/javascript/.test(worker.headers['content-type'] || '')) {
      t.skip('the served web root has no js/ea/ea-worker.js yet');
      return;
    }
    assert.equal(worker.headers['content-security-policy'], WORKER_POLICY);
    assert.equal((await get('/js/ea/ea-worker.js?v=2')).headers['content-security-policy'], WORKER_POLICY);
    for (const p of ['/index.html', '/js/ea/sandbox.js', '/js/ea/ea-worker', '/js/ea/ea-worker.js.html'])
      assert.equal((await get(p)).headers['content-security-policy'], PAGE_POLICY, p);
  } finally {
    await host.stop();
  }
});

function hasXvfb() {
  try { execFileSync('sh', ['-c', 'command -v xvfb-run'], { stdio: 'ignore' }); return true; } catch (_) { return false; }
}

test('WebKitGTK: the desktop window confines the worker by its own policy', { skip: !hasXvfb() && 'xvfb-run is missing' }, async () => {
  const home = fs.mkdtempSync('/tmp/zolt-ea-policy-home-');
  const smokeDir = path.join(home, 'smoke');
  const run = await new Promise((resolve, reject) => {
    const child = spawn('xvfb-run', ['-a', '-s', '-screen 0 1280x800x24', path.join(BUILD_DIR, 'zolt-terminal')], {
      cwd: home,
      env: { ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, 'data'), XDG_CONFIG_HOME: path.join(home, 'config'),
        ZOLT_HOST_SMOKE_DIR: smokeDir, ZOLT_VAULT_KEY_SOURCE: 'file', ZOLT_WEB_ROOT_DIR: FIXTURE },
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    let stderr = '';
    child.stderr.on('data', (d) => { stderr += d.toString(); });
    const timer = setTimeout(() => { child.kill('SIGKILL'); reject(new Error('desktop run timed out:\n' + stderr)); }, 90000);
    child.on('exit', (code) => { clearTimeout(timer); resolve({ code, stderr }); });
  });
  try {
    assert.equal(run.code, 0, run.stderr);
    const state = JSON.parse(fs.readFileSync(path.join(smokeDir, 'state.json'), 'utf8'));
    assert.ok(state.title && state.title.startsWith('{'), 'the fixture reported:\n' + run.stderr);
    assertConfined(JSON.parse(state.title), 'WebKitGTK');
  } finally {
    fs.rmSync(home, { recursive: true, force: true });
  }
});
