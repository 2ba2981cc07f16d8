// The market-sentiment sheet in Chromium on a stand-in broker that lists EURUSD three times (EURUSD,
// EURUSD.m, EURUSDm), its clock frozen: each of the three rows is read under its own name, bars and
// quotes alike, as the stand-in's request trace shows, and the bare EURUSD row carries the numbers
// of EURUSD's own current bar and quote, not its suffixed sibling's.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startTestHost, openPage, waitFor, signIn, BUILD_DIR, readJsonLines } = require('./harness');

const MT5 = { platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001', password: 'ZoltDemo5!' };
// A Wednesday morning on the demo server, frozen, so every bar and quote holds still while we read.
const SIM_NOW = String(Date.UTC(2026, 11, 16, 10, 0, 0) / 1000);
const VARIANTS = ['EURUSD', 'EURUSD.m', 'EURUSDm'];

let host, browser, page, trace;

// The demo accounts, the MT5 one also listing EURUSD as EURUSD.m and EURUSDm.
function variantAccounts(dir) {
  const file = JSON.parse(fs.readFileSync(path.join(BUILD_DIR, 'resources', 'ZOLTcore', 'accounts.json'), 'utf8'));
  const list = Array.isArray(file) ? file : file.accounts;
  const demo = list.find((a) => a.server === MT5.server && a.login === MT5.login);
  demo.symbolAliases = { 'EURUSD.m': 'EURUSD', EURUSDm: 'EURUSD' };
  const out = path.join(dir, 'accounts.json');
  fs.writeFileSync(out, JSON.stringify(file));
  return out;
}

const traced = () => readJsonLines(trace);

const rowsOf = () => page.$$eval('#sentimentUpList .sentiment-row, #sentimentDnList .sentiment-row', (rows) => rows.map((r) => ({
  id: r.dataset.id,
  live: r.querySelector('.sentiment-stat-live').textContent,
  max: r.querySelector('.sentiment-stat-max').textContent,
  pull: r.querySelector('.sentiment-meter-pull').textContent,
})));

before(async () => {
  const dir = fs.mkdtempSync('/tmp/zolt-sentiment-variants-');
  trace = path.join(dir, 'bridge-trace.jsonl');
  host = await startTestHost({ env: { ZOLT_SIM_NOW: SIM_NOW, ZOLT_SIM_SPEED: '0', ZOLT_SIM_TRACE: trace,
    ZOLT_SIM_ACCOUNTS: variantAccounts(dir) } });
  let bootQuiet;
  ({ browser, page, bootQuiet } = await openPage(host, '/index.html'));
  await signIn({ page, bootQuiet }, MT5);
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

test('three broker names of EURUSD: three rows, each read as itself, EURUSD with its own bar and quote', async () => {
  await waitFor('the account\'s symbol list', () => page.evaluate((names) =>
    names.every((n) => window.ZOLT.mt.getCachedSymbols().includes(n)), VARIANTS), 10000);
  const since = traced().length;
  await page.click('#btnMarketSentiment');
  await waitFor('live rows', async () => (await page.textContent('#sentimentSourceBadge')) === '实盘行情', 30000);
  // The sheet's first quote round follows its bar reads; wait until it has reached the stand-in.
  const asked = () => traced().slice(since);
  const quoteBatches = () => asked().filter((e) => e.type === 'get_symbol_quotes' && Array.isArray(e.symbols));
  const round = await waitFor('the sheet\'s quote request', () =>
    quoteBatches().find((e) => e.symbols.includes('EURUSD.m') && e.symbols.includes('EURUSDm')), 10000);

  // "one row per broker name (id, display and resolved = that name)"
  const rows = await rowsOf();
  const eur = VARIANTS.map((id) => rows.find((r) => r.id === id));
  assert.ok(eur.every(Boolean), `three EURUSD rows (got ${rows.map((r) => r.id).join(', ')})`);

  // The stand-in saw D1 bars read for each name, the bare one included.
  const d1 = asked().filter((e) => e.type === 'get_rate_one' && e.timeframe === 'D1' && e.count === 48).map((e) => e.symbol);
  for (const name of VARIANTS) assert.ok(d1.includes(name), `D1 bars of ${name} read (read: ${[...new Set(d1)].join(', ')})`);
  // No name is dropped from a quote request, and none carries more than 20 names.
  assert.ok(round.symbols.includes('EURUSD'), `EURUSD quoted beside its variants (asked: ${round.symbols.join(', ')})`);
  for (const e of quoteBatches()) assert.equal(new Set(e.symbols).size, e.symbols.length);
  assert.ok(quoteBatches().every((e) => e.symbolCount <= 20));

  // EURUSD against its own D1 bar and quote, asked of the bridge by that very name.
  const truth = await page.evaluate(async () => {
    const mt = window.ZOLT.mt;
    const accountId = mt.getAccountId();
    const rates = await mt.invoke('mt_rate_one', { request: { accountId, symbol: 'EURUSD', timeframe: 'D1', count: 48, minBars: 30 } });
    const bars = mt.ratesToCandles(rates.data, 'D1', { repair: false }).candles;
    const quote = await mt.invoke('mt_symbol_quote', { request: { accountId, symbol: 'EURUSD' } });
    return { bar: bars[bars.length - 1], bid: quote.data.bid, ask: quote.data.ask };
  });
  const mid = (truth.bid + truth.ask) / 2;
  const { open, high, low } = truth.bar;
  const pts = (d) => Math.round(Math.abs(d) * 1e5);
  const livePts = pts(mid - open);
  const maxPts = Math.max(livePts, mid >= open ? pts(Math.max(high, mid) - open) : pts(open - Math.min(low, mid)));
  const want = { live: `实时 ${livePts} 点`, max: `MAX ${maxPts} 点`, pull: `回踩 ${Math.round((maxPts - livePts) / maxPts * 100)}%` };
  // The three names quote one instrument, so each row reads the same as EURUSD's own numbers.
  for (const row of eur) assert.deepEqual({ live: row.live, max: row.max, pull: row.pull }, want, row.id);
});
