// The price strip in Chromium against the real core and a stand-in broker that names its gold GOLD
// (XAUUSD is not in its list): the configured symbols show the stand-in's live prices under the
// broker's names (markup in a name read as text), all of more than 24 symbols are priced (the quote requests stay within the
// client's batch limit), a name the account lacks is hidden, and a click opens the symbol on the chart.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startTestHost, openPage, signIn, waitFor, BUILD_DIR, readJsonLines } = require('./harness');

const MT5 = { platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001', password: 'ZoltDemo5!' };
// A Wednesday morning on the demo server, so every market is open whatever today is.
const SIM_NOW = String(Date.UTC(2026, 11, 16, 10, 0, 0) / 1000);

let host, browser, page, trace, goldBroker = true;

// A broker name carrying markup, which must read as text.
const SILVER = 'SILVER.<img src=x onerror="window.__marked=1">';

// The demo accounts, the MT5 one listing its gold only as GOLD and its silver under a name with markup.
function goldAccounts(dir) {
  const file = JSON.parse(fs.readFileSync(path.join(BUILD_DIR, 'resources', 'ZOLTcore', 'accounts.json'), 'utf8'));
  const list = Array.isArray(file) ? file : file.accounts;
  const demo = list.find((a) => a.server === MT5.server && a.login === MT5.login);
  Object.assign(demo, { symbolAliases: { GOLD: 'XAUUSD', [SILVER]: 'XAGUSD' }, symbolsUnlisted: ['XAUUSD', 'XAGUSD'] });
  const out = path.join(dir, 'accounts.json');
  fs.writeFileSync(out, JSON.stringify(file));
  return out;
}

const traced = (type) => readJsonLines(trace).filter((e) => e.type === type);
const quoteRequests = () => traced('get_symbol_quotes').length;

// The items of the first (announced) copy of the strip: [{name, price, change, canonical}].
const shown = () => page.$$eval('#marketTrack .mq-set:not([aria-hidden]) .mq-item', (items) => items.map((b) => ({
  name: b.querySelector('.mq-name').textContent,
  price: b.querySelector('.mq-price').textContent,
  change: b.querySelector('.mq-change').textContent,
  canonical: b.dataset.symbol,
})));

before(async () => {
  const dir = fs.mkdtempSync('/tmp/zolt-marquee-');
  trace = path.join(dir, 'bridge-trace.jsonl');
  host = await startTestHost({ env: { ZOLT_SIM_NOW: SIM_NOW, ZOLT_SIM_SPEED: '0', ZOLT_SIM_TRACE: trace,
    ZOLT_SIM_ACCOUNTS: goldAccounts(dir) } });
  let bootQuiet;
  ({ browser, page, bootQuiet } = await openPage(host, '/index.html'));
  await signIn({ page, bootQuiet }, MT5);
  await waitFor('the account\'s symbol list', () => page.evaluate(() => window.ZOLT.mt.getCachedSymbols().length > 0), 10000);
  goldBroker = await page.evaluate(() => !window.ZOLT.mt.getCachedSymbols().includes('XAUUSD'));
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

test('more than 24 configured symbols all show live prices, gold as GOLD, and an unknown one is hidden', async (t) => {
  if (!goldBroker) return t.skip('this stand-in build still lists XAUUSD (it predates symbolsUnlisted): rebuild it');
  // Everything the broker lists, gold under its canonical name, plus one it does not have.
  const wanted = await page.evaluate(() => {
    const names = window.ZOLT.mt.getCachedSymbols().map((s) => (s === 'GOLD' ? 'XAUUSD' : s.startsWith('SILVER') ? 'XAGUSD' : s));
    return [...names, 'USOIL'];
  });
  assert.ok(wanted.length > 25, `only ${wanted.length} symbols`);
  const since = quoteRequests();
  await page.evaluate((list) => window.ZOLT.marquee.setSymbols(list), wanted);

  const items = await waitFor('every listed symbol priced', async () => {
    const now = await shown();
    return now.length === wanted.length - 1 && now.every((i) => i.price !== '—') ? now : null;
  }, 20000);
  const names = items.map((i) => i.name);
  assert.ok(names.includes('GOLD'), names.join(' '));
  assert.ok(!names.includes('XAUUSD') && !names.includes('USOIL'), names.join(' '));
  assert.equal(items.find((i) => i.name === 'GOLD').canonical, 'XAUUSD');
  // The markup in a broker's name is shown as it stands, never parsed.
  assert.equal(items.find((i) => i.canonical === 'XAGUSD').name, SILVER);
  assert.equal(await page.$$eval('.market-marquee img', (els) => els.length), 0);
  assert.equal(await page.evaluate(() => window.__marked), undefined);
  const preview = await page.evaluate(() => window.ZOLT.marquee.mappedPreview());
  assert.deepEqual(preview.find((p) => p.canonical === 'XAUUSD'), { canonical: 'XAUUSD', resolved: 'GOLD', absent: false });
  assert.deepEqual(preview.find((p) => p.canonical === 'USOIL'), { canonical: 'USOIL', resolved: '', absent: true });

  // The shown prices are the broker's: the stand-in's clock stands still, so a fresh quote agrees.
  const direct = await page.evaluate(async () => {
    const r = await window.ZOLT.mt.getSymbolQuote('GOLD');
    return r.data.mid || (r.data.bid + r.data.ask) / 2;
  });
  assert.equal(items.find((i) => i.name === 'GOLD').price, direct.toFixed(2));
  assert.match(items.find((i) => i.name === 'GOLD').change, /^▲ \+0\.0 \(\+0\.00%\)$/);

  // No quote request of the strip carried more than the client's batch limit. How many it sent
  // depends on how many names the subscription's first pushes priced before its round, so the
  // split itself is shown on the strip's own call, asked for the whole list.
  for (const b of traced('get_symbol_quotes').slice(since)) assert.ok(b.symbolCount <= 24, `a request of ${b.symbolCount} symbols`);
  const before = quoteRequests();
  await page.evaluate((list) => window.ZOLT.mt.getSymbolQuotesAll(list), wanted);
  const split = traced('get_symbol_quotes').slice(before);
  assert.ok(split.length >= 2, `${split.length} batched quote requests`);
  for (const b of split) assert.ok(b.symbolCount <= 24, `a request of ${b.symbolCount} symbols`);
});

test('a click on an item opens that symbol on the chart', async (t) => {
  if (!goldBroker) return t.skip('this stand-in build still lists XAUUSD (it predates symbolsUnlisted): rebuild it');
  await page.evaluate(() => window.ZOLT.marquee.setSymbols(['EURUSD', 'XAUUSD', 'GBPUSD']));
  await waitFor('GOLD priced', async () => (await shown()).some((i) => i.name === 'GOLD' && i.price !== '—'), 20000);
  // The pointer over the strip holds the scroll still, as a trader aiming at an item does.
  const strip = await page.$('.market-marquee');
  const bar = await strip.boundingBox();
  await page.mouse.move(bar.x + bar.width / 2, bar.y + bar.height / 2);
  const offset = () => page.$eval('#marketTrack', (el) => getComputedStyle(el).transform);
  await waitFor('the scroll held', async () => {
    const a = await offset();
    await page.waitForTimeout(450);   // more than a step apart: a moving strip steps at least every 300 ms
    return a === await offset();
  }, 5000);
  // Either copy of GOLD that lies inside the strip.
  const target = await waitFor('a GOLD item in view', () => page.$$eval('#marketTrack .mq-item[data-symbol="XAUUSD"]', (items, b) => {
    for (const el of items) {
      const r = el.getBoundingClientRect();
      if (r.left >= b.x && r.right <= b.x + b.width) return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    }
    return null;
  }, bar), 5000);
  await page.mouse.click(target.x, target.y);
  // The broker's name, not the canonical one: this broker has no XAUUSD chart.
  await waitFor('the chart on GOLD', () => page.evaluate(() => window.ZOLT.chart.getSymbol() === 'GOLD'), 10000);
  assert.equal(await page.evaluate(() => window.ZOLT.activity.getActive() || 'chart'), 'chart');
});
