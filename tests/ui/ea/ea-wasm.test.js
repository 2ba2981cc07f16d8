// The strategies' WebAssembly core and its loader: the module assembled from ui/wasm's text form,
// its exports, its value table against the script formulas, memory growth, and the loader's
// fallback to the formulas whenever the module is missing or a call fails.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { loadScripts, UI_ROOT } = require('../support/load-scripts');
const { seededRandom } = require('../support/indicator-bars');

const WAT = path.join(UI_ROOT, 'wasm', 'zolt_ea_core.wat');
const ROOT = path.join(__dirname, '..', '..', '..');

// The module as the build makes it: wat2wasm (Debian's wabt) on the text form.
function assemble() {
  const out = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'zolt-wasm-')), 'core.wasm');
  execFileSync('wat2wasm', [WAT, '-o', out]);
  return fs.readFileSync(out);
}
const BYTES = assemble();
const MODULE = new WebAssembly.Module(BYTES);

function instantiate() {
  return new WebAssembly.Instance(MODULE, {}).exports;
}

// Writes values from byte 1024 and calls the export the way the loader does.
function callExport(exports, name, values, period, shift = 0) {
  const need = 1024 + values.length * 8;
  while (exports.memory.buffer.byteLength < need) exports.memory.grow(1);
  new Float64Array(exports.memory.buffer, 1024, values.length).set(values);
  return exports[name](1024, values.length, period, shift);
}

// The loader in a window whose fetch serves `bytes` (null: the file is missing) and whose
// WebAssembly may be replaced (to spy on the exports or to hand over a faulty instance).
function loaderWith({ bytes = BYTES, webAssembly, copyRates } = {}) {
  const warnings = [];
  const fetches = [];
  const globals = {
    console: { ...console, warn: (...a) => warnings.push(a.join(' ')) },
    fetch: async (url, options) => {
      fetches.push({ url, options });
      if (!bytes) return { ok: false, status: 404, arrayBuffer: async () => new ArrayBuffer(0) };
      return { ok: true, status: 200, arrayBuffer: async () => bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length) };
    },
  };
  if (webAssembly) globals.WebAssembly = webAssembly;
  const ZOLT = loadScripts(['js/ea/formulas.js', 'js/ea/wasm-loader.js'], globals);
  if (copyRates) ZOLT.define('eaIndicators', [], () => ({ copyRates }));
  return { eaWasm: ZOLT.eaWasm, warnings, fetches };
}

// A WebAssembly whose instances count every call of an export and remember what it returned.
function spyingWebAssembly() {
  const calls = [];
  const webAssembly = {
    async instantiate(bytes, imports) {
      const made = await WebAssembly.instantiate(bytes, imports);
      const real = made.instance.exports;
      const exports = { memory: real.memory, zolt_reset_heap: real.zolt_reset_heap };
      for (const name of ['zolt_sma', 'zolt_ema', 'zolt_rsi']) {
        exports[name] = (...args) => {
          const value = real[name](...args);
          calls.push({ name, args, value });
          return value;
        };
      }
      return { module: made.module, instance: { exports } };
    },
  };
  return { webAssembly, calls };
}

function randomCloses(n, seed) {
  const rand = seededRandom(seed);
  const out = new Array(n);
  let x = 100;
  for (let i = 0; i < n; i++) {
    // Some unchanged steps so zero differences (gains) occur.
    x += rand() < 0.1 ? 0 : (rand() - 0.5) * 2;
    out[i] = x;
  }
  return out;
}

describe('the module', () => {
  test('exports exactly the memory and the four functions, imports nothing; memory 1 to 256 pages', () => {
    assert.deepEqual(WebAssembly.Module.imports(MODULE), []);
    assert.deepEqual(WebAssembly.Module.exports(MODULE).map((e) => `${e.kind}:${e.name}`).sort(),
      ['function:zolt_ema', 'function:zolt_reset_heap', 'function:zolt_rsi', 'function:zolt_sma', 'memory:memory']);
    const exports = instantiate();
    assert.equal(exports.memory.buffer.byteLength, 65536);
    assert.equal(exports.memory.grow(255), 1);
    assert.throws(() => exports.memory.grow(1), RangeError, 'at most 256 pages');
    for (const name of ['zolt_sma', 'zolt_ema', 'zolt_rsi']) assert.equal(exports[name].length, 4, name);
    assert.equal(exports.zolt_reset_heap.length, 0);
    assert.equal(exports.zolt_reset_heap(), undefined);
  });

  test('values that do not lie inside the memory trap instead of reading elsewhere', () => {
    const exports = instantiate();
    const rows = [
      // [offset, count, period]: the last value would end past 64 KiB, or the addresses would wrap
      [65536 - 8, 2, 1], [-16, 2, 1], [1024, 1 << 29, 1], [1024, 0x7fffffff, 0x7ffffff0],
    ];
    for (const [off, n, p] of rows) {
      for (const name of ['zolt_sma', 'zolt_ema', 'zolt_rsi']) {
        assert.throws(() => exports[name](off, n, p, 0), WebAssembly.RuntimeError, `${name}(${off}, ${n}, ${p})`);
      }
    }
    new Float64Array(exports.memory.buffer, 65536 - 16, 2).set([3, 5]);
    assert.equal(exports.zolt_sma(65536 - 16, 2, 2, 0), 4, 'the last two values of the memory');
  });

  test('the built module is the text form re-assembled, byte for byte', (t) => {
    const buildDir = process.env.ZOLT_BUILD_DIR || path.join(ROOT, 'build');
    const built = path.join(buildDir, 'web_root', 'wasm', 'zolt_ea_core.wasm');
    if (!fs.existsSync(built)) {
      t.skip(`no built web root with the module at ${built} (build the native tree first)`);
      return;
    }
    assert.ok(fs.readFileSync(built).equals(BYTES), `${built} differs from wat2wasm ${WAT}`);
  });
});

describe('value table: module and script formulas', () => {
  const { eaWasm } = loaderWith({ bytes: null });
  const script = eaWasm.formulas;
  const exports = instantiate();
  const rising = [1, 2, 3, 4, 5];
  // [export, formula, values, period, shift, module value, script value]
  const cases = [
    ['zolt_sma', 'sma', rising, 2, 1, 3.5, 3.5],
    ['zolt_sma', 'sma', rising, 5, 0, 3, 3],
    ['zolt_sma', 'sma', rising, 3, 3, NaN, NaN],           // n < p + s
    ['zolt_sma', 'sma', rising, 2, -1, NaN, NaN],          // a negative shift reads past the newest value
    ['zolt_sma', 'sma', rising, 0, 0, NaN, NaN],           // 0 / 0 in script
    ['zolt_sma', 'sma', rising, -1, 0, NaN, -0],           // the module tests p <= 0, the formula does not
    ['zolt_ema', 'ema', rising, 3, 0, 4.25, 4.25],         // seed: the third value, then 4 and 5 at k = 0.5
    ['zolt_ema', 'ema', rising, 3, 1, 3.25, 3.25],         // seed: the second value
    ['zolt_ema', 'ema', rising, 1, 0, 5, 5],
    ['zolt_ema', 'ema', rising, 5, 1, NaN, NaN],
    ['zolt_ema', 'ema', rising, 0, 0, NaN, NaN],
    ['zolt_rsi', 'rsi', rising, 4, 0, 100, 100],           // rising: no losses
    ['zolt_rsi', 'rsi', [2, 2, 2], 2, 0, 100, 100],        // flat: zero differences are gains
    ['zolt_rsi', 'rsi', [1, 1, 0], 2, 0, 0, 0],            // 0 gains over 1 loss
    ['zolt_rsi', 'rsi', [1, 2, 1.5, 3], 3, 0, 100 - 100 / 6, 100 - 100 / 6],
    ['zolt_rsi', 'rsi', [5, 1, 2, 1.5, 3], 3, 7, 100 - 100 / 6, 100 - 100 / 6],  // shift ignored
    ['zolt_rsi', 'rsi', rising, 5, 0, NaN, NaN],           // p or fewer values
    ['zolt_rsi', 'rsi', rising, 0, 0, NaN, 100],
  ];
  for (const [name, formula, values, p, s, moduleValue, scriptValue] of cases) {
    test(`${formula}([${values}], ${p}, ${s}) = module ${moduleValue}, script ${scriptValue}`, () => {
      assert.ok(Object.is(callExport(exports, name, values, p, s), moduleValue));
      assert.ok(Object.is(script[formula](values, p, s), scriptValue));
    });
  }

  test('on 10,000 random closes the module equals the formulas bit for bit', () => {
    const closes = randomCloses(10000, 7);
    const rand = seededRandom(11);
    for (let r = 0; r < 300; r++) {
      const p = 1 + Math.floor(rand() * 400);
      const s = Math.floor(rand() * 50);
      const end = 1 + Math.floor(rand() * closes.length);
      const values = closes.slice(0, end);
      for (const [name, formula] of [['zolt_sma', 'sma'], ['zolt_ema', 'ema'], ['zolt_rsi', 'rsi']]) {
        const a = callExport(exports, name, values, p, s);
        const b = script[formula](values, p, s);
        assert.ok(Object.is(a, b), `${formula} n=${end} p=${p} s=${s}: module ${a}, script ${b}`);
      }
    }
  });
});

describe('the loader', () => {
  test('loads once without cache and answers from the module (p <= 0 tells the module apart)', async () => {
    const { eaWasm, fetches } = loaderWith();
    assert.equal(eaWasm.isReady(), false);
    const first = await eaWasm.load();
    assert.ok(first);
    assert.equal(await eaWasm.load(), first);
    // (the options object comes from the loader's realm: compared as JSON)
    assert.equal(JSON.stringify(fetches), JSON.stringify([{ url: 'wasm/zolt_ea_core.wasm', options: { cache: 'no-store' } }]));
    assert.equal(eaWasm.isReady(), true);
    const closes = randomCloses(500, 3);
    assert.ok(Number.isNaN(eaWasm.rsi(closes, 0)), 'the module says NaN where the formula says 100');
    assert.equal(eaWasm.formulas.rsi(closes, 0), 100);
    assert.ok(Number.isNaN(eaWasm.sma(closes, -1)));
    assert.ok(Object.is(eaWasm.formulas.sma(closes, -1), -0));
    assert.equal(eaWasm.sma([1, 2, 3, 4, 5], 2, 1), 3.5);
    assert.equal(eaWasm.ema([1, 2, 3, 4, 5], 3), 4.25);
  });

  test('a call copies only the window the formula reads, from byte 1024', async () => {
    const { webAssembly, calls } = spyingWebAssembly();
    const { eaWasm } = loaderWith({ webAssembly });
    await eaWasm.load();
    const closes = randomCloses(20000, 5);
    const rows = [
      // [method, args, export, count passed, period, shift]
      ['sma', [closes, 14, 3], 'zolt_sma', 17, 14, 3],
      ['ema', [closes, 20], 'zolt_ema', 20, 20, 0],
      ['rsi', [closes, 14], 'zolt_rsi', 15, 14, 0],
      ['sma', [closes.slice(0, 10), 14], 'zolt_sma', 10, 14, 0],
      ['sma', [closes, 14.9, '2'], 'zolt_sma', 16, 14, 2],   // period and shift as 32-bit integers
    ];
    for (const [method, args, name, n, p, s] of rows) {
      calls.length = 0;
      const value = eaWasm[method](...args);
      assert.equal(calls.length, 1, method);
      assert.deepEqual({ name: calls[0].name, args: calls[0].args }, { name, args: [1024, n, p, s] });
      assert.ok(Object.is(value, calls[0].value));
      assert.ok(Object.is(value, eaWasm.formulas[method](args[0], p, s)), `${method} equals the formula`);
    }
  });

  test('1.5 million values grow the memory and still run in the module', async () => {
    const { webAssembly, calls } = spyingWebAssembly();
    const { eaWasm, warnings } = loaderWith({ webAssembly });
    const instance = await eaWasm.load();
    const closes = randomCloses(1500000, 9);
    const rows = [['sma', 1500000, 0], ['ema', 1000, 1499000], ['rsi', 1499999, 0]];
    for (const [method, p, s] of rows) {
      calls.length = 0;
      const value = eaWasm[method](closes, p, s);
      assert.equal(calls.length, 1, `${method} ran in the module`);
      assert.ok(Object.is(value, calls[0].value));
      // A view taken before the memory grew would have written nothing: the module would read zeros.
      assert.ok(Object.is(value, eaWasm.formulas[method](closes, p, s)), `${method}: ${value}`);
    }
    assert.ok(instance.exports.memory.buffer.byteLength >= 1024 + 1500000 * 8);
    assert.deepEqual(warnings, []);
  });

  test('more than 2.1 million values do not fit: the formula answers', async () => {
    const { webAssembly, calls } = spyingWebAssembly();
    const { eaWasm, warnings } = loaderWith({ webAssembly });
    await eaWasm.load();
    const closes = randomCloses(2150000, 13);
    const value = eaWasm.sma(closes, closes.length);
    assert.equal(calls.length, 0);
    assert.ok(Object.is(value, eaWasm.formulas.sma(closes, closes.length)));
    assert.ok(Number.isFinite(value));
    assert.equal(warnings.length, 1);
    assert.match(warnings[0], /WASM 内存不足/);
    // The module still answers calls that fit.
    assert.equal(eaWasm.sma([1, 2, 3, 4, 5], 2, 1), 3.5);
    assert.equal(calls.length, 1);
  });

  describe('a module that cannot be used', () => {
    const memoryless = { async instantiate() { return { instance: { exports: { zolt_sma: () => 1 } } }; } };
    const cases = [
      // [what, loader options, warning]
      ['the file is missing', { bytes: null }, /WASM 文件不存在: wasm\/zolt_ea_core\.wasm/],
      ['no memory export', { webAssembly: memoryless }, /WASM 未导出 memory/],
      ['bytes that are not a module', { bytes: Buffer.from('not wasm') }, /load failed/],
    ];
    for (const [what, options, warning] of cases) {
      test(`${what}: no instance, not tried again, every call the formula's value`, async () => {
        const { eaWasm, warnings, fetches } = loaderWith(options);
        assert.equal(await eaWasm.load(), null);
        assert.equal(await eaWasm.load(), null);
        assert.equal(fetches.length, 1);
        assert.equal(eaWasm.isReady(), false);
        assert.equal(warnings.length, 1);
        assert.match(warnings[0], warning);
        const closes = randomCloses(300, 17);
        for (const [method, p, s] of [['sma', 14, 2], ['ema', 9, 0], ['rsi', 14, 0], ['rsi', 0, 0], ['sma', -1, 0]]) {
          assert.ok(Object.is(eaWasm[method](closes, p, s), eaWasm.formulas[method](closes, p, s)), `${method} ${p}`);
        }
      });
    }
  });

  test('an empty memory is grown to a page; a missing export gives NaN; a failing call the formula', async () => {
    const memory = new WebAssembly.Memory({ initial: 0, maximum: 4 });
    const webAssembly = {
      async instantiate() {
        return { instance: { exports: { memory, zolt_reset_heap() {}, zolt_sma() { throw new Error('trap'); } } } };
      },
    };
    const { eaWasm, warnings } = loaderWith({ webAssembly });
    assert.ok(await eaWasm.load());
    assert.equal(memory.buffer.byteLength, 65536);
    assert.ok(Number.isNaN(eaWasm.ema([1, 2, 3, 4, 5], 3)), 'no zolt_ema: NaN');
    assert.equal(eaWasm.sma([1, 2, 3, 4, 5], 2, 1), 3.5);
    assert.equal(warnings.length, 1);
    assert.match(warnings[0], /zolt_sma failed/);
  });

  test('iMA and iRSI read the closes of max(period + shift + 50, 120) bars of copyRates', async () => {
    const asked = [];
    const bars = randomCloses(400, 21).map((close, i) => ({ time: i, open: close, high: close, low: close, close }));
    const copyRates = async (symbol, timeframe, count) => { asked.push([symbol, timeframe, count]); return bars.slice(-count); };
    const { eaWasm } = loaderWith({ copyRates });
    await eaWasm.load();
    const closes = (count) => bars.slice(-count).map((b) => b.close);
    const rows = [
      // [call, args, bars asked, expected]
      ['iMA', ['EURUSD', 'H1', 10, 'EMA', 2], 120, eaWasm.formulas.ema(closes(120), 10, 2)],
      ['iMA', ['EURUSD', 'H1', 10, 'ema', 2], 120, eaWasm.formulas.ema(closes(120), 10, 2)],
      ['iMA', ['EURUSD', 'H1', 10, 'sma', 2], 120, eaWasm.formulas.sma(closes(120), 10, 2)],
      ['iMA', ['EURUSD', 'H1', 100, undefined, 30], 180, eaWasm.formulas.sma(closes(180), 100, 30)],
      ['iRSI', ['XAUUSD', 'M5', 14], 120, eaWasm.formulas.rsi(closes(120), 14)],
      ['iRSI', ['XAUUSD', 'M5', 80, 5], 135, eaWasm.formulas.rsi(closes(135), 80)],
    ];
    for (const [call, args, count, expected] of rows) {
      asked.length = 0;
      const value = await eaWasm[call](...args);
      assert.deepEqual(asked, [[args[0], args[1], count]], `${call} ${args}`);
      assert.ok(Object.is(value, expected), `${call} ${args}: ${value} vs ${expected}`);
    }
  });
});
