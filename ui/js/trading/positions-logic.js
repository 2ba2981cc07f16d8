// ui/js/trading/positions-logic.js: the toolbox's decisions as plain functions over plain data:
// symbol matching, the account snapshot and summary, the price-to-money rate and live profit, cell
// texts of the positions and pending tables, sorting, the poll plan per platform, and the tallies
// of bulk closes.
(function (root) {
  'use strict';
  root.ZOLT.define('positionsLogic', ['fields', 'wallClock'], (ZOLT) => {
    const f = () => ZOLT.fields;
    const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
    const fin = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
    const round2 = (n) => Math.round((Number(n) + Number.EPSILON) * 100) / 100;

    // ---- symbols

    // "XAUUSD.m" and "XAUUSD#" share the base "XAUUSD".
    const baseOf = (symbol) => String(symbol ?? '').trim().toUpperCase().split(/[.#]/)[0];

    function sameSymbol(a, b) {
      const x = String(a ?? '').trim().toUpperCase();
      const y = String(b ?? '').trim().toUpperCase();
      if (!x || !y) return false;
      return x === y || baseOf(x) === baseOf(y);
    }

    const direction = (type) => (String(type ?? '').toLowerCase().includes('sell') ? -1 : 1);

    // Targets of a filtered close: same symbol (or base), the side when given, and the sign of
    // the profit for "profit" / "loss". A `tickets` list (collected once by a bulk action) names
    // the rows themselves: the symbol then only narrows when given, so two names of one base are
    // each reached once, not once per name.
    function matches(row, filter) {
      const q = filter || {};
      if (Array.isArray(q.tickets)) {
        if (!q.tickets.some((t) => Number(t) === Number(row.ticket))) return false;
        if (String(q.symbol ?? '').trim() && !sameSymbol(row.symbol, q.symbol)) return false;
      } else if (!sameSymbol(row.symbol, q.symbol)) return false;
      if (q.side && direction(q.side) !== direction(row.type)) return false;
      if (q.profitSign === 'profit' && !(fin(row.profit) > 0)) return false;
      if (q.profitSign === 'loss' && !(fin(row.profit) < 0)) return false;
      return true;
    }

    // ---- account snapshot and summary

    function snapshotFrom(reply) {
      if (!isObject(reply)) return null;
      let d = isObject(reply.data) ? reply.data : reply;
      if (isObject(d.account)) d = { ...d, ...d.account };
      const { pick, pickNum } = f();
      const n = (names) => pickNum(d, names, 0);
      if (pick(d, ['balance', 'Balance', 'equity', 'Equity'], undefined) === undefined) return null;
      const p = (names) => pick(d, names, undefined);
      return {
        balance: n(['balance', 'Balance']),
        equity: n(['equity', 'Equity']),
        profit: n(['profit', 'Profit', 'floating', 'Floating']),
        margin: n(['margin', 'Margin']),
        marginFree: n(['marginFree', 'MarginFree', 'freeMargin', 'FreeMargin']),
        marginLevel: n(['marginLevel', 'MarginLevel']),
        login: p(['login', 'Login']) ?? null,
        server: p(['server', 'Server']) ?? null,
        platform: p(['platform', 'Platform']) ?? null,
        serverTimeOffsetHours: n(['serverTimeOffsetHours', 'ServerTimeOffsetHours']),
        totalDeposit: n(['totalDeposit', 'TotalDeposit']),
        totalWithdrawal: n(['totalWithdrawal', 'TotalWithdrawal', 'totalWithdraw', 'TotalWithdraw']),
        netDeposit: n(['netDeposit', 'NetDeposit']),
        firstDepositDate: p(['firstDepositDate', 'FirstDepositDate']) ?? null,
        registration: p(['registration', 'Registration']) ?? null,
      };
    }

    const sumProfit = (rows) => (rows || []).reduce((s, r) => s + fin(r.profit), 0);

    // {balance, equity, margin, marginFree, marginLevel, totalProfit}; null for a figure that is
    // not known (shown as "—").
    function summary({ snapshot, positions, connected }) {
      const floating = sumProfit(positions);
      if (!connected) {
        return { balance: 0, equity: floating, margin: null, marginFree: null, marginLevel: null, totalProfit: floating };
      }
      if (!snapshot) return { balance: null, equity: null, margin: null, marginFree: null, marginLevel: null, totalProfit: floating };
      // A snapshot that states no floating result leaves it to the positions.
      const profit = fin(snapshot.profit) !== 0 ? snapshot.profit : floating;
      let balance = fin(snapshot.balance);
      let equity = fin(snapshot.equity);
      if (equity === 0) equity = balance + floating;
      if (balance <= 0 && equity > 0) balance = equity - profit;
      else if (equity <= 0 && balance > 0) equity = balance + profit;
      const margin = fin(snapshot.margin);
      const marginFree = fin(snapshot.marginFree) || equity - margin;
      const marginLevel = fin(snapshot.marginLevel) || (margin > 0 ? (equity / margin) * 100 : 0);
      return { balance, equity, margin, marginFree, marginLevel, totalProfit: profit };
    }

    // ---- price-to-money rate and live profit

    function acceptRate(candidate, known) {
      if (!(candidate > 0) || !Number.isFinite(candidate)) return false;
      if (known > 0 && (candidate < known / 8 || candidate > known * 8)) return false;
      return true;
    }

    // The rate (account money per lot per 1.0 of price) a new row teaches, given its previous
    // anchors ({price, profit} or null) and the rate known for its symbol; the known one when the
    // row teaches nothing trustworthy (a jump of more than eight times either way is noise).
    function learnRate(row, anchor, known) {
      const dir = direction(row.type);
      const vol = fin(row.volume);
      let rate = known > 0 ? known : null;
      if (anchor && vol > 0) {
        const dp = fin(row.currentPrice) - fin(anchor.price);
        if (dp !== 0) {
          const c = (fin(row.profit) - fin(anchor.profit)) / (dp * dir * vol);
          if (acceptRate(c, rate)) rate = c;
        }
      }
      if (rate === null && vol > 0) {
        const dp = fin(row.currentPrice) - fin(row.openPrice);
        if (dp !== 0 && fin(row.openPrice) > 0) {
          const c = fin(row.profit) / (dp * dir * vol);
          if (acceptRate(c, null)) rate = c;
        }
      }
      return rate;
    }

    // The price a position is valued at: a sell closes at the ask, a buy at the bid.
    function markFor(type, quote) {
      const q = quote || {};
      const bid = fin(f().num(q.bid, 0)), ask = fin(f().num(q.ask, 0));
      const mid = fin(f().num(q.mid, 0)) || (bid > 0 && ask > 0 ? (bid + ask) / 2 : 0);
      if (direction(type) < 0) return ask > 0 ? ask : mid;
      return bid > 0 ? bid : mid > 0 ? mid : fin(f().num(q.price, 0));
    }

    // The row's new {currentPrice, profit} at `mark`, or null when nothing visible changes.
    function liveUpdate(row, mark, anchor, rate) {
      if (!(mark > 0)) return null;
      const priceMoved = Math.abs(mark - fin(row.currentPrice)) >= mark * 1e-10;
      let profit = fin(row.profit);
      if (anchor && rate > 0) profit = fin(anchor.profit) + (mark - fin(anchor.price)) * direction(row.type) * fin(row.volume) * rate;
      const profitMoved = Math.abs(profit - fin(row.profit)) >= 0.005;
      if (!priceMoved && !profitMoved) return null;
      return { currentPrice: mark, profit };
    }

    // ---- cell texts

    function priceDigits(symbol, price) {
      if (String(symbol ?? '').toUpperCase().includes('JPY')) return 3;
      return Math.abs(fin(price)) > 10 ? 2 : 5;
    }
    const fmtPrice = (symbol, price, digits) => (fin(price) > 0 ? fin(price).toFixed(digits ?? priceDigits(symbol, price)) : '');
    const signed = (n, places = 2) => (fin(n) > 0 ? '+' : '') + fin(n).toFixed(places);

    // Points: the price move in the position's favour at the shown digits, read as a whole number.
    function points(row) {
      const open = fin(row.openPrice), cur = fin(row.currentPrice);
      if (!(open > 0) || !(cur > 0)) return null;
      const digits = priceDigits(row.symbol, open);
      const text = ((cur - open) * direction(row.type)).toFixed(digits).replace('.', '');
      const n = parseInt(text, 10);
      return Number.isFinite(n) ? n : null;
    }

    function gapText(row) {
      const open = fin(row.openPrice), cur = fin(row.currentPrice);
      if (!(open > 0) || !(cur > 0)) return '';
      const d = cur - open;
      return (d > 0 ? '+' : '') + d.toFixed(priceDigits(row.symbol, open));
    }

    // YYYY.MM.DD HH:MM:SS of an open time, as the platform's wall clock states it.
    function openTimeText(time) {
      const ms = ZOLT.wallClock.readWallClock(time);
      if (ms === null) return String(time ?? '');
      return ZOLT.wallClock.formatWall(ms).replace(/-/g, '.');
    }

    // "{d}D {h}H {m}M {s}S" of the time since the open; "—" without a platform clock.
    function holdText(platformNowMs, time) {
      if (platformNowMs === null || platformNowMs === undefined) return '—';
      const open = ZOLT.wallClock.readWallClock(time);
      if (open === null) return '—';
      const total = Math.max(0, Math.floor((platformNowMs - open) / 1000));
      const d = Math.floor(total / 86400), h = Math.floor((total % 86400) / 3600);
      const m = Math.floor((total % 3600) / 60), s = total % 60;
      return (d > 0 ? `${d}D ` : '') + `${h}H ${m}M ${s}S`;
    }

    const PENDING_TYPES = [['BUYSTOPLIMIT', 'BuyStopLimit'], ['SELLSTOPLIMIT', 'SellStopLimit'], ['BUYLIMIT', 'BuyLimit'],
      ['SELLLIMIT', 'SellLimit'], ['BUYSTOP', 'BuyStop'], ['SELLSTOP', 'SellStop']];
    function pendingTypeLabel(type) {
      const t = String(type ?? '').toUpperCase().replace(/[\s_]/g, '');
      for (const [prefix, label] of PENDING_TYPES) if (t.startsWith(prefix)) return label;
      return String(type ?? '');
    }

    // ---- sorting

    const SORT_VALUES = {
      ticket: (r) => fin(r.ticket), symbol: (r) => r.symbol || null, openTime: (r) => r.time || null,
      type: (r) => r.type || null, volume: (r) => fin(r.volume), openPrice: (r) => fin(r.openPrice) || null,
      currentPrice: (r) => fin(r.currentPrice) || null, gap: (r) => (fin(r.openPrice) > 0 && fin(r.currentPrice) > 0 ? r.currentPrice - r.openPrice : null),
      sl: (r) => fin(r.sl) || null, tp: (r) => fin(r.tp) || null, hold: (r) => r.time || null, swap: (r) => fin(r.swap),
      points: (r) => points(r), profit: (r) => fin(r.profit), magic: (r) => fin(r.magic), comment: (r) => r.comment || null,
    };
    let collator = null;
    const compareText = (a, b) => {
      if (!collator) { try { collator = new Intl.Collator('zh-CN'); } catch (e) { collator = { compare: (x, y) => (x < y ? -1 : x > y ? 1 : 0) }; } }
      return collator.compare(a, b);
    };

    // Rows without a value go last whatever the direction; ties by ticket.
    function sortRows(rows, key, dir) {
      const value = SORT_VALUES[key];
      const list = (rows || []).slice();
      if (!value) return list;
      const sign = dir === 'desc' ? -1 : 1;
      return list.sort((a, b) => {
        const x = value(a), y = value(b);
        const xn = x === null || x === undefined || x === '', yn = y === null || y === undefined || y === '';
        if (xn !== yn) return xn ? 1 : -1;
        let c = 0;
        if (!xn) c = typeof x === 'string' || typeof y === 'string' ? compareText(String(x), String(y)) : x - y;
        return c !== 0 ? c * sign : fin(a.ticket) - fin(b.ticket);
      });
    }

    // Header clicks: the same key toggles the direction, a new one starts ascending.
    const nextSort = (current, key) => (current && current.key === key
      ? { key, dir: current.dir === 'asc' ? 'desc' : 'asc' } : { key, dir: 'asc' });

    // ---- polling

    // What a poll tick asks for. MT5: everything on even ticks (every second). MT4, whose bridge
    // sends no position pushes: positions alone on odd ticks, everything on even ones.
    function pollPlan(tick, platform) {
      const even = tick % 2 === 0;
      if (even) return { positions: true, full: true };
      return { positions: String(platform || '').toUpperCase() === 'MT4', full: false };
    }

    // ---- closes

    // The money a position's close books: a commission the bridge did not state counts as 0.
    const commissionOf = (raw) => f().pickNum(raw, ['commission', 'Commission'], 0);

    // ticket -> commission of the rows of a positions answer.
    function commissions(reply) {
      const data = isObject(reply) ? reply.data : undefined;
      const list = Array.isArray(data) ? data : isObject(data) && Array.isArray(data.positions) ? data.positions
        : isObject(reply) && Array.isArray(reply.positions) ? reply.positions : [];
      const out = new Map();
      for (const r of list) if (isObject(r)) out.set(f().pickNum(r, ['ticket', 'order', 'id'], 0), commissionOf(r));
      return out;
    }

    // The tally of a bulk action: {ok, failed, total, firstError}.
    function tally(outcomes) {
      const out = { ok: 0, failed: 0, total: outcomes.length, firstError: null };
      for (const o of outcomes) {
        if (o.ok) out.ok += 1;
        else {
          out.failed += 1;
          if (!out.firstError && o.error) out.firstError = String(o.error);
        }
      }
      return out;
    }

    const tallyText = (t) => `${t.ok}/${t.total}` + (t.firstError ? ` · ${t.firstError}` : '');

    // The part of a position a reduce closes, floored to the volume step; 0 when the part or the
    // rest would fall below the minimum (nothing is sent then).
    function reducePart(volume, fraction, step, min, floorToStep) {
      const fr = Math.min(0.99, Math.max(0.01, Number(fraction) > 0 ? Number(fraction) : 0.5));
      const s = step > 0 ? step : 0.01;
      const m = min > 0 ? min : s;
      const part = floorToStep(fin(volume) * fr, s);
      if (!(part >= m - 1e-9) || fin(volume) - part < m - 1e-9) return 0;
      return part;
    }

    // The displayed volume after a local reduce (rows never sent to a broker); 0 when what is
    // left falls below 0.01 lot before rounding, so half of 0.01 removes the row.
    function reducedVolume(volume, fraction) {
      const fr = Math.min(0.99, Math.max(0.01, Number(fraction) > 0 ? Number(fraction) : 0.5));
      const left = fin(volume) * (1 - fr);
      return left < 0.01 - 1e-9 ? 0 : round2(left);
    }

    // The stop level of one side's average price: a given level wins; else pips away from the
    // volume-weighted open price (a buy's stop below it, its target above; a sell the reverse).
    function averageLevel(rows, { side, pips, level, mode }, pip, digits) {
      const vol = rows.reduce((s, r) => s + fin(r.volume), 0);
      if (!(vol > 0)) return 0;
      const avg = rows.reduce((s, r) => s + fin(r.openPrice) * fin(r.volume), 0) / vol;
      let out = Number(level) > 0 ? Number(level) : 0;
      if (!out) {
        const dist = fin(Number(pips)) * pip;
        const below = (direction(side) > 0) === (mode !== 'tp');
        out = below ? avg - dist : avg + dist;
      }
      const d = Math.min(8, Math.max(0, Math.floor(fin(digits))));
      return out > 0 ? Number(out.toFixed(d)) : 0;
    }

    // A local position's comment: printable ASCII, blanks collapsed, at most 31 characters.
    function localComment(raw) {
      const text = String(raw ?? '').replace(/[^\x20-\x7e]/g, ' ').replace(/\s+/g, ' ').trim().slice(0, 31);
      return text || 'ZOLT_TRADE';
    }

    function pipSize(symbol, specPip) {
      if (specPip > 0) return specPip;
      const s = String(symbol ?? '').toUpperCase();
      return s.includes('XAU') || s.includes('XAG') || s.includes('JPY') ? 0.01 : 0.0001;
    }

    return Object.freeze({
      baseOf, sameSymbol, direction, matches, snapshotFrom, sumProfit, summary,
      acceptRate, learnRate, markFor, liveUpdate,
      priceDigits, fmtPrice, signed, points, gapText, openTimeText, holdText, pendingTypeLabel,
      sortRows, nextSort, pollPlan, commissions, tally, tallyText, reducePart, reducedVolume, averageLevel,
      localComment, pipSize, round2,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
