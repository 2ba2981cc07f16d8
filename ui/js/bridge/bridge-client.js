// ui/js/bridge/bridge-client.js: ZOLT.mt, the one way the interface reaches the trading commands. It
// keeps the active account, checks it before every account-bound call, shares identical requests
// already in flight, caches replies for short times, backs off after failures and marks heavy work
// so that background pollers stand aside. Symbols and bars, session upkeep, the trade-server clock
// and the seamless login are neighbours' members, reached here by name at call time.
(function (root) {
  'use strict';
  root.ZOLT.define('mt', [
    'fields', 'mtRows', 'requestSharing', 'mtSymbols', 'mtSession', 'mtClock', 'mtLogin', 'mtSaved', 'mtPaste', 'priceSpec',
  ], (ZOLT, global) => {
    const ACTIVE_ID_KEY = 'zolt_mt_active_id';
    const TEXT = Object.freeze({
      notDesktop: '当前不是桌面环境，本地命令不可用',
      notLoggedIn: '未登录',
      loginBusy: '登录进行中，请稍候',
      positionsCooling: '持仓查询冷却中（连接故障后 15s 退避）',
      badUntil: 'untilTime 无效',
      barsCooling: 'K 线拉取冷却中（稍前一次失败）',
      barsFailed: 'K 线拉取失败',
      barsNotReady: 'K 线暂未就绪（服务器后台下载中）',
      barsTimeout: 'K 线请求超时',
      noOrderToModify: (ticket) => `未找到持仓或挂单 #${ticket}，修改未发送`,
      accountSwitched: '账户已切换，订单未发送',
    });
    // What the native side appends to an order whose outcome it cannot know.
    const OUTCOME_UNKNOWN = '订单结果未知';
    const MS = Object.freeze({
      account: 4000, accountCashflow: 180000, history: 120000, positionsBackoff: 15000,
      bars: 8000, barsFailed: 60000, barsEmpty: 5000,
    });
    const QUOTE_BATCH_MAX = 24;
    const HEAVY_HISTORY_DAYS = 7;

    const { TimedCache, InFlight, Backoff, QuoteBackoff } = ZOLT.requestSharing;
    const clock = { now: () => Date.now() };
    const rows = () => ZOLT.mtRows;
    const num = (v, fallback) => ZOLT.fields.num(v, fallback);

    const state = { connected: false, account: null, accountId: null, loginInFlight: false, heavy: 0 };
    const accountCache = new TimedCache(clock);
    const barCache = new TimedCache(clock);
    let historySlot = null;                     // {key, accountId, days, value, at}: one reply kept
    const positionsBackoff = new Backoff(clock);
    const barBackoff = new Backoff(clock);
    const quoteBackoff = new QuoteBackoff(clock);
    const inFlight = {
      account: new InFlight(), history: new InFlight(), positions: new InFlight(),
      quote: new InFlight(), bars: new InFlight(),
    };
    const callListeners = new Set();

    const fail = (text) => Promise.reject(new Error(text));
    const errorText = (e) => (typeof e === 'string' ? e : (e && e.message) || '');
    const dispatch = (name, detail) => global.dispatchEvent(new CustomEvent(name, { detail }));

    // A neighbour's duty that must not break the caller's own step (its failure is logged).
    const tell = (label, fn) => ZOLT.attempt('mt', label, fn);

    function storage() {
      try { return global.localStorage || null; } catch (e) { return null; }
    }
    function storedId() {
      try { return storage()?.getItem(ACTIVE_ID_KEY) || ''; } catch (e) { return ''; }
    }
    function storeId(id) {
      try { storage()?.setItem(ACTIVE_ID_KEY, id); } catch (e) { /* storage full or off: memory still holds it */ }
    }
    function forgetStoredId() {
      try { storage()?.removeItem(ACTIVE_ID_KEY); } catch (e) { /* ignored */ }
    }

    // ---- command access

    function nativeInvoke() {
      const api = global.__ZOLT_NATIVE__;
      return api && typeof api.invoke === 'function' ? api.invoke : null;
    }

    const isDesktop = () => !!nativeInvoke();

    // onCall(listener) -> stop(): the listener hears {cmd, ms, ok} after every native call settles
    // (ok: resolved with a reply that is not `ok: false`). Timing tools hook here.
    function onCall(listener) {
      callListeners.add(listener);
      return () => callListeners.delete(listener);
    }

    function heard(cmd, started, ok) {
      const info = Object.freeze({ cmd, ms: clock.now() - started, ok });
      for (const fn of callListeners) {
        try { fn(info); } catch (e) { console.warn('[mt] call listener failed', e); }
      }
    }

    function invoke(cmd, args) {
      const run = nativeInvoke();
      if (!run) return fail(TEXT.notDesktop);
      const started = clock.now();
      let pending;
      try { pending = Promise.resolve(run(cmd, args || {})); } catch (e) { pending = Promise.reject(e); }
      return pending.then((reply) => {
        heard(cmd, started, !(reply && reply.ok === false));
        return reply;
      }, (e) => {
        heard(cmd, started, false);
        throw e;
      });
    }

    // ---- the active account

    function getAccountId() {
      // During an account switch only the new id counts: background requests must not revive the old one.
      if (state.loginInFlight) return state.accountId || '';
      return state.accountId || storedId() || '';
    }

    const copy = (record) => (record ? { ...record } : null);
    const getActiveAccount = () => copy(state.account);
    const isConnected = () => state.connected && !!state.accountId;
    const isLoginInFlight = () => state.loginInFlight;
    const setLoginInFlight = (flag) => { state.loginInFlight = !!flag; };
    const getPlatform = () => String(state.account?.platform || '').toUpperCase();
    const normalizeAccount = (account, data) => rows().normalizeAccount(account, data, new Date(clock.now()));

    function setActive(account) {
      const record = normalizeAccount(account, null);
      if (state.accountId && state.accountId !== record.accountId) tell('symbols reset', () => ZOLT.mtSymbols.accountChanged());
      state.connected = true;
      state.account = record;
      state.accountId = record.accountId;
      storeId(record.accountId);
      dispatch('zolt:mt-login', { account: copy(record) });
      tell('session monitor', () => ZOLT.mtSession.startMonitor());
      tell('symbol refresh', () => ZOLT.mtSymbols.startRefresh());
      return copy(record);
    }

    function clearActive() {
      state.connected = false;
      state.account = null;
      state.accountId = null;
      invalidateMtDataCaches();
      barBackoff.clearAll();
      positionsBackoff.clearAll();
      tell('symbols reset', () => ZOLT.mtSymbols.accountChanged());
      tell('session monitor', () => ZOLT.mtSession.stopMonitor());
      tell('symbol refresh', () => ZOLT.mtSymbols.stopRefresh());
      forgetStoredId();
      tell('clock', () => ZOLT.mtClock.clearPlatformClockCache());
      dispatch('zolt:mt-logout', null);
    }

    // The id for a call that needs an account, else a rejection "未登录" (nothing is sent).
    function withAccount(run) {
      const id = getAccountId();
      return id ? run(id) : fail(TEXT.notLoggedIn);
    }

    // Orders go only to the account the interface shows as active: an id merely remembered from an
    // earlier page (before its session is restored) never receives one.
    function withActiveAccount(run) {
      return state.connected && state.accountId ? run(state.accountId) : fail(TEXT.notLoggedIn);
    }

    // Like withAccount, and refused while a login is in flight.
    function withSettledAccount(run) {
      const id = getAccountId();
      if (!id) return fail(TEXT.notLoggedIn);
      if (state.loginInFlight) return fail(TEXT.loginBusy);
      return run(id);
    }

    // The account's name for a symbol about to be sent: the symbol list is fetched first when none
    // is held, so the first request after a login already carries the broker's suffix. opts.exact:
    // a name the account lists as it stands is sent as itself (see mtSymbols).
    async function resolveForRequest(name, opts) {
      const given = String(name ?? '').trim();
      if (!given) return given;
      const resolved = await ZOLT.mtSymbols.resolveSymbolForRequest(given, opts?.exact ? { exact: true } : undefined);
      return String(resolved ?? given).trim() || given;
    }

    // ---- the trade server's clock

    // Hands replies to the trade-server clock, which windows of days are counted back from.
    function takeClock(reply) {
      if (!reply || reply.ok === false) return;
      tell('clock', () => ZOLT.mtClock.applyPlatformTimeFromBridge(reply));
    }

    const serverWallNow = () => ZOLT.mtClock.nowMs();

    // ---- the heavy-operation gate

    function beginHeavyBridgeOp(reason) {
      state.heavy += 1;
      dispatch('zolt:bridge-heavy', { busy: true, reason, count: state.heavy });
    }

    function endHeavyBridgeOp(reason) {
      state.heavy = Math.max(0, state.heavy - 1);
      dispatch('zolt:bridge-heavy', { busy: state.heavy > 0, reason, count: state.heavy });
    }

    const isBridgeHeavy = () => state.heavy > 0;

    function heavy(reason, run) {
      beginHeavyBridgeOp(reason);
      let p;
      try { p = Promise.resolve(run()); } catch (e) { p = Promise.reject(e); }
      const end = () => endHeavyBridgeOp(reason);
      p.then(end, end);
      return p;
    }

    // ---- caches

    function invalidateHistoryCache() { historySlot = null; }

    function clearQuoteBackoffs() { quoteBackoff.clear(); }

    function invalidateMtDataCaches() {
      invalidateHistoryCache();
      accountCache.clear();
      barCache.clear();
      clearQuoteBackoffs();
    }

    // ---- simple calls

    function dllStatus() {
      return isDesktop() ? invoke('dll_status', {}) : Promise.resolve(null);
    }

    function bridgeStatus() {
      return invoke('mt_bridge_status', {}).then((reply) => { takeClock(reply); return reply; });
    }

    const getBridgeStats = () => invoke('mt_bridge_stats', {});
    const ping = () => withAccount((accountId) => invoke('mt_ping', { accountId }));
    const scanAccess = () => withAccount((accountId) => invoke('mt_access_scan', { accountId }));
    const switchAccess = (host, port) => withAccount((accountId) =>
      invoke('mt_access_switch', { accountId, host: String(host ?? '').trim(), port: Number(port) }));
    const getServerTime = () => withAccount((accountId) =>
      invoke('mt_server_time_get', { accountId }).then((reply) => { takeClock(reply); return reply; }));
    const getPendingOrders = () => withAccount((accountId) => invoke('mt_pending_orders_get', { accountId }));
    const getSymbolTrade = (symbol) => withAccount(async (accountId) =>
      invoke('mt_symbol_trade', { request: { accountId, symbol: await resolveForRequest(symbol) } }));

    function ensureSession(id) {
      const accountId = String(id || getAccountId() || '');
      if (!accountId) return fail(TEXT.notLoggedIn);
      return invoke('mt_session_ensure', { request: { accountId } }).then((reply) => { takeClock(reply); return reply; });
    }

    function verifyBridgeSession(id) {
      const accountId = String(id || getAccountId() || '');
      if (!accountId) return Promise.resolve(false);
      return bridgeStatus().then((reply) => {
        const sessions = reply?.data?.sessions;
        return Array.isArray(sessions) && sessions.includes(accountId);
      }, () => false);
    }

    function disconnectSession(id) {
      if (!isDesktop()) return Promise.resolve(null);
      const accountId = String(id || getAccountId() || '');
      if (!accountId) return Promise.resolve(null);
      return invoke('mt_disconnect', { accountId }).catch((e) => {
        console.warn('[mt] disconnect failed', errorText(e));
        return null;
      });
    }

    const cancelHeavy = (id) => invoke('mt_cancel_heavy', { accountId: String(id || getAccountId() || '') });

    function pushSub(symbols) {
      return withAccount((accountId) => {
        const names = (Array.isArray(symbols) ? symbols : [symbols]).map((s) => String(s ?? '').trim()).filter(Boolean);
        return invoke('mt_push_sub', { request: { accountId, symbols: names } });
      });
    }

    function pushUnsub() {
      const accountId = getAccountId();
      if (!accountId) return Promise.resolve(null);
      return invoke('mt_push_unsub', { request: { accountId, symbols: [] } }).catch((e) => {
        console.warn('[mt] push unsubscribe failed', errorText(e));
        return null;
      });
    }

    function getSymbolSwaps(symbols) {
      return withAccount(async (accountId) => {
        const request = { accountId };
        if (Array.isArray(symbols) && symbols.length) {
          request.symbols = (await Promise.all(symbols.map((name) => resolveForRequest(name)))).filter(Boolean);
        }
        return invoke('mt_symbol_swaps_get', { request }).then((reply) => {
          const list = Array.isArray(reply?.data?.symbols) ? reply.data.symbols : Array.isArray(reply?.symbols) ? reply.symbols : [];
          for (const row of list) {
            if (row && typeof row === 'object' && row.symbol) tell('price terms', () => ZOLT.priceSpec.setBrokerSpec(row.symbol, row));
          }
          return reply;
        });
      });
    }

    // ---- account summary

    // Summary figures go into the reply's data and its account object; `raw` stays out (it is data).
    function mergeSummary(data) {
      const mapped = rows().mapAccountInfo(data);
      if (mapped) {
        const { raw, ...figures } = mapped;
        Object.assign(data, figures);
        if (data.account && typeof data.account === 'object') Object.assign(data.account, figures);
      } else if (data.account && typeof data.account === 'object' && data.balance === undefined) {
        for (const [k, v] of Object.entries(data.account)) if (data[k] === undefined) data[k] = v;
      }
    }

    function getAccountInfo(includeCashflow = false, opts = {}) {
      return withSettledAccount((accountId) => {
        const cash = !!includeCashflow;
        const force = !!opts?.force;
        const key = accountId + (cash ? ':1' : ':0');
        if (force) {
          accountCache.delete(key);
          if (cash) accountCache.delete(accountId + ':0');
        } else {
          const hit = accountCache.get(key, cash ? MS.accountCashflow : MS.account);
          if (hit) return Promise.resolve(hit.value);
          const shared = inFlight.account.get(key);
          if (shared) return shared.promise;
        }
        const request = () => invoke('mt_account_info_get', { accountId, includeCashflow: cash, force }).then((reply) => {
          if (reply && reply.ok && reply.data && typeof reply.data === 'object') mergeSummary(reply.data);
          takeClock(reply);
          if (reply && reply.ok) {
            accountCache.set(key, reply);
            if (cash) accountCache.set(accountId + ':0', reply);
          }
          return reply;
        });
        const p = cash ? heavy('account_cashflow', request) : request();
        return force ? p : inFlight.account.track(key, p);
      });
    }

    // ---- closed orders

    function historyDays(days) {
      for (const candidate of [days, ZOLT.HISTORY_DAYS]) {
        const n = Math.floor(Number(candidate));
        if (n >= 1) return n;
      }
      return 365;
    }

    // A longer window's reply cut to `days`; null when the server's clock is not known yet (the
    // caller then asks for its own window rather than guess).
    function windowed(reply, days) {
      const now = serverWallNow();
      return now === null ? null : rows().historyWithin(reply, days, now);
    }

    function getHistoryOrders(days, opts = {}) {
      return withAccount((accountId) => {
        const d = historyDays(days);
        const key = accountId + '|' + d;
        const force = !!opts?.force;
        if (force) {
          invalidateHistoryCache();
        } else {
          const slot = historySlot;
          if (slot && slot.accountId === accountId && clock.now() - slot.at < MS.history) {
            if (slot.key === key) return Promise.resolve(slot.value);
            if (slot.days > d && serverWallNow() !== null) return Promise.resolve(windowed(slot.value, d));
          }
          const same = inFlight.history.get(key);
          if (same) return same.promise;
          const longer = serverWallNow() === null ? null : inFlight.history.find((e) => e.accountId === accountId && e.days > d);
          if (longer) return longer.promise.then((reply) => windowed(reply, d) ?? reply);
        }
        const request = () => invoke('mt_history_orders_get', { accountId, days: d, force }).then((reply) => {
          if (reply && reply.ok) historySlot = { key, accountId, days: d, value: reply, at: clock.now() };
          return reply;
        });
        const p = d > HEAVY_HISTORY_DAYS ? heavy('history_orders', request) : request();
        return force ? p : inFlight.history.track(key, p, { accountId, days: d });
      });
    }

    // ---- positions

    function getPositions(opts = {}) {
      return withSettledAccount((accountId) => {
        // A forced request (right after an order) neither waits for the back-off nor joins one in flight.
        const force = !!opts?.force;
        if (!force) {
          if (positionsBackoff.active(accountId)) return fail(TEXT.positionsCooling);
          const shared = inFlight.positions.get(accountId);
          if (shared) return shared.promise;
        }
        const p = invoke('mt_positions_get', { accountId }).then((reply) => {
          takeClock(reply);
          positionsBackoff.clear(accountId);
          return reply;
        }, (e) => {
          positionsBackoff.block(accountId, MS.positionsBackoff);
          throw e;
        });
        return force ? p : inFlight.positions.track(accountId, p);
      });
    }

    // ---- quotes

    const quoteNames = (raw, resolved) => [resolved, raw.toUpperCase()];
    const quoteFailure = (reply) =>
      !reply || reply.ok === false || /unavailable|not found|no quote|cooldown/i.test(String(reply.error || ''));

    async function getSymbolQuote(symbol) {
      const accountId = getAccountId();
      if (!accountId) return fail(TEXT.notLoggedIn);
      if (state.loginInFlight) return { ok: false, error: 'login in flight', data: null };
      const raw = String(symbol ?? '').trim();
      const resolved = await resolveForRequest(raw);
      const names = quoteNames(raw, resolved);
      if (quoteBackoff.isBlocked(names)) return { ok: false, error: `quote cooldown for ${resolved}`, data: null };
      return inFlight.quote.share(accountId + '|' + resolved, () =>
        invoke('mt_symbol_quote', { request: { accountId, symbol: resolved } }).then((reply) => {
          const d = reply && reply.ok && reply.data && typeof reply.data === 'object' ? reply.data : null;
          if (d && (num(d.mid, 0) > 0 || (num(d.bid, 0) > 0 && num(d.ask, 0) > 0))) {
            if (d.ts !== undefined && d.ts !== null) takeClock(reply);
            quoteBackoff.succeed(names);
          } else if (quoteFailure(reply)) {
            quoteBackoff.fail(names);
          }
          return reply;
        }, (e) => {
          quoteBackoff.fail(names);
          throw e;
        }));
    }

    // opts.exact: names the account lists are asked as they stand, so variants of one instrument
    // (EURUSD, EURUSD.m) are each asked instead of collapsing into one.
    async function getSymbolQuotes(symbols, opts) {
      const accountId = getAccountId();
      if (!accountId) return fail(TEXT.notLoggedIn);
      if (state.loginInFlight) return { ok: false, error: 'login in flight', data: { quotes: [] } };
      const raws = (Array.isArray(symbols) ? symbols : []).map((s) => String(s ?? '').trim()).filter(Boolean);
      const resolvedAll = await Promise.all(raws.map((raw) => resolveForRequest(raw, opts)));
      const batch = [];
      const seen = new Set();
      for (let i = 0; i < raws.length; i++) {
        const raw = raws[i];
        const resolved = resolvedAll[i];
        if (seen.has(resolved) || quoteBackoff.isBlocked(quoteNames(raw, resolved))) continue;
        seen.add(resolved);
        batch.push({ raw, resolved });
        if (batch.length === QUOTE_BATCH_MAX) break;
      }
      if (!batch.length) return { ok: true, data: { quotes: [] } };
      return invoke('mt_symbol_quotes', { request: { accountId, symbols: batch.map((b) => b.resolved) } }).then((reply) => {
        const data = reply && reply.data && typeof reply.data === 'object' ? reply.data : null;
        if (data && data.ts !== undefined && data.ts !== null) takeClock(reply);
        if (reply && reply.ok === false) {
          for (const b of batch) quoteBackoff.fail(quoteNames(b.raw, b.resolved));
        } else if (reply && reply.ok) {
          const quotes = Array.isArray(data?.quotes) ? data.quotes : Array.isArray(data?.Quotes) ? data.Quotes : [];
          const back = new Set(quotes.map((q) => String(q?.symbol ?? q?.Symbol ?? '').toUpperCase()).filter(Boolean));
          // Names missing from a good batch are not punished: the bridge may simply not know them.
          for (const b of batch) {
            if (back.has(b.resolved.toUpperCase()) || back.has(b.raw.toUpperCase())) quoteBackoff.succeed(quoteNames(b.raw, b.resolved));
          }
        }
        return reply;
      });
    }

    // Quotes of any number of symbols: one request per QUOTE_BATCH_MAX names, one after the other,
    // so no name after the first batch is starved. A batch that fails is skipped; the answer is ok
    // when any batch answered.
    async function getSymbolQuotesAll(symbols, opts) {
      const names = [...new Set((Array.isArray(symbols) ? symbols : []).map((s) => String(s ?? '').trim()).filter(Boolean))];
      const quotes = [];
      let answered = !names.length;
      let error = '';
      for (let i = 0; i < names.length; i += QUOTE_BATCH_MAX) {
        let reply;
        try { reply = await getSymbolQuotes(names.slice(i, i + QUOTE_BATCH_MAX), opts); } catch (e) { error = errorText(e); continue; }
        if (!reply || reply.ok === false) { error = (reply && reply.error) || error; continue; }
        answered = true;
        const data = reply.data && typeof reply.data === 'object' ? reply.data : {};
        quotes.push(...(Array.isArray(data.quotes) ? data.quotes : Array.isArray(data.Quotes) ? data.Quotes : []));
      }
      return answered ? { ok: true, data: { quotes } } : { ok: false, error: error || TEXT.notLoggedIn, data: { quotes } };
    }

    // ---- bars

    // The refusal while a series is backed off after a failure: typed (code "bars-cooling", with
    // the time it ends), so callers stop retrying without reading the text, which repeats the
    // failure that started the back-off.
    function barsCooling(blocked) {
      const e = new Error(blocked.message || TEXT.barsCooling);
      e.code = 'bars-cooling';
      e.until = blocked.until;
      return e;
    }

    function getRateOne(symbol, timeframe = 'M15', count = 300, opts = {}) {
      return withAccount(async (accountId) => {
        const sym = await resolveForRequest(symbol, opts);
        const tf = String(timeframe || 'M15').trim().toUpperCase() || 'M15';
        const n = Math.max(1, Math.floor(Number(count)) || 300);
        const series = `${accountId}|${sym}|${tf}`;
        const key = `${series}|${n}`;
        const covering = (e) => e.series === series && e.count >= n;
        const cached = barCache.fresh(MS.bars, covering).sort((a, b) => b.count - a.count)[0];
        if (cached) return Promise.resolve(cached.value);
        const blocked = barBackoff.active(series);
        if (blocked) return Promise.reject(barsCooling(blocked));
        const shared = inFlight.bars.get(key) || inFlight.bars.find(covering);
        if (shared) return shared.promise;
        const request = () => invoke('mt_rate_one', { request: { accountId, symbol: sym, timeframe: tf, count: n, minBars: Math.min(30, n) } })
          .then((reply) => {
            const data = reply && reply.data && typeof reply.data === 'object' ? reply.data : {};
            const got = Array.isArray(data.closes) ? data.closes.length : 0;
            const floor = Math.max(30, Math.min(120, Math.floor(0.3 * n)));
            if (reply && reply.ok === false) {
              barBackoff.block(series, MS.barsFailed, String(data.error || reply.error || TEXT.barsFailed));
            } else if (got === 0) {
              barBackoff.block(series, MS.barsEmpty, String(data.error || TEXT.barsNotReady));
            } else if (reply && reply.ok && got >= floor) {
              barCache.set(key, reply, { series, count: n });
              barBackoff.clear(series);
            }
            // 0 < got < floor: handed over as it is, neither kept nor held against the symbol.
            return reply;
          }, (e) => {
            barBackoff.block(series, MS.barsFailed, errorText(e) || TEXT.barsTimeout);
            throw e;
          });
        const p = opts?.light ? request() : heavy('rate_one', request);
        return inFlight.bars.track(key, p, { series, count: n });
      });
    }

    function getRateBefore(symbol, timeframe = 'M15', untilTimeSec = 0, count = 2000) {
      return withAccount(async (accountId) => {
        const untilTime = Math.floor(Number(untilTimeSec));
        if (!(untilTime > 0)) return fail(TEXT.badUntil);
        const wanted = Math.floor(Number(count)) || 2000;
        const sym = await resolveForRequest(symbol);
        return invoke('mt_rate_before', {
          request: {
            accountId, symbol: sym, timeframe: String(timeframe || 'M15').trim().toUpperCase() || 'M15',
            count: Math.min(5000, Math.max(100, wanted)), untilTime,
          },
        });
      });
    }

    // ---- orders: each call sends once, returns what the broker answered, and passes an unknown
    // outcome on as the native side words it (the caller must look before it tries again).

    const orderSide = (text) => (String(text ?? '').toUpperCase().includes('SELL') ? 'SELL' : 'BUY');
    const priceOrNull = (v) => { const n = num(v, NaN); return n > 0 ? n : null; };
    const numberOrNull = (v) => { const n = num(v, NaN); return Number.isFinite(n) ? n : null; };
    const magicOf = (v) => { const n = num(v, 0); return Number.isInteger(n) ? n : 0; };

    function order(cmd, args) {
      return invoke(cmd, args).then((reply) => {
        accountCache.clear();                   // margin and balance moved; the next summary is fresh
        return reply;
      }, (e) => {
        if (errorText(e).includes(OUTCOME_UNKNOWN)) {
          accountCache.clear();
          invalidateHistoryCache();
          dispatch('zolt:order-unknown', { cmd, error: errorText(e) });
        }
        throw e;
      });
    }

    // An order's symbol in its account's naming. The list may have to be fetched first; when another
    // account became active meanwhile the order is refused before anything is sent. A name the
    // account lists as it stands is traded as itself: a position on EURUSD beside EURUSD.sc is
    // closed on EURUSD, and a chart showing EURUSD never buys its sibling.
    async function orderSymbol(accountId, name) {
      const symbol = await resolveForRequest(name, { exact: true });
      if (!(state.connected && state.accountId === accountId)) throw new Error(TEXT.accountSwitched);
      return symbol;
    }

    function orderSend(o = {}) {
      return withActiveAccount(async (accountId) => {
        // A market order must not queue behind a bar or history download of the same account.
        cancelHeavy(accountId).catch(() => { /* nothing was running */ });
        const side = orderSide(o.side ?? o.orderType ?? o.type ?? 'buy');
        let orderType = String(o.orderType ?? o.type ?? '').trim().toUpperCase().replace(/-/g, '_').replace(/\s+/g, '_');
        if (!orderType || orderType === 'BUY' || orderType === 'SELL') orderType = side;
        const symbol = await orderSymbol(accountId, o.symbol);
        return order('mt_order_send', {
          order: {
            accountId, symbol, volume: Number(o.volume), side, orderType,
            price: numberOrNull(o.price), sl: numberOrNull(o.sl), tp: numberOrNull(o.tp),
            comment: rows().sanitizeOrderComment(o.comment, 'ZOLT'), magic: magicOf(o.magic),
          },
        });
      });
    }

    // A stop the caller named: a number (0 removes it); undefined, null and blank leave it untouched.
    const namedStop = (v) => (v === undefined || v === null || String(v).trim() === '' ? null : numberOrNull(v));

    // The stops of a ticket as they stand: from the caller's own row of it, else read fresh from the
    // bridge (positions, then pending orders). Rejects when the ticket is in neither list.
    function currentStops(ticket, row) {
      const own = row && typeof row === 'object' && (row.ticket === undefined || Number(row.ticket) === ticket) ? row : null;
      if (own) return Promise.resolve({ sl: num(own.sl ?? own.stopLoss, 0), tp: num(own.tp ?? own.takeProfit, 0) });
      const find = (list) => list.find((r) => Number(r.ticket) === ticket) || null;
      return getPositions({ force: true }).then((reply) => {
        const found = find(rows().mapBridgePositions(reply));
        if (found) return found;
        return getPendingOrders().then((pending) => find(rows().mapBridgePendingOrders(pending)));
      }).then((found) => {
        if (!found) throw new Error(TEXT.noOrderToModify(ticket));
        return { sl: found.sl, tp: found.tp };
      });
    }

    // A modify that names one stop keeps the other as it stands on the position: the bridge takes a
    // missing stop as "remove", so an untouched one is sent at its current value, never as 0.
    function orderModify(m = {}) {
      return withActiveAccount(async (accountId) => {
        const ticket = Number(m.ticket);
        const sl = namedStop(m.sl);
        const tp = namedStop(m.tp);
        const symbol = await orderSymbol(accountId, m.symbol);
        const stops = sl !== null && tp !== null ? Promise.resolve({ sl, tp }) : currentStops(ticket, m.position);
        return stops.then((now) => {
          const modify = {
            accountId, ticket, symbol, volume: num(m.volume, 0), side: orderSide(m.side),
            price: priceOrNull(m.price), sl: sl ?? now.sl, tp: tp ?? now.tp,
            comment: rows().sanitizeOrderComment(m.comment, 'ZOLT_MODIFY'), magic: magicOf(m.magic),
          };
          const orderType = String(m.orderType ?? '').trim();
          if (orderType) modify.orderType = orderType;
          return order('mt_order_modify', { modify });
        });
      });
    }

    function orderClose(c = {}) {
      return withActiveAccount(async (accountId) => {
        const symbol = await orderSymbol(accountId, c.symbol);
        // The position's own side, never reversed: the bridge closes against it.
        const close = {
          accountId, ticket: Number(c.ticket), symbol, volume: Number(c.volume),
          side: orderSide(c.side), price: priceOrNull(c.price), comment: rows().sanitizeOrderComment(c.comment, 'ZOLT_CLOSE'),
        };
        const by = num(c.closeByTicket ?? c.close_by_ticket, 0);
        if (by > 0) close.closeByTicket = by;
        return order('mt_order_close', { close });
      });
    }

    function orderCloseAll(opts = {}) {
      return withActiveAccount(async (accountId) => {
        const request = { accountId };
        const symbol = String(opts?.symbol ?? '').trim();
        if (symbol) request.symbol = await orderSymbol(accountId, symbol);
        return order('mt_order_close_all', { request });
      });
    }

    function orderDelete(ticket, symbol) {
      return withActiveAccount(async (accountId) => {
        const o = { accountId, ticket: Number(ticket) };
        if (String(symbol ?? '').trim()) o.symbol = await orderSymbol(accountId, symbol);
        return order('mt_order_delete', { order: o });
      });
    }

    // ---- neighbours' members, resolved when called

    const via = (member, names) => Object.fromEntries(names.map((name) => [name, (...args) => ZOLT[member][name](...args)]));

    return Object.freeze({
      isDesktop, invoke, onCall,
      getAccountId, getActiveAccount, isConnected, isLoginInFlight, setLoginInFlight, getPlatform,
      setActive, clearActive, normalizeAccount,
      dllStatus, bridgeStatus, getBridgeStats, ping, scanAccess, switchAccess,
      verifyBridgeSession, ensureSession, disconnectSession, cancelHeavy,
      getAccountInfo, getServerTime, getPositions, getPendingOrders, getHistoryOrders,
      getSymbolQuote, getSymbolQuotes, getSymbolQuotesAll, QUOTE_BATCH_MAX, getRateOne, getRateBefore, getSymbolSwaps, getSymbolTrade,
      pushSub, pushUnsub,
      orderSend, orderModify, orderClose, orderCloseAll, orderDelete,
      sanitizeOrderComment: (raw, fallback) => rows().sanitizeOrderComment(raw, fallback),
      mapAccountInfo: (r) => rows().mapAccountInfo(r),
      mapBridgePositions: (r) => rows().mapBridgePositions(r),
      mapBridgePendingOrders: (r) => rows().mapBridgePendingOrders(r),
      mapHistoryOrders: (r) => rows().mapHistoryOrders(r),
      mapCashflowRecords: (r) => rows().mapCashflowRecords(r),
      isBridgeHeavy, beginHeavyBridgeOp, endHeavyBridgeOp,
      invalidateHistoryCache, invalidateMtDataCaches, clearQuoteBackoffs,
      ...via('mtSymbols', ['listSymbols', 'resolveWorkspaceSymbol', 'splitSymbolParts', 'getSuffixInfo',
        'primeSymbolResolver', 'getCachedSymbols', 'symbolsForSearch', 'classifySymbol', 'ratesToCandles',
        'timeframeMinutes', 'barOpenTime']),
      resolveSymbol: (name) => ZOLT.mtSymbols.resolveSymbol(name),
      ...via('mtSession', ['postLoginBootstrap', 'finalizePostLoginShell']),
      ...via('mtClock', ['unwrapBridgeTimePayload', 'applyPlatformTimeFromBridge', 'syncPlatformTime',
        'flushPlatformClockUi', 'clearPlatformClockCache']),
      ...via('mtLogin', ['seamlessLogin', 'resolveOnlineAccessForAccount']),
      ...via('mtSaved', ['loadSavedAccounts', 'rememberAccount', 'forgetAccount']),
      ...via('mtPaste', ['parseMtLoginPaste', 'extractOnlineAccess']),
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
