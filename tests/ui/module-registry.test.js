// The module registry: members by name, declared needs reported once, alike in a window and a
// worker-like context.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const vm = require('node:vm');
const fs = require('node:fs');
const path = require('node:path');
const { loadScripts, UI_ROOT } = require('./support/load-scripts');
const { createFakeClock } = require('./support/fake-clock');

test('a module becomes the member its factory returns, with its needs recorded', () => {
  const ZOLT = loadScripts(['js/module-registry.js']);
  const seen = [];
  ZOLT.define('alpha', ['beta'], (Z) => { seen.push(Z === ZOLT); return { hello: () => 'alpha' }; });
  assert.equal(ZOLT.alpha.hello(), 'alpha');
  assert.deepEqual(seen, [true]);
  assert.deepEqual([...ZOLT.modules.needsOf('alpha')], ['beta']);
  assert.throws(() => ZOLT.define('alpha', [], () => ({})), /defined twice/);
});

test('missing needs are reported once each, by name', () => {
  const ZOLT = loadScripts(['js/module-registry.js']);
  ZOLT.define('chart', ['mt', 'i18n'], () => ({}));
  ZOLT.define('i18n', [], () => ({}));
  const errors = [];
  const log = { error: (m) => errors.push(m) };
  // Objects from the vm context have its own prototypes: compare them as data.
  assert.deepEqual(JSON.parse(JSON.stringify(ZOLT.modules.check(log))), [{ module: 'chart', need: 'mt' }]);
  ZOLT.modules.check(log);
  assert.deepEqual(errors, ['[zolt-boot] missing module ZOLT.mt (needed by ZOLT.chart)']);
});

test('the registry loads in a worker-like context that only has self', () => {
  const context = vm.createContext({});
  context.self = context;
  vm.runInContext(fs.readFileSync(path.join(UI_ROOT, 'js/module-registry.js'), 'utf8'), context);
  context.ZOLT.define('calc', [], () => ({ twice: (x) => 2 * x }));
  assert.equal(context.ZOLT.calc.twice(21), 42);
});

test('untilBeat: the wait until the next shared beat of a period, never a beat closer than a tenth of it', () => {
  const ZOLT = loadScripts(['js/module-registry.js']);
  const cases = [
    // [period, now, wait]
    [1000, 1_700_000_000_000, 1000],   // on a beat: the next one
    [1000, 1_700_000_000_370, 630],
    [1000, 1_700_000_000_899, 101],
    [1000, 1_700_000_000_901, 1099],   // 99 ms before a beat: that one is skipped
    [200, 1_700_000_000_370, 30],
    [200, 1_700_000_000_385, 215],     // 15 ms before a beat: the next one
    [200, 1_700_000_000_050, 150],
  ];
  for (const [period, now, wait] of cases) assert.equal(ZOLT.untilBeat(period, now), wait, `${period} ms at …${now % 10000}`);
  // The beats of 200 ms fall on those of a second: a fast display and a slow one meet.
  assert.equal((1_700_000_000_370 + ZOLT.untilBeat(200, 1_700_000_000_370)) % 200, 0);
});

test('everyBeat: on the beats, like an interval; a throw is logged and the beats go on; stopped, none', async () => {
  const clock = createFakeClock(1_700_000_000_370);
  const warned = [];
  const context = vm.createContext({ Date: clock.Date, setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout,
    console: { warn: (...a) => warned.push(a.join(' ')) } });
  context.self = context;
  vm.runInContext(fs.readFileSync(path.join(UI_ROOT, 'js/module-registry.js'), 'utf8'), context);
  const beats = [];
  const stop = context.ZOLT.everyBeat(500, () => {
    beats.push(clock.now() % 10_000);
    if (beats.length === 2) throw new Error('boom');
  }, 'probe');
  await clock.advance(1_630);
  assert.deepEqual(beats, [500, 1000, 1500, 2000]);
  assert.deepEqual(warned, ['[probe] beat failed boom']);
  stop();
  await clock.advance(2_000);
  assert.equal(beats.length, 4);
  assert.equal(clock.pending(), 0);

  // On the beats of the clock it is given (a server's time 120 ms ahead), read anew for each beat:
  // when that clock moves, the beat already set keeps its time and the ones after follow it.
  let ahead = 120;
  const onServer = [];
  const stopServer = context.ZOLT.everyBeat(1000, () => onServer.push(clock.now() % 1000), 'probe', () => clock.now() + ahead);
  await clock.advance(2_000);
  ahead = 450;
  await clock.advance(2_000);
  stopServer();
  assert.deepEqual(onServer, [880, 880, 880, 550]);
});
