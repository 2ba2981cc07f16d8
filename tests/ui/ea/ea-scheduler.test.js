// The tick and timer clock of one strategy instance (ZOLT.eaScheduler): periods, skipped ticks
// while one is in flight, the timer armed only on the strategy's request, and the bounded wait of
// a stop.
const test = require('node:test');
const assert = require('node:assert/strict');
const { createRig } = require('./runtime-rig.js');

function rigged(options = {}) {
  const rig = createRig();
  const Log = rig.log.makeLogger('com.t', 'T');
  const ctx = rig.Z.eaContext.createContext({}, {});
  const s = rig.Z.eaScheduler.createScheduler({ ctx, eaId: 'com.t', eaName: 'T', Log, ...options });
  return { rig, s, ctx };
}

test('the tick period is at least 500 ms and 2000 ms when missing, also when changed while running', async () => {
  for (const [given, want] of [[100, 500], [0, 2000], [undefined, 2000], ['abc', 2000], [1200, 1200]]) {
    const { s } = rigged({ tickIntervalMs: given });
    assert.equal(s.getTickIntervalMs(), want, String(given));
  }
  const { rig, s } = rigged({ tickIntervalMs: 1000 });
  const at = [];
  s.setOnTick(() => { at.push(rig.clock.now()); });
  s.start();
  await rig.clock.advance(2000);
  s.setTickInterval(100);
  await rig.clock.advance(1000);
  const gaps = at.slice(1).map((t, i) => t - at[i]);
  assert.deepEqual(gaps, [1000, 1000, 500, 500]);
});

test('ticks are numbered from 1 per start, skipped while one is in flight, and end with an event', async () => {
  const { rig, s, ctx } = rigged({ tickIntervalMs: 500 });
  const numbers = [];
  let release = null;
  s.setOnTick((c, n) => { numbers.push(n); assert.equal(c, ctx); return new Promise((r) => { release = r; }); });
  s.start();
  await rig.clock.advance(1600);
  assert.deepEqual(numbers, [1], 'the in-flight tick holds the others back');
  assert.equal(s.isTickInFlight(), true);
  assert.equal(s.getLastTickAt(), 0);
  release();
  await rig.clock.advance(500);
  assert.deepEqual(numbers, [1, 2]);
  assert.ok(s.getLastTickAt() > 0);
  assert.equal(rig.events.of('zolt:ea-tick')[0].tickNo, 1);
  release();
  await rig.clock.flush();
  s.stop();
  s.start();
  await rig.clock.flush();
  assert.equal(numbers.at(-1), 1, 'numbering restarts');
  assert.ok(rig.log.messages().includes('调度器已停止'));
});

test('a tick error is logged and ticking goes on; a shutdown error after a stop is only a debug line', async () => {
  const { rig, s } = rigged({ tickIntervalMs: 500 });
  let n = 0;
  let failLate = null;
  s.setOnTick(() => {
    n++;
    if (n === 1) throw new Error('bad');
    return new Promise((resolve, reject) => { failLate = reject; });
  });
  s.start();
  await rig.clock.advance(500);
  assert.equal(n, 2);
  s.stop();
  failLate(Object.assign(new Error('Worker 已终止'), { code: 'EA_SHUTDOWN' }));
  await rig.clock.flush();
  const lines = rig.log.entries.filter((e) => e.kind === 'action').map((e) => [e.level, e.msg]);
  assert.deepEqual(JSON.parse(JSON.stringify(lines.filter(([level]) => level === 'error' || level === 'debug'))), [
    ['error', 'OnTick #1 异常: bad'],
    ['debug', 'OnTick #2 已随停止取消'],
  ]);
});

test('the timer runs only once a period is set while running, and stops with the scheduler', async () => {
  const { rig, s } = rigged({ tickIntervalMs: 60_000 });
  let fired = 0;
  s.setOnTick(() => {});
  s.setOnTimer(() => { fired++; }, 2);
  assert.equal(s.isTimerArmed(), false, 'not armed before start');
  s.start();
  await rig.clock.advance(5000);
  assert.equal(fired, 0, 'start arms the tick only');
  s.setTimerInterval(2);
  await rig.clock.advance(5000);
  assert.equal(fired, 2);
  s.setTimerInterval(0);
  assert.equal(s.getTimerSeconds(), 2, 'no period keeps the current one');
  s.setTimerInterval(0.2);
  assert.equal(s.getTimerSeconds(), 1, 'at least a second');
  s.killTimer();
  await rig.clock.advance(5000);
  assert.equal(fired, 2);
  s.setTimerInterval(1);
  s.stop();
  await rig.clock.advance(5000);
  assert.equal(fired, 2);
  assert.equal(s.isTimerArmed(), false);
  const actions = rig.log.entries.map((e) => e.action);
  assert.ok(actions.includes('EventSetTimer') && actions.includes('EventKillTimer'));
});

test('stopAndWait waits for the tick in flight, at most the time-out, then lets the stop go on', async () => {
  const { rig, s } = rigged();
  let release = null;
  s.setOnTick(() => new Promise((r) => { release = r; }));
  s.start();
  await rig.clock.flush();
  let waited = null;
  s.stopAndWait(1000).then((v) => { waited = v; });
  await rig.clock.advance(500);
  assert.equal(waited, null);
  release();
  await rig.clock.advance(50);
  assert.equal(waited, true);

  s.start();
  await rig.clock.flush();
  waited = null;
  s.stopAndWait().then((v) => { waited = v; });
  await rig.clock.advance(11_900);
  assert.equal(waited, null);
  await rig.clock.advance(200);
  assert.equal(waited, false);
  assert.ok(rig.log.messages().includes('OnTick 超时未结束，将继续释放沙箱'));
});

test('shutdown errors are told from real ones', () => {
  const { rig } = rigged();
  const benign = rig.Z.eaScheduler.isBenignShutdownError;
  const cases = [
    [Object.assign(new Error('x'), { code: 'EA_SHUTDOWN' }), true],
    [new Error('Worker 已终止'), true],
    [new Error('request ABORTED by user'), true],
    [new Error('调用已取消'), true],
    [new Error('ea_shutdown'), true],
    [Object.assign(new Error('策略无响应（疑似死循环），已强制终止'), { code: 'EA_HUNG' }), false],
    [new Error('Worker 超时: tick'), false],
    [null, false],
  ];
  for (const [err, want] of cases) assert.equal(benign(err), want, String(err && err.message));
});
