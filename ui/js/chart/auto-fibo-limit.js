// ui/js/chart/auto-fibo-limit.js: ZOLT.autoFiboLimit, the "挂" buttons on AutoFibo's levels and the
// money-first limit-order ticket they open: entry on the level, stop on a deeper level, target a
// multiple R of the risk. AutoFibo hands over its frame through sync after every repaint.
(function (root) {
  'use strict';
  root.ZOLT.define('autoFiboLimit', ['chart', 'fiboLogic', 'priceSpec', 'mt', 'openGuard', 'orderHold', 'orderMath', 'positions'], (ZOLT, global) => {
    const F = () => ZOLT.fiboLogic;
    const COMMENT = 'ZOLT_FIBO';
    const TEXT = Object.freeze({
      fill: '请先填好手数和止盈倍数', offline: '未连接 MT，这张单没有提交', failed: '挂单失败',
      noTerms: '读不到品种交易规格，这张单没有提交',
      unknown: (label) => `${label} 提交结果未知，正在同步挂单；请先核对再决定是否重挂`,
      sent: (label, lots, entry) => `${label} ${lots} 手 @ ${entry} 已提交`,
      send: '预挂这张 Limit', sending: '提交中…',
    });

    const attempt = (label, fn) => ZOLT.attempt('auto-fibo-limit', label, fn);
    const doc = () => global.document || null;
    const byId = (id) => doc()?.getElementById(id) || null;
    const errorText = (e) => (typeof e === 'string' ? e : (e && e.message) || String(e ?? ''));
    const toast = (t) => attempt('toast', () => ZOLT.chart.showToast(t));
    const make = (tag, cls, text) => {
      const n = doc().createElement(tag);
      if (cls) n.className = cls;
      if (text !== undefined) n.textContent = text;
      return n;
    };

    let frame = null;
    const st = { level: null, stopLevel: null, lots: 0.1, r: 1, left: 0, top: 0, scale: 1, moved: false, dragging: false, busy: false, chipsKey: '' };

    const symbol = () => ZOLT.chart.getSymbol();
    const priceTerms = () => {
      const s = symbol();
      const digits = attempt('digits', () => ZOLT.priceSpec.priceDigits(s, 0));
      const d = Number.isInteger(digits) && digits >= 0 ? digits : 2;
      const rs = attempt('symbol terms', () => ZOLT.priceSpec.resolveSymbolSpec(s));
      const point = Number(rs && (rs.point ?? rs.Point));
      return { digits: d, point: point > 0 ? point : 10 ** -d };
    };
    const numbers = () => {
      if (!frame || st.level === null) return null;
      const { digits, point } = priceTerms();
      return F().ticketNumbers({ frame, level: st.level, stopLevel: st.stopLevel, r: st.r, lots: st.lots, symbol: symbol(), digits, point });
    };

    // ---- the buttons

    function pegLayer() {
      let layer = byId('afLimitPegs');
      if (layer) return layer;
      const box = byId('chartContainer');
      if (!box) return null;
      layer = make('div', 'af-limit-pegs');
      layer.id = 'afLimitPegs';
      box.append(layer);
      layer.addEventListener('click', (ev) => {
        const b = ev.target.closest?.('[data-af-level]');
        if (!b) return;
        const level = Number(b.dataset.afLevel);
        if (st.level === level) close(); else openLevel(level);
      });
      return layer;
    }

    function placeButtons() {
      const layer = pegLayer();
      if (!layer) return;
      const levels = frame ? F().entryLevels(frame).filter((l) => l.y !== null && Number.isFinite(l.y)) : [];
      layer.hidden = !levels.length;
      const keep = new Set(levels.map((l) => String(l.level)));
      for (const b of [...layer.children]) if (!keep.has(b.dataset.afLevel)) b.remove();
      for (const l of levels) {
        let b = layer.querySelector(`[data-af-level="${CSS.escape(String(l.level))}"]`);
        if (!b) {
          b = make('button', 'af-limit-peg', '挂');
          b.type = 'button';
          b.dataset.afLevel = String(l.level);
          b.title = `${l.level}% 回踩挂单`;
          layer.append(b);
        }
        b.style.left = `${frame.xPeg}px`;
        b.style.top = `${l.y}px`;
        b.classList.toggle('is-open', st.level === l.level);
      }
    }

    // ---- the ticket

    function ticket() {
      let t = byId('afLimitTicket');
      if (t) return t;
      const box = byId('chartContainer');
      if (!box) return null;
      t = make('div', 'af-limit-ticket');
      t.id = 'afLimitTicket';
      t.hidden = true;
      const head = make('div', 'af-limit-head');
      const money = make('div', 'af-limit-money');
      const loss = make('span', 'af-limit-loss'); loss.dataset.f = 'loss';
      const gain = make('span', 'af-limit-gain'); gain.dataset.f = 'gain';
      money.append(loss, gain);
      const x = make('button', 'af-limit-close', '×'); x.type = 'button'; x.dataset.act = 'close';
      head.append(money, x);
      const title = make('div', 'af-limit-title'); title.dataset.f = 'title';
      const entryChips = make('div', 'af-limit-chips'); entryChips.dataset.f = 'entryChips';
      const lotsRow = make('label', 'af-limit-row', '挂单手数 ');
      const lots = make('input', 'af-limit-lots'); lots.type = 'number'; lots.min = '0.01'; lots.step = '0.01'; lots.dataset.f = 'lots';
      lotsRow.append(lots);
      const stopChips = make('div', 'af-limit-chips'); stopChips.dataset.f = 'stopChips';
      const rRow = make('label', 'af-limit-row', '止盈倍数 ');
      const r = make('input', 'af-limit-r'); r.type = 'number'; r.min = '0.1'; r.step = '0.1'; r.dataset.f = 'r';
      rRow.append(r);
      const presets = make('div', 'af-limit-chips');
      for (const n of [1, 2, 3]) { const b = make('button', 'af-limit-chip', `${n}R`); b.type = 'button'; b.dataset.r = String(n); presets.append(b); }
      const levels = make('div', 'af-limit-levels'); levels.dataset.f = 'levels';
      const pv = make('div', 'af-limit-pv'); pv.dataset.f = 'pv';
      const send = make('button', 'af-limit-send', TEXT.send); send.type = 'button'; send.dataset.act = 'send';
      const grip = make('div', 'af-limit-grip'); grip.dataset.act = 'grip';
      t.append(head, title, make('div', 'af-limit-label', '回踩比例'), entryChips, lotsRow, make('div', 'af-limit-label', '止损比例'), stopChips,
        rRow, presets, levels, pv, send, grip);
      box.append(t);
      t.addEventListener('click', onTicketClick);
      t.addEventListener('input', (ev) => {
        const f = ev.target.dataset.f;
        if (f === 'lots') st.lots = Number(ev.target.value);
        else if (f === 'r') st.r = Number(ev.target.value);
        else return;
        paintNumbers();
      });
      t.addEventListener('pointerdown', onTicketDown);
      return t;
    }

    const field = (t, name) => t.querySelector(`[data-f="${name}"]`);

    function onTicketClick(ev) {
      const el = ev.target.closest?.('button');
      if (!el) return;
      if (el.dataset.act === 'close') { close(); return; }
      if (el.dataset.act === 'send') { send(); return; }
      if (el.dataset.r) { st.r = Number(el.dataset.r); const t = ticket(); field(t, 'r').value = String(st.r); paintNumbers(); return; }
      if (el.dataset.entry) { openLevel(Number(el.dataset.entry), { keepPlace: true }); return; }
      if (el.dataset.stop) { st.stopLevel = Number(el.dataset.stop); paintChips(true); paintNumbers(); }
    }

    function chip(text, data, on) {
      const b = make('button', `af-limit-chip${on ? ' active' : ''}`, text);
      b.type = 'button';
      Object.assign(b.dataset, data);
      return b;
    }

    function paintChips(force) {
      const t = ticket();
      if (!t || !frame) return;
      const k = `${frame.legDir}|${frame.levels.map((l) => l.level).join(',')}|${st.level}|${st.stopLevel}`;
      if (!force && k === st.chipsKey) return;
      st.chipsKey = k;
      field(t, 'entryChips').replaceChildren(...F().entryLevels(frame).map((l) => chip(`${l.level}%`, { entry: String(l.level) }, l.level === st.level)));
      field(t, 'stopChips').replaceChildren(...frame.levels.filter((l) => l.level > st.level)
        .map((l) => chip(`${l.level}%`, { stop: String(l.level) }, l.level === st.stopLevel)));
    }

    function paintNumbers() {
      const t = ticket();
      if (!t || !frame) return;
      const n = numbers();
      const label = F().typeLabel(frame.legDir);
      const { digits } = priceTerms();
      const p = (v) => Number(v).toFixed(digits);
      field(t, 'title').textContent = n ? `${label} · ${p(n.entry)}` : label;
      field(t, 'loss').textContent = n ? `约亏损 ${F().moneyText(n.loss)}` : '约亏损 —';
      field(t, 'gain').textContent = n ? `约止盈 ${F().moneyText(n.gain)}` : '约止盈 —';
      field(t, 'levels').textContent = n ? `止损 ${p(n.sl)}（${Math.round(n.stopPoints)} 点） · 止盈 ${p(n.tp)}（${Math.round(n.targetPoints)} 点）` : '';
      field(t, 'pv').textContent = n ? `点值 ${n.pv.toFixed(2)} 美元/点/手` : '';
      const sendBtn = t.querySelector('[data-act="send"]');
      sendBtn.disabled = !n || st.busy;
      sendBtn.textContent = st.busy ? TEXT.sending : TEXT.send;
    }

    function openLevel(level, { keepPlace = false } = {}) {
      if (!frame) return;
      const row = frame.levels.find((l) => l.level === level);
      if (!row) return;
      const prevStop = st.stopLevel;
      st.level = level;
      st.stopLevel = keepPlace && prevStop !== null && prevStop > level && frame.levels.some((l) => l.level === prevStop) ? prevStop : F().deeperLevel(frame, level);
      const t = ticket();
      if (!t) return;
      if (!keepPlace) {
        st.moved = false;
        field(t, 'lots').value = String(st.lots);
        field(t, 'r').value = String(st.r);
      }
      t.hidden = false;
      paintChips(true);
      paintNumbers();
      if (!st.moved) follow();
      placeButtons();
    }

    function close() {
      st.level = null;
      st.stopLevel = null;
      st.chipsKey = '';
      const t = byId('afLimitTicket');
      if (t) t.hidden = true;
      placeButtons();
    }

    function clamp() {
      const t = byId('afLimitTicket');
      const box = byId('chartContainer');
      if (!t || !box) return;
      const W = box.clientWidth; const H = box.clientHeight;
      const w = t.offsetWidth * st.scale; const h = t.offsetHeight * st.scale;
      if (w + 16 <= W && h + 16 <= H) {
        st.left = Math.max(8, Math.min(st.left, W - w - 8));
        st.top = Math.max(8, Math.min(st.top, H - h - 8));
      } else {
        st.left = Math.max(96 - w, Math.min(st.left, W - 96));
        st.top = Math.max(0, Math.min(st.top, H - 96));
      }
      t.style.left = `${st.left}px`;
      t.style.top = `${st.top}px`;
      t.style.transform = `scale(${st.scale})`;
      t.style.transformOrigin = '0 0';
    }

    function follow() {
      const row = frame?.levels.find((l) => l.level === st.level);
      const t = byId('afLimitTicket');
      const box = byId('chartContainer');
      if (!row || !t || !box) return;
      const w = t.offsetWidth * st.scale;
      st.left = Math.min(frame.xPeg + 48, box.clientWidth - w - 8);
      st.top = (Number.isFinite(row.y) ? row.y : 40) - 24;
      clamp();
    }

    function onTicketDown(ev) {
      if (ev.button !== 0) return;
      const grip = ev.target.closest?.('[data-act="grip"]');
      if (!grip && ev.target.closest?.('button, input, label')) return;
      ev.preventDefault();
      ev.stopPropagation();
      const start = { x: ev.clientX, y: ev.clientY, left: st.left, top: st.top, scale: st.scale };
      st.dragging = true;
      const move = (e) => {
        const dx = e.clientX - start.x; const dy = e.clientY - start.y;
        if (grip) st.scale = Math.min(1.7, Math.max(0.82, start.scale + (dx + dy) / 320));
        else { st.left = start.left + dx; st.top = start.top + dy; }
        st.moved = true;
        clamp();
      };
      const up = () => {
        st.dragging = false;
        doc().removeEventListener('pointermove', move, true);
        doc().removeEventListener('pointerup', up, true);
      };
      doc().addEventListener('pointermove', move, true);
      doc().addEventListener('pointerup', up, true);
    }

    // ---- sending: once per click, only what the broker confirmed

    async function send() {
      if (st.busy || !frame) return;
      const n = numbers();
      if (!n) return;                      // no stop level: nothing is sent without a stop
      if (!(st.lots > 0) || !(st.r > 0)) { toast(TEXT.fill); return; }
      if (!ZOLT.mt.isConnected()) { toast(TEXT.offline); return; }
      const sym = symbol();
      const accountId = ZOLT.mt.getAccountId();
      const label = F().typeLabel(frame.legDir);
      const gate = ZOLT.openGuard.check({ accountId, symbol: sym, side: n.side, volume: st.lots, source: 'AutoFiboLimit' });
      if (!gate.ok) { toast(`${gate.title}：${gate.message}`); return; }
      st.busy = true;
      paintNumbers();
      try {
        let terms;
        try {
          const reply = await ZOLT.mt.getSymbolTrade(sym);
          if (!reply || reply.ok === false) throw new Error(reply?.error || TEXT.noTerms);
          terms = ZOLT.orderMath.volumeTermsOf(reply);
        } catch (e) {
          toast(`${TEXT.noTerms}：${errorText(e)}`);
          return;
        }
        const fitted = F().fitVolume(st.lots, terms);
        if (fitted.error) { toast(fitted.error); return; }
        const problem = F().limitProblem({ side: n.side, entry: n.entry, sl: n.sl, tp: n.tp, bid: ZOLT.chart.getBid(), ask: ZOLT.chart.getAsk() });
        if (problem) { toast(problem); return; }
        const intent = { accountId, symbol: sym, side: n.side, volume: fitted.volume, orderType: n.orderType };
        const held = ZOLT.orderHold.heldReason(intent);
        if (held) { toast(held); return; }
        let reply;
        try {
          reply = await ZOLT.mt.orderSend({ symbol: sym, volume: fitted.volume, side: n.side, orderType: n.orderType, price: n.entry, sl: n.sl, tp: n.tp, comment: COMMENT });
        } catch (e) {
          const msg = errorText(e);
          if (ZOLT.orderHold.isUnknownOutcome(msg)) {
            ZOLT.orderHold.hold(intent);
            toast(TEXT.unknown(label));
            refresh();
          } else toast(msg || TEXT.failed);
          return;
        }
        if (!reply || reply.ok !== true) {
          const msg = reply?.error || TEXT.failed;
          if (ZOLT.orderHold.isUnknownOutcome(msg)) { ZOLT.orderHold.hold(intent); toast(TEXT.unknown(label)); refresh(); } else toast(msg);
          return;
        }
        const lots = fitted.volume.toFixed(2);
        toast(TEXT.sent(label, lots, n.entry));
        global.dispatchEvent(new CustomEvent('zolt:trade-entry', {
          detail: {
            symbol: sym, side: n.side, volume: fitted.volume, price: n.entry, sl: n.sl, tp: n.tp, orderType: n.orderType,
            ticket: reply.data?.ticket ?? null, source: 'AutoFiboLimit', message: `${label} ${lots} ${sym}`,
          },
        }));
        // The plan is submitted: a late second click of the same plan finds no ticket to send.
        close();
        refresh();
        setTimeout(refresh, 800);
      } finally {
        st.busy = false;
        paintNumbers();
      }
    }

    function refresh() {
      attempt('sync positions', () => ZOLT.positions.syncFromMt({ force: true }));
      attempt('sync pending', () => ZOLT.positions.syncPendingFromMt());
    }

    // ---- the frame from AutoFibo

    function sync(next) {
      frame = next && Array.isArray(next.levels) && next.levels.length ? next : null;
      if (!doc()) return;
      if (!frame) { close(); placeButtons(); return; }
      if (st.level !== null && !frame.levels.some((l) => l.level === st.level)) close();
      if (st.level !== null) {
        if (!(st.stopLevel > st.level) || !frame.levels.some((l) => l.level === st.stopLevel)) st.stopLevel = F().deeperLevel(frame, st.level);
        paintChips(false);
        paintNumbers();
        if (!st.moved && !st.dragging) follow();
      }
      placeButtons();
    }

    return Object.freeze({ sync, isOpen: () => st.level !== null, COMMENT });
  });
})(typeof self !== 'undefined' ? self : globalThis);
