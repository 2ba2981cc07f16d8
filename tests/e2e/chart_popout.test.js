// The pop-out chart window's document in Chromium on the browser test host. The page's window and
// event interface is a relay the test holds (installed before any script): the test plays the main
// window on the chart bus, while commands go through the host's real command call to the core and
// the stand-in bridge, whose request trace counts the orders. A main window of the same host signs
// in first, so the core has the session the pop-out's orders name. Checked: the document boots with
// its script list and says hello until its snapshot; the snapshot's bars and quote are shown and
// ticks move them; a timeframe chosen there goes to the main window as a command; an order from the
// ticket asks the main window first and reaches the stand-in exactly once, its entry relayed; a
// forced stop answered by the main window refuses unsent with the block shown; chart-bus:close
// closes that window only.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startTestHost, openPage, waitFor, signIn, readJsonLines } = require('./harness');

const MT5 = { platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001', password: 'ZoltDemo5!' };
// A Wednesday morning on the demo server, so the forex market is open whatever today is.
const SIM_NOW = String(Date.UTC(2026, 11, 16, 10, 0, 0) / 1000);
const DEV_CHARTS = path.join(__dirname, '..', '..', 'node_modules', 'lightweight-charts', 'dist', 'lightweight-charts.standalone.development.js');

let host, browser, main, pop, trace, accountId, bars;
const popErrors = [];

// Before any script of the pop-out: a window and event interface whose bus is this relay. Commands
// still reach the core through the host's own transport, taken as the host's shim hands it over.
function relay() {
  let transport = null;
  Object.defineProperty(window, '__ZOLT_TRANSPORT__', { configurable: true, get: () => transport, set: (t) => { transport = t; } });
  const listeners = {};
  const r = (window.__relay = { sent: [], invokes: [], windowOps: [], answers: {}, fullscreen: [], fullscreenFails: null });
  r.deliver = (name, payload) => { for (const h of listeners[name] || []) h({ event: name, payload }); };
  const op = (name) => () => { r.windowOps.push(name); return Promise.resolve(name === 'isMaximized' ? false : null); };
  window.__ZOLT_NATIVE__ = Object.freeze({
    invoke(cmd, args) {
      r.invokes.push(cmd);
      if (!transport) return Promise.reject('no transport');
      return Promise.resolve(transport.post(JSON.stringify({ cmd, args: args || {} }))).then((text) => {
        const reply = JSON.parse(text);
        if (reply && reply.ok) return reply.value;
        throw reply ? reply.error : 'no reply';
      });
    },
    event: {
      listen(name, handler) { (listeners[name] = listeners[name] || []).push(handler); return Promise.resolve(() => {}); },
      emit(name, payload) {
        const copy = JSON.parse(JSON.stringify(payload === undefined ? null : payload));
        r.sent.push([name, copy]);
        // The main window's answers to remote calls, as the test set them.
        if (name === 'chart-bus:rpc' && Object.prototype.hasOwnProperty.call(r.answers, copy.method)) {
          const result = r.answers[copy.method];
          setTimeout(() => r.deliver('chart-bus:rpc-result', { id: copy.id, result }), 10);
        }
        return Promise.resolve();
      },
    },
    window: {
      label: 'chart-w1', close: op('close'), minimize: op('minimize'), toggleMaximize: op('toggleMaximize'),
      isMaximized: op('isMaximized'), startDragging: op('startDragging'),
      setFullscreen(on) {
        r.windowOps.push('setFullscreen');
        r.fullscreen.push(on);
        return r.fullscreenFails ? Promise.reject(r.fullscreenFails) : Promise.resolve(null);
      },
    },
  });
}

const traced = (type) => readJsonLines(trace).filter((e) => e.type === type);
const sent = (name) => pop.evaluate((n) => window.__relay.sent.filter(([m]) => m === n).map(([, p]) => p), name);
const deliver = (name, payload) => pop.evaluate(([n, p]) => window.__relay.deliver(n, p), [name, payload]);
const answer = (method, result) => pop.evaluate(([m, v]) => { window.__relay.answers[m] = v; }, [method, result]);
const snapshot = (extra = {}) => deliver('chart-bus:snapshot', {
  cellId: 'w1', symbol: 'EURUSD', timeframe: 'M15', candles: bars.candles, volumes: bars.volumes,
  bid: bars.bid, ask: bars.ask, risk: { blocked: false }, accountId, ...extra,
});
const hint = () => pop.textContent('#tradeHint');

before(async () => {
  trace = path.join(fs.mkdtempSync('/tmp/zolt-popout-'), 'bridge-trace.jsonl');
  host = await startTestHost({ env: { ZOLT_SIM_NOW: SIM_NOW, ZOLT_SIM_SPEED: '0', ZOLT_SIM_TRACE: trace } });
  const opened = await openPage(host, '/index.html');
  ({ browser, page: main } = opened);
  await signIn(opened, MT5);
  await main.evaluate(() => window.ZOLT.chart.openSymbol('EURUSD', 'M15'));
  bars = await waitFor('EURUSD M15 bars and a real quote in the main window', () => main.evaluate(() => {
    const c = window.ZOLT.chart;
    if (!c.candlesReadyFor('EURUSD', 'M15') || c.getSource() !== 'live' || c.getCandles().length < 100 || !(c.getBid() > 0)) return null;
    const bar = (b) => ({ time: b.time, open: b.open, high: b.high, low: b.low, close: b.close });
    return { candles: c.getCandles().map(bar), volumes: c.getVolumes().map((v) => ({ time: v.time, value: v.value, color: v.color })), bid: c.getBid(), ask: c.getAsk() };
  }), 20000);
  accountId = await main.evaluate(() => window.ZOLT.mt.getAccountId());
  pop = await opened.context.newPage();
  pop.on('console', (m) => { if (m.type() === 'error') popErrors.push(m.text()); });
  pop.on('pageerror', (e) => popErrors.push(String(e)));
  await pop.route('**/vendor/lightweight-charts.standalone.production.js*', (route) =>
    route.fulfill({ path: DEV_CHARTS, contentType: 'text/javascript; charset=utf-8' }));
  await pop.addInitScript(relay);
  await pop.goto(`${host.origin}/chart-popout.html?id=w1`, { waitUntil: 'load' });
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

test('the document boots with its script list, says hello until its snapshot, then shows the bars and quote', async () => {
  await waitFor('two hellos', async () => (await sent('chart-bus:hello')).length >= 2, 5000)
    .catch((e) => { throw new Error(`${e.message}; page errors: ${popErrors.join(' | ')}`); });
  assert.deepEqual((await sent('chart-bus:hello'))[0], { cellId: 'w1' });
  assert.deepEqual(await pop.evaluate(() => window.ZOLT.modules.check()), [], 'every declared module is there');
  assert.deepEqual(popErrors, []);
  assert.equal(await pop.isVisible('#wait'), true);
  assert.equal(await pop.textContent('#wait'), '正在接收K线…');
  assert.deepEqual((await sent('chart-bus:rpc')).map((r) => r.method), ['getAll'], 'the position cache is asked for once');
  assert.equal(await pop.evaluate(() => window.ZOLT.mt.getAccountId()), '', 'no account before the snapshot');

  await snapshot();
  assert.equal(await pop.isVisible('#wait'), false);
  assert.equal(await pop.textContent('#sym'), 'EURUSD');
  assert.equal(await pop.textContent('#tf'), 'M15');
  assert.equal(await pop.title(), 'EURUSD M15');
  const shown = await pop.evaluate(() => {
    const c = window.ZOLT.chart;
    const candles = c.getCandles();
    const b = candles.at(-1);
    return { n: candles.length, last: { time: b.time, open: b.open, high: b.high, low: b.low, close: b.close }, tf: c.getTimeframe(), bid: c.getBid(), ask: c.getAsk(), source: c.getSource(),
      board: document.getElementById('chartBidPrice').textContent, account: window.ZOLT.mt.getAccountId(),
      visible: c.getChart().timeScale().getVisibleLogicalRange() };
  });
  assert.equal(shown.n, bars.candles.length);
  assert.deepEqual(shown.last, bars.candles.at(-1));
  assert.deepEqual([shown.tf, shown.bid, shown.ask, shown.source, shown.account], ['M15', bars.bid, bars.ask, 'live', accountId]);
  assert.notEqual(shown.board, '—');
  assert.ok(shown.visible.to - shown.visible.from <= 170, 'the newest 160 bars are shown');
  const hellos = (await sent('chart-bus:hello')).length;
  await pop.waitForTimeout(1500);
  assert.equal((await sent('chart-bus:hello')).length, hellos, 'no hello after the snapshot');
});

test('ticks of this window move the forming bar and the board; another window\'s are ignored', async () => {
  const last = bars.candles.at(-1);
  const price = Number((last.close + 0.0002).toFixed(5));
  const tick = { cellId: 'w1', price, bid: Number((price - 0.00005).toFixed(5)), ask: Number((price + 0.00005).toFixed(5)), time: last.time + 60 };
  await deliver('chart-bus:tick', { ...tick, cellId: 'w2', price: price + 0.001 });
  await deliver('chart-bus:tick', tick);
  const after = await pop.evaluate(() => ({ last: window.ZOLT.chart.getCandles().at(-1), bid: window.ZOLT.chart.getBid(), n: window.ZOLT.chart.getCandles().length }));
  assert.equal(after.n, bars.candles.length);
  assert.equal(after.last.time, last.time);
  assert.equal(after.last.close, price);
  assert.equal(after.bid, tick.bid);
});

test('the context menu starts with the brand head of the main window: the wordmark and the full brand name', async () => {
  const at = await pop.evaluate(() => {
    const box = document.getElementById('zoltChartMount').getBoundingClientRect();
    const L = window.ZOLT.ctxMenuLogic;
    for (const fx of [0.45, 0.35, 0.55, 0.25, 0.65]) {
      const x = Math.round(box.left + box.width * fx), y = Math.round(box.top + box.height * 0.55);
      const t = document.elementFromPoint(x, y);
      if (t && L.opensOn((sel) => !!t.closest(sel))) return { x, y };
    }
    return null;
  });
  assert.ok(at, 'a free point on the plot');
  await pop.mouse.move(at.x, at.y);
  await pop.mouse.down({ button: 'right' });
  await pop.mouse.up({ button: 'right' });
  await pop.waitForSelector('#chartCtxMenu .chart-ctx-brand', { state: 'visible' });
  const head = await pop.evaluate(() => {
    const h = document.querySelector('#chartCtxMenu .chart-ctx-brand');
    const img = h.querySelector('img');
    return { img: img && img.className, src: img && img.getAttribute('src'), name: h.querySelector('.chart-ctx-brand-name')?.textContent,
      em: !!h.querySelector('.chart-ctx-brand-em'), full: window.APP_BRAND && window.APP_BRAND.brandNameFull };
  });
  assert.equal(head.full, 'Norvane Trading');
  assert.deepEqual(head, { img: 'chart-ctx-wordmark', src: 'assets/brand/wordmark.svg', name: 'Norvane Trading', em: false, full: 'Norvane Trading' });
  await pop.keyboard.press('Escape');
  await waitFor('the menu closed', async () => !(await pop.evaluate(() => !!document.getElementById('chartCtxMenu'))), 3000);
});

test('a timeframe chosen in the pop-out goes to the main window; the bars wait for its snapshot', async () => {
  await pop.click('#chartTfCycleBtn');
  await pop.click('#chartTfDropdown [data-tf="H1"]');
  const cmds = await waitFor('the timeframe command', async () => (await sent('chart-bus:cmd')).filter((c) => c.action === 'timeframe'), 3000);
  assert.deepEqual(cmds, [{ cellId: 'w1', action: 'timeframe', symbol: 'EURUSD', timeframe: 'H1' }]);
  assert.equal(await pop.evaluate(() => window.ZOLT.chart.getTimeframe()), 'H1');
  assert.equal(await pop.evaluate(() => window.ZOLT.chart.getCandles().length), bars.candles.length, 'nothing reloaded here');
  await snapshot();                                     // the main window answers (here with the same bars)
  assert.equal(await pop.evaluate(() => window.ZOLT.chart.getTimeframe()), 'M15');
  // A symbol opened here shows at once and goes as a symbol command; the bars still wait.
  await pop.evaluate(() => window.ZOLT.chart.openSymbol('GBPUSD', 'M5'));
  assert.deepEqual((await sent('chart-bus:cmd')).filter((c) => c.action === 'symbol'), [{ cellId: 'w1', action: 'symbol', symbol: 'GBPUSD', timeframe: 'M5' }]);
  assert.equal(await pop.textContent('#chartSymbolDisplay .badge-symbol'), 'GBPUSD');
  assert.equal(await pop.evaluate(() => window.ZOLT.chart.getCandles().length), bars.candles.length);
  await snapshot();
});

test('an order from the ticket asks the main window, reaches the stand-in once and is relayed as an entry', async () => {
  await answer('risk', { blocked: false, accountId });
  await answer('getAll', []);
  await pop.click('#btnToolTrade');
  await pop.waitForSelector('#tradePanelWindow', { state: 'visible' });
  await pop.click('#tradeBuyBtn');
  await waitFor('one order_send', () => traced('order_send').length >= 1, 10000)
    .catch(async (e) => { throw new Error(`${e.message}; the ticket says: ${await hint()}`); });
  await waitFor('the entry relayed', async () => (await sent('chart-bus:cmd')).some((c) => c.action === 'trade-entry'), 5000);
  await pop.waitForTimeout(600);                       // a second order would have reached the trace by now
  const orders = traced('order_send');
  assert.equal(orders.length, 1);
  assert.deepEqual([orders[0].symbol, orders[0].side, orders[0].volume], ['EURUSD', 'BUY', 0.1]);
  const rpcs = (await sent('chart-bus:rpc')).map((r) => r.method);
  assert.ok(rpcs.includes('risk'), 'the main window was asked about risk');
  const cmds = await sent('chart-bus:cmd');
  assert.ok(cmds.some((c) => c.action === 'sync-book'));
  const entry = cmds.find((c) => c.action === 'trade-entry').entry;
  assert.equal(entry.symbol, 'EURUSD');
  assert.equal(entry.source, 'TradePanel');
  assert.ok(entry.ticket > 0, 'the entry carries the broker\'s ticket');
  assert.match(await hint(), /已提交/);
  assert.equal((await pop.evaluate(() => window.__relay.invokes)).filter((c) => c === 'mt_order_send').length, 1);
});

test('a forced stop answered by the main window refuses the order unsent and shows the block', async () => {
  await pop.waitForFunction(() => !window.ZOLT.trade.isBusy());
  const before = traced('order_send').length;
  const risks = (await sent('chart-bus:rpc')).filter((r) => r.method === 'risk').length;
  await answer('risk', { blocked: true, accountId, title: '受风控限制，禁止开仓', message: '当前处于风控强行停止状态，禁止新开仓。' });
  await pop.click('#tradeBuyBtn');
  await pop.waitForSelector('#riskOpenBlockModal .risk-block-card', { state: 'visible' });
  assert.equal(await pop.textContent('#riskOpenBlockModal .risk-block-title'), '受风控限制，禁止开仓');
  await pop.waitForTimeout(600);
  assert.equal(traced('order_send').length, before);
  assert.equal((await sent('chart-bus:rpc')).filter((r) => r.method === 'risk').length, risks + 1);
  // The state is kept: the ticket's own guard now refuses before the main window is asked again.
  await pop.click('#riskOpenBlockOk');
  await pop.waitForSelector('#riskOpenBlockModal', { state: 'hidden' });
  await pop.click('#tradeBuyBtn');
  await pop.waitForSelector('#riskOpenBlockModal .risk-block-card', { state: 'visible' });
  await pop.waitForTimeout(400);
  assert.equal((await sent('chart-bus:rpc')).filter((r) => r.method === 'risk').length, risks + 1);
  assert.equal(traced('order_send').length, before);
  await pop.click('#riskOpenBlockOk');
});

test('the title bar works the window; full screen hides it', async () => {
  await pop.click('#minWin');
  await pop.click('#maxWin');
  const bar = await pop.locator('#drag').boundingBox();
  await pop.mouse.move(bar.x + 20, bar.y + bar.height / 2);
  await pop.mouse.down();
  await pop.mouse.up();
  await waitFor('the window operations', async () => {
    const ops = await pop.evaluate(() => window.__relay.windowOps);
    return ['minimize', 'toggleMaximize', 'isMaximized', 'startDragging'].every((o) => ops.includes(o));
  }, 3000);
  await pop.evaluate(() => window.__ZOLT_POPOUT__.toggleFullscreen(true));
  assert.equal(await pop.isVisible('#popoutBar'), false);
  assert.equal(await pop.getAttribute('#chartNavFs', 'aria-pressed'), 'true');
  await pop.evaluate(() => window.__ZOLT_POPOUT__.toggleFullscreen());
  assert.equal(await pop.isVisible('#popoutBar'), true);
});

test('full screen from the dock\'s button: the title bar hides, the button is pressed and the window is asked for full screen', async () => {
  const seen = await pop.evaluate(() => window.__relay.fullscreen.length);
  const asked = () => pop.evaluate((n) => window.__relay.fullscreen.slice(n), seen);
  await pop.click('#chartNavFs');
  await waitFor('the window asked for full screen', async () => (await asked()).length === 1, 3000);
  assert.deepEqual(await asked(), [true]);
  assert.equal(await pop.isVisible('#popoutBar'), false);
  assert.equal(await pop.getAttribute('#chartNavFs', 'aria-pressed'), 'true');
  assert.equal(await pop.evaluate(() => document.body.classList.contains('chart-fs')), true);
  await pop.click('#chartNavFs');
  await waitFor('the window asked to leave it', async () => (await asked()).length === 2, 3000);
  assert.deepEqual(await asked(), [true, false]);
  assert.equal(await pop.isVisible('#popoutBar'), true);
  assert.equal(await pop.getAttribute('#chartNavFs', 'aria-pressed'), 'false');

  // A window that cannot go full screen says so, with the window's own error text.
  await pop.evaluate(() => { window.__relay.fullscreenFails = '窗口不存在'; });
  await pop.click('#chartNavFs');
  await pop.waitForFunction(() => {
    const t = document.getElementById('chartToast');
    return !!t && !t.hidden && t.textContent === '这个窗口没能铺满屏幕：窗口不存在';
  }, null, { timeout: 3000 });
  await pop.evaluate(() => { window.__relay.fullscreenFails = null; });
  await pop.click('#chartNavFs');
  await waitFor('back from full screen', async () => (await asked()).length === 4, 3000);
  assert.equal(await pop.isVisible('#popoutBar'), true);
});

test('chart-bus:close closes this window only; the dock button docks and closes', async () => {
  await deliver('chart-bus:close', { cellId: 'w2' });
  await pop.waitForTimeout(600);
  assert.deepEqual((await pop.evaluate(() => window.__relay.windowOps)).filter((o) => o === 'close'), []);
  await deliver('chart-bus:close', { cellId: 'w1' });
  await waitFor('the window closed', async () => (await pop.evaluate(() => window.__relay.windowOps)).includes('close'), 3000);
  await pop.click('#dock');
  await waitFor('the dock command', async () => (await sent('chart-bus:cmd')).some((c) => c.action === 'dock'), 3000);
  await waitFor('closed again', async () => (await pop.evaluate(() => window.__relay.windowOps)).filter((o) => o === 'close').length === 2, 3000);
});
