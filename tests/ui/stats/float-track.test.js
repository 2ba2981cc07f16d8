// The floating extremes: the largest floating loss and profit of each period stay recorded after the
// positions recover, a new period starts at 0, a position without a commission still counts, and
// each account keeps its own record across binds.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadWindow, runInto } = require('../support/load-scripts');

function memoryStorage() {
  const m = new Map();
  return { getItem: (k) => (m.has(k) ? m.get(k) : null), setItem: (k, v) => m.set(k, String(v)), removeItem: (k) => m.delete(k), keys: () => [...m.keys()] };
}

function tracker() {
  const world = { accountId: 'MT5:Sim:1', connected: true, positions: [], snapshot: { balance: 1000, equity: 1000, profit: 0 }, display: '2026-12-18 10:00:00' };
  const events = [];
  const win = loadWindow(['js/bridge/fields.js', 'js/bridge/wall-clock.js', 'js/trading/history-rows.js', 'js/stats/stats-engine.js'], {
    localStorage: memoryStorage(),
    CustomEvent: class { constructor(type, init) { this.type = type; this.detail = init && init.detail; } },
    dispatchEvent: (ev) => { events.push(ev); return true; },
  });
  win.ZOLT.define('mt', [], () => ({
    isConnected: () => world.connected,
    getActiveAccount: () => (world.connected ? { accountId: world.accountId } : null),
    getAccountId: () => world.accountId,
  }));
  win.ZOLT.define('mtClock', [], () => ({ nowMs: () => null }));
  win.ZOLT.define('positions', [], () => ({ getAll: () => world.positions.map((p) => ({ ...p })), getAccountSnapshot: () => (world.snapshot ? { ...world.snapshot } : null) }));
  win.ZOLT.define('platformTime', [], () => ({ getNow: () => (world.display ? { display: world.display } : null) }));
  runInto(win, ['js/stats/float-track.js']);
  return { T: win.ZOLT.floatTrack, world, events, storage: win.localStorage };
}
const plain = (x) => JSON.parse(JSON.stringify(x));

test("today's largest floating loss stays after the position recovers; a new day starts at 0", () => {
  const { T, world, events } = tracker();
  world.positions = [{ ticket: 1, profit: -30, swap: -2, commission: -0.5 }];
  assert.equal(T.sample(true), true);
  world.positions = [{ ticket: 1, profit: 15, swap: -2, commission: -0.5 }];
  T.sample(true);
  world.positions = [];
  world.snapshot = { balance: 1000, equity: 1000, profit: 0 };
  assert.equal(T.sample(true), false, 'a flat account changes nothing');
  assert.deepEqual(plain(T.read('day', '2026-12-18')), { maxL: -32.5, maxLR: -3.25, maxP: 12.5, maxPR: 1.25 });
  assert.deepEqual(plain(events.map((e) => [e.type, e.detail])), [['zolt:float-track', { accountId: 'MT5:Sim:1' }], ['zolt:float-track', { accountId: 'MT5:Sim:1' }]]);

  world.display = '2026-12-19 00:00:05';
  world.positions = [{ ticket: 2, profit: -4 }];
  T.sample(true);
  assert.deepEqual(plain(T.read('day', '2026-12-19')), { maxL: -4, maxLR: -0.4, maxP: 0, maxPR: 0 }, 'the new day has only its own reading');
  assert.deepEqual(plain(T.read('week', '2026-12-14')), { maxL: -32.5, maxLR: -3.25, maxP: 12.5, maxPR: 1.25 }, 'the week still holds Thursday');
  assert.deepEqual(plain(T.currentKeys()), { day: '2026-12-19', week: '2026-12-14', month: '2026-12', year: '2026' });
});

test('positions without a commission or swap keep the extremes moving; without positions the snapshot profit counts', () => {
  const { T, world } = tracker();
  const cases = [
    // [positions, snapshot profit, expected maxL of the day so far]
    [[{ profit: -10 }, { profit: -5, swap: '-1' }], 0, -16],
    [[{ profit: '-20', swap: null, commission: undefined }], 0, -20],
    [[], -25, -25],
  ];
  for (const [positions, profit, want] of cases) {
    world.positions = positions;
    world.snapshot = { balance: 0, equity: 500, profit };
    T.sample(true);
    const read = T.read('day', '2026-12-18');
    assert.equal(read.maxL, want, JSON.stringify(positions));
    assert.ok(Number.isFinite(read.maxLR), 'the ratio uses the equity when the balance is 0');
  }
  assert.equal(T.read('day', '2026-12-18').maxLR, -5);
});

test('each account keeps its own extremes; a logged-out tracker records nothing', () => {
  const { T, world, storage } = tracker();
  world.positions = [{ profit: -50 }];
  T.sample(true);
  world.accountId = 'MT5:Sim:2';
  world.positions = [{ profit: 7 }];
  T.sample(true);
  assert.equal(T.boundId(), 'MT5:Sim:2', 'a sample follows the active account');
  assert.deepEqual(plain(T.read('day', '2026-12-18')), { maxL: 0, maxLR: 0, maxP: 7, maxPR: 0.7 });
  assert.deepEqual(plain(T.read('day', '2026-12-18', 'MT5:Sim:1')), { maxL: -50, maxLR: -5, maxP: 0, maxPR: 0 });
  assert.equal(T.bind({ platform: 'mt5', server: 'Sim', login: '1' }), 'MT5:Sim:1');
  assert.equal(T.read('day', '2026-12-18').maxL, -50, 'binding again loads the stored record');
  assert.deepEqual(storage.keys().sort(), ['zolt_terminal_float_track_v1:MT5:Sim:1', 'zolt_terminal_float_track_v1:MT5:Sim:2']);
  const stored = JSON.parse(storage.getItem('zolt_terminal_float_track_v1:MT5:Sim:1'));
  assert.equal(stored.v, 1);
  assert.equal(stored.accountId, 'MT5:Sim:1');
  assert.equal(stored.keys['day:2026-12-18'].maxL, -50);

  T.unbind();
  world.connected = false;
  world.positions = [{ profit: -900 }];
  assert.equal(T.sample(true), false);
  assert.equal(T.boundId(), null);
});
