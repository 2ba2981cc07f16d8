// A stand-in for the bridge client (ZOLT.mt) as strategies reach it: a live positions book, market
// orders filled at the quote (after a latency on the given clock), closes and close-by, closed-order
// history, quotes, swap rows and bars, all answered in the shapes the bridge client hands over.
// Rows are mapped by the interface's own row functions, so tests see what the page would see.
//
// createBridgeDouble({suffix, fillLatencyMs, clock, accountId, connected, onSymbolSpec}) →
//   {mt, book, orders, closes, history, calls, fail, setQuote, addPosition, setRates, setConnected,
//   holdShared}
// fail(cmd, what, times = 1): the next `times` calls of the member `cmd` (e.g. 'orderSend',
//   'getPositions') go wrong: a text is the broker's refusal ({ok: false, error}); an Error is
//   thrown; {unknown: true} throws the core's unknown-outcome error (with {unknown: true, filled:
//   true} the order is filled all the same, as a late fill would be).
const { loadScripts } = require('../support/load-scripts.js');

const OUTCOME_UNKNOWN = '订单结果未知';

// Instruments the double knows: point, digits, contract size and a default quote.
const MARKET = Object.freeze({
  XAUUSD: { point: 0.01, digits: 2, contract: 100, bid: 2000, ask: 2000.3 },
  XAGUSD: { point: 0.001, digits: 3, contract: 5000, bid: 24, ask: 24.03 },
  EURUSD: { point: 0.00001, digits: 5, contract: 100000, bid: 1.1, ask: 1.10012 },
  GBPUSD: { point: 0.00001, digits: 5, contract: 100000, bid: 1.27, ask: 1.27015 },
  USDJPY: { point: 0.001, digits: 3, contract: 100000, bid: 150, ask: 150.012 },
  BTCUSD: { point: 0.01, digits: 2, contract: 1, bid: 60000, ask: 60020 },
});

// The interface's own row and candle functions, loaded once in a private context.
let shared = null;
function rowFunctions() {
  if (!shared) {
    const Z = loadScripts(['js/bridge/fields.js', 'js/bridge/wall-clock.js', 'js/bridge/rows.js', 'js/bridge/candles.js']);
    shared = { rows: Z.mtRows, candles: Z.candles };
  }
  return shared;
}

const round = (v, digits) => Number(Number(v).toFixed(digits));
const pad = (n) => String(n).padStart(2, '0');
// The server's wall clock as the bridge writes it ("YYYY.MM.DD HH:MM:SS").
function wallText(ms) {
  const d = new Date(ms);
  return `${d.getUTCFullYear()}.${pad(d.getUTCMonth() + 1)}.${pad(d.getUTCDate())} `
    + `${pad(d.getUTCHours())}:${pad(d.getUTCMinutes())}:${pad(d.getUTCSeconds())}`;
}

function createBridgeDouble(options = {}) {
  const suffix = String(options.suffix || '');
  const latency = Math.max(0, Number(options.fillLatencyMs) || 0);
  const clock = options.clock || null;
  const accountId = options.accountId || 'MT5:ZoltSim-Demo:5001001';
  const onSymbolSpec = typeof options.onSymbolSpec === 'function' ? options.onSymbolSpec : null;
  const { rows, candles } = rowFunctions();
  const now = () => (clock ? clock.now() : Date.now());
  const wait = (ms) => new Promise((resolve) => (clock ? clock.setTimeout(resolve, ms) : setTimeout(resolve, ms)));

  let connected = options.connected !== false;
  let nextTicket = 1001;
  let nextDeal = 5001;
  const quotes = new Map(Object.entries(MARKET).map(([name, m]) => [name, { bid: m.bid, ask: m.ask }]));
  const rates = new Map();              // "SYMBOL|TF" -> bars {time, open, high, low, close}
  const book = [];                      // live positions, as the bridge lists them
  let inFlightBook = null;             // what an unforced read answers once holdShared() was called
  const orders = [];                    // every order request, as the bridge client sends it
  const closes = [];                    // every close request
  const history = [];                   // closed orders, newest first
  const calls = {};                     // member -> number of calls
  const faults = new Map();             // member -> [{what, left}]

  const baseOf = (name) => {
    const s = String(name ?? '').trim().toUpperCase();
    return suffix && s.endsWith(suffix.toUpperCase()) ? s.slice(0, -suffix.length) : s;
  };
  const known = (name) => MARKET[baseOf(name)] || null;
  // The broker's name of a symbol: known names take the account's suffix; others pass as given.
  const resolveSymbol = (name) => {
    const s = String(name ?? '').trim();
    return known(s) ? baseOf(s) + suffix : s;
  };
  const quoteOf = (name) => quotes.get(baseOf(name)) || null;

  function fail(cmd, what, times = 1) {
    if (!faults.has(cmd)) faults.set(cmd, []);
    faults.get(cmd).push({ what, left: Math.max(1, Number(times) || 1) });
  }

  // The fault planned for this call of `cmd`, or null.
  function takeFault(cmd) {
    const list = faults.get(cmd);
    if (!list || !list.length) return null;
    const f = list[0];
    f.left -= 1;
    if (f.left <= 0) list.shift();
    return f.what;
  }

  // Runs one member call: counts it, applies its fault, waits the latency for orders.
  async function answer(cmd, run, { slow = false } = {}) {
    calls[cmd] = (calls[cmd] || 0) + 1;
    if (!connected) throw new Error('未登录');
    const fault = takeFault(cmd);
    if (slow && latency) await wait(latency);
    if (fault && typeof fault === 'object' && fault.unknown) {
      if (fault.filled) run();
      throw new Error(`订单请求超时，${OUTCOME_UNKNOWN}，请核对持仓后再操作`);
    }
    if (fault instanceof Error) throw fault;
    if (typeof fault === 'string') return { ok: false, error: fault };
    return run();
  }

  function profitOf(p) {
    const m = known(p.symbol);
    const q = quoteOf(p.symbol);
    if (!m || !q) return 0;
    const close = p.type === 'buy' ? q.bid : q.ask;
    const move = p.type === 'buy' ? close - p.openPrice : p.openPrice - close;
    return round(move * p.volume * m.contract, 2);
  }

  // A position row as the bridge lists it (current price and profit at the present quote).
  function listed(p) {
    const q = quoteOf(p.symbol);
    const currentPrice = q ? (p.type === 'buy' ? q.bid : q.ask) : p.openPrice;
    return { ...p, currentPrice, profit: profitOf(p) };
  }

  function addPosition(p = {}) {
    const type = String(p.type ?? p.side ?? 'buy').toLowerCase().includes('sell') ? 'sell' : 'buy';
    const symbol = resolveSymbol(p.symbol || 'XAUUSD');
    const m = known(symbol);
    const q = quoteOf(symbol);
    const ticket = Number(p.ticket) > 0 ? Number(p.ticket) : nextTicket++;
    if (ticket >= nextTicket) nextTicket = ticket + 1;
    const at = now();
    const row = {
      ticket, positionId: ticket, symbol, side: type.toUpperCase(), type,
      volume: Number(p.volume ?? 0.1),
      openPrice: Number(p.openPrice ?? (q ? (type === 'buy' ? q.ask : q.bid) : 0)),
      sl: Number(p.sl ?? 0), tp: Number(p.tp ?? 0),
      swap: Number(p.swap ?? 0), commission: Number(p.commission ?? 0),
      comment: String(p.comment ?? ''), magic: Number(p.magic ?? 0),
      time: p.time ?? wallText(at), timeUnix: Math.floor(at / 1000), digits: m ? m.digits : 5,
    };
    book.push(row);
    return { ...row };
  }

  function setQuote(symbol, bid, ask) {
    quotes.set(baseOf(symbol), { bid: Number(bid), ask: Number(ask) });
  }

  // setRates(symbol, tf, bars): the bars getRateOne answers (oldest first); others get a made-up series.
  function setRates(symbol, tf, bars) {
    rates.set(`${baseOf(symbol)}|${String(tf || 'M15').toUpperCase()}`, bars.map((b) => ({ ...b })));
  }

  function barsOf(symbol, tf, count) {
    const key = `${baseOf(symbol)}|${String(tf || 'M15').toUpperCase()}`;
    let bars = rates.get(key);
    if (!bars) {
      const step = candles.timeframeMinutes(tf) * 60;
      const last = Math.floor(now() / 1000 / step) * step;
      const q = quoteOf(symbol) || { bid: 1 };
      bars = Array.from({ length: 600 }, (_, i) => {
        const close = q.bid * (1 + 0.002 * Math.sin(i / 7));
        return { time: last - (599 - i) * step, open: close, high: close * 1.001, low: close * 0.999, close };
      });
    }
    return bars.slice(-count);
  }

  function closeRecord(p, volume, price, profit, extra = {}) {
    const at = now();
    history.unshift({
      ticket: p.ticket, deal: nextDeal++, positionId: p.ticket, symbol: p.symbol, type: p.type, side: p.side,
      volume, openTime: p.time, closeTime: wallText(at), openPrice: p.openPrice, closePrice: price,
      sl: p.sl, tp: p.tp, swap: p.swap, commission: p.commission, profit, comment: p.comment,
      closeComment: extra.closeComment ?? '', magic: p.magic, reason: extra.reason ?? 'client',
    });
  }

  // Takes `volume` off a position (all of it when 0 or more); the profit of that part.
  function reduce(p, volume, price) {
    const part = volume > 0 && volume < p.volume - 1e-9 ? volume : p.volume;
    const m = known(p.symbol);
    const move = p.type === 'buy' ? price - p.openPrice : p.openPrice - price;
    const profit = round(move * part * (m ? m.contract : 1), 2);
    p.volume = round(p.volume - part, 2);
    if (p.volume <= 1e-9) book.splice(book.indexOf(p), 1);
    return { part, profit };
  }

  const mt = {
    isConnected: () => connected,
    getAccountId: () => (connected ? accountId : ''),
    resolveSymbol,

    orderSend(o = {}) {
      const side = String(o.side ?? o.type ?? 'buy').toUpperCase().includes('SELL') ? 'SELL' : 'BUY';
      const request = {
        accountId, symbol: resolveSymbol(o.symbol), volume: Number(o.volume), side, orderType: side,
        price: o.price ?? null, sl: o.sl ?? null, tp: o.tp ?? null,
        comment: rows.sanitizeOrderComment(o.comment, 'ZOLT'), magic: Number.isInteger(Number(o.magic)) ? Number(o.magic) : 0,
      };
      orders.push(request);
      return answer('orderSend', () => {
        const q = quoteOf(request.symbol);
        if (!known(request.symbol) || !q) return { ok: false, error: `symbol not found: ${request.symbol}` };
        if (!(request.volume > 0)) return { ok: false, error: 'invalid volume' };
        const price = side === 'BUY' ? q.ask : q.bid;
        const row = addPosition({
          symbol: request.symbol, type: side, volume: request.volume, openPrice: price,
          sl: request.sl ?? 0, tp: request.tp ?? 0, comment: request.comment, magic: request.magic,
        });
        return {
          ok: true,
          data: {
            ticket: row.ticket, order: row.ticket, price, symbol: row.symbol, side, orderType: side,
            volume: row.volume, sl: row.sl, tp: row.tp, comment: row.comment, magic: row.magic,
            pending: false, time: row.time, retcode: 10009,
          },
        };
      }, { slow: true });
    },

    orderClose(c = {}) {
      const request = {
        accountId, ticket: Number(c.ticket), symbol: resolveSymbol(c.symbol), volume: Number(c.volume),
        side: String(c.side ?? '').toUpperCase().includes('SELL') ? 'SELL' : 'BUY',
        price: Number(c.price) > 0 ? Number(c.price) : null,
        comment: rows.sanitizeOrderComment(c.comment, 'ZOLT_CLOSE'),
      };
      const by = Number(c.closeByTicket ?? 0);
      if (by > 0) request.closeByTicket = by;
      closes.push(request);
      return answer('orderClose', () => {
        const p = book.find((r) => r.ticket === request.ticket);
        if (!p) return { ok: false, error: `position not found: #${request.ticket}` };
        if (request.volume > p.volume + 1e-9) return { ok: false, error: `volume ${request.volume} exceeds position #${p.ticket}` };
        const q = quoteOf(p.symbol) || { bid: p.openPrice, ask: p.openPrice };
        if (by > 0) {
          const other = book.find((r) => r.ticket === by);
          if (!other || other.type === p.type || baseOf(other.symbol) !== baseOf(p.symbol)) {
            return { ok: false, error: `close-by position not valid: #${by}` };
          }
          const volume = Math.min(request.volume > 0 ? request.volume : p.volume, p.volume, other.volume);
          const price = other.openPrice;
          const mine = reduce(p, volume, price);
          const theirs = reduce(other, volume, price);
          closeRecord(p, mine.part, price, mine.profit, { reason: 'close_by' });
          closeRecord(other, theirs.part, price, theirs.profit, { reason: 'close_by' });
          return { ok: true, data: { ticket: p.ticket, closeByTicket: by, closedVolume: volume, price, profit: round(mine.profit + theirs.profit, 2) } };
        }
        const price = p.type === 'buy' ? q.bid : q.ask;
        const before = p.volume;
        const { part, profit } = reduce(p, request.volume, price);
        closeRecord(p, part, price, profit, { closeComment: request.comment });
        return {
          ok: true,
          data: {
            ticket: p.ticket, deal: nextDeal - 1, closedVolume: part, remainingVolume: round(before - part, 2),
            price, profit, swap: p.swap, commission: p.commission,
          },
        };
      }, { slow: true });
    },

    // The real client joins an unforced read to one already in flight, which may have left before
    // the latest fills: holdShared() keeps the book as it is now for every unforced read after it.
    getPositions: (opts) => answer('getPositions', () => {
      const positions = inFlightBook && !(opts && opts.force) ? inFlightBook.map((p) => ({ ...p })) : book.map(listed);
      return { ok: true, data: { positions, count: positions.length, accountId } };
    }),
    mapBridgePositions: (reply) => rows.mapBridgePositions(reply),

    getHistoryOrders: (days = 30) => answer('getHistoryOrders', () => ({
      ok: true, data: { orders: history.map((r) => ({ ...r })), days, fromCache: false, fetchOk: true },
    })),
    mapHistoryOrders: (reply) => rows.mapHistoryOrders(reply),

    getSymbolQuote: (symbol) => answer('getSymbolQuote', () => {
      const name = resolveSymbol(symbol);
      const m = known(name);
      const q = quoteOf(name);
      if (!m || !q) return { ok: false, error: `symbol not found: ${name}`, data: null };
      return {
        ok: true,
        data: {
          symbol: String(symbol), resolved: name, bid: q.bid, ask: q.ask, mid: (q.bid + q.ask) / 2,
          spread: Math.round((q.ask - q.bid) / m.point), digits: m.digits, point: m.point,
          ts: Math.floor(now() / 1000), marketOpen: true,
        },
      };
    }),

    getSymbolSwaps: (symbols) => answer('getSymbolSwaps', () => {
      const wanted = Array.isArray(symbols) && symbols.length ? symbols.map(resolveSymbol) : Object.keys(MARKET).map(resolveSymbol);
      const list = [];
      const missing = [];
      for (const name of wanted) {
        const m = known(name);
        if (!m) { missing.push(name); continue; }
        list.push({
          symbol: name, swapLong: -2, swapShort: 1, swapMode: 1, swapRollover3Days: 3,
          point: m.point, digits: m.digits, tickValue: m.point * m.contract, tickSize: m.point, contractSize: m.contract,
        });
      }
      for (const row of list) if (onSymbolSpec) onSymbolSpec(row.symbol, row);
      return { ok: true, data: { symbols: list, missing } };
    }),

    getRateOne: (symbol, timeframe = 'M15', count = 300) => answer('getRateOne', () => {
      const name = resolveSymbol(symbol);
      const m = known(name);
      if (!m) return { ok: false, error: `symbol not found: ${name}` };
      const tf = String(timeframe || 'M15').toUpperCase();
      const bars = barsOf(name, tf, Math.max(1, Math.floor(Number(count)) || 300));
      return {
        ok: true,
        data: {
          symbol: String(symbol), resolved: name, timeframe: tf, count: bars.length, digits: m.digits,
          opens: bars.map((b) => b.open), highs: bars.map((b) => b.high), lows: bars.map((b) => b.low),
          closes: bars.map((b) => b.close), times: bars.map((b) => b.time), tickVolumes: bars.map(() => 1),
        },
      };
    }),
    ratesToCandles: (data, timeframe, opts) => candles.ratesToCandles(data, timeframe, opts),
  };

  return {
    mt, book, orders, closes, history, calls, fail, setQuote, addPosition, setRates,
    holdShared: () => { inFlightBook = book.map(listed); },
    setConnected: (flag) => { connected = !!flag; },
    MARKET,
  };
}

module.exports = { createBridgeDouble, MARKET, OUTCOME_UNKNOWN };
