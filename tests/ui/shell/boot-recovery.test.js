// The start-up self-check: hardRefresh's guards, the guest and connected paths, the built-in
// copies as the only source, and the self-heal's back-off.
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadWindow } = require('../support/load-scripts');
const { createFakeClock } = require('../support/fake-clock');
const { createWindow, el } = require('../support/dom');

const plain = (v) => JSON.parse(JSON.stringify(v));
const CHART_LIB = { createChart() {} };
// The start-up check ("boot") runs once the first frame has gone by; the throttle counts from there.
const FRAME_MS = 16;

function setup({ fontAwesome = true, chartLib = true, connected = false, ask = null, candles = 120, source = 'live', frames = true } = {}) {
  const clock = createFakeClock();
  const globals = createWindow({ clock });
  if (!frames) globals.requestAnimationFrame = undefined;   // a hidden window draws no frame
  const doc = globals.document;
  // The icon font's sheet, when the web root's copy has loaded.
  if (fontAwesome) doc.head.append(el(doc, 'style', {}, '.fa-solid { font-family: "Font Awesome 6 Free"; font-weight: 900; }'));
  doc.body.append(
    el(doc, 'div', { id: 'chartArea', class: 'is-guest' }, el(doc, 'div', { id: 'chartGuestSplash' })),
    el(doc, 'div', { id: 'positionsDrawer', hidden: true }),
    el(doc, 'button', { id: 'positionsDrawerToggle', hidden: true }),
    el(doc, 'button', { id: 'iconRailToggle' }),
  );
  if (ask !== null) doc.body.append(el(doc, 'span', { id: 'chartAskPrice' }, ask));
  if (chartLib) globals.LightweightCharts = CHART_LIB;

  const calls = [];
  const at = (name, value) => () => { calls.push({ name, t: clock.now() }); return value; };
  const state = { connected, candles, source };
  globals.ZOLT = {
    mt: {
      isConnected: () => state.connected,
      finalizePostLoginShell: at('finalizePostLoginShell'),
      flushPlatformClockUi: at('flushPlatformClockUi'),
      syncPlatformTime: at('syncPlatformTime', Promise.resolve(true)),
    },
    chart: {
      setGuestMode: (on) => calls.push({ name: `setGuestMode(${on})`, t: clock.now() }),
      hardRecreate: () => { calls.push({ name: 'hardRecreate', t: clock.now() }); return Promise.resolve(true); },
      ensureChartAfterLogin: at('ensureChartAfterLogin', Promise.resolve()),
      getBarCount: () => state.candles,
      getSource: () => state.source,
    },
    positions: { syncFromMt: (opts) => calls.push({ name: `syncFromMt(${JSON.stringify(opts)})`, t: clock.now() }) },
    marquee: { refreshLive: at('refreshLive') },
    overlays: { refresh: at('overlaysRefresh') },
  };
  const win = loadWindow(['js/shell/first-paint.js', 'js/shell/boot-recovery.js'], globals);
  const refreshes = () => win.console.lines
    .map((l) => /^\[zolt-boot\] hardRefresh: (.+)$/.exec(l.text))
    .filter(Boolean).map((m) => m[1]);
  return { win, doc, clock, calls, state, ZOLT: win.ZOLT, refreshes };
}

describe('hardRefresh guards', () => {
  test('a second refresh within 1200 ms is throttled; after that it runs again', async () => {
    const { ZOLT, clock } = setup();
    await clock.flush();                                   // the start-up refresh ("boot")
    await clock.advance(FRAME_MS + 1200);
    const first = await ZOLT.boot.hardRefresh('manual');
    assert.equal(first.reason, 'not-logged-in');
    await clock.advance(500);
    assert.deepEqual(plain(await ZOLT.boot.hardRefresh('manual')), { ok: false, reason: 'throttled' });
    await clock.advance(700);
    assert.equal((await ZOLT.boot.hardRefresh('manual')).reason, 'not-logged-in');
  });

  test('a refresh asked for while one runs is refused as busy', async () => {
    const { ZOLT, clock } = setup({ fontAwesome: false });
    await clock.advance(5000);                             // let the start-up one finish
    const running = ZOLT.boot.hardRefresh('manual');       // waits for the icon sheet
    assert.deepEqual(plain(await ZOLT.boot.hardRefresh('other')), { ok: false, reason: 'busy' });
    await clock.advance(5000);
    assert.equal((await running).ok, false);
  });
});

describe('hardRefresh without an account', () => {
  for (const reason of ['boot', 'hotkey']) {
    test(`"${reason}" is skipped as guest and leaves the guest splash up`, async () => {
      const { ZOLT, clock, doc, calls } = setup();
      await clock.advance(FRAME_MS + 1200);
      const report = plain(await ZOLT.boot.hardRefresh(reason));
      assert.equal(report.skipped, 'guest');
      assert.equal(report.fontAwesome, true);
      assert.equal(report.lightweightCharts, true);
      assert.ok(doc.getElementById('chartArea').classList.contains('is-guest'));
      assert.equal(doc.getElementById('chartGuestSplash').hidden, false);
      assert.deepEqual(calls, []);
    });
  }

  test('any other reason answers not-logged-in', async () => {
    const { ZOLT, clock } = setup();
    await clock.advance(FRAME_MS + 1200);
    const report = await ZOLT.boot.hardRefresh('mt-ready');
    assert.equal(report.ok, false);
    assert.equal(report.reason, 'not-logged-in');
  });

  test('Ctrl+Shift+R refreshes with "hotkey" and keeps the browser from reloading', async () => {
    const { win, doc, clock, refreshes } = setup();
    await clock.advance(FRAME_MS + 1200);
    const ev = new win.KeyboardEvent('keydown', { key: 'R', code: 'KeyR', ctrlKey: true, shiftKey: true, bubbles: true, cancelable: true });
    doc.body.dispatchEvent(ev);
    await clock.flush();
    assert.equal(ev.defaultPrevented, true);
    assert.deepEqual(refreshes(), ['boot', 'hotkey']);
  });
});

describe('hardRefresh with an account', () => {
  test('restores the shell, recreates the chart and resynchronises, reporting the bars', async () => {
    const { ZOLT, clock, doc, calls } = setup({ connected: true, candles: 300 });
    await clock.advance(FRAME_MS + 1200);
    calls.length = 0;
    const report = plain(await ZOLT.boot.hardRefresh('mt-ready'));
    assert.deepEqual(report, { ok: true, reason: 'mt-ready', fontAwesome: true, lightweightCharts: true, candles: 300 });
    assert.equal(doc.getElementById('chartArea').classList.contains('is-guest'), false);
    assert.equal(doc.getElementById('chartGuestSplash').hidden, true);
    assert.equal(doc.getElementById('positionsDrawer').hidden, false);
    assert.equal(doc.getElementById('positionsDrawerToggle').hidden, false);
    assert.deepEqual(calls.map((c) => c.name), [
      'flushPlatformClockUi', 'setGuestMode(false)', 'finalizePostLoginShell', 'hardRecreate',
      'syncFromMt({"force":true})', 'syncPlatformTime', 'refreshLive', 'overlaysRefresh',
    ]);
  });

  test('without the chart library the chart is brought up by ensureChartAfterLogin instead', async () => {
    const { ZOLT, clock, calls } = setup({ connected: true, chartLib: false });
    await clock.advance(6000);
    calls.length = 0;
    const pending = ZOLT.boot.hardRefresh('mt-login');
    await clock.advance(6000);
    const report = await pending;
    assert.equal(report.lightweightCharts, false);
    assert.ok(calls.some((c) => c.name === 'ensureChartAfterLogin'));
    assert.ok(!calls.some((c) => c.name === 'hardRecreate'));
  });

  test('a throwing module does not stop the refresh', async () => {
    const { ZOLT, clock } = setup({ connected: true });
    ZOLT.positions.syncFromMt = () => { throw new Error('bridge down'); };
    ZOLT.marquee.refreshLive = () => Promise.reject(new Error('no quotes'));
    await clock.advance(FRAME_MS + 1200);
    assert.equal((await ZOLT.boot.hardRefresh('mt-ready')).ok, true);
  });
});

describe('built-in copies are the only source', () => {
  test('a missing chart library is loaded from the web root once, and reported when still absent', async () => {
    const { ZOLT, win, doc, clock } = setup({ chartLib: false });
    await clock.advance(6000);                              // the start-up attempt times out
    const scripts = doc.getElementsByTagName('script');
    assert.deepEqual([...scripts].map((s) => s.getAttribute('src')), ['vendor/lightweight-charts.standalone.production.js']);
    assert.equal(doc.documentElement.getAttribute('data-zolt-missing'), 'lightweight-charts');
    assert.ok(win.console.lines.some((l) => l.level === 'error' && /lightweight-charts is missing/.test(l.text)));
    const again = ZOLT.boot.ensureChartLib();
    await clock.advance(6000);
    assert.equal(await again, false);
    assert.equal(doc.getElementsByTagName('script').length, 1); // never added twice, never another address
  });

  test('the local copy counts once it has loaded', async () => {
    const { ZOLT, win, doc, clock } = setup({ chartLib: false });
    await clock.advance(FRAME_MS);
    const script = doc.querySelector('script[data-zolt-boot]');
    win.LightweightCharts = CHART_LIB;
    script.dispatchEvent(new win.Event('load'));
    await clock.flush();
    assert.equal(ZOLT.boot.hasLightweightCharts(), true);
    assert.equal(await ZOLT.boot.ensureChartLib(), true);
    assert.equal(doc.documentElement.getAttribute('data-zolt-missing'), null);
  });

  test('a missing icon font adds the local sheet once and reports it, with no other address', async () => {
    const { ZOLT, doc, clock } = setup({ fontAwesome: false });
    await clock.advance(4000);
    assert.equal(await (async () => { const p = ZOLT.boot.ensureFontAwesome(); await clock.advance(4000); return p; })(), false);
    const links = doc.getElementsByTagName('link');
    assert.deepEqual([...links].map((l) => l.getAttribute('href')), ['vendor/fontawesome/css/all.min.css']);
    assert.equal(doc.documentElement.getAttribute('data-zolt-missing'), 'fontawesome');
    assert.equal(doc.documentElement.classList.contains('fa-ready'), false);
  });

  test('a present icon font marks the root fa-ready', async () => {
    const { ZOLT, doc } = setup();
    assert.equal(await ZOLT.boot.ensureFontAwesome(), true);
    assert.ok(doc.documentElement.classList.contains('fa-ready'));
  });
});

describe('triggers', () => {
  test('the start-up check waits for the first frame, or a second when no frame comes', async () => {
    const { win, clock, refreshes } = setup();
    await clock.advance(FRAME_MS - 1);
    assert.deepEqual(refreshes(), [], 'nothing probed before the first paint');
    await clock.advance(1);
    assert.deepEqual(refreshes(), ['boot']);
    await clock.advance(3000);
    assert.deepEqual(refreshes(), ['boot'], 'once');
    assert.ok(win.document.documentElement.classList.contains('fa-ready'));

    const hidden = setup({ frames: false });
    await hidden.clock.advance(999);
    assert.deepEqual(hidden.refreshes(), []);
    await hidden.clock.advance(1);
    assert.deepEqual(hidden.refreshes(), ['boot']);
  });

  test('mt-ready refreshes after 200 ms and 1500 ms, mt-login after 400 ms', async () => {
    const { win, clock, refreshes } = setup({ connected: true });
    await clock.advance(2000);
    win.dispatchEvent(new win.CustomEvent('zolt:mt-ready', { detail: {} }));
    await clock.advance(199);
    assert.deepEqual(refreshes(), ['boot']);
    await clock.advance(1);
    assert.deepEqual(refreshes(), ['boot', 'mt-ready']);
    await clock.advance(1300);
    assert.deepEqual(refreshes(), ['boot', 'mt-ready', 'mt-ready-retry']);
    await clock.advance(2000);
    win.dispatchEvent(new win.CustomEvent('zolt:mt-login', { detail: {} }));
    await clock.advance(400);
    assert.deepEqual(refreshes().slice(3), ['mt-login']);
  });
});

describe('self-heal', () => {
  const MIN = 60 * 1000;

  test('an empty quote field on a closed market backs off and gives up instead of refreshing every 4 s', async () => {
    const { clock, calls, win } = setup({ connected: true, ask: '—' });
    const t0 = clock.now();
    await clock.advance(20 * MIN);
    const times = calls.filter((c) => c.name === 'hardRecreate').map((c) => (c.t - t0) / 1000);
    // the start-up refresh, then the heal refreshes with doubling waits
    assert.deepEqual(times, [0.016, 4, 12, 28, 60, 124, 252]);
    const gaveUp = win.console.lines.filter((l) => /self-heal gave up on empty-ask-bid/.test(l.text));
    assert.equal(gaveUp.length, 1);
  });

  test('the first cause that applies is healed; a cleared cause starts afresh', async () => {
    const { doc, clock, refreshes, state } = setup({ connected: true, ask: '2315.40', candles: 0 });
    await clock.advance(4000);
    assert.deepEqual(refreshes(), ['boot', 'empty-candles']);
    state.candles = 50;                                    // bars arrived
    doc.getElementById('chartAskPrice').textContent = '';  // but the quote went blank
    await clock.advance(4000);
    assert.deepEqual(refreshes().slice(2), ['empty-ask-bid']);
    doc.getElementById('chartAskPrice').textContent = '2315.50';
    await clock.advance(60 * 1000);
    assert.equal(refreshes().length, 3);                   // healthy: nothing more
    state.candles = 0;
    await clock.advance(4000);
    assert.deepEqual(refreshes().slice(3), ['empty-candles']);
  });

  test('a rebuild that blanks the bars for a while neither resets the budget nor stops the back-off', async () => {
    const { win, ZOLT, clock, calls, state } = setup({ connected: true, ask: '—' });
    ZOLT.chart.hardRecreate = () => {
      calls.push({ name: 'hardRecreate', t: clock.now() });
      state.candles = 0;                                   // the rebuilt chart reloads its bars
      return new Promise((resolve) => win.setTimeout(() => { state.candles = 120; resolve(true); }, 5000));
    };
    await clock.advance(20 * MIN);
    const recreates = calls.filter((c) => c.name === 'hardRecreate').length;
    assert.ok(recreates <= 8, `rebuilt ${recreates} times in 20 min`);
  });

  test('a new session gives every cause a fresh budget', async () => {
    const { win, clock, refreshes } = setup({ connected: true, ask: '' });
    await clock.advance(20 * MIN);
    const before = refreshes().filter((r) => r === 'empty-ask-bid').length;
    win.dispatchEvent(new win.CustomEvent('zolt:mt-login', { detail: {} }));
    await clock.advance(8000);
    const after = refreshes().filter((r) => r === 'empty-ask-bid').length;
    assert.equal(before, 6);
    assert.equal(after, 7);
  });

  test('demo bars, whose board stays empty on purpose, are not rebuilt for the missing quote', async () => {
    const { clock, refreshes } = setup({ connected: true, ask: '—', source: 'mock' });
    await clock.advance(5 * MIN);
    assert.deepEqual(refreshes(), ['boot']);
  });

  test('nothing is refreshed while no account is connected', async () => {
    const { clock, refreshes } = setup({ connected: false, ask: '—', candles: 0, fontAwesome: false });
    await clock.advance(5 * MIN);
    assert.deepEqual(refreshes(), ['boot']);
  });
});
