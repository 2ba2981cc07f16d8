// The push hub under a heavy quote feed, in Debian's Chromium: 2,000 quotes a second over 100 symbols
// delivered the way the host delivers bridge://quote, for a few seconds. Prints the main thread's
// script time per second with the hub listening, beside a floor measured in the same run (the same
// feed into a listener that does nothing), and the zolt:push-quote events per symbol per second.
// Run by hand: node bench/push_hub_bench.js [seconds per run, default 10]
'use strict';
const path = require('node:path');
const { findChromium } = require('../tests/e2e/harness');

const UI = path.join(__dirname, '..', 'ui');
const SECONDS = Math.max(2, Number(process.argv[2]) || 10);
const RATE = 2000;
const SYMBOLS = 100;
const ACCOUNT = 'MT5:Bench:1';

// Runs in the page before the hub loads: a host event interface that the feed drives, and a
// stand-in bridge client that is connected and takes every subscription.
function pagePrelude(account) {
  const handlers = {};
  window.__ZOLT_NATIVE__ = {
    event: { listen(name, fn) { (handlers[name] = handlers[name] || []).push(fn); return Promise.resolve(() => {}); } },
  };
  // The host's delivery: every handler of the event, each guarded, one batch at a time.
  window.__benchDeliver = (batch) => {
    for (const [name, payload] of batch) {
      const list = handlers[name];
      if (!list) continue;
      for (const fn of list) { try { fn({ event: name, payload }); } catch (e) { setTimeout(() => { throw e; }); } }
    }
  };
  window.__benchHandlers = handlers;
  window.__benchAccount = account;
}

function definePretendClient() {
  window.ZOLT.define('mt', [], () => Object.freeze({
    getAccountId: () => window.__benchAccount,
    isConnected: () => true,
    isBridgeHeavy: () => false,
    pushSub: (names) => Promise.resolve({ ok: true, data: { subscribed: names } }),
    pushUnsub: () => Promise.resolve(null),
    ensureSession: () => Promise.resolve({ ok: true }),
  }));
}

// Feeds `rate` quotes a second over `symbols` names for `seconds`, in batches every 10 ms, paced by
// the clock so a late timer catches up. Resolves with what was sent and what was heard.
function feed({ rate, symbols, seconds, account }) {
  const names = Array.from({ length: symbols }, (_, i) => 'SYM' + String(i).padStart(3, '0'));
  const heard = Object.create(null);
  const onEvent = (e) => { heard[e.detail.symbol] = (heard[e.detail.symbol] || 0) + 1; };
  window.addEventListener('zolt:push-quote', onEvent);
  return new Promise((resolve) => {
    const start = performance.now();
    let sent = 0;
    let k = 0;
    const timer = setInterval(() => {
      const elapsed = performance.now() - start;
      const due = Math.min(rate * seconds, Math.floor((elapsed / 1000) * rate));
      const batch = [];
      for (; sent < due; sent++, k++) {
        const bid = 1 + (k % 997) * 1e-5;
        batch.push(['bridge://quote', { accountId: account, symbol: names[k % symbols], resolved: names[k % symbols],
          bid, ask: bid + 0.0002, mid: bid + 0.0001, ts: 1797415200 + Math.floor(elapsed / 1000) }]);
      }
      if (batch.length) window.__benchDeliver(batch);
      if (elapsed >= seconds * 1000) {
        clearInterval(timer);
        // Let the last coalescing timers fire before counting.
        setTimeout(() => {
          window.removeEventListener('zolt:push-quote', onEvent);
          resolve({ sent, ms: performance.now() - start, heard });
        }, 200);
      }
    }, 10);
  });
}

async function scriptSeconds(cdp) {
  const { metrics } = await cdp.send('Performance.getMetrics');
  return metrics.find((m) => m.name === 'ScriptDuration').value;
}

async function run(page, cdp, label, setup) {
  await page.evaluate(setup);
  const before = await scriptSeconds(cdp);
  const out = await page.evaluate(feed, { rate: RATE, symbols: SYMBOLS, seconds: SECONDS, account: ACCOUNT });
  const script = (await scriptSeconds(cdp)) - before;
  return { label, ...out, scriptMsPerSec: (script * 1000) / (out.ms / 1000) };
}

async function main() {
  const { chromium } = require('playwright-core');
  const browser = await chromium.launch({ executablePath: findChromium(), headless: true,
    args: ['--headless=new', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-extensions'] });
  try {
    const page = await browser.newPage();
    await page.setContent('<!DOCTYPE html><html><head><meta charset="utf-8"></head><body></body></html>');
    await page.evaluate(pagePrelude, ACCOUNT);
    await page.addScriptTag({ path: path.join(UI, 'js/module-registry.js') });
    await page.evaluate(definePretendClient);
    for (const file of ['js/bridge/fields.js', 'js/bridge/price-terms.js', 'js/assist/push-hub.js']) await page.addScriptTag({ path: path.join(UI, file) });
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Performance.enable');

    // The floor: the same feed into a listener that does nothing.
    const floor = await run(page, cdp, 'floor', () => {
      window.__ZOLT_NATIVE__.event.listen('bridge://quote', function noop() {});
    });
    // The hub: subscribed to all 100 names; the no-op listener is removed so only the hub listens.
    const hub = await run(page, cdp, 'hub', async () => {
      window.__benchHandlers['bridge://quote'] = [];
      const names = Array.from({ length: 100 }, (_, i) => 'SYM' + String(i).padStart(3, '0'));
      await window.ZOLT.pushHub.subscribe(names);
    });
    if (!(await page.evaluate(() => window.ZOLT.pushHub.listening()))) throw new Error('the hub is not listening');

    const perSymbol = (r) => {
      const counts = Object.values(r.heard);
      const secs = r.ms / 1000;
      return { symbols: counts.length, min: Math.min(...counts) / secs, max: Math.max(...counts) / secs,
        mean: counts.reduce((a, b) => a + b, 0) / counts.length / secs };
    };
    const ev = perSymbol(hub);
    const fmt = (n) => n.toFixed(2);
    console.log(`push hub bench: ${RATE} quotes/s over ${SYMBOLS} symbols, ${SECONDS} s per run, Chromium ${browser.version()}`);
    console.log(`  quotes fed          floor ${floor.sent} in ${fmt(floor.ms / 1000)} s   hub ${hub.sent} in ${fmt(hub.ms / 1000)} s`);
    console.log(`  script time         floor (no-op listener) ${fmt(floor.scriptMsPerSec)} ms/s   with the hub ${fmt(hub.scriptMsPerSec)} ms/s`);
    console.log(`  the hub's own share ${fmt(hub.scriptMsPerSec - floor.scriptMsPerSec)} ms/s   (goal: under 20 ms/s)`);
    console.log(`  zolt:push-quote     ${ev.symbols} symbols, per symbol per second: mean ${fmt(ev.mean)}, min ${fmt(ev.min)}, max ${fmt(ev.max)} (cap 10)`);
  } finally {
    await browser.close();
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
