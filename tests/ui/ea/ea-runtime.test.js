// The strategy runtime (ZOLT.ea): starting and stopping instances, their states and events, the
// tick clock as strategies see it, the trust asked before the user's own code runs, and the rule
// that nothing trades once a stop has begun.
const test = require('node:test');
const assert = require('node:assert/strict');
const { createRig, manifest, bundledRoot } = require('./runtime-rig.js');

const A = 'com.test.ea.alpha';
const B = 'com.test.ea.beta';

// A rig whose web root holds the given manifests; strategies: eaId -> strategy object.
async function started(manifests, strategies, more = {}) {
  const rig = createRig({ files: bundledRoot(manifests), strategies, ...more });
  await rig.Z.ea.init();
  return rig;
}

const statusOf = (rig, id) => rig.Z.ea.getState(id).status;
// Values made in the vm window, as plain data of this realm.
const plain = (v) => JSON.parse(JSON.stringify(v));
// Awaits work that polls the fake clock (a stop waits for the tick in flight).
async function settle(rig, work) {
  let done = false;
  const run = Promise.resolve(work).finally(() => { done = true; });
  while (!done) await rig.clock.advance(25);
  return run;
}

// ---- starting

test('a start without a logged-in account is refused and leaves the instance idle', async () => {
  const rig = await started([manifest(A)], { [A]: {} }, { connected: false });
  await assert.rejects(rig.Z.ea.startEa(A), { message: '请先登录交易账户' });
  assert.equal(statusOf(rig, A), 'idle');
  assert.equal(rig.sandbox.made.length, 0);
});

test('an unknown id is refused by name', async () => {
  const rig = await started([manifest(A)], {});
  await assert.rejects(rig.Z.ea.startEa('com.nobody'), { message: 'EA 不存在: com.nobody' });
  assert.equal(await rig.Z.ea.stopEa('com.nobody'), null);
});

test('an unreadable plug-in index fails init and refresh with "HTTP 404: strategies/index.json", leaving no instances', async () => {
  const files = bundledRoot([manifest(A)]);
  const rig = await started([manifest(A)], { [A]: {} });
  await rig.Z.ea.startEa(A);
  const real = rig.win.fetch;
  rig.win.fetch = async (url, opts) => (String(url) === 'strategies/index.json' ? { ok: false, status: 404, text: async () => '' } : real(url, opts));
  const failed = await settle(rig, rig.Z.ea.refresh().then(() => null, (e) => e));
  assert.equal(failed && failed.message, 'HTTP 404: strategies/index.json');
  assert.equal(rig.Z.ea.getAllStates().length, 0, 'the running instance was stopped and dropped');
  assert.equal(rig.sandbox.made[0].disposed, true);
  rig.win.fetch = real;
  assert.deepEqual(plain((await rig.Z.ea.refresh()).map((s) => s.eaId)), [A], 'a readable index lists again');

  delete files['strategies/index.json'];
  const bare = createRig({ files, strategies: { [A]: {} } });
  await assert.rejects(bare.Z.ea.init(), { message: 'HTTP 404: strategies/index.json' });
  assert.equal(bare.Z.ea.getAllStates().length, 0);
});

test('a start runs OnInit, ticks at once, sends the started event and attaches the chart card', async () => {
  let inits = 0;
  let ticks = 0;
  const rig = await started([manifest(A, { timeframe: 'H1' })], { [A]: { OnInit: () => { inits++; return 0; }, OnTick: () => { ticks++; } } });
  const state = await rig.Z.ea.startEa(A);
  assert.equal(state.status, 'running');
  assert.equal(inits, 1);
  await rig.clock.flush();
  assert.equal(ticks, 1);
  assert.ok(state.startedAt > 0);
  const [ev] = rig.events.of('zolt:ea-started');
  assert.equal(ev.eaId, A);
  assert.equal(ev.ctx.timeframe, 'H1');
  assert.equal(ev.sandbox, 'inline');
  assert.deepEqual(rig.attached, [A]);
  assert.ok(rig.log.messages().includes('沙箱模式: inline'));
  // A second start of a running instance only reports it.
  await rig.Z.ea.startEa(A);
  assert.equal(inits, 1);
  assert.equal(rig.sandbox.made.length, 1);
});

test('OnInit returning INIT_FAILED ends in error and keeps the loaded sandbox; the next start reuses it', async () => {
  for (const mode of ['inline', 'worker']) {
    let inits = 0;
    let ticks = 0;
    let api = null;
    const strategy = {
      OnInit: (a) => { api = a; inits++; return inits === 1 ? 1 : 0; },
      OnTick: () => { ticks++; },
    };
    const rig = await started([manifest(A)], { [A]: strategy }, { sandboxOptions: { mode } });
    const fetched = () => rig.web.asked.filter((a) => a.url.endsWith('/strategy.js')).length;
    const modeLines = () => rig.log.messages().filter((m) => m.startsWith('沙箱模式: '));

    await assert.rejects(rig.Z.ea.startEa(A), { message: 'OnInit 返回 INIT_FAILED' }, mode);
    const failed = rig.Z.ea.getState(A);
    assert.deepEqual([failed.status, failed.lastError], ['error', 'OnInit 返回 INIT_FAILED'], mode);
    assert.ok(rig.log.entries.some((e) => e.kind === 'error' && e.msg === '启动失败: OnInit 返回 INIT_FAILED'), mode);
    assert.equal(rig.sandbox.made[0].disposed, false, `${mode}: the loaded sandbox stays`);
    await rig.clock.advance(10_000);
    assert.equal(ticks, 0, `${mode}: a failed start never ticks`);
    assert.equal(rig.events.of('zolt:ea-started').length, 0, mode);
    assert.equal((await api.trade.buy({ volume: 0.01 })).refused, true, `${mode}: the kept sandbox cannot trade in error`);

    const state = await rig.Z.ea.startEa(A);
    assert.equal(state.status, 'running', mode);
    assert.equal(inits, 2, mode);
    assert.equal(rig.sandbox.made.length, 1, `${mode}: no second sandbox`);
    assert.deepEqual(rig.sandbox.made[0].calls.filter((c) => c !== 'tick'), ['load', 'init', 'init'], mode);
    assert.equal(fetched(), 1, `${mode}: the script is fetched once`);
    assert.deepEqual(modeLines(), [`沙箱模式: ${mode}`], mode);
    await rig.clock.flush();
    assert.equal(ticks, 1, mode);
    assert.equal((await api.trade.buy({ volume: 0.01 })).ok, true, `${mode}: running, the same sandbox trades`);

    await settle(rig, rig.Z.ea.stopEa(A));
    assert.equal(rig.sandbox.made[0].disposed, true, `${mode}: a stop ends the sandbox`);
    await rig.Z.ea.startEa(A);
    assert.equal(rig.sandbox.made.length, 2, `${mode}: a start after a stop loads afresh`);
    assert.equal(fetched(), 2, mode);
  }
});

test('a sandbox kept after a failed start is ended by a stop, a remove or a refresh', async () => {
  const ways = [
    ['stop', (rig) => rig.Z.ea.stopEa(A)],
    ['remove', (rig) => rig.Z.ea.removeEa(A)],
    ['refresh', (rig) => rig.Z.ea.refresh()],
  ];
  for (const [what, end] of ways) {
    const rig = await started([manifest(A)], { [A]: { OnInit: () => 1 } });
    await assert.rejects(rig.Z.ea.startEa(A), { message: 'OnInit 返回 INIT_FAILED' });
    assert.equal(rig.sandbox.made[0].disposed, false, what);
    await settle(rig, end(rig));
    assert.equal(rig.sandbox.made[0].disposed, true, what);
  }
});

test('a sandbox that failed to load is not kept: the next start fetches and loads again', async () => {
  let loads = 0;
  const rig = createRig({
    files: bundledRoot([manifest(A)]),
    strategies: { [A]: {} },
    sandboxOptions: { holdLoad: () => { loads++; if (loads === 1) throw new Error('策略未注册 __ZOLT_EA__'); return {}; } },
  });
  await rig.Z.ea.init();
  await assert.rejects(rig.Z.ea.startEa(A), { message: '策略未注册 __ZOLT_EA__' });
  assert.equal(rig.sandbox.made[0].disposed, true);
  assert.equal((await rig.Z.ea.startEa(A)).status, 'running');
  assert.equal(rig.sandbox.made.length, 2);
});

test('a sandbox that gave up during OnInit is not kept: the next start makes a new one', async () => {
  let release = null;
  let inits = 0;
  const rig = await started([manifest(A)], { [A]: { OnInit: () => { inits++; return inits === 1 ? new Promise((r) => { release = r; }) : 0; } } });
  const first = rig.Z.ea.startEa(A);
  await rig.clock.flush();
  const sb = rig.sandbox.made[0];
  const hung = Object.assign(new Error('策略无响应（疑似死循环），已强制终止'), { code: 'EA_HUNG' });
  sb.dispose();                      // the sandbox ends itself, then reports
  sb.opts.onFatal(hung);
  await assert.rejects(first);
  assert.equal(statusOf(rig, A), 'error');
  assert.equal((await rig.Z.ea.startEa(A)).status, 'running');
  assert.equal(rig.sandbox.made.length, 2);
  assert.equal(rig.sandbox.made[1].disposed, false);
  release(0);
});

test('getInstance gives the instance itself, the same object on every call; null for an unknown id', async () => {
  const rig = await started([manifest(A)], { [A]: {} });
  const inst = rig.Z.ea.getInstance(A);
  assert.equal(rig.Z.ea.getInstance(A), inst);
  assert.equal(inst.eaId, A);
  await rig.Z.ea.startEa(A);
  assert.equal(rig.Z.ea.getInstance(A), inst);
  assert.equal(inst.status, 'running', 'the live instance, not a copy taken before the start');
  assert.equal(rig.Z.ea.getInstance('com.nobody'), null);
});

test('the magic of a start: the Magic input as the trader left it, else the manifest\'s; never 0', async () => {
  const REFUSED = 'Magic 必须是大于 0 的整数（0 是手动交易的编号），策略未启动';
  const KEEP = Symbol('untouched');
  const cases = [
    // what, manifest magic, the Magic input's default (undefined: no such input), value set, magic or null (refused)
    ['the input\'s default', 666, 92002, KEEP, 92002],
    ['the input as set', 666, 92002, 5, 5],
    ['no Magic input: the manifest\'s', 666, undefined, KEEP, 666],
    ['a blank stored as null: the manifest\'s', 666, 92002, null, 666],
    ['whole text of a text field', 666, 92002, '777', 777],
    ['a cleared number field (NaN)', 666, 92002, NaN, null],
    ['0', 666, 92002, 0, null],
    ['negative', 666, 92002, -5, null],
    ['fractional', 666, 92002, 12.5, null],
    ['fractional text', 666, 92002, '12.7', null],
    ['blank text', 666, 92002, '', null],
    ['not a number', 666, 92002, 'abc', null],
    ['a switch', 666, 92002, true, null],
    ['an input default of 0', 666, 0, KEEP, null],
    ['no magic anywhere', undefined, undefined, KEEP, null],
    ['a manifest magic of 0', 0, undefined, KEEP, null],
  ];
  for (const [what, magic, def, set, want] of cases) {
    const m = manifest(A, { magic, inputs: def === undefined ? [] : [{ name: 'Magic', type: 'int', default: def }] });
    const rig = await started([m], { [A]: { OnInit: () => 0 } });
    if (set !== KEEP) rig.Z.ea.setEaInputs(A, { Magic: set });
    if (want === null) {
      await assert.rejects(rig.Z.ea.startEa(A), { message: REFUSED }, what);
      assert.equal(statusOf(rig, A), 'idle', what);
      assert.equal(rig.Z.ea.getState(A).lastError, null, what);
      assert.equal(rig.sandbox.made.length + rig.trade.made.length + rig.web.asked.filter((x) => x.url.endsWith('.js')).length, 0,
        `${what}: nothing was loaded`);
      assert.equal(rig.events.of('zolt:ea-started').length, 0, what);
      assert.ok(rig.log.entries.some((e) => e.kind === 'warn' && e.msg === REFUSED), `${what}: the log says why`);
    } else {
      const state = await rig.Z.ea.startEa(A);
      assert.deepEqual([state.status, state.ctx.magic], ['running', want], what);
      assert.equal(rig.trade.made[0].getCtx().magic, want, `${what}: the trade sees the same magic`);
    }
  }
});

test('a refused magic holds nothing back: set to a proper one, the same instance starts', async () => {
  const m = manifest(A, { inputs: [{ name: 'Magic', type: 'int', default: 0 }] });
  const rig = await started([m], { [A]: {} });
  await assert.rejects(rig.Z.ea.startEa(A));
  rig.Z.ea.setEaInputs(A, { Magic: 31 });
  const state = await rig.Z.ea.startEa(A);
  assert.deepEqual([state.status, state.ctx.magic], ['running', 31]);
});

test('a missing library fails the start with its address', async () => {
  const m = manifest(A, { lib: 'no-such-lib' });
  const rig = await started([m], { [A]: {} });
  await assert.rejects(rig.Z.ea.startEa(A), { message: '无法加载策略库: strategies/lib/no-such-lib' });
  assert.equal(statusOf(rig, A), 'error');
});

test('a plug-in compiled for the WebAssembly core waits for the core before its script is fetched', async () => {
  let coreReady = null;
  const m = manifest(A, { compileTarget: 'wasm' });
  const rig = createRig({
    files: bundledRoot([m]),
    strategies: { [A]: {} },
    before: (Z) => { Z.eaWasm = { load: () => new Promise((resolve) => { coreReady = resolve; }) }; },
  });
  await rig.Z.ea.init();
  coreReady = null;
  const start = rig.Z.ea.startEa(A);
  await rig.clock.flush();
  const scriptAsked = () => rig.web.asked.some((a) => a.url.endsWith('/strategy.js'));
  assert.ok(coreReady, 'the core is loading');
  assert.equal(scriptAsked(), false);
  coreReady(null);
  assert.equal((await start).compileTarget, 'wasm');
  assert.equal(scriptAsked(), true);
});

// ---- the tick clock

test('the tick period comes from TickIntervalMs, at least 500 ms, 2000 ms when missing or 0', async () => {
  const cases = [
    { inputs: [{ name: 'TickIntervalMs', type: 'int', default: 100 }], period: 500 },
    { inputs: [{ name: 'TickIntervalMs', type: 'int', default: 0 }], period: 2000 },
    { inputs: [], period: 2000 },
    { inputs: [{ name: 'TickIntervalMs', type: 'int', default: 750 }], period: 750 },
  ];
  for (const { inputs, period } of cases) {
    let ticks = 0;
    const rig = await started([manifest(A, { inputs })], { [A]: { OnTick: () => { ticks++; } } });
    await rig.Z.ea.startEa(A);
    await rig.clock.advance(6000);
    assert.equal(ticks, 1 + Math.floor(6000 / period), `period ${period}`);
    await rig.Z.ea.stopEa(A);
  }
});

test('a 5 s OnTick on a 2 s period runs back to back, never twice at once', async () => {
  let open = 0;
  let most = 0;
  let done = 0;
  const strategy = {};
  const rig = await started([manifest(A)], { [A]: strategy });
  strategy.OnTick = () => new Promise((resolve) => {
    open++; most = Math.max(most, open);
    rig.win.setTimeout(() => { open--; done++; resolve(); }, 5000);
  });
  await rig.Z.ea.startEa(A);
  await rig.clock.advance(30_000);
  assert.equal(most, 1);
  assert.ok(done >= 4, `ticks completed: ${done}`);
  assert.ok(rig.Z.ea.getState(A).lastTickAt > 0);
});

test('two plug-ins started one after the other each keep their own ticks and context', async () => {
  const seen = { [A]: [], [B]: [] };
  const tick = (id) => ({ OnTick: (api) => { seen[id].push(api.ctx.symbol); } });
  const rig = await started([manifest(A, { symbol: 'eurusd' }), manifest(B)], { [A]: tick(A), [B]: tick(B) });
  await rig.Z.ea.startEa(A);
  await rig.clock.advance(3000);
  await rig.Z.ea.startEa(B);
  await rig.clock.advance(4000);
  assert.equal(statusOf(rig, A), 'running');
  assert.equal(statusOf(rig, B), 'running');
  assert.equal(seen[A].length, 1 + Math.floor(7000 / 2000));
  assert.equal(seen[B].length, 1 + Math.floor(4000 / 2000));
  assert.ok(seen[A].every((s) => s === 'EURUSD'));
  assert.ok(seen[B].every((s) => s === 'XAUUSD'));
  const ticks = rig.events.of('zolt:ea-tick');
  assert.deepEqual([...new Set(ticks.map((t) => t.eaId))].sort(), [A, B]);
});

test('a tick error is logged with its number and the next tick runs as usual', async () => {
  let n = 0;
  const rig = await started([manifest(A)], { [A]: { OnTick: () => { n++; if (n === 1) throw new Error('boom'); } } });
  await rig.Z.ea.startEa(A);
  await rig.clock.advance(2000);
  assert.equal(n, 2);
  assert.equal(statusOf(rig, A), 'running');
  const err = rig.log.entries.find((e) => e.action === 'OnTick.error');
  assert.equal(err.msg, 'OnTick #1 异常: boom');
  assert.equal(err.level, 'error');
});

// ---- stopping

test('a stop during a long tick waits at most 12 s, then ends the sandbox; the late result is ignored', async () => {
  let deinitReason = null;
  let release = null;
  const strategy = {
    OnTick: () => new Promise((resolve) => { release = resolve; }),
    OnDeinit: (api, reason) => { deinitReason = reason; },
  };
  const rig = await started([manifest(A)], { [A]: strategy });
  await rig.Z.ea.startEa(A);
  await rig.clock.flush();
  assert.ok(release, 'the first tick is running');
  let stopped = null;
  rig.Z.ea.stopEa(A).then((s) => { stopped = s; });
  await rig.clock.advance(11_000);
  assert.equal(stopped, null, 'still waiting for the tick');
  assert.equal(statusOf(rig, A), 'stopping');
  assert.equal(rig.sandbox.made[0].disposed, false);
  await rig.clock.advance(1_500);
  assert.equal(stopped.status, 'idle');
  assert.equal(deinitReason, 0);
  assert.ok(rig.sandbox.made[0].disposed);
  assert.ok(rig.log.messages().includes('OnTick 超时未结束，将继续释放沙箱'));
  assert.deepEqual(plain(rig.events.of('zolt:ea-stopped')), [{ eaId: A, reason: 0 }]);
  release();
  await rig.clock.advance(5000);
  assert.equal(rig.Z.ea.getState(A).lastTickAt, 0);
  assert.equal(rig.events.of('zolt:ea-tick').length, 0);
});

test('logging out stops every running instance with reason 2; a refresh stops them with reason 1', async () => {
  const reasons = [];
  const deinit = (id) => ({ OnDeinit: (api, reason) => { reasons.push([id, reason]); } });
  const rig = await started([manifest(A), manifest(B)], { [A]: deinit(A), [B]: deinit(B) });
  await rig.Z.ea.startEa(A);
  await rig.Z.ea.startEa(B);
  rig.win.dispatchEvent(new rig.win.CustomEvent('zolt:mt-logout', { detail: {} }));
  await rig.clock.advance(100);
  assert.deepEqual(reasons.sort(), [[A, 2], [B, 2]]);
  assert.equal(statusOf(rig, A), 'idle');
  assert.equal(statusOf(rig, B), 'idle');

  reasons.length = 0;
  await rig.Z.ea.startEa(A);
  await rig.Z.ea.startEa(B);
  const states = await rig.Z.ea.refresh();
  assert.deepEqual(reasons.sort(), [[A, 1], [B, 1]]);
  assert.deepEqual(plain(states.map((s) => s.status)), ['idle', 'idle']);
  assert.deepEqual(rig.events.of('zolt:ea-stopped').map((d) => d.reason), [2, 2, 1, 1]);
});

test('a stop while the sandbox is still loading leaves nothing running and nothing trading', async () => {
  let letLoad = null;
  const strategy = {
    OnInit: (api) => { api.trade.buy({ volume: 0.01 }); return 0; },
    OnTick: (api) => api.trade.buy({ volume: 0.01 }),
  };
  const rig = createRig({
    files: bundledRoot([manifest(A)]),
    strategies: { [A]: strategy },
    // A load that does not give way when its sandbox is ended: the stop must not wait for it.
    sandboxOptions: { holdLoad: () => new Promise((resolve) => { letLoad = () => resolve(strategy); }) },
  });
  await rig.Z.ea.init();
  const start = rig.Z.ea.startEa(A);
  await rig.clock.flush();
  assert.equal(statusOf(rig, A), 'starting');
  assert.ok(letLoad, 'the load is pending');
  const stop = rig.Z.ea.stopEa(A);
  assert.notEqual((await start).status, 'running', 'the overtaken start ends quietly');
  assert.equal((await stop).status, 'idle');
  letLoad();
  await rig.clock.advance(10_000);
  const sb = rig.sandbox.made[0];
  assert.ok(sb.disposed);
  assert.deepEqual(sb.calls, ['load']);
  assert.equal(rig.trade.orders.length, 0);
  assert.equal(rig.trade.made[0].isActive(), false);
  assert.equal(rig.events.of('zolt:ea-started').length, 0);
  assert.equal(rig.events.of('zolt:ea-stopped').length, 1);
});

test('after a stop the instance trade refuses, and a restart trades again with a fresh sandbox', async () => {
  let api = null;
  const rig = await started([manifest(A, { magic: 77 })], { [A]: { OnTick: (a) => { api = a; } } });
  await rig.Z.ea.startEa(A);
  await rig.clock.flush();
  const first = api;
  assert.equal((await first.trade.buy({ volume: 0.01 })).ok, true);
  await rig.Z.ea.stopEa(A);
  const late = await first.trade.buy({ volume: 0.01 });
  assert.equal(late.refused, true);
  assert.equal(rig.trade.orders.length, 1);

  await rig.Z.ea.startEa(A);
  await rig.clock.flush();
  assert.notEqual(api, first);
  assert.equal(rig.sandbox.made.length, 2);
  assert.equal((await api.trade.buy({ volume: 0.01 })).ok, true);
  assert.equal((await first.trade.buy({ volume: 0.01 })).refused, true, 'the old generation stays cut off');
  assert.deepEqual(plain(rig.trade.orders.map((o) => o.magic)), [77, 77]);
});

test('the sandbox giving up on a hung strategy stops the instance into error', async () => {
  let ticks = 0;
  const rig = await started([manifest(A)], { [A]: { OnTick: () => { ticks++; } } });
  await rig.Z.ea.startEa(A);
  await rig.clock.flush();
  const hung = Object.assign(new Error('策略无响应（疑似死循环），已强制终止'), { code: 'EA_HUNG' });
  rig.sandbox.made[0].opts.onFatal(hung);
  await rig.clock.flush();
  const state = rig.Z.ea.getState(A);
  assert.equal(state.status, 'error');
  assert.equal(state.lastError, hung.message);
  assert.ok(rig.sandbox.made[0].disposed);
  assert.equal(rig.events.of('zolt:ea-stopped').length, 1);
  assert.ok(rig.log.entries.some((e) => e.kind === 'error' && e.msg === hung.message));
  const before = ticks;
  await rig.clock.advance(10_000);
  assert.equal(ticks, before);
  // A second report of the same sandbox changes nothing.
  rig.sandbox.made[0].opts.onFatal(hung);
  await rig.clock.flush();
  assert.equal(rig.events.of('zolt:ea-stopped').length, 1);
});

test('removing a running plug-in stops it with reason 2 and drops the instance, not the plug-in', async () => {
  const reasons = [];
  const rig = await started([manifest(A)], { [A]: { OnDeinit: (api, r) => { reasons.push(r); } } });
  await rig.Z.ea.startEa(A);
  const removing = rig.Z.ea.removeEa(A);
  await rig.clock.advance(100);
  assert.equal(await removing, true);
  assert.deepEqual(reasons, [2]);
  assert.equal(rig.Z.ea.getState(A), null);
  assert.deepEqual(plain(rig.events.of('zolt:ea-removed')), [{ eaId: A }]);
  assert.equal(rig.Z.ea.getInstance(A).status, 'idle', 'created again from the registry on demand');
});

// ---- inputs

test('new inputs reach a running strategy at its next call and are stored', async () => {
  const seen = [];
  const m = manifest(A, { inputs: [{ name: 'Lots', type: 'double', default: 0.01 }] });
  const rig = await started([m], { [A]: { OnTick: (api) => { seen.push(api.inputs.Lots); } } });
  await rig.Z.ea.startEa(A);
  await rig.clock.flush();
  const state = rig.Z.ea.setEaInputs(A, { Lots: 0.5 });
  assert.equal(state.inputs.Lots, 0.5);
  await rig.clock.advance(2000);
  assert.deepEqual(seen, [0.01, 0.5]);
  assert.deepEqual(JSON.parse(rig.storage.getItem('zolt_ea_saved_inputs')), { [A]: { Lots: 0.5 } });
  assert.equal(rig.Z.ea.setEaInputs('com.nobody', {}), null);
});

// ---- worker sandboxes

test('a worker sandbox gets a candle snapshot at start and at most one per 1.5 s', async () => {
  const m = manifest(A, { timeframe: 'm5', inputs: [{ name: 'TickIntervalMs', type: 'int', default: 500 }] });
  const rig = await started([m], { [A]: { OnTick: () => {} } }, { sandboxOptions: { mode: 'worker' } });
  await rig.Z.ea.startEa(A);
  await rig.clock.advance(6000);
  const sb = rig.sandbox.made[0];
  assert.ok(sb.candles.length >= 4 && sb.candles.length <= 5, `snapshots: ${sb.candles.length}`);
  assert.ok(sb.candles.every((c) => c.key === 'XAUUSD|M5' && c.count === 300));
  assert.ok(rig.rates.every((r) => r.count === 300));
});

test('the timer is registered when the strategy uses one, and runs once it sets a period', async () => {
  const cases = [
    { label: 'worker text calling OnTime', mode: 'worker', code: 'self.__ZOLT_EA__ = { OnTick(api) { OnTime (api); } };', timer: true },
    { label: 'worker text without a timer', mode: 'worker', code: 'self.__ZOLT_EA__ = { OnTick() {} }; // OnTimeless', timer: false },
    { label: 'inline object with OnTimer', mode: 'inline', strategy: { OnTimer: () => {} }, timer: true },
    { label: 'TimerSec input above 0', mode: 'worker', code: 'x', inputs: [{ name: 'TimerSec', type: 'int', default: 3 }], timer: true },
  ];
  for (const c of cases) {
    let timerCalls = 0;
    const strategy = {
      ...(c.strategy || {}),
      OnInit: (api) => { api.scheduler.setTimerSeconds(1); return 0; },
      OnTick: (api) => { api.scheduler.setTimerSeconds(1); },
      OnTime: () => { timerCalls++; },
    };
    if (c.strategy && !c.strategy.OnTime) delete strategy.OnTime;
    if (c.strategy) strategy.OnTimer = () => { timerCalls++; };
    const m = manifest(A, { inputs: c.inputs || [] });
    const files = bundledRoot([m], () => c.code || 'self.__ZOLT_EA__ = {};');
    const rig = createRig({ files, strategies: { [A]: strategy }, sandboxOptions: { mode: c.mode } });
    await rig.Z.ea.init();
    await rig.Z.ea.startEa(A);
    await rig.clock.advance(3500);
    const registered = rig.log.messages().includes('注册 OnTime 定时器');
    assert.equal(registered, c.timer, c.label);
    assert.equal(timerCalls > 0, c.timer, `${c.label}: timer calls ${timerCalls}`);
    await rig.Z.ea.stopEa(A);
  }
});

// ---- the user's own plug-ins

function desktopRig({ sha = 'aa11', confirm = () => true } = {}) {
  const m = manifest('com.user.mine', { name: '我的策略' });
  const reply = { id: m.id, basePath: 'Mine', manifest: m, code: 'self.__ZOLT_EA__ = {};', sha256: sha };
  const rig = createRig({
    files: bundledRoot([]),
    desktop: true,
    confirm,
    strategies: { [m.id]: {} },
    sandboxOptions: { mode: 'worker' },
    native: {
      ea_list_plugins: () => ({ strategiesDir: '/x', plugins: [{ id: m.id, basePath: 'Mine', manifest: m, origin: 'user' }] }),
      ea_read_plugin: () => ({ ...reply }),
    },
  });
  return { rig, id: m.id, reply };
}

test('a plug-in of the user folder asks for trust once per code hash', async () => {
  const { rig, id, reply } = desktopRig();
  await rig.Z.ea.init();
  await rig.Z.ea.startEa(id);
  assert.deepEqual(rig.confirms, ['将运行本机策略目录中的「我的策略」（com.user.mine）。它会在隔离的 Worker 中运行，并可以用本账户下单。确认信任并启动？']);
  assert.equal(rig.sandbox.made[0].program.urls, null);
  assert.equal(rig.sandbox.made[0].opts.source, 'desktop');
  await settle(rig, rig.Z.ea.stopEa(id));
  await rig.Z.ea.startEa(id);
  assert.equal(rig.confirms.length, 1, 'the same code is trusted');
  await settle(rig, rig.Z.ea.stopEa(id));
  reply.sha256 = 'bb22';
  rig.win.ZOLT.mt.invoke = async (cmd) => (cmd === 'ea_read_plugin' ? { ...reply, sha256: 'bb22' } : null);
  await rig.Z.ea.startEa(id);
  assert.equal(rig.confirms.length, 2, 'changed code asks again');
  assert.deepEqual(JSON.parse(rig.storage.getItem('zolt_ea_trusted_v1')), { [id]: 'bb22' });
});

test('refusing trust fails the start before any sandbox exists', async () => {
  const { rig, id } = desktopRig({ confirm: () => false });
  await rig.Z.ea.init();
  await assert.rejects(rig.Z.ea.startEa(id), { message: '未确认信任本机策略，已取消启动' });
  assert.equal(statusOf(rig, id), 'error');
  assert.equal(rig.sandbox.made.length, 0);
  assert.equal(rig.storage.getItem('zolt_ea_trusted_v1'), null);
});

// ---- wired to the real neighbours: log, guarded trade over the bridge double, interface, sandbox

const vm = require('node:vm');
const { exists } = require('./runtime-rig.js');

const NEIGHBOURS = ['js/bridge/fields.js', 'js/bridge/wall-clock.js', 'js/bridge/price-terms.js', 'js/trading/open-guard.js',
  'js/trading/order-hold.js', 'js/trading/platform-time.js', 'js/ea/log.js', 'js/ea/time-api.js', 'js/ea/formulas.js',
  'js/ea/trade-api.js', 'js/ea/api-bridge.js', 'js/ea/sandbox.js'];
const WORKER_SCRIPT = 'js/ea/ea-worker.js';
const missingNeighbours = () => [...NEIGHBOURS, WORKER_SCRIPT].filter((f) => !exists(f))
  .concat(require('node:fs').existsSync(require('node:path').join(__dirname, 'bridge-double.js')) ? [] : ['tests/ui/ea/bridge-double.js']);
const BASE = 'http://zolt.test/index.html';

// One strategy for every wired case, steered by its Mode input; it records what it saw on the
// global object of wherever it runs.
const WIRED_CODE = `(function (g) {
  g.__ZOLT_EA__ = {
    OnInit(api) {
      g.__inits = (g.__inits || 0) + 1;
      g.__seen = { ticks: 0, results: [] };
      return api.inputs.Mode === 'fail-first-init' && g.__inits === 1 ? 1 : 0;
    },
    async OnTick(api) {
      g.__seen.ticks++;
      const mode = api.inputs.Mode;
      try {
        if (mode === 'buy-once' && g.__seen.ticks === 1) g.__seen.results.push(await api.trade.buy({ volume: 0.01 }));
        if (mode === 'slow-buy') {
          await new Promise((r) => setTimeout(r, 3000));
          g.__seen.results.push(await api.trade.buy({ volume: 0.01 }));
        }
      } catch (e) { g.__seen.results.push({ threw: String(e && e.message) }); }
    },
  };
})(typeof self !== 'undefined' ? self : window);`;

function wiredRig({ mode, sandbox = 'inline', watchdogMs } = {}) {
  const { createBridgeDouble } = require('./bridge-double.js');
  const { createWorkerClass } = require('./fake-worker.js');
  const { UI_ROOT } = require('../support/load-scripts.js');
  const m = manifest('com.test.ea.wired', {
    magic: 4242, sandbox,
    inputs: [{ name: 'Mode', type: 'string', default: mode }, { name: 'TickIntervalMs', type: 'int', default: 1000 }],
  });
  const files = bundledRoot([m], () => WIRED_CODE);
  let double = null;
  let workers = null;
  const quiet = { ...console, log() {}, info() {}, debug() {}, warn() {} };
  const rig = createRig({
    files,
    globals: { URL, console: quiet },
    before: (Z, win, { web, clock }) => {
      double = createBridgeDouble({ clock, accountId: 'MT5:ZoltSim-Demo:5001001' });
      Z.mt = Object.assign(Object.create(double.mt), { isDesktop: () => false });
      Z.chart = { getSymbol: () => 'XAUUSD', getTimeframe: () => 'M15', getBid: () => 0, getAsk: () => 0 };
      Z.history = { noteClosed: () => true };
      Z.positions = { getAll: () => double.book.map((p) => ({ ...p })), syncFromMt: async () => true };
      Z.systemLog = { push() {} };
      Z.i18n = { dateLocale: () => 'zh-CN' };
      win.self = win;
      win.document = {
        baseURI: BASE,
        readyState: 'loading',
        addEventListener() {},
        createElement: () => ({ src: '', remove() {} }),
        head: {
          appendChild(el) {
            setImmediate(() => {
              const code = web.get(el.src);
              if (code === undefined) { el.onerror?.(); return; }
              vm.runInContext(code, win, { filename: el.src });
              el.onload?.();
            });
            return el;
          },
        },
      };
      const made = createWorkerClass({ uiRoot: UI_ROOT, globals: { Date: clock.Date, setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout, setInterval: clock.setInterval, clearInterval: clock.clearInterval } });
      workers = made.workers;
      win.Worker = made.Worker;
    },
    scripts: NEIGHBOURS,
  });
  if (watchdogMs) {
    const real = rig.Z.eaSandbox;
    rig.Z.eaSandbox = { ...real, createSandbox: (p, o) => real.createSandbox(p, { ...o, watchdogMs, pingEveryMs: Math.min(200, watchdogMs / 2) }) };
  }
  return { rig, double, workers: () => workers, id: m.id, seen: () => rig.win.__seen };
}

// Advances the fake clock in small steps (worker messages cross on the real event loop).
async function run(rig, ms, step = 50) {
  for (let t = 0; t < ms; t += step) await rig.clock.advance(step);
}

test('wired: an inline strategy orders once through the guarded trade with its own magic, and restarts', async (t) => {
  const gaps = missingNeighbours();
  if (gaps.length) return t.skip(`neighbours not there yet: ${gaps.join(', ')}`);
  const { rig, double, id, seen } = wiredRig({ mode: 'buy-once' });
  await rig.Z.ea.init();
  const state = await rig.Z.ea.startEa(id);
  assert.equal(state.status, 'running');
  assert.equal(state.sandbox, 'inline');
  await run(rig, 500);
  assert.equal(double.orders.length, 1);
  assert.equal(seen().results[0].ok, true);
  assert.equal(Number(double.orders[0].magic), 4242);
  await settle(rig, rig.Z.ea.stopEa(id));
  assert.equal(statusOf(rig, id), 'idle');
  const entries = rig.Z.eaLog.getEntries();
  assert.ok(entries.some((e) => e.msg === '沙箱模式: inline' && e.channel === 'print'));
  assert.ok(entries.some((e) => e.action === 'started' && e.msg === 'EA 调度已启动'));
  assert.ok(entries.some((e) => e.action === 'stopped' && e.msg === 'EA 已停止'));

  await rig.Z.ea.startEa(id);
  await run(rig, 300);
  assert.equal(statusOf(rig, id), 'running');
  assert.equal(double.orders.length, 2, 'the restarted strategy orders again, once');
  assert.equal(seen().results[0].ok, true);
  await settle(rig, rig.Z.ea.stopEa(id));
});

test('wired: a buy the strategy makes after its stop began is refused and never reaches the broker', async (t) => {
  const gaps = missingNeighbours();
  if (gaps.length) return t.skip(`neighbours not there yet: ${gaps.join(', ')}`);
  const { rig, double, id, seen } = wiredRig({ mode: 'slow-buy' });
  await rig.Z.ea.init();
  await rig.Z.ea.startEa(id);
  await run(rig, 1000);
  const stopping = rig.Z.ea.stopEa(id);
  await run(rig, 4000);
  await settle(rig, stopping);
  assert.equal(statusOf(rig, id), 'idle');
  await run(rig, 5000);
  assert.equal(double.orders.length, 0);
  const [late] = seen().results;
  assert.deepEqual(plain(late), { ok: false, error: '策略正在停止，已拒绝下单', refused: true });
});

test('wired: a worker strategy whose thread stops answering is ended by the watchdog and the instance shows the error', async (t) => {
  const gaps = missingNeighbours();
  if (gaps.length) return t.skip(`neighbours not there yet: ${gaps.join(', ')}`);
  const { rig, id, workers } = wiredRig({ mode: 'idle', sandbox: 'worker', watchdogMs: 1000 });
  await rig.Z.ea.init();
  const starting = rig.Z.ea.startEa(id);
  await settle(rig, starting);
  assert.equal(statusOf(rig, id), 'running');
  assert.equal(rig.Z.ea.getState(id).sandbox, 'worker');
  const [worker] = workers();
  worker.freeze();
  await run(rig, 5000);
  const state = rig.Z.ea.getState(id);
  assert.equal(state.status, 'error');
  assert.equal(state.lastError, '策略无响应（疑似死循环），已强制终止');
  assert.equal(worker.terminated, true);
  assert.equal(rig.events.of('zolt:ea-stopped').length, 1);
});

test('wired: a worker strategy failing its first OnInit starts on the second try in the same worker, loaded once', async (t) => {
  const gaps = missingNeighbours();
  if (gaps.length) return t.skip(`neighbours not there yet: ${gaps.join(', ')}`);
  const { rig, id, workers } = wiredRig({ mode: 'fail-first-init', sandbox: 'worker' });
  await rig.Z.ea.init();
  const first = await settle(rig, rig.Z.ea.startEa(id).then(() => null, (e) => e));
  assert.equal(first && first.message, 'OnInit 返回 INIT_FAILED');
  assert.equal(statusOf(rig, id), 'error');
  const state = await settle(rig, rig.Z.ea.startEa(id));
  assert.equal(state.status, 'running');
  assert.equal(workers().length, 1, 'one worker for both tries');
  const [worker] = workers();
  assert.equal(worker.terminated, false);
  assert.equal(worker.sent.filter((m) => m.type === 'load').length, 1, 'the script is loaded once');
  assert.equal(worker.sent.filter((m) => m.type === 'init').length, 2);
  assert.equal(rig.web.asked.filter((a) => a.url.endsWith('/strategy.js')).length, 1, 'and fetched once');
  const entries = rig.Z.eaLog.getEntries();
  assert.deepEqual(plain(entries.filter((e) => String(e.msg).startsWith('沙箱模式: ')).map((e) => e.msg)), ['沙箱模式: worker']);
  await settle(rig, rig.Z.ea.stopEa(id));
  assert.equal(worker.terminated, true, 'a stop ends the worker');
});
