// The AI signal cards and the community signal list in Chromium against the real core and the
// stand-in bridge, the signal and community services played by a loopback mock: the cards render
// with a title holding markup that stays inert and covers drawn as images; a card's "点击即进场"
// opens the trade assistant's plan on the chart with the card's prices and sends no order; the
// community list renders with its sparklines and links to the site it was read from, and sorts by
// the trader's choice.
'use strict';
const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const { startTestHost, openPage, waitFor, signIn, readJsonLines } = require('./harness');

const MT5 = { platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001', password: 'ZoltDemo5!' };
const IMG_TITLE = '<img src=x onerror="window.__pwned=1">';
const SIGNAL_TEXT = 'signal_service_get';

let mock, base, host, browser, page, trace, consoleErrors;
let feed = { modes: { active: [], balance: [], steady: [] } };
const served = [];
let communityDown = false;   // the list route answers 503, at the service and the relay alike

const PROVIDERS = [
  { id: 'p/1', name: 'Gold Rush', provider: 'Ann', broker: 'IC', pnlTotal: 5230.456, returnPct: 12.34, winRate: 61, drawdown: 8.5, followers: 10, style: 'gold' },
  { id: 'p-2', name: IMG_TITLE, provider: '', broker: 'Tickmill', pnlTotal: -120, returnPct: -3.2, winRate: 45, drawdown: 2.1, followers: 250 },
  { id: 'p-3', name: 'EURUSD grid', provider: 'Bo', pnlTotal: 40, returnPct: 30, winRate: 70, drawdown: 0, followers: 3, hot: true },
];
const CURVES = { 'p/1': [1000, 1040, 1100], 'p-2': [1000, 970, 960], 'p-3': [1000] };

function startMock() {
  const server = http.createServer((req, res) => {
    served.push(req.url);
    const path = req.url.split('?')[0];
    let body = null;
    if (path === '/api/v1/signals') body = feed;
    else if (path === '/api/community/signals') body = communityDown ? null : { ok: true, data: PROVIDERS };
    else {
      const m = /^\/api\/community\/signals\/([^/]+)\/analytics$/.exec(path);
      const id = m ? decodeURIComponent(m[1]) : '';
      if (CURVES[id]) body = { data: { equityCurve: CURVES[id].map((equity) => ({ equity })) } };
    }
    res.writeHead(body ? 200 : communityDown ? 503 : 404, { 'Content-Type': 'application/json' });
    res.end(JSON.stringify(body || { error: 'not found' }));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

const orders = () => readJsonLines(trace).filter((e) => /^order_(send|modify|close)/.test(e.type));
// The native fetch exists once the host is built with it; until then every test here skips.
let missing = '';

before(async () => {
  mock = await startMock();
  base = `http://127.0.0.1:${mock.address().port}`;
  const dir = fs.mkdtempSync('/tmp/zolt-signals-');
  trace = dir + '/trace.jsonl';
  host = await startTestHost({ env: {
    ZOLT_SIGNALS_BASE_URL: base, ZOLT_COMMUNITY_BASE_URL: base, ZOLT_COMMUNITY_RELAY_URL: base,
    ZOLT_SIM_NOW: String(Date.UTC(2026, 11, 16, 8, 0, 0) / 1000), ZOLT_SIM_SPEED: '0', ZOLT_SIM_TRACE: trace,
  } });
  const opened = await openPage(host, '/index.html');
  ({ browser, page, consoleErrors } = opened);
  await signIn(opened, MT5, { limitMs: 30000 });
  const probe = await page.evaluate((cmd) => window.ZOLT.mt.invoke(cmd, { service: 'signals' })
    .then(() => '', (e) => String((e && e.message) || e)), SIGNAL_TEXT);
  if (/not found/i.test(probe)) missing = `this host has no ${SIGNAL_TEXT} command yet (build-ui needs the rebuild with it)`;
  else if (probe) throw new Error(`the signal service probe failed: ${probe}`);
});

after(async () => {
  await browser?.close();
  await host?.stop();
  mock?.close();
});

describe('AI signal cards', () => {
  let quote;

  test('cards render from the feed; their texts are inert and their covers are images', async (t) => {
    if (missing) return t.skip(missing);
    await page.evaluate(() => window.ZOLT.chart.openSymbol('EURUSD', 'M15'));
    quote = await waitFor('a EURUSD quote', () => page.evaluate(() => {
      const c = window.ZOLT.chart;
      return c.getSymbol() === 'EURUSD' && c.getBid() > 0 && c.candlesReadyFor('EURUSD', 'M15') ? { bid: c.getBid(), ask: c.getAsk() } : null;
    }), 20000);
    const px = (pips) => (quote.ask + pips * 0.0001).toFixed(5);
    feed = {
      modes: {
        active: [
          { id: 'eu-1', symbol: 'EURUSD', tf: 240, dir: 'long', title: IMG_TITLE, desc: `回踩入场价 ${px(-5)} 止损 ${px(-25)} 目标价 ${px(40)}`,
            rr: '1:2.3', conf: 82, time: '08:00', pend: true, now: `${quote.bid}/+0.3`, slPips: 20, tpPips: 45, left: 900 },
          { id: 'xau-1', symbol: 'XAUUSD', tf: 'M15', dir: 'short', title: '金价回落', desc: 'javascript:alert(1)', rr: '1:1.5', conf: 64,
            time: '07:55', now: '2350.2/-1.1', slPips: 50, tpPips: 75, left: 600, entryNum: 2350.2, slNum: 2355.2, tpNum: 2342.7 },
        ],
        balance: [{ id: 'b-1', symbol: 'GBPUSD', tf: 'H1', dir: 'long', title: '稳健', stale: true, left: 300, entryNum: 1.27, slNum: 1.26, tpNum: 1.29 }],
        steady: [],
      },
      intervalMin: 5, lastScanAt: '2026-12-16 08:00', lastAdded: 2,
    };
    await page.click('#iconRail [data-rail="aicall"]');
    await page.waitForSelector('#aicallArea .aic-card');
    const cards = await page.$$eval('#aicallArea .aic-card', (list) => list.map((c) => ({
      id: c.dataset.id, title: c.querySelector('.aic-title').textContent, go: c.querySelector('.aic-go').textContent,
      cover: c.querySelector('img.aic-cover').getAttribute('src').slice(0, 26),
      coverWidth: c.querySelector('img.aic-cover').naturalWidth,
    })));
    assert.deepEqual(cards.map((c) => [c.id, c.go, c.cover]), [['eu-1', '点击即进场', 'data:image/svg+xml;charset'], ['xau-1', '点击即进场', 'data:image/svg+xml;charset']]);
    assert.ok(cards[0].title.endsWith(IMG_TITLE), cards[0].title);
    await waitFor('the covers decoded', () => page.$$eval('#aicallArea img.aic-cover', (imgs) => imgs.every((i) => i.complete && i.naturalWidth === 640)));
    assert.equal(await page.$$eval('#aicallArea img:not(.aic-cover), #aicallArea a, #aicallArea script', (n) => n.length), 0);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.deepEqual(await page.$$eval('#aicallArea .aic-tab', (b) => b.map((x) => x.textContent)), ['进取 (2)', '稳健 (1)', '审慎 (0)']);
    assert.match(await page.textContent('#aicallArea .aic-info'), /信号刷新时间 2026-12-16 08:00\s*本轮新增 2 条/);
    assert.ok(served.some((u) => /^\/api\/v1\/signals\?_=\d+$/.test(u)), served.join(' '));

    await page.click('#aicallArea [data-aic-mode="balance"]');
    assert.deepEqual(await page.$eval('#aicallArea .aic-card .aic-go', (b) => [b.textContent, b.disabled]), ['信号失效', true]);
    await page.click('#aicallArea [data-aic-mode="active"]');
    await page.click('#aicallArea [data-aic-side="short"]');
    assert.deepEqual(await page.$$eval('#aicallArea .aic-card', (l) => l.map((c) => c.dataset.id)), ['xau-1']);
    await page.click('#aicallArea [data-aic-side="short"]');
    assert.equal(await page.$$eval('#aicallArea .aic-card', (l) => l.length), 2);
  });

  test('点击即进场 opens the plan on the chart at H4 with the card\'s prices and sends nothing', async (t) => {
    if (missing) return t.skip(missing);
    await page.click('#aicallArea .aic-card[data-id="eu-1"] .aic-go');
    const plan = await waitFor('the signal plan drawn', () => page.evaluate(() => window.ZOLT.tradeAssist.getPlan()), 15000);
    const px = (pips) => Number((quote.ask + pips * 0.0001).toFixed(5));
    assert.deepEqual([plan.source, plan.mode, plan.side, plan.entry, plan.sl, plan.tps.map((x) => x.price)],
      ['signal', 'draft', 'buy', px(-5), px(-25), [px(40)]]);
    assert.deepEqual(await page.evaluate(() => [window.ZOLT.chart.getSymbol(), window.ZOLT.chart.getTimeframe(), window.ZOLT.activity.getActive()]),
      ['EURUSD', 'H4', 'chart']);
    assert.equal(await page.isVisible('#signalPlanDock'), true);
    await page.waitForTimeout(800);                 // an order would have reached the stand-in by now
    assert.deepEqual(orders(), []);
    await page.click('#signalPlanDrop');
  });
});

describe('community signals', () => {
  test('the list renders with sparklines and outside links, and sorts by the chosen field', async (t) => {
    if (missing) return t.skip(missing);
    await page.click('#iconRail [data-rail="radar"]');
    await page.waitForSelector('#signalsArea .sig-row');
    const names = () => page.$$eval('#signalsArea .sig-row .sig-name', (l) => l.map((n) => n.textContent));
    assert.deepEqual(await names(), ['EURUSD grid', 'Gold Rush', IMG_TITLE], 'by return first');
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    const first = await page.$eval('#signalsArea .sig-row[data-id="p/1"]', (r) => ({
      by: r.querySelector('.sig-by').textContent, pnl: r.querySelector('.sig-pnl .sig-stat-value').textContent,
      ret: r.querySelector('.sig-return .sig-stat-value').textContent, up: r.querySelector('.sig-pnl').classList.contains('is-up'),
      href: r.querySelector('a.sig-detail').href, target: r.querySelector('a.sig-detail').target, rel: r.querySelector('a.sig-detail').rel,
    }));
    assert.deepEqual(first, { by: 'Ann · IC', pnl: '+$5,230.46', ret: '+12.3%', up: true,
      href: `${base}/community/signal.html?id=p%2F1`, target: '_blank', rel: 'noopener noreferrer' }, 'the provider page on the site the list was read from');
    assert.equal(await page.textContent('#signalsArea .sig-row[data-id="p-2"] .sig-by'), '— · Tickmill');

    await waitFor('the sparklines', () => page.$$eval('#signalsArea .sig-spark', (l) => l.every((c) => c.textContent !== '···')), 10000);
    const sparks = await page.$$eval('#signalsArea .sig-row', (rows) => rows.map((r) => {
      const line = r.querySelector('.sig-spark polyline');
      return [r.dataset.id, line ? line.getAttribute('stroke') : r.querySelector('.sig-spark').textContent];
    }));
    assert.deepEqual(sparks, [['p-3', '—'], ['p/1', '#2fd67b'], ['p-2', '#f87171']]);
    assert.ok(served.includes('/api/community/signals/p%2F1/analytics?days=3650'), served.join(' '));

    await page.selectOption('#sigSort', 'followers');
    assert.deepEqual(await names(), [IMG_TITLE, 'Gold Rush', 'EURUSD grid']);
    await page.selectOption('#sigSort', 'drawdown');
    assert.deepEqual(await names(), ['EURUSD grid', IMG_TITLE, 'Gold Rush']);
    await page.click('#sigFilters [data-sig-filter="gold"]');
    assert.deepEqual(await names(), ['Gold Rush']);
    await page.click('#sigFilters [data-sig-filter="all"]');
    await page.fill('#sigSearch', 'tickmill');
    assert.deepEqual(await names(), [IMG_TITLE]);
    await page.fill('#sigSearch', '');

    const lists = served.filter((u) => u.startsWith('/api/community/signals?')).length;
    await page.click('#sigRefresh');
    await waitFor('the forced reload', () => served.some((u) => /^\/api\/community\/signals\?detail=1&_=\d+&force=1$/.test(u)));
    assert.equal(served.filter((u) => u.startsWith('/api/community/signals?')).length, lists + 1);

    // A forced refresh that fails says so above the rows read before.
    communityDown = true;
    await page.click('#sigRefresh');
    await waitFor('the connection notice', () => page.$eval('#sigList', (l) => l.querySelector('.sig-empty.is-error')?.textContent || null), 10000);
    assert.equal(await page.textContent('#sigList .sig-empty.is-error'), '无法连接到社区服务器，请稍后重试。');
    assert.equal(await page.locator('#signalsArea .sig-row').count(), 3, 'the rows read before stay');
    communityDown = false;
    assert.deepEqual(orders(), []);
    assert.deepEqual(consoleErrors.filter((e) => /signal|aicall|sig-/i.test(e)), []);
  });
});
