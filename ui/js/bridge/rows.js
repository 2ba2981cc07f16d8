// ui/js/bridge/rows.js: the interface's records built from the bridge's replies (the active account,
// account summary, positions, pending orders, closed orders, cash flow), order comments, and the
// window of days of a closed-orders reply. Pure functions over plain data.
(function (root) {
  'use strict';
  root.ZOLT.define('mtRows', ['fields', 'wallClock'], (ZOLT) => {
    const COMMENT_MAX = 31;
    const MAX_LOGIN_TIMEOUT_MS = 12000;
    const DAY_MS = 86400000;

    const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
    const pick = (obj, names, fallback) => ZOLT.fields.pick(obj, names, fallback);
    const pickNum = (obj, names, fallback = 0) => ZOLT.fields.pickNum(obj, names, fallback);
    const pickText = (obj, names, fallback = '') => ZOLT.fields.pickText(obj, names, fallback);
    const present = (obj, names) => pick(obj, names, undefined) !== undefined;
    // The first value that is a non-blank text (or a number), trimmed; '' when none is.
    function firstText(...values) {
      for (const v of values) if (v !== undefined && v !== null && String(v).trim()) return String(v).trim();
      return '';
    }

    // ---- order comments

    // The bridge keeps printable ASCII of at most 31 characters: everything else becomes a blank,
    // blanks collapse, and an empty result takes the (equally cleaned) fallback.
    function sanitizeOrderComment(raw, fallback = '') {
      const clean = (v) => String(v ?? '').replace(/[^\x20-\x7e]/g, ' ').replace(/\s+/g, ' ').trim();
      const text = clean(raw) || clean(fallback).slice(0, COMMENT_MAX);
      return text.slice(0, COMMENT_MAX);
    }

    // ---- server names and the account record

    // The canonical spelling of a trade-server name, as the native broker matching writes it: no
    // invisible characters, no blanks except one before a separate trailing number.
    function normalizeServerName(name) {
      const joined = String(name ?? '').replace(/[\ufeff\u200b\u200c\u200d\u2060]/g, '').replace(/\u00a0/g, ' ')
        .split(/\s+/).filter(Boolean).join(' ');
      const tight = joined.replace(/ *([-_]) */g, '$1').trim();
      const m = /^(.*) (\d+)$/.exec(tight);
      return m ? m[1].replace(/ /g, '') + ' ' + m[2] : tight.replace(/ /g, '');
    }

    // The broker's name as a server name suggests it: "ICMarkets-Demo02" -> "ICMarkets".
    function inferBrokerName(server) {
      let s = String(server ?? '').split(':')[0].trim();
      s = s.replace(/-(demo|live|real|server|uk|eu|us).*$/i, '');
      s = s.replace(/(demo|live|real|server)$/i, '');
      return s.trim();
    }

    // The active account's record from a login input and an optional bridge reply. The password is
    // never copied: the credential vault holds it, and hasCred says so. The record goes into window
    // events, saved-account lists and console lines, where a password must never be.
    function normalizeAccount(account, data, now = new Date()) {
      const a = isObject(account) ? account : {};
      const d = isObject(data) ? data : {};
      const platform = firstText(d.platform, a.platform, 'MT5').toUpperCase();
      const server = normalizeServerName(firstText(a.server, d.server));
      const login = firstText(a.login, d.login);
      const accountId = firstText(d.accountId, a.accountId) || `${platform}:${server}:${login}`;
      const timeout = ZOLT.fields.num(pick(a, ['timeoutMs'], pick(d, ['timeoutMs'])), MAX_LOGIN_TIMEOUT_MS);
      const record = {
        platform,
        server,
        login,
        accountId,
        name: firstText(a.name) || `${platform} ${login}`.trim(),
        type: /demo/i.test(server) ? 'demo' : 'live',
        broker: firstText(a.broker, d.broker) || inferBrokerName(server),
        lastLoginAt: now.toISOString(),
        timeoutMs: timeout > 0 ? Math.min(timeout, MAX_LOGIN_TIMEOUT_MS) : MAX_LOGIN_TIMEOUT_MS,
        hasCred: !!(a.hasCred || (typeof a.password === 'string' && a.password) || d.hasCred),
      };
      for (const key of ['host', 'serverGroup']) {
        const v = firstText(a[key], d[key]);
        if (v) record[key] = v;
      }
      const port = ZOLT.fields.num(pick(a, ['port'], pick(d, ['port'])), NaN);
      if (Number.isInteger(port) && port > 0) record.port = port;
      const access = [pick(a, ['onlineAccess', 'online_access']), pick(d, ['onlineAccess', 'online_access'])]
        .find((list) => Array.isArray(list) && list.length);
      if (access) record.onlineAccess = access.slice();
      const source = pick(d, ['endpointSource'], pick(a, ['endpointSource']));
      if (source !== undefined) record.endpointSource = source;
      return record;
    }

    // ---- account summary

    // The reply's data (or the object itself), with its `account` object merged over it.
    function summarySource(resOrData) {
      if (!isObject(resOrData)) return null;
      const data = isObject(resOrData.data) ? resOrData.data : resOrData;
      return isObject(data.account) ? { ...data, ...data.account } : data;
    }

    // The account summary, or null when the answer carries neither a balance nor an equity: an empty
    // answer must never read as a zero balance.
    function mapAccountInfo(resOrData) {
      const s = summarySource(resOrData);
      if (!s) return null;
      const num = (names, fallback) => pickNum(s, names, fallback);
      let balance = num(['balance', 'Balance'], NaN);
      let equity = num(['equity', 'Equity'], NaN);
      if (Number.isNaN(balance) && Number.isNaN(equity)) return null;
      const profit = num(['profit', 'Profit', 'floating', 'Floating'], 0);
      const margin = num(['margin', 'Margin'], 0);
      if (Number.isNaN(balance)) balance = equity - profit;
      if (Number.isNaN(equity)) equity = balance + profit;
      let marginLevel = num(['marginLevel', 'MarginLevel'], NaN);
      if (Number.isNaN(marginLevel)) marginLevel = equity > 0 && margin > 0 ? (equity / margin) * 100 : 0;
      const passed = (names) => pick(s, names, undefined);
      return {
        balance,
        equity,
        profit,
        margin,
        marginFree: num(['marginFree', 'freeMargin', 'FreeMargin', 'MarginFree'], 0),
        marginLevel,
        currency: passed(['currency', 'Currency', 'accountCurrency']),
        login: passed(['login', 'Login']),
        server: passed(['server', 'Server']),
        platform: passed(['platform', 'Platform']),
        serverTime: passed(['serverTime', 'server_time']),
        serverTimeOffsetHours: passed(['serverTimeOffsetHours', 'server_time_offset_hours']),
        beijingTime: passed(['beijingTime', 'beijing_time']),
        totalDeposit: num(['totalDeposit', 'TotalDeposit'], NaN),
        totalWithdrawal: num(['totalWithdrawal', 'totalWithdraw', 'TotalWithdrawal'], NaN),
        netDeposit: num(['netDeposit', 'NetDeposit'], NaN),
        firstDepositDate: passed(['firstDepositDate', 'FirstDepositDate']),
        registration: passed(['registration', 'Registration']),
        cashflowRecords: passed(['cashflowRecords', 'CashflowRecords']),
        raw: s,
      };
    }

    // ---- row lists

    // The first list among the candidates.
    function listOf(...candidates) {
      for (const c of candidates) if (Array.isArray(c)) return c;
      return [];
    }
    const replyData = (raw) => (isObject(raw) ? raw.data : undefined);
    const buySell = (text) => (String(text ?? '').toLowerCase().includes('sell') ? 'sell' : 'buy');

    function mapBridgePositions(raw) {
      const data = replyData(raw);
      const rows = listOf(raw, isObject(data) ? data.positions : undefined, data, isObject(raw) ? raw.positions : undefined);
      const out = [];
      for (const r of rows) {
        if (!isObject(r)) continue;
        const side = pickText(r, ['side', 'type', 'orderType'], 'buy').toLowerCase();
        if (side.includes('limit') || side.includes('stop')) continue;   // pending orders are not positions
        out.push({
          ticket: pickNum(r, ['ticket', 'order', 'id']),
          symbol: pickText(r, ['symbol', 'Symbol']),
          type: buySell(side),
          time: pickText(r, ['time', 'openTime', 'open_time', 'Time']),
          volume: pickNum(r, ['volume', 'lots']),
          openPrice: pickNum(r, ['openPrice', 'open_price', 'priceOpen', 'price']),
          sl: pickNum(r, ['sl', 'stopLoss']),
          tp: pickNum(r, ['tp', 'takeProfit']),
          currentPrice: pickNum(r, ['currentPrice', 'priceCurrent', 'price']),
          swap: pickNum(r, ['swap']),
          profit: pickNum(r, ['profit', 'pnl']),
          comment: pickText(r, ['comment']),
          magic: pickNum(r, ['magic']),
        });
      }
      return out;
    }

    function mapBridgePendingOrders(raw) {
      const data = replyData(raw);
      const rows = listOf(raw, isObject(data) ? data.orders : undefined, isObject(raw) ? raw.orders : undefined, data);
      return rows.filter(isObject).map((r) => ({
        ticket: pickNum(r, ['ticket', 'order', 'id']),
        symbol: pickText(r, ['symbol', 'Symbol']),
        type: pickText(r, ['type', 'orderType', 'side'], 'PENDING').toUpperCase().replace(/_/g, ' ') || 'PENDING',
        time: pickText(r, ['time', 'Time']),
        volume: pickNum(r, ['volume', 'lots']),
        price: pickNum(r, ['price', 'openPrice', 'priceOpen']),
        sl: pickNum(r, ['sl', 'stopLoss']),
        tp: pickNum(r, ['tp', 'takeProfit']),
        status: pickText(r, ['status'], 'pending') || 'pending',
        comment: pickText(r, ['comment']),
        magic: pickNum(r, ['magic']),
        expiration: pickText(r, ['expiration']),
      }));
    }

    // The net result of a closed order. The bridge's `profit` is gross (before swap and commission),
    // so those are added once; a row that already carries its net (`totalPnl`, or a row this function
    // made, marked profitIsNet) is never charged again.
    function netResult(r) {
      const total = pickNum(r, ['totalPnl'], NaN);
      if (!Number.isNaN(total)) return total;
      const profit = pickNum(r, ['profit', 'pnl']);
      if (r.profitIsNet === true) return profit;
      return profit + pickNum(r, ['commission']) + pickNum(r, ['swap']);
    }

    function mapHistoryOrders(raw) {
      const data = replyData(raw);
      const rows = listOf(raw, isObject(data) ? data.orders : undefined, isObject(raw) ? raw.orders : undefined, data);
      const out = [];
      for (const r of rows) {
        if (!isObject(r)) continue;
        const ticket = pickNum(r, ['ticket', 'order', 'deal']);
        const symbol = pickText(r, ['symbol', 'Symbol']).trim();
        if (!(ticket > 0) || !symbol) continue;
        const openTime = pickText(r, ['openTime', 'open_time']);
        const closeTime = pickText(r, ['closeTime', 'close_time']) || openTime;
        let holdSeconds = pickNum(r, ['holdSeconds'], NaN);
        if (Number.isNaN(holdSeconds)) {
          const { parseWallText } = ZOLT.wallClock;
          const close = parseWallText(closeTime), open = parseWallText(openTime);
          const span = close !== null && open !== null ? (close - open) / 1000 : NaN;
          holdSeconds = span >= 0 ? span : 0;
        }
        const totalPnl = netResult(r);
        out.push({
          ticket,
          symbol,
          type: buySell(pickText(r, ['type', 'side'])),
          volume: pickNum(r, ['volume', 'lots']),
          openTime,
          closeTime,
          holdSeconds,
          openPrice: pickNum(r, ['priceOpen', 'openPrice', 'open_price']),
          closePrice: pickNum(r, ['priceClose', 'closePrice', 'close_price']),
          sl: pickNum(r, ['sl', 'stopLoss']),
          tp: pickNum(r, ['tp', 'takeProfit']),
          swap: pickNum(r, ['swap']),
          commission: pickNum(r, ['commission']),
          totalPnl,
          profit: totalPnl,
          profitIsNet: true,
          comment: pickText(r, ['comment']),
        });
      }
      return out;
    }

    function mapCashflowRecords(raw) {
      const data = replyData(raw);
      const rows = listOf(raw, isObject(data) ? data.cashflowRecords : undefined, isObject(raw) ? raw.cashflowRecords : undefined);
      const out = [];
      for (const r of rows) {
        if (!isObject(r)) continue;
        const amount = Math.abs(pickNum(r, ['amount'], pickNum(r, ['profit'])));
        if (!amount) continue;
        out.push({
          type: pickText(r, ['type']).toLowerCase().includes('withdraw') ? 'withdraw' : 'deposit',
          ticket: pickNum(r, ['ticket']),
          time: pickText(r, ['time']),
          amount,
          method: pickText(r, ['method'], 'Balance') || 'Balance',
          status: pickText(r, ['status'], 'completed') || 'completed',
          comment: pickText(r, ['comment']),
        });
      }
      return out;
    }

    // ---- the window of a closed-orders reply

    // A closed-orders reply cut to the orders closed in the last `days` before the server's wall
    // clock `serverNowMs`: a shorter request served from a longer one gets only its own window.
    // Broker times are compared as the server's wall-clock texts; a row whose close time is not
    // such a text is kept.
    function historyWithin(reply, days, serverNowMs) {
      const { formatWall, comparable } = ZOLT.wallClock;
      const since = formatWall(serverNowMs - days * DAY_MS);
      const keep = (r) => {
        const close = comparable(pickText(r, ['closeTime', 'close_time']) || pickText(r, ['openTime', 'open_time']));
        return !/^\d{4}-\d{2}-\d{2}/.test(close) || close >= since;
      };
      const cut = (rows) => rows.filter((r) => !isObject(r) || keep(r));
      if (Array.isArray(reply)) return cut(reply);
      if (!isObject(reply)) return reply;
      const data = reply.data;
      if (Array.isArray(data)) return { ...reply, data: cut(data) };
      if (isObject(data) && Array.isArray(data.orders)) {
        const orders = cut(data.orders);
        const out = { ...data, orders, days };
        if (present(data, ['count'])) out.count = orders.length;
        return { ...reply, data: out };
      }
      if (Array.isArray(reply.orders)) return { ...reply, orders: cut(reply.orders) };
      return reply;
    }

    return Object.freeze({
      sanitizeOrderComment, normalizeServerName, inferBrokerName, normalizeAccount,
      mapAccountInfo, mapBridgePositions, mapBridgePendingOrders, mapHistoryOrders, mapCashflowRecords,
      historyWithin,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
