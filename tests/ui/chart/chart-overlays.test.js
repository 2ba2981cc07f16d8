// The floats module over a small document: the refresh loop's pace (1 s, 200 ms while an account
// figure or the clock is shown) and its pause while the chart view is away; the toolbar buttons'
// state, close buttons and the period rail writing the one record; a pop-out document never
// writing it; the clamp reading every size before it moves a float. Places, drags and clamping
// need layout and are covered in the browser.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadWindow, runInto } = require('../support/load-scripts');
const { createFakeClock } = require('../support/fake-clock');
const { createWindow, el } = require('../support/dom');

const KEY = 'zolt_chart_overlays_v6';

function setup({ popout = false, storage = {}, start = Date.UTC(2026, 11, 16, 10, 0, 0), serverAheadMs = 2 * 3600 * 1000 } = {}) {
  const clock = createFakeClock(start);
  const win = createWindow({ clock, storage });
  const doc = win.document;
  if (popout) doc.body.classList.add('zolt-popout');
  const box = el(doc, 'div', { id: 'chartContainer' });
  // No layout here: the plot's size is given.
  Object.defineProperties(box, { clientWidth: { value: 1000 }, clientHeight: { value: 600 } });
  doc.body.append(el(doc, 'div', { id: 'chartArea' }, box));
  for (const id of ['btnOverlayCountdown', 'btnOverlayPnl', 'btnOverlayRange', 'btnOverlayPrice']) doc.body.appendChild(el(doc, 'button', { id }));
  const context = loadWindow(['js/shell/first-paint.js', 'js/shell/activity-manager.js', 'js/shell/drag-utils.js', 'js/bridge/fields.js', 'js/bridge/candles.js', 'js/bridge/price-terms.js'], win);
  const Z = context.ZOLT;
  const calls = { getAll: 0 };
  Z.chart = {
    getTimeframe: () => 'M5', getSymbol: () => 'EURUSD', getCandles: () => [], getBid: () => 0, getAsk: () => 0,
    getLastPrice: () => 0, getPlotInsets: () => ({ left: 0, top: 0, right: 56, bottom: 26 }),
    getMoveLimits: () => ({ minLeft: 2, minTop: 2, maxLeft: 900, maxTop: 500, plotWidth: 944, plotHeight: 574 }),
  };
  Z.positions = { getAll: () => { calls.getAll += 1; return []; }, getAccountSnapshot: () => ({ profit: 1, equity: 2 }) };
  Z.mtClock = { nowMs: () => clock.now() + serverAheadMs };
  runInto(context, ['js/chart/chart-overlays-logic.js', 'js/chart/chart-float-faces.js', 'js/chart/chart-float-figures.js', 'js/chart/chart-overlays.js']);
  const stored = () => { const t = win.localStorage.getItem(KEY); return t ? JSON.parse(t) : null; };
  return { Z, O: Z.overlays, clock, win, doc, calls, stored };
}

describe('the refresh loop', () => {
  test('every second, every 200 ms with the big clock, paused while another view shows', async () => {
    const { Z, O, clock, calls } = setup();
    calls.getAll = 0;
    await clock.advance(5000);
    assert.equal(calls.getAll, 5);                 // the position P/L float is shown by default
    O.setBigTimeVisible(true);
    calls.getAll = 0;
    await clock.advance(1000);
    assert.equal(calls.getAll, 5);                 // five ticks in the second, each painting the P/L float once
    Z.activity.setActive('positions');
    calls.getAll = 0;
    await clock.advance(5000);
    assert.equal(calls.getAll, 0);
    Z.activity.setActive('chart');
    calls.getAll = 0;
    await clock.advance(1000);
    assert.ok(calls.getAll >= 5, `resumed: ${calls.getAll} refreshes in a second`);
  });

  // [how far the server's clock runs ahead of the local one, where the ticks fall on the local clock]
  for (const [ahead, at] of [[2 * 3600 * 1000, 0], [2 * 3600 * 1000 + 300, 700], [-640, 640]]) {
    test(`the ticks fall on the server's whole seconds, which the status bar's clock shows, whenever the loop started; on its whole 200 ms with the big clock: ${ahead} ms ahead`, async () => {
      const { Z, O, clock } = setup({ start: Date.UTC(2026, 11, 16, 10, 0, 0) + 370, serverAheadMs: ahead });
      const ticks = [];
      Z.positions.getAll = () => { ticks.push(clock.now() % 1000); return []; };
      await clock.advance(3000);
      assert.deepEqual(ticks, [at, at, at]);
      O.setBigTimeVisible(true);
      ticks.length = 0;
      await clock.advance(1000);
      assert.ok(ticks.length >= 4 && ticks.every((ms) => (ms - at + 1000) % 200 === 0), JSON.stringify(ticks));
    });
  }

  test('the countdown face shows the server clock\'s remaining time', async () => {
    const { doc, clock } = setup();
    await clock.advance(1000);                       // 12:00:01 on the server
    assert.equal(doc.querySelector('#chartCountdownFace .cf-clock').textContent, '04:59');
    assert.equal(doc.querySelector('#chartCountdownFace .cf-tf').textContent, 'M5');
  });
});

describe('the record', () => {
  test('toggles paint their toolbar buttons and save; close and the period rail save too', () => {
    const { O, doc, stored, win } = setup();
    const btn = doc.getElementById('btnOverlayCountdown');
    assert.equal(btn.getAttribute('aria-pressed'), 'true');
    O.toggleCountdown();
    assert.equal(O.isCountdownVisible(), false);
    assert.equal(doc.getElementById('chartCountdownFloat').hidden, true);
    assert.deepEqual([btn.getAttribute('aria-pressed'), btn.classList.contains('active')], ['false', false]);
    assert.equal(stored().countdownVisible, false);
    assert.equal(win.localStorage.getItem('zolt-countdown-fui'), '05');

    doc.querySelector('#chartPnlFloat [data-ctl="close"]').click();
    assert.equal(doc.getElementById('chartPnlFloat').hidden, true);
    assert.equal(stored().pnlVisible, false);

    O.setPeriodPnlVisible(true);
    doc.querySelector('#chartPeriodPnlFace [data-span="week"]').click();
    assert.equal(stored().periodSpan, 'week');
    assert.equal(doc.querySelector('#chartPeriodPnlFace .pf-label').textContent, '本周盈亏');
    assert.deepEqual([doc.getElementById('chartPeriodPnlFloat').style.left, doc.getElementById('chartPeriodPnlFloat').style.top], ['16px', '72px']);
  });

  test('a pop-out shows the stored floats and never writes them', () => {
    const { O, stored, doc } = setup({ popout: true, storage: { [KEY]: JSON.stringify({ version: 6, rangeVisible: false }) } });
    assert.equal(O.isRangeVisible(), false);
    O.toggleRange();
    O.setPriceVisible(true);
    assert.equal(doc.getElementById('chartRangeFloat').hidden, false);
    assert.deepEqual(stored(), { version: 6, rangeVisible: false });
  });

  test('the snapshot is the stored record when there is one, else a complete one of the display', () => {
    const none = setup();
    const s = none.O.snapshotRecord();
    assert.equal(s.version, 6);
    assert.equal(s.countdown.style, '05');
    const kept = setup({ storage: { [KEY]: JSON.stringify({ version: 6, priceVisible: true, price: { left: '10px', top: '20px' } }) } });
    const k = kept.O.snapshotRecord();
    assert.deepEqual([k.priceVisible, k.price.left, k.price.top, k.countdownVisible], [true, '10px', '20px', true]);
  });
});

describe('the clamp', () => {
  // Each float gets a drawn box from its style place and a log of size reads and place writes: a
  // read after a write makes the browser lay the page out again, once per float.
  function instrument(doc) {
    const log = [];
    const box = doc.getElementById('chartContainer');
    const boxAt = (el) => ({ left: parseFloat(el.style.left) || 0, top: parseFloat(el.style.top) || 0 });
    box.getBoundingClientRect = () => { log.push('read'); return { left: 0, top: 0, right: 1000, bottom: 600, width: 1000, height: 600 }; };
    for (const el of box.querySelectorAll('.chart-ovl-float, [id$="Float"]')) {
      const style = el.style;
      const proxy = new Proxy(style, {
        get: (t, k) => (typeof t[k] === 'function' ? t[k].bind(t) : t[k]),
        set: (t, k, v) => { if (k === 'left' || k === 'top') log.push('write'); t[k] = v; return true; },
      });
      Object.defineProperty(el, 'style', { get: () => proxy });
      Object.defineProperty(el, 'offsetWidth', { get: () => { log.push('read'); return 120; } });
      Object.defineProperty(el, 'offsetHeight', { get: () => { log.push('read'); return 40; } });
      el.getBoundingClientRect = () => {
        log.push('read');
        const { left, top } = boxAt(el);
        return { left, top, width: 120, height: 40, right: left + 120, bottom: top + 40 };
      };
    }
    return log;
  }

  test('reads every size first, then moves the floats out of the plot back in, once', async () => {
    const { O, doc, clock } = setup({ storage: { [KEY]: JSON.stringify({
      version: 6, rangeVisible: true, pnlZoom: 1, rangeZoom: 1, pnl: { left: '2000px', top: '900px' }, range: { left: '5px', top: '560px' },
    }) } });
    await clock.advance(1000);
    const log = instrument(doc);
    O.clampAllToPlot();
    const pnl = doc.getElementById('chartPnlFloat'), range = doc.getElementById('chartRangeFloat');
    // The chart's soft limits: left 2..900, top 2..500.
    assert.deepEqual([pnl.style.left, pnl.style.top, range.style.left, range.style.top], ['880px', '500px', '5px', '500px']);
    const firstWrite = log.indexOf('write');
    assert.ok(firstWrite > 0, 'a float was moved');
    assert.equal(log.lastIndexOf('read') < firstWrite, true, `no size read after a float moved: ${log.join(' ')}`);
    log.length = 0;
    O.clampAllToPlot();
    assert.deepEqual(log.filter((x) => x === 'write'), [], 'floats already inside are not written again');
  });
});
