// The symbol analysis and indicator handbook views in Chromium, driven from the icon rail: the
// analysis cards read the same on two openings, a symbol picked by typing and clicking redraws them
// at its reference price with its own drivers, every card says it is generated; the handbook counts
// its items, switches groups, finds 九转 across groups and never searches the warnings.
'use strict';
const { test, before, after, describe } = require('node:test');
const assert = require('node:assert/strict');
const { startTestHost, openPage, signIn, waitFor } = require('./harness');

const MT5 = { platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001', password: 'ZoltDemo5!' };
// A Wednesday morning on a frozen clock: the stand-in quotes, and its prices hold still.
const SIM_NOW = String(Date.UTC(2026, 11, 16, 10, 0, 0) / 1000);

let host, browser, page, consoleErrors, bootQuiet;

before(async () => {
  host = await startTestHost({ env: { ZOLT_SIM_NOW: SIM_NOW, ZOLT_SIM_SPEED: '0' } });
  ({ browser, page, consoleErrors, bootQuiet } = await openPage(host, '/index.html'));
  await page.waitForFunction(() => window.__appReady === true, null, { timeout: 15000 });
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

const NOTE = '示例生成内容，非投资建议';

// What a reader sees of the advice and level cards.
const analysisCards = () => page.$$eval('#analysisContent .ana-card', (cards) => cards.map((c) => ({
  title: c.querySelector('.ana-card-title').textContent,
  bias: c.querySelector('.ana-bias').textContent,
  confidence: c.querySelector('.ana-conf-value')?.textContent || '',
  verdict: (c.querySelector('.ana-verdict') || c.querySelector('.ana-summary')).textContent,
  points: [...c.querySelectorAll('.ana-points li, .ana-rung')].map((li) => li.textContent),
})));

const isVisible = (selector) => page.$eval(selector, (el) => !el.hidden && el.getClientRects().length > 0);

describe('symbol analysis', () => {
  test('the same symbol shows the same cards on two openings, each marked as generated', async () => {
    await page.click('#iconRail [data-rail="analysis"]');
    await page.waitForSelector('#analysisArea:not([hidden]) #analysisContent .ana-card');
    assert.equal(await page.textContent('#analysisSymName'), 'XAUUSD');
    const first = await analysisCards();
    assert.equal(first.length, 7, 'four advice and three level cards');

    // Each section and each card carries the visible note.
    const notes = await page.$$eval('#analysisContent .ana-generated-note', (els) => els
      .filter((n) => n.getClientRects().length > 0 && getComputedStyle(n).visibility !== 'hidden')
      .map((n) => [n.closest('.ana-card') ? 'card' : 'section', n.textContent]));
    assert.equal(notes.filter(([where, text]) => where === 'card' && text === NOTE).length, 7);
    assert.equal(notes.filter(([where, text]) => where === 'section' && text === NOTE).length, 2);

    await page.click('#iconRail [data-rail="analysis"]');             // back to the chart
    await page.waitForSelector('#analysisArea[hidden]', { state: 'attached' });
    await page.click('#iconRail [data-rail="analysis"]');
    await page.waitForSelector('#analysisArea:not([hidden]) #analysisContent .ana-card');
    assert.deepEqual(await analysisCards(), first);
    await page.click('#analysisRefreshBtn');
    assert.deepEqual(await analysisCards(), first);
  });

  test('a symbol picked by typing and clicking is analysed at its reference price with its drivers', async () => {
    await page.click('#analysisSymTrigger');
    assert.equal(await isVisible('#analysisSymDropdown'), true);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'analysisSymSearch');

    // The metal pill lists the two metals only; typing narrows within the pill.
    await page.click('#analysisSymDropdown [data-filter="metal"]');
    assert.deepEqual(await page.$$eval('#analysisSymResults .ana-sym-item-name', (els) => els.map((e) => e.textContent)), ['XAUUSD', 'XAGUSD']);
    await page.click('#analysisSymSearch');
    await page.keyboard.type('btc');
    assert.equal(await page.textContent('#analysisSymResults'), '未找到匹配品种');
    await page.click('#analysisSymDropdown [data-filter="all"]');
    assert.deepEqual(await page.$$eval('#analysisSymResults .ana-sym-item-name', (els) => els.map((e) => e.textContent)), ['BTCUSD']);

    await page.click('#analysisSymResults .ana-sym-item');
    assert.equal(await isVisible('#analysisSymDropdown'), false);
    assert.equal(await page.textContent('#analysisSymName'), 'BTCUSD');
    assert.equal(await page.textContent('.ana-advice-section .ana-chip'), 'BTCUSD · 67000.0');
    const macro = (await analysisCards())[0];
    assert.equal(macro.title, '宏观面 AI 结论');
    assert.deepEqual(macro.points, ['现货 ETF 资金净流入回暖', '减半后供给收缩效应显现', '宏观流动性预期边际宽松']);
    // The levels sit around the same price: the ladder's middle rung is the price itself.
    const h1 = await page.$$eval('#analysisContent [data-tf="H1"] .ana-rung', (els) => els.map((e) => e.textContent));
    assert.equal(h1[3], '现价67000.0');

    // The picker closes by Escape and by a click outside it.
    await page.click('#analysisSymTrigger');
    await page.keyboard.press('Escape');
    assert.equal(await isVisible('#analysisSymDropdown'), false);
    assert.equal(await isVisible('#analysisArea'), true, 'Escape closes the picker, not the view');
    await page.click('#analysisSymTrigger');
    await page.click('#analysisContent .ana-overall');
    assert.equal(await isVisible('#analysisSymDropdown'), false);
    assert.equal(await page.textContent('#analysisSymName'), 'BTCUSD');
  });
});

describe('indicator tutorial', () => {
  const cardKeys = () => page.$$eval('#tutorialCards .tut-card', (els) => els.map((e) => e.dataset.key));

  test('counts, groups, search across groups and warnings left out', async () => {
    await page.click('#iconRail [data-rail="tutorial"]');
    await page.waitForSelector('#tutorialArea:not([hidden]) #tutorialCards .tut-card');
    assert.equal(await page.textContent('#tutStat'), '共 55 篇 · 6 大分类');
    const counts = await page.$$eval('#tutorialNav .tut-nav-count', (els) => els.map((e) => Number(e.textContent)));
    assert.deepEqual(counts, [20, 7, 12, 3, 11, 2]);
    assert.equal((await cardKeys()).length, 20);

    await page.click('#tutorialNav [data-group="signal"]');
    const signal = await cardKeys();
    assert.equal(signal.length, 11);
    assert.equal(signal[0], 'PINBAR');
    assert.equal(await page.getAttribute('#tutorialNav [data-group="signal"]', 'aria-pressed'), 'true');
    // A card shows its three blocks.
    assert.deepEqual(await page.$$eval('#tutorialCards .tut-card:first-of-type .tut-block-title', (els) => els.map((e) => e.textContent)),
      ['📖 信号解读', '💡 使用技巧', '⚠️ 注意事项']);

    await page.click('#tutSearch');
    await page.keyboard.insertText('九转');
    await page.waitForFunction(() => document.getElementById('tutStat').textContent.startsWith('搜索'));
    assert.deepEqual(await cardKeys(), ['NINE']);
    assert.equal(await page.textContent('#tutorialCards .tut-cross'), '以下为全部分类中命中「九转」的指标');
    assert.equal(await page.textContent('#tutStat'), '搜索「九转」：命中 1 篇 / 共 55 篇');

    // 缠绕 stands only in a warning of the moving average.
    await page.fill('#tutSearch', '');
    await page.keyboard.insertText('缠绕');
    await page.waitForFunction(() => document.getElementById('tutStat').textContent.includes('缠绕'));
    assert.deepEqual(await cardKeys(), []);
    assert.equal(await page.textContent('#tutorialCards .tut-empty'), '当前筛选下无教程');
    assert.equal(await page.textContent('#tutStat'), '搜索「缠绕」：命中 0 篇 / 共 55 篇');

    await page.click('#tutBackBtn');
    await page.waitForSelector('#tutorialArea[hidden]', { state: 'attached' });
    assert.equal(await page.evaluate(() => window.ZOLT.activity.getActive()), 'chart');
  });

  test('no errors on the console', () => {
    assert.deepEqual(consoleErrors.filter((e) => !/favicon|net::ERR/.test(e)), []);
  });
});

describe('analysis of the chart symbol, signed in', () => {
  test('follows the chart symbol, reads its live price and lists the broker symbols', async () => {
    await signIn({ page, bootQuiet }, MT5);
    await page.evaluate(() => window.ZOLT.chart.openSymbol('EURUSD', 'M15'));
    await waitFor('a live EURUSD price', () => page.evaluate(() =>
      window.ZOLT.chart.getSymbol() === 'EURUSD' && window.ZOLT.chart.getBid() > 0
      && Math.abs(window.ZOLT.chart.getLastPrice() - window.ZOLT.chart.getBid()) < 0.01), 20000);
    const live = await page.evaluate(() => window.ZOLT.chart.getLastPrice());
    assert.notEqual(live, 1.085, 'the stand-in quotes its own price');

    await page.click('#iconRail [data-rail="analysis"]');
    await page.waitForSelector('#analysisArea:not([hidden]) #analysisContent .ana-card');
    assert.equal(await page.textContent('#analysisSymName'), 'EURUSD');
    assert.equal(await page.textContent('.ana-advice-section .ana-chip'), 'EURUSD · ' + live.toFixed(5));
    assert.equal(await page.$eval('#analysisContent [data-tf="H1"] .ana-rung.is-price', (e) => e.textContent), '现价' + live.toFixed(5));
    // The advice itself is the symbol's own, whatever the price.
    const want = await page.evaluate(() => window.ZOLT.analysisLogic.analyse('EURUSD', 1.085).advice
      .map((c) => [c.bias.label, c.confidence + '%', c.verdict]));
    const shown = (await analysisCards()).slice(0, 4).map((c) => [c.bias, c.confidence, c.verdict]);
    assert.deepEqual(shown, want);

    // The picker lists the broker's symbols, the active one first and marked.
    await page.click('#analysisSymTrigger');
    const listed = await page.$$eval('#analysisSymResults .ana-sym-item', (els) => els.map((e) => [e.dataset.symbol, e.classList.contains('active')]));
    const broker = await page.evaluate(() => (window.ZOLT.mt.symbolsForSearch() || []).map((s) => s.symbol));
    assert.ok(broker.length > 0, 'the stand-in listed its symbols');
    assert.deepEqual(listed[0], ['EURUSD', true]);
    assert.deepEqual(listed.map((r) => r[0]).sort(), [...new Set(['EURUSD', ...broker])].slice(0, 60).sort());
    await page.keyboard.press('Escape');
  });
});
