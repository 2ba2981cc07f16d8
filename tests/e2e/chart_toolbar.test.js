// The chart toolbar and marks in Chromium against the real core and the stand-in bridge, driven
// as a trader would: the timeframe menu (one history request, the window list saved, the same
// timeframe only closing the menu), an emoji mark that belongs to its symbol and timeframe and
// survives a reload, a text mark entered through its dialog, emoji marks deleted by a click in the
// other annotation modes, the quote-board button, and the indicator menu's search.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startTestHost, openPage, waitFor, readJsonLines } = require('./harness');
const { quoteBoard } = require('./quote_board');

const MT5 = { platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001', password: 'ZoltDemo5!' };
const LIST_KEY = 'zolt_chart_windows_v1:MT5:ZoltSim-Demo:5001001';
const MARKS_KEY = 'zolt_chart_marks_v1';
// A Wednesday morning on the demo server, with the clock frozen so the bars stay put.
const SIM_NOW = String(Date.UTC(2026, 11, 16, 10, 0, 0) / 1000);

let host, browser, page, trace, consoleErrors, bootQuiet;

function recordEvents() {
  const rec = (window.__rec = { events: [] });
  for (const name of ['zolt:workspace-ready']) window.addEventListener(name, (e) => rec.events.push({ name, detail: e.detail }));
}

const readyCount = () => page.evaluate(() => window.__rec.events.filter((e) => e.name === 'zolt:workspace-ready').length);
const historyLoads = (symbol, tf) => readJsonLines(trace)
  .filter((e) => e.type === 'get_rate_one' && e.symbol === symbol && e.timeframe === tf).length;
const liveFor = (symbol, tf) => page.evaluate(([s, t]) => window.ZOLT.chart.getSource() === 'live' && window.ZOLT.chart.candlesReadyFor(s, t)
  && !window.ZOLT.chart.isLoadBusy(), [symbol, tf]);
const shownTf = () => page.evaluate(() => ({
  label: document.getElementById('chartTfCycleLabel').textContent,
  badge: document.getElementById('chartTimeframeBadge').textContent,
  symbolTf: document.getElementById('chartSymbolTf').textContent,
  active: [...document.querySelectorAll('.chart-tf-option.active')].map((o) => o.dataset.tf),
  tab: document.querySelector('.chart-window-tab.is-active .chart-window-tab-tf').textContent,
}));
const menuOpen = (id) => page.evaluate((i) => !document.getElementById(i).hidden, id);
const visibleEmojis = () => page.$$eval('#chartEmojiLayer .chart-emoji-mark', (list) => list.filter((m) => !m.hidden)
  .map((m) => ({ emoji: m.textContent, x: parseFloat(m.style.left), y: parseFloat(m.style.top) })));

async function chooseTimeframe(tf) {
  await page.click('#chartTfCycleBtn');
  assert.equal(await menuOpen('chartTfDropdown'), true, 'the menu opens');
  await page.click(`#chartTfDropdown .chart-tf-option[data-tf="${tf}"]`);
}

async function showTimeframe(tf) {
  await chooseTimeframe(tf);
  await waitFor(`live XAUUSD ${tf}`, () => liveFor('XAUUSD', tf), 20000);
}

before(async () => {
  trace = path.join(fs.mkdtempSync('/tmp/zolt-chart-toolbar-'), 'bridge-trace.jsonl');
  host = await startTestHost({ env: { ZOLT_SIM_NOW: SIM_NOW, ZOLT_SIM_SPEED: '0', ZOLT_SIM_TRACE: trace } });
  ({ browser, page, consoleErrors, bootQuiet } = await openPage(host, '/index.html'));
  await page.addInitScript(recordEvents);
  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => window.__appReady === true, null, { timeout: 10000 });
  await page.evaluate((a) => window.ZOLT.mt.seamlessLogin(a), MT5);
  await waitFor('the workspace', async () => (await readyCount()) > 0, 20000);
  await bootQuiet(Date.now());                   // the boot rebuilds the chart and syncs once more after a login
  await waitFor('live XAUUSD M5', () => liveFor('XAUUSD', 'M5'), 20000);
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

test('the timeframe menu loads the window once in the new timeframe and saves the list; the same one only closes the menu', async () => {
  assert.deepEqual(await shownTf(), { label: 'M5', badge: 'M5', symbolTf: 'M5', active: ['M5'], tab: 'M5' });
  const before = historyLoads('XAUUSD', 'W1');
  await chooseTimeframe('W1');
  assert.equal(await menuOpen('chartTfDropdown'), false, 'choosing closes the menu');
  await waitFor('live XAUUSD W1', () => liveFor('XAUUSD', 'W1'), 20000);
  assert.equal(historyLoads('XAUUSD', 'W1') - before, 1, 'one history request');
  const saved = await page.evaluate((k) => JSON.parse(localStorage.getItem(k)), LIST_KEY);
  assert.equal(saved.windows.find((w) => w.id === saved.activeId).timeframe, 'W1');
  await page.click('#chartTfCycleBtn');
  assert.deepEqual(await shownTf(), { label: 'W1', badge: 'W1', symbolTf: 'W1', active: ['W1'], tab: 'W1' });
  assert.equal(await page.textContent('#chartWatermark'), 'XAUUSD, W1');

  const loads = historyLoads('XAUUSD', 'W1');
  await page.click('#chartTfDropdown .chart-tf-option[data-tf="W1"]');
  assert.equal(await menuOpen('chartTfDropdown'), false);
  await page.waitForTimeout(400);
  assert.equal(historyLoads('XAUUSD', 'W1'), loads, 'no request for the timeframe shown');
  assert.equal(await page.evaluate(() => window.ZOLT.chart.getTimeframe()), 'W1');

  await showTimeframe('M5');
});

test('an emoji mark on XAUUSD M5 is hidden on M15, back on M5, and survives a reload', async () => {
  await page.click('#btnToolEmoji');
  assert.equal(await menuOpen('chartEmojiDropdown'), true);
  await page.click('#chartEmojiDropdown .chart-emoji-option[data-emoji="🔥"]');
  assert.equal(await menuOpen('chartEmojiDropdown'), false);
  assert.equal(await page.textContent('#btnToolEmojiIcon'), '🔥');
  assert.equal(await page.evaluate(() => window.ZOLT.chartMarks.getMode()), 'emoji');
  assert.equal(await page.$eval('#btnToolEmoji', (b) => b.classList.contains('active')), true);

  const box = await page.$eval('#chartContainer', (el) => { const r = el.getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width, h: r.height }; });
  const at = { x: box.x + box.w * 0.5, y: box.y + box.h * 0.45 };
  await page.mouse.click(at.x, at.y);
  assert.match(await page.textContent('#chartToast'), /^已放置 🔥/);
  const placed = await visibleEmojis();
  assert.equal(placed.length, 1);
  assert.ok(Math.abs(placed[0].y - (at.y - box.y)) < 2, 'drawn where it was placed');
  const stored = await page.evaluate((k) => JSON.parse(localStorage.getItem(k)), MARKS_KEY);
  assert.deepEqual(Object.keys(stored), ['XAUUSD|M5']);
  assert.equal(stored['XAUUSD|M5'].emoji.length, 1);
  assert.equal(stored['XAUUSD|M5'].emoji[0].emoji, '🔥');

  // Escape leaves the mode; the mark stays.
  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => window.ZOLT.chartMarks.getMode()), 'none');

  await showTimeframe('M15');
  assert.deepEqual(await visibleEmojis(), [], 'not on M15');
  await showTimeframe('M5');
  assert.deepEqual(await visibleEmojis(), placed, 'back on M5, in the same place');

  const ready = await readyCount();
  await page.reload({ waitUntil: 'load' });
  await waitFor('the restored workspace', async () => (await readyCount()) > 0 || ready === 0, 20000);
  await waitFor('live XAUUSD M5 after the reload', () => liveFor('XAUUSD', 'M5'), 20000);
  // The restored session rebuilds the chart once or twice more, which reloads the marks (and drops
  // a selection); the tests after this one work on marks.
  await bootQuiet(Date.now());
  await waitFor('the mark after the reload', async () => (await visibleEmojis()).length === 1, 5000);
  const again = await visibleEmojis();
  assert.equal(again[0].emoji, '🔥');
  assert.ok(Math.abs(again[0].x - placed[0].x) < 2 && Math.abs(again[0].y - placed[0].y) < 2, 'same time and price');

  // Outside emoji mode a click on the mark deletes it.
  await page.mouse.move(box.x + again[0].x + 5, box.y + again[0].y + 3);
  await page.mouse.click(box.x + again[0].x + 5, box.y + again[0].y + 3);
  assert.deepEqual(await visibleEmojis(), []);
  assert.match(await page.textContent('#chartToast'), /^已删除 🔥/);
  assert.equal(await page.$eval('#chartToast', (n) => n.dataset.tag), 'OUT');
  assert.equal(await page.evaluate((k) => localStorage.getItem(k), MARKS_KEY), '{}');
});

test('a text mark is entered through its dialog, capped at 80 characters, and can be deleted', async () => {
  await page.click('#btnToolAnnotate');
  // With the readouts on the page the button opens its menu first; text marks are its first entry.
  if (await page.evaluate(() => !!window.ZOLT.scrollText)) await page.click('#chartAnnotateMenu [data-entry="label"]');
  assert.equal(await page.evaluate(() => window.ZOLT.chartMarks.getMode()), 'annotate');
  const box = await page.$eval('#chartContainer', (el) => { const r = el.getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width, h: r.height }; });
  await page.mouse.click(box.x + box.w * 0.4, box.y + box.h * 0.5);
  await waitFor('the dialog', () => menuOpen('annotateTextModal'), 3000);
  assert.equal(await page.inputValue('#annotateTextInput'), '标注');
  assert.equal(await page.textContent('#annotateTextCount'), '2/80');
  await page.keyboard.type('x'.repeat(90));
  assert.equal((await page.inputValue('#annotateTextInput')).length, 80, 'the field stops at 80');
  await page.fill('#annotateTextInput', '  ');
  await page.click('#annotateTextOk');
  assert.equal(await page.textContent('#annotateTextHint'), '请输入标注文字');
  assert.equal(await menuOpen('annotateTextModal'), true, 'an empty text keeps the dialog');
  await page.fill('#annotateTextInput', '<b>突破回踩</b>');
  await page.keyboard.press('Control+Enter');
  assert.equal(await menuOpen('annotateTextModal'), false);
  const marks = await page.$$eval('#chartTextLayer .chart-text-mark', (l) => l.map((m) => ({ text: m.querySelector('.chart-text-mark-text').textContent, bold: !!m.querySelector('b') })));
  assert.deepEqual(marks, [{ text: '<b>突破回踩</b>', bold: false }]);
  assert.equal(await page.textContent('#chartToast'), '标注已添加 · 可拖动 · 选中后点删除');
  await page.click('#chartTextLayer .chart-text-mark-del');
  assert.equal(await page.textContent('#chartToast'), '已删除标注「<b>突破回踩</b>」');
  assert.equal(await page.$$eval('#chartTextLayer .chart-text-mark', (l) => l.length), 0);
  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => window.ZOLT.chartMarks.getMode()), 'none');
});

test('outside emoji mode the mark nearest to the pointer is highlighted on hover and a click deletes it, in text-mark and free-hand mode too', async () => {
  const box = await page.$eval('#chartContainer', (el) => { const r = el.getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width, h: r.height }; });
  const mode = () => page.evaluate(() => window.ZOLT.chartMarks.getMode());
  const hovered = () => page.$$eval('#chartEmojiLayer .chart-emoji-mark.is-hover', (l) => l.map((m) => m.textContent));
  const modes = [
    // the mode, and how a trader enters it
    ['annotate', async () => {
      await page.click('#btnToolAnnotate');
      if (await page.evaluate(() => !!window.ZOLT.scrollText)) await page.click('#chartAnnotateMenu [data-entry="label"]');
    }],
    ['freewrite', () => page.click('#btnToolFreewrite')],
  ];
  for (const [want, enter] of modes) {
    await page.click('#btnToolEmoji');
    await page.click('#chartEmojiDropdown .chart-emoji-option[data-emoji="💎"]');
    await page.mouse.click(box.x + box.w * 0.5, box.y + box.h * 0.45);
    assert.match(await page.textContent('#chartToast'), /^已放置 💎/, want);
    await enter();
    assert.equal(await mode(), want);
    const [mark] = await visibleEmojis();
    const over = { x: box.x + mark.x + 6, y: box.y + mark.y - 4 };
    await page.mouse.move(over.x, over.y);
    assert.deepEqual(await hovered(), ['💎'], `${want}: highlighted on hover`);
    if (want === 'freewrite') {
      // A stroke that ends on the mark is writing, not a click on it.
      await page.mouse.move(over.x - 90, over.y + 40);
      await page.mouse.down();
      await page.mouse.move(over.x, over.y, { steps: 6 });
      await page.mouse.up();
      assert.equal((await visibleEmojis()).length, 1, 'a stroke deletes nothing');
      const inked = await page.$eval('#chartAnnotateLayer', (c) => c.getContext('2d').getImageData(0, 0, c.width, c.height).data.some((v, i) => i % 4 === 3 && v > 0));
      assert.equal(inked, true, 'the stroke is drawn');
    }
    await page.mouse.click(over.x, over.y);
    assert.deepEqual(await visibleEmojis(), [], `${want}: a click on the mark deletes it`);
    assert.equal(await page.textContent('#chartToast'), '已删除 💎');
    assert.equal(await page.evaluate((k) => localStorage.getItem(k), MARKS_KEY), '{}');
    // The deleting click goes no further: no text dialog, the mode stays on.
    assert.equal(await menuOpen('annotateTextModal'), false);
    assert.equal(await mode(), want);
    await page.keyboard.press('Escape');
    assert.equal(await mode(), 'none');
  }
});

test('the ASK/BID button hides the quote board (key "0", not active, aria-pressed "false") and a second click shows it again', async () => {
  const board = () => quoteBoard(page);
  assert.equal(await page.isVisible('#chartQuote'), true);
  await page.click('#btnToggleQuote');
  assert.deepEqual(await board(), { hidden: true, key: '0', active: false, pressed: 'false' });
  assert.equal(await page.isVisible('#chartQuote'), false);
  await page.click('#btnToggleQuote');
  assert.deepEqual(await board(), { hidden: false, key: '1', active: true, pressed: 'true' });
  assert.equal(await page.isVisible('#chartQuote'), true);
});

test('the indicator menu loads and removes SMC while staying open, and lists the manager\'s classic keys', async (t) => {
  if (!(await page.evaluate(() => !!window.ZOLT.chartIndicators))) { t.skip('the structure layer is not on this page'); return; }
  await page.click('#btnToolIndicators');
  const smc = '#chartIndMenuList .chart-ind-option[data-key="SMC"]';
  await page.click(smc);
  assert.equal(await page.$eval('#chartToast', (n) => `${n.dataset.tag} ${n.textContent}`), 'LD 已加载 SMC');
  assert.equal(await page.$eval(smc, (o) => o.classList.contains('active')), true);
  assert.equal(await menuOpen('chartIndDropdown'), true, 'the menu stays open');
  await page.click(smc);
  assert.equal(await page.$eval('#chartToast', (n) => `${n.dataset.tag} ${n.textContent}`), 'OUT 已移除 SMC');
  assert.equal(await page.$eval(smc, (o) => o.classList.contains('active')), false);
  assert.equal(await menuOpen('chartIndDropdown'), true);
  if (await page.evaluate(() => !!window.ZOLT.classicIndicators)) {
    assert.equal(await page.$eval('#chartIndMenuList [data-ind-key="RSI"]', (o) => o.textContent), 'RSI');
  }
  await page.keyboard.press('Escape');
  assert.equal(await menuOpen('chartIndDropdown'), false, 'Escape closes it');
});

test('in tile mode the Fibonacci, indicator and emoji buttons only say why, opening nothing', async () => {
  await page.click('#chartNavTile');
  await waitFor('tile mode', () => page.evaluate(() => window.ZOLT.chartTile.isTiled()), 5000);
  for (const [button, menu] of [['#btnToolMeasure', 'chartFiboDropdown'], ['#btnToolIndicators', 'chartIndDropdown'], ['#btnToolEmoji', 'chartEmojiDropdown']]) {
    await page.click(button);
    assert.equal(await page.textContent('#chartToast'), '平铺时，画在K线上的功能请先把这张图拉出独立窗口', button);
    assert.equal(await menuOpen(menu), false, button);
  }
  assert.equal(await page.evaluate(() => window.ZOLT.chartMarks.getMode()), 'none');
  await page.click('#chartNavTile');
  await waitFor('tile mode left', () => page.evaluate(() => !window.ZOLT.chartTile.isTiled()), 5000);
});

test('the trade button opens the order ticket', async () => {
  await page.click('#btnToolTrade');
  await waitFor('the ticket', () => page.isVisible('#tradePanelModal'), 5000);
  await page.keyboard.press('Escape');
  await waitFor('the ticket closed', async () => !(await page.isVisible('#tradePanelModal')), 5000);
});

test('the indicator menu opens with an empty focused search and shows the empty note when nothing matches', async () => {
  await page.click('#btnToolIndicators');
  assert.equal(await menuOpen('chartIndDropdown'), true);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'chartIndSearch');
  await page.keyboard.type('no such study');
  assert.equal(await page.isVisible('#chartIndEmpty'), true);
  await page.fill('#chartIndSearch', '');
  assert.equal(await page.isVisible('#chartIndEmpty'), await page.evaluate(() => !document.querySelector('#chartIndMenuList .chart-ind-option')));
  // A press outside closes it.
  const box = await page.$eval('#chartContainer', (el) => { const r = el.getBoundingClientRect(); return { x: r.left + r.width * 0.6, y: r.top + r.height * 0.6 }; });
  await page.mouse.click(box.x, box.y);
  assert.equal(await menuOpen('chartIndDropdown'), false);
  assert.deepEqual(consoleErrors.filter((e) => !/favicon/.test(e)), []);
});
