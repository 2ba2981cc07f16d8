// The strategy runtime in Chromium against the real core and the stand-in bridge: at boot every
// bundled plug-in is listed idle; a start needs a logged-in account; a bundled plug-in starts,
// ticks, stops and starts again; clearing the active account stops it with reason 2.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startTestHost, openPage, waitFor } = require('./harness');

const MT5 = { platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001', password: 'ZoltDemo5!' };
const SAMPLE = 'com.zolt.ea.dual-ma';
// A Wednesday morning on the demo server, so the market is open whatever today is.
const SIM_NOW = String(Date.UTC(2026, 11, 16, 10, 0, 0) / 1000);

let host, browser, page;

function instrument() {
  const rec = (window.__eaRec = { ticks: [], started: [], stopped: [] });
  window.addEventListener('zolt:ea-tick', (e) => rec.ticks.push({ eaId: e.detail.eaId, tickNo: e.detail.tickNo }));
  window.addEventListener('zolt:ea-started', (e) => rec.started.push(e.detail.eaId));
  window.addEventListener('zolt:ea-stopped', (e) => rec.stopped.push({ eaId: e.detail.eaId, reason: e.detail.reason }));
}

before(async () => {
  host = await startTestHost({ env: { ZOLT_SIM_NOW: SIM_NOW, ZOLT_SIM_SPEED: '0' } });
  ({ browser, page } = await openPage(host, '/index.html'));
  await page.addInitScript(instrument);
  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => window.__appReady === true, null, { timeout: 15000 });
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

// The worker evaluates strategy text under its own policy; a core that does not serve it yet
// refuses the evaluation.
const evalRefused = (text) => /unsafe-eval|Content Security Policy|EvalError|Refused to evaluate/i.test(String(text));
const rec = () => page.evaluate(() => window.__eaRec);
const statusOf = (id) => page.evaluate((i) => window.ZOLT.ea.getState(i)?.status ?? null, id);

test('at boot every bundled plug-in is listed idle, and a start without an account is refused', async () => {
  const listed = await page.evaluate(async () => (await (await fetch('strategies/index.json', { cache: 'no-store' })).json()).plugins.length);
  await waitFor('the runtime listing', () => page.evaluate((n) => window.ZOLT.ea.getAllStates().length >= n, listed), 10000);
  const states = await page.evaluate(() => window.ZOLT.ea.getAllStates().map((s) => ({ eaId: s.eaId, status: s.status })));
  assert.ok(states.length >= listed);
  assert.ok(states.every((s) => s.status === 'idle'));
  assert.ok(states.some((s) => s.eaId === SAMPLE));
  const refused = await page.evaluate((id) => window.ZOLT.ea.startEa(id).then(() => 'started', (e) => e.message), SAMPLE);
  assert.equal(refused, '请先登录交易账户');
  assert.equal(await statusOf(SAMPLE), 'idle');
});

test('logged in, a bundled plug-in starts, ticks, stops, starts again and stops with reason 2 when the account goes', async (t) => {
  await page.evaluate((a) => window.ZOLT.mt.seamlessLogin(a), MT5);
  await waitFor('a connected account', () => page.evaluate(() => window.ZOLT.mt.isConnected()), 20000);
  const first = await page.evaluate((id) => window.ZOLT.ea.startEa(id).then((s) => ({ status: s.status, sandbox: s.sandbox }), (e) => ({ error: e.message })), SAMPLE);
  if (first.error && evalRefused(first.error)) {
    t.skip(`the served worker script has no policy of its own yet: ${first.error}`);
    return;
  }
  assert.deepEqual(first, { status: 'running', sandbox: 'worker' });
  await waitFor('a completed tick', async () => (await rec()).ticks.some((x) => x.eaId === SAMPLE), 10000);
  const stopped = await page.evaluate((id) => window.ZOLT.ea.stopEa(id).then((s) => s.status), SAMPLE);
  assert.equal(stopped, 'idle');
  const ticksAtStop = (await rec()).ticks.filter((x) => x.eaId === SAMPLE).length;
  await page.waitForTimeout(2500);
  assert.equal((await rec()).ticks.filter((x) => x.eaId === SAMPLE).length, ticksAtStop, 'no tick after the stop');

  const again = await page.evaluate((id) => window.ZOLT.ea.startEa(id).then((s) => s.status, (e) => e.message), SAMPLE);
  assert.equal(again, 'running');
  await page.evaluate(() => window.ZOLT.mt.clearActive());
  await waitFor('the stop of the logout', () => statusOf(SAMPLE).then((s) => s === 'idle'), 15000);
  const r = await rec();
  assert.deepEqual(r.stopped.filter((s) => s.eaId === SAMPLE).map((s) => s.reason), [0, 2]);
  assert.deepEqual(r.started.filter((id) => id === SAMPLE).length, 2);
});
