// A strategy never trades under magic 0, the number of the trader's own manual orders. In Chromium
// against the real core, the real runtime and the stand-in bridge, with a manual XAUUSD buy opened
// from the order ticket first: the AI range expert started from the strategy window with its Magic
// field blank, 0, negative or fractional is refused with the reason in the window and stays idle,
// and nothing it could do reaches the broker; started with a proper magic it runs its passes and
// the manual position is still untouched in the stand-in's request trace.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startTestHost, openPage, waitFor, signIn, readJsonLines } = require('./harness');

const MT5 = { platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001', password: 'ZoltDemo5!' };
// A Wednesday morning on the demo server with the clock frozen, so metals trade whatever today is.
const SIM_NOW = String(Date.UTC(2026, 11, 16, 10, 0, 0) / 1000);
const AIBS = 'com.zolt.ea.aibs-bsrz';
const REFUSED = 'Magic 必须是大于 0 的整数（0 是手动交易的编号），策略未启动';

let host, browser, page, trace, manualTicket;
const dialogs = [];

const traced = (type) => readJsonLines(trace).filter((e) => e.type === type);
const closesOf = (ticket) => traced('order_close').filter((e) => Number(e.ticket) === ticket);
const stateOf = (id) => page.evaluate((eaId) => {
  const s = window.ZOLT.ea.getState(eaId);
  return s && { status: s.status, magic: s.ctx && s.ctx.magic };
}, id);
const ticksOf = (id) => page.evaluate((eaId) => window.__eaTicks.filter((t) => t === eaId).length, id);

before(async () => {
  trace = path.join(fs.mkdtempSync('/tmp/zolt-ea-magic-'), 'bridge-trace.jsonl');
  host = await startTestHost({ env: { ZOLT_SIM_NOW: SIM_NOW, ZOLT_SIM_SPEED: '0', ZOLT_SIM_TRACE: trace } });
  const opened = await openPage(host, '/index.html');
  ({ browser, page } = opened);
  page.on('dialog', (d) => { dialogs.push({ type: d.type(), text: d.message() }); d.accept(); });
  await page.addInitScript(() => {
    window.__eaTicks = [];
    window.addEventListener('zolt:ea-tick', (e) => window.__eaTicks.push(e.detail && e.detail.eaId));
  });
  await signIn(opened, MT5);
  await page.evaluate(() => window.ZOLT.chart.openSymbol('XAUUSD', 'M5'));
  await waitFor('an XAUUSD quote', () => page.evaluate(() => window.ZOLT.chart.getSymbol() === 'XAUUSD'
    && window.ZOLT.chart.getBid() > 0 && window.ZOLT.chart.getAsk() > 0), 20000);

  // The trader's own buy, from the order ticket.
  await page.keyboard.press('F9');
  await page.waitForSelector('#tradePanelWindow', { state: 'visible' });
  await page.click('#tradeBuyBtn');
  await waitFor('the manual order at the broker', () => traced('order_send').length === 1, 10000);
  manualTicket = await waitFor('the manual entry', () => page.evaluate(() => {
    const e = window.__rec.entries.find((x) => x.source === 'TradePanel');
    return e && e.ticket;
  }), 10000);
  await page.keyboard.press('Escape');
  await page.waitForSelector('#tradePanelWindow', { state: 'hidden' });
  const [sent] = traced('order_send');
  assert.deepEqual([sent.symbol, sent.side, Number(sent.magic || 0)], ['XAUUSD', 'BUY', 0]);

  // The strategy window with the AI range expert selected on its parameters.
  if (!(await page.isVisible('#eaArea'))) await page.click('#iconRail [data-rail="ea"]');
  await page.click('#eaArea .ea-rail-tab[data-ea-tab="strategy"]');
  await page.click('#eaPageOpenPanel');
  await page.click(`#eaPluginList .ea-plugin-card[data-ea-id="${AIBS}"]`);
  await page.waitForSelector(`#eaPluginList .ea-plugin-card.is-selected[data-ea-id="${AIBS}"]`);
  await page.waitForSelector('#eaParam_Magic', { state: 'visible' });
  assert.equal(await page.inputValue('#eaParam_Magic'), '666', 'the field shows the manifest default');
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

test('a blank, 0, negative or fractional Magic refuses the start in the window; the manual buy is never touched', async () => {
  for (const typed of ['', '0', '-5', '12.7']) {
    const alerts = dialogs.length;
    await page.fill('#eaParam_Magic', typed);
    await page.click('#eaPanelStart');
    // Either the refusal shows, or (the fault) the expert got going and ran its first pass.
    await waitFor(`the outcome of Magic "${typed}"`, async () =>
      ((await page.textContent('#eaPanelNotice').catch(() => '')) || '').includes(REFUSED)
      || (await ticksOf(AIBS)) > 0 || (await stateOf(AIBS)).status === 'error', 15000);
    assert.deepEqual(closesOf(manualTicket), [], `Magic "${typed}": the manual position was not closed`);
    assert.equal(traced('order_send').length, 1, `Magic "${typed}": no order of the strategy reached the broker`);
    assert.equal((await stateOf(AIBS)).status, 'idle', `Magic "${typed}": the instance stays idle`);
    assert.equal((await page.textContent('#eaPanelNotice')).trim(), REFUSED);
    assert.equal(await page.inputValue('#eaParam_Magic'), typed, 'what the trader typed is still in the field');
    assert.ok(dialogs.slice(alerts).some((d) => d.type === 'alert' && d.text === REFUSED), 'the refusal was also said at once');
  }
  assert.equal(await ticksOf(AIBS), 0, 'no pass of the strategy ever ran');
});

test('with a proper magic the expert runs its passes and still leaves the manual position alone', async () => {
  await page.fill('#eaParam_Magic', '666');
  await page.click('#eaPanelStart');
  await waitFor('the expert running', async () => (await stateOf(AIBS)).status === 'running', 20000);
  assert.equal((await stateOf(AIBS)).magic, 666);
  assert.equal(await page.isVisible('#eaPanelNotice'), false, 'the earlier refusal is gone');
  await waitFor('three passes of the expert', async () => (await ticksOf(AIBS)) >= 3, 20000);
  assert.deepEqual(closesOf(manualTicket), []);
  assert.ok(traced('order_send').slice(1).every((e) => Number(e.magic) === 666), 'whatever it sent carries its own magic');
  const open = await page.evaluate(async () => window.ZOLT.mt.mapBridgePositions(await window.ZOLT.mt.getPositions({ force: true })).map((p) => p.ticket));
  assert.ok(open.includes(manualTicket), 'the manual position is still open');
  await page.click('#eaPanelStop');
  await waitFor('the expert stopped', async () => (await stateOf(AIBS)).status === 'idle', 20000);
});
