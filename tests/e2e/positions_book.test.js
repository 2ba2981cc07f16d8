// The positions book in Chromium against the real core and the stand-in bridge, on an account that
// lists gold twice (XAUUSD and XAUUSD.m): the cards with their summary, a bulk close of the buys that
// sends one order_close per ticket (counted in the stand-in's request trace) even when the broker
// refuses one of them, and leaves the sell; a card's stop rail; a pending card's ladder and its one
// cancel; and list mode, which mirrors the toolbox's table and is kept across a reload.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startTestHost, openPage, waitFor, readJsonLines } = require('./harness');

const BUILD_DIR = process.env.ZOLT_BUILD_DIR || path.join(__dirname, '..', '..', 'build');
const MT5 = { platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001', password: 'ZoltDemo5!' };
// A Wednesday morning on the demo server, so the market is open whatever today is.
const SIM_NOW = String(Date.UTC(2026, 11, 16, 10, 0, 0) / 1000);
// The first close is refused: a refused ticket stays open and must not be sent again by the same click.
const FAULTS = 'order_close#1:error=broker refused the close';

let host, browser, page, trace, aliasListed = false;

// The shipped accounts with a second gold name on the MT5 demo account.
function accountsWithAlias(dir) {
  const doc = JSON.parse(fs.readFileSync(path.join(BUILD_DIR, 'resources', 'ZOLTcore', 'accounts.json'), 'utf8'));
  const mt5 = doc.accounts.find((a) => a.platform === 'MT5' && a.login === MT5.login);
  mt5.symbolAliases = { 'XAUUSD.m': 'XAUUSD' };
  const file = path.join(dir, 'accounts.json');
  fs.writeFileSync(file, JSON.stringify(doc));
  return file;
}

const traced = (type) => readJsonLines(trace).filter((e) => e.type === type);
const cardTickets = () => page.$$eval('#posBookCards .pbk-card[data-ticket]', (cards) => cards.map((c) => Number(c.dataset.ticket)));

// Sent under the exact name: the client's resolver would take "XAUUSD" for the ".m" name here.
async function open(symbol, side, volume, stops = {}) {
  return page.evaluate(async ([s, d, v, st]) => {
    const order = { accountId: window.ZOLT.mt.getAccountId(), symbol: s, volume: v, side: d, orderType: d, price: null,
      sl: st.sl ?? null, tp: st.tp ?? null, comment: 'ZOLT_PANEL', magic: 0 };
    const reply = await window.ZOLT.mt.invoke('mt_order_send', { order });
    if (!reply || reply.ok !== true) throw new Error(`order on ${s}: ${reply && reply.error}`);
    return reply.data.ticket;
  }, [symbol, side, volume, stops]);
}

async function login() {
  await page.waitForFunction(() => window.__appReady === true, null, { timeout: 10000 });
  await page.evaluate((a) => window.ZOLT.mt.seamlessLogin(a), MT5);
  await waitFor('the session', () => page.evaluate(() => window.ZOLT.mt.isConnected()), 20000);
}

before(async () => {
  const dir = fs.mkdtempSync('/tmp/zolt-book-');
  trace = path.join(dir, 'bridge-trace.jsonl');
  host = await startTestHost({ env: { ZOLT_SIM_NOW: SIM_NOW, ZOLT_SIM_SPEED: '0', ZOLT_SIM_TRACE: trace, ZOLT_SIM_ACCOUNTS: accountsWithAlias(dir), ZOLT_SIM_FAULTS: FAULTS } });
  ({ browser, page } = await openPage(host, '/index.html'));
  await login();
  const listed = await page.evaluate(async () => {
    const reply = await window.ZOLT.mt.invoke('mt_list_symbols', { request: { accountId: window.ZOLT.mt.getAccountId() } });
    return (reply && reply.data && reply.data.symbols) || [];
  });
  aliasListed = listed.includes('XAUUSD') && listed.includes('XAUUSD.m');
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

test('bulk "buy" sends each buy ticket once, XAUUSD and XAUUSD.m alike, reports what closed and leaves the sell', async (t) => {
  if (!aliasListed) { t.skip('this stand-in cannot list XAUUSD beside XAUUSD.m (accounts file symbolAliases)'); return; }
  const buys = [await open('XAUUSD', 'buy', 0.01), await open('XAUUSD.m', 'buy', 0.02), await open('XAUUSD.m', 'buy', 0.01)];
  const bid = await page.evaluate(async () => (await window.ZOLT.mt.getSymbolQuote('EURUSD')).data.bid);
  const sell = await open('EURUSD', 'sell', 0.1, { sl: Number((bid + 0.005).toFixed(5)), tp: Number((bid - 0.01).toFixed(5)) });
  await page.evaluate(() => window.ZOLT.positions.syncFromMt({ force: true }));

  await page.click('#btnNavPositions');
  await waitFor('four cards', async () => (await cardTickets()).length === 4, 5000);
  assert.deepEqual((await cardTickets()).slice().sort(), [...buys, sell].sort());
  const symbols = await page.$$eval('#posBookCards .pbk-card .pbk-sym', (n) => n.map((x) => x.textContent).sort());
  assert.deepEqual(symbols, ['EURUSD', 'XAUUSD', 'XAUUSD.m', 'XAUUSD.m']);
  const summary = await page.$$eval('#posBookSummary [data-pbk-sum]', (n) => Object.fromEntries(n.map((x) => [x.dataset.pbkSum, x.textContent])));
  assert.equal(summary.symbols, '2', 'XAUUSD and XAUUSD.m count as one base');
  assert.equal(summary.lots, '0.14 / 4');
  assert.equal(summary.net, '\u22120.06');
  assert.match(await page.textContent(`#posBookCards [data-ticket="${buys[1]}"]`), /XAUUSD\.m.*Buy.*0\.02 手/);
  assert.match(await page.textContent(`#posBookCards [data-ticket="${buys[1]}"] .pbk-hold`), /^\d+H \d+M \d+S$/);

  // The sell has both stops: a click opens its extension, which stays open as the book repaints.
  // Its card offers one only once an answer carrying both stops is drawn (a loaded machine may draw
  // an older answer first).
  await page.waitForSelector(`#posBookCards [data-ticket="${sell}"].has-ext`, { timeout: 15000 });
  await page.click(`#posBookCards [data-ticket="${sell}"] .pbk-card-meta`);
  await page.waitForSelector(`#posBookCards [data-ticket="${sell}"] .pbk-ext`, { timeout: 5000 });
  await page.waitForTimeout(400);
  const ext = await page.$eval(`#posBookCards [data-ticket="${sell}"]`, (card) => ({
    open: card.classList.contains('is-open'), text: card.querySelector('.pbk-ext').textContent,
    entry: Number(card.querySelector('.pbk-rail').dataset.entry), current: Number(card.querySelector('.pbk-rail').dataset.current),
  }));
  assert.ok(ext.open);
  assert.match(ext.text, /500 PIPS · \u2212\d+\.\d\d/);
  assert.match(ext.text, /1000 PIPS · \d+\.\d\d/);
  assert.match(ext.text, /RR 2\.0/);
  assert.match(ext.text, /离止损.*已走出.*离止盈/);
  for (const v of [ext.entry, ext.current]) assert.ok(v >= 2 && v <= 98, `rail mark ${v}`);

  const closesBefore = traced('order_close').length;
  await page.click('#posCloseSheetBtn');
  await page.waitForSelector('#posCloseSheet', { state: 'visible', timeout: 2000 });
  const width = await page.$eval('#posCloseSheet', (s) => s.getBoundingClientRect().width);
  assert.ok(width >= 280 && width <= 560, `sheet width ${width}`);
  // The chart's toast is one line any module may write next (a bar load, say): every text it
  // shows from the click on is kept.
  await page.evaluate(() => {
    const toast = document.getElementById('chartToast');
    window.__toasts = [];
    new MutationObserver(() => window.__toasts.push(toast.textContent)).observe(toast, { childList: true, characterData: true, subtree: true });
  });
  await page.click('#posCloseSheet [data-pbk-action="buy"]');
  await waitFor('the report', async () => /已平多/.test(await page.textContent('#posCloseSheetStatus')), 10000);
  assert.equal(await page.textContent('#posCloseSheetStatus'), '已平多：2 笔 · 平仓没有完成', 'the count closed, and that one did not');
  await waitFor('the toast with the broker\'s words', () => page.evaluate(() => window.__toasts.some((t) => /2\/3 · broker refused the close/.test(t))), 5000);

  const sent = traced('order_close').slice(closesBefore).map((e) => Number(e.ticket));
  assert.deepEqual(sent.slice().sort(), buys.slice().sort(), 'one order_close per buy ticket, the refused one not sent again');
  const refused = sent[0];
  await waitFor('the refused buy and the sell left', async () => String((await cardTickets()).sort()) === String([refused, sell].sort()), 5000);

  // The next click is a new intent: the refused buy goes now, once; then nothing is left to do.
  await page.click('#posCloseSheet [data-pbk-action="buy"]');
  await waitFor('the second report', async () => (await page.textContent('#posCloseSheetStatus')) === '已平多：1 笔', 10000);
  assert.deepEqual(traced('order_close').slice(closesBefore + 3).map((e) => Number(e.ticket)), [refused]);
  await page.click('#posCloseSheet [data-pbk-action="buy"]');
  await waitFor('the empty report', async () => (await page.textContent('#posCloseSheetStatus')) === '没有符合的持仓', 5000);
  assert.equal(traced('order_close').length, closesBefore + 4);
  await waitFor('only the sell left', async () => String(await cardTickets()) === String([sell]), 5000);
});

test('a pending order shows as a card with its ladder; 撤销 cancels it once', async () => {
  const ask = await page.evaluate(async () => (await window.ZOLT.mt.getSymbolQuote('EURUSD')).data.ask);
  const price = Number((ask - 0.01).toFixed(5));
  const ticket = await page.evaluate(async ([p, sl, tp]) => {
    const order = { accountId: window.ZOLT.mt.getAccountId(), symbol: 'EURUSD', volume: 0.2, side: 'buy', orderType: 'BUY_LIMIT',
      price: p, sl, tp, comment: 'ZOLT_PANEL', magic: 0 };
    const reply = await window.ZOLT.mt.invoke('mt_order_send', { order });
    if (!reply || reply.ok !== true) throw new Error(`pending order: ${reply && reply.error}`);
    await window.ZOLT.positions.syncPendingFromMt();
    return reply.data.ticket;
  }, [price, Number((price - 0.005).toFixed(5)), Number((price + 0.02).toFixed(5))]);
  if (!(await page.isVisible('#positionsBook'))) await page.click('#btnNavPositions');
  await page.click('#positionsBook [data-pbk-tab="pending"]');
  const card = `#posBookCards .pbk-pcard[data-ticket="${ticket}"]`;
  await page.waitForSelector(card, { timeout: 5000 });
  const seen = await page.$eval(card, (c) => ({
    type: c.querySelector('.pbk-type').textContent,
    ladder: [...c.querySelectorAll('.pbk-ladder-row')].map((r) => [r.dataset.kind, parseInt(r.style.top, 10)]),
    loss: c.querySelector('[data-pbk-fig="loss"]').textContent, gain: c.querySelector('[data-pbk-fig="gain"]').textContent,
    fill: c.querySelector('[data-pbk-fig="fill"]').textContent,
  }));
  assert.equal(seen.type, 'BUY LIMIT');
  assert.deepEqual(seen.ladder, [['tp', 0], ['current', 64], ['order', 96], ['sl', 144]], 'the ladder from the highest price down');
  assert.match(seen.loss, /^\d+\.\d\d$/);
  assert.match(seen.gain, /^\d+\.\d\d$/);
  assert.ok(Math.abs(Number(seen.fill) - 1000) <= 20, `about 1000 points to fill: ${seen.fill}`);

  const deletes = traced('order_delete').length;
  await page.dblclick(`${card} [data-pbk-cancel]`);
  await waitFor('the card gone', async () => !(await page.$(card)), 5000);
  assert.equal(traced('order_delete').length, deletes + 1, 'one cancel reached the broker');
  assert.match(await page.textContent('#posBookCards'), /暂无挂单订单/);
  await page.click('#positionsBook [data-pbk-tab="live"]');
});

test('list mode mirrors the toolbox table without ids, acts on it, and is kept across a reload', async () => {
  if (!(await page.isVisible('#positionsBook'))) await page.click('#btnNavPositions');
  await page.click('#positionsBook [data-pbk-mode="list"]');
  await page.waitForSelector('#posBookList table.pbk-mirror', { state: 'visible', timeout: 5000 });
  const mirror = await page.$eval('#posBookList', (n) => ({
    ids: n.querySelectorAll('[id]').length,
    rows: [...n.querySelectorAll('tbody tr[data-ticket]')].map((r) => Number(r.dataset.ticket)),
    toolbox: [...document.querySelectorAll('#positionsTbody tr[data-ticket]')].map((r) => Number(r.dataset.ticket)),
  }));
  assert.equal(mirror.ids, 0, 'the copy carries no element ids');
  assert.deepEqual(mirror.rows, mirror.toolbox);
  assert.ok(await page.isHidden('#posBookCards'));
  // A header click sorts the toolbox's own table, and the copy follows.
  await page.click('#posBookList th[data-sort="ticket"]');
  await waitFor('the sorted copy', () => page.evaluate(() => {
    const copy = [...document.querySelectorAll('#posBookList tbody tr[data-ticket]')].map((r) => r.dataset.ticket);
    const own = [...document.querySelectorAll('#positionsTbody tr[data-ticket]')].map((r) => r.dataset.ticket);
    return copy.join() === own.join();
  }), 3000);

  assert.equal(await page.evaluate(() => localStorage.getItem('zolt-pos-book-view')), 'list');
  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => window.__appReady === true, null, { timeout: 10000 });
  await page.click('#btnNavPositions');
  await page.waitForSelector('#posBookList', { state: 'visible', timeout: 5000 });
  assert.equal(await page.evaluate(() => window.ZOLT.positionsBook.getMode()), 'list');
  assert.equal(await page.getAttribute('#positionsBook [data-pbk-mode="list"]', 'aria-pressed'), 'true');
  assert.ok(await page.isHidden('#posBookCards'));
  // Back to cards.
  await page.click('#positionsBook [data-pbk-mode="card"]');
  assert.equal(await page.evaluate(() => localStorage.getItem('zolt-pos-book-view')), 'card');
  assert.ok(await page.isVisible('#posBookCards'));
});
