// ui/js/trading/positions-book.js: ZOLT.positionsBook, the full-screen positions view (#positionsBook):
// position cards with their stop rail, pending cards with a price ladder, a list mode mirroring the
// toolbox's tables, the summary strip and the bulk close and reduce sheet. Everything is read from
// ZOLT.positions and every order goes through it; this module sends nothing itself.
(function (root) {
  'use strict';
  root.ZOLT.define('positionsBook', ['positionsBookLogic', 'positionsLogic', 'priceSpec', 'platformTime', 'pushHub', 'rail'], (ZOLT, global) => {
    const doc = global.document;
    const VIEW = 'positions';
    const VIEW_KEY = 'zolt-pos-book-view';
    const LIVE_MS = 100;
    const TEXT = Object.freeze({
      noPositions: '暂无持仓订单', noPending: '暂无挂单订单', busy: '正在处理…', notReady: '持仓模块未就绪',
      failed: '平仓没有完成', noTable: '工具箱表格尚未就绪',
    });

    const B = () => ZOLT.positionsBookLogic;
    const later = (name) => ZOLT[name] || null;
    const tell = (label, fn) => ZOLT.attempt('positions-book', label, fn);
    const byId = (id) => (doc ? doc.getElementById(id) : null);
    const fin = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
    const raf = (fn) => (typeof global.requestAnimationFrame === 'function' ? global.requestAnimationFrame(fn) : setTimeout(fn, 16));

    let quoteTable = null;          // made on first use: no other member is called while loading
    const quotes = () => quoteTable || (quoteTable = B().createQuoteTable());
    const openCards = new Set();    // tickets whose extension is open
    let focusedPending = null;
    let tab = 'live';
    let sort = { key: 'time', dir: 'desc' };
    let mode = 'card';
    let shown = false;
    let liveTimer = null;
    let renderQueued = false;
    let paintQueued = false;
    let busy = false;
    let mirrored = { source: null, signature: '' };

    function readMode() {
      try { return global.localStorage && global.localStorage.getItem(VIEW_KEY) === 'list' ? 'list' : 'card'; } catch (e) { return 'card'; }
    }
    function saveMode() {
      try { if (global.localStorage) global.localStorage.setItem(VIEW_KEY, mode); } catch (e) { /* private mode: kept for this page */ }
    }

    function el(tag, cls, text) {
      const node = doc.createElement(tag);
      if (cls) node.className = cls;
      if (text !== undefined && text !== null) node.textContent = String(text);
      return node;
    }

    const positions = () => { const p = later('positions'); return p ? p.getAll() : []; };
    const pendingOrders = () => { const p = later('positions'); return p ? p.getPending() : []; };
    const bookEl = () => byId('positionsBook');
    const isShown = () => { const b = bookEl(); return shown && !!b && !b.hidden; };

    // The platform clock, else the local wall clock (open times are wall-clock texts).
    const nowMs = () => B().holdNow(tell('clock', () => ZOLT.platformTime.getNow()), new Date());

    function priceText(symbol, price) {
      if (!(fin(price) > 0)) return '—';
      let d = NaN;
      try { d = Number(ZOLT.priceSpec.priceDigits(symbol, price)); } catch (e) { d = NaN; }
      if (!(d >= 0 && d <= 8)) d = B().specOf(symbol).digits;
      return fin(price).toFixed(d);
    }

    function markOf(symbol, side, rows) {
      const chart = later('chart');
      const chartSymbol = chart ? tell('chart symbol', () => chart.getSymbol()) : '';
      const chartLast = chart ? tell('chart price', () => chart.getLastPrice()) : 0;
      const cached = tell('cached quote', () => ZOLT.pushHub.lastQuote(symbol));
      return B().liveMark({ symbol, side, table: quotes(), cached, positions: rows, chartSymbol, chartLast });
    }

    // A position is valued where it would close: a buy at the bid, a sell at the ask.
    function positionMark(row, rows) {
      if (fin(row.currentPrice) > 0) return row.currentPrice;
      return markOf(row.symbol, ZOLT.positionsLogic.direction(row.type) > 0 ? 'sell' : 'buy', rows);
    }

    // ---- the bar, the summary

    function paintBar() {
      const book = bookEl();
      if (!book) return;
      for (const b of book.querySelectorAll('[data-pbk-tab]')) b.classList.toggle('active', b.dataset.pbkTab === tab);
      for (const b of book.querySelectorAll('[data-pbk-mode]')) {
        const on = b.dataset.pbkMode === mode;
        b.classList.toggle('active', on);
        b.setAttribute('aria-pressed', on ? 'true' : 'false');
      }
      for (const b of book.querySelectorAll('[data-pbk-sort]')) b.classList.toggle('active', b.dataset.pbkSort === sort.key);
      const dir = book.querySelector('[data-pbk-dir]');
      if (dir) { dir.textContent = sort.dir === 'desc' ? '↓' : '↑'; dir.dataset.dir = sort.dir; }
      const sortBox = book.querySelector('.pbk-sort');
      if (sortBox) sortBox.hidden = tab !== 'live' || mode !== 'card';
      book.classList.toggle('is-list', mode === 'list');
    }

    function paintSummary(rows) {
      const strip = byId('posBookSummary');
      if (!strip) return;
      const s = B().summary(rows);
      const values = { symbols: String(s.symbols), lots: s.lots, net: s.net, profit: s.profit, swap: s.swap };
      const tones = { net: s.netTone, profit: s.profitTone, swap: s.swapTone };
      for (const node of strip.querySelectorAll('[data-pbk-sum]')) {
        const key = node.dataset.pbkSum;
        if (node.textContent !== values[key]) node.textContent = values[key];
        node.classList.remove('is-up', 'is-down');
        if (tones[key]) node.classList.add(tones[key]);
      }
    }

    // ---- position cards

    function extension(row, rows) {
      const mark = positionMark(row, rows);
      const terms = B().specOf(row.symbol);
      const f = B().cardFigures(row, { mark, mpp: B().moneyPerPoint(row.symbol, rows, terms.point), terms });
      if (!f) return null;
      const box = el('div', 'pbk-ext');
      const stops = el('div', 'pbk-ext-stops');
      const sl = el('div', 'pbk-ext-stop is-sl');
      sl.append(el('span', 'pbk-ext-label', '止损 ' + priceText(row.symbol, f.sl)),
        el('span', 'pbk-ext-value is-down', `${f.slPips} PIPS · \u2212${f.slMoney.toFixed(2)}`));
      const tp = el('div', 'pbk-ext-stop is-tp');
      tp.append(el('span', 'pbk-ext-label', '止盈 ' + priceText(row.symbol, f.tp)),
        el('span', 'pbk-ext-value is-up', `${f.tpPips} PIPS · ${f.tpMoney.toFixed(2)}`));
      const rr = el('div', 'pbk-ext-rr');
      rr.append(el('span', 'pbk-ext-rr-value', `RR ${f.rr}`), el('span', 'pbk-ext-float ' + B().tone(row.profit), f.floating));
      stops.append(sl, tp, rr);

      const rail = el('div', 'pbk-rail');
      const m = f.rail;
      const part = (cls, left, width) => {
        const n = el('span', cls);
        n.style.left = `${left}%`;
        if (width !== undefined) n.style.width = `${width}%`;
        return n;
      };
      rail.append(part('pbk-rail-loss', 0, m.lossEnd), part('pbk-rail-gain', m.lossEnd, 100 - m.lossEnd),
        part('pbk-rail-fill ' + (m.gaining ? 'is-up' : 'is-down'), m.fillLeft, m.fillWidth),
        part('pbk-rail-pin is-entry', m.entry), part('pbk-rail-pin is-current', m.current));
      rail.dataset.entry = String(m.entry);
      rail.dataset.current = String(m.current);

      const walk = el('div', 'pbk-ext-walk');
      const item = (label, value, cls) => {
        const n = el('div', 'pbk-ext-walk-item');
        n.append(el('span', 'pbk-ext-walk-label', label), el('span', 'pbk-ext-walk-value ' + (cls || ''), value));
        return n;
      };
      walk.append(item('离止损', String(f.toSl)), item('已走出', (f.walked > 0 ? '+' : f.walked < 0 ? '\u2212' : '') + Math.abs(f.walked),
        f.walked > 0 ? 'is-up' : f.walked < 0 ? 'is-down' : ''), item('离止盈', String(f.toTp)));
      box.append(stops, rail, walk);
      return box;
    }

    function positionCard(row, rows, now) {
      const sell = ZOLT.positionsLogic.direction(row.type) < 0;
      const card = el('div', 'pbk-card ' + (sell ? 'is-sell' : 'is-buy'));
      card.dataset.ticket = String(row.ticket);
      const head = el('div', 'pbk-card-head');
      const close = el('button', 'pbk-close', '×');
      close.type = 'button';
      close.dataset.pbkClose = String(row.ticket);
      close.title = '平仓';
      head.append(el('span', 'pbk-sym', row.symbol), el('span', 'pbk-side', sell ? 'Sell' : 'Buy'),
        el('span', 'pbk-lots', `${fin(row.volume).toFixed(2)} 手`), el('span', 'pbk-profit ' + B().tone(row.profit), B().signed(row.profit)), close);
      const meta = el('div', 'pbk-card-meta');
      meta.append(el('span', 'pbk-ticket', '#' + row.ticket), el('span', 'pbk-hold', B().holdText(now, row.time)));
      card.append(head, meta);
      if (fin(row.sl) > 0 && fin(row.tp) > 0) {
        card.classList.add('has-ext');
        if (openCards.has(Number(row.ticket))) {
          const ext = extension(row, rows);
          if (ext) { card.classList.add('is-open'); card.appendChild(ext); }
        }
      }
      return card;
    }

    // ---- pending cards

    function ladderBox(order, f) {
      const box = el('div', 'pbk-ladder');
      const names = { tp: '止盈', sl: '止损', order: `${f.label} ${fin(order.volume).toFixed(2)}`, current: '现价' };
      for (const l of f.ladder) {
        const row = el('div', 'pbk-ladder-row is-' + l.kind);
        row.style.top = `${l.top}px`;
        row.dataset.kind = l.kind;
        if (l.kind === 'current') row.append(el('span', 'pbk-ladder-label', `现价 ${priceText(order.symbol, l.price)}`));
        else row.append(el('span', 'pbk-ladder-label', names[l.kind]), el('span', 'pbk-ladder-price', priceText(order.symbol, l.price)));
        box.appendChild(row);
      }
      const last = f.ladder.length ? f.ladder[f.ladder.length - 1].top : 0;
      box.style.height = `${last + 40}px`;
      return box;
    }

    function pendingFiguresOf(order, rows) {
      const terms = B().specOf(order.symbol);
      const mark = markOf(order.symbol, B().orderSide(order.type), rows);
      return B().pendingFigures(order, { mark, mpp: B().moneyPerPoint(order.symbol, rows, terms.point), terms });
    }

    function fillPendingLive(card, order, f) {
      const money = (v) => (v === null ? '—' : v.toFixed(2));
      card.querySelector('[data-pbk-fig="loss"]').textContent = money(f.loss);
      card.querySelector('[data-pbk-fig="gain"]').textContent = money(f.gain);
      card.querySelector('[data-pbk-fig="fill"]').textContent = f.toFill === null ? '—' : String(f.toFill);
      const old = card.querySelector('.pbk-ladder');
      const fresh = ladderBox(order, f);
      if (old) old.replaceWith(fresh); else card.insertBefore(fresh, card.querySelector('.pbk-cancel'));
    }

    function pendingCard(order, rows) {
      const f = pendingFiguresOf(order, rows);
      const card = el('div', 'pbk-pcard');
      card.dataset.ticket = String(order.ticket);
      if (Number(order.ticket) === focusedPending) card.classList.add('is-focused');
      const head = el('div', 'pbk-card-head');
      head.append(el('span', 'pbk-sym', order.symbol), el('span', 'pbk-ticket', '#' + order.ticket), el('span', 'pbk-type', f.label));
      const figs = el('div', 'pbk-pfigs');
      for (const [key, label] of [['loss', '约亏损'], ['gain', '约盈亏'], ['fill', '离成交']]) {
        const item = el('div', 'pbk-pfig');
        const value = el('span', 'pbk-pfig-value');
        value.dataset.pbkFig = key;
        item.append(el('span', 'pbk-pfig-label', label), value);
        figs.appendChild(item);
      }
      const cancel = el('button', 'pbk-cancel', '撤销');
      cancel.type = 'button';
      cancel.dataset.pbkCancel = String(order.ticket);
      cancel.dataset.symbol = order.symbol || '';
      card.append(head, figs, cancel);
      fillPendingLive(card, order, f);
      return card;
    }

    // ---- list mode: copies of the toolbox's tables

    const serialize = (node) => (typeof global.XMLSerializer === 'function' ? new global.XMLSerializer().serializeToString(node) : node.textContent);

    function mirror() {
      const host = byId('posBookList');
      if (!host) return;
      const source = byId(tab === 'live' ? 'positionsTable' : 'pendingTable');
      if (!source) {
        if (mirrored.source !== null || !host.firstChild) { host.textContent = ''; host.appendChild(el('div', 'pbk-empty', TEXT.noTable)); }
        mirrored = { source: null, signature: '' };
        return;
      }
      const signature = serialize(source);
      if (mirrored.source === source && mirrored.signature === signature) return;
      const copy = source.cloneNode(true);
      copy.removeAttribute('id');
      for (const n of copy.querySelectorAll('[id]')) n.removeAttribute('id');
      copy.classList.add('pbk-mirror');
      host.textContent = '';
      host.appendChild(copy);
      mirrored = { source, signature };
    }

    function onListClick(ev) {
      const t = ev.target;
      const source = mirrored.source;
      if (!source || !t.closest) return;
      const th = t.closest('th[data-sort]');
      if (th) { source.querySelector(`thead [data-sort="${th.dataset.sort}"]`)?.click(); mirror(); return; }
      const close = t.closest('[data-close]');
      if (close) { ev.stopPropagation(); source.querySelector(`[data-close="${close.dataset.close}"]`)?.click(); mirror(); return; }
      const cancel = t.closest('[data-cancel]');
      if (cancel) { source.querySelector(`[data-cancel="${cancel.dataset.cancel}"]`)?.click(); mirror(); return; }
      const tr = t.closest('tr[data-ticket]');
      if (tr) { source.querySelector(`tbody tr[data-ticket="${tr.dataset.ticket}"]`)?.click(); mirror(); }
    }

    function onListDblClick(ev) {
      const t = ev.target;
      if (tab !== 'live' || !t.closest || t.closest('[data-close]')) return;
      const tr = t.closest('tr[data-ticket]');
      const p = later('positions');
      if (tr && p) tell('performance', () => p.openPerformance(Number(tr.dataset.ticket)));
    }

    // ---- rendering

    function render() {
      if (!isShown()) return;
      const rows = positions();
      paintBar();
      paintSummary(rows);
      const cards = byId('posBookCards'), list = byId('posBookList'), scroller = byId('posBookScroll');
      if (!cards || !list) return;
      cards.hidden = mode !== 'card';
      list.hidden = mode !== 'list';
      if (mode === 'list') { mirror(); return; }
      mirrored = { source: null, signature: '' };
      const top = scroller ? scroller.scrollTop : 0;
      cards.textContent = '';
      if (tab === 'live') {
        const sorted = B().sortPositions(rows, sort.key, sort.dir);
        const live = new Set(sorted.map((r) => Number(r.ticket)));
        for (const t of [...openCards]) if (!live.has(t)) openCards.delete(t);
        if (!sorted.length) cards.appendChild(el('div', 'pbk-empty', TEXT.noPositions));
        const now = nowMs();
        for (const row of sorted) cards.appendChild(positionCard(row, rows, now));
      } else {
        const orders = pendingOrders();
        if (!orders.some((o) => Number(o.ticket) === focusedPending)) focusedPending = null;
        if (!orders.length) cards.appendChild(el('div', 'pbk-empty', TEXT.noPending));
        for (const o of orders) cards.appendChild(pendingCard(o, rows));
      }
      if (scroller) scroller.scrollTop = top;
    }

    // Profits, hold times, open extensions, pending distances and ladders, the summary; the whole
    // book when the set of cards changed.
    function paintLive() {
      if (!isShown()) return;
      const rows = positions();
      paintSummary(rows);
      if (mode === 'list') { mirror(); return; }
      const cards = byId('posBookCards');
      if (!cards) return;
      if (tab === 'live') {
        const byTicket = new Map(rows.map((r) => [String(r.ticket), r]));
        const shownCards = cards.querySelectorAll('.pbk-card[data-ticket]');
        if (shownCards.length !== rows.length || [...shownCards].some((c) => !byTicket.has(c.dataset.ticket))) { render(); return; }
        if (sort.key === 'profit' && !inOrder(shownCards, rows)) { render(); return; }
        const now = nowMs();
        for (const card of shownCards) {
          const row = byTicket.get(card.dataset.ticket);
          const profit = card.querySelector('.pbk-profit');
          const text = B().signed(row.profit);
          if (profit.textContent !== text) profit.textContent = text;
          profit.className = 'pbk-profit ' + B().tone(row.profit);
          const hold = card.querySelector('.pbk-hold');
          const h = B().holdText(now, row.time);
          if (hold.textContent !== h) hold.textContent = h;
          if (card.classList.contains('is-open')) {
            const ext = extension(row, rows);
            const old = card.querySelector('.pbk-ext');
            if (ext && old) old.replaceWith(ext);
          }
        }
      } else {
        const orders = new Map(pendingOrders().map((o) => [String(o.ticket), o]));
        const shownCards = cards.querySelectorAll('.pbk-pcard[data-ticket]');
        if (shownCards.length !== orders.size || [...shownCards].some((c) => !orders.has(c.dataset.ticket))) { render(); return; }
        for (const card of shownCards) {
          const order = orders.get(card.dataset.ticket);
          fillPendingLive(card, order, pendingFiguresOf(order, rows));
        }
      }
    }

    function inOrder(shownCards, rows) {
      const want = B().sortPositions(rows, sort.key, sort.dir).map((r) => String(r.ticket));
      return [...shownCards].every((c, i) => c.dataset.ticket === want[i]);
    }

    function renderSoon() {
      if (renderQueued) return;
      renderQueued = true;
      raf(() => { renderQueued = false; render(); });
    }
    function paintSoon() {
      if (paintQueued) return;
      paintQueued = true;
      raf(() => { paintQueued = false; paintLive(); });
    }

    // ---- the bulk sheet

    function sheet() { return byId('posCloseSheet'); }

    function openSheet() {
      const s = sheet(), book = bookEl(), launch = byId('posCloseSheetBtn');
      if (!s || !book) return;
      s.hidden = false;
      const box = book.getBoundingClientRect();
      const width = Math.max(280, Math.min(560, box.width - 24));
      s.style.width = `${width}px`;
      // Beside its launch button, kept inside the book.
      const b = launch ? launch.getBoundingClientRect() : { left: box.right - width, bottom: box.top + 60 };
      const left = Math.max(0, Math.min(box.width - width, b.right !== undefined ? b.right - box.left - width : b.left - box.left));
      s.style.left = `${left}px`;
      s.style.top = `${Math.max(0, b.bottom - box.top + 6)}px`;
      launch?.setAttribute('aria-expanded', 'true');
    }

    function closeSheet() {
      const s = sheet();
      if (s) s.hidden = true;
      byId('posCloseSheetBtn')?.setAttribute('aria-expanded', 'false');
    }

    function sheetStatus(text, ok) {
      const node = byId('posCloseSheetStatus');
      if (!node) return;
      node.textContent = text;
      node.classList.toggle('is-error', ok === false);
    }

    function setSheetBusy(on) {
      const s = sheet();
      if (!s) return;
      s.classList.toggle('is-busy', on);
      for (const b of s.querySelectorAll('[data-pbk-action]')) b.disabled = on;
    }

    // One action at a time; the tickets are collected once, at the click, and the toolbox is
    // called once with them, so each position is closed or reduced once.
    async function runAction(action) {
      if (busy) { sheetStatus(TEXT.busy); return null; }
      const p = later('positions');
      if (!p) { sheetStatus(TEXT.notReady, false); return null; }
      const plan = B().bulkPlan(action, p.getAll());
      if (!plan) return null;
      busy = true;
      setSheetBusy(true);
      sheetStatus(TEXT.busy);
      let report;
      try {
        const result = plan.call === 'closeAll' ? await p.closeAllOrdersAsync()
          : plan.call === 'closeFiltered' ? await p.closeFiltered(plan.filter)
            : await p.reduceFiltered(plan.filter, plan.fraction);
        report = B().bulkReport(plan, result);
      } catch (e) {
        report = { text: (e && e.message) || TEXT.failed, ok: false };
      } finally {
        busy = false;
        setSheetBusy(false);
      }
      sheetStatus(report.text, report.ok);
      render();
      return report;
    }

    function bindGrip() {
      const grip = byId('posCloseSheetGrip'), s = sheet(), book = bookEl();
      if (!grip || !s || !book) return;
      grip.addEventListener('pointerdown', (ev) => {
        ev.preventDefault();
        const startX = ev.clientX, startY = ev.clientY;
        const left0 = s.offsetLeft, top0 = s.offsetTop;
        const move = (e) => {
          const maxLeft = Math.max(0, book.clientWidth - s.offsetWidth), maxTop = Math.max(0, book.clientHeight - s.offsetHeight);
          s.style.left = `${Math.max(0, Math.min(maxLeft, left0 + e.clientX - startX))}px`;
          s.style.top = `${Math.max(0, Math.min(maxTop, top0 + e.clientY - startY))}px`;
        };
        const up = () => { global.removeEventListener('pointermove', move); global.removeEventListener('pointerup', up); };
        global.addEventListener('pointermove', move);
        global.addEventListener('pointerup', up);
      });
    }

    // ---- clicks

    function onClick(ev) {
      const t = ev.target;
      if (!t.closest) return;
      const tabBtn = t.closest('[data-pbk-tab]');
      if (tabBtn) { tab = tabBtn.dataset.pbkTab === 'pending' ? 'pending' : 'live'; mirrored = { source: null, signature: '' }; render(); return; }
      const modeBtn = t.closest('[data-pbk-mode]');
      if (modeBtn) { mode = modeBtn.dataset.pbkMode === 'list' ? 'list' : 'card'; saveMode(); render(); return; }
      const sortBtn = t.closest('[data-pbk-sort]');
      if (sortBtn) { sort = { key: sortBtn.dataset.pbkSort, dir: sort.dir }; render(); return; }
      if (t.closest('[data-pbk-dir]')) { sort = { key: sort.key, dir: sort.dir === 'desc' ? 'asc' : 'desc' }; render(); return; }
      if (t.closest('#posCloseSheetBtn')) { if (sheet()?.hidden) openSheet(); else closeSheet(); return; }
      if (t.closest('[data-pbk-sheet-close]')) { closeSheet(); return; }
      const action = t.closest('[data-pbk-action]');
      if (action) { runAction(action.dataset.pbkAction); return; }
      const close = t.closest('[data-pbk-close]');
      if (close) {
        ev.stopPropagation();
        if (close.disabled) return;
        close.disabled = true;
        close.textContent = '…';
        const p = later('positions');
        if (p) Promise.resolve(tell('close', () => p.closePosition(Number(close.dataset.pbkClose)))).finally(() => render());
        return;
      }
      const cancel = t.closest('[data-pbk-cancel]');
      if (cancel) {
        if (cancel.disabled) return;
        cancel.disabled = true;
        const p = later('positions');
        if (!p) { cancel.disabled = false; return; }
        p.cancelPending(Number(cancel.dataset.pbkCancel), cancel.dataset.symbol || '')
          .then(() => render(), () => { cancel.disabled = false; });
        return;
      }
      const card = t.closest('.pbk-card.has-ext');
      if (card) {
        const ticket = Number(card.dataset.ticket);
        if (openCards.has(ticket)) openCards.delete(ticket); else openCards.add(ticket);
        render();
        return;
      }
      const pcard = t.closest('.pbk-pcard');
      if (pcard) {
        focusedPending = Number(pcard.dataset.ticket);
        for (const c of pcard.parentNode.querySelectorAll('.pbk-pcard')) c.classList.toggle('is-focused', c === pcard);
      }
    }

    // ---- the view's life

    function open() {
      shown = true;
      mode = readMode();
      render();
      if (!liveTimer) {
        liveTimer = setInterval(() => {
          if (!isShown()) return;
          const p = later('positions');
          if (p) tell('cached quotes', () => p.applyCachedQuotes());
          paintLive();
        }, LIVE_MS);
      }
    }

    function close() {
      shown = false;
      if (liveTimer) clearInterval(liveTimer);
      liveTimer = null;
      closeSheet();
    }

    function onQuote(ev) {
      if (quotes().put(ev && ev.detail) && isShown()) paintSoon();
    }

    function init() {
      mode = readMode();
      const book = bookEl();
      if (book) {
        book.addEventListener('click', onClick);
        byId('posBookList')?.addEventListener('click', onListClick);
        byId('posBookList')?.addEventListener('dblclick', onListDblClick);
        bindGrip();
      }
      global.addEventListener('zolt:positions-rendered', () => { if (isShown()) renderSoon(); });
      global.addEventListener('zolt:push-quote', onQuote);
      global.addEventListener('zolt:quote-tick', onQuote);
      global.addEventListener('zolt:mt-logout', () => quotes().clear());
      ZOLT.rail.registerView({ id: VIEW, open, close });
    }
    ZOLT.whenParsed(init);

    return Object.freeze({
      render, paintLive, isOpen: isShown, runAction, getMode: () => mode, getTab: () => tab,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
