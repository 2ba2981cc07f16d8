// Starts the browser test host and opens its pages in Debian's Chromium through playwright-core.
// Nothing here reaches beyond 127.0.0.1: Chromium's background networking is switched off and the
// page's own requests are recorded so a test can assert that.
'use strict';

const { spawn, execFileSync } = require('node:child_process');
const http = require('node:http');
const path = require('node:path');
const fs = require('node:fs');

const ROOT = path.join(__dirname, '..', '..');
const BUILD_DIR = process.env.ZOLT_BUILD_DIR || path.join(ROOT, 'build');

function findChromium() {
  if (process.env.ZOLT_CHROMIUM) return process.env.ZOLT_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      const found = execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
      if (found) return found;
    } catch (_) { /* not on PATH */ }
  }
  throw new Error('chromium not found on PATH (set ZOLT_CHROMIUM)');
}

// env: extra environment for the host (settings such as ZOLT_VAULT_DIR); a fresh HOME is used
// unless one is given, so no test touches the user's own data.
async function startTestHost(options = {}) {
  const exe = path.join(BUILD_DIR, 'tests', 'e2e', 'zolt_test_host');
  if (!fs.existsSync(exe)) throw new Error(`missing ${exe}: build first`);
  const home = options.home || fs.mkdtempSync('/tmp/zolt-e2e-home-');
  const args = ['--resource-dir', options.resourceDir || BUILD_DIR];
  // ZOLT_E2E_WEB_ROOT serves a staged interface from disk instead of the built-in one (working on
  // ui/ without rebuilding the host).
  const webRoot = options.webRoot || process.env.ZOLT_E2E_WEB_ROOT;
  if (webRoot) args.push('--web-root', webRoot);
  const child = spawn(exe, args, {
    cwd: home,
    env: { ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, 'data'), XDG_CONFIG_HOME: path.join(home, 'config'),
      ZOLT_VAULT_KEY_SOURCE: 'file', ...(options.env || {}) },
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d.toString(); if (process.env.ZOLT_E2E_VERBOSE) process.stderr.write(d); });
  const ready = await new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error('test host did not start:\n' + stderr)), 15000);
    child.stdout.on('data', (d) => {
      out += d.toString();
      const m = out.match(/ZOLT_TEST_HOST_READY (\S+) (\S+)/);
      if (m) { clearTimeout(timer); resolve({ origin: m[1], token: m[2] }); }
    });
    child.on('exit', (code) => { clearTimeout(timer); reject(new Error(`test host exited ${code}:\n${stderr}`)); });
  });
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  return {
    ...ready,
    home,
    stderr: () => stderr,
    // Process ids of the bridge children the core started, oldest first.
    bridgePids: () => [...stderr.matchAll(/ZOLTcore 已启动 pid=(\d+)/g)].map((m) => Number(m[1])),
    async stop() {
      if (child.exitCode === null) { child.stdin.end(); }
      const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
      const code = await exited;
      clearTimeout(timer);
      return code;
    },
  };
}

const DEV_CHARTS = path.join(ROOT, 'node_modules', 'lightweight-charts', 'dist', 'lightweight-charts.standalone.development.js');

const CHROMIUM_FLAGS = ['--headless=new', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--disable-default-apps', '--disable-extensions', '--no-default-browser-check'];

async function openPage(host, pagePath = '/index.html', options = {}) {
  const { chromium } = require('playwright-core');
  const browser = await chromium.launch({ executablePath: findChromium(), args: CHROMIUM_FLAGS, headless: true });
  const context = await browser.newContext({ viewport: options.viewport || { width: 1440, height: 900 },
    locale: options.locale || 'zh-CN' });
  const page = await context.newPage();
  const requests = [];
  const consoleErrors = [];
  const bootRefreshes = [];   // when the boot's self-repair rebuilt the chart (it does so after a login)
  page.on('request', (r) => requests.push(r.url()));
  page.on('console', (m) => {
    if (m.type() === 'error') consoleErrors.push(m.text());
    if (m.text().startsWith('[zolt-boot] hardRefresh:')) bootRefreshes.push(Date.now());
  });
  page.on('pageerror', (e) => consoleErrors.push(String(e)));
  // The chart library's development build stands in for the production one (unless devCharts is
  // false): it asserts that every data set is ordered by time, so a faulty merge fails loudly.
  if (options.devCharts !== false) {
    await page.route('**/vendor/lightweight-charts.standalone.production.js*', (route) =>
      route.fulfill({ path: DEV_CHARTS, contentType: 'text/javascript; charset=utf-8' }));
  }
  const url = `${host.origin}/__open?token=${host.token}&path=${encodeURIComponent(pagePath)}`;
  await page.goto(url, { waitUntil: options.waitUntil || 'load' });
  // After a login the boot rebuilds the chart once or twice within about 1.5 s (later on a loaded
  // machine); a test that works on the chart's series waits until those rebuilds are over.
  const bootQuiet = async (sinceMs, quietMs = 2500, limitMs = 20000) => {
    await waitFor('the boot\'s chart rebuilds to settle', () => {
      const last = Math.max(sinceMs, ...bootRefreshes);
      return Date.now() - last >= quietMs;
    }, limitMs);
  };
  return { browser, context, page, requests, consoleErrors, bootRefreshes, bootQuiet };
}

// One plain HTTP request to the host on a fresh connection: no cookie jar, redirects not followed.
function hostRequest(host, { method = 'GET', path: target = '/', headers = {}, body } = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request(host.origin + target, { method, headers, agent: false }, (res) => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (d) => { text += d; });
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: text }));
    });
    req.on('error', reject);
    req.end(body);
  });
}

// Polls `done` (which may answer with a promise) until it gives a truthy value, and returns it.
async function waitFor(what, done, limitMs = 15000) {
  const until = Date.now() + limitMs;
  for (;;) {
    const value = await done();
    if (value) return value;
    if (Date.now() > until) throw new Error(`gave up waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}

// A log of one JSON object a line, such as the stand-in broker's request trace (empty while the
// file does not exist). Its writer may be mid-line while a test reads, so only finished lines count.
function readJsonLines(file) {
  if (!fs.existsSync(file)) return [];
  const text = fs.readFileSync(file, 'utf8');
  return text.slice(0, text.lastIndexOf('\n') + 1).split('\n').filter(Boolean).map((line) => JSON.parse(line));
}

// Signs the page in the way every trading test starts: records the session's ready and workspace
// events and the trade entries from the first script on (window.__rec), reloads, logs in, and waits
// until the boot's chart rebuilds after the login are over.
async function signIn({ page, bootQuiet }, account, { limitMs = 20000 } = {}) {
  await page.addInitScript(() => {
    const rec = (window.__rec = { ready: 0, workspace: 0, entries: [] });
    window.addEventListener('zolt:mt-ready', () => { rec.ready += 1; });
    window.addEventListener('zolt:workspace-ready', () => { rec.workspace += 1; });
    window.addEventListener('zolt:trade-entry', (e) => rec.entries.push(e.detail));
  });
  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => window.__appReady === true, null, { timeout: 15000 });
  await page.evaluate((a) => window.ZOLT.mt.seamlessLogin(a), account);
  await waitFor('the session and its workspace', () => page.evaluate(() => window.__rec.ready > 0 && window.__rec.workspace > 0), limitMs);
  await bootQuiet(Date.now());
}

// A fresh home whose trader's strategies folder holds a copy of `fixtures`, in place before the
// terminal starts.
function homeWithStrategies(fixtures, prefix) {
  const home = fs.mkdtempSync(prefix);
  fs.cpSync(fixtures, path.join(home, 'data', 'com.zolt.trading.terminal', 'strategies'), { recursive: true });
  return home;
}

module.exports = { startTestHost, openPage, hostRequest, waitFor, readJsonLines, signIn, homeWithStrategies, findChromium, BUILD_DIR, ROOT };
