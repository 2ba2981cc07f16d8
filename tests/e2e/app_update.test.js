// The update card and the about panel in Chromium against the real core and a loopback https
// release service: a newer version shows the card; the download shows its progress; a file unlike
// the release record is refused with a retry; cancel returns the card to its start; a verified
// installer is handed to the opener, and "重试" after a failed open starts the download again; an
// installer the record gives no digest for is opened only after the trader says "仍要打开"; "稍后" postpones the version for the session; the about panel shows the running version and
// closes by its button or Escape, never by its backdrop.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const https = require('node:https');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { startTestHost, openPage, waitFor } = require('./harness');

const HOST = 'updates.example.test';
const RUNNING = '2026.12.11+1710';
const OFFERED = '2026.12.12+0930';
const INSTALLER = crypto.randomBytes(300 * 1024);
const sha = (buf) => crypto.createHash('sha256').update(buf).digest('hex');

let dir, server, base, host, browser, page, openedLog;
const releaseAsks = [];                          // request targets of the release check
const fileAsks = [];                             // paths of the installer downloads
let offer = null;                                // what the release service answers
let stallNext = false;                           // the next download sends one piece and stalls
const stalled = new Set();

function makeCertificate() {
  const key = path.join(dir, 'key.pem'), cert = path.join(dir, 'cert.pem');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', key, '-out', cert, '-days', '2',
    '-subj', `/CN=${HOST}`, '-addext', `subjectAltName=DNS:${HOST}`], { stdio: 'ignore' });
  return { key: fs.readFileSync(key), cert: fs.readFileSync(cert), certPath: cert };
}

// Three pieces a little apart, so the card sees progress between the first and the last.
function sendInstaller(res) {
  res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': INSTALLER.length });
  const third = Math.ceil(INSTALLER.length / 3);
  if (stallNext) {
    stallNext = false;
    stalled.add(res);
    res.write(INSTALLER.subarray(0, third));
    return;   // the rest never comes: only a cancel ends this download
  }
  let i = 0;
  const next = () => {
    if (i >= 3) return res.end();
    res.write(INSTALLER.subarray(i * third, (i + 1) * third));
    i += 1;
    setTimeout(next, 400);
  };
  next();
}

const record = (file, digest, extra) => ({ update: true, version: OFFERED, url: `${base}/files/${file}`,
  notes: '修复若干问题\n图表更流畅', size: INSTALLER.length, sha256: digest, ...extra });

const QUESTION = '无法校验这个安装包：发布信息没有提供 SHA-256。仍要打开吗？';
const cardText = () => page.evaluate(() => document.getElementById('zoltAppUpdate')?.innerText || '');
const statusText = () => page.evaluate(() => document.querySelector('#zoltAppUpdate .zolt-au-status')?.textContent);
const buttons = () => page.$$eval('#zoltAppUpdate .zolt-au-actions button', (bs) => bs.map((b) => b.textContent));
const opened = () => (fs.existsSync(openedLog) ? fs.readFileSync(openedLog, 'utf8').split('\n').filter(Boolean) : []);

// A fresh start of the page with `answer` from the release service; resolves once the check asked.
async function restart(answer) {
  offer = answer;
  const asked = releaseAsks.length;
  await page.reload({ waitUntil: 'load' });
  await waitFor('the release check', () => releaseAsks.length > asked);
}

before(async () => {
  dir = fs.mkdtempSync('/tmp/zolt-update-');
  openedLog = path.join(dir, 'opened.log');
  const tls = makeCertificate();
  server = https.createServer({ key: tls.key, cert: tls.cert }, (req, res) => {
    const url = new URL(req.url, base);
    if (url.pathname === '/api/client/app-release') {
      releaseAsks.push(req.url);
      res.writeHead(200, { 'content-type': 'application/json' });
      return res.end(JSON.stringify(offer || { update: false }));
    }
    if (url.pathname.startsWith('/files/')) {
      fileAsks.push(url.pathname);
      return sendInstaller(res);
    }
    res.writeHead(404);
    res.end();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const port = server.address().port;
  base = `https://${HOST}:${port}`;
  host = await startTestHost({
    env: {
      ZOLT_HTTP_CA_FILE: tls.certPath, ZOLT_HTTP_RESOLVE: `${HOST}:${port}:127.0.0.1`,
      ZOLT_TEST_LOOPBACK_PORTS: String(port), ZOLT_TEST_OPENED_LOG: openedLog, ZOLT_TEST_OPEN_FAILS: '1',
    },
  });
  ({ browser, page } = await openPage(host, '/index.html'));
  // The brand's release address (a setting of the brand record) points at the mock, however the
  // page's brand scripts replace the record.
  await page.addInitScript((address) => {
    let current = {};
    Object.defineProperty(window, 'APP_BRAND', {
      configurable: true,
      get: () => current,
      set: (v) => { current = Object.freeze({ ...(v || {}), authBaseUrl: address }); },
    });
  }, base);
});

after(async () => {
  for (const res of stalled) res.destroy();
  await browser?.close();
  await host?.stop();
  server?.close();
});

test('a newer version: progress, a refused file with retry, cancel, a verified installer opened, and after a failed open "重试", which starts the download again', async () => {
  const probe = await page.evaluate(() => window.__ZOLT_NATIVE__.invoke('open_app_update', { path: '/nope' }).then(() => '', String));
  assert.equal(probe, '只能打开刚下载的安装包');

  // A file whose digest is not the record's.
  await restart(record('bad.exe', sha(Buffer.from('another file'))));
  assert.match(releaseAsks.at(-1), /^\/api\/client\/app-release\?brand=[A-Z]+&version=2026\.12\.11%2B1710&t=\d+$/);
  await page.waitForSelector('#zoltAppUpdate .zolt-au-start');
  const first = await cardText();
  for (const t of ['发现新版本', OFFERED, `当前 ${RUNNING}`, '修复若干问题', '图表更流畅']) assert.ok(first.includes(t), `${t} in ${first}`);
  assert.deepEqual(await buttons(), ['稍后', '立即更新']);

  // Every percentage the card paints, in order.
  await page.evaluate(() => {
    window.__pct = [];
    const pct = document.querySelector('#zoltAppUpdate .zolt-au-pct');
    new MutationObserver(() => window.__pct.push(pct.textContent)).observe(pct, { childList: true, characterData: true, subtree: true });
  });
  await page.click('#zoltAppUpdate .zolt-au-start');
  assert.deepEqual(await buttons(), ['取消']);
  await page.waitForSelector('#zoltAppUpdate .zolt-au-retry');
  assert.ok((await cardText()).includes('安装包校验失败'), await cardText());
  assert.equal(await page.isVisible('#zoltAppUpdate .zolt-au-progress'), false);
  const painted = await page.evaluate(() => window.__pct);
  assert.ok(painted.some((p) => /^\d+%$/.test(p) && Number.parseInt(p, 10) > 0 && Number.parseInt(p, 10) < 100),
    `a part-way percentage among ${painted}`);
  assert.ok(painted.every((p) => !/^\d+%$/.test(p) || Number.parseInt(p, 10) <= 100), String(painted));
  assert.deepEqual(opened(), []);

  // "重试" downloads again; this one stalls and is cancelled: the card is back at its start.
  stallNext = true;
  await page.click('#zoltAppUpdate .zolt-au-retry');
  await waitFor('the stalled download', () => stalled.size === 1);
  await page.waitForSelector('#zoltAppUpdate .zolt-au-cancel');
  await page.click('#zoltAppUpdate .zolt-au-cancel');
  await page.waitForSelector('#zoltAppUpdate .zolt-au-start');
  assert.deepEqual(await buttons(), ['稍后', '立即更新']);
  assert.equal(await page.isVisible('#zoltAppUpdate .zolt-au-progress'), false);
  assert.equal(await page.isVisible('#zoltAppUpdate .zolt-au-status'), false);
  assert.deepEqual(fileAsks, ['/files/bad.exe', '/files/bad.exe']);

  // The right file: verified, handed to the opener; the first open fails and "重试", which starts
  // the download again, downloads it a second time before the second open.
  const goodAsks = () => fileAsks.filter((p) => p === '/files/good.exe').length;
  await restart(record('good.exe', sha(INSTALLER)));
  await page.click('#zoltAppUpdate .zolt-au-start');
  await page.waitForSelector('#zoltAppUpdate .zolt-au-retry');
  assert.ok((await cardText()).includes('无法打开安装包'), await cardText());
  assert.equal(opened().length, 1);
  assert.match(opened()[0], /good\.exe$/);
  assert.equal(fs.readFileSync(opened()[0]).equals(INSTALLER), true);
  assert.equal(goodAsks(), 1);
  await page.click('#zoltAppUpdate .zolt-au-retry');
  assert.deepEqual(await buttons(), ['取消']);
  assert.equal(opened().length, 1);
  await waitFor('the second download', () => goodAsks() === 2);
  await waitFor('the second open', () => opened().length === 2);
  assert.equal(opened()[1], opened()[0]);
  await page.waitForFunction(() => document.querySelector('#zoltAppUpdate .zolt-au-status')?.textContent === '下载完成，正在打开安装包。');
  assert.deepEqual(await buttons(), []);
  assert.equal(goodAsks(), 2);
});

test('a record with only update, version, url and notes: the card, the download, and the open only after "仍要打开", never after "取消"', async () => {
  const opens = opened().length;
  const asks = fileAsks.length;
  await restart({ update: true, version: OFFERED, url: `${base}/files/plain.exe`, notes: '只有地址和说明' });
  await page.waitForSelector('#zoltAppUpdate .zolt-au-start');
  assert.ok((await cardText()).includes('只有地址和说明'), await cardText());
  assert.deepEqual(await buttons(), ['稍后', '立即更新']);

  await page.click('#zoltAppUpdate .zolt-au-start');
  await page.waitForSelector('#zoltAppUpdate .zolt-au-open-anyway');
  assert.equal(await statusText(), QUESTION);
  assert.deepEqual(await buttons(), ['仍要打开', '取消']);
  assert.deepEqual(fileAsks.slice(asks), ['/files/plain.exe']);
  assert.equal(opened().length, opens);

  // "取消": nothing opened, the card back at "立即更新" / "稍后".
  await page.click('#zoltAppUpdate .zolt-au-decline');
  await page.waitForSelector('#zoltAppUpdate .zolt-au-start');
  assert.deepEqual(await buttons(), ['稍后', '立即更新']);
  assert.equal(await page.isVisible('#zoltAppUpdate .zolt-au-status'), false);
  assert.equal(opened().length, opens);

  // Once more, and this time "仍要打开": the saved file is handed to the opener once.
  await page.click('#zoltAppUpdate .zolt-au-start');
  await page.waitForSelector('#zoltAppUpdate .zolt-au-open-anyway');
  assert.equal(await statusText(), QUESTION);
  assert.deepEqual(fileAsks.slice(asks), ['/files/plain.exe', '/files/plain.exe']);
  assert.equal(opened().length, opens);
  await page.click('#zoltAppUpdate .zolt-au-open-anyway');
  await waitFor('the open', () => opened().length === opens + 1);
  assert.match(opened().at(-1), /plain\.exe$/);
  assert.equal(fs.readFileSync(opened().at(-1)).equals(INSTALLER), true);
  await page.waitForFunction(() => document.querySelector('#zoltAppUpdate .zolt-au-status')?.textContent === '下载完成，正在打开安装包。');
  assert.deepEqual(await buttons(), []);
  assert.equal(opened().length, opens + 1);
});

test('"稍后" postpones the offered version for this session; a forced one comes back anyway', async () => {
  await restart(record('good.exe', sha(INSTALLER)));
  await page.click('#zoltAppUpdate .zolt-au-later');
  assert.equal(await page.$('#zoltAppUpdate'), null);
  await restart(record('good.exe', sha(INSTALLER)));
  await page.evaluate(() => window.ZOLT.appUpdate.check());
  assert.equal(await page.$('#zoltAppUpdate'), null);
  await restart(record('good.exe', sha(INSTALLER), { forced: true }));
  await page.waitForSelector('#zoltAppUpdate .zolt-au-start');
  assert.deepEqual(await buttons(), ['立即更新']);
  await page.click('#zoltAppUpdate .zolt-au-close');
  assert.equal(await page.$('#zoltAppUpdate'), null);
});

test('the about panel shows the running version and closes by its button or Escape, not the backdrop', async () => {
  await restart({ update: false });
  await page.click('.navbar-brand');
  await page.waitForSelector('#aboutModal', { state: 'visible' });
  await page.waitForFunction((v) => document.getElementById('aboutVersion')?.textContent === v, `v${RUNNING}`);
  const text = await page.innerText('#aboutModal');
  for (const t of ['MT4·MT5', '无感登录', '一键方案', 'TERMINAL · ']) assert.ok(text.includes(t), t);
  await page.mouse.click(8, 450);   // the backdrop, left of the card
  assert.equal(await page.isVisible('#aboutModal'), true);
  await page.click('#btnCloseAbout');
  await page.waitForSelector('#aboutModal', { state: 'hidden' });
  await page.click('.navbar-brand');
  await page.waitForSelector('#aboutModal', { state: 'visible' });
  await page.keyboard.press('Escape');
  await page.waitForSelector('#aboutModal', { state: 'hidden' });
});
