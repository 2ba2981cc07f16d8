// ui/js/trading/trade-panel.js: ZOLT.trade, the order ticket over the chart: market orders, pending
// orders, closes of the chart's symbol and stops on one side's average price. A click sends, once:
// every action holds a busy flag until its reply, repeated keys are ignored, an order whose outcome
// is unknown is said so and resynchronised, and nothing is reported that the broker did not confirm.
(function (root) {
  'use strict';
  root.ZOLT.define('trade', [
    'mt', 'chart', 'modal', 'drag', 'priceSpec', 'orderMath', 'sltpMath', 'openGuard', 'orderHold', 'positions', 'platformTime',
    'systemLog', 'exitLog', 'rail', 'tradePanelLogic',
  ], (ZOLT, global) => {
    const doc = global.document;
    const M = () => ZOLT.orderMath;
    const L = () => ZOLT.tradePanelLogic;
    const TEXT = Object.freeze({
      openHint: '开仓：设置手数后点击开多 / 开空',
      tabs: {
        instant: '即时交易：设置手数后点击 SELL / BUY',
        pending: '挂单：选择类型并设置触发价后确认创建',
        close: '平仓：按方向或盈亏条件管理当前品种持仓',
        sltp: 'SLTP：先选边，再按点数、价格或金额设置',
      },
      sending: '正在提交订单…',
      sendingPending: '正在提交挂单…',
      sendFailed: '下单失败',
      pendingFailed: '挂单失败',
      notConnectedPending: '未连接 MT：挂单需登录实盘后提交',
      noPositions: '持仓模块未就绪',
      unknown: '结果未知',
      confirmHeld: '仍要下单',
    });
    const COMMENT = Object.freeze({ market: 'ZOLT_PANEL', pending: 'ZOLT_PENDING' });
    const ZOOM = Object.freeze({ min: 0.8, max: 1.3, step: 0.05 });
    const QUICK_LOTS = [0.01, 0.05, 0.1, 0.5, 1];
    const SUCCESS_CLEAR_MS = 5000;
    const SECOND_SYNC_MS = 800;
    const TERMS_WAIT_MS = 1500;

    const state = {
      built: false, tab: 'instant', pendingType: 'BUY_LIMIT', sltpSide: 'buy', sltpMode: 'pips',
      zoom: 1, pos: null, busy: false, hintTimer: null, refreshTimer: null, heldIntent: null,
    };
    const money = new Map();               // `${account}|${symbol}` -> {exact, pending, failed, dpl, terms}

    const byId = (id) => doc && doc.getElementById(id);
    const el = (tag, attrs = {}, text) => {
      const e = doc.createElement(tag);
      for (const [k, v] of Object.entries(attrs)) {
        if (k === 'class') e.className = v; else if (k === 'dataset') Object.assign(e.dataset, v); else e.setAttribute(k, v);
      }
      if (text !== undefined) e.textContent = text;
      return e;
    };
    const num = (v) => { const n = typeof v === 'number' ? v : Number(String(v ?? '').trim() || NaN); return Number.isFinite(n) ? n : NaN; };
    const errorText = (e) => (typeof e === 'string' ? e : (e && (e.message || e.error)) || '');
    const dispatch = (name, detail) => global.dispatchEvent(new CustomEvent(name, { detail }));
    const sideWord = (side) => (side === 'sell' ? '开空' : '开多');
    // The toolbox owns every close and the position list; without it the ticket says so instead of acting.
    const positions = () => (ZOLT.positions && typeof ZOLT.positions === 'object' ? ZOLT.positions : null);
    // The exit engine is built later; its entry stops are used when it is there.
    const optional = (name) => (ZOLT[name] && typeof ZOLT[name] === 'object' ? ZOLT[name] : null);

    // ---- what the chart knows

    // The chart's symbol badge and headline price, as the trader sees them.
    const badgeSymbol = () => String(doc?.querySelector('#chartSymbolDisplay .badge-symbol')?.textContent || '').trim();
    const headlineText = () => String(byId('chartHeadlinePrice')?.textContent || '').trim();

    function chartSymbol() {
      const s = String(ZOLT.chart.getSymbol() || '').trim();
      return s || L().badgeText(badgeSymbol()) || 'XAUUSD';
    }
    // The chart gives 0 for demo bars and synthetic quotes. The headline only ever shows a broker's
    // price (a live bar's close or a quote; demo bars leave it at "—"), so it stands in, but only
    // while it is the headline of this symbol.
    function quotes() {
      const last = num(ZOLT.chart.getLastPrice());
      return {
        bid: num(ZOLT.chart.getBid()), ask: num(ZOLT.chart.getAsk()),
        last: last > 0 ? last : L().headlinePrice(headlineText(), badgeSymbol(), chartSymbol()),
      };
    }
    function pipOf(symbol) {
      const fromPositions = positions() ? num(positions().getPipSize(symbol)) : NaN;
      if (fromPositions > 0) return fromPositions;
      const fromTerms = num(ZOLT.priceSpec.resolveSymbolSpec(symbol).pipSize);
      return fromTerms > 0 ? fromTerms : 0.0001;
    }
    function chartPip(symbol) {
      const p = num(ZOLT.chart.getPipSize?.(symbol));
      if (p > 0) return p;
      const fromPositions = positions() ? num(positions().getPipSize(symbol)) : NaN;
      if (fromPositions > 0) return fromPositions;
      const s = symbol.toUpperCase();
      return s.includes('XAU') || s.includes('JPY') ? 0.01 : 0.0001;
    }
    const digitsOf = (symbol) => ZOLT.priceSpec.priceDigits(symbol);

    // ---- the broker's trading terms (money per lot, volume range and step), asked once per symbol

    function termsFor(symbol) {
      const key = `${ZOLT.mt.getAccountId() || ''}|${symbol.toUpperCase()}`;
      let t = money.get(key);
      if (!t) { t = { exact: false, pending: null, failed: false, dpl: 0, terms: null }; money.set(key, t); }
      if (t.exact || t.failed || t.pending || !ZOLT.mt.isConnected()) return t;
      t.pending = Promise.resolve().then(() => ZOLT.mt.getSymbolTrade(symbol)).then((reply) => {
        if (!reply || reply.ok !== true) throw new Error(reply?.error || 'symbol trade failed');
        t.dpl = M().dollarPerLotOf(reply);
        t.terms = M().volumeTermsOf(reply);
        if (reply.data && typeof reply.data === 'object') ZOLT.priceSpec.setBrokerSpec(symbol, reply.data);
        t.exact = t.dpl > 0;
        if (!t.exact) t.failed = true;
      }).catch(() => { t.failed = true; }).finally(() => { t.pending = null; renderSltp(); });
      return t;
    }
    function dplFor(symbol) {
      const t = termsFor(symbol);
      return t.exact ? t.dpl : M().dollarPerLotEstimate(symbol, quotes().ask);
    }
    // The volume terms for an order; waits briefly for a lookup in flight (the bridge checks again).
    async function volumeTerms(symbol) {
      const t = termsFor(symbol);
      if (t.pending) await Promise.race([t.pending, new Promise((r) => setTimeout(r, TERMS_WAIT_MS))]);
      return t.terms;
    }

    // ---- hints and toasts

    function hint(text, kind = 'info') {
      const h = byId('tradeHint');
      if (state.hintTimer) { clearTimeout(state.hintTimer); state.hintTimer = null; }
      if (!h) return;
      h.textContent = String(text ?? '');
      h.dataset.kind = kind;
      if (kind === 'success') state.hintTimer = setTimeout(() => { if (h.textContent === text) h.textContent = ''; }, SUCCESS_CLEAR_MS);
    }
    const toast = (text) => ZOLT.attempt('trade', 'toast', () => ZOLT.chart.showToast(text));

    function setBusy(on) {
      state.busy = on;
      const w = byId('tradePanelWindow');
      if (!w) return;
      w.classList.toggle('is-busy', on);
      for (const b of w.querySelectorAll('[data-send]')) b.disabled = on;
    }

    // ---- the open block

    function showBlock(guard) {
      const modal = byId('riskOpenBlockModal');
      if (modal) {
        modal.textContent = '';
        const card = el('div', { class: 'risk-block-card', role: 'document' });
        card.append(el('h3', { class: 'risk-block-title' }, guard.title), el('p', { class: 'risk-block-message' }, guard.message),
          el('p', { class: 'risk-block-resume' }, guard.resumeHint));
        const row = el('div', { class: 'risk-block-actions' });
        const okBtn = el('button', { type: 'button', id: 'riskOpenBlockOk' }, '知道了');
        const riskBtn = el('button', { type: 'button', id: 'riskOpenBlockGo' }, '前往风控');
        okBtn.addEventListener('click', () => ZOLT.modal.hide(modal));
        riskBtn.addEventListener('click', () => {
          ZOLT.modal.hide(modal);
          ZOLT.attempt('trade', 'risk view', () => ZOLT.rail.show('risk'));
        });
        row.append(okBtn, riskBtn);
        card.append(row);
        modal.append(card);
        if (!modal.dataset.bound) {
          modal.addEventListener('click', (e) => { if (e.target === modal) ZOLT.modal.hide(modal); });
          modal.dataset.bound = '1';
        }
        ZOLT.modal.show(modal);
      }
      hint(guard.title, 'error');
    }

    function guardOpen(intent) {
      const g = ZOLT.openGuard.check(intent);
      if (!g.ok) showBlock(g);
      return g.ok;
    }

    // ---- the unknown-outcome hold

    function showHeld(intent, reason) {
      state.heldIntent = intent;
      const box = byId('tradeHold');
      if (box) { byId('tradeHoldText').textContent = reason; box.hidden = false; }
      hint(reason, 'warn');
    }
    function hideHeld() {
      state.heldIntent = null;
      const box = byId('tradeHold');
      if (box) box.hidden = true;
    }

    // Unknown: say so, hold identical orders, look at the broker once (never resend).
    function onUnknown(intent, error, mark) {
      ZOLT.orderHold.hold(intent, mark.tickets, mark);
      const text = `${TEXT.unknown}：${error}`;
      hint(text, 'warn');
      toast(text);
      ZOLT.attempt('trade', 'system log', () => ZOLT.systemLog.warn(text, 'TradePanel', { symbol: intent.symbol, side: intent.side, volume: intent.volume }));
      ZOLT.attempt('trade', 'unknown sync', () => positions()?.syncFromMt({ force: true }));
    }

    const syncTwice = () => {
      ZOLT.attempt('trade', 'sync', () => positions()?.syncFromMt({ force: true }));
      setTimeout(() => ZOLT.attempt('trade', 'sync', () => positions()?.syncFromMt({ force: true })), SECOND_SYNC_MS);
    };

    // ---- market orders

    function fieldPips(id) { return M().pipsOf(byId(id)?.value); }

    // The exit engine's entry stops fill the fields the trader left empty.
    function entryDefaults() {
      const exit = optional('exitMech');
      try {
        const e = exit && typeof exit.entryPoints === 'function' ? exit.entryPoints() : null;
        return { sl: num(e?.sl) > 0 ? num(e.sl) : null, tp: num(e?.tp) > 0 ? num(e.tp) : null };
      } catch (err) { return { sl: null, tp: null }; }
    }

    // A refusal is the broker's word and is shown as such; a failure that leaves the outcome unknown
    // (thrown or answered) holds the intent and syncs instead.
    function failed(intent, msg, mark) {
      if (ZOLT.orderHold.isUnknownOutcome(msg)) onUnknown(intent, msg, mark);
      else hint(msg, 'error');
    }

    async function sendMarket(side, opts = {}) {
      if (state.busy) return;
      setBusy(true);
      try { await marketOrder(side, opts); } catch (e) { hint(errorText(e) || TEXT.sendFailed, 'error'); } finally { setBusy(false); }
    }

    async function marketOrder(side, { confirmHeld = false } = {}) {
      const symbol = chartSymbol();
      const accountId = ZOLT.mt.getAccountId();
      const rawLots = num(byId('tradeLotInput')?.value);
      if (!guardOpen({ accountId, symbol, side, volume: rawLots, source: 'TradePanel' })) return;
      let slPips = fieldPips('tradeSlPoints');
      let tpPips = fieldPips('tradeTpPoints');
      const defaults = slPips === null || tpPips === null ? entryDefaults() : { sl: null, tp: null };
      const fromEngine = { sl: slPips === null && defaults.sl !== null, tp: tpPips === null && defaults.tp !== null };
      if (fromEngine.sl) slPips = defaults.sl;
      if (fromEngine.tp) tpPips = defaults.tp;
      if (!(rawLots >= 0.01)) { hint(M().TEXT.badLots, 'error'); return; }
      const connected = ZOLT.mt.isConnected();
      // The last price is the order's price and the entry its stops are measured from.
      const entry = quotes().last;
      if (!(entry > 0)) { hint(M().TEXT.noPrice, 'error'); return; }
      const digits = digitsOf(symbol);
      const { sl, tp } = M().levelsFromPips({ side, entry, slPips, tpPips, pip: pipOf(symbol), digits });

      // The lots as typed, or a refusal: never a lot the trader did not give.
      const checked = M().orderVolume(rawLots, connected ? await volumeTerms(symbol) : null);
      if (checked.error) { hint(checked.error, 'error'); return; }
      const volume = checked.volume;
      const logDefaults = () => { if (fromEngine.sl || fromEngine.tp) logEntryStops(symbol, side, volume, slPips, tpPips); };
      if (!connected) {
        if (localOrder({ symbol, side, volume, price: entry, sl, tp })) logDefaults();
        return;
      }
      const intent = { accountId, symbol, side, volume, orderType: side.toUpperCase() };
      const held = ZOLT.orderHold.heldReason(intent);
      if (held && !confirmHeld) { showHeld(intent, held); return; }
      hideHeld();

      hint(TEXT.sending);
      const mark = ZOLT.orderHold.markSend();
      let reply;
      try {
        reply = await ZOLT.mt.orderSend({ symbol, volume, side, price: null, sl, tp, comment: COMMENT.market });
      } catch (e) {
        failed(intent, errorText(e) || TEXT.sendFailed, mark);
        return;
      }
      if (!reply || reply.ok !== true) { failed(intent, reply?.error || TEXT.sendFailed, mark); return; }
      if (held) ZOLT.orderHold.release(ZOLT.orderHold.keyOf(intent));
      const data = reply.data && typeof reply.data === 'object' ? reply.data : {};
      const lots = volume.toFixed(2);
      let text = `${sideWord(side)} ${lots} ${symbol} 已提交`;
      if (sl !== null) text += ` SL ${M().levelText(sl)}`;
      if (tp !== null) text += ` TP ${M().levelText(tp)}`;
      hint(text, 'success');
      toast(text);
      dispatch('zolt:trade-entry', {
        symbol, side, volume, price: entry, sl, tp, ticket: data.ticket ?? null, source: 'TradePanel',
        message: `${sideWord(side)} ${lots} ${symbol}`,
      });
      logDefaults();
      syncTwice();
    }

    // An order whose stops came from the exit engine's defaults says so in the exit log.
    function logEntryStops(symbol, side, volume, slPips, tpPips) {
      const part = (pips) => (pips !== null ? `${pips}点` : '未启用');
      ZOLT.exitLog.log(`[进场SLTP] ${symbol} ${sideWord(side)} ${volume.toFixed(2)}手 自动挂单 | SL: ${part(slPips)} · TP: ${part(tpPips)}`
        + '（面板未手填，采用条件出场默认）');
    }

    // No account: a local position of the toolbox (its own rules), reported as it returns.
    // Returns whether one was made.
    function localOrder({ symbol, side, volume, price, sl, tp }) {
      const p = positions();
      if (!p) { hint(TEXT.noPositions, 'error'); return false; }
      const row = p.openPosition({ symbol, type: side, volume, price, sl, tp, comment: COMMENT.market });
      if (!row) { hint(TEXT.sendFailed, 'error'); return false; }
      const text = `${sideWord(side)} ${volume.toFixed(2)} ${symbol} @ ${price}`;
      hint(text, 'success');
      toast(text);
      dispatch('zolt:trade-entry', { symbol, side, volume, price, ticket: row.ticket, source: 'TradePanel', message: `${sideWord(side)} ${volume.toFixed(2)} ${symbol}` });
      return true;
    }

    // ---- pending orders

    function pendingMid() {
      const q = quotes();
      return ZOLT.priceSpec.midPrice(q.bid, q.ask) || (q.last > 0 ? q.last : 0);
    }

    async function sendPending(opts = {}) {
      if (state.busy) return;
      setBusy(true);
      try { await pendingOrder(opts); } catch (e) { hint(errorText(e) || TEXT.pendingFailed, 'error'); } finally { setBusy(false); }
    }

    async function pendingOrder({ confirmHeld = false } = {}) {
      const symbol = chartSymbol();
      const type = state.pendingType;
      const side = M().sideOfType(type);
      const accountId = ZOLT.mt.getAccountId();
      const rawLots = num(byId('tradePendingLot')?.value);
      if (!guardOpen({ accountId, symbol, side, volume: rawLots, source: 'TradePanelPending' })) return;
      if (!(rawLots >= 0.01)) { hint(M().TEXT.badLots, 'error'); return; }
      const digits = digitsOf(symbol);
      const trigger = M().roundTo(num(byId('tradePendingPrice')?.value), digits);
      if (!(trigger > 0)) { hint(M().TEXT.badTrigger, 'error'); return; }
      if (!ZOLT.mt.isConnected()) { hint(TEXT.notConnectedPending, 'error'); return; }
      const q = quotes();
      const problem = M().triggerProblem(type, trigger, q.bid, q.ask);
      if (problem) { hint(problem, 'error'); return; }
      const { sl, tp } = M().levelsFromPips({ side, entry: trigger, slPips: fieldPips('tradePendingSl'), tpPips: fieldPips('tradePendingTp'), pip: pipOf(symbol), digits });
      const checked = M().orderVolume(rawLots, await volumeTerms(symbol));
      if (checked.error) { hint(checked.error, 'error'); return; }
      const volume = checked.volume;
      const intent = { accountId, symbol, side, volume, orderType: type };
      const held = ZOLT.orderHold.heldReason(intent);
      if (held && !confirmHeld) { showHeld(intent, held); return; }
      hideHeld();
      hint(TEXT.sendingPending);
      const mark = ZOLT.orderHold.markSend();
      let reply;
      try {
        reply = await ZOLT.mt.orderSend({ symbol, volume, side, orderType: type, price: trigger, sl, tp, comment: COMMENT.pending });
      } catch (e) {
        failed(intent, errorText(e) || TEXT.pendingFailed, mark);
        return;
      }
      if (!reply || reply.ok !== true) { failed(intent, reply?.error || TEXT.pendingFailed, mark); return; }
      if (held) ZOLT.orderHold.release(ZOLT.orderHold.keyOf(intent));
      const label = type.replace(/_/g, ' ');
      const text = `${label} ${volume.toFixed(2)} @ ${trigger} 已提交`;
      hint(text, 'success');
      toast(text);
      dispatch('zolt:trade-entry', {
        symbol, side, volume, price: trigger, orderType: type, sl, tp, ticket: reply.data?.ticket ?? null,
        source: 'TradePanelPending', message: `${label} ${volume.toFixed(2)} ${symbol}`,
      });
      syncTwice();
    }

    function setPendingType(type) {
      state.pendingType = M().PENDING_TYPES.includes(type) ? type : 'BUY_LIMIT';
      const f = byId('tradePendingPrice');
      if (f) f.value = '';
      renderPending();
    }

    function renderPending() {
      if (!state.built) return;
      const symbol = chartSymbol();
      for (const b of doc.querySelectorAll('#tradePanelWindow [data-ptype]')) b.classList.toggle('is-active', b.dataset.ptype === state.pendingType);
      const submit = byId('tradePendingSubmit');
      if (submit) submit.textContent = `确认创建 ${state.pendingType.replace(/_/g, ' ')}`;
      const mid = pendingMid();
      byId('tradePendingMid').textContent = `现价 ${mid > 0 ? M().ticketPrice(symbol, mid) : '—'}`;
      const f = byId('tradePendingPrice');
      if (f && !(num(f.value) > 0) && mid > 0) f.value = String(M().defaultTrigger(state.pendingType, mid, pipOf(symbol), digitsOf(symbol)));
      const trigger = num(f?.value);
      const dist = byId('tradePendingDist');
      if (!(mid > 0) || !(trigger > 0)) { dist.textContent = '—'; return; }
      const d = trigger - mid;
      const sign = d > 0 ? '+' : '';
      dist.textContent = `${sign}${(d / pipOf(symbol)).toFixed(0)} PTS · ${sign}${((d / mid) * 100).toFixed(2)}%`;
    }

    // ---- close tab (the positions module closes; the ticket reports)

    const filtered = (filter) => ({ filter, run: (p, s) => p.closeFiltered({ symbol: s, ...filter }) });
    const CLOSE_ACTIONS = {
      'close-sell': { ...filtered({ side: 'sell' }), yes: (n) => `已平空单 ${n} 笔`, no: '无空单可平' },
      'close-buy': { ...filtered({ side: 'buy' }), yes: (n) => `已平多单 ${n} 笔`, no: '无多单可平' },
      'reduce-sell-2': { run: (p, s) => p.reduceFiltered({ symbol: s, side: 'sell' }, 1 / 2), yes: (n) => `空单减持 1/2：${n} 笔`, no: '无空单可减' },
      'reduce-buy-2': { run: (p, s) => p.reduceFiltered({ symbol: s, side: 'buy' }, 1 / 2), yes: (n) => `多单减持 1/2：${n} 笔`, no: '无多单可减' },
      'reduce-sell-3': { run: (p, s) => p.reduceFiltered({ symbol: s, side: 'sell' }, 1 / 3), yes: (n) => `空单减持 1/3：${n} 笔`, no: '无空单可减' },
      'reduce-buy-3': { run: (p, s) => p.reduceFiltered({ symbol: s, side: 'buy' }, 1 / 3), yes: (n) => `多单减持 1/3：${n} 笔`, no: '无多单可减' },
      'close-profit-sell': { ...filtered({ side: 'sell', profitSign: 'profit' }), yes: (n) => `已平盈利空 ${n} 笔`, no: '无盈利空单' },
      'close-profit-buy': { ...filtered({ side: 'buy', profitSign: 'profit' }), yes: (n) => `已平盈利多 ${n} 笔`, no: '无盈利多单' },
      'close-loss-sell': { ...filtered({ side: 'sell', profitSign: 'loss' }), yes: (n) => `已平亏损空 ${n} 笔`, no: '无亏损空单' },
      'close-loss-buy': { ...filtered({ side: 'buy', profitSign: 'loss' }), yes: (n) => `已平亏损多 ${n} 笔`, no: '无亏损多单' },
      'clear-sl': { first: '正在删除 SL…', run: (p, s) => p.clearSlTp({ symbol: s, clearSl: true }), yes: (n) => `已删除 SL（${n}）`, no: '无 SL 可删' },
      'clear-tp': { first: '正在删除 TP…', run: (p, s) => p.clearSlTp({ symbol: s, clearTp: true }), yes: (n) => `已删除 TP（${n}）`, no: '无 TP 可删' },
      'close-all': { ...filtered({}), yes: (n, s) => `已全平 ${s}：${n} 笔`, no: (s) => `${s} 无持仓` },
    };
    const CLOSE_LABELS = [
      ['close-sell', '平空单'], ['close-buy', '平多单'], ['reduce-sell-2', '空单减 1/2'], ['reduce-buy-2', '多单减 1/2'],
      ['reduce-sell-3', '空单减 1/3'], ['reduce-buy-3', '多单减 1/3'], ['close-profit-sell', '平盈利空'], ['close-profit-buy', '平盈利多'],
      ['close-loss-sell', '平亏损空'], ['close-loss-buy', '平亏损多'], ['clear-sl', '删除 SL'], ['clear-tp', '删除 TP'],
      ['close-all', '全平本品种'], ['close-all-orders', '全平全部订单'],
    ];

    async function closeAction(action) {
      if (state.busy) return;
      const p = positions();
      if (!p) { hint(TEXT.noPositions, 'error'); return; }
      setBusy(true);
      const symbol = chartSymbol();
      try {
        if (action === 'close-all-orders') {
          hint('正在异步平掉全部订单…');
          const report = L().closeAllReport(await p.closeAllOrdersAsync());
          hint(report.text, report.kind);
          return;
        }
        const a = CLOSE_ACTIONS[action];
        if (!a) return;
        if (a.first) hint(a.first);
        // A filtered close answers with the count it closed; the positions it was asked to close
        // are counted at the click, so closes that failed are not read as "none to close".
        const asked = a.filter ? L().matchingCount(p.getAll(), { symbol, ...a.filter }) : undefined;
        const { n, tail } = L().countOf(await a.run(p, symbol), asked);
        if (n > 0) hint(a.yes(n, symbol) + tail, tail ? 'warn' : 'success');
        else hint((typeof a.no === 'function' ? a.no(symbol) : a.no) + tail, tail ? 'error' : 'info');
      } catch (e) {
        hint(errorText(e) || '操作失败', 'error');
      } finally {
        setBusy(false);
      }
    }

    // ---- SLTP tab

    function sltpInputs() {
      const symbol = chartSymbol();
      const side = state.sltpSide;
      const list = positions() ? positions().getAll() : [];
      const b = ZOLT.sltpMath.book(list, symbol, side);
      return { symbol, side, book: b, pip: pipOf(symbol), dpl: dplFor(symbol), digits: digitsOf(symbol) };
    }

    // The level of one kind from whichever input the trader filled (money first when it holds a value).
    function sltpLevel(kind, ctx) {
      const moneyVal = byId(kind === 'sl' ? 'sltpSlMoney' : 'sltpTpMoney')?.value;
      const plainVal = byId(kind === 'sl' ? 'sltpSlInput' : 'sltpTpInput')?.value;
      const useMoney = String(moneyVal ?? '').trim() !== '';
      const mode = useMoney ? 'money' : state.sltpMode;
      const raw = useMoney ? moneyVal : plainVal;
      if (String(raw ?? '').trim() === '') return { empty: true, mode };
      const level = ZOLT.sltpMath.levelFrom({ kind, side: ctx.side, mode, value: raw, avg: ctx.book.avg, pip: ctx.pip, dpl: ctx.dpl, vol: ctx.book.vol });
      const problem = ZOLT.sltpMath.problem({ kind, side: ctx.side, level, avg: ctx.book.avg, vol: ctx.book.vol, mode });
      return { level, problem, mode };
    }

    function renderSltp() {
      if (!state.built) return;
      const ctx = sltpInputs();
      const list = positions() ? positions().getAll() : [];
      for (const side of ['buy', 'sell']) {
        const b = ZOLT.sltpMath.book(list, ctx.symbol, side);
        byId(`sltpAvg_${side}`).textContent = b.vol > 0 ? b.avg.toFixed(ctx.digits ?? 2) : '无持仓';
        byId(`sltpVol_${side}`).textContent = `${b.vol}手`;
      }
      for (const btn of doc.querySelectorAll('#tradePanelWindow [data-sltp-side]')) btn.classList.toggle('is-active', btn.dataset.sltpSide === state.sltpSide);
      for (const btn of doc.querySelectorAll('#tradePanelWindow [data-sltp-mode]')) btn.classList.toggle('is-active', btn.dataset.sltpMode === state.sltpMode);
      for (const kind of ['sl', 'tp']) {
        const out = byId(`sltpPreview_${kind}`);
        const r = sltpLevel(kind, ctx);
        if (r.empty) { out.textContent = ''; continue; }
        if (r.problem) { out.textContent = r.problem; out.dataset.kind = 'error'; continue; }
        const p = ZOLT.sltpMath.preview({ kind, level: r.level, avg: ctx.book.avg, pip: ctx.pip, dpl: ctx.dpl, vol: ctx.book.vol });
        out.dataset.kind = 'ok';
        out.textContent = `${r.level.toFixed(ctx.digits)} · ${p.pips}点 · ${p.label} ${p.money.toFixed(2)}`;
      }
    }

    async function applySltp(kind) {
      if (state.busy) return;
      const p = positions();
      if (!p) { hint(TEXT.noPositions, 'error'); return; }
      const ctx = sltpInputs();
      const r = sltpLevel(kind, ctx);
      if (r.empty) { hint(r.mode === 'money' ? '请填写金额' : kind === 'sl' ? '请填写止损' : '请填写止盈', 'error'); return; }
      if (r.problem) { hint(r.problem, 'error'); return; }
      const level = M().roundTo(r.level, ctx.digits);
      setBusy(true);
      try {
        hint(kind === 'sl' ? '正在设置 SL…' : '正在设置 TP…');
        const { n, tail } = L().countOf(await p.setAvgSlTp({ symbol: ctx.symbol, side: ctx.side, mode: kind, level }));
        if (n > 0) hint(`已设置${ctx.side === 'buy' ? '多单' : '空单'}${kind === 'sl' ? '止损' : '止盈'} ${level}，${n} 笔${tail}`, tail ? 'warn' : 'success');
        else hint('无持仓可设置' + tail, tail ? 'error' : 'info');
      } catch (e) {
        hint(errorText(e) || '设置失败', 'error');
      } finally {
        setBusy(false);
      }
    }

    // ---- quotes and lots

    function syncQuotes(bid, ask, symbol) {
      if (!state.built) return;
      const s = symbol || chartSymbol();
      const q = bid === undefined ? quotes() : { bid: num(bid), ask: num(ask) };
      byId('tradeSymbol').textContent = s;
      byId('tradeBid').textContent = M().ticketPrice(s, q.bid > 0 ? q.bid : NaN);
      byId('tradeAsk').textContent = M().ticketPrice(s, q.ask > 0 ? q.ask : NaN);
      const pip = chartPip(s);
      byId('tradeSpread').textContent = q.bid > 0 && q.ask > 0 ? `点差 ${((q.ask - q.bid) / pip).toFixed(1)}` : '点差 —';
    }

    // The steppers and the quick lots write a clamped lot; typing marks the quick lot it equals and
    // leaves the text alone, so the order sends what was typed or refuses it.
    function markQuickLot(v) {
      const n = num(v);
      for (const b of doc.querySelectorAll('#tradePanelWindow [data-quick-lot]')) b.classList.toggle('is-active', Number(b.dataset.quickLot) === n);
    }
    function setLots(v) {
      const f = byId('tradeLotInput');
      const lots = M().clampLots(v);
      if (f) f.value = lots.toFixed(2);
      markQuickLot(lots);
    }

    function sync() {
      syncQuotes();
      renderPending();
      renderSltp();
    }

    // ---- the window

    function switchTab(tab) {
      const t = ['instant', 'pending', 'close', 'sltp'].includes(tab) ? tab : 'instant';
      state.tab = t;
      if (!state.built) return;
      for (const b of doc.querySelectorAll('#tradePanelWindow [data-tab]')) b.classList.toggle('is-active', b.dataset.tab === t);
      for (const pane of doc.querySelectorAll('#tradePanelWindow [data-pane]')) pane.hidden = pane.dataset.pane !== t;
      hint(TEXT.tabs[t]);
      if (t === 'pending') renderPending();
      if (t === 'sltp') renderSltp();
    }

    const DRAG_MARGIN = 4;

    // The whole window stays in the viewport: a zoom, or a place remembered from a larger window,
    // would otherwise leave its zoom buttons and its × off screen.
    function keepInside(w) {
      if (!w || !isShown()) return;
      let at = state.pos;
      if (!at) {
        const r = w.getBoundingClientRect();
        if (r.left >= 0 && r.top >= 0 && r.right <= global.innerWidth && r.bottom <= global.innerHeight) return;
        at = ZOLT.drag.pinAtVisualPos(w);
      }
      const p = ZOLT.drag.clampStylePos(w, at.left, at.top, DRAG_MARGIN);
      w.style.left = `${p.left}px`; w.style.top = `${p.top}px`;
      w.style.right = 'auto'; w.style.bottom = 'auto'; w.style.transform = 'none';
      state.pos = { left: p.left, top: p.top };
    }

    function applyZoom() {
      const w = byId('tradePanelWindow');
      if (w) w.style.zoom = String(state.zoom);
      const z = byId('tradeZoomText');
      if (z) z.textContent = `${Math.round(state.zoom * 100)}%`;
      keepInside(w);
    }

    const isShown = () => ZOLT.modal.isVisible(byId('tradePanelModal'));

    function open() {
      build();
      const modal = byId('tradePanelModal');
      if (!modal) return;
      sync();
      switchTab('instant');
      hint(TEXT.openHint);
      ZOLT.modal.show(modal);
      const w = byId('tradePanelWindow');
      if (state.pos && w) { w.style.left = `${state.pos.left}px`; w.style.top = `${state.pos.top}px`; w.style.transform = 'none'; }
      applyZoom();
      termsFor(chartSymbol());
      byId('tradeLotInput')?.focus();
      if (!state.refreshTimer) state.refreshTimer = setInterval(() => { if (isShown()) sync(); }, 1000);
    }

    function close() {
      const modal = byId('tradePanelModal');
      if (modal) ZOLT.modal.hide(modal);
      if (state.refreshTimer) { clearInterval(state.refreshTimer); state.refreshTimer = null; }
    }

    function bindDrag(w) {
      const head = w.querySelector('.trade-head');
      head.addEventListener('pointerdown', (e) => {
        if (e.button !== 0 || e.target.closest('button, .trade-zoom, input')) return;
        const start = ZOLT.drag.pinAtVisualPos(w);
        const x0 = e.clientX, y0 = e.clientY;
        const z = ZOLT.drag.readZoom(w) || 1;
        w.style.zIndex = '60';
        const move = (ev) => {
          const p = ZOLT.drag.clampStylePos(w, start.left + (ev.clientX - x0) / z, start.top + (ev.clientY - y0) / z, DRAG_MARGIN);
          w.style.left = `${p.left}px`; w.style.top = `${p.top}px`;
          state.pos = p;
        };
        const up = () => { global.removeEventListener('pointermove', move); global.removeEventListener('pointerup', up); };
        global.addEventListener('pointermove', move);
        global.addEventListener('pointerup', up);
      });
      const grip = w.querySelector('.trade-resize');
      grip.addEventListener('pointerdown', (e) => {
        e.preventDefault();
        const r = w.getBoundingClientRect();
        const x0 = e.clientX, y0 = e.clientY;
        const move = (ev) => {
          const width = Math.min(Math.min(520, global.innerWidth - 16), Math.max(300, r.width + ev.clientX - x0));
          const height = Math.min(Math.min(900, global.innerHeight - 16), Math.max(420, r.height + ev.clientY - y0));
          w.style.width = `${width}px`; w.style.height = `${height}px`;
        };
        const up = () => { global.removeEventListener('pointermove', move); global.removeEventListener('pointerup', up); };
        global.addEventListener('pointermove', move);
        global.addEventListener('pointerup', up);
      });
    }

    function button(attrs, text) { return el('button', { type: 'button', ...attrs }, text); }
    function field(id, attrs = {}) { return el('input', { id, type: 'number', inputmode: 'decimal', ...attrs }); }
    function labelled(text, input) { const l = el('label', { class: 'trade-field' }); l.append(el('span', {}, text), input); return l; }

    function build() {
      if (state.built || !doc) return;
      const modal = byId('tradePanelModal');
      if (!modal) return;
      modal.classList.add('trade-overlay');
      const w = el('div', { id: 'tradePanelWindow', class: 'trade-window' });

      const head = el('div', { class: 'trade-head' });
      const zoom = el('div', { class: 'trade-zoom' });
      zoom.append(button({ id: 'tradeZoomOut' }, '−'), el('span', { id: 'tradeZoomText' }, '100%'), button({ id: 'tradeZoomIn' }, '+'));
      head.append(el('span', { id: 'tradeSymbol', class: 'trade-symbol' }, '—'), el('span', { id: 'tradeBid', class: 'trade-bid' }, '—'),
        el('span', { id: 'tradeSpread', class: 'trade-spread' }, '点差 —'), el('span', { id: 'tradeAsk', class: 'trade-ask' }, '—'),
        zoom, button({ id: 'tradeCloseBtn', class: 'trade-x', 'aria-label': '关闭' }, '×'));

      const tabs = el('div', { class: 'trade-tabs', role: 'tablist' });
      for (const [t, label] of [['instant', '即时'], ['pending', '挂单'], ['close', '平仓'], ['sltp', 'SLTP']]) tabs.append(button({ dataset: { tab: t }, class: 'trade-tab' }, label));

      const instant = el('section', { class: 'trade-pane', dataset: { pane: 'instant' } });
      const lotRow = el('div', { class: 'trade-lots' });
      lotRow.append(button({ id: 'tradeLotMinus' }, '−'), field('tradeLotInput', { value: '0.10', min: '0.01', max: '100', step: '0.01' }), button({ id: 'tradeLotPlus' }, '+'));
      const quick = el('div', { class: 'trade-quick' });
      for (const v of QUICK_LOTS) quick.append(button({ dataset: { quickLot: String(v) }, class: v === 0.1 ? 'is-active' : '' }, v.toFixed(2)));
      const stops = el('div', { class: 'trade-stops' });
      stops.append(labelled('止损(点)', field('tradeSlPoints', { min: '0', step: '1' })), labelled('止盈(点)', field('tradeTpPoints', { min: '0', step: '1' })));
      const sides = el('div', { class: 'trade-sides' });
      sides.append(button({ id: 'tradeSellBtn', class: 'trade-sell', dataset: { send: 'sell' } }, 'SELL'), button({ id: 'tradeBuyBtn', class: 'trade-buy', dataset: { send: 'buy' } }, 'BUY'));
      instant.append(lotRow, quick, stops, sides);

      const pending = el('section', { class: 'trade-pane', dataset: { pane: 'pending' }, hidden: '' });
      const types = el('div', { class: 'trade-ptypes' });
      for (const t of M().PENDING_TYPES) types.append(button({ dataset: { ptype: t } }, t.replace(/_/g, ' ')));
      pending.append(types, el('div', { id: 'tradePendingMid', class: 'trade-mid' }, '现价 —'),
        labelled('触发价', field('tradePendingPrice', { step: 'any' })), el('div', { id: 'tradePendingDist', class: 'trade-dist' }, '—'),
        labelled('手数', field('tradePendingLot', { value: '0.10', min: '0.01', max: '100', step: '0.01' })),
        labelled('止损(点)', field('tradePendingSl', { min: '0', step: '1' })), labelled('止盈(点)', field('tradePendingTp', { min: '0', step: '1' })),
        button({ id: 'tradePendingSubmit', class: 'trade-submit', dataset: { send: 'pending' } }, '确认创建 BUY LIMIT'));

      const closePane = el('section', { class: 'trade-pane trade-close-grid', dataset: { pane: 'close' }, hidden: '' });
      for (const [action, label] of CLOSE_LABELS) closePane.append(button({ dataset: { closeAction: action, send: 'close' } }, label));

      const sltp = el('section', { class: 'trade-pane', dataset: { pane: 'sltp' }, hidden: '' });
      const sideRow = el('div', { class: 'trade-sltp-sides' });
      for (const side of ['buy', 'sell']) {
        const b = button({ dataset: { sltpSide: side } });
        b.append(el('span', {}, side === 'buy' ? '多单均价 ' : '空单均价 '), el('b', { id: `sltpAvg_${side}` }, '无持仓'), el('span', { id: `sltpVol_${side}`, class: 'trade-sltp-vol' }, '0手'));
        sideRow.append(b);
      }
      const modeRow = el('div', { class: 'trade-sltp-modes' });
      modeRow.append(button({ dataset: { sltpMode: 'pips' } }, '点数'), button({ dataset: { sltpMode: 'price' } }, '价格'));
      const rows = el('div', { class: 'trade-sltp-rows' });
      for (const kind of ['sl', 'tp']) {
        const cap = kind === 'sl' ? 'Sl' : 'Tp';
        const row = el('div', { class: 'trade-sltp-row' });
        row.append(labelled(kind === 'sl' ? '止损' : '止盈', field(`sltp${cap}Input`, { step: 'any' })), labelled('金额', field(`sltp${cap}Money`, { step: 'any' })),
          button({ dataset: { sltpApply: kind, send: 'sltp' } }, kind === 'sl' ? '设置 SL' : '设置 TP'), el('div', { id: `sltpPreview_${kind}`, class: 'trade-sltp-preview' }));
        rows.append(row);
      }
      sltp.append(sideRow, modeRow, rows);

      const holdBox = el('div', { id: 'tradeHold', class: 'trade-hold', hidden: '' });
      holdBox.append(el('span', { id: 'tradeHoldText' }), button({ id: 'tradeHoldConfirm', dataset: { send: 'held' } }, TEXT.confirmHeld));

      w.append(head, tabs, instant, pending, closePane, sltp, holdBox, el('div', { id: 'tradeHint', class: 'trade-hint', role: 'status' }), el('div', { class: 'trade-resize' }));
      modal.append(w);
      state.built = true;
      bindWindow(w);
    }

    function bindWindow(w) {
      bindDrag(w);
      byId('tradeCloseBtn').addEventListener('click', close);
      byId('tradeZoomOut').addEventListener('click', () => { state.zoom = Math.max(ZOOM.min, Math.round((state.zoom - ZOOM.step) * 100) / 100); applyZoom(); });
      byId('tradeZoomIn').addEventListener('click', () => { state.zoom = Math.min(ZOOM.max, Math.round((state.zoom + ZOOM.step) * 100) / 100); applyZoom(); });
      byId('tradeLotMinus').addEventListener('click', () => setLots(M().stepLots(byId('tradeLotInput').value, -0.01)));
      byId('tradeLotPlus').addEventListener('click', () => setLots(M().stepLots(byId('tradeLotInput').value, +0.01)));
      byId('tradeLotInput').addEventListener('input', () => markQuickLot(byId('tradeLotInput').value));
      for (const b of w.querySelectorAll('[data-quick-lot]')) b.addEventListener('click', () => setLots(b.dataset.quickLot));
      byId('tradeBuyBtn').addEventListener('click', () => sendMarket('buy'));
      byId('tradeSellBtn').addEventListener('click', () => sendMarket('sell'));
      byId('tradePendingSubmit').addEventListener('click', () => sendPending());
      byId('tradeHoldConfirm').addEventListener('click', () => {
        const intent = state.heldIntent;
        if (!intent) return;
        hideHeld();
        if (M().isPendingType(intent.orderType)) sendPending({ confirmHeld: true });
        else sendMarket(intent.side, { confirmHeld: true });
      });
      for (const b of w.querySelectorAll('[data-tab]')) b.addEventListener('click', () => switchTab(b.dataset.tab));
      for (const b of w.querySelectorAll('[data-ptype]')) b.addEventListener('click', () => setPendingType(b.dataset.ptype));
      for (const b of w.querySelectorAll('[data-close-action]')) b.addEventListener('click', () => closeAction(b.dataset.closeAction));
      for (const b of w.querySelectorAll('[data-sltp-side]')) b.addEventListener('click', () => { state.sltpSide = b.dataset.sltpSide; renderSltp(); });
      for (const b of w.querySelectorAll('[data-sltp-mode]')) b.addEventListener('click', () => { state.sltpMode = b.dataset.sltpMode; renderSltp(); });
      for (const b of w.querySelectorAll('[data-sltp-apply]')) b.addEventListener('click', () => applySltp(b.dataset.sltpApply));
      byId('tradePendingPrice').addEventListener('input', renderPending);
      for (const id of ['sltpSlInput', 'sltpTpInput', 'sltpSlMoney', 'sltpTpMoney']) byId(id).addEventListener('input', renderSltp);
      // A held Enter on a focused button would click it again once the reply re-enables it.
      w.addEventListener('keydown', (e) => { if (e.repeat && (e.key === 'Enter' || e.key === ' ')) e.preventDefault(); }, true);
    }

    // 1 buys and 2 sells, only while the ticket shows and no field has the focus; held keys act once.
    function onKey(e) {
      if (!isShown()) return;
      if (e.key === 'Escape') { close(); return; }
      if (e.key !== '1' && e.key !== '2') return;
      if (e.ctrlKey || e.metaKey || e.altKey) return;
      const t = e.target;
      if (t && (t.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(t.tagName || ''))) return;
      e.preventDefault();
      if (e.repeat) return;
      sendMarket(e.key === '1' ? 'buy' : 'sell');
    }

    function quoteFor(detail) {
      const s = String(detail?.symbol || '').toUpperCase();
      const mine = chartSymbol().toUpperCase();
      if (!s || !(mine === s || mine.startsWith(s) || mine.split('.')[0] === s || mine.split('.')[0].startsWith(s))) return;
      if (!isShown()) return;
      if (num(detail.bid) > 0 && num(detail.ask) > 0) syncQuotes();
      else sync();
    }

    function init() {
      doc.addEventListener('keydown', onKey);
      global.addEventListener('zolt:quote-updated', (e) => quoteFor(e.detail));
      global.addEventListener('zolt:chart-symbol-changed', () => { if (state.built) sync(); });
      global.addEventListener('zolt:positions-rendered', () => { if (state.built && state.tab === 'sltp') renderSltp(); });
      global.addEventListener('zolt:order-settled', (e) => {
        const d = e.detail || {};
        if (!d.intent) return;
        if (state.heldIntent && ZOLT.orderHold.keyOf(state.heldIntent) === ZOLT.orderHold.keyOf(d.intent)) hideHeld();
        const i = d.intent;
        if (d.ok && (d.late || d.fromPositions)) {
          // The broker confirmed the order after all (its late reply, or the position itself): the
          // entry is real and goes on record now, once.
          const how = d.late ? '迟到回报' : '持仓确认';
          dispatch('zolt:trade-entry', { symbol: i.symbol, side: i.side, volume: i.volume, ticket: d.ticket ?? null, orderType: i.orderType,
            source: M().isPendingType(i.orderType) ? 'TradePanelPending' : 'TradePanel', message: `${sideWord(i.side)} ${Number(i.volume).toFixed(2)} ${i.symbol}（${how}）` });
          if (state.built) hint(`${how}：${i.symbol} 订单已成交${d.ticket ? ` #${d.ticket}` : ''}`, 'success');
        } else if (d.late && state.built) {
          hint(`迟到回报：${i.symbol} 订单未成交${d.error ? `：${d.error}` : ''}`, 'warn');
        }
        if (d.late) {
          ZOLT.attempt('trade', 'late sync', () => positions()?.syncFromMt({ force: true }));
        }
      });
    }

    if (doc) {
      if (doc.readyState === 'loading') doc.addEventListener('DOMContentLoaded', init);
      else init();
    }

    return Object.freeze({ open, close, sync, syncQuotes, switchTab, isBusy: () => state.busy });
  });
})(typeof self !== 'undefined' ? self : globalThis);
