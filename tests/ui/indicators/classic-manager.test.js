// The classic indicator manager without a document: switches and their toasts, the retired
// session switch, what is stored, and when the chart's refreshes build (a forming bar at most
// once per 2.5 s; new bars, a recreated chart and a changed set at once).
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadWindow } = require('../support/load-scripts');
const { createFakeClock } = require('../support/fake-clock');

const STORE_KEY = 'zolt_chart_inds_classic_v2';

function memoryStorage(init = {}) {
  const data = new Map(Object.entries(init));
  return { getItem: (k) => (data.has(k) ? data.get(k) : null), setItem: (k, v) => data.set(k, String(v)), removeItem: (k) => data.delete(k) };
}

// The manager with fakes of the chart, the worker client, the drawing and the window scope.
function setup(stored = {}) {
  const clock = createFakeClock();
  const localStorage = memoryStorage(stored);
  const win = loadWindow(['js/indicators/classic-manager-logic.js', 'js/indicators/classic-manager.js'], {
    localStorage, setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout, Date: clock.Date,
    CustomEvent: class { constructor(type, o) { this.type = type; this.detail = o && o.detail; } },
    dispatchEvent: () => true,
  });
  const ZOLT = win.ZOLT;
  const log = { toasts: [], prepared: [], drawn: [], touched: 0 };
  let bars = Array.from({ length: 50 }, (_, i) => ({ time: 60 * (i + 1), open: 1, high: 2, low: 0.5, close: 1.5 }));
  let chart = { id: 1 };
  ZOLT.chart = { getCandles: () => bars.slice(), getVolumes: () => [], getChart: () => chart, showToast: (t) => log.toasts.push(t) };
  ZOLT.indicatorWorker = {
    planTasks: (state) => state.instances.map((i) => i.key),
    prepareBuild: async (b, v, plan) => { log.prepared.push({ at: clock.now(), n: b.length, plan }); return true; },
    makeCachedCore: () => ({}),
    buildInputs: () => ({}),
    resetBuilds: () => {},
    perf: () => ({}),
  };
  ZOLT.classicRender = {
    build: ({ state }) => { log.drawn.push(state); return { groups: [], created: 0, markers: 0 }; },
    bind: () => {}, clear: () => {}, removeGroup: () => {}, syncChrome: () => {}, redrawOverlay: () => {},
  };
  ZOLT.windowScope = { touch: () => { log.touched += 1; } };
  const stored_ = () => JSON.parse(localStorage.getItem(STORE_KEY));
  return {
    M: ZOLT.classicIndicators, clock, log, stored: stored_,
    setBars: (next) => { bars = next; }, bars: () => bars,
    recreateChart: () => { chart = { id: chart.id + 1 }; },
  };
}

describe('switches', () => {
  test('a single key flips with its toast; unknown keys do nothing; every change is stored and the scope told', async () => {
    const { M, log, stored } = setup();
    assert.equal(M.menuClick('PIVOT'), true);
    assert.equal(M.menuClick('PIVOT'), false);
    assert.deepEqual(log.toasts, ['已加载 枢轴/前日高低', '已移除 枢轴/前日高低']);
    assert.equal(M.menuClick('NOPE'), false);
    assert.equal(M.set('NOPE', true), false);
    assert.equal(M.set('CAMARILLA', true), true);
    assert.equal(stored().active.CAMARILLA, true);
    assert.equal(log.touched, 3);
  });

  test('the retired session switch never goes on, by any road', () => {
    const { M, log } = setup({ [STORE_KEY]: JSON.stringify({ active: { SESSION: true }, instances: [] }) });
    assert.equal(M.isOn('SESSION'), false);
    assert.equal(M.set('SESSION', true), false);
    assert.equal(M.toggle('SESSION'), false);
    assert.equal(M.openSettings('SESSION'), false);
    assert.equal(M.menuClick('SESSION'), false, 'without the session layer the entry does nothing');
    assert.equal(M.getActive().SESSION, false);
    assert.deepEqual([log.toasts, log.touched], [[], 0], 'nothing changed, nothing said');
  });

  test('removing an instance and the next one: the number is not reused', () => {
    const { M, log, stored } = setup({ [STORE_KEY]: JSON.stringify({
      instances: [{ id: 'BOLL#1', key: 'BOLL' }, { id: 'BOLL#2', key: 'BOLL' }], instSeq: { BOLL: 2 } }) });
    assert.equal(M.removeInstance('BOLL#2'), true);
    assert.equal(M.removeInstance('BOLL#2'), false);
    assert.equal(log.toasts.at(-1), '已移除 BOLL 布林带 BOLL #2');
    assert.deepEqual(stored().instances.map((i) => i.id), ['BOLL#1']);
    assert.equal(stored().instSeq.BOLL, 2);
  });
});

describe('builds', () => {
  const lastBar = (bars, close) => [...bars.slice(0, -1), { ...bars.at(-1), close }];

  test('a forming bar builds at most once per 2.5 s, its last state included', async () => {
    const { M, clock, log, setBars, bars } = setup({ [STORE_KEY]: JSON.stringify({ instances: [{ id: 'RSI#1', key: 'RSI' }] }) });
    M.refresh();
    await clock.flush();
    assert.equal(log.prepared.length, 1);
    for (let i = 1; i <= 10; i++) {        // a tick every 400 ms for 4 s
      setBars(lastBar(bars(), 1.5 + i / 100));
      M.refresh();
      await clock.advance(400);
    }
    await clock.advance(2500);
    const at = log.prepared.map((p) => p.at);
    for (let i = 1; i < at.length; i++) assert.ok(at[i] - at[i - 1] >= 2500, `${at[i] - at[i - 1]} ms`);
    assert.equal(at.length, 3, String(at));
    assert.equal(log.drawn.length, 3);
  });

  test('a new bar, a recreated chart or a changed set builds at once', async () => {
    const { M, clock, log, setBars, bars, recreateChart } = setup({ [STORE_KEY]: JSON.stringify({ instances: [{ id: 'RSI#1', key: 'RSI' }] }) });
    M.refresh();
    await clock.flush();
    setBars([...bars(), { time: 60 * 51, open: 1, high: 1, low: 1, close: 1 }]);
    M.refresh();
    await clock.flush();
    recreateChart();
    M.refresh();
    await clock.flush();
    M.set('PIVOT', true);
    await clock.flush();
    assert.equal(log.prepared.length, 4);
    assert.deepEqual(log.prepared.map((p) => p.n), [50, 51, 51, 51]);
    assert.equal(log.drawn.at(-1).active.PIVOT, true);
  });
});
