// The per-window memory of the chart tools: save and restore per window id, the one-time move of
// the tools' state into the first window, empty state for a new window, forget, per-account
// documents, the 800 ms save of touched state, malformed documents and a full local storage.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');
const { createWindow } = require('../support/dom');
const { createFakeClock } = require('../support/fake-clock');
const { quotaStorage } = require('../support/chart-docs-storage');

const plain = (v) => JSON.parse(JSON.stringify(v));
const KEY = (id) => 'zolt_window_scope_v1:' + id;

// A page whose tools are two modules holding a value each; `account` is the bridge client's.
function page({ storage = quotaStorage(), account = '', active = 'w4' } = {}) {
  const clock = createFakeClock();
  const win = createWindow({ clock });
  Object.defineProperty(win, 'localStorage', { value: storage, configurable: true });
  const ZOLT = loadScripts(['js/chart/workspace.js', 'js/chart/local-docs.js', 'js/chart/window-scope.js'], win);
  ZOLT.mt = { getAccountId: () => account };
  ZOLT.chartWindows = { getActiveWindowId: () => active };
  const tools = { fibo: 'none', smc: 'off' };
  const applied = [];
  const S = ZOLT.windowScope;
  const add = () => {
    S.register('fibo', () => ({ v: tools.fibo }), (snap) => { applied.push(['fibo', plain(snap)]); tools.fibo = snap ? snap.v : 'none'; });
    S.register('smc', () => ({ v: tools.smc }), (snap) => { applied.push(['smc', plain(snap)]); tools.smc = snap ? snap.v : 'off'; });
  };
  return { ZOLT, S, tools, applied, add, clock, storage, win };
}

test('switching windows keeps each window\'s tools; the first restore moves the old state in, later new windows start empty', async () => {
  const p = page({ account: 'A' });
  p.add();
  await p.clock.advance(1);                        // start: bind A, restore the active window
  assert.equal(p.S.accountId(), 'A');
  assert.equal(p.S.currentKey, 'w4');
  assert.deepEqual(p.applied, [], 'the first restore applies nothing: the present state moves into w4');
  assert.deepEqual(p.storage.json(KEY('A')).byId.w4, { fibo: { v: 'none' }, smc: { v: 'off' } });
  assert.equal(p.storage.json(KEY('A')).migrated, true);

  p.tools.fibo = 'drawn';
  p.S.restore('w1');                               // w4 saved first; w1 is new: every tool resets
  assert.deepEqual(p.applied, [['fibo', null], ['smc', null]]);
  assert.deepEqual(p.storage.json(KEY('A')).byId.w4.fibo, { v: 'drawn' });
  assert.equal(p.tools.fibo, 'none');

  p.tools.smc = 'on';
  p.applied.length = 0;
  p.S.restore('w4');
  assert.deepEqual(p.applied, [['fibo', { v: 'drawn' }], ['smc', { v: 'off' }]]);
  assert.equal(p.storage.json(KEY('A')).byId.w1.smc.v, 'on');

  p.applied.length = 0;
  p.S.restore('w4');                               // already applied: nothing happens
  assert.deepEqual(p.applied, []);
});

test('apply runs with isApplying true; touch then marks dirty and the 800 ms round saves; a throwing module is skipped', async () => {
  const p = page({ account: 'A' });
  const seen = [];
  p.S.register('bad', () => { throw new Error('capture broke'); }, () => { throw new Error('apply broke'); });
  p.S.register('probe', () => ({ n: seen.length }), () => { seen.push(p.S.isApplying()); p.S.touch(); });
  await p.clock.advance(1);
  p.S.restore('w1');
  p.S.restore('w4');
  assert.deepEqual(seen, [true, true], 'apply sees isApplying; its own touch is ignored');
  const lines = p.win.console.lines.filter((l) => l.level === 'warn').map((l) => l.text.split(' ').slice(0, 2).join(' '));
  assert.ok(lines.includes('[window-scope] capture') && lines.includes('[window-scope] apply'));
  const before = p.storage.json(KEY('A')).at.w4;
  await p.clock.advance(1000);
  assert.equal(p.storage.json(KEY('A')).at.w4, before, 'nothing touched, nothing saved');
  p.S.touch();
  await p.clock.advance(800);
  assert.ok(p.storage.json(KEY('A')).at.w4 > before, 'a touched window is saved within 800 ms');
  const saved = p.storage.json(KEY('A')).at.w4;
  await p.clock.advance(5);
  p.S.touch();
  p.win.dispatchEvent(new p.win.Event('pagehide'));
  assert.ok(p.storage.json(KEY('A')).at.w4 > saved, 'a change just before the page leaves is saved as it leaves');
});

test('forget drops a window; accounts keep separate documents; keys that are not window ids are refused and dropped', async () => {
  const stored = { [KEY('B')]: JSON.stringify({ migrated: true, byId: { w2: { fibo: { v: 'b-fibo' } }, '<img>': { fibo: 1 }, w3: 'junk' } }) };
  const p = page({ account: 'A', storage: quotaStorage(stored) });
  p.add();
  await p.clock.advance(1);
  p.S.restore('w1');
  p.S.forget('w1');
  assert.equal(p.S.currentKey, null);
  assert.deepEqual(Object.keys(p.storage.json(KEY('A')).byId), ['w4']);

  p.S.bindAccount('B');
  assert.deepEqual(Object.keys(p.storage.json(KEY('B')).byId).sort(), ['<img>', 'w2', 'w3'], 'read, not rewritten');
  p.S.restore('w2');
  assert.equal(p.tools.fibo, 'b-fibo');
  p.S.save('w2');
  assert.deepEqual(Object.keys(p.storage.json(KEY('B')).byId), ['w2'], 'the bad keys are gone once B is written');
  for (const bad of ['', 'x1', 'w', '__proto__', 'w1 ']) {
    assert.equal(p.S.save(bad), false, JSON.stringify(bad));
    p.S.restore(bad);
    assert.equal(p.S.currentKey, 'w2');
  }
  assert.equal(p.S.bindAccount(''), false);
});

test('a malformed document counts as absent', async () => {
  for (const text of ['{', '[]', '"x"', 'null', JSON.stringify({ byId: [] })]) {
    const p = page({ account: 'A', storage: quotaStorage({ [KEY('A')]: text }) });
    p.add();
    p.tools.fibo = 'kept';
    await p.clock.advance(1);
    assert.equal(p.tools.fibo, 'kept', `${text}: the first restore keeps the tools' state`);
    assert.deepEqual(p.storage.json(KEY('A')).byId.w4.fibo, { v: 'kept' });
  }
});

test('a full storage is ignored: no toast, other accounts\' documents stay, every window\'s tools stay in memory', async () => {
  const big = 'x'.repeat(400);
  const other = (at) => JSON.stringify({ migrated: true, byId: { w1: { fibo: { v: big } } }, savedAt: at });
  const initial = { [KEY('old')]: other(1), 'zolt_chart_windows_v1:old': JSON.stringify({ activeId: 'w1', windows: [], savedAt: 1 }) };
  const storage = quotaStorage(initial, 1900);
  const p = page({ account: 'A', storage });
  const toasts = [];
  p.ZOLT.chart = { showToast: (t) => toasts.push(t) };
  p.S.register('fibo', () => ({ v: p.tools.fibo }), (snap) => { p.tools.fibo = snap ? snap.v : 'none'; });
  await p.clock.advance(1);
  for (const id of ['w1', 'w2', 'w3']) {
    p.tools.fibo = id + big;
    p.S.restore(id);
    await p.clock.advance(10);
  }
  p.S.save('w3');
  assert.deepEqual(storage.keys().sort(), [...Object.keys(initial), KEY('A')].sort());
  for (const key of Object.keys(initial)) assert.equal(storage.getItem(key), initial[key], key + ' is untouched');
  assert.deepEqual(toasts, []);
  // Each window gets back the tools it was left with, also those the storage could not take.
  for (const [id, v] of [['w4', 'w1' + big], ['w1', 'w2' + big], ['w2', 'w3' + big]]) {
    p.S.restore(id);
    assert.equal(p.tools.fibo, v, id);
  }
});
