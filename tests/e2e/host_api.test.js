// The script interface over the browser test host: commands reach the real command table, errors
// arrive as plain texts, events go round, and every request needs the host's token.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startTestHost, openPage } = require('./harness');

let host, browser, page, requests;
const fixture = fs.mkdtempSync('/tmp/zolt-e2e-root-');

before(async () => {
  fs.writeFileSync(path.join(fixture, 'index.html'), '<!doctype html><html><head><meta charset="utf-8"></head><body>fixture</body></html>');
  host = await startTestHost({ webRoot: fixture });
  ({ browser, page, requests } = await openPage(host, '/index.html'));
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

test('a command resolves with its JSON value', async () => {
  const v = await page.evaluate(() => window.__ZOLT_NATIVE__.invoke('get_app_version', {}));
  assert.deepEqual(v, { version: '2026.12.11+1710', semver: '2026.12.11+1710', name: 'NorvaneTrading_Terminal' });
});

test('an unknown or mis-cased name rejects with the plain text', async () => {
  const err = await page.evaluate(() => window.__ZOLT_NATIVE__.invoke('MT_PING', {}).then(() => null, (e) => e));
  assert.equal(err, 'Command MT_PING not found');
});

test('arguments that cannot be serialised reject instead of throwing', async () => {
  const got = await page.evaluate(() => {
    const cyclic = {}; cyclic.self = cyclic;
    try {
      return window.__ZOLT_NATIVE__.invoke('get_app_version', cyclic).then(() => 'resolved', (e) => typeof e);
    } catch (_) { return 'threw'; }
  });
  assert.equal(got, 'string');
});

test('an event emitted by the page comes back to its listeners', async () => {
  const got = await page.evaluate(() => new Promise((resolve) => {
    window.__ZOLT_NATIVE__.event.listen('zolt:echo', (e) => resolve(e.payload))
      .then(() => window.__ZOLT_NATIVE__.event.emit('zolt:echo', { n: 7 }));
  }));
  assert.deepEqual(got, { n: 7 });
});

test('requests without the token are refused', async () => {
  const res = await fetch(`${host.origin}/__zolt/invoke`, { method: 'POST', body: '{"cmd":"get_app_version"}' });
  assert.equal(res.status, 403);
  const page403 = await fetch(`${host.origin}/index.html`);
  assert.equal(page403.status, 403);
});

// The native side takes messages nested at most 256 levels deep in all; {cmd|op, args: {x: v}}
// spends two of them, so v may hold 254.
const INNER_BOUND = 254;

test('commands and host operations are served at the nesting bound and refused one past it', async () => {
  const got = await page.evaluate(async (inner) => {
    const nest = (levels) => { let v = 0; for (let i = 0; i < levels; i++) v = [v]; return v; };
    const depth = (v) => { let d = 0; while (Array.isArray(v)) { v = v[0]; d++; } return d; };
    const settle = (p) => p.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));
    const native = window.__ZOLT_NATIVE__;
    const echoed = new Promise((resolve) => native.event.listen('zolt:deep', (e) => resolve(depth(e.payload))));
    return {
      invokeAt: await settle(native.invoke('get_app_version', { x: nest(inner) })),
      invokePast: await settle(native.invoke('get_app_version', { x: nest(inner + 1) })),
      emitPast: await settle(native.event.emit('zolt:deep', nest(inner + 1))),
      emitAt: await settle(native.event.emit('zolt:deep', nest(inner))),
      echoedDepth: await echoed,
    };
  }, INNER_BOUND);
  assert.equal(got.invokeAt.ok, true);
  assert.equal(got.invokeAt.value.version, '2026.12.11+1710');
  assert.deepEqual(got.invokePast, { ok: false, error: 'invalid request' });
  assert.deepEqual(got.emitAt, { ok: true, value: null });
  assert.deepEqual(got.emitPast, { ok: false, error: 'invalid request' });
  assert.equal(got.echoedDepth, INNER_BOUND, 'only the event within the bound went round');
});

test('a million levels are refused on both paths and the host keeps serving', async () => {
  const levels = 1_000_000;
  const deep = '['.repeat(levels) + '0' + ']'.repeat(levels);
  for (const text of [`{"op":"event.emit","args":{"event":"zolt:x","payload":${deep}}}`,
    `{"cmd":"get_app_version","args":{"x":${deep}}}`]) {
    const res = await fetch(`${host.origin}/__zolt/invoke`, { method: 'POST', headers: { 'X-Zolt-Token': host.token }, body: text });
    assert.deepEqual(await res.json(), { ok: false, error: 'invalid request' }, text.slice(0, 20));
  }
  const v = await page.evaluate(() => window.__ZOLT_NATIVE__.invoke('get_app_version', {}));
  assert.equal(v.version, '2026.12.11+1710');
});

test('the page asked for nothing beyond the app origin', () => {
  const foreign = requests.filter((u) => !u.startsWith(host.origin));
  assert.deepEqual(foreign, []);
});
