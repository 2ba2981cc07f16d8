// The world clocks view in Chromium on a page whose clock stands at Friday 27 March 2026, 18:00
// UTC, the evening before Europe moves to summer time: New York is open, the six others are
// closed and count down to Monday's opening on Monday's own clock. Three hours later New York has
// closed and on Sunday evening Sydney opens, both in place; leaving the view stops the timer.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startTestHost, openPage } = require('./harness');

const NOW = Date.UTC(2026, 2, 27, 18, 0, 0);

let host, browser, page, consoleErrors;

before(async () => {
  host = await startTestHost();
  ({ browser, page, consoleErrors } = await openPage(host, '/index.html'));
  await page.clock.install({ time: NOW - 10 * 60000 });
  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => window.__appReady === true, null, { timeout: 15000 });
  await page.clock.pauseAt(NOW);
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

// Per cell: [id, open, local time, status, primary, secondary or null].
const cells = () => page.$$eval('#timezoneGrid .tz-cell', (list) => list.map((c) => {
  const metric = (sel) => {
    const m = c.querySelector(sel);
    return m ? `${m.querySelector('.tz-metric-label').textContent} ${m.querySelector('.tz-metric-value').textContent}` : null;
  };
  return [c.dataset.tz, c.classList.contains('is-open'), c.querySelector('.tz-time').textContent,
    c.querySelector('.tz-status').textContent, metric('.tz-primary'), metric('.tz-secondary')];
}));

test('seven centres with their local time, state and countdown, updated in place; leaving stops the timer', async () => {
  assert.equal(await page.$$eval('#timezoneGrid .tz-cell', (l) => l.length), 0, 'nothing is drawn before the view opens');
  await page.click('#iconRail [data-rail="timezone"]');
  await page.waitForSelector('#rankingArea:not([hidden]) #timezoneGrid .tz-cell');

  assert.deepEqual(await cells(), [
    ['sydney', false, '05:00:00', '○ 已闭盘', '距开盘 51:00:00', null],
    ['tokyo', false, '03:00:00', '○ 已闭盘', '距开盘 54:00:00', null],
    ['singapore', false, '02:00:00', '○ 已闭盘', '距开盘 55:00:00', null],
    ['frankfurt', false, '19:00:00', '○ 已闭盘', '距开盘 60:00:00', null],   // Monday 08:00 is 06:00 UTC
    ['zurich', false, '19:00:00', '○ 已闭盘', '距开盘 60:00:00', null],
    ['london', false, '18:00:00', '○ 已闭盘', '距开盘 61:00:00', null],      // Monday 08:00 is 07:00 UTC
    ['newyork', true, '14:00:00', '● 开盘中', '已开盘 6:00:00', '距收盘 3:00:00'],
  ]);
  assert.deepEqual(await page.$$eval('#timezoneGrid .tz-cell', (l) => l.map((c) => c.querySelector('.tz-name').textContent)),
    ['悉尼 Sydney', '东京 Tokyo', '新加坡 Singapore', '法兰克福 Frankfurt', '苏黎世 Zurich', '伦敦 London', '纽约 New York']);
  await page.$$eval('#timezoneGrid .tz-cell', (l) => l.forEach((c) => { c.__kept = true; }));

  // One second on: the timer moves every countdown by a second.
  await page.clock.runFor(1000);
  const later = await cells();
  assert.deepEqual(later[6], ['newyork', true, '14:00:01', '● 开盘中', '已开盘 6:00:01', '距收盘 2:59:59']);
  assert.equal(later[0][4], '距开盘 50:59:59');

  // At 17:00 in New York it closes and waits for Monday 08:00 on summer time (12:00 UTC).
  await page.clock.fastForward(3 * 3600000 - 1000);
  await page.clock.runFor(1000);
  assert.deepEqual((await cells())[6], ['newyork', false, '17:00:01', '○ 已闭盘', '距开盘 62:59:59', null]);

  // Sunday 21:00 UTC is Monday 08:00 in Sydney (still on summer time): it opens and gains the
  // time to its close.
  await page.clock.fastForward(48 * 3600000 - 2000);
  await page.clock.runFor(1000);
  assert.deepEqual((await cells())[0], ['sydney', true, '08:00:00', '● 开盘中', '已开盘 0:00:00', '距收盘 9:00:00']);
  assert.equal(await page.$$eval('#timezoneGrid .tz-cell', (l) => l.every((c) => c.__kept === true)), true, 'the strip was not rebuilt');

  await page.click('#iconRail [data-rail="chart"]');
  await page.waitForSelector('#rankingArea', { state: 'hidden' });
  await page.clock.runFor(1000);
  assert.equal(await page.evaluate(() => window.ZOLT.timezone.isRunning()), false);
  assert.deepEqual(consoleErrors.filter((e) => /timezone|tz-/i.test(e)), []);
});
