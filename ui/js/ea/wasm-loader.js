// ui/js/ea/wasm-loader.js: ZOLT.eaWasm, the strategies' WebAssembly indicator core (SMA, EMA, RSI
// over closes) falling back to the script formulas of js/ea/formulas.js whenever the module is
// missing or a call fails, so a strategy always gets a value.
(function (root) {
  'use strict';
  // copyRates of the strategy indicators (ZOLT.eaIndicators) is read when iMA or iRSI runs; it is
  // not a declared need until that module is part of the document.
  root.ZOLT.define('eaWasm', [], (ZOLT, global) => {
    const URL = 'wasm/zolt_ea_core.wasm';
    const BASE = 1024;               // the module's allocation mark after a reset
    const PAGE = 65536;

    // The script formulas (js/ea/formulas.js, loaded just before this file): the module's
    // arithmetic in the same order, so both agree to the last bit.
    const { sma, ema, rsi } = global.ZoltEaFormulas;
    const count = (values) => (values && typeof values.length === 'number' ? values.length : 0);

    // ---- the module

    let loading = null;
    let instance = null;

    const warn = (what, e) => global.console?.warn?.(`[eaWasm] ${what}`, e && e.message ? e.message : e);

    async function instantiate() {
      const res = await global.fetch(URL, { cache: 'no-store' });
      if (!res || !res.ok) throw new Error(`WASM 文件不存在: ${URL}`);
      const made = await global.WebAssembly.instantiate(await res.arrayBuffer(), {});
      const exports = made.instance.exports;
      const memory = exports.memory;
      if (!memory || !memory.buffer) throw new Error('WASM 未导出 memory');
      if (memory.buffer.byteLength === 0) memory.grow(1);
      while (memory.buffer.byteLength < PAGE) memory.grow(1);
      if (typeof exports.zolt_reset_heap === 'function') exports.zolt_reset_heap();
      return made.instance;
    }

    // The first call's promise is kept: a failed load is not tried again while the page lives.
    function load() {
      if (!loading) {
        loading = instantiate().then(
          (inst) => { instance = inst; return inst; },
          (e) => { warn('load failed', e); return null; });
      }
      return loading;
    }

    // Grows the memory one page at a time until `bytes` fit.
    function reserve(memory, bytes) {
      while (memory.buffer.byteLength < bytes) {
        try { memory.grow(1); } catch (_) { throw new Error('WASM 内存不足'); }
      }
    }

    // A view over the whole memory. Each grow detaches the old buffer, and writes through a stale
    // view would be lost without a sound; a detached view has length 0, so it is taken again.
    let view = null;
    function viewFor(memory, bytes) {
      if (!view || view.length * 8 < bytes) {
        reserve(memory, bytes);
        view = new Float64Array(memory.buffer);
      }
      return view;
    }

    // Writes values[from ... n-1] as 64-bit floats from BASE and calls the export with the length
    // written. Only the values the formula reads are copied (the window ends at the newest value
    // or `shift` before it), so a call costs what the script formula costs, however long the list;
    // the export sees the same window at the same place from the end and gives the same value.
    function runExport(name, formula, values, from, period, shift) {
      if (!instance) return formula(values, period, shift);
      const exports = instance.exports;
      const fn = exports[name];
      if (typeof fn !== 'function') return NaN;
      try {
        if (typeof exports.zolt_reset_heap === 'function') exports.zolt_reset_heap();
        const n = count(values) - from;
        const memory = viewFor(exports.memory, BASE + n * 8);
        const at = BASE / 8 - from;
        for (let j = from; j < from + n; j++) memory[at + j] = values[j];
        return fn(BASE, n, period, shift);
      } catch (e) {
        warn(`${name} failed`, e);
        return formula(values, period, shift);
      }
    }

    // Period and shift are 32-bit integers on both paths, so the module and the formula see the
    // same numbers.
    const int = (x) => Number(x) | 0;
    const tailFrom = (values, keep) => Math.max(0, count(values) - Math.max(0, keep));

    const wasmSma = (values, period, shift = 0) => {
      const p = int(period);
      const s = int(shift);
      return runExport('zolt_sma', sma, values, tailFrom(values, p + s), p, s);
    };
    const wasmEma = (values, period, shift = 0) => {
      const p = int(period);
      const s = int(shift);
      return runExport('zolt_ema', ema, values, tailFrom(values, p + s), p, s);
    };
    const wasmRsi = (values, period) => {
      const p = int(period);
      return runExport('zolt_rsi', rsi, values, tailFrom(values, p + 1), p, 0);
    };

    // ---- strategy calls on a symbol's bars

    async function closesFor(symbol, timeframe, period, shift) {
      const bars = await ZOLT.eaIndicators.copyRates(symbol, timeframe, Math.max(period + shift + 50, 120));
      return Array.isArray(bars) ? bars.map((b) => b.close) : [];
    }

    async function iMA(symbol, timeframe, period, mode, shift = 0) {
      const p = int(period);
      const s = int(shift);
      const closes = await closesFor(symbol, timeframe, p, s);
      const upper = String(mode == null || mode === '' ? 'SMA' : mode).toUpperCase();
      return upper.includes('EMA') ? wasmEma(closes, p, s) : wasmSma(closes, p, s);
    }

    async function iRSI(symbol, timeframe, period, shift = 0) {
      const p = int(period);
      const closes = await closesFor(symbol, timeframe, p, int(shift));
      return wasmRsi(closes, p);
    }

    return Object.freeze({
      load,
      isReady: () => instance !== null,
      sma: wasmSma,
      ema: wasmEma,
      rsi: wasmRsi,
      iMA,
      iRSI,
      // The formulas alone, for the strategy interface's synchronous calls and the worker's copies.
      formulas: Object.freeze({ sma, ema, rsi }),
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
