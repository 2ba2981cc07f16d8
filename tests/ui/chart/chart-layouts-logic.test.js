// Display layouts over plain data: the writes of applying one (in order, each neighbour's other
// settings kept), the store with its built-ins, names that are property names of plain objects,
// the list order, captures and the save dialog's first name.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');

const L = loadScripts(['js/chart/chart-layouts-logic.js']).layoutsLogic;
const plain = (v) => JSON.parse(JSON.stringify(v));
const writes = (layout, stored) => plain(L.applyWrites(layout, stored)).map(([k, v]) => [k, v.startsWith('{') ? JSON.parse(v) : v]);
const builtin = (id) => plain(L.builtins().find((b) => b.id === id));

describe('applying a layout writes', () => {
  const userLines = JSON.stringify({ enabled: false, buyColor: '#123456', sellColor: '#abcdef', showLabel: false, pendEnabled: false });
  const userSignals = JSON.stringify({ pinbarOn: true, fractalOn: false, arrows: { hammer: true }, radius: 3 });

  test('SMC_Style over a trader\'s own settings: every key in order; the signals keep their other fields, the position lines get the layout\'s record', () => {
    assert.deepEqual(writes(builtin('SMC_Style'), { signals: userSignals, posLines: userLines }), [
      ['zolt_chart_overlays_v6', { version: 6, priceVisible: true, countdownVisible: true, pnlVisible: true, rangeVisible: true, priceFontSize: 180, rangeZoom: 1.5, countdown: null, pnl: null, range: null, price: null }],
      ['zolt:chartQuoteBoardVisible', '0'],
      ['zolt_chart_inds_smc_ict_v2', { smcOn: true, ictOn: false, sdOn: false }],
      ['zolt_chart_signals_v1', { pinbarOn: false, fractalOn: false, arrows: { hammer: true }, radius: 3 }],
      ['zolt_chart_sessions_v1', { enabled: true, showLabels: true, showDividers: true }],
      // The trader's own colours and label switch do not survive: the record is the layout's.
      ['zolt_position_lines_v1', { enabled: true, buyColor: '#26a69a', sellColor: '#ffb300', showLabel: true }],
      ['zolt_chart_datawin_v1', { enabled: false }],
      ['zolt_ea_chart_widgets_layer_visible_v1', '0'],
    ]);
  });

  test('nothing stored, or stored text that is not a record: the signals get just the switches, the lines the layout\'s record', () => {
    for (const bad of [null, '', 'not json', '[1,2]', '"text"', 'null']) {
      const w = Object.fromEntries(writes(builtin('PinBar_Style'), { signals: bad, posLines: bad }));
      assert.deepEqual(w.zolt_position_lines_v1, { enabled: true, buyColor: '#26a69a', sellColor: '#ffb300', showLabel: true }, String(bad));
      assert.deepEqual(w.zolt_chart_signals_v1, { pinbarOn: true, fractalOn: true }, String(bad));
    }
  });

  test('a user layout\'s own floats record and switches are written as they are', () => {
    const mine = { id: 'mine', name: 'mine', quote: true, datawin: true, zea: true, ict: true, posLines: false, overlays: { version: 6, priceVisible: false, price: { left: '42%', top: '38%' } } };
    const w = Object.fromEntries(writes(mine, {}));
    assert.deepEqual(w.zolt_chart_overlays_v6, mine.overlays);
    assert.deepEqual([w['zolt:chartQuoteBoardVisible'], w.zolt_ea_chart_widgets_layer_visible_v1], ['1', '1']);
    assert.deepEqual([w.zolt_chart_inds_smc_ict_v2, w.zolt_chart_datawin_v1, w.zolt_position_lines_v1], [{ smcOn: false, ictOn: true, sdOn: false }, { enabled: true }, { enabled: false, buyColor: '#26a69a', sellColor: '#ffb300', showLabel: true }]);
  });
});

describe('the store', () => {
  test('an empty, broken or foreign store reads as the three built-ins, to be written back', () => {
    for (const text of [null, '', '{', '[]', '{"version":1,"presets":[]}']) {
      const { map, filled } = L.readStore(text);
      assert.deepEqual(plain(Object.keys(map).sort()), ['PinBar_Style', 'SD_Style', 'SMC_Style'], String(text));
      assert.equal(filled, true);
    }
  });

  test('built-ins written into the store at start when missing; a readable store read later is taken as it stands', () => {
    const onlyMine = L.storeText(Object.assign(Object.create(null), { mine: L.capture({ sd: true }, 'mine', '', 1), bad: 5 }));
    const cases = [
      // [store, options, ids, filled]
      [onlyMine, undefined, ['mine'], false],
      [onlyMine, { fillMissing: false }, ['mine'], false],
      [onlyMine, { fillMissing: true }, ['PinBar_Style', 'SD_Style', 'SMC_Style', 'mine'], true],
      ['{"version":1,"presets":{}}', undefined, [], false],
      ['{"presets":{"x":5}}', undefined, [], false],
    ];
    for (const [text, options, ids, filled] of cases) {
      const got = L.readStore(text, options);
      assert.deepEqual([plain(Object.keys(got.map).sort()), got.filled], [ids, filled], `${text} ${JSON.stringify(options)}`);
    }
  });

  test('"__proto__" and "constructor" are ordinary names: stored, read back, listed and deleted', () => {
    const { map } = L.readStore(null);
    for (const name of ['__proto__', 'constructor']) {
      L.put(map, L.capture({ smc: true }, name, '', 1));
    }
    const again = L.readStore(L.storeText(map));
    assert.equal(again.filled, false);
    assert.deepEqual(plain(L.list(again.map, 'en').map((l) => [l.id, l.builtin, l.smc])).slice(3),
      [['__proto__', false, true], ['constructor', false, true]]);
    assert.equal(L.get(again.map, '__proto__').name, '__proto__');
    assert.equal(L.get(again.map, 'toString'), null, 'inherited names are not layouts');
    assert.equal(L.remove(again.map, '__proto__'), true);
    assert.equal(L.has(again.map, '__proto__'), false);
    assert.equal(({}).smc, undefined, 'no object gained a field');
    assert.equal(Object.getPrototypeOf(again.map), null);
  });

  test('built-ins cannot be deleted until a layout saved under their name replaces them; after deleting it, the built-in is written back at the next start', () => {
    const { map } = L.readStore(null);
    assert.equal(L.remove(map, 'SMC_Style'), false);
    assert.equal(L.remove(map, 'nope'), false);
    L.put(map, L.capture({ sd: true }, 'SMC_Style', 'mine', 1));
    assert.deepEqual(plain([L.get(map, 'SMC_Style').builtin, L.get(map, 'SMC_Style').sd, L.get(map, 'SMC_Style').smc]), [false, true, false]);
    assert.equal(L.remove(map, 'SMC_Style'), true);
    const later = L.readStore(L.storeText(map));
    assert.deepEqual([later.filled, L.has(later.map, 'SMC_Style')], [false, false], 'not back before the next start');
    const next = L.readStore(L.storeText(map), { fillMissing: true });
    assert.deepEqual(plain([next.filled, L.get(next.map, 'SMC_Style').builtin, L.get(next.map, 'SMC_Style').smc]), [true, true, true]);
  });

  test('the list: built-ins first, then the user\'s, each by name in the locale\'s collation', () => {
    const { map } = L.readStore(null);
    for (const name of ['beta', 'Alpha', '__proto__', 'Zeta']) L.put(map, L.capture({}, name, '', 1));
    assert.deepEqual(plain(L.list(map, 'en').map((l) => l.name)), ['PinBar_Style', 'SD_Style', 'SMC_Style', '__proto__', 'Alpha', 'beta', 'Zeta']);
  });
});

describe('capture', () => {
  test('names, descriptions and the present switches', () => {
    const floats = { version: 6, priceVisible: true, priceFontSize: 180 };
    const c = plain(L.capture({ overlays: floats, quote: true, pinbar: true, posLines: undefined }, '  ', '', 1766150000123));
    assert.deepEqual([c.id, c.name, c.desc, c.builtin], ['Custom_1766150000123', 'Custom_1766150000123', '用户自定义方案', false]);
    assert.deepEqual([c.quote, c.pinbar, c.fractal, c.posLines, c.overlays], [true, true, false, true, floats]);
    const long = plain(L.capture({}, 'x'.repeat(40), 'd'.repeat(80), 1));
    assert.deepEqual([long.name.length, long.desc.length], [30, 60]);
    assert.equal(L.capture({}, '<img src=x>', '', 1).name, '<img src=x>', 'kept as the text typed');
  });

  test('without a stored floats record: the one read from the elements, at font size 180 and range zoom 1.5', () => {
    const fromElements = { version: 6, priceVisible: false, rangeVisible: true, priceFontSize: 72, rangeZoom: 2.25, price: { left: '10%', top: '20%', fontSize: 72 }, range: { left: '40px', top: '50px' } };
    const got = plain(L.elementOverlays(fromElements));
    assert.deepEqual(got, { ...fromElements, priceFontSize: 180, rangeZoom: 1.5, price: { left: '10%', top: '20%', fontSize: 180 } });
    assert.equal(fromElements.priceFontSize, 72, 'the module\'s own record is not changed');
  });

  test('the save dialog starts from "Custom_" and the local date without slashes', () => {
    assert.equal(L.defaultName(new Date(2026, 11, 19, 9, 30), 'zh-CN'), 'Custom_20261219');
  });
});
