// ui/js/trading/trade-assist.js: ZOLT.tradeAssist, the planning ruler on the chart: entry, stop and up to
// four take-profit bands with their money, risk-sized lots, sending the plan once, following the
// order it became, and closing the nearer take-profits of its own position as partial closes. The
// rules are ZOLT.tradeAssistLogic's; the panel is ZOLT.tradeAssistPanel's; the drawing on the chart
// and its drags are ZOLT.tradeAssistLayer's.
(function (root) {
  'use strict';
  root.ZOLT.define('tradeAssist', ['tradeAssistLogic', 'tradeAssistPanel', 'tradeAssistLayer', 'chart', 'mt', 'positions', 'priceSpec', 'openGuard', 'orderHold', 'windowScope', 'modal'], (ZOLT, global) => {
    const L = () => ZOLT.tradeAssistLogic;
    const PREFS_KEY = 'zolt:tradeAssistPrefs';
    const TICK_MS = 250;
    const MATCH_TRIES = 8;
    const MATCH_WAIT_MS = 400;
    const MODIFY_DELAY_MS = 280;
    const USER_HOLD_MS = 1500;
    const GONE_TICKS = 8;
    const OFF_CONFIRM_MS = 5000;
    const REREAD_MS = 2000;
    const TEXT = Object.freeze({
      hello: '点 Buy 或 Sell，图右侧出现计划尺。',
      onToast: '图上交易计划：拖 TP/SL 看金额，下单后色块留在图上',
      offToast: '已关闭交易助理',
      noQuote: '暂无有效报价',
      draft: (side) => `${side === 'buy' ? 'Buy' : 'Sell'} 草稿。拖色块看金额，方向键可微调，再下单。`,
      inside: '点差内不可挂单',
      badLot: '手数无效',
      notConnected: '未连接 MT：请登录后再下单',
      sending: '正在提交…',
      sendFailed: '下单失败',
      unknown: '订单结果未知，正在核对持仓，不会重发',
      submitted: (label, lots, price) => `${label} ${lots} @ ${price} 已提交`,
      live: (t) => `#${t} 计划尺留在图上。拖 SL 或末档 TP 即改单。`,
      pending: (t) => `挂单 #${t}。拖入场或止损会改单。`,
      unmatched: '单已提交。持仓列表里还没对上这笔，计划尺仍停在草稿。',
      modifyFailed: '改单失败',
      modified: (t, sl, tp) => `#${t} 止损 ${sl} · 止盈 ${tp}`,
      ended: '持仓已结束',
      filled: (t) => `#${t} 已成交，计划尺继续`,
      pendingGone: '挂单已不在',
      partialDone: (n, lots) => `TP${n} 已平 ${lots} 手`,
      partialFailed: '分批失败',
      partialUnknown: '分批平仓结果未知：等持仓手数确认后才会继续分批，不会重发',
      leftChart: (sym, t, partials) => `图表已换品种：${sym} #${t} 的计划尺已结束，券商处的单子和止损止盈不变${partials ? '，分批止盈不再自动执行' : ''}`,
      leftUnmatched: (sym) => `图表已换品种：已提交的 ${sym} 计划尺已结束，请在持仓列表核对这笔单`,
      offWarn: '还有分批止盈未执行：关闭后不再自动分批平仓。再点一次关闭。',
      cancelled: '已取消草稿',
      moved: (n) => `已移动 ${n} 点`,
      noSignal: '这条信号没有进场、止损或止盈价',
      signalDrawn: (side) => `${side === 'buy' ? '做多' : '做空'}计划已画在图上`,
      blockDefault: '当前处于风控强行停止状态。',
    });

    const doc = () => global.document;
    const byId = (id) => doc().getElementById(id);
    const attempt = (label, fn) => ZOLT.attempt('trade-assist', label, fn);
    const now = () => Date.now();
    const num = (v) => { const n = Number(v); return Number.isFinite(n) ? n : NaN; };
    const errText = (e) => (typeof e === 'string' ? e : (e && (e.message || e.error)) || '');
    const replyError = (reply, fallback) => (reply && (reply.error || reply.message)) || fallback;
    // The panel and the drawing work on this assistant's plan; it is handed over on first use.
    let viewsAttached = false;
    const views = () => {
      if (!viewsAttached) { ZOLT.tradeAssistPanel.attach(viewHooks); ZOLT.tradeAssistLayer.attach(viewHooks); viewsAttached = true; }
    };
    const panelView = () => { views(); return ZOLT.tradeAssistPanel; };
    const layerView = () => { views(); return ZOLT.tradeAssistLayer; };
    const ensurePanel = () => panelView().ensurePanel();
    const sizePanel = (panel, box) => panelView().sizePanel(panel, box);
    const paintPanel = () => panelView().paintPanel();
    const schedulePaint = () => layerView().schedulePaint();
    const rebind = () => layerView().rebind();

    let active = false;
    let plan = null;
    let prefs = readPrefs();
    let timer = 0;
    let busy = false;                  // an order_send, order_modify or order_close in flight
    let userAt = 0;                    // the last change the trader made
    let drag = null;
    let focusHandle = 'sl';
    let offWarnedAt = 0;
    let matching = '';                 // the plan whose fill is being looked for
    let listWait = 0;                  // the broker's lists are being read again for a plan brought back
    let chartQuote = null;             // the last quote of the pair on the chart: {symbol, bid, ask, mid}
    let planSeq = 0;
    const money = new Map();           // symbol -> {exact, dpl, step, min, max} | {pending} | {failed}
    const partial = { failures: 0, nextAt: 0 };
    // Plans with a request at the broker (or a modification due) when their window was left: the
    // answer lands here, and the plan comes back from here rather than from the window's memory.
    const inflight = new Set();
    const away = new Map();
    const modifyTimers = new Map();    // plan id -> the timer of its modification due

    // ---- preferences

    function readPrefs() {
      // w and h stay null until the panel is resized from its corner: its natural size till then.
      const base = { lotCalc: true, riskMode: 'pct', riskPct: 1, riskAmt: 100, rrLock: 2, left: 12, top: 56, w: null, h: null };
      try {
        const raw = JSON.parse(global.localStorage?.getItem(PREFS_KEY) || 'null');
        return raw && typeof raw === 'object' ? { ...base, ...raw } : base;
      } catch (e) { return base; }
    }
    function savePrefs() { attempt('prefs', () => global.localStorage.setItem(PREFS_KEY, JSON.stringify(prefs))); }

    // ---- what the chart knows

    const upper = (v) => String(v ?? '').trim().toUpperCase();
    const isPopout = () => !!doc()?.body?.classList?.contains('zolt-popout');
    const cellSymbol = () => String(ZOLT.chart.getSymbol() || '').trim();
    // The symbol of the chart window in front. The main window's list says it at once, while the
    // cell may still be loading the bars of the window shown before.
    function frontSymbol() {
      if (!isPopout()) {
        const id = attempt('window', () => ZOLT.chart.getActiveWindowId());
        const w = id ? (attempt('windows', () => ZOLT.chart.getWindows()) || []).find((x) => x && x.id === id) : null;
        if (w && w.symbol) return String(w.symbol).trim();
      }
      return cellSymbol();
    }
    // A plan acts and is drawn only on a chart that shows its own symbol.
    const onItsChart = (p = plan) => !!p && !!p.symbol && upper(p.symbol) === upper(frontSymbol()) && upper(p.symbol) === upper(cellSymbol());
    const newPlanId = () => `p${now().toString(36)}${(planSeq += 1)}`;

    function symbolTerms(sym) {
      const s = attempt('symbol terms', () => ZOLT.priceSpec.resolveSymbolSpec(sym)) || {};
      const pip = num(s.pipSize) > 0 ? num(s.pipSize) : (num(ZOLT.positions.getPipSize(sym)) || 0.0001);
      const digits = Number.isInteger(s.digits) ? s.digits : 5;
      const point = num(s.point) > 0 ? num(s.point) : pip / 10;
      return { pip, digits, point };
    }
    // Quotes are kept with the pair they were quoted for, so a pair just shown never reads the
    // price of the one before it; the chart's last price stands in for a side only on live bars.
    function noteQuote(d, synthetic) {
      const sym = upper(cellSymbol());
      if (!d || !L().sameInstrument(d.symbol, sym)) return;
      const bid = synthetic ? 0 : num(d.bid), ask = synthetic ? 0 : num(d.ask), mid = num(d.mid ?? d.price);
      chartQuote = { symbol: sym, bid: bid > 0 ? bid : 0, ask: ask > 0 ? ask : 0, mid: mid > 0 ? mid : 0 };
    }
    function quotesOf(sym) {
      const q = chartQuote;
      if (!q || !sym || q.symbol !== upper(sym) || upper(cellSymbol()) !== upper(sym) || upper(frontSymbol()) !== upper(sym)) return { bid: 0, ask: 0 };
      const last = num(ZOLT.chart.getLastPrice()) > 0 ? q.mid : 0;
      const bid = q.bid > 0 ? q.bid : last, ask = q.ask > 0 ? q.ask : last;
      return { bid: bid > 0 ? bid : 0, ask: ask > 0 ? ask : 0 };
    }
    const fmt = (v, sym) => (num(v) > 0 ? num(v).toFixed(symbolTerms(sym).digits) : '—');
    const lots = (v) => (num(v) || 0).toFixed(2);

    // The exact money table of the symbol, asked once; until then (or without it) null.
    function moneyTable(sym) {
      const key = sym.toUpperCase();
      const t = money.get(key);
      if (t && t.exact) return t;
      if (!t && sym && ZOLT.mt.isConnected()) {
        money.set(key, { pending: true });
        Promise.resolve().then(() => ZOLT.mt.getSymbolTrade(sym)).then((reply) => {
          const m = L().readMoney(reply);
          money.set(key, m || { failed: true });
          schedulePaint();
        }, () => money.set(key, { failed: true }));
      }
      return null;
    }
    // Money per pip per lot for the drawing: exact when known, else marked as an estimate.
    function pipValue(sym) {
      const t = moneyTable(sym);
      const dpl = t ? t.dpl : L().estimateDpl(sym, quotesOf(sym).ask);
      return { value: dpl * symbolTerms(sym).pip, exact: !!t };
    }

    function equity() {
      const nav = (id) => byId(id)?.dataset?.value;
      return L().equityOf(attempt('snapshot', () => ZOLT.positions.getAccountSnapshot()), nav('navEquity'), nav('navBalance'));
    }

    // ---- status

    function status(text, tone = '') {
      const el = byId('taStatus');
      if (el) { el.textContent = text; el.dataset.tone = tone; }
      if (plan && plan.source === 'signal' && text) attempt('toast', () => ZOLT.chart.showToast(text));
    }
    // The answer for a plan: on its status line while it is the plan shown, else as a toast (its
    // window is not in front).
    function tell(id, text, tone = '') {
      if (plan && plan.id === id) status(text, tone);
      else if (text) attempt('toast', () => ZOLT.chart.showToast(text));
    }
    // The window's memory is written soon after: a reload finds the plan as the broker left it.
    const remember = () => attempt('scope', () => ZOLT.windowScope.touch());

    // A change to one plan, wherever it is: the plan shown, or one left in its window.
    function updatePlan(id, change) {
      if (plan && plan.id === id) { plan = change(plan); return true; }
      if (away.has(id)) { away.set(id, change(away.get(id))); return true; }
      return false;
    }
    // A plan leaving the screen keeps receiving the answers it waits for.
    function release(p) {
      if (p && (inflight.has(p.id) || modifyTimers.has(p.id))) away.set(p.id, p);
    }

    // ---- plan changes

    function setPlan(next, byUser) {
      const s = symbolTerms(next.symbol);
      const r = L().soundPlan(next, s.pip, s.digits);
      if (!r.ok) { status(r.error, 'error'); return false; }
      plan = r.plan;
      if (byUser) { userAt = now(); attempt('scope', () => ZOLT.windowScope.touch()); }
      recomputeLot();
      paintPanel();
      schedulePaint();
      return true;
    }

    function recomputeLot() {
      if (!plan || plan.mode !== 'draft' || plan.source === 'signal' || plan.submitted || !prefs.lotCalc) { setNote(''); return; }
      const s = symbolTerms(plan.symbol);
      const r = L().riskLot({ money: L().riskMoney(prefs, equity()), pips: L().pipsBetween(plan.entry, plan.sl, s.pip), table: moneyTable(plan.symbol), pip: s.pip });
      if (r.ok) {
        plan = { ...plan, lot: r.lot };
        const f = byId('tradeLotInput');
        if (f && doc().activeElement !== f) f.value = r.lot.toFixed(2);
      }
      setNote(r.note || '');
    }
    function setNote(text) { const el = byId('taLotNote'); if (el) el.textContent = text; }

    function newDraft(side) {
      // A sent plan (or one on its way) is never replaced by a side click.
      if (plan && (plan.mode !== 'draft' || plan.submitted)) return;
      // The side of the draft on screen clicked again sends it, as 下单 does, with its checks.
      if (plan && plan.side === side) { send(); return; }
      const sym = frontSymbol();
      const q = quotesOf(sym);
      const entry = side === 'buy' ? q.ask : q.bid;
      if (!(entry > 0)) { status(TEXT.noQuote, 'error'); return; }
      const { pip } = symbolTerms(sym);
      const d = side === 'buy' ? 1 : -1;
      const lock = prefs.rrLock > 0 ? prefs.rrLock : 2;
      const lotField = num(byId('tradeLotInput')?.value);
      setPlan({
        id: newPlanId(), symbol: sym, mode: 'draft', side, entry, sl: entry - d * 20 * pip, lot: lotField > 0 ? lotField : 0.1, originalLot: 0,
        pinned: false, ticket: 0, tps: [{ price: entry + d * lock * 20 * pip, pct: 100, filled: false }], miss: 0,
      }, true);
      status(TEXT.draft(side));
    }

    // A draft rides the market until the trader moves its entry.
    function followMarket() {
      if (!plan || plan.mode !== 'draft' || plan.pinned || plan.submitted || !onItsChart()) return;
      const q = quotesOf(plan.symbol);
      const ref = plan.side === 'buy' ? q.ask : q.bid;
      if (!(ref > 0) || Math.abs(ref - plan.entry) < symbolTerms(plan.symbol).point / 2) return;
      shiftPlan(ref - plan.entry, false);
    }

    function shiftPlan(delta, byUser) {
      setPlan({ ...plan, entry: plan.entry + delta, sl: plan.sl + delta, tps: plan.tps.map((t) => (t.filled ? t : { ...t, price: t.price + delta })), pinned: plan.pinned || byUser }, byUser);
    }

    function moveHandle(handle, price, byKeys) {
      if (!plan) return;
      const lock = plan.source === 'signal' && !byKeys ? 0 : num(prefs.rrLock) || 0;
      if (handle === 'entry') { if (plan.mode !== 'live') shiftPlan(price - plan.entry, true); return; }
      if (handle === 'sl') { setPlan({ ...L().applyStop(plan, price, lock), noStop: false }, true); return; }
      const i = Number(String(handle).slice(2));
      const t = plan.tps[i];
      if (!t || t.filled) return;
      if (i === L().farthestIndex(plan)) { setPlan(L().applyFarthest(plan, price, lock), true); return; }
      setPlan({ ...plan, tps: plan.tps.map((x, j) => (j === i ? { ...x, price } : x)) }, true);
    }

    function planChangedByHand() {
      if (plan && plan.mode !== 'draft') scheduleModify();
    }

    // ---- sending

    function showBlock(guard) {
      const modal = byId('riskOpenBlockModal');
      if (modal) {
        modal.textContent = '';
        const card = doc().createElement('div');
        card.className = 'risk-block-card';
        const h = doc().createElement('h3'); h.className = 'risk-block-title'; h.textContent = guard.title;
        const p = doc().createElement('p'); p.className = 'risk-block-message'; p.textContent = guard.message || TEXT.blockDefault;
        const ok = doc().createElement('button'); ok.type = 'button'; ok.id = 'riskOpenBlockOk'; ok.textContent = '知道了';
        ok.addEventListener('click', () => ZOLT.modal.hide(modal));
        card.append(h, p, ok);
        modal.append(card);
        ZOLT.modal.show(modal);
      }
      status(guard.title, 'error');
    }

    function openTickets() {
      return new Set([...ZOLT.positions.getAll(), ...ZOLT.positions.getPending()].map((r) => Number(r.ticket)));
    }

    async function send() {
      if (busy || !plan || plan.mode !== 'draft' || plan.submitted || !onItsChart()) return;
      followMarket();               // a draft that follows the market goes at the quote of this moment
      const id = plan.id;
      const sym = plan.symbol;
      const q = quotesOf(sym);
      const s = symbolTerms(sym);
      const kind = L().orderKind(plan.side, plan.entry, q.bid, q.ask, s.point, s.pip);
      const table = moneyTable(sym) || {};
      const volume = L().floorStep(Math.min(plan.lot, table.max || 100), table.step || 0.01);
      const guard = ZOLT.openGuard.check({ accountId: ZOLT.mt.getAccountId(), symbol: sym, side: plan.side, volume, source: 'TradeAssist' });
      if (!guard.ok) { showBlock(guard); return; }
      if (!(q.bid > 0 && q.ask > 0)) { status(TEXT.noQuote, 'error'); return; }
      if (kind === 'INSIDE') { status(TEXT.inside, 'error'); return; }
      if (!(volume >= 0.01)) { status(TEXT.badLot, 'error'); return; }
      if (!ZOLT.mt.isConnected()) { status(TEXT.notConnected, 'error'); return; }
      const market = kind === 'MARKET';
      const far = L().farthest(plan);
      const side = plan.side;
      const intent = {
        symbol: sym, volume, side, sl: plan.sl, tp: far.price, comment: L().COMMENT,
        price: market ? null : plan.entry, ...(market ? {} : { orderType: kind }),
      };
      const held = ZOLT.orderHold.heldReason({ accountId: ZOLT.mt.getAccountId(), ...intent });
      if (held) { status(held, 'warn'); return; }
      const before = openTickets();
      const mark = ZOLT.orderHold.markSend();
      busy = true;
      inflight.add(id);
      plan = { ...plan, submitted: true, pinned: true, lot: volume, before: [...before] };
      remember();
      paintPanel();
      status(TEXT.sending);
      let reply = null, error = '', unknown = false;
      try {
        reply = await ZOLT.mt.orderSend(intent);
        if (!reply || reply.ok !== true) { error = replyError(reply, TEXT.sendFailed); unknown = ZOLT.orderHold.isUnknownOutcome(error); }
      } catch (e) {
        error = errText(e) || TEXT.sendFailed;
        unknown = ZOLT.orderHold.isUnknownOutcome(error);
      }
      busy = false;
      inflight.delete(id);
      if (error && !unknown) {
        updatePlan(id, (p) => ({ ...p, submitted: false }));
        remember();
        paintPanel();
        tell(id, error, 'error');
        return;
      }
      if (unknown) {
        // The order may stand at the broker: never sent again; the broker's list will tell.
        ZOLT.orderHold.hold({ accountId: ZOLT.mt.getAccountId(), ...intent }, [...before], mark);
        tell(id, `${TEXT.unknown}：${error}`, 'warn');
        attempt('unknown log', () => ZOLT.systemLog.warn(`${TEXT.unknown}：${error}`, 'TradeAssist', { symbol: sym, side, volume }));
      } else {
        const d = reply.data || {};
        const price = market ? (side === 'buy' ? q.ask : q.bid) : intent.price;
        const label = L().KIND_LABEL[kind];
        tell(id, TEXT.submitted(label, lots(volume), fmt(price, sym)), 'success');
        global.dispatchEvent(new global.CustomEvent('zolt:trade-entry', {
          detail: {
            symbol: sym, side, volume, price: intent.price, sl: intent.sl, tp: intent.tp,
            orderType: market ? 'MARKET' : kind, ticket: d.ticket ?? null, source: 'TradeAssist', message: `${label} ${lots(volume)} ${sym}`,
          },
        }));
        updatePlan(id, (p) => ({ ...p, originalLot: volume, sentTicket: Number(d.ticket) || 0 }));
        remember();
      }
      paintPanel();
      // A plan whose window was left meanwhile is matched when it is shown again.
      if (plan && plan.id === id) matchSent();
    }

    // Finds the order the shown plan became in the broker's lists.
    async function matchSent() {
      if (!plan || plan.mode !== 'draft' || !plan.submitted || matching === plan.id) return;
      const id = plan.id;
      const want = { ticket: plan.sentTicket || 0, symbol: plan.symbol, side: plan.side, lot: plan.lot, before: plan.before || [] };
      const still = () => !!plan && plan.id === id && plan.submitted && plan.mode === 'draft';
      matching = id;
      try {
        for (let i = 0; i < MATCH_TRIES; i += 1) {
          if (!still()) return;
          await attempt('match sync', () => Promise.all([ZOLT.positions.syncFromMt({ force: true }), ZOLT.positions.syncPendingFromMt({ force: true })]));
          if (!still()) return;
          const p = L().matchFill(ZOLT.positions.getAll(), want);
          if (p) { becomeLive(p); status(TEXT.live(p.ticket), 'success'); return; }
          const o = L().matchFill(ZOLT.positions.getPending(), want);
          if (o) {
            plan = { ...plan, mode: 'pending', ticket: Number(o.ticket), miss: 0 };
            remember();
            paintPanel(); schedulePaint();
            status(TEXT.pending(o.ticket), 'success');
            return;
          }
          await new Promise((r) => setTimeout(r, MATCH_WAIT_MS));
        }
        if (still()) status(TEXT.unmatched, 'warn');
      } finally {
        if (matching === id) matching = '';
      }
    }

    function becomeLive(p) {
      plan = { ...plan, mode: 'live', ticket: Number(p.ticket), entry: num(p.openPrice) || plan.entry, lot: num(p.volume) || plan.lot,
        originalLot: plan.originalLot || num(p.volume), miss: 0 };
      partial.failures = 0; partial.nextAt = 0;
      attempt('watch', () => ZOLT.positions.watch('tradeAssist', true));
      remember();
      paintPanel(); schedulePaint();
    }

    // ---- modifying a sent plan

    // One modification per plan, 280 ms after its last change; each plan has its own, so the
    // change of one plan never cancels that of another whose window was just left.
    function scheduleModify(id = plan && plan.id) {
      if (!id) return;
      clearTimeout(modifyTimers.get(id));
      modifyTimers.set(id, setTimeout(() => { modifyTimers.delete(id); attempt('modify', () => modify(id)); }, MODIFY_DELAY_MS));
    }

    // The modification of one plan's order, with that plan's own symbol and prices (also when its
    // window was left after the change that asked for it).
    async function modify(id = plan && plan.id) {
      clearTimeout(modifyTimers.get(id));
      modifyTimers.delete(id);
      const target = plan && plan.id === id ? plan : away.get(id);
      if (!target || !target.ticket || target.mode === 'draft') return;
      if (busy) { scheduleModify(id); return; }
      const row = (target.mode === 'live' ? ZOLT.positions.getAll() : ZOLT.positions.getPending()).find((r) => Number(r.ticket) === target.ticket);
      if (!row || !L().hasComment(row)) return;          // only our own order is ever modified
      if (!L().sameInstrument(row.symbol, target.symbol)) return;
      const far = L().farthest(target);
      busy = true;
      inflight.add(id);
      let reply = null, error = '';
      try {
        reply = await ZOLT.mt.orderModify({
          ticket: target.ticket, symbol: String(row.symbol || target.symbol), volume: num(row.volume) || target.lot, side: target.side,
          price: target.mode === 'pending' ? target.entry : num(row.openPrice), sl: target.noStop ? 0 : target.sl, tp: far.price,
          magic: num(row.magic) || 0, comment: L().COMMENT,
        });
        if (!reply || reply.ok !== true) error = replyError(reply, TEXT.modifyFailed);
      } catch (e) { error = errText(e) || TEXT.modifyFailed; }
      busy = false;
      inflight.delete(id);
      if (error) { tell(id, error, 'error'); return; }
      tell(id, TEXT.modified(target.ticket, fmt(target.sl, target.symbol), fmt(far.price, target.symbol)), 'success');
      attempt('sync', () => ZOLT.positions.syncFromMt({ force: true }));
    }

    // ---- the engine

    function tick() {
      if (!active && !(plan && plan.source === 'signal')) return;
      if (plan && upper(plan.symbol) !== upper(frontSymbol())) endWithChart();
      moneyTable(plan ? plan.symbol : frontSymbol());
      rebind();
      followMarket();
      adopt();
      tryPartial();
      if (plan && plan.mode === 'draft' && !plan.submitted) { recomputeLot(); paintPanel(); }
      else paintPanel();
      schedulePaint();
    }

    // A plan belongs to the chart window it was drawn in and to that window's symbol: a window
    // left takes its plan along (the window scope); a window that changes symbol ends it, since its
    // prices mean nothing on the new one.
    function endWithChart() {
      const p = plan;
      const sent = p.mode !== 'draft' || p.submitted;
      const text = !sent ? '' : (p.ticket || p.sentTicket) ? TEXT.leftChart(p.symbol, p.ticket || p.sentTicket, partialsPending()) : TEXT.leftUnmatched(p.symbol);
      release(p);
      plan = null;
      drag = null;
      attempt('watch', () => ZOLT.positions.watch('tradeAssist', false));
      const dock = byId('signalPlanDock');
      if (dock) dock.hidden = true;
      if (text) { status(text, 'warn'); attempt('toast', () => ZOLT.chart.showToast(text)); }
      if (!active) stopTimer();
      remember();
      paintPanel(); schedulePaint();
    }

    function adopt() {
      if (!plan || plan.mode === 'draft') return;
      const s = symbolTerms(plan.symbol);
      if (plan.mode === 'live') {
        const p = ZOLT.positions.getAll().find((r) => Number(r.ticket) === plan.ticket);
        if (!p) {
          if (listWait) return;            // not gone before the broker's list was read again
          plan = { ...plan, miss: plan.miss + 1 };
          if (plan.miss >= GONE_TICKS) endPlan(TEXT.ended);
          return;
        }
        plan = { ...plan, miss: 0 };
        if (plan.check && now() >= plan.check.from) settleCheck(p);
        if (now() - userAt < USER_HOLD_MS || drag) return;
        const next = { ...plan, entry: num(p.openPrice) || plan.entry, lot: num(p.volume) || plan.lot };
        // A position whose stop was taken off elsewhere keeps none: the plan's stop stays a drawing.
        if (num(p.sl) > 0) { next.sl = num(p.sl); next.noStop = false; } else next.noStop = true;
        const far = L().farthestIndex(plan);
        if (num(p.tp) > 0) next.tps = plan.tps.map((t, i) => (i === far ? { ...t, price: num(p.tp) } : t));
        const r = L().soundPlan(next, s.pip, s.digits);
        if (r.ok) plan = r.plan;
        return;
      }
      const o = ZOLT.positions.getPending().find((r) => Number(r.ticket) === plan.ticket);
      if (!o) {
        // The fill of our pending order: its own ticket, else a new row of ours that was not there before sending.
        const rows = ZOLT.positions.getAll();
        const p = L().matchFill(rows, { ticket: plan.ticket }) || L().matchFill(rows, { symbol: plan.symbol, side: plan.side, lot: plan.lot, before: plan.before || [] });
        if (p) { becomeLive(p); status(TEXT.filled(p.ticket), 'success'); return; }
        if (listWait) return;
        plan = { ...plan, miss: plan.miss + 1 };
        if (plan.miss >= GONE_TICKS) endPlan(TEXT.pendingGone);
        return;
      }
      plan = { ...plan, miss: 0 };
      if (now() - userAt < USER_HOLD_MS || drag) return;
      const next = { ...plan, entry: num(o.price) || plan.entry };
      if (num(o.sl) > 0) next.sl = num(o.sl);
      const r = L().soundPlan(next, s.pip, s.digits);
      if (r.ok) plan = r.plan;
    }

    // After an unknown partial close only the position's volume says what happened: smaller by
    // the slice means the level was taken. Until it says so no further close goes out (the first
    // may still be executed late); the list is read again every few seconds.
    function settleCheck(p) {
      const c = plan.check;
      if (c.index >= 0 && num(p.volume) <= c.volumeBefore - c.slice / 2) {
        plan = { ...plan, check: null, tps: plan.tps.map((x, i) => (i === c.index ? { ...x, filled: true } : x)) };
        remember();
        status(TEXT.partialDone(c.index + 1, lots(c.slice)), 'success');
        return;
      }
      plan = { ...plan, check: { ...c, from: now() + REREAD_MS } };
      attempt('reread sync', () => ZOLT.positions.syncFromMt({ force: true }));
    }

    function tryPartial() {
      if (!plan || plan.mode !== 'live' || busy || drag || plan.partialBusy || plan.check || now() < partial.nextAt || !onItsChart()) return;
      const p = ZOLT.positions.getAll().find((r) => Number(r.ticket) === plan.ticket);
      if (!p || !L().hasComment(p) || !L().sameInstrument(p.symbol, plan.symbol)) return;
      const q = quotesOf(plan.symbol);
      const mark = plan.side === 'buy' ? q.bid : q.ask;
      const d = L().nextPartial(plan, mark, p, moneyTable(plan.symbol));
      if (d.action === 'none') return;
      if (d.action === 'mark') { plan = { ...plan, tps: plan.tps.map((x, i) => (i === d.index ? { ...x, filled: true } : x)) }; remember(); return; }
      closeSlice(p, d.index, d.volume, mark);
    }

    async function closeSlice(p, index, volume, mark) {
      const id = plan.id;
      const side = plan.side;
      busy = true;
      inflight.add(id);
      // Kept with the plan: a reload before the answer finds a close of unknown outcome, not a level to close again.
      plan = { ...plan, partialBusy: { index, slice: volume, volumeBefore: num(p.volume) } };
      remember();
      let reply = null, error = '', unknown = false;
      try {
        reply = await ZOLT.mt.orderClose({ ticket: p.ticket, symbol: p.symbol, volume, side, price: mark, comment: L().PARTIAL_COMMENT });
        if (!reply || reply.ok !== true) { error = replyError(reply, TEXT.partialFailed); unknown = ZOLT.orderHold.isUnknownOutcome(error); }
      } catch (e) {
        error = errText(e) || TEXT.partialFailed;
        unknown = ZOLT.orderHold.isUnknownOutcome(error);
      }
      busy = false;
      inflight.delete(id);
      const shown = !!plan && plan.id === id;
      if (unknown) {
        // Read the volume again before any further close: the slice may already be gone.
        updatePlan(id, (x) => ({ ...x, partialBusy: false, check: { index, slice: volume, volumeBefore: num(p.volume), from: now() + TICK_MS } }));
        remember();
        tell(id, TEXT.partialUnknown, 'warn');
        attempt('sync', () => ZOLT.positions.syncFromMt({ force: true }));
        return;
      }
      if (error) {
        updatePlan(id, (x) => ({ ...x, partialBusy: false }));
        remember();
        if (shown) {
          partial.failures += 1;
          partial.nextAt = now() + L().backoffMs(partial.failures);
        }
        tell(id, error, 'error');
        return;
      }
      if (shown) { partial.failures = 0; partial.nextAt = 0; }
      updatePlan(id, (x) => ({ ...x, partialBusy: false, tps: x.tps.map((t, i) => (i === index ? { ...t, filled: true } : t)) }));
      remember();
      tell(id, TEXT.partialDone(index + 1, lots(volume)), 'success');
      attempt('sync', () => ZOLT.positions.syncFromMt({ force: true }));
    }

    function endPlan(text) {
      release(plan);
      plan = null;
      attempt('watch', () => ZOLT.positions.watch('tradeAssist', false));
      if (!active) stopTimer();
      remember();
      status(text);
      paintPanel(); schedulePaint();
    }

    // ---- activation

    function turnOffSiblings() {
      for (const name of ['measureTool', 'crossMeasure', 'autoFibo', 'channelDraw']) {
        const m = ZOLT[name];       // sibling tools are optional: a page may load without them
        if (m && typeof m.setActive === 'function' && (typeof m.isActive !== 'function' || m.isActive())) attempt(`${name} off`, () => m.setActive(false));
      }
    }

    const partialsPending = () => !!plan && plan.mode === 'live' && plan.tps.length > 1
      && plan.tps.some((t, i) => !t.filled && i !== L().farthestIndex(plan));

    function setActive(on) {
      const want = !!on;
      if (want === active) return active;
      if (want) {
        turnOffSiblings();
        active = true;
        ensurePanel();
        byId('chartTradeAssistPanel').hidden = false;
        attempt('size', () => sizePanel(byId('chartTradeAssistPanel'), byId('chartContainer')));
        status(TEXT.hello);
        attempt('toast', () => ZOLT.chart.showToast(TEXT.onToast));
        startTimer();
      } else {
        // Turning off with partial take-profits still to come stops them: the trader is told first.
        if (partialsPending() && now() - offWarnedAt > OFF_CONFIRM_MS) {
          offWarnedAt = now();
          status(TEXT.offWarn, 'warn');
          attempt('toast', () => ZOLT.chart.showToast(TEXT.offWarn));
          return active;
        }
        offWarnedAt = 0;
        active = false;
        release(plan);
        plan = null;
        attempt('watch', () => ZOLT.positions.watch('tradeAssist', false));
        const panel = byId('chartTradeAssistPanel');
        if (panel) panel.hidden = true;
        const dock = byId('signalPlanDock');
        if (dock) dock.hidden = true;
        stopTimer();
        attempt('toast', () => ZOLT.chart.showToast(TEXT.offToast));
      }
      syncButton();
      schedulePaint();
      attempt('scope', () => ZOLT.windowScope.touch());
      return active;
    }

    const toggle = () => setActive(!active);
    const isActive = () => active;
    function syncButton() { for (const b of doc().querySelectorAll('[data-tool="trade-assist"]')) b.classList.toggle('is-active', active); }
    function startTimer() { if (!timer) timer = setInterval(() => attempt('tick', tick), TICK_MS); }
    function stopTimer() { if (timer && !(plan && plan.source === 'signal')) { clearInterval(timer); timer = 0; } }

    // ---- signal plans

    function openSignalPlan(sp) {
      const p = sp && typeof sp === 'object' ? sp : {};
      const entry = num(p.entry), sl = num(p.sl), tp = num(p.tp);
      if (!(entry > 0 && sl > 0 && tp > 0)) { attempt('toast', () => ZOLT.chart.showToast(TEXT.noSignal)); return false; }
      if (plan && (plan.mode !== 'draft' || plan.submitted)) return false;      // a sent plan is not replaced
      turnOffSiblings();
      const side = String(p.side).toLowerCase() === 'sell' ? 'sell' : 'buy';
      ensurePanel();
      const lot = Math.max(0.01, num(byId('signalPlanLot')?.value) || 0.01);
      const drawn = setPlan({ id: newPlanId(), symbol: frontSymbol(), mode: 'draft', source: 'signal', side, entry, sl, lot, originalLot: 0, pinned: true, ticket: 0, miss: 0,
        tps: [{ price: tp, pct: 100, filled: false }] }, true);
      if (!drawn) { attempt('toast', () => ZOLT.chart.showToast(byId('taStatus')?.textContent || TEXT.noSignal)); return false; }
      byId('signalPlanDock').hidden = false;
      startTimer();
      attempt('toast', () => ZOLT.chart.showToast(TEXT.signalDrawn(side)));
      return true;
    }

    function closeSignalPlan() {
      if (plan && plan.source === 'signal' && plan.mode === 'draft' && !plan.submitted) plan = null;
      const dock = byId('signalPlanDock');
      if (dock) dock.hidden = true;
      if (active) setActive(false); else { if (timer) { clearInterval(timer); timer = 0; } schedulePaint(); }
    }

    const editing = (t) => !!t && (t.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(t.tagName || ''));

    function onKey(e) {
      if (!active || editing(e.target)) return;
      if (e.key === 'Escape') {
        if (plan && plan.mode === 'draft' && !plan.submitted) { plan = null; status(TEXT.cancelled); paintPanel(); schedulePaint(); }
        else if (!plan) setActive(false);
        return;
      }
      if (!plan || (e.key !== 'ArrowUp' && e.key !== 'ArrowDown')) return;
      if ((plan.mode === 'draft' && plan.submitted) || !onItsChart()) return;
      const n = e.shiftKey ? 10 : 1;
      const delta = (e.key === 'ArrowUp' ? 1 : -1) * n * symbolTerms(plan.symbol).pip;
      let key = focusHandle;
      if (key === 'entry' && plan.mode === 'live') key = 'sl';
      const h = key === 'entry' ? plan.entry : key === 'sl' ? plan.sl : (plan.tps[Number(key.slice(2))] || {}).price;
      if (!(h > 0)) return;
      e.preventDefault();
      moveHandle(key, h + delta, true);
      status(TEXT.moved(n));
      planChangedByHand();
    }

    // ---- the window scope

    function capture() { return { active, plan: plan ? JSON.parse(JSON.stringify(plan)) : null }; }

    // The panel shown or hidden as a window brings it back: no toasts, no warning, the plan untouched.
    function showActive(on) {
      if (on === active) return;
      active = on;
      if (on) {
        ensurePanel();
        const panel = byId('chartTradeAssistPanel');
        if (panel) panel.hidden = false;
      } else {
        const panel = byId('chartTradeAssistPanel');
        if (panel) panel.hidden = true;
      }
      syncButton();
    }

    // The lists read again before a plan brought back may count its order as gone.
    function relist() {
      listWait += 1;
      Promise.resolve()
        .then(() => Promise.all([ZOLT.positions.syncFromMt({ force: true }), ZOLT.positions.syncPendingFromMt({ force: true })]))
        .catch(() => null)
        .finally(() => { listWait -= 1; });
    }

    // A window shown brings back its own assistant and plan, a sent one (position or pending order)
    // as well as a draft; the plan of the window left stays in that window's memory, or here while
    // the broker's answer for it is on its way.
    function apply(snap) {
      const s = snap && typeof snap === 'object' ? snap : {};
      const raw = s.plan && typeof s.plan === 'object' ? s.plan : null;
      const stored = raw && raw.id && away.has(String(raw.id)) ? away.get(String(raw.id)) : raw;
      if (stored && stored.id) away.delete(String(stored.id));
      const next = L().restorePlan(stored, { symbol: frontSymbol(), inFlight: !!stored && inflight.has(String(stored.id)), now: now() });
      if (next && !next.id) next.id = newPlanId();
      if (plan && (!next || plan.id !== next.id)) release(plan);
      plan = null;
      drag = null;
      partial.failures = 0; partial.nextAt = 0;
      showActive(!!s.active);
      const dock = byId('signalPlanDock');
      if (next && next.mode === 'draft' && !next.submitted) setPlan(next, false);
      else plan = next;
      if (dock) dock.hidden = !(plan && plan.source === 'signal' && plan.mode === 'draft');
      attempt('watch', () => ZOLT.positions.watch('tradeAssist', !!plan && plan.mode !== 'draft'));
      if (plan && (plan.mode !== 'draft' || plan.submitted)) relist();
      if (plan && plan.mode === 'draft' && plan.submitted) matchSent();
      if (active || (plan && plan.source === 'signal')) startTimer();
      else stopTimer();
      if (plan && plan.check) status(TEXT.partialUnknown, 'warn');
      else if (active) status(plan ? '' : TEXT.hello);
      paintPanel();
      schedulePaint();
    }

    // The panel's and the drawing's view of the assistant: its state as it is at each read, and the
    // steps they may take on the plan.
    const viewHooks = Object.freeze({
      get plan() { return plan; },
      get prefs() { return prefs; },
      get busy() { return busy; },
      get active() { return active; },
      get drag() { return drag; },
      set drag(v) { drag = v; },
      get focusHandle() { return focusHandle; },
      set focusHandle(v) { focusHandle = v; },
      setPlan, recomputeLot, savePrefs, setActive, newDraft, send, modify, closeSignalPlan, planChangedByHand, moveHandle,
      onItsChart, frontSymbol, symbolTerms, pipValue, equity, quotesOf, fmt, lots,
    });

    ZOLT.whenParsed(() => {
      attempt('scope', () => ZOLT.windowScope.register('assist', capture, apply));
      const box = byId('chartContainer');
      if (box) box.addEventListener('mousedown', (e) => attempt('press', () => layerView().onPress(e)), true);
      doc().addEventListener('keydown', (e) => attempt('key', () => onKey(e)));
      global.addEventListener('resize', schedulePaint);
      global.addEventListener('zolt:chart-ready', () => { layerView().unbind(); schedulePaint(); });
      global.addEventListener('zolt:quote-updated', (e) => noteQuote(e && e.detail, !!(e && e.detail && e.detail.synthetic)));
      global.addEventListener('zolt:quote-tick', (e) => noteQuote(e && e.detail, false));
      global.addEventListener('zolt:chart-symbol-changed', (e) => {
        // A pair shown anew has no quote until its own comes.
        if (chartQuote && chartQuote.symbol !== upper(e && e.detail && e.detail.symbol)) chartQuote = null;
        if (plan && upper(plan.symbol) !== upper(frontSymbol())) attempt('chart changed', endWithChart);
        schedulePaint();
      });
    });

    return Object.freeze({ toggle, setActive, isActive, openSignalPlan, closeSignalPlan, getPlan: () => (plan ? JSON.parse(JSON.stringify(plan)) : null) });
  });
})(typeof self !== 'undefined' ? self : globalThis);
