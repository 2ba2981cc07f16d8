// Orders from a page when the stand-in bridge dies under them or answers after their limit, against
// the real core, with the orders that reached the bridge counted in its request trace: an order
// that reached it has an unknown outcome, one that never did fails plainly, and a late fill
// reaches the page as bridge://order-late so that one refresh shows the one position.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startTestHost, openPage, waitFor, readJsonLines } = require('./harness');

const ACCOUNT = 'MT5:ZoltSim-Demo:5001001';
const UNKNOWN = '；订单结果未知，请先刷新持仓和挂单确认后再决定是否重试';
const EXITED = 'Bridge 进程已退出';
// A Wednesday morning on the demo server, so the forex market is open whatever today is.
const SIM_NOW = String(Date.UTC(2026, 11, 16, 10, 0, 0) / 1000);
const ORDER = { accountId: ACCOUNT, symbol: 'EURUSD', volume: 0.1, side: 'BUY' };

// A host with the fault plan `env`, a page logged in to the demo account, and the page's calls
// started now and awaited later.
async function session(t, env) {
  const trace = path.join(fs.mkdtempSync('/tmp/zolt-faults-'), 'bridge-trace.jsonl');
  const host = await startTestHost({ env: { ZOLT_SIM_NOW: SIM_NOW, ZOLT_SIM_TRACE: trace, ...env } });
  const { browser, page } = await openPage(host, '/index.html');
  t.after(async () => {
    await browser.close();
    await host.stop();
  });
  const login = await page.evaluate(() => window.__ZOLT_NATIVE__.invoke('mt_seamless_login',
    { account: { platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001', password: 'ZoltDemo5!' } }));
  assert.equal(login.ok, true);

  const s = {
    host,
    page,
    received(type) {
      if (!fs.existsSync(trace)) return [];
      return readJsonLines(trace)
        .filter((e) => e.type === type);
    },
    // The process id of the bridge child started last.
    childPid() {
      const started = host.bridgePids();
      assert.ok(started.length > 0, 'the bridge child was started');
      return started[started.length - 1];
    },
    // How many requests of `type` the core has queued or written so far.
    sent(type) { return host.stderr().split(`>>> type=${type} id=`).length - 1; },
    start(cmd, args) {
      return page.evaluate(([c, a]) => {
        const calls = (window.__calls = window.__calls || []);
        calls.push(window.__ZOLT_NATIVE__.invoke(c, a).then((value) => ({ value }), (error) => ({ error: String(error) })));
        return calls.length - 1;
      }, [cmd, args]);
    },
    outcome(call) { return page.evaluate((i) => window.__calls[i], call); },
    call(cmd, args) { return s.start(cmd, args).then((i) => s.outcome(i)); },
  };
  return s;
}

test('the bridge exiting on an order tells the caller its outcome is unknown', async (t) => {
  const s = await session(t, { ZOLT_SIM_FAULTS: 'order_send#1:exit' });
  const order = await s.call('mt_order_send', { order: ORDER });
  assert.deepEqual(order, { error: EXITED + UNKNOWN });
  assert.equal(s.received('order_send').length, 1, 'exactly one order_send reached the bridge');
  // The refresh the text asks for works: a new child, the session restored from the vault.
  const positions = await s.call('mt_positions_get', { accountId: ACCOUNT });
  assert.equal(positions.value.ok, true);
  assert.equal(s.received('order_send').length, 1, 'nothing sent the order again');
});

test('killing the child while an order hangs tells the caller its outcome is unknown', async (t) => {
  const s = await session(t, { ZOLT_SIM_FAULTS: 'order_send#1:hang' });
  const order = await s.start('mt_order_send', { order: ORDER });
  await waitFor('the order at the bridge', () => s.received('order_send').length === 1);
  process.kill(s.childPid(), 'SIGKILL');
  assert.deepEqual(await s.outcome(order), { error: EXITED + UNKNOWN });
  assert.equal(s.received('order_send').length, 1);
});

test('orders that never reached a dying child fail plainly; the one that did is unknown', async (t) => {
  const s = await session(t, { ZOLT_SIM_FAULTS: 'order_send#1:hang' });
  const first = await s.start('mt_order_send', { order: ORDER });
  await waitFor('the first order at the bridge', () => s.received('order_send').length === 1);
  const pid = s.childPid();
  // A child that stops reading, and a request larger than its pipe: the core's writer is stuck in
  // that write, and the orders after it wait in the core's queue.
  process.kill(pid, 'SIGSTOP');
  const symbols = Array.from({ length: 40000 }, (_, i) => `FILLER${String(i).padStart(20, '0')}`);
  const filler = await s.start('mt_symbol_quotes', { request: { accountId: ACCOUNT, symbols } });
  await waitFor('the large request queued', () => s.sent('get_symbol_quotes') === 1);
  const queued = [await s.start('mt_order_send', { order: { ...ORDER, side: 'SELL' } }),
    await s.start('mt_order_send', { order: { ...ORDER, volume: 0.2 } })];
  await waitFor('both orders queued', () => s.sent('order_send') === 3);
  process.kill(pid, 'SIGKILL');

  assert.deepEqual(await s.outcome(first), { error: EXITED + UNKNOWN });
  for (const call of queued) assert.deepEqual(await s.outcome(call), { error: EXITED });
  assert.ok((await s.outcome(filler)).error, 'the large request failed too');
  assert.equal(s.received('order_send').length, 1, 'the queued orders never reached the bridge');
});

test('a fill after the order limit reaches the page, and one refresh shows the one position', async (t) => {
  const s = await session(t, { ZOLT_BRIDGE_ORDER_TIMEOUT_MS: '1000', ZOLT_SIM_FAULTS: 'order_send#1:delay=4000' });
  await s.page.evaluate(() => {
    window.__late = [];
    return window.__ZOLT_NATIVE__.event.listen('bridge://order-late', (e) => window.__late.push(e.payload));
  });
  const order = await s.call('mt_order_send', { order: ORDER });
  assert.deepEqual(order, { error: 'Bridge 通信超时（order_send，1s）' + UNKNOWN });

  let late = [];
  await waitFor('bridge://order-late', async () => (late = await s.page.evaluate(() => window.__late)).length > 0);
  assert.equal(late.length, 1, 'one late reply event');
  const [event] = late;
  assert.equal(event.type, 'order_send');
  assert.equal(event.accountId, ACCOUNT);
  assert.equal(event.ok, true);
  assert.equal(event.order.symbol, 'EURUSD');
  assert.equal(event.order.volume, 0.1);
  assert.equal(event.id, s.received('order_send')[0].id, 'the id of the request that was sent');
  assert.ok(Number.isInteger(event.ticket), 'the ticket of the fill');

  const positions = await s.call('mt_positions_get', { accountId: ACCOUNT });
  assert.deepEqual(positions.value.data.positions.map((p) => p.ticket), [event.ticket]);
  assert.equal(s.received('order_send').length, 1);
  assert.match(s.host.stderr(), /订单超时后的迟到响应 id=\S+ type=order_send ok=true/);
});
