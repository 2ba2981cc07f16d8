// The pop-out chart window's toolbar in Chromium on the browser test host, clicked as a trader
// would: the ZEA button is there although the EA cards run in the main window, and says so; the
// quote-board button hides and shows the board there as in the main window.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startTestHost, openPage, waitFor } = require('./harness');
const { quoteBoard } = require('./quote_board');

let host, opened, page;

before(async () => {
  host = await startTestHost();
  opened = await openPage(host, '/chart-popout.html?id=w9');
  page = opened.page;
  await waitFor('the pop-out toolbar', () => page.evaluate(() => document.getElementById('chartToolbar')?.dataset.bound === '1'), 10000);
});

after(async () => {
  await opened?.browser.close();
  await host?.stop();
});

test('the ZEA button is shown in a pop-out and a click says the EA cards follow the main window', async () => {
  assert.equal(await page.isVisible('#btnOverlayZea'), true);
  await page.click('#btnOverlayZea');
  await waitFor('the toast', () => page.isVisible('#chartToast'), 3000);
  assert.equal(await page.textContent('#chartToast'), '量化卡片跟随主窗口里正在运行的 EA');
});

test('the quote-board button hides the board (key "0", not active, aria-pressed "false") and a second click shows it again', async () => {
  const board = () => quoteBoard(page);
  assert.equal(await page.isVisible('#btnToggleQuote'), true);
  await page.click('#btnToggleQuote');
  assert.deepEqual(await board(), { hidden: true, key: '0', active: false, pressed: 'false' });
  await page.click('#btnToggleQuote');
  assert.deepEqual(await board(), { hidden: false, key: '1', active: true, pressed: 'true' });
});
