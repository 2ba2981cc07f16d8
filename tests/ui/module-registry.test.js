// The module registry: members by name, declared needs reported once, alike in a window and a
// worker-like context.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const vm = require('node:vm');
const fs = require('node:fs');
const path = require('node:path');
const { loadScripts, UI_ROOT } = require('./support/load-scripts');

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
