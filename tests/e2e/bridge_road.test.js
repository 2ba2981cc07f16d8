// A page of the app drives the real core and the stand-in bridge: log in to the demo account,
// read a quote, receive quote pushes as events, send one market order and find it in positions.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startTestHost, openPage, readJsonLines } = require('./harness');

const ACCOUNT = 'MT5:ZoltSim-Demo:5001001';
let host, browser, page, trace;

before(async () => {
  trace = path.join(fs.mkdtempSync('/tmp/zolt-road-'), 'bridge-trace.jsonl');
  // A Wednesday morning on the demo server, so the forex market is open whatever today is.
  host = await startTestHost({ env: { ZOLT_SIM_NOW: String(Date.UTC(2026, 11, 16, 10, 0, 0) / 1000), ZOLT_SIM_TRACE: trace } });
  ({ browser, page } = await openPage(host, '/index.html'));
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

test('login, quote, pushes, one order and its position, all from the page', async () => {
  const r = await page.evaluate(async (id) => {
    const n = window.__ZOLT_NATIVE__;
    const out = {};
    out.login = await n.invoke('mt_seamless_login', { account: { platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001', password: 'ZoltDemo5!' } });
    out.hasSaved = await n.invoke('cred_vault_has', { accountId: id });
    out.quote = await n.invoke('mt_symbol_quote', { request: { accountId: id, symbol: 'EURUSD' } });
    const pushes = [];
    await n.event.listen('bridge://quote', (e) => pushes.push(e.payload));
    await n.invoke('mt_push_sub', { request: { accountId: id, symbols: ['EURUSD'] } });
    await new Promise((resolve) => setTimeout(resolve, 1200));
    await n.invoke('mt_push_unsub', { request: { accountId: id, symbols: ['EURUSD'] } });
    out.pushes = pushes;
    out.order = await n.invoke('mt_order_send', { order: { accountId: id, symbol: 'EURUSD', volume: 0.1, side: 'BUY' } });
    out.positions = await n.invoke('mt_positions_get', { accountId: id });
    out.blank = await n.invoke('mt_positions_get', { accountId: '  ' }).then(() => 'resolved', (e) => e);
    return out;
  }, ACCOUNT);

  assert.equal(r.login.ok, true);
  assert.equal(r.login.data.connected, true);
  assert.equal(r.hasSaved, true, 'the typed password went to the vault');
  assert.ok(r.quote.data.bid > 0 && r.quote.data.ask > r.quote.data.bid);
  assert.ok(r.pushes.length >= 1, 'quote pushes reached the page as bridge://quote');
  assert.equal(r.pushes[0].symbol, 'EURUSD');
  assert.equal(r.pushes[0].type, undefined, 'the push type is removed from the payload');
  const ticket = r.order.data.ticket;
  assert.ok(r.positions.data.positions.some((p) => p.ticket === ticket));
  assert.equal(r.blank, '未指定 accountId');

  const sent = readJsonLines(trace).filter((e) => e.type === 'order_send');
  assert.equal(sent.length, 1, 'exactly one order_send reached the broker');
  assert.doesNotMatch(host.stderr(), /ZoltDemo5!/, 'the password never reaches a log');
});
