// ui/js/trading/trade-assist-panel.js: ZOLT.tradeAssistPanel, the trade assistant's panel on the
// chart: Buy and Sell, the risk-sized lot, the money of the stop and of each take-profit level, the
// coloured boxes that drag the stop and the farthest level, the send button, the signal plan's dock,
// and the panel's own moving and resizing. It works on the assistant's plan and steps, handed over
// by ZOLT.tradeAssist on first use.
(function (root) {
  'use strict';
  root.ZOLT.define('tradeAssistPanel', ['tradeAssistLogic', 'chart'], (ZOLT, global) => {
    const L = () => ZOLT.tradeAssistLogic;
    const TEXT = Object.freeze({
      title: '图上交易计划',
      noEquity: '没有读到净值',
    });

    const doc = () => global.document;
    const byId = (id) => doc().getElementById(id);
    const attempt = (label, fn) => ZOLT.attempt('trade-assist', label, fn);
    const num = (v) => { const n = Number(v); return Number.isFinite(n) ? n : NaN; };

    let ta = null;             // the assistant's plan, preferences and steps (ZOLT.tradeAssist hands them over)
    function attach(hooks) { ta = hooks; }

    function el(tag, attrs = {}, text) {
      const e = doc().createElement(tag);
      for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v);
      if (text !== undefined) e.textContent = text;
      return e;
    }

    function ensurePanel() {
      if (byId('chartTradeAssistPanel')) return;
      const box = byId('chartContainer');
      if (!box) return;
      const panel = el('div', { id: 'chartTradeAssistPanel', class: 'ta-panel', hidden: '' });
      panel.style.left = `${ta.prefs.left}px`;
      panel.style.top = `${ta.prefs.top}px`;
      sizePanel(panel, box);
      const head = el('div', { class: 'ta-head' });
      head.append(el('span', {}, TEXT.title));
      const close = el('button', { type: 'button', class: 'ta-close', title: '关闭' }, '×');
      close.addEventListener('click', () => ta.setActive(false));
      head.append(close);
      const sides = el('div', { class: 'ta-sides' });
      const buy = el('button', { type: 'button', id: 'taBuy', class: 'ta-buy' }, 'Buy');
      const sell = el('button', { type: 'button', id: 'taSell', class: 'ta-sell' }, 'Sell');
      buy.addEventListener('click', () => ta.newDraft('buy'));
      sell.addEventListener('click', () => ta.newDraft('sell'));
      sides.append(buy, sell);
      // The stop and the farthest level, dragged from the panel as their lines are on the chart.
      const boxes = el('div', { class: 'ta-boxes' });
      const slBox = el('div', { id: 'taSlBox', class: 'ta-box ta-box-sl', title: '上下拖动：止损' }, 'SL —');
      const tpBox = el('div', { id: 'taTpBox', class: 'ta-box ta-box-tp', title: '上下拖动：末档止盈' }, 'TP —');
      bindBoxDrag(slBox, () => 'sl');
      bindBoxDrag(tpBox, () => (ta.plan ? `tp${L().farthestIndex(ta.plan)}` : ''));
      boxes.append(slBox, tpBox);

      const risk = el('div', { class: 'ta-row' });
      const calc = el('input', { type: 'checkbox', id: 'taLotCalc' });
      calc.checked = !!ta.prefs.lotCalc;
      calc.addEventListener('change', () => { ta.prefs.lotCalc = calc.checked; ta.savePrefs(); ta.recomputeLot(); paintPanel(); });
      const calcLabel = el('label', { class: 'ta-check' });
      calcLabel.append(calc, doc().createTextNode('按风险算手数'));
      const mode = el('select', { id: 'taRiskMode' });
      mode.append(el('option', { value: 'pct' }, '净值 %'), el('option', { value: 'amt' }, '固定金额'));
      mode.value = ta.prefs.riskMode;
      const value = el('input', { id: 'taRiskValue', type: 'number', step: '0.1', min: '0' });
      value.value = String(ta.prefs.riskMode === 'amt' ? ta.prefs.riskAmt : ta.prefs.riskPct);
      mode.addEventListener('change', () => { ta.prefs.riskMode = mode.value; value.value = String(mode.value === 'amt' ? ta.prefs.riskAmt : ta.prefs.riskPct); ta.savePrefs(); ta.recomputeLot(); paintPanel(); });
      value.addEventListener('input', () => { if (ta.prefs.riskMode === 'amt') ta.prefs.riskAmt = num(value.value); else ta.prefs.riskPct = num(value.value); ta.savePrefs(); ta.recomputeLot(); paintPanel(); });
      risk.append(calcLabel, mode, value);

      const lotRow = el('div', { class: 'ta-row' });
      const lot = el('input', { id: 'taLot', type: 'number', step: '0.01', min: '0.01' });
      lot.addEventListener('change', () => { if (ta.plan && ta.plan.mode === 'draft' && !ta.plan.submitted) ta.setPlan({ ...ta.plan, lot: num(lot.value) || ta.plan.lot }, true); });
      lotRow.append(el('span', {}, '手数'), lot);

      const grid = el('div', { class: 'ta-grid' });
      const cell = (label, id) => { grid.append(el('span', { class: 'ta-k' }, label), el('span', { id, class: 'ta-v' }, '—')); };
      cell('盈亏', 'taRR'); cell('类型', 'taKind'); cell('约亏损', 'taLoss'); cell('约盈利', 'taGain');

      const levels = el('div', { id: 'taLevels', class: 'ta-levels' });
      const add = el('button', { type: 'button', id: 'taAddLevel' }, '加一级止盈');
      add.addEventListener('click', () => { if (ta.plan) ta.setPlan(L().addLevel(ta.plan), true); ta.planChangedByHand(); });
      const lock = el('select', { id: 'taLock' });
      for (const [v, t] of [[1, '锁定 1:1'], [1.5, '锁定 1:1.5'], [2, '锁定 1:2'], [3, '锁定 1:3'], [0, '解锁 TP/SL']]) lock.append(el('option', { value: String(v) }, t));
      lock.value = String(ta.prefs.rrLock);
      lock.addEventListener('change', () => {
        ta.prefs.rrLock = num(lock.value) || 0; ta.savePrefs();
        if (ta.plan && ta.prefs.rrLock > 0) { ta.setPlan(L().applyStop(ta.plan, ta.plan.sl, ta.prefs.rrLock), true); ta.planChangedByHand(); }
      });
      const sendBtn = el('button', { type: 'button', id: 'taSend', class: 'ta-send' }, '下单');
      sendBtn.addEventListener('click', () => { if (ta.plan && ta.plan.mode !== 'draft') ta.modify(); else ta.send(); });
      panel.append(head, sides, boxes, risk, el('div', { id: 'taFormula', class: 'ta-note' }), el('div', { id: 'taPipValue', class: 'ta-note' }), lotRow, grid,
        el('div', { id: 'taLotNote', class: 'ta-note' }), levels, add, el('div', { class: 'ta-note' }, '多个TP系统自动分批出场'), lock, sendBtn,
        el('div', { id: 'taStatus', class: 'ta-status', role: 'status' }));
      const corner = el('div', { id: 'taResize', class: 'ta-resize', title: '拖动调整大小', 'aria-hidden': 'true' });
      panel.append(corner);
      bindPanelDrag(panel, head);
      bindPanelResize(panel, corner);
      box.append(panel);

      const dock = el('div', { id: 'signalPlanDock', class: 'ta-dock', hidden: '' });
      const dockLot = el('input', { id: 'signalPlanLot', type: 'number', min: '0.01', max: '100', step: '0.01', value: '0.01' });
      dockLot.addEventListener('change', () => { if (ta.plan && ta.plan.source === 'signal' && !ta.plan.submitted) ta.setPlan({ ...ta.plan, lot: Math.min(100, Math.max(0.01, num(dockLot.value) || 0.01)) }, true); });
      const go = el('button', { type: 'button', id: 'signalPlanSend' }, '进场');
      go.addEventListener('click', () => ta.send());
      const drop = el('button', { type: 'button', id: 'signalPlanDrop' }, '删除画图');
      drop.addEventListener('click', ta.closeSignalPlan);
      dock.append(el('span', {}, '进场手数'), dockLot, go, drop);
      box.append(dock);
    }

    function bindPanelDrag(panel, head) {
      head.addEventListener('pointerdown', (e) => {
        if (e.button !== 0 || e.target.closest('button')) return;
        const box = panel.parentNode;
        const start = { x: e.clientX, y: e.clientY, left: panel.offsetLeft, top: panel.offsetTop };
        const move = (ev) => {
          const left = Math.max(4, Math.min(box.clientWidth - 80, start.left + ev.clientX - start.x));
          const top = Math.max(36, Math.min(box.clientHeight - 40, start.top + ev.clientY - start.y));
          panel.style.left = `${left}px`; panel.style.top = `${top}px`;
          ta.prefs.left = left; ta.prefs.top = top;
        };
        const up = () => { global.removeEventListener('pointermove', move); global.removeEventListener('pointerup', up); ta.savePrefs(); };
        global.addEventListener('pointermove', move);
        global.addEventListener('pointerup', up);
        e.preventDefault();
      });
    }

    // The saved size, within what the chart now has room for.
    function sizePanel(panel, box) {
      const size = L().panelSize(ta.prefs, box ? box.clientWidth : 0, box ? box.clientHeight : 0);
      panel.style.width = size.w ? `${size.w}px` : '';
      panel.style.height = size.h ? `${size.h}px` : '';
      panel.style.maxHeight = size.h ? 'none' : '';
    }

    function bindPanelResize(panel, corner) {
      corner.addEventListener('pointerdown', (e) => {
        if (e.button !== 0) return;
        const box = panel.parentNode;
        const start = { x: e.clientX, y: e.clientY, w: panel.offsetWidth, h: panel.offsetHeight };
        const move = (ev) => {
          const size = L().panelSize({ w: start.w + ev.clientX - start.x, h: start.h + ev.clientY - start.y }, box.clientWidth, box.clientHeight);
          ta.prefs.w = size.w; ta.prefs.h = size.h;
          sizePanel(panel, null);
        };
        const up = () => {
          global.removeEventListener('pointermove', move);
          global.removeEventListener('pointerup', up);
          global.removeEventListener('pointercancel', up);
          ta.savePrefs();
        };
        global.addEventListener('pointermove', move);
        global.addEventListener('pointerup', up);
        global.addEventListener('pointercancel', up);
        e.preventDefault();
        e.stopPropagation();
      });
    }

    // A press on a coloured box drags its handle: the pointer's way up or down the panel moves the
    // price as far as the same way on the chart's price scale would.
    function bindBoxDrag(box, keyOf) {
      box.addEventListener('pointerdown', (e) => {
        if (e.button !== 0 || !ta.plan || !ta.onItsChart() || (ta.plan.mode === 'draft' && ta.plan.submitted)) return;
        const key = keyOf();
        const price = key === 'sl' ? ta.plan.sl : (ta.plan.tps[Number(String(key).slice(2))] || {}).price;
        const t = key === 'sl' ? null : ta.plan.tps[Number(String(key).slice(2))];
        if (!(price > 0) || (t && t.filled)) return;
        const series = attempt('series', () => ZOLT.chart.getCandleSeries());
        const at0 = series && num(attempt('scale', () => series.coordinateToPrice(0)));
        const at100 = series && num(attempt('scale', () => series.coordinateToPrice(100)));
        const perPx = (at0 - at100) / 100;
        if (!(perPx > 0)) return;
        e.preventDefault();
        const held = { key, id: ta.plan.id, y: e.clientY, price };
        ta.drag = held;
        ta.focusHandle = key;
        const own = () => ta.drag === held && !!ta.plan && ta.plan.id === held.id && ta.onItsChart();
        const move = (ev) => {
          if (!own()) return;
          const next = held.price + (held.y - ev.clientY) * perPx;
          if (next > 0) ta.moveHandle(held.key, next, false);
        };
        const up = () => {
          global.removeEventListener('pointermove', move);
          global.removeEventListener('pointerup', up);
          global.removeEventListener('pointercancel', up);
          const mine = own();
          if (ta.drag === held) ta.drag = null;
          if (mine) ta.planChangedByHand();
        };
        global.addEventListener('pointermove', move);
        global.addEventListener('pointerup', up);
        global.addEventListener('pointercancel', up);
      });
    }

    function paintPanel() {
      const panel = byId('chartTradeAssistPanel');
      if (!panel) return;
      const sym = ta.plan ? ta.plan.symbol : ta.frontSymbol();
      const s = ta.symbolTerms(sym);
      const pv = ta.pipValue(sym);
      const eq = ta.equity();
      const set = (id, text) => { const e = byId(id); if (e && e.textContent !== text) e.textContent = text; };
      const riskAmt = L().riskMoney(ta.prefs, eq);
      set('taFormula', ta.prefs.riskMode === 'amt' ? `固定金额 = ${riskAmt.toFixed(2)}` : (eq > 0 ? `净值 ${eq.toFixed(2)} × ${ta.prefs.riskPct}% = ${riskAmt.toFixed(2)}` : TEXT.noEquity));
      set('taPipValue', `品种点值：${pv.value.toFixed(4)}${pv.exact ? '' : '（估算）'}`);
      const lotField = byId('taLot');
      const sendBtn = byId('taSend');
      if (!ta.plan) {
        set('taRR', '—'); set('taKind', '—'); set('taLoss', '—'); set('taGain', '—'); set('taSlBox', 'SL —'); set('taTpBox', 'TP —');
        byId('taLevels').textContent = '';
        sendBtn.textContent = '下单'; sendBtn.disabled = true;
        return;
      }
      const q = ta.quotesOf(sym);
      const quoted = q.bid > 0 && q.ask > 0;
      const kind = ta.plan.mode !== 'draft' ? ta.plan.mode : quoted ? L().orderKind(ta.plan.side, ta.plan.entry, q.bid, q.ask, s.point, s.pip) : '';
      const computed = ta.plan.mode !== 'draft' || (ta.prefs.lotCalc && ta.plan.source !== 'signal');
      if (doc().activeElement !== lotField) lotField.value = ta.lots(ta.plan.lot);
      lotField.readOnly = computed || !!ta.plan.submitted;
      set('taRR', `1 : ${L().rewardRisk(ta.plan).toFixed(2)}`);
      set('taSlBox', `SL ${ta.fmt(ta.plan.sl, sym)}`);
      set('taTpBox', `TP ${ta.fmt(L().farthest(ta.plan).price, sym)}`);
      set('taKind', L().KIND_LABEL[kind] || kind || '—');
      const slPips = L().pipsBetween(ta.plan.entry, ta.plan.sl, s.pip);
      set('taLoss', `${slPips.toFixed(1)} 点  ${L().money(-slPips * pv.value * ta.plan.lot)}`);
      const sl = L().slices(ta.plan);
      const gain = ta.plan.tps.reduce((sum, t, i) => sum + L().pipsBetween(t.price, ta.plan.entry, s.pip) * pv.value * sl[i], 0);
      const far = L().farthest(ta.plan);
      set('taGain', ta.plan.tps.length > 1 ? `合计  ${L().money(gain)}` : `${L().pipsBetween(far.price, ta.plan.entry, s.pip).toFixed(1)} 点  ${L().money(gain)}`);
      sendBtn.textContent = ta.plan.mode === 'draft' ? '下单' : '改单';
      sendBtn.disabled = ta.busy || (ta.plan.mode === 'draft' && (!quoted || kind === 'INSIDE' || !!ta.plan.submitted));
      paintLevels();
    }

    function paintLevels() {
      const box = byId('taLevels');
      const key = JSON.stringify(ta.plan.tps.map((t) => [t.pct, t.filled])) + ta.plan.tps.length;
      const d = ta.plan.side === 'buy' ? 1 : -1;
      const order = ta.plan.tps.map((t, i) => ({ t, i })).sort((a, b) => (a.t.price - b.t.price) * d);
      if (box.dataset.key === key && box.contains(doc().activeElement)) return;
      box.dataset.key = key;
      box.textContent = '';
      order.forEach(({ t, i }, n) => {
        const row = el('div', { class: 'ta-level' });
        const r = el('input', { type: 'number', min: '0.1', max: '30', step: '0.1', 'data-level': String(i), class: 'ta-level-r' });
        r.value = L().rOf(ta.plan, t.price).toFixed(2);
        r.disabled = !!t.filled;
        r.addEventListener('change', () => {
          const rv = Math.min(30, Math.max(0.1, num(r.value) || 1));
          const far = L().farthestIndex(ta.plan);
          if (i === far) { ta.prefs.rrLock = L().lockFor(rv); ta.savePrefs(); const lk = byId('taLock'); if (lk) lk.value = String(ta.prefs.rrLock); }
          const price = ta.plan.entry + d * rv * L().stopDistance(ta.plan);
          ta.setPlan({ ...ta.plan, tps: ta.plan.tps.map((x, j) => (j === i ? { ...x, price } : x)) }, true);
          ta.planChangedByHand();
        });
        const pct = el('input', { type: 'number', min: '5', max: '95', step: '1', class: 'ta-level-pct' });
        pct.value = String(t.pct);
        pct.disabled = !!t.filled || ta.plan.tps.length < 2;
        pct.addEventListener('change', () => {
          const v = Math.min(95, Math.max(5, num(pct.value) || 5));
          const others = ta.plan.tps.filter((x, j) => j !== i && !x.filled);
          const rest = 100 - v - ta.plan.tps.filter((x, j) => j !== i && x.filled).reduce((s, x) => s + x.pct, 0);
          const sum = others.reduce((s, x) => s + x.pct, 0) || 1;
          ta.setPlan({ ...ta.plan, tps: ta.plan.tps.map((x, j) => (j === i ? { ...x, pct: v } : x.filled ? x : { ...x, pct: Math.max(0, x.pct * rest / sum) })) }, true);
        });
        const del = el('button', { type: 'button', class: 'ta-level-del', title: '删除' }, '×');
        del.disabled = !!t.filled || ta.plan.tps.length < 2;
        del.addEventListener('click', () => { ta.setPlan(L().removeLevel(ta.plan, i), true); ta.planChangedByHand(); });
        row.append(el('span', {}, `TP${n + 1}${t.filled ? ' 已平' : ''}`), r, el('span', {}, 'R'), pct, el('span', {}, '%'), del);
        box.append(row);
      });
    }

    return Object.freeze({ attach, ensurePanel, sizePanel, paintPanel });
  });
})(typeof self !== 'undefined' ? self : globalThis);
