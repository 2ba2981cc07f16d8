// The Fibonacci tools in Chromium against the real core and the stand-in bridge: the toolbar's
// Fibonacci menu turns AutoFibo on (a "挂" button per level) and FixFibo turns it off again; a
// FixFibo drag keeps a measurement, a click does not, and its discs flip and clear it; the AutoFibo ticket on level 50 of a
// 1.1000 → 1.1100 leg sends exactly one BUY LIMIT with the entry, stop and target the levels give,
// even on a double click; the deepest level (no stop) and a stored forced stop send nothing; a send
// never answered reads as unknown, resynchronises and holds the same order back; a refusal is said
// in the broker's words and tells no entry.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startTestHost, openPage, waitFor, signIn, readJsonLines } = require('./harness');

const MT5 = { platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001', password: 'ZoltDemo5!' };
const ACCOUNT = 'MT5:ZoltSim-Demo:5001001';
// A Wednesday morning on the demo server, so the forex market is open whatever today is.
const SIM_NOW = String(Date.UTC(2026, 11, 16, 10, 0, 0) / 1000);
// GBPUSD trades near 1.27 on the stand-in, so a buy limit on a 1.1000 → 1.1100 leg rests below the ask.
const SYMBOL = 'GBPUSD';
const REFUSAL = '挂单价 1.105 无效：距离现价太近';

let host, browser, page, trace;

const traced = (type) => readJsonLines(trace).filter((e) => e.type === type);
const toast = () => page.evaluate(() => document.getElementById('chartToast')?.textContent || '');
const pegs = () => page.$$eval('#afLimitPegs [data-af-level]', (els) => els.map((e) => Number(e.dataset.afLevel)));

// The leg AutoFibo hands over: levels hang from the high of a rise.
function legFrame() {
  const hi = 1.11; const lo = 1.1;
  return {
    hi, lo, legDir: 'down', xPeg: 200,
    levels: [0, 38.2, 50, 61.8, 78.6].map((level, i) => ({ level, price: hi - (hi - lo) * level / 100, y: 80 + i * 40 })),
  };
}

before(async () => {
  trace = path.join(fs.mkdtempSync('/tmp/zolt-fibo-'), 'bridge-trace.jsonl');
  host = await startTestHost({
    env: { ZOLT_SIM_NOW: SIM_NOW, ZOLT_SIM_SPEED: '0', ZOLT_SIM_TRACE: trace, ZOLT_SIM_FAULTS: `order_send#2:hang;order_send#3:error=${REFUSAL}`, ZOLT_BRIDGE_ORDER_TIMEOUT_MS: '3000' },
  });
  const opened = await openPage(host, '/index.html');
  ({ browser, page } = opened);
  await signIn(opened, MT5);
  await page.evaluate((s) => window.ZOLT.chart.openSymbol(s, 'M15'), SYMBOL);
  await waitFor(`a real ${SYMBOL} quote and bars`, () => page.evaluate((s) => {
    const c = window.ZOLT.chart;
    return c.getSymbol() === s && c.getBid() > 0 && c.getAsk() > c.getBid() && c.getCandles().length > 30 && !!c.getCandleSeries();
  }, SYMBOL), 20000);
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

test('the Fibonacci menu: AutoFibo shows a 挂 button per level, FixFibo turns it off and measures by dragging', async () => {
  await page.click('#btnToolMeasure');
  await page.click('#chartFiboDropdown [data-fibo="auto"]');
  await waitFor('the level buttons', async () => (await pegs()).length > 0, 5000);
  assert.equal(await page.evaluate(() => window.ZOLT.autoFibo.isActive()), true);
  assert.match(await toast(), /^AutoFibo：竖线先放在当前 K 往前 20 根/);
  assert.deepEqual(await pegs(), [23.6, 38.2, 50, 61.8, 78.6, 100].filter((l) => l), 'one per level above 0 up to 100');
  assert.ok(await page.evaluate(() => document.getElementById('btnToolMeasure').classList.contains('active')));

  await page.click('#afLimitPegs [data-af-level="50"]');
  await page.waitForSelector('#afLimitTicket', { state: 'visible' });
  assert.match(await page.textContent('#afLimitTicket .af-limit-title'), /^(BUY|SELL) LIMIT · 1\.\d{5}$/);

  await page.click('#btnToolMeasure');
  await page.click('#chartFiboDropdown [data-fibo="fix"]');
  assert.equal(await page.evaluate(() => window.ZOLT.autoFibo.isActive()), false, 'FixFibo turns AutoFibo off');
  assert.equal(await page.evaluate(() => window.ZOLT.measureTool.isActive()), true);
  await waitFor('the buttons and the ticket gone', async () => (await pegs()).length === 0 || await page.isHidden('#afLimitPegs'), 3000);
  assert.equal(await page.isHidden('#afLimitTicket'), true);

  const box = await page.locator('#chartMeasureLayer').boundingBox();
  const x0 = box.x + box.width * 0.35; const y0 = box.y + box.height * 0.4;
  await page.mouse.move(x0, y0);
  await page.mouse.down();
  await page.mouse.move(x0 + 3, y0 + 2);
  await page.mouse.up();
  assert.equal(await page.evaluate(() => window.ZOLT.measureTool.count()), 0, 'a press without a drag measures nothing');
  await page.mouse.move(x0, y0);
  await page.mouse.down();
  await page.mouse.move(x0 + 60, y0 - 40, { steps: 5 });
  await page.mouse.up();
  assert.equal(await page.evaluate(() => window.ZOLT.measureTool.count()), 1);
  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => window.ZOLT.measureTool.isActive()), false);
  assert.equal(await toast(), '已退出 FixFibo（已画测量保留，✕ 可全部清除）');
  assert.equal(await page.evaluate(() => window.ZOLT.measureTool.count()), 1, 'the measurement stays');

  // The newest measurement's discs stand 40 px left of its box, at its middle − 36 and + 36, and
  // answer while the tool is off.
  const midY = y0 - 20;
  await page.mouse.click(x0 - 40, midY - 36);
  assert.equal(await toast(), '已切换：上涨浪（底 0% → 顶 100%）');
  assert.equal(await page.evaluate(() => JSON.parse(localStorage.getItem('zolt_measure_fib_v1')).legDir), 'up');
  await page.mouse.click(x0 - 40, midY + 36);
  assert.equal(await toast(), '已清除全部测量');
  assert.equal(await page.evaluate(() => window.ZOLT.measureTool.count()), 0);
});

test('level 50 of 1.1000 → 1.1100 at 2R: exactly one BUY LIMIT 1.1050, stop 1.10382, target 1.10736, even on a double click', async () => {
  await page.evaluate((f) => window.ZOLT.autoFiboLimit.sync(f), legFrame());
  await page.click('#afLimitPegs [data-af-level="50"]');
  await page.waitForSelector('#afLimitTicket', { state: 'visible' });
  assert.equal(await page.textContent('#afLimitTicket .af-limit-title'), 'BUY LIMIT · 1.10500');
  await page.click('#afLimitTicket [data-r="2"]');
  assert.match(await page.textContent('#afLimitTicket [data-f="levels"]'), /^止损 1\.10382（118 点） · 止盈 1\.10736（236 点）$/);
  const before = traced('order_send').length;
  await page.dblclick('#afLimitTicket [data-act="send"]');
  await waitFor('the order in the trace', () => traced('order_send').length > before, 10000);
  await waitFor('the reply said', async () => /已提交$/.test(await toast()), 10000);
  await page.waitForTimeout(800);                  // a second one would have reached the trace by now
  const sent = traced('order_send').slice(before);
  assert.equal(sent.length, 1, 'one order for a double click');
  const o = sent[0];
  assert.deepEqual([o.symbol, o.orderType, o.volume, o.price, o.sl, o.tp], [SYMBOL, 'BUY_LIMIT', 0.1, 1.105, 1.10382, 1.10736]);
  assert.equal(await toast(), 'BUY LIMIT 0.10 手 @ 1.105 已提交');
  assert.equal(await page.isHidden('#afLimitTicket'), true, 'the submitted plan closes its ticket');
  const entries = await page.evaluate(() => window.__rec.entries.filter((e) => e.source === 'AutoFiboLimit'));
  assert.equal(entries.length, 1);
  assert.equal(entries[0].orderType, 'BUY_LIMIT');
  // The trace keeps no comments; the broker's own pending list does.
  const pending = await page.evaluate((t) => window.ZOLT.mt.getPendingOrders()
    .then((r) => (r.data?.orders || []).find((x) => Number(x.ticket) === Number(t)) || null), entries[0].ticket);
  assert.equal(pending?.comment, 'ZOLT_FIBO');
});

test('a send never answered reads as unknown, resynchronises, and the same order is held back', async () => {
  const before = traced('order_send').length;
  const pendingReads = traced('get_pending_orders').length;
  if (await page.isVisible('#afLimitTicket')) await page.click('#afLimitTicket [data-act="close"]');
  await page.evaluate((f) => window.ZOLT.autoFiboLimit.sync(f), legFrame());
  await page.click('#afLimitPegs [data-af-level="50"]');
  await page.click('#afLimitTicket [data-act="send"]');
  await waitFor('the unknown outcome said', async () => /提交结果未知/.test(await toast()), 15000)
    .catch(async (e) => { throw new Error(`${e.message}; the chart says: ${await toast()}; sent ${traced('order_send').length - before}`); });
  await waitFor('the pending orders read again', () => traced('get_pending_orders').length > pendingReads, 5000);
  await page.click('#afLimitTicket [data-act="send"]');
  await waitFor('the hold said', async () => /结果未知，已暂停重复下单/.test(await toast()), 5000);
  await page.waitForTimeout(800);
  assert.equal(traced('order_send').length, before + 1, 'one order: the unanswered one');
});

test('a refused limit order shows the broker\'s words and tells no entry', async () => {
  const before = traced('order_send').length;
  const entries = await page.evaluate(() => window.__rec.entries.length);
  await page.fill('#afLimitTicket [data-f="lots"]', '0.2');      // not the order held back above
  await page.click('#afLimitTicket [data-act="send"]');
  await waitFor('the refusal said', async () => (await toast()) === REFUSAL, 10000);
  await page.waitForTimeout(800);
  const sent = traced('order_send').slice(before);
  assert.equal(sent.length, 1);
  assert.equal(sent[0].volume, 0.2);
  assert.equal(await page.evaluate(() => window.__rec.entries.length), entries);
  assert.equal(await page.isVisible('#afLimitTicket'), true, 'the ticket stays for another try');
});

// Last: the risk centre keeps the stop it has read for the rest of the session.
test('the deepest level has no stop and a stored forced stop blocks: nothing is sent', async () => {
  const before = traced('order_send').length;
  if (await page.isVisible('#afLimitTicket')) await page.click('#afLimitTicket [data-act="close"]');
  await page.click('#afLimitPegs [data-af-level="78.6"]');
  assert.equal(await page.isDisabled('#afLimitTicket [data-act="send"]'), true, 'no stop, no order');

  await page.click('#afLimitPegs [data-af-level="50"]');
  await page.evaluate((id) => localStorage.setItem('zolt_risk_engine_map_v1', JSON.stringify({ [id]: { status: 'stopped', running: true } })), ACCOUNT);
  await page.click('#afLimitTicket [data-act="send"]');
  await waitFor('the block said', async () => (await toast()).startsWith('受风控限制，禁止开仓'), 5000);
  await page.waitForTimeout(800);
  assert.equal(traced('order_send').length, before);
});

test('a press within 8 px of the AutoFibo handle\'s x starts a drag (cursor ew-resize), in the top 8 px of the chart too', async () => {
  if (await page.isVisible('#afLimitTicket')) await page.click('#afLimitTicket [data-act="close"]');
  await page.click('#btnToolMeasure');
  await page.click('#chartFiboDropdown [data-fibo="auto"]');
  await waitFor('AutoFibo on with its eye button', () => page.evaluate(() => window.ZOLT.autoFibo.isActive() && !document.getElementById('afStatEye').hidden), 5000);
  // The handle's x in page pixels: the eye button stands 8 px left of it.
  const handle = () => page.evaluate(() => {
    const eye = document.getElementById('afStatEye');
    return eye.offsetParent.getBoundingClientRect().left + parseFloat(eye.style.left) + 8;
  });
  const barsShown = async () => Number((/(\d+) K/.exec(await page.textContent('#afStatPlate')) || [])[1]);
  const layer = await page.locator('#chartAutoFiboLayer').boundingBox();
  const x0 = await handle();
  const bars0 = await barsShown();
  // 7 px right of the handle, 2 px below the chart's top: above the plot box (which starts 8 px
  // down) and clear of the close disc's 14 px circle.
  const press = { x: x0 + 7, y: layer.y + 2 };
  assert.equal(await page.evaluate(({ x, y }) => !document.elementFromPoint(x, y).closest('#chartToolbar, .chart-float, button'), press), true, 'a free point of the chart');
  await page.mouse.move(press.x, press.y);
  await waitFor('the ew-resize cursor on hover', () => page.evaluate(() => document.getElementById('chartContainer').style.cursor === 'ew-resize'), 3000);
  await page.mouse.down();
  assert.equal(await page.evaluate(() => document.body.style.cursor), 'ew-resize', 'the drag started');
  await page.mouse.move(press.x - 80, press.y + 200, { steps: 8 });
  await page.mouse.up();
  await waitFor('the handle moved left', async () => (await handle()) < x0 - 40, 3000);
  assert.ok((await barsShown()) > bars0, `more bars from the handle to the current bar: ${bars0} -> ${await barsShown()}`);
  assert.equal(await page.evaluate(() => [window.ZOLT.autoFibo.isActive(), document.body.style.cursor].join()), 'true,');
  await page.evaluate(() => window.ZOLT.autoFibo.setActive(false));
});
