// ui/js/market/strength-logic.js: the currency-strength arithmetic over plain data: the eight baskets, the
// broker names of the crosses, the week and month bars merged from daily ones, a currency's value
// on a column, the ranked column with its bar widths, and the status texts.
(function (root) {
  'use strict';
  root.ZOLT.define('strengthLogic', [], () => {
    const CURRENCIES = Object.freeze(['GBP', 'EUR', 'USD', 'JPY', 'CAD', 'AUD', 'NZD', 'CHF']);
    const BASKETS = Object.freeze({
      GBP: ['GBPUSD', 'GBPJPY', 'GBPCHF', 'GBPAUD', 'GBPNZD', 'GBPCAD', 'EURGBP'],
      EUR: ['EURUSD', 'EURJPY', 'EURCHF', 'EURAUD', 'EURNZD', 'EURCAD', 'EURGBP'],
      USD: ['EURUSD', 'GBPUSD', 'AUDUSD', 'NZDUSD', 'USDCAD', 'USDCHF', 'USDJPY'],
      JPY: ['EURJPY', 'GBPJPY', 'AUDJPY', 'NZDJPY', 'CADJPY', 'CHFJPY', 'USDJPY'],
      CAD: ['CADJPY', 'CADCHF', 'EURCAD', 'GBPCAD', 'AUDCAD', 'NZDCAD', 'USDCAD'],
      AUD: ['AUDUSD', 'AUDJPY', 'AUDCHF', 'AUDNZD', 'AUDCAD', 'EURAUD', 'GBPAUD'],
      NZD: ['NZDUSD', 'NZDJPY', 'NZDCHF', 'NZDCAD', 'EURNZD', 'GBPNZD', 'AUDNZD'],
      CHF: ['CHFJPY', 'EURCHF', 'GBPCHF', 'AUDCHF', 'NZDCHF', 'CADCHF', 'USDCHF'],
    });
    // Every cross once, in order of first appearance over the baskets (28 pairs).
    const CROSSES = Object.freeze([...new Set(CURRENCIES.flatMap((c) => BASKETS[c]))]);
    const COLUMNS = Object.freeze([
      { key: 'MN1', label: '月线', title: 'Month Strength' },
      { key: 'W1', label: '周线', title: 'Week Strength' },
      { key: 'D1', label: '日线', title: 'Day Strength' },
      { key: 'H4', label: '4小时', title: 'H4 Strength' },
      { key: 'H1', label: '1小时', title: 'H1 Strength' },
    ]);
    // What each cross reads: timeframe and bar count, one after the other.
    const READS = Object.freeze([['H1', 2], ['H4', 2], ['D1', 40]]);
    const SUFFIX_WORDS = Object.freeze(['M', 'PRO', 'RAW', 'ECN', 'MINI']);
    const ASK_CHUNK = 20;          // names per quote request
    const TEXT = Object.freeze({
      start: '打开后读取全部主要货币对的价格。',
      notConnected: '请先登录交易账户。货币强弱需要读取全部主要货币对的报价和当根 K 线。',
      matching: '正在匹配主要货币对',
      reading: '正在读取价格',
      failed: '读取行情失败，请稍后点刷新。',
      empty: '还没有读到货币对价格。',
      legend: '。红柱偏强，绿柱偏弱，数值是 7 个交叉盘点数和除以 10。',
      strongest: '最强',
      weakest: '最弱',
    });

    // ---- broker names

    // A broker name stands for the cross when it equals it ignoring case, or starts with it and
    // continues with nothing, a non-letter, or exactly one of the usual account-type words.
    function nameFits(cross, name) {
      const up = String(name ?? '').toUpperCase();
      if (!up.startsWith(cross)) return false;
      const rest = up.slice(cross.length);
      return rest === '' || !/^[A-Z]/.test(rest) || SUFFIX_WORDS.includes(rest);
    }

    // The shortest fitting name; of equal lengths the first in the list.
    function matchBrokerName(cross, names) {
      let best = null;
      for (const raw of Array.isArray(names) ? names : []) {
        const name = String(raw ?? '').trim();
        if (name && nameFits(cross, name) && (best === null || name.length < best.length)) best = name;
      }
      return best;
    }

    // cross -> broker name, for the crosses the broker lists.
    function resolveCrossNames(names) {
      const out = new Map();
      for (const cross of CROSSES) {
        const name = matchBrokerName(cross, names);
        if (name) out.set(cross, name);
      }
      return out;
    }

    // ---- bars

    // First open, highest high, lowest low, last close; null for no bars.
    function mergeBars(bars) {
      const list = Array.isArray(bars) ? bars : [];
      if (!list.length) return null;
      let high = -Infinity;
      let low = Infinity;
      for (const b of list) {
        if (b.high > high) high = b.high;
        if (b.low < low) low = b.low;
      }
      return { time: list[0].time, open: list[0].open, high, low, close: list[list.length - 1].close };
    }

    // Monday 00:00 UTC of the ISO week holding a time in seconds.
    function isoWeekStart(sec) {
      const day = Math.floor(sec / 86400);
      const weekday = (new Date(day * 86400000).getUTCDay() + 6) % 7;   // Monday 0 .. Sunday 6
      return (day - weekday) * 86400;
    }

    function monthKey(sec) {
      const d = new Date(sec * 1000);
      return d.getUTCFullYear() * 12 + d.getUTCMonth();
    }

    // The daily bars (sorted by time) of the week and month of the last one, each merged into one.
    function weekBar(daily) {
      if (!daily.length) return null;
      const week = isoWeekStart(daily[daily.length - 1].time);
      return mergeBars(daily.filter((b) => isoWeekStart(b.time) === week));
    }

    function monthBar(daily) {
      if (!daily.length) return null;
      const month = monthKey(daily[daily.length - 1].time);
      return mergeBars(daily.filter((b) => monthKey(b.time) === month));
    }

    const lastOf = (bars) => (bars && bars.length ? bars[bars.length - 1] : null);
    const byTime = (bars) => (Array.isArray(bars) ? bars.slice().sort((a, b) => a.time - b.time) : []);

    // The column bars of one cross from its H1, H4 and D1 readings (lists of bars, any order).
    function columnBars(read) {
      const daily = byTime(read && read.D1);
      return {
        H1: lastOf(byTime(read && read.H1)), H4: lastOf(byTime(read && read.H4)), D1: lastOf(daily),
        W1: weekBar(daily), MN1: monthBar(daily),
      };
    }

    // ---- values

    const positive = (v) => typeof v === 'number' && Number.isFinite(v) && v !== 0;

    // {value, max, min} of a currency on a column. book: cross -> {name, ask, bars: {column -> bar}};
    // digitsOf(brokerName) gives the price decimals.
    function currencyValue(currency, book, column, digitsOf) {
      let cur = 0;
      let high = 0;
      let low = 0;
      for (const cross of BASKETS[currency] || []) {
        const entry = book.get(cross);
        const bar = entry && entry.bars ? entry.bars[column] : null;
        if (!bar || !(bar.open > 0)) continue;
        const d = Number(digitsOf ? digitsOf(entry.name) : NaN);
        const scale = Math.pow(10, Number.isInteger(d) && d >= 0 ? d : 5);
        const points = (diff) => Math.round(diff * scale);
        const price = entry.ask > 0 ? entry.ask : bar.close;
        const base = String(entry.name).toUpperCase().startsWith(currency);
        const open = bar.open;
        if (base) {
          if (positive(bar.high)) high += points(bar.high - open);
          if (positive(bar.low)) low += points(bar.low - open);
          if (positive(price)) cur += points(price - open);
        } else {
          if (positive(bar.low)) high += points(open - bar.low);
          if (positive(bar.high)) low += points(open - bar.high);
          if (positive(price)) cur += points(open - price);
        }
      }
      // Math.trunc(-0.5) is -0; `|| 0` keeps the zero plain.
      return { value: Math.trunc(cur / 10) || 0, max: Math.trunc(high / 10) || 0, min: Math.trunc(low / 10) || 0 };
    }

    // The eight rows of a column, strongest first (ties keep the basket order), with bar widths in percent.
    function rankColumn(book, column, digitsOf) {
      const rows = CURRENCIES.map((code) => ({ code, ...currencyValue(code, book, column, digitsOf) }));
      rows.sort((a, b) => b.value - a.value);   // stable: equal values keep CURRENCIES order
      const scale = Math.max(rows[0].value, Math.abs(rows[rows.length - 1].value));
      for (const r of rows) r.width = scale > 0 ? Math.round(Math.abs(r.value) / scale * 100) : 0;
      const top = rows[0];
      const bottom = rows[rows.length - 1];
      const span = Math.max(Math.abs(top.value), Math.abs(bottom.value), 1);
      const poleWidth = (v) => Math.max(48, Math.round(Math.abs(v) / span * 100));
      return {
        rows,
        strongest: { code: top.code, value: top.value, width: poleWidth(top.value) },
        weakest: { code: bottom.code, value: bottom.value, width: poleWidth(bottom.value) },
      };
    }

    const signed = (v) => (v > 0 ? '+' + v : String(v));
    const tone = (v) => (v > 0 ? 'up' : v < 0 ? 'down' : 'flat');

    // ---- asks

    // Sets each cross's ask from quotes whose symbol equals its broker name ignoring case; returns
    // how many crosses got one.
    function applyQuotes(book, quotes) {
      const asks = new Map();
      for (const q of Array.isArray(quotes) ? quotes : []) {
        const sym = String(q && (q.symbol ?? q.Symbol) || '').toUpperCase();
        const ask = Number(q && (q.ask ?? q.Ask));
        if (sym && ask > 0) asks.set(sym, ask);
      }
      let n = 0;
      for (const entry of book.values()) {
        const ask = asks.get(String(entry.name).toUpperCase());
        if (ask > 0) { entry.ask = ask; n += 1; }
      }
      return n;
    }

    // Reads the asks of every cross of the book, ASK_CHUNK names a request, one request after the
    // other. A request that fails leaves its crosses' asks as they were (the bars' closes stand in).
    async function readAsks(mt, book) {
      const names = [...book.values()].map((e) => e.name);
      let n = 0;
      for (let i = 0; i < names.length; i += ASK_CHUNK) {
        let reply;
        try { reply = await mt.getSymbolQuotes(names.slice(i, i + ASK_CHUNK)); } catch (e) { continue; }
        if (!reply || reply.ok === false) continue;
        const data = reply.data && typeof reply.data === 'object' ? reply.data : {};
        n += applyQuotes(book, Array.isArray(data.quotes) ? data.quotes : data.Quotes);
      }
      return n;
    }

    // ---- texts

    function doneText(book) {
      const missing = CROSSES.filter((c) => !book.has(c));
      let text = '已读取 ' + book.size + '/' + CROSSES.length + ' 个货币对';
      if (missing.length) text += '，缺少 ' + missing.join('、');
      return text + TEXT.legend;
    }

    const countText = (done, total) => done + ' / ' + total;

    return Object.freeze({
      CURRENCIES, BASKETS, CROSSES, COLUMNS, READS, TEXT, ASK_CHUNK,
      nameFits, matchBrokerName, resolveCrossNames,
      mergeBars, isoWeekStart, weekBar, monthBar, columnBars,
      currencyValue, rankColumn, signed, tone, applyQuotes, readAsks, doneText, countText,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
