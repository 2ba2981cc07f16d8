// Symbols, bars, price terms and the ping pop-up of the page against the real core and the stand-in
// bridge, on the MT4 demo account whose broker names carry the suffix "m": the suffix is learned
// from the account's list, weekly and monthly bars open where the server opens them, the swap rows
// feed the price terms, and the status bar's pop-up lists and switches the access points.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startTestHost, openPage, waitFor } = require('./harness');

const DEMO4 = { platform: 'MT4', server: 'ZoltSim-Demo4', login: '4001001', password: 'ZoltDemo4!' };
// A Wednesday morning on the demo server, so the forex market is open whatever today is.
const SIM_NOW = String(Date.UTC(2026, 11, 16, 10, 0, 0) / 1000);

let host, browser, page, consoleErrors;

before(async () => {
  host = await startTestHost({ env: { ZOLT_SIM_NOW: SIM_NOW } });
  ({ browser, page, consoleErrors } = await openPage(host, '/index.html'));
  await page.waitForFunction(() => window.__appReady === true, null, { timeout: 10000 });
  await page.evaluate(() => {
    window.__suffixEvents = [];
    window.addEventListener('zolt:suffix-detected', (e) => window.__suffixEvents.push(e.detail));
    window.__ready = new Promise((resolve) => window.addEventListener('zolt:mt-ready', resolve, { once: true }));
  });
  await page.evaluate((account) => window.ZOLT.mt.seamlessLogin(account), DEMO4);
  await page.evaluate(() => window.__ready);
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

test('the account\'s suffix is learned from its list and canonical names find its symbols', async () => {
  const r = await page.evaluate(() => {
    const S = window.ZOLT.mtSymbols;
    return {
      events: window.__suffixEvents,
      info: S.getSuffixInfo(),
      names: ['EURUSD', 'eurusd', 'EURUSDm', 'XAUUSD', 'US500', 'NOPE'].map((n) => S.resolveSymbol(n)),
      workspace: ['XAUUSD', 'XAGUSD', 'USDJPY'].map((n) => S.resolveWorkspaceSymbol(n)),
      search: S.symbolsForSearch().filter((s) => ['EURUSDm', 'XAUUSDm', 'US500m', 'BTCUSDm'].includes(s.symbol)).map((s) => [s.symbol, s.type]),
    };
  });
  assert.equal(r.events.length, 1);
  assert.equal(r.events[0].suffix, 'm');
  assert.ok(r.events[0].count >= 20, `${r.events[0].count} symbols`);
  assert.equal(r.info.suffix, 'm');
  assert.deepEqual(r.names, ['EURUSDm', 'EURUSDm', 'EURUSDm', 'XAUUSDm', 'US500m', 'NOPE']);
  assert.deepEqual(r.workspace, ['XAUUSDm', 'XAGUSDm', 'USDJPYm']);
  assert.deepEqual(r.search.sort(), [['BTCUSDm', 'crypto'], ['EURUSDm', 'forex'], ['US500m', 'index'], ['XAUUSDm', 'metal']]);
});

test('weekly bars open on the server\'s Sunday and monthly bars on the first, as the client computes them', async () => {
  const r = await page.evaluate(async () => {
    const out = {};
    for (const tf of ['W1', 'MN1', 'H4']) {
      const reply = await window.ZOLT.mt.getRateOne('EURUSD', tf, 60, { light: true });
      const { candles, resolved } = window.ZOLT.mtSymbols.ratesToCandles(reply.data, tf, { repair: false });
      out[tf] = {
        resolved, count: candles.length,
        misaligned: candles.filter((c) => window.ZOLT.mtSymbols.barOpenTime(c.time, tf) !== c.time).length,
        days: [...new Set(candles.map((c) => new Date(c.time * 1000)[tf === 'W1' ? 'getUTCDay' : 'getUTCDate']()))],
        gaps: tf === 'W1' ? [...new Set(candles.slice(1).map((c, i) => c.time - candles[i].time))] : null,
      };
    }
    return out;
  });
  assert.equal(r.W1.resolved, 'EURUSDm');
  assert.ok(r.W1.count >= 30 && r.MN1.count >= 12 && r.H4.count >= 30, JSON.stringify(r));
  assert.deepEqual([r.W1.misaligned, r.MN1.misaligned, r.H4.misaligned], [0, 0, 0]);
  assert.deepEqual(r.W1.days, [0], 'every week opens on Sunday');
  assert.deepEqual(r.W1.gaps, [604800]);
  assert.deepEqual(r.MN1.days, [1], 'every month opens on the first');
});

test('swap rows give the price terms the broker\'s digits and point', async () => {
  const r = await page.evaluate(async () => {
    await window.ZOLT.mt.getSymbolSwaps(['EURUSD', 'XAUUSD', 'USDJPY']);
    const P = window.ZOLT.priceSpec;
    return ['EURUSDm', 'XAUUSDm', 'USDJPYm'].map((s) => {
      const terms = P.resolveSymbolSpec(s);
      return [s, terms.digits, terms.pipSize, terms.fromBroker, P.priceDiffToPips(0.05, s)];
    });
  });
  assert.deepEqual(r, [['EURUSDm', 5, 0.0001, true, 500], ['XAUUSDm', 2, 0.01, true, 5], ['USDJPYm', 3, 0.01, true, 5]]);
});

test('the status bar shows the latency; its pop-up lists the access points and switches to another', async () => {
  const badge = await waitFor('a ping figure', () => page.evaluate(() => {
    const text = document.getElementById('accPing').textContent;
    return /^\d+ms$/.test(text) ? text : null;
  }));
  assert.match(badge, /^\d+ms$/);
  assert.equal(await page.isVisible('#accPingItem'), true);
  assert.match(await page.getAttribute('#accPingItem', 'class'), /^asb-item asb-ping is-(good|mid|slow)$/);

  const rows = () => page.$$eval('#accPingList .acc-ping-row', (list) => list.map((r) => ({
    addr: r.querySelector('.acc-ping-addr').textContent, cur: r.classList.contains('is-cur'),
    action: r.lastElementChild.textContent,
  })));
  await page.click('#accPingItem');
  await page.waitForSelector('#accPingList .acc-ping-row');
  assert.equal(await page.textContent('#accPingPopSub'), 'MT4 · #4001001 · ZoltSim-Demo4');
  assert.deepEqual(await rows(), [
    { addr: 'mt4-demo-a.zoltsim.local:443', cur: true, action: '当前线路' },
    { addr: 'mt4-demo-b.zoltsim.local:443', cur: false, action: '使用此线路' },
  ]);
  const box = await page.$eval('#accPingPop', (el) => { const r = el.getBoundingClientRect(); return [r.left, r.bottom, innerWidth, innerHeight]; });
  assert.ok(box[0] >= 8 && box[1] <= box[3] - 8, `inside the window: ${box}`);

  await page.click('#accPingList .acc-ping-use');
  await waitFor('the switch', async () => (await rows())[1]?.cur);
  assert.deepEqual((await rows()).map((r) => r.action), ['使用此线路', '当前线路']);

  await page.keyboard.press('Escape');
  assert.equal(await page.isHidden('#accPingPop'), true);
  assert.deepEqual(consoleErrors, []);
});
