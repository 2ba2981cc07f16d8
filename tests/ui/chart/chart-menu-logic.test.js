// The chart menu over plain data: where the menu and its fly-outs go, which release of the right
// button counts as a choice, the clock's time panel, and the entries a page's modules give.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');

const M = loadScripts(['js/chart/chart-menu-logic.js']).ctxMenuLogic;
const plain = (v) => JSON.parse(JSON.stringify(v));
const pp = (...args) => plain(M.placePanel(...args));

describe('placement', () => {
  test('the menu sits at the pointer, moved left or up to stay 8 px inside the window', () => {
    const cases = [
      // x, y, w, h, window w, h -> left, top
      [[100, 120, 200, 300, 1000, 800], { left: 100, top: 120 }],
      [[950, 120, 200, 300, 1000, 800], { left: 792, top: 120 }],
      [[100, 700, 200, 300, 1000, 800], { left: 100, top: 492 }],
      [[2, 3, 200, 300, 1000, 800], { left: 8, top: 8 }],
      [[500, 500, 200, 900, 1000, 800], { left: 500, top: 8 }],    // taller than the window: its top stays in
    ];
    for (const [args, want] of cases) assert.deepEqual(plain(M.placeMenu(...args)), want, JSON.stringify(args));
  });

  test('a fly-out opens 6 px right of its entry, flips to its left at the right edge and moves up at the bottom', () => {
    const entry = { left: 300, right: 500, top: 200 };
    assert.deepEqual(pp(entry, 150, 200, 1000, 800), { left: 506, top: 200 });
    assert.deepEqual(pp(entry, 600, 200, 1000, 800), { left: 8, top: 200 }, 'flipped, kept inside');
    assert.deepEqual(pp({ left: 700, right: 900, top: 200 }, 150, 200, 1000, 800), { left: 544, top: 200 });
    assert.deepEqual(pp({ ...entry, top: 700 }, 150, 200, 1000, 800), { left: 506, top: 592 });
    assert.deepEqual(pp({ ...entry, top: 2 }, 150, 200, 1000, 800), { left: 506, top: 8 });
  });
});

describe('the release that opened the menu', () => {
  test('within 280 ms and 6 px of the opening it chooses nothing', () => {
    const opened = { at: 1000, x: 400, y: 300 };
    const cases = [
      // ms after opening, dx, dy -> ignored
      [0, 0, 0, true], [279, 6, 0, true], [100, 4, 4, true],
      [280, 0, 0, false], [100, 5, 5, false], [100, 0, -7, false],
    ];
    for (const [dt, dx, dy, want] of cases) assert.equal(M.isOpeningRelease(opened, 1000 + dt, 400 + dx, 300 + dy), want, `${dt} ms, ${dx},${dy}`);
    assert.equal(M.isOpeningRelease(null, 1000, 400, 300), false, 'no menu, no rule');
  });

  test('a left press outside closes it only from 250 ms on', () => {
    assert.equal(M.closesOnOutsidePress({ at: 1000 }, 1249), false);
    assert.equal(M.closesOnOutsidePress({ at: 1000 }, 1250), true);
  });
});

test('the time panel: a mode already shown hides the clock, another mode shows it in that mode', () => {
  const cases = [
    [[false, 'market', 'market'], { visible: true, mode: 'market' }],
    [[true, 'market', 'market'], { visible: false, mode: 'market' }],
    [[true, 'market', 'local'], { visible: true, mode: 'local' }],
    [[false, 'local', 'market'], { visible: true, mode: 'market' }],
  ];
  for (const [args, want] of cases) assert.deepEqual(plain(M.clockChoice(...args)), want, JSON.stringify(args));
});

describe('entries', () => {
  const everything = {
    timeframe: 'h1', countdown: true, range: false, pnl: true, risk: false, exit: false, assist: true, barStats: false,
    bigPrice: true, bigPnl: false, periodPnl: false, bigEquity: false, bigTime: true, bigTimeMode: 'local',
    quote: true, toolbar: true, dock: false, posLines: true, openLines: { M5: true }, grid: true,
    hasIndList: true, hasSettings: true, hasPosSettings: true,
  };
  const ids = (list) => plain(list.map((e) => e.id || e.kind));

  test('with every module present, in the menu\'s order with the present state checked', () => {
    const list = M.entries(everything);
    assert.deepEqual(ids(list), ['reload', 'realtime', 'tf', 'sep', 'heading', 'countdown', 'range', 'pnl', 'risk', 'exit', 'assist', 'barStats', 'sep',
      'big', 'sep', 'quote', 'toolbar', 'dock', 'sep', 'posLines', 'open', 'grid', 'sep', 'indList', 'style', 'posSettings']);
    assert.deepEqual(plain(M.findEntry(list, 'tf').items.filter((e) => e.checked).map((e) => e.label)), ['H1']);
    assert.deepEqual(plain(M.findEntry(list, 'open').items.filter((e) => e.checked).map((e) => e.label)), ['M5']);
    const time = M.findEntry(list, 'big:time');
    assert.deepEqual(plain([time.checked, time.items.map((e) => [e.id, e.checked])]), [true, [['clock:market', false], ['clock:local', true]]]);
    assert.deepEqual([M.findEntry(list, 'dock').checked, M.findEntry(list, 'countdown').checked], [false, true]);
  });

  test('entries of absent modules are left out, with no separator doubled or at an end', () => {
    const list = M.entries({ timeframe: 'M5', toolbar: true, dock: true, grid: true, hasSettings: true });
    assert.deepEqual(ids(list), ['reload', 'realtime', 'tf', 'sep', 'heading', 'sep', 'toolbar', 'dock', 'sep', 'grid', 'sep', 'style']);
    for (let i = 1; i < list.length; i++) assert.ok(!(list[i].kind === 'sep' && list[i - 1].kind === 'sep'), `separators at ${i}`);
  });
});
