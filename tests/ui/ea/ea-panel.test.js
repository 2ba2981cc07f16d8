// The expert-advisor views: the parameter table and its reading back, the chart cards' figures,
// positions and float placement, and the strategies' drawing layer over a fake chart.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadWindow } = require('../support/load-scripts');
const { createWindow, el } = require('../support/dom');
const { createFakeClock } = require('../support/fake-clock');

const BASE = ['js/shell/i18n.js', 'js/shell/modal-utils.js', 'js/shell/drag-utils.js', 'js/shell/activity-manager.js', 'js/chart/overlay-canvas.js'];
const MINE = ['js/ea/ea-dom.js', 'js/ea/context.js', 'js/ea/chart-draw-api.js', 'js/ea/ea-params-form.js', 'js/ea/ea-chart-widgets.js'];

// A canvas context that records what was painted.
function recordingContext() {
  const calls = [];
  const rec = (name) => (...args) => calls.push([name, ...args]);
  return {
    calls,
    fills: () => calls.filter((c) => c[0] === 'fillRect').map((c) => c.slice(1)),
    strokes: () => calls.filter((c) => c[0] === 'moveTo' || c[0] === 'lineTo').map((c) => c.slice(1)),
    reset: () => { calls.length = 0; },
    setTransform() {}, clearRect() {}, fillRect: rec('fillRect'), save() {}, restore() {}, setLineDash: rec('setLineDash'),
    beginPath() {}, moveTo: rec('moveTo'), lineTo: rec('lineTo'), stroke() {},
  };
}

// A chart of bars from t=1000 on, 10 px per time unit; price p sits at y = 1000 - p (price 900 -> y 100).
function fakeChart() {
  const chart = {
    timeScale: () => ({
      timeToCoordinate: (t) => (t < 1000 ? null : (t - 1000) * 10),
      subscribeVisibleLogicalRangeChange: () => {},
    }),
    subscribeCrosshairMove: () => {},
  };
  const series = { shift: 0, priceToCoordinate(p) { return 1000 - p + this.shift; } };
  return { chart, series };
}

function env({ records = [], states = [], positions = [], connected = true, chartSymbol = 'XAUUSD' } = {}) {
  const clock = createFakeClock();
  const globals = createWindow({ clock });
  const doc = globals.document;
  const ctx = recordingContext();
  const make = doc.createElement.bind(doc);
  doc.createElement = (tag) => {
    const node = make(tag);
    if (tag === 'canvas') node.getContext = () => ctx;
    return node;
  };
  const mount = el(doc, 'div', { id: 'zoltChartMount' });
  // No layout here: the chart's size is given.
  Object.defineProperties(mount, { clientWidth: { value: 800 }, clientHeight: { value: 400 } });
  const container = el(doc, 'div', { id: 'chartContainer' }, mount);
  Object.defineProperties(container, { clientWidth: { value: 800 }, clientHeight: { value: 400 } });
  doc.body.append(container, el(doc, 'div', { id: 'eaParamsFloatOverlay' }), el(doc, 'div', { id: 'eaArcticOverlay' }));
  const { chart, series } = fakeChart();
  const calls = { stop: [], start: [], inputs: [] };
  const ZOLT = {
    chart: {
      getChart: () => chart, getCandleSeries: () => series, getSymbol: () => chartSymbol, showToast: () => {},
      getPlotInsets: () => ({ left: 0, top: 0, right: 60, bottom: 30 }),
    },
    mt: {
      isConnected: () => connected,
      getPositions: async () => ({ ok: true, data: { positions } }),
      mapBridgePositions: (r) => r.data.positions,
    },
    eaRegistry: { get: (id) => records.find((r) => r.id === id) || null, getAll: () => records, getFlagged: () => [] },
    ea: {
      getAllStates: () => states,
      stopEa: async (id, reason) => { calls.stop.push([id, reason]); },
      startEa: async (id) => { calls.start.push(id); },
      setEaInputs: (id, v) => { calls.inputs.push([id, v]); },
    },
  };
  globals.ZOLT = ZOLT;
  const win = loadWindow([...BASE, ...MINE], globals);
  return { win, Z: win.ZOLT, doc, clock, ctx, series, calls, storage: globals.localStorage };
}

const record = (id, o = {}) => ({ id, manifest: { name: id, symbol: 'XAUUSD', magic: 7, inputs: [], ...(o.manifest || {}) }, inputs: o.inputs || {}, source: 'bundled' });

// ---- parameter table

describe('parameter table', () => {
  const INPUTS = [
    { name: 'Lots', type: 'double', default: 0.01, min: 0.01, max: 5, step: 0.01, label: '手数', group: '交易' },
    { name: 'Magic', type: 'int', default: 9001 },
    { name: 'UseTrail', type: 'bool', default: true, group: '交易' },
    { name: 'Note', type: 'string', default: 'x' },
    { name: 'Mode', type: 'enum', default: 'fast', group: '其他' },
  ];

  test('groups in order of first appearance, badges, ids, editors and value precedence', () => {
    const { Z, doc } = env();
    const table = Z.eaParamsForm.renderParamsTable(INPUTS, { Lots: 0.5, Note: null }, 'p_');
    doc.body.appendChild(table);
    assert.deepEqual([...table.querySelectorAll('th')].map((th) => th.textContent), ['变量', '赋值']);
    assert.deepEqual([...table.querySelectorAll('.ea-param-group')].map((g) => g.textContent), ['【交易】', '【参数】', '【其他】']);
    // grouped order: 交易 (Lots, UseTrail), 参数 (Magic, Note), 其他 (Mode)
    const rows = [...table.querySelectorAll('.ea-param-row')];
    assert.deepEqual(rows.map((r) => r.querySelector('input').id), ['p_Lots', 'p_UseTrail', 'p_Magic', 'p_Note', 'p_Mode']);
    assert.deepEqual(rows.map((r) => r.querySelector('.ea-param-badge').textContent), ['1.2', '0/1', '123', 'ab', 'ab']);
    assert.deepEqual(rows.map((r) => r.querySelector('.ea-param-badge').title), ['小数', '开关', '整数', '文本', '文本']);
    assert.deepEqual(rows.map((r) => r.classList.contains('is-alt')), [false, true, false, true, false]);
    assert.deepEqual(rows.map((r) => r.querySelector('label').textContent), ['手数', 'UseTrail', 'Magic', 'Note', 'Mode']);
    const lots = doc.getElementById('p_Lots');
    assert.deepEqual([lots.type, lots.value, lots.getAttribute('min'), lots.getAttribute('max'), lots.getAttribute('step')], ['number', '0.5', '0.01', '5', '0.01']);
    assert.equal(doc.getElementById('p_Note').value, 'x', 'a null value falls back to the default');
    assert.equal(doc.getElementById('p_Mode').type, 'text', 'enum is edited as text');
    assert.equal(doc.getElementById('p_UseTrail').type, 'checkbox');
    assert.equal(Z.eaParamsForm.renderParamsTable([{ name: 'A' }], {}).querySelector('input').id, 'eaParam_A', 'default prefix');
  });

  test('a check box is ticked for true, 1, "1" and "true" only', () => {
    const { Z } = env();
    const cases = [[true, true], [1, true], ['1', true], ['true', true], [false, false], [0, false], ['0', false], ['yes', false], ['', false]];
    for (const [value, ticked] of cases) {
      const table = Z.eaParamsForm.renderParamsTable([{ name: 'B', type: 'bool' }], { B: value });
      assert.equal(table.querySelector('input').checked, ticked, JSON.stringify(value));
    }
  });

  test('reading back: bool as 1 or 0, int and double parsed, text kept', () => {
    const { Z, doc } = env();
    const box = el(doc, 'div');
    box.appendChild(Z.eaParamsForm.renderParamsTable([...INPUTS, { name: 'Repeat', type: 'int', default: 2 }], {}, 'q_'));
    doc.body.appendChild(box);
    doc.getElementById('q_Lots').value = '0.25';
    doc.getElementById('q_Repeat').value = '12.7';
    doc.getElementById('q_UseTrail').checked = false;
    doc.getElementById('q_Note').value = '<b>hi</b>';
    const out = Z.eaParamsForm.collectParamsFrom(box);
    assert.deepEqual({ ...out }, { Lots: 0.25, UseTrail: 0, Magic: 9001, Note: '<b>hi</b>', Mode: 'fast', Repeat: 12 });
    doc.getElementById('q_UseTrail').checked = true;
    assert.equal(Z.eaParamsForm.collectParamsFrom(box).UseTrail, 1);
  });

  test('the Magic field is read whole or kept as typed, never cut down to another number', () => {
    const { Z, doc } = env();
    const box = el(doc, 'div');
    box.appendChild(Z.eaParamsForm.renderParamsTable(INPUTS, {}, 'm_'));
    doc.body.appendChild(box);
    const cases = [
      // typed, read back
      ['92002', 92002], [' 7 ', 7], ['-5', -5], ['0', 0],
      ['12.7', '12.7'], ['1e3', '1e3'],
    ];
    for (const [typed, want] of cases) {
      doc.getElementById('m_Magic').value = typed;
      assert.equal(Z.eaParamsForm.collectParamsFrom(box).Magic, want, JSON.stringify(typed));
    }
    doc.getElementById('m_Magic').value = '';
    assert.ok(Number.isNaN(Z.eaParamsForm.collectParamsFrom(box).Magic), 'a cleared field reads as NaN');
  });
});

// ---- chart cards: pure figures

describe('chart card figures', () => {
  test('symbol match: case, byte-order marks, suffixes and empty sides', () => {
    const { Z } = env();
    const cases = [
      ['XAUUSD', 'xauusd', true], ['\uFEFFXAUUSD ', 'XAUUSD', true], ['XAUUSD.m', 'XAUUSD', true], ['XAUUSD', 'XAUUSDm', true],
      ['XAU/USD', 'XAUUSD.pro', true], ['', 'EURUSD', true], ['EURUSD', 'XAUUSD', false], ['EURUSD', 'USDJPY', false],
    ];
    for (const [a, b, want] of cases) assert.equal(Z.eaChartWidgets.symbolsMatch(a, b), want, `${a} ~ ${b}`);
  });

  test('statistics count only the magic and symbol of the plug-in, per side', () => {
    const { Z } = env();
    const positions = [
      { symbol: 'XAUUSD.m', type: 'buy', volume: 0.1, profit: 12.345, magic: 7 },
      { symbol: 'XAUUSD', type: 'buy', volume: 0.2, profit: -2, magic: 7 },
      { symbol: 'XAUUSD', type: 'sell', volume: 0.05, profit: 1, magic: 7 },
      { symbol: 'XAUUSD', type: 'buy', volume: 1, profit: 100, magic: 8 },
      { symbol: 'EURUSD', type: 'buy', volume: 1, profit: 100, magic: 7 },
    ];
    const s = Z.eaChartWidgets.cardStats(positions, 7, 'XAUUSD');
    assert.deepEqual(JSON.parse(JSON.stringify(s)), {
      long: { count: 2, lots: 0.3, profit: 10.35 }, short: { count: 1, lots: 0.05, profit: 1 }, total: 11.35, netLots: 0.25,
    });
  });

  test('magic: the Magic input, else the context, else the manifest, else 0', () => {
    const { Z } = env();
    const m = Z.eaChartWidgets.magicOf;
    assert.equal(m({ inputs: { Magic: '11' }, manifest: { magic: 3 } }, { ctx: { magic: 5 } }), 11);
    assert.equal(m({ inputs: {}, manifest: { magic: 3 } }, { ctx: { magic: 5 } }), 5);
    assert.equal(m({ inputs: { Magic: 'abc' }, manifest: { magic: 3 } }, null), 3);
    assert.equal(m({ inputs: {}, manifest: {} }, null), 0);
  });

  test('default card positions stack upwards from the chart bottom, never above 100 px', () => {
    const { Z } = env();
    const cases = [[0, 600, 480], [1, 600, 404], [0, 0, 400], [5, 600, 100], [0, 200, 100]];
    for (const [index, h, top] of cases) assert.deepEqual({ ...Z.eaChartWidgets.defaultCardPosition(index, h) }, { left: 14, top }, `${index}@${h}`);
  });

  test('parameter float placement near the click, else at 28 % / 22 %, kept 12 px inside', () => {
    const { Z } = env();
    const win = { w: 1600, h: 900 };
    const size = { w: 420, h: 360 };
    const cases = [
      [{ x: 500, y: 300 }, { left: 420, top: 280 }],
      [{ x: 10, y: 5 }, { left: 12, top: 12 }],
      [{ x: 1590, y: 890 }, { left: 1060, top: 528 }],   // window less the float and the margin
      [null, { left: 448, top: 198 }],
    ];
    for (const [point, want] of cases) assert.deepEqual({ ...Z.eaChartWidgets.floatPlacement(point, win, size) }, want, JSON.stringify(point));
    assert.deepEqual({ ...Z.eaChartWidgets.clampFloatSize({ w: 100, h: 100 }, win) }, { w: 380, h: 320 });
    assert.deepEqual({ ...Z.eaChartWidgets.clampFloatSize({ w: 5000, h: 5000 }, win) }, { w: 1576, h: 876 });
  });
});

// ---- chart cards in the page

describe('chart cards', () => {
  test('two plug-ins of the same magic and symbol show the same profit', async () => {
    const records = [record('A'), record('B', { inputs: { Magic: 7 } }), record('C', { inputs: { Magic: 9 } })];
    const positions = [{ symbol: 'XAUUSD.m', type: 'buy', volume: 0.1, profit: 5.5, magic: 7 }, { symbol: 'XAUUSD', type: 'sell', volume: 0.1, profit: -1, magic: 9 }];
    const { Z, doc, clock } = env({ records, states: records.map((r) => ({ eaId: r.id, status: 'running', ctx: {} })), positions });
    for (const r of records) Z.eaChartWidgets.attach(r.id);
    await Z.eaChartWidgets.refresh();
    await clock.flush();
    const pnl = (id) => doc.querySelector(`.ea-chart-card[data-ea-id="${id}"] .ea-card-pnl`);
    assert.deepEqual(['A', 'B', 'C'].map((id) => pnl(id).textContent), ['+5.50', '+5.50', '-1.00']);
    assert.ok(pnl('A').classList.contains('is-pos') && pnl('C').classList.contains('is-neg'));
  });

  test('a card closed by the user stays closed until the plug-in starts again; closing stops a running plug-in', async () => {
    const records = [record('A')];
    const states = [{ eaId: 'A', status: 'running', ctx: {} }];
    const e1 = env({ records, states });
    const W = e1.Z.eaChartWidgets;
    assert.equal(W.attach('A'), true);
    W.close('A');
    assert.deepEqual(e1.calls.stop, [['A', 0]]);
    assert.equal(W.attach('A'), false);
    assert.deepEqual([...W.listAttachedIds()], []);

    // A restart keeps the closed list; the start-up pass skips it, a start brings the card back.
    const e2 = env({ records, states });
    e2.storage.setItem('zolt_ea_chart_widgets_detached_v1', e1.storage.getItem('zolt_ea_chart_widgets_detached_v1'));
    await e2.clock.advance(1600);
    assert.equal(e2.Z.eaChartWidgets.isAttached('A'), false);
    e2.win.dispatchEvent(new e2.win.CustomEvent('zolt:ea-started', { detail: { eaId: 'A' } }));
    assert.equal(e2.Z.eaChartWidgets.isAttached('A'), true);
  });

  test('attaching while the layer is hidden keeps it hidden; new cards stack at the default positions', () => {
    const records = [record('A'), record('B')];
    const { Z, doc } = env({ records, states: [] });
    Z.eaChartWidgets.setLayerVisible(false);
    Z.eaChartWidgets.attach('A');
    Z.eaChartWidgets.attach('B');
    const layer = doc.getElementById('chartEaWidgetsLayer');
    assert.equal(layer.hidden, true);
    const cards = [...layer.querySelectorAll('.ea-chart-card')];
    assert.deepEqual(cards.map((c) => [c.style.left, c.style.top]), [['14px', '280px'], ['14px', '204px']]);
    assert.equal(Z.eaChartWidgets.attach('nope'), false, 'no card for an unknown plug-in');
  });

  test('the parameter float saves its form (bool as 1/0), says so for 1.6 s, and offers stop only while running', async () => {
    const records = [record('A', { manifest: { name: 'Alpha', inputs: [{ name: 'On', type: 'bool', default: 1 }, { name: 'Lots', type: 'double', default: 0.1 }] } })];
    const { Z, doc, clock, calls } = env({ records, states: [{ eaId: 'A', status: 'idle', ctx: { magic: 5, symbol: 'XAUUSD' } }] });
    Z.eaChartWidgets.openParams('A', { clientX: 500, clientY: 300 });
    const panel = doc.getElementById('eaParamsFloat');
    assert.deepEqual([panel.style.left, panel.style.top], ['420px', '280px']);
    assert.equal(panel.querySelector('.ea-params-float-sub').textContent, 'Magic 5 · XAUUSD');
    assert.deepEqual([...panel.querySelectorAll('.ea-btn')].map((b) => !!b.disabled), [false, false, true], 'save, start, stop');
    doc.getElementById('eaChartParam_On').checked = false;
    doc.getElementById('eaChartParam_Lots').value = '0.3';
    panel.querySelectorAll('.ea-btn')[0].click();
    assert.deepEqual(JSON.parse(JSON.stringify(calls.inputs)), [['A', { On: 0, Lots: 0.3 }]]);
    const toast = panel.querySelector('.ea-params-float-toast');
    assert.equal(toast.hidden, false);
    assert.equal(panel.querySelectorAll('.ea-btn')[0].textContent, '已保存');
    await clock.advance(1599);
    assert.equal(toast.hidden, false);
    await clock.advance(1);
    assert.equal(toast.hidden, true);
    assert.equal(panel.querySelectorAll('.ea-btn')[0].textContent, '保存参数');
  });
});

// ---- drawing layer

describe('drawing layer', () => {
  const PLOT = { left: 0, top: 0, width: 740, height: 370 };

  test('zone and line geometry', () => {
    const { Z } = env();
    const D = Z.eaChartDraw;
    assert.deepEqual({ ...D.plotRect({ w: 800, h: 400 }, { left: 0, top: 0, right: 60, bottom: 30 }) }, PLOT);
    assert.deepEqual({ ...D.plotRect({ w: 800, h: 400 }, null) }, { left: 0, top: 0, width: 744, height: 374 });
    const zone = { t0: 1, t1: 2, top: 1, bottom: 0 };
    const cases = [
      [zone, { x0: 100, x1: 300, yTop: 50, yBottom: 80 }, { x: 100, y: 50, w: 200, h: 30 }],
      [zone, { x0: 300, x1: 100, yTop: 80, yBottom: 50 }, { x: 100, y: 50, w: 200, h: 30 }],
      [zone, { x0: 100, x1: 100.5, yTop: 50, yBottom: 50.2 }, { x: 100, y: 50, w: 2, h: 1 }],
      [zone, { x0: null, x1: 300, yTop: 50, yBottom: 80 }, { x: 0, y: 50, w: 740, h: 30 }],         // start before the loaded bars
      [{ ...zone, fullWidth: true }, { x0: 100, x1: 300, yTop: 50, yBottom: 80 }, { x: 0, y: 50, w: 740, h: 30 }],
      [{ top: 1, bottom: 0 }, { x0: null, x1: null, yTop: 50, yBottom: 80 }, { x: 0, y: 50, w: 740, h: 30 }],
    ];
    for (const [z, c, want] of cases) assert.deepEqual({ ...D.zoneRect(z, c, PLOT) }, want, JSON.stringify([z, c]));
    assert.equal(D.zoneRect(zone, { x0: 1, x1: 2, yTop: null, yBottom: 5 }, PLOT), null, 'no price coordinate: nothing');
    assert.deepEqual({ ...D.lineSegment({ t0: 1, t1: 2 }, { x0: 300, x1: 100, y: 40 }, PLOT) }, { x0: 100, x1: 300, y: 40 });
    assert.deepEqual({ ...D.lineSegment({ t0: 1 }, { x0: 300, x1: null, y: 40 }, PLOT) }, { x0: 0, x1: 740, y: 40 });
    assert.deepEqual({ ...D.lineSegment({ t0: 1, t1: 2, fullWidth: true }, { x0: 1, x1: 2, y: 40 }, PLOT) }, { x0: 0, x1: 740, y: 40 });
  });

  test('a zone starting before the loaded bars is painted as a full-width band', async () => {
    const { Z, ctx, clock } = env();
    Z.eaChartDraw.createChartApi('A').setDrawing({ zones: [{ t0: 500, t1: 1010, top: 900, bottom: 880, fill: 'red' }, { t0: 1001, t1: 1005, top: 900, bottom: 880 }] });
    await clock.advance(20);
    assert.deepEqual(ctx.fills(), [[0, 100, 740, 20], [10, 100, 40, 20]]);
  });

  test('two plug-ins draw together; stopping one removes only its layer; clearing the last hides the canvas', async () => {
    const { Z, win, doc, ctx, clock } = env();
    const a = Z.eaChartDraw.createChartApi('A');
    const b = Z.eaChartDraw.createChartApi('B');
    assert.equal(a.setDrawing({ zones: [{ fullWidth: true, top: 900, bottom: 890 }] }), true);
    assert.equal(b.setDrawing({ hlines: [{ fullWidth: true, price: 850, dashed: true }] }), true);
    await clock.advance(20);
    const canvas = doc.getElementById('chartEaDrawLayer');
    assert.equal(canvas.hidden, false);
    assert.equal(canvas.parentNode, doc.getElementById('chartContainer'));
    assert.deepEqual(ctx.fills(), [[0, 100, 740, 10]]);
    assert.deepEqual(ctx.strokes(), [[0, 150], [740, 150]]);

    ctx.reset();
    win.dispatchEvent(new win.CustomEvent('zolt:ea-stopped', { detail: { eaId: 'A', reason: 0 } }));
    await clock.advance(20);
    assert.deepEqual([...Z.eaChartDraw.layerIds()], ['B']);
    assert.deepEqual(ctx.fills(), []);
    assert.deepEqual(ctx.strokes(), [[0, 150], [740, 150]]);
    assert.equal(canvas.hidden, false);

    assert.equal(b.clear(), true);
    await clock.advance(20);
    assert.equal(canvas.hidden, true);
  });

  test('a dragged price scale is noticed by the probe and redrawn', async () => {
    const { Z, ctx, clock, series } = env();
    Z.eaChartDraw.setLayer('A', { zones: [{ fullWidth: true, top: 900, bottom: 890 }] });
    await clock.advance(20);
    ctx.reset();
    series.shift = 30;                    // the chart moved its prices without telling anyone
    await clock.advance(150);
    assert.deepEqual(ctx.fills(), [[0, 130, 740, 10]]);
    ctx.reset();
    await clock.advance(500);
    assert.deepEqual(ctx.fills(), [], 'no drift, no drawing');
  });
});

// ---- management window

describe('management window', () => {
  function panelEnv({ startError = null } = {}) {
    const records = [
      record('A', { manifest: { name: 'Alpha <i>', version: '1.0.0', description: 'desc', inputs: [{ name: 'On', type: 'bool', default: true }, { name: 'N', type: 'int', default: 3 }] } }),
      record('B', { manifest: { name: 'Beta', version: '2.0.0' } }),
    ];
    const e = env({ records, states: [{ eaId: 'A', status: 'running' }, { eaId: 'B', status: 'idle' }] });
    const order = [];
    const alerts = [];
    let railView = null;
    const Z = e.win.ZOLT;
    e.win.alert = (text) => alerts.push(text);
    e.doc.body.appendChild(el(e.doc, 'div', { id: 'eaPanelModal' }));
    Z.rail = { registerView: (v) => { railView = v; } };
    Z.eaLog = { getEntries: () => [], formatTime: () => '10:00:00' };
    Z.eaToolboxLog = { render: () => order.push('log-tab') };
    Z.eaToolboxProcess = { render: () => order.push('process-tab') };
    Z.eaRegistry.getFlagged = () => [{ id: 'A', basePath: 'experts/A', reason: '与内置策略 ID 冲突，已忽略' }];
    Z.ea.refresh = async () => {
      order.push('refresh:' + e.doc.querySelectorAll('.ea-plugin-card').length);
      e.win.ZOLT.ea.getAllStates = () => [{ eaId: 'A', status: 'idle' }, { eaId: 'B', status: 'idle' }];
    };
    Z.ea.startEa = async (id) => { order.push('start:' + id); if (startError) throw new Error(startError); };
    Z.ea.setEaInputs = (id, v) => order.push('inputs:' + id + ':' + JSON.stringify(v));
    Z.eaChartWidgets = { ...Z.eaChartWidgets, attach: (id) => order.push('attach:' + id) };
    require('../support/load-scripts').runInto(e.win, ['js/ea/ea-panel.js']);
    return { ...e, Z, order, alerts, rail: () => railView };
  }

  test('an index that cannot be read: the empty list says "HTTP 404: strategies/index.json"; a good reload clears it', async () => {
    const p = panelEnv();
    let fail = true;
    p.Z.eaRegistry.getAll = () => [];
    p.Z.ea.refresh = async () => { if (fail) throw new Error('HTTP 404: strategies/index.json'); };
    await p.Z.eaPanel.open();
    const texts = () => [...p.doc.querySelectorAll('#eaPluginList .ea-plugin-empty')].map((n) => n.textContent);
    assert.deepEqual(texts(), ['暂无 EA 插件', 'HTTP 404: strategies/index.json']);
    fail = false;
    await p.Z.eaPanel.refresh();
    assert.deepEqual(texts(), ['暂无 EA 插件']);
  });

  test('opening reloads the plug-ins before the list is drawn; names, statuses and clashes as text', async () => {
    const p = panelEnv();
    await p.Z.eaPanel.open();
    assert.equal(p.order[0], 'refresh:0', 'the runtime refresh runs before any card is shown');
    const cards = [...p.doc.querySelectorAll('#eaPluginList .ea-plugin-card')];
    assert.deepEqual(cards.map((c) => c.querySelector('.ea-plugin-name').textContent), ['Alpha <i>', 'Beta']);
    assert.deepEqual(cards.map((c) => c.querySelector('.ea-plugin-status').textContent), ['已停止', '已停止']);
    assert.ok(cards[0].classList.contains('is-selected'), 'the first plug-in is selected');
    assert.equal(p.doc.querySelector('.ea-detail-desc').textContent, 'desc · ID: A');
    assert.equal(p.doc.getElementById('eaPanelFlagged').textContent, 'A (experts/A): 与内置策略 ID 冲突，已忽略');
    assert.deepEqual([...p.Z.eaPanel.getPlugins()].map((r) => ({ ...r })), [
      { id: 'A', name: 'Alpha <i>', version: '1.0.0', symbol: 'XAUUSD', status: 'idle' },
      { id: 'B', name: 'Beta', version: '2.0.0', symbol: 'XAUUSD', status: 'idle' },
    ]);
  });

  test('start saves the form (bool as 1/0), starts and attaches the card; a failure is alerted', async () => {
    const ok = panelEnv();
    await ok.Z.eaPanel.open('A');
    ok.doc.getElementById('eaParam_On').checked = false;
    ok.doc.getElementById('eaPanelStart').click();
    await ok.clock.flush();
    assert.deepEqual(ok.order.slice(1), ['inputs:A:{"On":0,"N":3}', 'start:A', 'attach:A']);
    assert.deepEqual(ok.alerts, []);

    const bad = panelEnv({ startError: '请先登录交易账户' });
    await bad.Z.eaPanel.open('B');
    bad.doc.getElementById('eaPanelStart').click();
    await bad.clock.flush();
    assert.deepEqual(bad.alerts, ['请先登录交易账户']);
    assert.ok(!bad.order.includes('attach:B'));
  });

  test('the rail view lists the plug-ins, opens the window and hands its tabs to the process and log views', async () => {
    const p = panelEnv();
    const view = p.rail();
    assert.equal(view.id, 'ea');
    assert.deepEqual(view.plugins().map((r) => r.id), ['A', 'B']);
    view.renderTab('process');
    view.renderTab('log');
    assert.deepEqual(p.order, ['process-tab', 'log-tab']);
    await view.openPlugin('B');
    assert.ok(p.Z.modal.isVisible(p.doc.getElementById('eaPanelModal')));
    assert.equal(p.doc.querySelector('.ea-plugin-card.is-selected').dataset.eaId, 'B');
  });
});
