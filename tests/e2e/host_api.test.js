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

test('the page asked for nothing beyond the app origin', () => {
  const foreign = requests.filter((u) => !u.startsWith(host.origin));
  assert.deepEqual(foreign, []);
});
