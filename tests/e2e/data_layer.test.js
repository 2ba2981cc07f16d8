// The interface's data layer in Chromium against the real core and the stand-in bridge, driven the
// way the page itself drives it: a login from the script interface, the bootstrap and its
// zolt:mt-ready, symbols and server time, coalesced quote pushes, the ping badge, the navigation
// search with real keys, the account-summary poll, pushes resuming by themselves after the bridge
// child is killed, and a reload that restores the account. No password is left anywhere.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startTestHost, openPage, waitFor, readJsonLines } = require('./harness');

const ID = 'MT5:ZoltSim-Demo:5001001';
const PASSWORD = 'ZoltDemo5!';
const DEMO = { platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001', password: PASSWORD };
// A Wednesday morning on the demo server, so the forex market is open whatever today is.
const SIM_NOW = String(Date.UTC(2026, 11, 16, 10, 0, 0) / 1000);

let host, browser, page, trace;
const consoleLines = [];

// Window events as the page hears them, kept across reloads (registered before any page script).
function recordEvents() {
  const rec = (window.__rec = { events: [] });
  for (const name of ['zolt:mt-login', 'zolt:mt-ready', 'zolt:mt-logout', 'zolt:push-quote']) {
    window.addEventListener(name, (e) => rec.events.push({ name, at: performance.now(), now: Date.now(), detail: e.detail }));
  }
}

// The raw bridge pushes, so that each coalesced event can be checked against the newest one.
function recordRawPushes() {
  const raw = (window.__raw = { count: {}, last: {}, stale: 0 });
  window.__ZOLT_NATIVE__.event.listen('bridge://quote', (e) => {
    const p = e.payload || {};
    const sym = String(p.symbol || '').toUpperCase();
    raw.count[sym] = (raw.count[sym] || 0) + 1;
    raw.last[sym] = { bid: p.bid, ask: p.ask };
  });
  window.addEventListener('zolt:push-quote', (e) => {
    const newest = raw.last[e.detail.symbol];
    if (!newest || newest.bid !== e.detail.bid || newest.ask !== e.detail.ask) raw.stale += 1;
  });
}

const events = (name) => page.evaluate((n) => window.__rec.events.filter((e) => e.name === n), name);
const traced = (type) => readJsonLines(trace).filter((e) => e.type === type);
const childPids = () => host.bridgePids();

async function noPasswordLeft(where) {
  const kept = await page.evaluate(() => JSON.stringify([{ ...localStorage }, { ...sessionStorage }, document.documentElement.outerHTML]));
  assert.ok(!kept.includes(PASSWORD), `no password in storage or the document (${where})`);
  assert.ok(!consoleLines.some((l) => l.includes(PASSWORD)), `no password in a console line (${where})`);
}

before(async () => {
  trace = path.join(fs.mkdtempSync('/tmp/zolt-data-layer-'), 'bridge-trace.jsonl');
  // Prices move every 250 ms of simulated time; eight simulated seconds a second and a push
  // every 20 ms give several quotes within each 100 ms, so the coalescing shows.
  host = await startTestHost({ env: { ZOLT_SIM_NOW: SIM_NOW, ZOLT_SIM_SPEED: '8', ZOLT_SIM_PUSH_MS: '20', ZOLT_SIM_TRACE: trace } });
  ({ browser, page } = await openPage(host, '/index.html'));
  page.on('console', (m) => consoleLines.push(m.text()));
  await page.addInitScript(recordEvents);
  await page.waitForFunction(() => window.__appReady === true, null, { timeout: 10000 });
  await page.evaluate(recordEvents);
  await page.evaluate(recordRawPushes);
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

const searchRows = () => page.$$eval('#tickerResults .symbol-search-row', (rows) => rows.map((r) => r.dataset.symbol));

test('before a login the search offers the nine sample symbols', async () => {
  await page.keyboard.press('Control+K');
  await page.waitForSelector('#tickerSearch', { state: 'visible' });
  assert.equal(await page.evaluate(() => document.activeElement.id), 'tickerSearch');
  assert.deepEqual(await searchRows(), ['XAUUSD', 'XAGUSD', 'EURUSD', 'GBPUSD', 'USDJPY', 'BTCUSD', 'ETHUSD', 'NVDA', 'AAPL']);
  await page.keyboard.press('Escape');
  await page.waitForSelector('#symbolSearchModal', { state: 'hidden' });
});

test('a login from the script interface: zolt:mt-login, then zolt:mt-ready within 4 s with symbols and server time', async () => {
  const started = await page.evaluate(() => performance.now());
  const connected = await page.evaluate((account) => window.ZOLT.mt.seamlessLogin(account), DEMO);
  assert.equal(connected.accountId, ID);
  assert.equal('password' in connected, false);
  const [ready] = await waitFor('zolt:mt-ready', async () => ((await events('zolt:mt-ready')).length ? events('zolt:mt-ready') : null), 4000);
  const [login] = await events('zolt:mt-login');
  assert.ok(login.at <= ready.at, 'login before ready');
  assert.ok(ready.at - started < 4000, `ready after ${Math.round(ready.at - started)} ms`);
  assert.equal(ready.detail.account.accountId, ID);
  assert.ok(ready.detail.symbols.includes('EURUSD'), 'the account\'s symbols');
  assert.equal(ready.detail.accountInfo.ok, true);
  assert.equal(ready.detail.serverTime.ok, true);

  const clock = await page.evaluate(() => ({
    cache: window.ZOLT.mtClock.getClock(),
    text: document.getElementById('platformClockValue').textContent,
    title: document.getElementById('platformClock').title,
  }));
  assert.ok(clock.cache && clock.cache.serverMs > 0, 'the trade-server clock was taken');
  assert.match(clock.text, /^2026-12-16 \d\d:\d\d:\d\d$/);
  assert.match(clock.title, /^平台时间（/);
  assert.equal(await page.evaluate(() => window.ZOLT.account.isLoggedIn()), true);
  await noPasswordLeft('after the login');
});

test('quote pushes: at most one zolt:push-quote per symbol per 100 ms, each carrying the newest quote', async () => {
  const ok = await page.evaluate(() => window.ZOLT.pushHub.subscribe(['EURUSD', 'XAUUSD']));
  assert.equal(ok, true);
  const from = await page.evaluate(() => performance.now());
  const rawBefore = await page.evaluate(() => ({ ...window.__raw.count }));
  // Five events of each symbol, however long a loaded machine takes to hand them on.
  await waitFor('five events of each symbol', () => page.evaluate((t) => ['EURUSD', 'XAUUSD'].every((sym) =>
    window.__rec.events.filter((e) => e.name === 'zolt:push-quote' && e.at >= t && e.detail.symbol === sym).length >= 5), from), 20000);
  const { quotes, raw, stale } = await page.evaluate((t) => ({
    quotes: window.__rec.events.filter((e) => e.name === 'zolt:push-quote' && e.at >= t).map((e) => [e.detail.symbol, e.at]),
    raw: window.__raw.count, stale: window.__raw.stale,
  }), from);
  for (const sym of ['EURUSD', 'XAUUSD']) {
    const times = quotes.filter(([s]) => s === sym).map(([, at]) => at);
    assert.ok(times.length >= 5, `${sym}: ${times.length} events`);
    const gaps = times.slice(1).map((t, i) => t - times[i]);
    assert.ok(Math.min(...gaps) >= 99, `${sym}: closest events ${Math.min(...gaps).toFixed(1)} ms apart`);
    const pushed = (raw[sym] || 0) - (rawBefore[sym] || 0);
    assert.ok(pushed > 1.5 * times.length, `${sym}: ${pushed} pushes became ${times.length} events`);
  }
  assert.equal(stale, 0, 'every event carried the newest quote');
});

test('the ping badge shows a figure', async () => {
  const badge = await waitFor('a ping figure', () => page.evaluate(() => {
    const last = window.ZOLT.pingMonitor.getLast();
    const text = document.getElementById('accPing').textContent;
    return last && last.pingMs >= 0 && /^\d+ms$/.test(text) ? text : null;
  }), 17000);
  assert.match(badge, /^\d+ms$/);
});

test('the navigation search with real keys: Ctrl+K, filter, Up and Down, Enter opens the account\'s symbol', async () => {
  await page.evaluate(() => {
    window.__opened = [];
    // The chart arrives later; the search hands it the symbol through ZOLT.chart.openSymbol.
    window.ZOLT.chart = { openSymbol: (...args) => window.__opened.push(args) };
  });
  await page.keyboard.press('Control+K');
  await page.waitForSelector('#tickerSearch', { state: 'visible' });
  await page.keyboard.type('usd');
  const rows = await searchRows();
  assert.ok(rows.length > 1 && rows.every((s) => s.includes('USD')), rows.join(','));
  assert.ok(!rows.includes('NVDA'), 'the account\'s list, not the samples');
  for (const k of ['ArrowDown', 'ArrowDown', 'ArrowUp']) await page.keyboard.press(k);
  assert.equal(await page.$eval('#tickerResults .is-selected', (r) => r.dataset.symbol), rows[1]);
  await page.keyboard.press('Enter');
  await page.waitForSelector('#symbolSearchModal', { state: 'hidden' });
  const opened = await page.evaluate(() => window.__opened.map(([sym, at, opts]) => [sym, at === undefined, opts]));
  assert.deepEqual(opened, [[rows[1], true, { mode: 'replace' }]]);
});

test('the account-summary poll keeps the pill current', async () => {
  const pill = () => page.evaluate(() => ['navBalance', 'navEquity', 'navFloatingPnl']
    .map((id) => document.getElementById(id).dataset.value));
  const [balance, equity, pnl] = await waitFor('the pill', async () => ((await pill())[0] !== '—' ? pill() : null), 10000);
  assert.match(balance, /^[\d,]+\.\d\d$/);
  assert.match(equity, /^[\d,]+\.\d\d$/);
  assert.match(pnl, /^[+-][\d,]+\.\d\d$/);
  // A position moves the floating result; the poll shows it without anyone asking.
  const order = await page.evaluate(() => window.ZOLT.mt.orderSend({ symbol: 'EURUSD', volume: 1, side: 'BUY' }));
  assert.equal(order.ok, true);
  const polls = traced('get_account_info').length;
  // The toolbox may move the floating result from the positions before the summary poll comes round.
  const moved = await waitFor('a new floating result and the summary asked for again', async () => {
    const now = await pill();
    return now[2] !== pnl && traced('get_account_info').length > polls ? now : null;
  }, 12000);
  const tone = await page.evaluate(() => document.getElementById('navFloatingPnl').className);
  assert.equal(tone, moved[2].startsWith('-') ? 'negative' : 'positive');
});

test('killing the bridge child mid-session: a new one starts and pushes resume within 10 s, no reload', async () => {
  const [victim] = childPids().slice(-1);
  assert.ok(victim > 0, 'the bridge child is known');
  const marker = await page.evaluate(() => { window.__sameDocument = true; return true; });
  assert.ok(marker);
  process.kill(victim, 'SIGKILL');
  const killedAt = await page.evaluate(() => Date.now());
  const resumed = await waitFor('a push after the kill', () => page.evaluate((t) =>
    window.__rec.events.find((e) => e.name === 'zolt:push-quote' && e.detail.recvAt > t + 50) || null, killedAt), 12000);
  assert.ok(resumed.now - killedAt <= 10000, `pushes resumed ${resumed.now - killedAt} ms after the kill`);
  assert.ok(childPids().some((pid) => pid !== victim && childPids().indexOf(pid) > childPids().indexOf(victim)), 'a new child');
  assert.equal(await page.evaluate(() => window.__sameDocument), true, 'the page was not reloaded');
  assert.equal(await page.evaluate(() => window.ZOLT.mt.isConnected()), true);
});

test('a reload restores the last account without a login', async () => {
  const logins = traced('connect_mt5').length;
  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => window.__appReady === true, null, { timeout: 10000 });
  const [login] = await waitFor('zolt:mt-login after the reload', async () => {
    const list = await events('zolt:mt-login');
    return list.length ? list : null;
  }, 5000);
  assert.equal(login.detail.account.accountId, ID);
  await waitFor('zolt:mt-ready after the reload', async () => (await events('zolt:mt-ready')).length > 0, 5000);
  assert.deepEqual(await page.evaluate(() => [window.ZOLT.mt.getAccountId(), window.ZOLT.account.isLoggedIn()]), [ID, true]);
  assert.equal(traced('connect_mt5').length, logins, 'the live session was reused, not logged in again');
  await noPasswordLeft('after the reload');
});
