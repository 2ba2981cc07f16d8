// The main document in Chromium against the test host: it boots, asks nothing outside the app's
// origin, names only files that exist and in their fixed order, and its refresh and overlays behave.
'use strict';
const { test, before, after, describe } = require('node:test');
const assert = require('node:assert/strict');
const { startTestHost, openPage } = require('./harness');

const { manifestScripts } = require('../ui/support/document-scripts');

const SCRIPT_ORDER = manifestScripts('index.html');

let host, browser, page, requests, consoleErrors;

before(async () => {
  host = await startTestHost();
  ({ browser, page, requests, consoleErrors } = await openPage(host, '/index.html'));
  await page.waitForFunction(() => window.__appReady === true, null, { timeout: 10000 });
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

const sinceLastRefresh = () => page.waitForTimeout(1300);

describe('boot', () => {
  test('becomes ready with the icon font and chart library in place; once ready the slow-boot watchdog is done', async () => {
    // The icon sheet loads without blocking the boot, so on a loaded machine it may land after ready.
    await page.waitForFunction(() => document.documentElement.classList.contains('fa-ready'), null, { timeout: 10000 }).catch(() => {});
    const state = await page.evaluate(() => ({
      appReady: window.__appReady, zoltReady: window.ZOLT.__appReady,
      slow: document.documentElement.classList.contains('zolt-boot-slow'),
      faReady: document.documentElement.classList.contains('fa-ready'),
      missing: document.documentElement.getAttribute('data-zolt-missing'),
      fa: window.ZOLT.boot.hasFontAwesome(), charts: window.ZOLT.boot.hasLightweightCharts(),
      t0: typeof window.__ZOLT_BOOT_T0, lang: document.documentElement.lang,
    }));
    // Whether the boot passed the 3 s mark depends on the machine's load, so the mark itself is not
    // asserted here; what must hold is that a ready page is never marked slow afterwards.
    const slowAtReady = state.slow;
    delete state.slow;
    assert.deepEqual(state, {
      appReady: true, zoltReady: true, faReady: true, missing: null, fa: true, charts: true,
      t0: 'number', lang: 'zh-CN',
    });
    await page.waitForTimeout(3200);                       // past the watchdog's 3 s mark
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains('zolt-boot-slow')), slowAtReady);
    assert.deepEqual(consoleErrors, []);
  });

  test('asks for nothing beyond the app origin, and for each file once', () => {
    assert.ok(requests.length > 10);
    assert.deepEqual(requests.filter((u) => !u.startsWith(host.origin + '/')), []);
    const files = requests.map((u) => new URL(u).pathname).filter((p) => !p.startsWith('/__'));
    assert.deepEqual(files.filter((p, i) => files.indexOf(p) !== i), []);
  });

  test('every script and style sheet it names exists, scripts in their fixed order with js/app last', async () => {
    const named = await page.evaluate(() => ({
      scripts: [...document.querySelectorAll('script[src]')].map((s) => s.getAttribute('src')),
      headScripts: [...document.head.querySelectorAll('script[src]')].map((s) => s.getAttribute('src')),
      sheets: [...document.querySelectorAll('link[rel="stylesheet"]')].map((l) => l.getAttribute('href')),
      headFirst: document.head.firstElementChild && [...document.head.children]
        .findIndex((n) => n.tagName === 'SCRIPT') < [...document.head.children].findIndex((n) => n.tagName === 'LINK' && n.rel === 'stylesheet'),
    }));
    const statuses = await page.evaluate((urls) => Promise.all(urls.map((u) => fetch(u).then((r) => [u, r.status]))),
      [...named.scripts, ...named.sheets]);
    assert.deepEqual(statuses.filter(([, s]) => s !== 200), []);
    assert.ok(named.headFirst, 'the boot script stands before every style sheet link');
    assert.ok(named.sheets.some((h) => h.startsWith('vendor/fontawesome/css/all.min.css')));

    // The head's own scripts (boot watchdog, style loader, theme and brand) stand outside the body order;
    // a bundle of the staged document stands for the scripts it holds, each under its mark.
    // (Served straight from ui/, the placeholders that write the scripts stand among them.)
    const elements = named.scripts.filter((s) => !s.startsWith('/__zolt/') && !named.headScripts.includes(s) && s !== 'js/shell/page-assembly.js');
    const held = await page.evaluate((srcs) => Promise.all(srcs.map(async (src) => (!/^js\/bundle\//.test(src) ? [src]
      : [...(await (await fetch(src)).text()).matchAll(/^\/\* zolt-script: (\S+) \*\/$/gm)].map((m) => m[1])))), elements);
    const body = held.flat().map((s) => s.replace(/\.js(\?.*)?$/, ''));
    assert.deepEqual(body, SCRIPT_ORDER, 'the page runs exactly the manifest\'s scripts, in order');
    assert.equal(body[0], SCRIPT_ORDER[0], 'the module registry comes first');
    assert.equal(body[body.length - 1], 'js/app');
    assert.equal(new Set(body).size, body.length, 'no script twice');
    const positions = body.map((s) => SCRIPT_ORDER.indexOf(s));
    assert.deepEqual(body.filter((s, i) => positions[i] < 0), [], 'every script has its place in the order');
    assert.deepEqual(positions, [...positions].sort((a, b) => a - b), 'scripts load in the fixed order');
  });

  test('each sheet of the head is a blocking link of the document or a loader link, in place once loaded', async () => {
    const sheets = await page.evaluate(async () => {
      const written = new DOMParser().parseFromString(await (await fetch('/index.html')).text(), 'text/html');
      const href = (l) => l.getAttribute('href').replace(/\?.*$/, '');
      const blocking = [...written.head.querySelectorAll('link[rel="stylesheet"]')].map(href);
      const live = [...document.head.querySelectorAll('link[rel="stylesheet"]')].filter((l) => !l.id && !l.dataset.zoltBoot);
      return {
        blocking, written: [...written.head.querySelectorAll('link[rel="stylesheet"][media]')].length,
        loader: live.filter((l) => !blocking.includes(href(l))).map((l) => [href(l), l.media, !!l.sheet]),
      };
    });
    assert.equal(sheets.written, 0, 'the document\'s own links block');
    for (const held of ['css/chart/chart-cell.css', 'css/chart/chart-floats.css', 'css/trading/trading-desk.css', 'css/ea/ea-panel.css', 'css/stats/stats.css']) {
      assert.ok(!sheets.blocking.includes(held), `${held} does not block`);
    }
    for (const block of ['css/shell/zolt-layout.css', 'css/shell/smart-sheet.css', 'css/trading/positions-book.css', 'css/risk/risk.css', 'css/chart/chart-menu.css']) {
      assert.ok(sheets.blocking.includes(block), `${block} blocks`);
    }
    assert.ok(sheets.loader.length >= 20);
    assert.deepEqual(sheets.loader.filter(([, media, loaded]) => media !== 'all' || !loaded), [], 'every loader sheet is in force');
  });

  test('a panel sheet that is slow to come never holds up the boot: it is a print sheet until it arrives', async () => {
    const slow = await openPage(host, '/index.html');
    let release = () => {};
    try {
      const held = new Promise((resolve) => { release = resolve; });
      await slow.page.route('**/css/chart/chart-cell.css*', async (route) => { await held; await route.continue(); });
      await slow.page.reload({ waitUntil: 'domcontentloaded' });
      await slow.page.waitForFunction(() => window.__appReady === true, null, { timeout: 10000 });
      const media = () => slow.page.$eval('link[href^="css/chart/chart-cell.css"]', (l) => l.media);
      assert.equal(await media(), 'print');
      assert.equal(await slow.page.isVisible('#chartGuestSplash'), true, 'the guest splash covers the chart meanwhile');
      release();
      await slow.page.waitForFunction(() => document.querySelector('link[href^="css/chart/chart-cell.css"]').media === 'all');
    } finally {
      release();
      await slow.browser.close();
    }
  });

  test('every layer, region and modal frame is in the document', async () => {
    const ids = ['appChrome', 'appChromeBrand', 'btnWinMin', 'btnWinMax', 'btnWinClose', 'searchTrigger', 'navSettingsBtn',
      'btnNavPositions', 'btnNavRisk', 'btnNavHistory', 'btnMarketSentiment', 'btnSignalScan', 'navAccountPill',
      'navPrivacyToggle', 'navBalance', 'navEquity', 'navFloatingPnl', 'navUserWrap', 'userMenuBtn', 'userDropdown',
      'marketTrack', 'mainPanel', 'chartArea', 'chartGuestSplash', 'positionsDrawer', 'positionsBook', 'aicallArea',
      'historyArea', 'carryArea', 'sentimentArea', 'strengthPop', 'agentPop', 'newsArea', 'tutorialArea', 'accountArea',
      'pushArea', 'rankingArea', 'riskArea', 'analysisArea', 'statsArea', 'signalsArea', 'eaArea', 'rightRailWrap',
      'iconRailToggle', 'rightPanel', 'iconRail', 'btnAiAgent', 'symbolSearchModal', 'aboutModal', 'loginModal',
      'loginSuccessModal', 'eaArcticOverlay', 'eaParamsFloatOverlay', 'eaPanelModal', 'tradePanelModal',
      'riskOpenBlockModal', 'settingsModal', 'annotateTextModal', 'historyRangeModal', 'layoutSaveModal', 'posPerfModal'];
    const absent = await page.evaluate((list) => list.filter((id) => !document.getElementById(id)), ids);
    assert.deepEqual(absent, []);
    const layout = await page.evaluate(() => {
      const css = getComputedStyle(document.documentElement);
      const h = (sel) => Math.round(document.querySelector(sel).getBoundingClientRect().height);
      return {
        vars: ['--chrome-h', '--navbar-h', '--marquee-h', '--icon-rail-w', '--right-panel-w'].map((v) => css.getPropertyValue(v).trim()),
        heights: [h('#appChrome'), h('nav.navbar'), h('.market-marquee')],
        shell: [css.getPropertyValue('--shell-w').trim(), css.getPropertyValue('--shell-h').trim()],
        guest: document.getElementById('chartArea').classList.contains('is-guest'),
        views: [...document.querySelectorAll('#mainPanel > .smart-pop')].every((v) => v.hidden),
      };
    });
    assert.deepEqual(layout, {
      vars: ['30px', '62px', '40px', '62px', '340px'], heights: [30, 62, 40],
      shell: ['1440px', '900px'], guest: true, views: true,
    });
  });
});

describe('pop-out document', () => {
  test('loads its shell with every named file present and nothing from elsewhere', async () => {
    const popout = await openPage(host, '/chart-popout.html?id=w3');
    try {
      const shell = await popout.page.evaluate(async () => {
        const named = [...document.querySelectorAll('script[src]'), ...document.querySelectorAll('link[rel="stylesheet"]')]
          .map((n) => n.getAttribute('src') || n.getAttribute('href')).filter((u) => !u.startsWith('/__zolt/'));
        const bad = (await Promise.all(named.map((u) => fetch(u).then((r) => [u, r.status])))).filter(([, s]) => s !== 200);
        return {
          bad, popout: document.body.classList.contains('zolt-popout'),
          ids: ['drag', 'sym', 'tf', 'dock', 'minWin', 'maxWin', 'close', 'wait'].filter((id) => !document.getElementById(id)),
          sym: document.getElementById('sym').textContent, wait: document.getElementById('wait').textContent,
          barHeight: Math.round(document.getElementById('popoutBar').getBoundingClientRect().height),
          charts: typeof window.LightweightCharts?.createChart,
        };
      });
      assert.deepEqual(shell, { bad: [], popout: true, ids: [], sym: '图表', wait: '正在接收K线…', barHeight: 32, charts: 'function' });
      assert.deepEqual(popout.requests.filter((u) => !u.startsWith(host.origin + '/')), []);
      assert.deepEqual(popout.consoleErrors, []);
    } finally {
      await popout.browser.close();
    }
  });
});

describe('hardRefresh', () => {
  test('twice within 1200 ms: the second answers "throttled"', async () => {
    await sinceLastRefresh();
    const [first, second] = await page.evaluate(async () => {
      const a = await window.ZOLT.boot.hardRefresh('manual');
      await new Promise((r) => setTimeout(r, 500));
      return [a, await window.ZOLT.boot.hardRefresh('manual')];
    });
    assert.equal(first.reason, 'not-logged-in');
    assert.deepEqual(second, { ok: false, reason: 'throttled' });
  });

  test('a guest\'s hotkey refresh is skipped with "guest" and keeps the splash up', async () => {
    await sinceLastRefresh();
    const report = await page.evaluate(() => window.ZOLT.boot.hardRefresh('hotkey'));
    assert.equal(report.skipped, 'guest');
    const guest = await page.evaluate(() => ({
      cls: document.getElementById('chartArea').classList.contains('is-guest'),
      splash: getComputedStyle(document.getElementById('chartGuestSplash')).display,
    }));
    assert.equal(guest.cls, true);
    assert.notEqual(guest.splash, 'none');
  });

  test('Ctrl+Shift+R refreshes in place instead of reloading the page', async () => {
    await sinceLastRefresh();
    await page.evaluate(() => { window.__stillHere = true; });
    const logged = page.waitForEvent('console', { predicate: (m) => m.text() === '[zolt-boot] hardRefresh: hotkey', timeout: 5000 });
    await page.keyboard.press('Control+Shift+R');
    await logged;
    assert.equal(await page.evaluate(() => window.__stillHere), true);
  });
});

describe('the user button', () => {
  test('logged out it shows "?", the kicker "账户" and "登录"', async () => {
    const texts = await page.$eval('#userMenuBtn', (b) => [...b.querySelectorAll('#userMenuAvatar, .nav-kicker, #userMenuLabel')]
      .filter((n) => n.getBoundingClientRect().width > 0).map((n) => n.textContent));
    assert.deepEqual(texts, ['?', '账户', '登录']);
  });
});

describe('account button before the application script binds it', () => {
  test('a click opens the login dialog', async () => {
    await page.click('#userMenuBtn');
    const shown = await page.evaluate(() => ({
      visible: window.ZOLT.modal.isVisible(document.getElementById('loginModal')),
      display: getComputedStyle(document.getElementById('loginModal')).display,
    }));
    assert.deepEqual(shown, { visible: true, display: 'flex' });
    await page.keyboard.press('Escape');
    assert.equal(await page.evaluate(() => document.getElementById('loginModal').hidden), true);
  });
});

describe('performance overlay', () => {
  test('turns on and off without reloading the page', async () => {
    await page.evaluate(() => { window.__noReload = true; window.ZOLT.perfHud.enable(); });
    await page.waitForSelector('#zoltPerfHud', { state: 'visible' });
    const text = await page.textContent('#zoltPerfHud');
    assert.match(text, /ZOLT Perf/);
    assert.match(text, /view: chart/);
    const box = await page.evaluate(() => {
      const r = document.getElementById('zoltPerfHud').getBoundingClientRect();
      return { right: Math.round(innerWidth - r.right), bottom: Math.round(innerHeight - r.bottom), w: r.width };
    });
    assert.equal(box.right, 8);
    assert.equal(box.bottom, 8);
    assert.ok(box.w >= 220 && box.w <= 320);
    await page.click('#zoltPerfHud .zolt-perf-hud-close');
    const after = await page.evaluate(() => ({
      box: !!document.getElementById('zoltPerfHud'), stored: localStorage.getItem('zoltPerfHud'), same: window.__noReload,
    }));
    assert.deepEqual(after, { box: false, stored: '0', same: true });
  });
});
