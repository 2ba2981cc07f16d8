// ui/js/assist/push-notify-logic.js: every decision of the push centre as plain functions over plain data:
// the stored configuration and its migration, filters, message texts, book diffs, latches and the
// send log. No DOM, storage or other members: ZOLT.pushNotify feeds it and acts on the answers.
(function (root) {
  'use strict';
  root.ZOLT.define('pushLogic', [], () => {
    const CHANNELS = Object.freeze([
      Object.freeze({ id: 'feishu', title: '飞书', hint: '群机器人 Webhook', keyword: true, telegram: false }),
      Object.freeze({ id: 'lark', title: 'LARK', hint: 'Lark 群机器人 Webhook', keyword: true, telegram: false }),
      Object.freeze({ id: 'dingtalk', title: '钉钉', hint: '自定义机器人 Webhook', keyword: true, telegram: false }),
      Object.freeze({ id: 'wecom', title: '企业微信', hint: '群机器人 Webhook', keyword: false, telegram: false }),
      Object.freeze({ id: 'telegram', title: '飞机群', hint: 'Telegram Bot Token 与群 Chat ID', keyword: false, telegram: true }),
    ]);
    const TITLES = Object.freeze({
      entry: '进场', exit: '出场', modifySl: '修改SL', modifyTp: '修改TP', pendingFill: '挂单进场',
    });
    const EVENT_KINDS = Object.freeze(['entry', 'exit', 'modifySl', 'modifyTp', 'pendingFill']);
    const DEDUPE_MS = 15000;
    const QUOTE_BATCH = 24;
    // An empty account right after login may only mean its book has not arrived yet.
    const PRIME_AFTER_LOGIN_MS = 6000;
    const LEVEL_EPS = 1e-8;
    const NONE = '—';
    const HEAD = (title) => '[ZOLT Trading ' + title + ']';

    const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
    const fin = (v) => {
      if (typeof v === 'number') return Number.isFinite(v) ? v : NaN;
      if (typeof v === 'string' && v.trim() !== '') return Number(v.trim());
      return NaN;
    };
    const numOr = (v, fallback) => { const n = fin(v); return Number.isFinite(n) ? n : fallback; };
    const boolOr = (v, fallback) => (typeof v === 'boolean' ? v : fallback);
    const textOf = (v) => (v === undefined || v === null ? '' : String(v));
    const digitsOf = (d) => { const n = fin(d); return Number.isInteger(n) && n >= 0 && n <= 10 ? n : 2; };
    const roundTo = (v, digits) => Number(Number(v).toFixed(digitsOf(digits)));
    const positiveLevel = (v) => { const n = fin(v); return n > 0 ? n : null; };

    // ---- configuration

    const THRESHOLDS = Object.freeze([
      Object.freeze({ id: 'loss', on: 'lossOn', field: 'lossBelow', key: 'pos-loss', label: '浮亏小于 ', value: -500 }),
      Object.freeze({ id: 'profit', on: 'profitOn', field: 'profitAbove', key: 'pos-profit', label: '浮盈大于 ', value: 500 }),
      Object.freeze({ id: 'equity', on: 'equityOn', field: 'equityAbove', key: 'pos-equity', label: '净值大于 ', value: 15000 }),
      Object.freeze({ id: 'lots', on: 'lotsOn', field: 'lotsAbove', key: 'pos-lots', label: '持仓手数大于 ', value: 10 }),
    ]);

    const defaultChannel = () => ({ enabled: false, keyword: '', chatId: '', saved: false });

    // A fresh configuration. The master switch starts off here; only a stored configuration that
    // lacks a boolean counts as on (normalizeConfig).
    function defaultConfig() {
      const channels = {};
      for (const c of CHANNELS) channels[c.id] = defaultChannel();
      const position = {};
      for (const t of THRESHOLDS) { position[t.on] = true; position[t.field] = t.value; }
      return {
        enabled: false,
        channels,
        events: { entry: true, exit: true, modifySl: true, modifyTp: true, pendingFill: true, symbolOn: false, symbols: '', lotOn: false, minLots: 0.01 },
        position,
        price: { enabled: false, alerts: [] },
      };
    }

    // An alert as stored: {id, symbol, gte, lte} (non-positive levels are none), or null without
    // an id. A row whose symbol is being retyped may be empty for a moment: it stays and matches
    // no market.
    function normalizeAlert(raw) {
      if (!isObject(raw)) return null;
      const id = textOf(raw.id).trim();
      const symbol = textOf(raw.symbol).trim();
      if (!id || id.length > 40) return null;
      const gte = positiveLevel(raw.gte), lte = positiveLevel(raw.lte);
      return { id, symbol, gte, lte };
    }

    // The stored object made whole: every field present and of its type. A webhook or bot token
    // found in it is NOT kept (migrateConfig moves them out first). Rows of the settings list may
    // have no level yet, so an alert without sides stays; one without an id is dropped.
    function normalizeConfig(raw) {
      const out = defaultConfig();
      if (!isObject(raw)) return out;
      out.enabled = boolOr(raw.enabled, true);
      const rc = isObject(raw.channels) ? raw.channels : {};
      for (const c of CHANNELS) {
        const ch = isObject(rc[c.id]) ? rc[c.id] : {};
        out.channels[c.id] = {
          enabled: boolOr(ch.enabled, false),
          // Kept as typed (a field saved at every key must not lose its blanks); trimmed at sending.
          keyword: textOf(ch.keyword),
          chatId: textOf(ch.chatId),
          saved: ch.saved === true,
        };
      }
      const re = isObject(raw.events) ? raw.events : {};
      for (const k of EVENT_KINDS) out.events[k] = boolOr(re[k], true);
      out.events.symbolOn = boolOr(re.symbolOn, false);
      out.events.symbols = Array.isArray(re.symbols) ? re.symbols.map(textOf).join(',') : textOf(re.symbols);
      out.events.lotOn = boolOr(re.lotOn, false);
      const minLots = fin(re.minLots);
      out.events.minLots = Number.isFinite(minLots) && minLots >= 0 ? minLots : 0.01;
      const rp = isObject(raw.position) ? raw.position : {};
      for (const t of THRESHOLDS) {
        out.position[t.on] = boolOr(rp[t.on], true);
        out.position[t.field] = numOr(rp[t.field], t.value);
      }
      const rx = isObject(raw.price) ? raw.price : {};
      out.price.enabled = boolOr(rx.enabled, false);
      const seen = new Set();
      for (const a of Array.isArray(rx.alerts) ? rx.alerts : []) {
        const alert = normalizeAlert(a);
        if (!alert || seen.has(alert.id)) continue;
        seen.add(alert.id);
        out.price.alerts.push(alert);
      }
      return out;
    }

    // The sealed-store name of a channel's webhook, or of the Telegram bot token.
    function secretName(channelId) {
      return channelId === 'telegram' ? 'push.telegram.token' : 'push.webhook.' + channelId;
    }

    // A stored configuration from before holds webhook addresses and the bot token in the clear.
    // The answer is the configuration without them plus the secrets to put into the sealed store;
    // a channel whose secret moves is marked saved. The caller puts the secrets, then stores config.
    function migrateConfig(raw) {
      const config = normalizeConfig(raw);
      const secrets = [];
      const rc = isObject(raw) && isObject(raw.channels) ? raw.channels : {};
      for (const c of CHANNELS) {
        const ch = isObject(rc[c.id]) ? rc[c.id] : {};
        const value = textOf(c.telegram ? ch.botToken : ch.webhook).trim();
        if (!value) continue;
        secrets.push({ name: secretName(c.id), value });
        config.channels[c.id].saved = true;
      }
      return { config, secrets };
    }

    // Whether the stored object still carries a secret in the clear (so it must be migrated).
    function holdsSecrets(raw) {
      if (!isObject(raw) || !isObject(raw.channels)) return false;
      return Object.values(raw.channels).some((ch) => isObject(ch) && ('webhook' in ch || 'botToken' in ch));
    }

    // ---- alerts, markets, filters

    // "a", the time in base 36 and 4 random base-36 characters; random() as Math.random.
    function newAlertId(now, random) {
      let tail = '';
      for (let i = 0; i < 4; i++) {
        const r = Math.min(35, Math.max(0, Math.floor(numOr(random(), 0) * 36)));
        tail += r.toString(36);
      }
      return 'a' + Math.max(0, Math.floor(numOr(now, 0))).toString(36) + tail;
    }

    // The market a symbol names: upper case, the part before the first ".", letters and digits
    // only. A broker's dot suffix and marks such as "#" or "/" leave the market as it is, so an
    // alert set on "XAUUSD" fires on the quotes of "XAUUSD.c" and "XAU/USD"; a letter glued to the
    // name ("XAUUSDm") is part of it.
    function marketKey(symbol) {
      return textOf(symbol).toUpperCase().split('.')[0].replace(/[^A-Z0-9]+/g, '');
    }

    function sameMarket(a, b) {
      const ka = marketKey(a);
      return ka !== '' && ka === marketKey(b);
    }

    // Whether a quote ({symbol, resolved?}) prices the alert's symbol.
    function quoteMatches(symbol, quote) {
      if (!isObject(quote)) return false;
      return sameMarket(symbol, quote.symbol) || sameMarket(symbol, quote.resolved);
    }

    const filterTokens = (text) => textOf(text).toUpperCase().split(/[\s,;，]+/).filter(Boolean);
    const baseOf = (s) => s.split('.')[0];

    // The event filter is broader than the market key on purpose: listing "XAUUSD" means gold at
    // any of the broker's dot suffixes. Tokens split at blanks, commas, semicolons and "，".
    function symbolFilterPasses(filterText, symbol) {
      const s = textOf(symbol).trim().toUpperCase();
      if (!s) return false;
      return filterTokens(filterText).some((t) => s === t || baseOf(s) === baseOf(t) || s.startsWith(baseOf(t) + '.'));
    }

    // Volumes strictly above minLots pass.
    function lotFilterPasses(minLots, volume) {
      const v = Math.abs(fin(volume));
      return Number.isFinite(v) && v > numOr(minLots, 0.01);
    }

    // Whether a diffBook event is to be sent under config.events.
    function eventPasses(config, event) {
      const ev = (config && config.events) || {};
      if (!event || ev[event.kind] !== true) return false;
      const p = event.position || {};
      if (ev.symbolOn && !symbolFilterPasses(ev.symbols, p.symbol)) return false;
      if (ev.lotOn && !lotFilterPasses(ev.minLots, p.volume)) return false;
      return true;
    }

    // ---- message texts

    const two = (n) => String(n).padStart(2, '0');

    // Local year-month-day hours:minutes:seconds.
    function formatTime(ms) {
      const d = new Date(numOr(ms, NaN));
      if (!Number.isFinite(d.getTime())) return NONE;
      return d.getFullYear() + '-' + two(d.getMonth() + 1) + '-' + two(d.getDate()) + ' ' +
        two(d.getHours()) + ':' + two(d.getMinutes()) + ':' + two(d.getSeconds());
    }

    const localeFixed = (n, d) => n.toLocaleString(undefined, { minimumFractionDigits: d, maximumFractionDigits: d });

    // A price with the symbol's digits (2 when unknown); 0 and non-numbers are unknown.
    function formatPrice(value, digits) {
      const n = fin(value);
      return Number.isFinite(n) && n !== 0 ? localeFixed(n, digitsOf(digits)) : NONE;
    }

    function formatMoney(value) {
      const n = fin(value);
      return Number.isFinite(n) ? localeFixed(n, 2) : NONE;
    }

    // Platform, login and server joined by blanks.
    function accountText(account) {
      if (!isObject(account)) return NONE;
      const parts = [account.platform, account.login, account.server].map((v) => textOf(v).trim()).filter(Boolean);
      return parts.length ? parts.join(' ') : NONE;
    }

    const plain = (v) => { const s = textOf(v).trim(); return s || NONE; };
    const volumeText = (v) => { const n = fin(v); return Number.isFinite(n) ? String(n) : NONE; };

    function headLines(kind, p, account) {
      return [
        HEAD(TITLES[kind] || kind),
        '账户：' + accountText(account),
        '单号：' + plain(p.ticket),
        '品种：' + plain(p.symbol),
        '方向：' + plain(textOf(p.type).toUpperCase()),
        '手数：' + volumeText(p.volume),
      ];
    }

    function orderEventText(kind, position, account, digits, ms) {
      const p = isObject(position) ? position : {};
      const price = [p.openPrice, p.price, p.currentPrice].find((v) => fin(v) > 0);
      return [...headLines(kind, p, account), '价格：' + formatPrice(price, digits), '时间：' + formatTime(ms)].join('\n');
    }

    function slTpMovedText(kind, position, account, digits, oldLevel, newLevel, ms) {
      const p = isObject(position) ? position : {};
      return [
        ...headLines(kind, p, account),
        (TITLES[kind] || kind) + '：' + formatPrice(oldLevel, digits) + ' → ' + formatPrice(newLevel, digits),
        '时间：' + formatTime(ms),
      ].join('\n');
    }

    // The message of a diffBook event, in whichever form its kind takes.
    function eventText(event, account, digits, ms) {
      if (event.kind === 'modifySl' || event.kind === 'modifyTp') {
        return slTpMovedText(event.kind, event.position, account, digits, event.old, event.new, ms);
      }
      return orderEventText(event.kind, event.position, account, digits, ms);
    }

    // test: one answer of thresholdTests; snapshot: {profit, equity, lots}.
    function thresholdText(test, snapshot, account, ms) {
      const s = isObject(snapshot) ? snapshot : {};
      const lots = fin(s.lots);
      return [
        HEAD('持仓状态'),
        '提醒：' + test.condition,
        '账户：' + accountText(account),
        '浮盈亏：' + formatMoney(s.profit),
        '净值：' + formatMoney(s.equity),
        '持仓手数：' + (Number.isFinite(lots) ? localeFixed(lots, 2) : NONE),
        '时间：' + formatTime(ms),
      ].join('\n');
    }

    function priceAlertText(alert, side, price, account, digits, ms) {
      const a = isObject(alert) ? alert : {};
      return [
        HEAD('价格预警'),
        '账户：' + accountText(account),
        '品种：' + plain(a.symbol),
        '条件：' + (side === 'lte' ? '低于等于' : '高于等于') + ' ' + formatPrice(a[side], digits),
        '现价：' + formatPrice(price, digits),
        '时间：' + formatTime(ms),
      ].join('\n');
    }

    function testText(channelTitle, ms) {
      return [HEAD('推送测试'), '渠道：' + plain(channelTitle), '时间：' + formatTime(ms), '状态：Webhook 连通正常'].join('\n');
    }

    // ---- order events

    const ticketOf = (p) => textOf(isObject(p) ? p.ticket : '').trim();

    // The items of a list, Map (its values) or Set; by shape, so a collection of another realm
    // (a frame, a test's vm) counts too.
    const itemsOf = (c) => (Array.isArray(c) ? c
      : c && typeof c === 'object' && typeof c.values === 'function' ? [...c.values()] : []);

    function byTicket(list) {
      const out = new Map();
      for (const p of itemsOf(list)) if (ticketOf(p)) out.set(ticketOf(p), p);
      return out;
    }

    const ticketSet = (list) => new Set(itemsOf(list)
      .map((t) => (isObject(t) ? ticketOf(t) : textOf(t).trim())).filter(Boolean));
    const level = (v) => numOr(v, 0);

    // The events between two samples of the book: new tickets (a fill when the ticket was pending),
    // moved stops, and gone tickets (with the last known position). prev, next: positions as lists
    // or Maps; prevPending: the pending tickets (or pending orders) of the previous sample.
    function diffBook(prev, next, prevPending) {
      const before = byTicket(prev), after = byTicket(next), pending = ticketSet(prevPending);
      const events = [];
      for (const [t, p] of after) {
        const was = before.get(t);
        if (!was) {
          events.push({ kind: pending.has(t) ? 'pendingFill' : 'entry', position: p, old: null, new: null });
          continue;
        }
        if (Math.abs(level(p.sl) - level(was.sl)) > LEVEL_EPS) events.push({ kind: 'modifySl', position: p, old: level(was.sl), new: level(p.sl) });
        if (Math.abs(level(p.tp) - level(was.tp)) > LEVEL_EPS) events.push({ kind: 'modifyTp', position: p, old: level(was.tp), new: level(p.tp) });
      }
      for (const [t, p] of before) if (!after.has(t)) events.push({ kind: 'exit', position: p, old: null, new: null });
      return events;
    }

    // "trade:<kind>:<ticket>:" then the time text, or the new level for a moved stop.
    function eventKey(event, timeText) {
      const tail = event.kind === 'modifySl' || event.kind === 'modifyTp' ? String(event.new) : textOf(timeText);
      return 'trade:' + event.kind + ':' + ticketOf(event.position) + ':' + tail;
    }

    // The sampler between two calls: {primed, positions, pending}.
    function createBookState() {
      return { primed: false, positions: [], pending: [] };
    }

    // One sample of the book. input: {connected, positions, pending, now, loginAt}. Answers
    // {state, events, reset}: reset says the account is gone (the caller clears the threshold
    // latches too). The first sample after a reset only records the book, and waits for it while
    // the account is empty and logged in less than 6 s ago (the book may not have arrived yet).
    function stepBook(state, input) {
      const i = isObject(input) ? input : {};
      if (!i.connected) return { state: createBookState(), events: [], reset: true };
      const positions = [...byTicket(i.positions).values()];
      const pending = [...ticketSet(i.pending)];
      const next = { primed: true, positions, pending };
      const s = isObject(state) ? state : createBookState();
      if (!s.primed) {
        const ready = positions.length > 0 || pending.length > 0 || numOr(i.now, 0) - numOr(i.loginAt, 0) > PRIME_AFTER_LOGIN_MS;
        return { state: ready ? next : createBookState(), events: [], reset: false };
      }
      return { state: next, events: diffBook(s.positions, positions, s.pending), reset: false };
    }

    // ---- latches (thresholds and price-alert sides)

    function createLatch() {
      return { seen: false, last: false };
    }

    // The first value only arms; a change from false to true fires once; false re-arms.
    function stepLatch(state, value) {
      const v = value === true;
      const s = isObject(state) ? state : createLatch();
      return { state: { seen: true, last: v }, fire: s.seen && !s.last && v };
    }

    // {profit, equity, lots} of an account snapshot and the open positions (lots: absolute volumes).
    function accountSnapshot(account, positions) {
      const a = isObject(account) ? account : {};
      let lots = 0;
      for (const p of Array.isArray(positions) ? positions : []) {
        const v = Math.abs(fin(isObject(p) ? p.volume : NaN));
        if (Number.isFinite(v)) lots += v;
      }
      return { profit: numOr(a.profit, NaN), equity: numOr(a.equity, NaN), lots: roundTo(lots, 8) };
    }

    // The enabled tests: [{id, key, condition, hit}]. A value that is not a number never hits.
    function thresholdTests(config, snapshot) {
      const pos = (config && config.position) || {};
      const s = isObject(snapshot) ? snapshot : {};
      const out = [];
      for (const t of THRESHOLDS) {
        if (pos[t.on] !== true) continue;
        const limit = numOr(pos[t.field], t.value);
        const value = fin(t.id === 'loss' || t.id === 'profit' ? s.profit : s[t.id]);
        const hit = Number.isFinite(value) && (t.id === 'loss' ? value < limit : value > limit);
        out.push({ id: t.id, key: t.key, condition: t.label + String(limit), hit });
      }
      return out;
    }

    // Each side with a level above 0: [{side, level, hit}].
    function alertHits(alert, price) {
      const out = [];
      const p = fin(price);
      if (!isObject(alert)) return out;
      for (const side of ['gte', 'lte']) {
        const lv = positiveLevel(alert[side]);
        if (lv === null) continue;
        const hit = p > 0 && (side === 'gte' ? p >= lv : p <= lv);
        out.push({ side, level: lv, hit });
      }
      return out;
    }

    // The latch of an alert side belongs to its level: a moved level is a new latch.
    function alertKey(alert, side, lv) {
      return 'px:' + textOf(alert && alert.id) + ':' + side + ':' + String(lv);
    }

    // The mid-price, else the mean of bid and ask, else either; 0 when the quote has none.
    function quotePrice(quote) {
      if (!isObject(quote)) return 0;
      const mid = numOr(quote.mid, 0), bid = numOr(quote.bid, 0), ask = numOr(quote.ask, 0);
      if (mid > 0) return mid;
      if (bid > 0 && ask > 0) return (bid + ask) / 2;
      return bid > 0 ? bid : ask > 0 ? ask : 0;
    }

    // The alerts' symbols once per market, in the order of the alerts (for the quote poll).
    function distinctSymbols(alerts) {
      const seen = new Set(), out = [];
      for (const a of Array.isArray(alerts) ? alerts : []) {
        const k = marketKey(a && a.symbol);
        if (!k || seen.has(k)) continue;
        seen.add(k);
        out.push(textOf(a.symbol).trim());
      }
      return out;
    }

    // ---- send log

    // {key: last sent ms} as a plain object, so it can be stored and outlive a reload; a stored
    // value is taken back through here (anything else in it is dropped).
    function createSendLog(stored) {
      const log = {};
      if (isObject(stored)) for (const [k, v] of Object.entries(stored)) if (Number.isFinite(v) && v > 0) log[k] = v;
      return log;
    }

    // Drops a key sent within the last 15 s, else notes now. A stamp in the future (the clock was
    // set back) does not hold messages back. Entries older than the window are pruned.
    function shouldSend(log, key, now) {
      const t = numOr(now, 0);
      const out = {};
      for (const [k, at] of Object.entries(isObject(log) ? log : {})) if (at <= t && t - at < DEDUPE_MS) out[k] = at;
      const send = !(key in out);
      if (send) out[key] = t;
      return { log: out, send };
    }

    // ---- channels, batches, placing

    function chunk(list, size = QUOTE_BATCH) {
      const n = Math.max(1, Math.floor(numOr(size, QUOTE_BATCH)));
      const items = Array.isArray(list) ? list : [];
      const out = [];
      for (let i = 0; i < items.length; i += n) out.push(items.slice(i, i + n));
      return out;
    }

    // The enabled channels that are filled in: [{id, title, keyword?, chatId?}], one send each.
    // hasSecret(name) tells whether the sealed webhook or token is stored (else the saved mark).
    function channelsToSend(config, hasSecret) {
      const chans = (config && config.channels) || {};
      const out = [];
      for (const c of CHANNELS) {
        const ch = chans[c.id];
        if (!isObject(ch) || ch.enabled !== true) continue;
        const stored = typeof hasSecret === 'function' ? hasSecret(secretName(c.id)) === true : ch.saved === true;
        if (!stored) continue;
        const entry = { id: c.id, title: c.title };
        if (c.telegram) {
          const chatId = textOf(ch.chatId).trim();
          if (!chatId) continue;
          entry.chatId = chatId;
        }
        if (c.keyword) {
          const keyword = textOf(ch.keyword).trim();
          if (keyword) entry.keyword = keyword;
        }
        out.push(entry);
      }
      return out;
    }

    // A new alert from a click on the chart: the price rounded to the digits, at or below when the
    // click is under the last price, else at or above. null without a symbol or a price.
    function placeAlert(chartSymbol, price, lastPrice, digits, id) {
      const symbol = textOf(chartSymbol).trim();
      const p = fin(price);
      if (!symbol || !(p > 0)) return null;
      const lv = roundTo(p, digits);
      const below = fin(lastPrice) > 0 && lv < fin(lastPrice);
      return { id: textOf(id), symbol, gte: below ? null : lv, lte: below ? lv : null };
    }

    // The alert without that side, or null when no side is left (the alert is removed).
    function clearSide(alert, side) {
      if (!isObject(alert)) return null;
      const out = { ...alert, [side]: null };
      return positiveLevel(out.gte) === null && positiveLevel(out.lte) === null ? null : out;
    }

    // The alert with a side set from a field or a drag (non-positive or not a number: none),
    // rounded to the digits when they are given.
    function setAlertLevel(alert, side, value, digits) {
      const lv = positiveLevel(value);
      const rounded = lv !== null && digits !== undefined && digits !== null ? roundTo(lv, digits) : lv;
      return { ...alert, [side]: rounded };
    }

    // ---- lines on the chart

    // The price lines of the chart's symbol: [{id, side, price}], one per side with a level.
    function alertLines(alerts, chartSymbol) {
      const out = [];
      for (const a of Array.isArray(alerts) ? alerts : []) {
        if (!isObject(a) || !sameMarket(a.symbol, chartSymbol)) continue;
        for (const side of ['gte', 'lte']) {
          const lv = positiveLevel(a[side]);
          if (lv !== null) out.push({ id: a.id, side, price: lv });
        }
      }
      return out;
    }

    // Tag tops for the lines' ys, top to bottom, each at least gap below the one above (pushed
    // down). Answers the ys in the order given; a y that is not a number stays as it is.
    function layoutTags(ys, gap = 18) {
      const order = ys.map((y, i) => [fin(y), i]).filter(([y]) => Number.isFinite(y)).sort((a, b) => a[0] - b[0] || a[1] - b[1]);
      const out = ys.slice();
      let floor = -Infinity;
      for (const [y, i] of order) {
        const placed = Math.max(y, floor);
        out[i] = placed;
        floor = placed + gap;
      }
      return out;
    }

    // The index of the line nearest to y within tolerance px, else -1. lines: [{y}].
    function lineAt(lines, y, tolerance = 8) {
      let best = -1, bestGap = Infinity;
      (Array.isArray(lines) ? lines : []).forEach((l, i) => {
        const g = Math.abs(fin(l && l.y) - fin(y));
        if (g <= tolerance && g < bestGap) { best = i; bestGap = g; }
      });
      return best;
    }

    // ---- what the user is told

    // Why placing cannot be armed, or '' when it can.
    function placeRefusal(config) {
      if (!config || config.enabled !== true) return '推送信号已关闭';
      if (!config.price || config.price.enabled !== true) return '未开启价格预警功能';
      return '';
    }

    // Why the test push of one channel cannot go, or '' when it can (hasSecret as channelsToSend).
    function testRefusal(config, channelId, hasSecret) {
      const c = CHANNELS.find((x) => x.id === channelId);
      if (!c) return '';
      const ch = (config && config.channels && config.channels[channelId]) || {};
      const stored = typeof hasSecret === 'function' ? hasSecret(secretName(channelId)) === true : ch.saved === true;
      if (c.telegram) return stored && textOf(ch.chatId).trim() ? '' : '请先填写 Bot Token 和 Chat ID';
      return stored ? '' : '请先填写 Webhook';
    }

    const firstLine = (e) => {
      const t = typeof e === 'string' ? e : (e && e.message) || String(e || '');
      return t.split('\n')[0].trim();
    };

    // The toast after one message went to its channels: results [{title, ok, error?}] in channel
    // order. All sent: "已推送" and the titles; else the first failure's first line.
    function sendToast(results) {
      const list = Array.isArray(results) ? results : [];
      if (!list.length) return '没有已启用并填写完成的推送渠道';
      const failed = list.find((r) => !r.ok);
      if (failed) return firstLine(failed.error) || '推送失败';
      return '已推送' + list.map((r) => r.title).join('、');
    }

    return Object.freeze({
      CHANNELS, TITLES, EVENT_KINDS, DEDUPE_MS, QUOTE_BATCH,
      defaultConfig, normalizeConfig, normalizeAlert, migrateConfig, holdsSecrets, secretName,
      newAlertId, marketKey, sameMarket, quoteMatches, symbolFilterPasses, lotFilterPasses, eventPasses,
      formatTime, formatPrice, formatMoney, accountText,
      orderEventText, slTpMovedText, eventText, thresholdText, priceAlertText, testText,
      diffBook, eventKey, createBookState, stepBook,
      createLatch, stepLatch, accountSnapshot, thresholdTests, alertHits, alertKey, quotePrice, distinctSymbols,
      createSendLog, shouldSend,
      chunk, channelsToSend, placeAlert, clearSide, setAlertLevel,
      alertLines, layoutTags, lineAt, placeRefusal, testRefusal, sendToast,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
