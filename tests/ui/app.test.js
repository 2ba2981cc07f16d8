// The application script's navigation bar in a test window: the P/L colour, the search rows and
// its keys, the account pill with its privacy mask, the shortcuts that must never reload the page,
// and the account-summary poll's conditions.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadWindow } = require('./support/load-scripts');
const { createFakeClock } = require('./support/fake-clock');
const { createWindow, el } = require('./support/dom');

// The page's values come from another realm; compared as plain data.
const plain = (v) => JSON.parse(JSON.stringify(v));
const SUMMARY = { ok: true, data: { balance: 1234.5, equity: 1200, profit: -34.5 } };

function fakeMt(over = {}) {
  const calls = [];
  const mt = {
    calls,
    connected: false,
    heavy: false,
    isConnected: () => mt.connected,
    isBridgeHeavy: () => mt.heavy,
    getAccountId: () => (mt.connected ? 'MT5:ZoltSim-Demo:5001001' : ''),
    getActiveAccount: () => (mt.connected ? { platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001', accountId: 'MT5:ZoltSim-Demo:5001001' } : null),
    symbolsForSearch: () => null,
    getAccountInfo: () => { calls.push('getAccountInfo'); return Promise.resolve(SUMMARY); },
    mapAccountInfo: (r) => (r && r.data && (r.data.balance !== undefined || r.data.equity !== undefined) ? { ...r.data } : null),
    syncPlatformTime: () => { calls.push('syncPlatformTime'); return Promise.resolve(false); },
    flushPlatformClockUi: () => {},
    finalizePostLoginShell: () => calls.push('finalizePostLoginShell'),
    ...over,
  };
  return mt;
}

// realI18n: the page's own dictionary and i18n module instead of the fallback stub.
function page({ mt = fakeMt(), storage = {}, realI18n = false, clockStart } = {}) {
  const clock = createFakeClock(clockStart);
  const globals = createWindow({ clock, storage });
  const doc = globals.document;
  const pill = el(doc, 'div', { id: 'navAccountPill' },
    el(doc, 'button', { id: 'navPrivacyToggle' }, el(doc, 'i', { class: 'fa-solid fa-eye' })),
    el(doc, 'span', { id: 'navBalance', 'data-value': '—' }, '—'),
    el(doc, 'span', { id: 'navEquity', 'data-value': '—' }, '—'),
    el(doc, 'span', { id: 'navFloatingPnl', 'data-value': '—' }, '—'));
  const user = el(doc, 'button', { id: 'userMenuBtn' }, el(doc, 'span', { id: 'userMenuAvatar' }, '?'),
    el(doc, 'span', { class: 'nav-kicker', 'data-i18n': 'nav.userKicker' }, '账户'),
    el(doc, 'span', { id: 'userMenuLabel', 'data-i18n': 'nav.login' }, '登录'));
  doc.body.append(el(doc, 'nav', { class: 'navbar' }, el(doc, 'button', { id: 'searchTrigger' }), pill, user,
    el(doc, 'div', { id: 'userDropdown', hidden: true })), el(doc, 'div', { id: 'symbolSearchModal', class: 'modal-overlay', hidden: true }));
  const opened = [];
  const shown = [];
  let view = 'chart';
  globals.ZOLT = {
    mt,
    mtClock: { getClock: () => null, unwrapBridgeTimePayload: (r) => ({ ...(r && r.data) }) },
    rail: { show: (v) => { shown.push(v); }, active: () => view },
    i18n: { t: (k, fallback) => fallback, applyDom: () => {}, dateLocale: () => 'en-US' },
    chart: { openSymbol: (...args) => opened.push(args) },
  };
  if (realI18n) delete globals.ZOLT.i18n;
  const win = loadWindow([...(realI18n ? ['js/shell/i18n-dict.js', 'js/shell/i18n.js'] : []),
    'js/bridge/fields.js', 'js/shell/modal-utils.js', 'js/shell/activity-manager.js', 'js/chart/chart-overlays-logic.js', 'js/app.js'], globals);
  const byId = (id) => doc.getElementById(id);
  const key = (k, mods = {}, target = doc) => {
    const ev = new globals.KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true, ...mods });
    target.dispatchEvent(ev);
    return ev;
  };
  const pillTexts = () => ['navBalance', 'navEquity', 'navFloatingPnl'].map((id) => [byId(id).textContent, byId(id).dataset.value]);
  return { win, ZOLT: win.ZOLT, mt, clock, doc, byId, key, opened, shown, pillTexts, setView: (v) => { view = v; } };
}

describe('the P/L colour', () => {
  const rows = [
    ['+12.30', 'positive'], ['12.30', 'positive'], ['0.00', 'positive'], ['+0.00', 'positive'],
    ['1,234.56', 'positive'], ['1 234,56'.replace(',', '.'), 'positive'], ['12\u202f345.00', 'positive'],
    ['-1,234.56', 'negative'], ['−5.00', 'negative'], ['-0.01', 'negative'],
    ['—', ''], ['', ''], ['-', ''], ['****', ''], ['n/a', ''], [null, ''],
  ];
  test('group separators are not signs; no figure is no colour', () => {
    const { ZOLT } = page();
    for (const [text, tone] of rows) assert.equal(ZOLT.account.pnlTone(text), tone, JSON.stringify(text));
  });
});

describe('the search rows', () => {
  test('filter by type, then by code or name, at most 200', () => {
    const { ZOLT } = page();
    const { filterSymbols, SAMPLE_SYMBOLS } = ZOLT.account;
    const codes = (f, q, list = SAMPLE_SYMBOLS) => plain(filterSymbols(list, f, q).map((r) => r.symbol));
    assert.equal(codes('all', '').length, 9);
    assert.deepEqual(codes('metal', ''), ['XAUUSD', 'XAGUSD']);
    assert.deepEqual(codes('crypto', ''), ['BTCUSD', 'ETHUSD']);
    assert.deepEqual(codes('all', '  jPy '), ['USDJPY']);
    assert.deepEqual(codes('all', 'apple'), ['AAPL']);                    // by name
    assert.deepEqual(codes('forex', 'gold'), []);
    const many = Array.from({ length: 300 }, (_, i) => ({ symbol: `FX${i}`, name: `FX${i}`, type: 'forex' }));
    assert.equal(codes('forex', 'fx', many).length, 200);
  });

  test('Ctrl+K opens the search with the samples; typing filters; Down and Enter open the row in place', async () => {
    const p = page();
    const ev = p.key('k', { ctrlKey: true });
    assert.equal(ev.defaultPrevented, true);
    assert.equal(p.ZOLT.modal.isVisible(p.byId('symbolSearchModal')), true);
    const rows = () => [...p.byId('tickerResults').querySelectorAll('.symbol-search-row')].map((r) => r.dataset.symbol);
    assert.equal(rows().length, 9);
    const input = p.byId('tickerSearch');
    input.value = 'xa';
    input.dispatchEvent(new p.win.Event('input', { bubbles: true }));
    assert.deepEqual(rows(), ['XAUUSD', 'XAGUSD']);
    p.key('ArrowDown', {}, input);
    p.key('Enter', {}, input);
    assert.deepEqual(plain(p.opened), [['XAGUSD', null, { mode: 'replace' }]]);
    assert.deepEqual(p.shown, ['chart']);
    assert.equal(p.ZOLT.modal.isVisible(p.byId('symbolSearchModal')), false);
  });

  test('connected: the account\'s own symbols; the "new window" button; nothing found says so', () => {
    const mt = fakeMt({ symbolsForSearch: () => [{ symbol: 'EURUSDm', name: 'EURUSDm', type: 'forex' }] });
    mt.connected = true;
    const p = page({ mt });
    p.byId('searchTrigger').click();
    const list = p.byId('tickerResults');
    assert.deepEqual([...list.querySelectorAll('.symbol-search-row')].map((r) => r.dataset.symbol), ['EURUSDm']);
    list.querySelector('[data-mode="new"]').click();
    assert.deepEqual(plain(p.opened), [['EURUSDm', null, { mode: 'new' }]]);
    p.byId('searchTrigger').click();
    const input = p.byId('tickerSearch');
    input.value = 'zzz';
    input.dispatchEvent(new p.win.Event('input', { bubbles: true }));
    assert.equal(list.textContent, '无匹配结果');
  });
});

describe('the account pill', () => {
  test('a summary fills it; the mask shows **** while the values still update; unmasking shows them', () => {
    const p = page();
    const { account } = p.ZOLT;
    account.applySummary({ balance: '1,234.50', equity: '1,200.00', profit: '-34.50' });
    assert.deepEqual(p.pillTexts(), [['1,234.50', '1,234.50'], ['1,200.00', '1,200.00'], ['-34.50', '-34.50']]);
    assert.equal(p.byId('navFloatingPnl').className, 'negative');
    p.byId('navPrivacyToggle').click();
    assert.equal(p.win.localStorage.getItem('zolt_account_privacy_hidden'), '1');
    assert.ok(p.byId('navAccountPill').classList.contains('privacy-hidden'));
    assert.ok(p.byId('navPrivacyToggle').querySelector('i').classList.contains('fa-eye-slash'));
    account.applySummary({ balance: '2,000.00', equity: '2,010.00', profit: '+10.00' });
    assert.deepEqual(p.pillTexts(), [['****', '2,000.00'], ['****', '2,010.00'], ['****', '+10.00']]);
    p.byId('navPrivacyToggle').click();
    assert.deepEqual(p.pillTexts().map(([shown]) => shown), ['2,000.00', '2,010.00', '+10.00']);
    assert.equal(p.byId('navFloatingPnl').className, 'positive');
  });

  test('while connected an answer without balance and equity leaves the pill as it was', () => {
    const mt = fakeMt();
    mt.connected = true;
    const p = page({ mt });
    p.ZOLT.account.applySummary({ balance: '10.00', equity: '11.00', profit: '+1.00' });
    assert.equal(p.ZOLT.account.applySummary({ profit: '+5.00' }), false);
    assert.deepEqual(p.pillTexts().map(([shown]) => shown), ['10.00', '11.00', '+1.00']);
  });

  test('the summary from the client is formatted with two decimals, "+" on a gain, and "—" is no loss', async () => {
    const mt = fakeMt({ getAccountInfo: () => Promise.resolve({ ok: true, data: { balance: 1234.5, equity: 1234.5, profit: 0 } }) });
    mt.connected = true;
    const p = page({ mt });
    await p.ZOLT.account.refreshMtSummary();
    assert.deepEqual(p.pillTexts().map(([shown]) => shown), ['1,234.50', '1,234.50', '+0.00']);
    p.win.dispatchEvent(new p.win.CustomEvent('zolt:mt-logout', { detail: null }));
    assert.deepEqual(p.pillTexts().map(([shown]) => shown), ['—', '—', '—']);
    assert.equal(p.byId('navFloatingPnl').className, '');
  });
});

describe('shortcuts', () => {
  test('F5 and Ctrl or Cmd with R (with or without Shift) never reload; plain R is left alone', () => {
    const p = page();
    for (const [k, mods] of [['F5', {}], ['r', { ctrlKey: true }], ['R', { ctrlKey: true, shiftKey: true }], ['r', { metaKey: true }]]) {
      assert.equal(p.key(k, mods).defaultPrevented, true, `${k} ${JSON.stringify(mods)}`);
    }
    assert.equal(p.key('r').defaultPrevented, false);
  });

  test('Escape closes the search and returns to the chart', () => {
    const p = page();
    p.key('k', { metaKey: true });
    p.key('Escape');
    assert.equal(p.ZOLT.modal.isVisible(p.byId('symbolSearchModal')), false);
    assert.deepEqual(p.shown, ['chart']);
  });
});

describe('the account-summary poll', () => {
  const cases = [
    ['connected on the chart', {}, 1],
    ['connected on the account page', { view: 'account' }, 1],
    ['on another view', { view: 'risk' }, 0],
    ['while the document is hidden', { hidden: true }, 0],
    ['while heavy work runs', { heavy: true }, 0],
    ['logged out', { connected: false }, 0],
  ];
  for (const [name, { view = 'chart', hidden = false, heavy = false, connected = true }, want] of cases) {
    test(`every 8 s: ${name}`, async () => {
      const mt = fakeMt();
      const p = page({ mt });
      mt.connected = connected;
      mt.heavy = heavy;
      p.ZOLT.activity.setActive(view);
      // A tab in the background, as the browser reports it.
      Object.defineProperty(p.doc, 'hidden', { value: hidden, configurable: true });
      Object.defineProperty(p.doc, 'visibilityState', { value: hidden ? 'hidden' : 'visible', configurable: true });
      await p.clock.advance(7_999);
      assert.equal(mt.calls.filter((c) => c === 'getAccountInfo').length, 0);
      await p.clock.advance(1);
      assert.equal(mt.calls.filter((c) => c === 'getAccountInfo').length, want);
    });
  }
});

describe('the platform clock', () => {
  // [the server's time as the page learns it, how far it runs ahead of the local clock, where
  // the paints fall on the local clock once it is known]
  const sources = [
    ['none: the local seconds', null, 0],
    ['the bridge clock, 300 ms ahead', { mtClock: 300 }, 700],
    ['only the shared platform clock, 640 ms behind', { platformTime: -640 }, 640],
  ];
  for (const [name, ahead, at] of sources) {
    test(`is painted on the local whole seconds until the server's time is known, then on the server's, as the floats tick: ${name}`, async () => {
      const painted = [];
      const mt = fakeMt({ flushPlatformClockUi: () => painted.push(p.clock.now() % 1000) });
      const p = page({ mt, clockStart: 1_700_000_000_370 });
      p.ZOLT.mtClock.getClock = () => ({ offsetMs: 0 });
      if (ahead && 'mtClock' in ahead) p.ZOLT.mtClock.nowMs = () => p.clock.now() + ahead.mtClock;
      if (ahead && 'platformTime' in ahead) p.ZOLT.platformTime = { getNow: () => ({ nowMs: p.clock.now() + ahead.platformTime }) };
      await p.clock.advance(3000);
      assert.deepEqual(painted, [0, at, at]);
    });
  }
});

describe('start', () => {
  test('the page is marked ready and the user button is bound', () => {
    const p = page();
    assert.equal(p.ZOLT.__appReady, true);
    assert.equal(p.win.__appReady, true);
    assert.equal(p.ZOLT.__userMenuBound, true);
    assert.equal(typeof p.ZOLT.selectSymbol, 'function');
  });
});

describe('the user button', () => {
  const button = (p) => ['userMenuAvatar', null, 'userMenuLabel']
    .map((id) => (id ? p.byId(id) : p.byId('userMenuBtn').querySelector('.nav-kicker')).textContent);

  test('logged out it reads "?", "账户" and "登录", in every language from the dictionary', () => {
    const p = page({ realI18n: true });
    assert.deepEqual(button(p), ['?', '账户', '登录']);
    // [locale, kicker, label]
    for (const [locale, kicker, label] of [['en', 'ACCOUNT', 'Log in'], ['ja', 'アカウント', 'ログイン'], ['zh-CN', '账户', '登录']]) {
      p.ZOLT.i18n.setLocale(locale);
      assert.deepEqual(button(p), ['?', kicker, label], locale);
    }
  });

  // [platform, server, type, letter, kicker]
  const accounts = [
    ['MT5', 'ZoltSim-Demo', undefined, 'M', 'MT5 - Demo'],
    ['mt4', 'Broker-Live01', 'real', 'M', 'MT4 - Live'],
    ['MT4', 'Broker-Server', 'demo', 'M', 'MT4 - Demo'],
  ];
  for (const [platform, server, type, letter, kicker] of accounts) {
    test(`logged in on ${platform} ${server}: the platform's first letter, "${kicker}" and the login; logged out again: "?"`, () => {
      const account = { platform, server, type, login: '5001001', accountId: `${platform}:${server}:5001001` };
      const mt = fakeMt({ getActiveAccount: () => (mt.connected ? account : null) });
      const p = page({ mt, realI18n: true });
      mt.connected = true;
      p.win.dispatchEvent(new p.win.CustomEvent('zolt:mt-login', { detail: { account } }));
      assert.deepEqual(button(p), [letter, kicker, '5001001']);
      p.ZOLT.i18n.setLocale('en');                       // a change of language keeps the account's texts
      assert.deepEqual(button(p), [letter, kicker, '5001001']);
      mt.connected = false;
      p.win.dispatchEvent(new p.win.CustomEvent('zolt:mt-logout', { detail: {} }));
      assert.deepEqual(button(p), ['?', 'ACCOUNT', 'Log in']);
    });
  }
});
