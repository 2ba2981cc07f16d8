// ui/js/ea/indicator-api.js: ZOLT.eaIndicators, the strategies' bars and indicators: copyRates
// (with a short cache of successful fetches), iMA and iRSI (the WebAssembly core when it is loaded,
// else the same formulas in script), symbolInfoDouble from the chart or the bridge's quote.
(function (root) {
  'use strict';
  root.ZOLT.define('eaIndicators', ['mt', 'chart', 'eaWasm', 'fields'], (ZOLT, global) => {
    const CACHE_MS = 1500;
    const DEFAULT_COUNT = 300;

    const upper = (s) => String(s ?? '').trim().toUpperCase();
    const num = (v, fallback = 0) => ZOLT.fields.num(v, fallback);
    const int = (x) => Number(x) | 0;
    // 14 when missing or 0, as the worker's own shortcut counts it, so both give the same value.
    const periodOf = (x) => int(x) || 14;

    // The script formulas: the shared file when the document loaded it, else the loader's copy.
    const formulas = () => global.ZoltEaFormulas || ZOLT.eaWasm.formulas;
    const smaSync = (values, period, shift = 0) => formulas().sma(values, period, shift);
    const emaSync = (values, period, shift = 0) => formulas().ema(values, period, shift);
    const rsiSync = (values, period) => formulas().rsi(values, period);

    const cache = new Map();            // "SYMBOL|TF|count" -> {at, bars}
    const clearCache = () => cache.clear();

    const chartShows = (symbol) => {
      const shown = upper(ZOLT.chart.getSymbol());
      const s = upper(symbol);
      return !!shown && (shown === s || shown === upper(ZOLT.mt.resolveSymbol(s)));
    };

    async function fetchBars(symbol, tf, count) {
      if (ZOLT.mt.isConnected()) {
        try {
          const reply = await ZOLT.mt.getRateOne(symbol, tf, count);
          if (reply && reply.ok !== false && reply.data) {
            const made = ZOLT.mt.ratesToCandles(reply.data, tf);
            const bars = Array.isArray(made) ? made : made && Array.isArray(made.candles) ? made.candles : [];
            if (bars.length) return bars.slice(-count);
          }
        } catch (e) { /* the chart may still hold the bars */ }
      }
      if (chartShows(symbol) && upper(ZOLT.chart.getTimeframe()) === tf) {
        const bars = ZOLT.chart.getCandles();
        // The chart's bars are frozen and shared; a strategy gets records of its own.
        if (Array.isArray(bars) && bars.length) return bars.slice(-count).map((b) => ({ ...b }));
      }
      return null;
    }

    // Bars oldest first; the same arguments within 1.5 s are answered from the last success.
    async function copyRates(symbol, timeframe, count = DEFAULT_COUNT) {
      const s = upper(symbol);
      const tf = upper(timeframe) || 'M15';
      const n = Math.max(1, Math.floor(num(count, DEFAULT_COUNT)) || DEFAULT_COUNT);
      const key = `${s}|${tf}|${n}`;
      const hit = cache.get(key);
      if (hit && Date.now() - hit.at < CACHE_MS) return hit.bars.map((b) => ({ ...b }));
      const bars = await fetchBars(s, tf, n);
      if (!bars) throw new Error(`无法获取 ${s} ${tf} K 线`);
      const copy = bars.map((b) => ({ ...b }));
      cache.set(key, { at: Date.now(), bars: copy });
      return copy.map((b) => ({ ...b }));
    }

    async function closesFor(symbol, timeframe, period, shift) {
      const bars = await copyRates(symbol, timeframe, Math.max(period + shift + 50, 120));
      return bars.map((b) => b.close);
    }

    // The WebAssembly core when it is ready (loaded on first use), else the script formulas.
    async function wasmReady() {
      const w = ZOLT.eaWasm;
      if (!w.isReady()) {
        try { await w.load(); } catch (e) { return false; }
      }
      return w.isReady();
    }

    const isEma = (mode) => upper(mode == null || mode === '' ? 'SMA' : mode).includes('EMA');

    // maShift and price are accepted for the familiar signature; the average is over closes.
    async function iMA(symbol, timeframe, period, maShift, mode, price, shift = 0) {
      const p = periodOf(period);
      const s = int(shift);
      if (await wasmReady()) return ZOLT.eaWasm.iMA(symbol, timeframe, p, mode, s);
      const closes = await closesFor(symbol, timeframe, p, s);
      return isEma(mode) ? emaSync(closes, p, s) : smaSync(closes, p, s);
    }

    // `applied` is accepted and ignored; the RSI always ends at the newest bar.
    async function iRSI(symbol, timeframe, period, applied, shift = 0) {
      const p = periodOf(period);
      if (await wasmReady()) return ZOLT.eaWasm.iRSI(symbol, timeframe, p, int(shift));
      return rsiSync(await closesFor(symbol, timeframe, p, int(shift)), p);
    }

    async function symbolInfoDouble(symbol, prop) {
      const what = upper(prop) || 'ASK';
      // For the symbol it shows, the chart answers bid, ask and last: its figure, else its last
      // price, else 0. Other symbols and other properties go to the bridge's quote.
      const priceProp = what.includes('BID') || what.includes('ASK') || what.includes('LAST');
      if (priceProp && chartShows(symbol)) {
        const chart = ZOLT.chart;
        const last = Math.max(0, num(chart.getLastPrice(), 0));
        const pick = (v) => { const n = num(v, 0); return n > 0 ? n : last; };
        if (what.includes('BID')) return pick(chart.getBid());
        if (what.includes('ASK')) return pick(chart.getAsk());
        return last;
      }
      if (typeof ZOLT.mt.getSymbolQuote !== 'function') return 0;
      const reply = await ZOLT.mt.getSymbolQuote(symbol);
      const d = reply && reply.ok !== false && reply.data && typeof reply.data === 'object' ? reply.data : {};
      const bid = num(d.bid, 0);
      const ask = num(d.ask, 0);
      if (what.includes('BID')) return bid;
      if (what.includes('ASK')) return ask;
      return num(d.mid, 0) || ask || bid;
    }

    return Object.freeze({ copyRates, iMA, iRSI, symbolInfoDouble, smaSync, emaSync, rsiSync, clearCache });
  });
})(typeof self !== 'undefined' ? self : globalThis);
