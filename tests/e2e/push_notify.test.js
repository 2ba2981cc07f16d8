// The push centre in Chromium against the real core, the stand-in bridge and a loopback https
// webhook: the feishu webhook is typed into the settings view, sealed and never kept by the page;
// a test message arrives; a position opened through the order ticket pushes one entry message; a
// floating-loss threshold and a price alert each push once while the price keeps moving, also
// across a reload of the page; the chart toolbar's bell places an alert line with a click on the
// chart, its tag drags it and its × clears it; an older stored webhook is sealed and dropped.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const https = require('node:https');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { startTestHost, openPage, signIn, waitFor } = require('./harness');

const MT5 = { platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001', password: 'ZoltDemo5!' };
const HOOK_HOST = 'hooks.example.test';
const HOOK_PATH = '/hook/feishu-f00dcafe';
// A Wednesday morning on the demo server, so the forex market is open whatever today is.
const SIM_NOW = String(Date.UTC(2026, 11, 16, 10, 0, 0) / 1000);
// A simulated minute per second keeps the price moving past an alert level again and again; a
// spread of 2000 points (0.02 on EURUSD) puts a new 0.10-lot buy about 200 below water at once.
const SIM_SPEED = '60';
const SIM_SPREAD = '2000';

let dir, server, port, host, browser, page;
let missing = '';                 // why the native commands are not there, when they are not
const hooks = [];                 // {path, body, at} of every delivery the mock received
const warnings = [];              // the push centre's own console lines

// A throwaway certificate for the mock's host name, trusted by the core through http.ca_file.
function makeCertificate() {
  const key = path.join(dir, 'key.pem'), cert = path.join(dir, 'cert.pem');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', key, '-out', cert, '-days', '2',
    '-subj', `/CN=${HOOK_HOST}`, '-addext', `subjectAltName=DNS:${HOOK_HOST}`], { stdio: 'ignore' });
  return { key: fs.readFileSync(key), cert: fs.readFileSync(cert), certPath: cert };
}

const texts = () => hooks.map((h) => String(h.body?.content?.text ?? ''));
const count = (header) => texts().filter((t) => t.startsWith(header)).length;
const toastSeen = (text) => page.evaluate((t) => document.body.innerText.includes(t), text);

// What the page and the mock hold, for a failure's message.
async function scene() {
  const state = await page.evaluate(() => ({
    positions: window.ZOLT.positions.getAll().map((p) => ({ ticket: p.ticket, symbol: p.symbol, profit: p.profit })),
    hint: document.getElementById('tradeHint')?.textContent || '',
    runtime: sessionStorage.getItem('zolt_push_runtime_v1'),
    connected: window.ZOLT.mt.isConnected(),
  }));
  return JSON.stringify({ hooks: texts(), warnings, ...state });
}
const until = (what, done, limitMs) => waitFor(what, done, limitMs).catch(async (e) => { throw new Error(`${e.message}: ${await scene()}`); });

before(async () => {
  dir = fs.mkdtempSync('/tmp/zolt-push-');
  const tls = makeCertificate();
  server = https.createServer({ key: tls.key, cert: tls.cert }, (req, res) => {
    let raw = '';
    req.setEncoding('utf8');
    req.on('data', (d) => { raw += d; });
    req.on('end', () => {
      let body = null;
      try { body = JSON.parse(raw); } catch (_) { body = raw; }
      hooks.push({ path: req.url, body, at: Date.now() });
      res.writeHead(200, { 'content-type': 'application/json' });
      res.end('{"code":0,"msg":"success"}');
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  port = server.address().port;
  host = await startTestHost({
    env: {
      ZOLT_SIM_NOW: SIM_NOW, ZOLT_SIM_SPEED: SIM_SPEED, ZOLT_SIM_SPREAD: SIM_SPREAD,
      ZOLT_HTTP_CA_FILE: tls.certPath, ZOLT_HTTP_RESOLVE: `${HOOK_HOST}:${port}:127.0.0.1`,
      ZOLT_TEST_LOOPBACK_PORTS: String(port),
    },
  });
  const opened = await openPage(host, '/index.html');
  ({ browser, page } = opened);
  page.on('console', (m) => { if (/push-notify/.test(m.text())) warnings.push(m.text()); });
  await page.addInitScript(() => window.addEventListener('zolt:mt-login', () => { window.__loginAt = Date.now(); }));
  await signIn(opened, MT5);
  const probe = await page.evaluate(() => window.__ZOLT_NATIVE__.invoke('secret_has', { name: 'push.webhook.feishu' })
    .then(() => '', (e) => String(e)));
  if (/not found/i.test(probe)) { missing = `the native secret and sealed push commands are not in this build (${probe})`; return; }
  await page.evaluate(() => window.ZOLT.chart.openSymbol('EURUSD', 'M15'));
  await waitFor('a real EURUSD quote', () => page.evaluate(() => {
    const c = window.ZOLT.chart;
    return c.getSymbol() === 'EURUSD' && c.getBid() > 0 && c.getAsk() > c.getBid() && !!c.getCandleSeries();
  }), 20000);
});

after(async () => {
  await browser?.close();
  await host?.stop();
  server?.close();
});

async function openSettings(tab) {
  if (!(await page.isVisible('#pushArea'))) await page.click('#iconRail [data-rail="push"]');
  await page.waitForSelector('#pushMaster', { state: 'visible' });
  await page.click(`#pushArea .push-tab[data-tab="${tab}"]`);
}

async function backToChart() {
  await page.click('#iconRail [data-rail="chart"]');
  await page.waitForSelector('#pushArea', { state: 'hidden' });
}

// The sampler has seen the account since the last change of the threshold fields.
const lossLatchSeen = () => page.evaluate(() => {
  const r = JSON.parse(sessionStorage.getItem('zolt_push_runtime_v1') || 'null');
  return !!(r && r.thresholds && r.thresholds.loss && r.thresholds.loss.seen);
});

test('the webhook typed into the settings view is sealed, shown masked, never stored by the page, and a test reaches it', async (t) => {
  if (missing) return t.skip(missing);
  await openSettings('channels');
  await page.check('#pushMaster');
  assert.equal(await page.textContent('#pushMasterState'), '已开启，按下面的设置推送');
  await page.check('#pushCh-feishu-enabled');
  await page.fill('#pushCh-feishu-webhook', `https://${HOOK_HOST}:${port}${HOOK_PATH}`);
  await page.press('#pushCh-feishu-webhook', 'Tab');
  await waitFor('the saved mark', () => page.evaluate(() =>
    /已保存：hooks\.example\.test/.test(document.querySelector('[data-channel="feishu"] .push-saved-text')?.textContent || '')), 10000);
  assert.equal(await page.inputValue('#pushCh-feishu-webhook'), '', 'the field is emptied once sealed');

  await page.click('#pushCh-feishu-test');
  await waitFor('the test delivery', () => hooks.length === 1, 15000);
  assert.equal(hooks[0].path, HOOK_PATH);
  assert.equal(hooks[0].body.msg_type, 'text');
  assert.match(texts()[0], /^\[ZOLT Trading 推送测试\]\n渠道：飞书\n时间：\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\n状态：Webhook 连通正常$/);
  await waitFor('the test toast', () => toastSeen('飞书 测试已发送'), 5000);

  const stored = await page.evaluate(() => Object.fromEntries(Object.keys(localStorage).map((k) => [k, localStorage.getItem(k)])));
  for (const [key, value] of Object.entries(stored)) {
    assert.ok(!value.includes(HOOK_HOST) && !value.includes('f00dcafe'), `local storage ${key} holds no webhook`);
  }
  const config = JSON.parse(stored.zolt_push_notify_v1);
  assert.equal(config.enabled, true);
  assert.deepEqual(Object.keys(config.channels.feishu).sort(), ['chatId', 'enabled', 'keyword', 'saved']);
  assert.equal(config.channels.feishu.saved, true);
});

test('a buy through the ticket pushes one entry message and the floating loss below the threshold pushes once', async (t) => {
  if (missing) return t.skip(missing);
  await openSettings('position');
  await page.fill('#pushPos-lossBelow', '-100');
  await page.press('#pushPos-lossBelow', 'Tab');
  await waitFor('the loss latch armed on a sample after the change', lossLatchSeen, 10000);
  await backToChart();
  const before = hooks.length;
  // An account still empty in its first seconds may only be one whose book has not arrived: the
  // push centre takes it as it stands only after that, and a position opened then is an entry.
  await waitFor('the quiet after the login', () => page.evaluate(() => Date.now() - window.__loginAt > 6500), 10000);
  // The push centre samples on each render of the positions (its own listener runs first).
  await page.evaluate(() => new Promise((resolve) => window.addEventListener('zolt:positions-rendered', () => resolve(), { once: true })));

  await page.keyboard.press('F9');
  await page.waitForSelector('#tradePanelWindow', { state: 'visible' });
  await page.click('#tradeBuyBtn');
  await until('the entry message', () => count('[ZOLT Trading 进场]') === 1, 20000);
  await until('the loss message', () => count('[ZOLT Trading 持仓状态]') === 1, 20000);
  await page.keyboard.press('Escape');
  await page.waitForSelector('#tradePanelWindow', { state: 'hidden' });
  // Several samples later nothing more has come: the position and the loss are each told once.
  await page.waitForTimeout(5000);
  assert.equal(count('[ZOLT Trading 进场]'), 1);
  assert.equal(count('[ZOLT Trading 持仓状态]'), 1);
  const entry = texts().find((x) => x.startsWith('[ZOLT Trading 进场]'));
  assert.match(entry, /\n账户：MT5 5001001 ZoltSim-Demo\n单号：\d+\n品种：EURUSD\n方向：BUY\n手数：0\.1\n价格：1\.\d{5}\n时间：/);
  const loss = texts().find((x) => x.startsWith('[ZOLT Trading 持仓状态]'));
  assert.match(loss, /\n提醒：浮亏小于 -100\n/);
  assert.ok(hooks.slice(before).every((h) => h.path === HOOK_PATH));
});

test('a price alert at the moving price pushes once, and its line is drawn on the chart', async (t) => {
  if (missing) return t.skip(missing);
  const level = await page.evaluate(() => Number(((window.ZOLT.chart.getBid() + window.ZOLT.chart.getAsk()) / 2).toFixed(5)));
  await openSettings('price');
  await page.check('#pushPriceOn');
  await page.click('#pushPriceAdd');
  const field = page.locator('#pushPriceList .push-price-row input[id$="-gte"]').first();
  await field.fill(String(level));
  await field.press('Tab');
  const alerts = await page.evaluate(() => window.ZOLT.pushNotify.getAlerts());
  assert.equal(alerts.length, 1);
  assert.deepEqual([alerts[0].symbol, alerts[0].gte, alerts[0].lte], ['EURUSD', level, null]);
  await backToChart();
  await waitFor('the alert tag on the chart', () => page.evaluate(() => document.querySelectorAll('#priceAlertLayer .price-alert-tag').length === 1), 5000);

  // The price crosses the level many times a minute; the alert is told once (the latch re-arms
  // below the level, the send log holds the same crossing back).
  await until('the price-alert message', () => count('[ZOLT Trading 价格预警]') === 1, 60000);
  await page.waitForTimeout(5000);
  assert.equal(count('[ZOLT Trading 价格预警]'), 1);
  const msg = texts().find((x) => x.startsWith('[ZOLT Trading 价格预警]'));
  assert.match(msg, new RegExp(`\\n品种：EURUSD\\n条件：高于等于 ${level.toFixed(5).replace('.', '\\.')}\\n现价：1\\.\\d{5}\\n`));
});

test('a reload within the window neither repeats the price alert nor the entry: the send log outlives it', async (t) => {
  if (missing) return t.skip(missing);
  const alertAt = hooks.find((h) => String(h.body?.content?.text ?? '').startsWith('[ZOLT Trading 价格预警]')).at;
  const sent = hooks.length;
  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => window.__appReady === true, null, { timeout: 15000 });
  const kept = await page.evaluate(() => Object.keys(JSON.parse(sessionStorage.getItem('zolt_push_runtime_v1') || '{}').sent || {}));
  assert.ok(kept.some((k) => k.startsWith('px:')), `the price alert's key is still in the send log: ${kept}`);
  await waitFor('the session back', () => page.evaluate(() => window.ZOLT.mt.isConnected()), 15000);
  // The price keeps crossing the level; until the window of the first message is over nothing is sent again.
  const rest = alertAt + 13000 - Date.now();
  if (rest > 0) await page.waitForTimeout(rest);
  assert.equal(count('[ZOLT Trading 价格预警]'), 1);
  assert.equal(hooks.length, sent, await scene());
  await page.evaluate(() => window.ZOLT.chart.openSymbol('EURUSD', 'M15'));
  await waitFor('a real EURUSD quote again', () => page.evaluate(() => {
    const c = window.ZOLT.chart;
    return c.getSymbol() === 'EURUSD' && c.getBid() > 0 && !!c.getCandleSeries();
  }), 20000);
});

test('the bell on the chart toolbar arms placing; a click on the chart marks a dashed alert line there', async (t) => {
  if (missing) return t.skip(missing);
  const before = (await page.evaluate(() => window.ZOLT.pushNotify.getAlerts())).length;
  await page.click('#btnPriceAlert');
  assert.equal(await page.evaluate(() => document.getElementById('chartContainer').classList.contains('price-alert-armed')), true);
  assert.equal(await page.getAttribute('#btnPriceAlert', 'aria-pressed'), 'true');
  const box = await page.locator('#zoltChartMount').boundingBox();
  await page.mouse.click(box.x + box.width * 0.4, box.y + 40);
  const alerts = await page.evaluate(() => window.ZOLT.pushNotify.getAlerts());
  assert.equal(alerts.length, before + 1);
  const placed = alerts[alerts.length - 1];
  assert.equal(placed.symbol, 'EURUSD');
  assert.ok(placed.gte > 0 && placed.lte === null, 'a click above the price watches from below');
  assert.equal(await page.evaluate(() => document.getElementById('chartContainer').classList.contains('price-alert-armed')), false);
  await waitFor('its tag', () => page.evaluate(() => document.querySelectorAll('#priceAlertLayer .price-alert-tag').length === 2), 5000);
});

test('an alert line is dragged by its tag to a new level, and its × clears it', async (t) => {
  if (missing) return t.skip(missing);
  const placed = (await page.evaluate(() => window.ZOLT.pushNotify.getAlerts())).pop();
  const tag = page.locator(`#priceAlertLayer .price-alert-tag[data-alert-id="${placed.id}"] .price-alert-price`);
  const box = await tag.boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  for (let i = 1; i <= 5; i++) await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2 + i * 10);
  await page.mouse.up();
  const moved = (await page.evaluate(() => window.ZOLT.pushNotify.getAlerts())).find((a) => a.id === placed.id);
  assert.ok(moved.gte < placed.gte, `dragged down: ${placed.gte} -> ${moved.gte}`);
  assert.equal(moved.gte, Number(moved.gte.toFixed(5)), 'rounded to the digits');
  assert.equal(moved.lte, null);

  await page.click(`#priceAlertLayer .price-alert-tag[data-alert-id="${placed.id}"] .price-alert-del`);
  const left = await page.evaluate(() => window.ZOLT.pushNotify.getAlerts());
  assert.ok(!left.some((a) => a.id === placed.id), 'an alert without sides is removed');
  await waitFor('its tag gone', () => page.evaluate((id) => !document.querySelector(`#priceAlertLayer [data-alert-id="${id}"]`), placed.id), 5000);
});

test('a stored configuration from before, holding a webhook in the clear, is sealed and rid of it at the next load', async (t) => {
  if (missing) return t.skip(missing);
  const legacy = `https://${HOOK_HOST}:${port}/hook/wecom-legacy`;
  await page.evaluate((url) => {
    const cfg = JSON.parse(localStorage.getItem('zolt_push_notify_v1'));
    cfg.channels.wecom = { enabled: false, webhook: url, keyword: '' };
    localStorage.setItem('zolt_push_notify_v1', JSON.stringify(cfg));
  }, legacy);
  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => window.__appReady === true, null, { timeout: 15000 });
  await waitFor('the stored object without the webhook', () => page.evaluate(() => !localStorage.getItem('zolt_push_notify_v1').includes('wecom-legacy')), 10000);
  const cfg = await page.evaluate(() => JSON.parse(localStorage.getItem('zolt_push_notify_v1')));
  assert.equal(cfg.channels.wecom.saved, true);
  assert.equal(cfg.channels.wecom.webhook, undefined);
  assert.equal(cfg.channels.feishu.enabled, true, 'the rest of the configuration is kept');
  const has = await page.evaluate(() => window.__ZOLT_NATIVE__.invoke('secret_has', { name: 'push.webhook.wecom' }));
  assert.deepEqual(has, { present: true, hint: `${HOOK_HOST}…` });
});
