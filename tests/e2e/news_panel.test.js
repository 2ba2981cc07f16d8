// The economic calendar view in Chromium against the real core, its two calendar services played by
// a loopback mock, on a page whose clock says Sunday 20 December 2026, 15:00 local time: the week
// grid of Monday 14 to Sunday 20 with Sunday marked, the re-rated stars, the filter buttons by click,
// the timeline, a forced refresh reaching both services, and a title holding markup and a
// javascript: address that stay inert.
'use strict';
const { test, before, after, describe } = require('node:test');
const assert = require('node:assert/strict');
const http = require('node:http');
const { startTestHost, openPage, waitFor } = require('./harness');

const local = (d, h, m = 0) => new Date(2026, 11, d, h, m);
const NOW = local(20, 15);
const IMG_TITLE = '<img src=x onerror="window.__pwned=1">';
const unix = (date) => Math.floor(date.getTime() / 1000);
// RFC 3339 with a numeric offset, as the weekly feed writes it.
const rfc3339 = (date) => date.toISOString().replace(/\.\d{3}Z$/, '+00:00');

const MACRO = {
  code: 20000,
  data: {
    items: [
      { id: 101, public_date: unix(local(15, 10)), country: '欧元区', country_id: 'EUR', title: '欧元区11月CPI年率终值',
        importance: 2, actual: '2.2%', forecast: '2.1%', previous: '2.0%', uri: 'https://example.test/cpi' },
      { id: 102, public_date: unix(local(16, 9, 30)), country: '美国', country_id: 'US', title: IMG_TITLE,
        importance: 3, actual: null, forecast: null, previous: null, uri: 'javascript:window.__pwned=2' },
      { id: 103, public_date: unix(local(18, 21, 30)), country: '美国', country_id: 'US', title: '美国11月非农就业人口变动',
        importance: 3, actual: 210, forecast: '180', previous: '150', uri: 'https://example.test/nfp' },
    ],
  },
};
const WEEKLY = [
  { title: 'Trade Balance', country: 'TRY', date: rfc3339(local(14, 9)), impact: 'Low', forecast: '', previous: '-7.2B' },
  { title: 'Bank Holiday', country: 'JPY', date: rfc3339(local(14, 0)), impact: 'Holiday', forecast: '', previous: '' },
  { title: 'Building Permits', country: 'CAD', date: rfc3339(local(17, 13, 30)), impact: 'Medium', forecast: '', previous: '' },
  { title: 'BOJ Gov Speaks', country: 'JPY', date: rfc3339(local(20, 20)), impact: 'High', forecast: '', previous: '' },
  { title: 'FOMC Meeting Minutes', country: 'USD', date: rfc3339(local(22, 3)), impact: 'High', forecast: '', previous: '' },
];

let host, browser, page, mock, consoleErrors;
const served = [];

function startMock() {
  const server = http.createServer((req, res) => {
    served.push(req.url);
    const path = req.url.split('?')[0];
    const body = path === '/apiv1/finance/macrodatas' ? MACRO : path === '/ff_calendar_thisweek.json' ? WEEKLY : null;
    res.writeHead(body ? 200 : 404, { 'Content-Type': 'application/json' });
    res.end(JSON.stringify(body || { error: 'not found' }));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

before(async () => {
  mock = await startMock();
  const base = `http://127.0.0.1:${mock.address().port}`;
  host = await startTestHost({ env: { ZOLT_NEWS_MACRO_URL: base, ZOLT_NEWS_WEEKLY_URL: base + '/' } });
  ({ browser, page, consoleErrors } = await openPage(host, '/index.html'));
  await page.clock.install({ time: NOW });
  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => window.__appReady === true, null, { timeout: 15000 });
});

after(async () => {
  await browser?.close();
  await host?.stop();
  mock?.close();
});

// Per week column: [head text, titles of its cards].
const weekColumns = () => page.$$eval('#newsWeekGrid .news-day', (cols) => cols.map((c) => [
  c.querySelector('.news-day-head').textContent, [...c.querySelectorAll('.news-card .news-title')].map((t) => t.textContent)]));
const status = () => page.textContent('#newsStat');

describe('the calendar week', () => {
  test('opening the view fetches both services once and draws this week with Sunday as today', async () => {
    await page.click('#iconRail [data-rail="news"]');
    await page.waitForSelector('#newsWeekGrid .news-card');
    assert.equal(served.filter((u) => u.startsWith('/apiv1/finance/macrodatas?start=')).length, 1);
    assert.equal(served.filter((u) => u === '/ff_calendar_thisweek.json').length, 1);
    assert.match(await page.textContent('#newsArea .news-heading'), /^财经事件$/);
    assert.match(await status(), /^共 5 项（重要性 ≥ 高） · 更新于 15:\d\d$/);
    assert.deepEqual(await weekColumns(), [
      ['周一12-14', []],
      ['周二12-151', ['欧元区11月CPI年率终值']],
      ['周三12-161', [IMG_TITLE]],
      ['周四12-17', []],
      ['周五12-181', ['美国11月非农就业人口变动']],
      ['周六12-19', []],
      ['周日12-20今天1', ['BOJ Gov Speaks']],
    ]);
    const today = await page.$$eval('#newsWeekGrid .news-day', (cols) => cols.map((c) => c.classList.contains('is-today')));
    assert.deepEqual(today, [false, false, false, false, false, false, true]);
    assert.equal(await page.textContent('#newsWeekArea .news-outside-label'), '本周范围外 · 1 项');
    assert.match(await page.textContent('#newsWeekArea .news-outside-row'), /^12-22 \d\d:\d\dFOMC Meeting Minutes$/);
  });

  test('stars are re-rated from the services\' levels and passed events are dimmed', async () => {
    const cards = await page.$$eval('#newsWeekGrid .news-card', (list) => list.map((c) => ({
      title: c.querySelector('.news-title').textContent, stars: c.querySelector('.news-stars').textContent,
      tip: c.querySelector('.news-stars').title, past: c.classList.contains('is-past'),
      flag: c.querySelector('canvas.news-flag').getAttribute('aria-label'),
    })));
    assert.deepEqual(cards, [
      { title: '欧元区11月CPI年率终值', stars: '★★★★☆', tip: '重要性 4/5', past: true, flag: 'EUR' },
      { title: IMG_TITLE, stars: '★★★☆☆', tip: '重要性 3/5', past: true, flag: '其它' },
      { title: '美国11月非农就业人口变动', stars: '★★★★★', tip: '重要性 5/5', past: true, flag: '其它' },
      { title: 'BOJ Gov Speaks', stars: '★★★☆☆', tip: '重要性 3/5', past: false, flag: 'JPY' },
    ]);
    const values = await page.textContent('#newsWeekGrid .news-card:nth-child(1) .news-values');
    assert.equal(values, '2.2%预期 2.1%前值 2.0%');
  });

  test('the filter buttons set the minimum by click', async () => {
    const rows = [
      ['5', '共 2 项（重要性 ≥ 重磅）', ['美国11月非农就业人口变动']],
      ['1', '共 7 项（重要性 ≥ 低）', ['Trade Balance', '欧元区11月CPI年率终值', IMG_TITLE, 'Building Permits', '美国11月非农就业人口变动', 'BOJ Gov Speaks']],
      ['4', '共 3 项（重要性 ≥ 重要）', ['欧元区11月CPI年率终值', '美国11月非农就业人口变动']],
      ['3', '共 5 项（重要性 ≥ 高）', ['欧元区11月CPI年率终值', IMG_TITLE, '美国11月非农就业人口变动', 'BOJ Gov Speaks']],
    ];
    for (const [value, stat, titles] of rows) {
      await page.click(`#newsArea [data-news-filter="${value}"]`);
      assert.ok((await status()).startsWith(stat), `${value}: ${await status()}`);
      assert.deepEqual((await weekColumns()).flatMap((c) => c[1]), titles, value);
      const active = await page.$$eval('#newsArea .news-filter.active', (b) => b.map((x) => x.dataset.newsFilter));
      assert.deepEqual(active, [value]);
    }
  });

  test('the timeline groups the same events by day', async () => {
    await page.click('#newsArea [data-news-view="timeline"]');
    assert.equal(await page.isHidden('#newsWeekArea'), true);
    const groups = await page.$$eval('#newsTimelineBody .news-group-head', (h) => h.map((x) => x.querySelector('.news-group-weekday').textContent));
    assert.deepEqual(groups, ['周二', '周三', '周五', '周日 · 今天', '周二']);
    const chip = await page.$eval('#newsTimelineBody .news-chip.imp-vip', (c) => [c.textContent, c.title]);
    assert.deepEqual(chip, ['重磅 ★★★★★', '重要性 5/5']);
    await page.click('#newsArea [data-news-view="week"]');
    assert.equal(await page.isHidden('#newsTimelineArea'), true);
  });

  test('the refresh button forces a new fetch of both services', async () => {
    const before = served.length;
    await page.click('#newsRefreshBtn');
    await waitFor('a forced refetch', () => served.length >= before + 2);
    await page.waitForFunction(() => !document.getElementById('newsRefreshBtn').disabled);
    assert.match(await status(), /^共 5 项/);
  });
});

describe('outside texts stay inert', () => {
  test('a title holding markup shows as text and a javascript: address is no link', async () => {
    const view = await page.evaluate((title) => {
      const area = document.getElementById('newsArea');
      const node = [...area.querySelectorAll('.news-title')].find((t) => t.textContent === title);
      return {
        tag: node.tagName, imgs: area.querySelectorAll('img').length,
        badLinks: [...area.querySelectorAll('a')].filter((a) => !/^https?:/.test(a.href)).length,
      };
    }, IMG_TITLE);
    assert.deepEqual(view, { tag: 'SPAN', imgs: 0, badLinks: 0 });
    await page.getByText(IMG_TITLE, { exact: true }).first().click();
    const link = await page.$eval('#newsWeekGrid a.news-title', (a) => [a.textContent, a.href, a.target, a.rel]);
    assert.deepEqual(link, ['欧元区11月CPI年率终值', 'https://example.test/cpi', '_blank', 'noopener noreferrer']);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.deepEqual(consoleErrors.filter((e) => /news/i.test(e)), []);
  });
});
