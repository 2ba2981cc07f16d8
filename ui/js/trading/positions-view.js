// ui/js/trading/positions-view.js: ZOLT.positionsView, the toolbox drawer under the chart: its
// tabs, the positions, pending-order and fund tables, the summary in the drawer and the navigation
// bar, the count badges, the performance card and the module's own toast. It only draws; every
// decision and every broker call is ZOLT.positions's, reached through the handlers it mounts with.
(function (root) {
  'use strict';
  root.ZOLT.define('positionsView', ['positionsLogic', 'priceSpec', 'modal', 'i18n'], (ZOLT, global) => {
    const doc = global.document;
    const DEFAULT_HEIGHT = 280;
    const MIN_HEIGHT = 200;
    const TOAST_MS = 3400;
    const MASK = '****';
    const TABS = ['trade', 'history', 'orders', 'funds', 'log', 'tradeLog', 'indLog', 'exitLog'];
    const LOG_MEMBERS = { log: 'systemLog', tradeLog: 'tradeLog', indLog: 'indLog', exitLog: 'exitLog' };
    const LOG_MOUNTS = { log: 'systemLogMount', tradeLog: 'tradeLogMount', indLog: 'indLogMount', exitLog: 'exitLogMount' };
    // Sorting by these makes a live price change reorder the table: it is redrawn whole.
    const LIVE_SORT_KEYS = new Set(['profit', 'points', 'currentPrice', 'gap']);
    const COLUMNS = [
      ['ticket', 'pos.col.ticket', '订单号'], ['symbol', 'pos.col.symbol', '品种'], ['openTime', 'pos.col.openTime', '开仓时间'],
      ['type', 'pos.col.type', '类型'], ['volume', 'pos.col.lots', '手数'], ['openPrice', 'pos.col.openPrice', '开仓价'],
      ['arrow', null, ''], ['currentPrice', 'pos.col.currentPrice', '现价'], ['gap', 'pos.col.gap', '价差'],
      ['sl', 'pos.col.sl', '止损'], ['tp', 'pos.col.tp', '止盈'], ['hold', 'pos.col.hold', '持仓时间'],
      ['swap', 'pos.col.swap', '库存费'], ['points', 'pos.col.points', '点数'], ['profit', 'pos.col.profit', '盈亏'],
      ['magic', 'pos.col.magic', '魔术号'], ['comment', 'pos.col.comment', '注释'], ['action', 'pos.col.action', '操作'],
    ];
    const PENDING_COLUMNS = [['pos.col.symbol', '品种'], ['pos.col.ticket', '订单号'], ['pos.col.time', '时间'], ['pos.col.type', '类型'],
      ['pos.col.lots', '手数'], ['pos.col.price', '价格'], ['pos.col.sl', '止损'], ['pos.col.tp', '止盈'], ['pos.col.status', '状态'],
      ['pos.col.comment', '注释'], ['pos.col.action', '操作']];
    const FUND_COLUMNS = [['pos.col.time', '时间'], ['pos.col.type', '类型'], ['pos.funds.amount', '金额'], ['pos.funds.method', '方式'],
      ['pos.col.status', '状态'], ['pos.col.ticket', '订单号'], ['pos.col.comment', '注释']];

    const L = () => ZOLT.positionsLogic;
    const t = (key, fallback) => ZOLT.i18n.t(key, fallback);
    const later = (name) => ZOLT[name] || null;
    const tell = (label, fn) => ZOLT.attempt('positions-view', label, fn);
    const byId = (id) => (doc ? doc.getElementById(id) : null);
    const fin = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
    const raf = (fn) => (typeof global.requestAnimationFrame === 'function' ? global.requestAnimationFrame(fn) : setTimeout(fn, 16));
    // The figures are painted again on every quote; a text that has not changed is not written, so
    // it costs no layout and no frame.
    const setText = (node, text) => { if (node.textContent !== text) node.textContent = text; };

    let h = null;                 // the handlers of ZOLT.positions
    let open = false;
    let height = DEFAULT_HEIGHT;
    let sort = null;              // {key, dir}
    let tab = 'trade';
    let selected = null;
    let perfTicket = null;
    let toastTimer = null;
    let livePaint = null;         // rows waiting for the next frame
    const cancellingTickets = new Set();

    function el(tag, cls, text) {
      const node = doc.createElement(tag);
      if (cls) node.className = cls;
      if (text !== undefined && text !== null) node.textContent = String(text);
      return node;
    }

    // One formatter per locale: the summary is painted on every quote, and each formatter holds
    // memory outside the script heap until a full collection.
    let moneyFormat = null;
    function money(n) {
      try {
        const locale = ZOLT.i18n.dateLocale();
        if (!moneyFormat || moneyFormat.locale !== locale) {
          moneyFormat = { locale, format: new Intl.NumberFormat(locale, { minimumFractionDigits: 2, maximumFractionDigits: 2 }) };
        }
        return moneyFormat.format.format(n);
      } catch (e) {
        return Number(n).toFixed(2);
      }
    }

    // ---- building the drawer once

    function build() {
      const drawer = byId('positionsDrawer');
      if (!drawer || byId('positionsTbody')) return drawer;
      drawer.classList.add('pos-drawer');
      const resize = el('div', 'pos-drawer-resize');
      resize.setAttribute('data-i18n-title', 'pos.drawer.resize');
      resize.title = t('pos.drawer.resize', '拖动调整高度');
      const head = el('div', 'pos-drawer-head');
      const tabs = el('div', 'pos-tabs');
      tabs.setAttribute('role', 'tablist');
      for (const name of TABS) {
        const b = el('button', 'pos-tab' + (name === tab ? ' active' : ''));
        b.type = 'button';
        b.dataset.posTab = name;
        const label = el('span', 'pos-tab-label', t('pos.tab.' + name, name));
        label.setAttribute('data-i18n', 'pos.tab.' + name);
        b.appendChild(label);
        if (name === 'trade' || name === 'orders') b.appendChild(el('span', 'pos-tab-count', '0'));
        tabs.appendChild(b);
      }
      const strip = el('div', 'pos-summary');
      strip.id = 'positionsSummary';
      for (const [key, i18n, fallback] of [['balance', 'pos.summary.balance', '余额'], ['equity', 'pos.summary.equity', '净值'],
        ['margin', 'pos.summary.margin', '已用保证金'], ['marginFree', 'pos.summary.marginFree', '可用保证金'],
        ['marginLevel', 'pos.summary.marginLevel', '保证金比例'], ['totalProfit', 'pos.summary.totalProfit', '浮动盈亏']]) {
        const item = el('span', 'pos-summary-item');
        const label = el('span', 'pos-summary-label', t(i18n, fallback));
        label.setAttribute('data-i18n', i18n);
        const value = el('span', 'pos-summary-value', '—');
        value.dataset.sum = key;
        item.append(label, value);
        strip.appendChild(item);
      }
      const close = el('button', 'pos-drawer-close', '×');
      close.type = 'button';
      close.setAttribute('aria-label', t('pos.drawer.close', '收起工具箱'));
      head.append(tabs, strip, close);

      const panes = el('div', 'pos-panes');
      for (const name of TABS) {
        const pane = el('div', 'pos-pane');
        pane.dataset.posPane = name;
        pane.hidden = name !== tab;
        panes.appendChild(pane);
      }
      const pane = (name) => panes.querySelector(`[data-pos-pane="${name}"]`);
      pane('trade').appendChild(table('positionsTable', 'positionsTbody', COLUMNS.map(([key, i18n, fb]) => [i18n, fb, key])));
      const mount = el('div', 'pos-history-mount');
      mount.id = 'historyPanelMount';
      pane('history').appendChild(mount);
      pane('orders').appendChild(table('pendingTable', 'pendingTbody', PENDING_COLUMNS));
      pane('funds').appendChild(table('fundsTable', 'fundsTbody', FUND_COLUMNS));
      for (const [name, id] of Object.entries(LOG_MOUNTS)) {
        const m = el('div', 'pos-log-mount');
        m.id = id;
        pane(name).appendChild(m);
      }
      drawer.append(resize, head, panes);

      tabs.addEventListener('click', (ev) => {
        const b = ev.target.closest ? ev.target.closest('[data-pos-tab]') : null;
        if (b) switchTab(b.dataset.posTab);
      });
      close.addEventListener('click', () => closeDrawer());
      bindTable();
      bindResize(resize);
      return drawer;
    }

    function table(tableId, bodyId, columns) {
      const wrap = el('div', 'pos-table-wrap');
      const tbl = el('table', 'pos-table');
      tbl.id = tableId;
      const head = el('thead');
      const tr = el('tr');
      for (const [i18n, fallback, key] of columns) {
        const th = el('th', key ? 'pos-col-' + key : '', i18n ? t(i18n, fallback) : fallback);
        if (i18n) th.setAttribute('data-i18n', i18n);
        if (key && key !== 'arrow' && key !== 'action') th.dataset.sort = key;
        tr.appendChild(th);
      }
      head.appendChild(tr);
      const body = el('tbody');
      body.id = bodyId;
      tbl.append(head, body);
      wrap.appendChild(tbl);
      return wrap;
    }

    function bindTable() {
      const tbl = byId('positionsTable');
      tbl.querySelector('thead').addEventListener('click', (ev) => {
        const th = ev.target.closest ? ev.target.closest('[data-sort]') : null;
        if (!th) return;
        sort = L().nextSort(sort, th.dataset.sort);
        renderPositions(h.rows(), h.meta());
      });
      const body = byId('positionsTbody');
      body.addEventListener('click', (ev) => {
        const btn = ev.target.closest ? ev.target.closest('[data-close]') : null;
        if (btn) {
          ev.stopPropagation();
          if (btn.disabled) return;
          btn.disabled = true;
          btn.textContent = '…';
          h.close(Number(btn.dataset.close));
          return;
        }
        const tr = ev.target.closest ? ev.target.closest('tr[data-ticket]') : null;
        if (tr) selectRow(Number(tr.dataset.ticket));
      });
      body.addEventListener('dblclick', (ev) => {
        const tr = ev.target.closest ? ev.target.closest('tr[data-ticket]') : null;
        if (tr && !(ev.target.closest && ev.target.closest('[data-close]'))) openPerformance(Number(tr.dataset.ticket));
      });
      byId('pendingTbody').addEventListener('click', (ev) => {
        const btn = ev.target.closest ? ev.target.closest('[data-cancel]') : null;
        if (!btn || btn.disabled) return;
        btn.disabled = true;
        h.cancel(Number(btn.dataset.cancel), btn.dataset.symbol || '');
      });
      doc.addEventListener('keydown', (ev) => { if (ev.key === 'Escape' && perfTicket !== null) closePerformance(); });
    }

    function selectRow(ticket) {
      selected = ticket;
      for (const tr of byId('positionsTbody').querySelectorAll('tr[data-ticket]')) tr.classList.toggle('is-selected', Number(tr.dataset.ticket) === ticket);
      const row = h.rows().find((r) => Number(r.ticket) === ticket);
      const chart = later('chart');
      if (!row || !chart) return;
      const now = tell('chart symbol', () => chart.getSymbol());
      if (String(now || '').toUpperCase() !== String(row.symbol).toUpperCase()) {
        tell('chart open', () => chart.openSymbol(row.symbol, undefined, { mode: 'replace' }));
      }
    }

    function bindResize(handle) {
      handle.addEventListener('pointerdown', (ev) => {
        const startY = ev.clientY;
        const startH = height;
        const move = (e) => setHeight(startH - (e.clientY - startY));
        const up = () => { global.removeEventListener('pointermove', move); global.removeEventListener('pointerup', up); announceLayout(); };
        global.addEventListener('pointermove', move);
        global.addEventListener('pointerup', up);
      });
    }

    const maxHeight = () => Math.min(480, Math.floor(0.55 * (Number(global.innerHeight) || 900)));
    function setHeight(px) {
      height = Math.max(MIN_HEIGHT, Math.min(maxHeight(), Math.round(Number(px) || DEFAULT_HEIGHT)));
      if (open) syncDrawerDom();
    }

    // ---- tabs

    function switchTab(name) {
      tab = TABS.includes(name) ? name : 'trade';
      const drawer = byId('positionsDrawer');
      if (!drawer) return;
      for (const b of drawer.querySelectorAll('[data-pos-tab]')) b.classList.toggle('active', b.dataset.posTab === tab);
      for (const p of drawer.querySelectorAll('[data-pos-pane]')) p.hidden = p.dataset.posPane !== tab;
      if (tab === 'history') {
        const history = later('history');
        if (history && typeof history.openToolbox === 'function') tell('history', () => history.openToolbox());
      } else if (LOG_MEMBERS[tab]) {
        const log = later(LOG_MEMBERS[tab]);
        if (log && typeof log.render === 'function') tell('log', () => log.render(byId(LOG_MOUNTS[tab])));
      }
      h?.tab(tab);
    }

    // ---- the drawer

    function announceLayout() {
      tell('resize', () => global.dispatchEvent(new global.Event('resize')));
      raf(() => {
        const chart = later('chart');
        if (chart && typeof chart.resize === 'function') tell('chart resize', () => chart.resize());
      });
    }

    function syncDrawerDom() {
      const drawer = build();
      if (!drawer) return;
      drawer.classList.toggle('is-open', open);
      drawer.style.height = open ? `${height}px` : '';
      // The layout places the chart, its tabs, the status bar and the rail's tab above the drawer
      // by this variable; the root carries it for the rail, which is outside the main panel.
      const panel = byId('mainPanel');
      for (const host of [panel, doc.documentElement]) {
        if (!host) continue;
        if (open) host.style.setProperty('--positions-drawer-h', `${height}px`);
        else host.style.removeProperty('--positions-drawer-h');
      }
      if (panel) panel.classList.toggle('drawer-open', open);
      byId('positionsDrawerToggle')?.classList.toggle('is-on', open);
    }

    function openDrawer() {
      if (!build()) return;
      open = true;
      setHeight(height);
      syncDrawerDom();
      announceLayout();
      h?.drawer(true);
    }

    function closeDrawer() {
      open = false;
      syncDrawerDom();
      announceLayout();
      h?.drawer(false);
    }

    // ---- the positions table

    const priceText = (row, price) => L().fmtPrice(row.symbol, price, L().priceDigits(row.symbol, row.openPrice || price));
    function cells(row, meta) {
      const pts = L().points(row);
      return {
        ticket: String(row.ticket), symbol: row.symbol, openTime: L().openTimeText(row.time),
        type: row.type === 'sell' ? t('pos.type.sell', '卖出') : t('pos.type.buy', '买入'),
        volume: fin(row.volume).toFixed(2), openPrice: priceText(row, row.openPrice), arrow: '→',
        currentPrice: priceText(row, row.currentPrice), gap: L().gapText(row),
        sl: fin(row.sl) > 0 ? priceText(row, row.sl) : '', tp: fin(row.tp) > 0 ? priceText(row, row.tp) : '',
        hold: L().holdText(meta.nowMs, row.time), swap: fin(row.swap).toFixed(2), points: pts === null ? '' : String(pts),
        profit: L().signed(row.profit), magic: String(fin(row.magic)), comment: row.comment || '',
      };
    }

    const tone = (n) => (fin(n) > 0 ? 'is-up' : fin(n) < 0 ? 'is-down' : '');

    function rowElement(row, meta) {
      const c = cells(row, meta);
      const tr = el('tr', row.type === 'sell' ? 'is-sell' : 'is-buy');
      tr.dataset.ticket = String(row.ticket);
      if (Number(row.ticket) === selected) tr.classList.add('is-selected');
      for (const [key] of COLUMNS) {
        const td = el('td', 'pos-col-' + key);
        td.dataset.col = key;
        if (key === 'action') {
          const busy = meta.closing && meta.closing.has(row.ticket);
          const b = el('button', 'pos-close-btn', busy ? '…' : '×');
          b.type = 'button';
          b.dataset.close = String(row.ticket);
          b.disabled = !!busy;
          b.title = t('pos.btn.close', '平仓');
          td.appendChild(b);
        } else {
          td.textContent = c[key];
          if (key === 'profit') td.className += ' ' + tone(row.profit);
        }
        tr.appendChild(td);
      }
      return tr;
    }

    // The one row a table shows when it has none of its own.
    function emptyRow(text, span) {
      const tr = el('tr', 'pos-empty');
      const td = el('td', '', text);
      td.colSpan = span;
      tr.appendChild(td);
      return tr;
    }

    // Puts the rows into a table body unless it already holds exactly these: the tables are drawn
    // whole on every sync, and a rebuild that changes nothing would still cost a layout and a frame.
    function fillBody(body, rows) {
      const now = body.children;
      if (now.length === rows.length && rows.every((tr, i) => tr.isEqualNode(now[i]))) return;
      body.replaceChildren(...rows);
    }

    function renderPositions(rows, meta) {
      if (!build()) return;
      const list = sort ? L().sortRows(rows, sort.key, sort.dir) : rows;
      fillBody(byId('positionsTbody'), list.length ? list.map((row) => rowElement(row, meta))
        : [emptyRow(t('pos.empty.positions', '暂无持仓'), COLUMNS.length)]);
      paintCounts(meta.positionCount ?? rows.length, meta.pendingCount);
      paintPerformance(rows, meta);
    }

    // In-place paint of the live cells; false when the table must be drawn whole instead.
    function paintLive(rows, meta) {
      if (!build()) return true;
      if (sort && LIVE_SORT_KEYS.has(sort.key)) return false;
      const body = byId('positionsTbody');
      for (const row of rows) if (!body.querySelector(`tr[data-ticket="${row.ticket}"]`)) return false;
      const first = !livePaint;
      livePaint = livePaint || new Map();
      for (const row of rows) livePaint.set(row.ticket, row);
      if (first) {
        raf(() => {
          const waiting = livePaint;
          livePaint = null;
          for (const row of waiting.values()) {
            const tr = body.querySelector(`tr[data-ticket="${row.ticket}"]`);
            if (!tr) continue;
            const c = cells(row, meta);
            for (const key of ['currentPrice', 'gap', 'points', 'profit']) {
              const td = tr.querySelector(`[data-col="${key}"]`);
              if (td && td.textContent !== c[key]) td.textContent = c[key];
            }
            const p = tr.querySelector('[data-col="profit"]');
            if (p) p.className = 'pos-col-profit ' + tone(row.profit);
          }
          paintPerformance(h.rows(), meta);
        });
      }
      return true;
    }

    function paintHold(meta) {
      const body = byId('positionsTbody');
      if (!body || !h) return;
      const rows = new Map(h.rows().map((r) => [String(r.ticket), r]));
      for (const tr of body.querySelectorAll('tr[data-ticket]')) {
        const row = rows.get(tr.dataset.ticket);
        const td = tr.querySelector('[data-col="hold"]');
        if (row && td) setText(td, L().holdText(meta.nowMs, row.time));
      }
      paintPerformance([...rows.values()], meta);
    }

    function paintCounts(positionCount, pendingCount) {
      const drawer = byId('positionsDrawer');
      const set = (name, n) => {
        const span = drawer?.querySelector(`[data-pos-tab="${name}"] .pos-tab-count`);
        if (span) setText(span, String(n));
      };
      set('trade', positionCount);
      set('orders', pendingCount ?? 0);
      for (const id of ['positionsDrawerToggle', 'btnNavPositions']) {
        const host = byId(id);
        if (!host) continue;
        let badge = host.querySelector('.pos-count-badge');
        if (!badge) { badge = el('span', 'pos-count-badge'); host.appendChild(badge); }
        setText(badge, String(positionCount));
        if (badge.hidden !== !(positionCount > 0)) badge.hidden = !(positionCount > 0);
      }
    }

    // ---- pending orders and funds

    function pendingPrice(row, price) {
      if (!(fin(price) > 0)) return '—';
      let d = NaN;
      try { d = Number(ZOLT.priceSpec.priceDigits(row.symbol, price)); } catch (e) { d = NaN; }
      if (!(d >= 0 && d <= 8)) d = L().priceDigits(row.symbol, price);
      return fin(price).toFixed(d);
    }

    function renderPending(rows, meta) {
      if (!build()) return;
      const out = rows.length ? [] : [emptyRow(t('pos.empty.pending', '暂无挂单'), PENDING_COLUMNS.length)];
      for (const row of rows) {
        const tr = el('tr');
        tr.dataset.ticket = String(row.ticket);
        const time = String(row.time || '');
        const texts = [row.symbol, String(row.ticket), time.includes(' ') ? time.split(' ').pop() : time, L().pendingTypeLabel(row.type),
          fin(row.volume).toFixed(2), pendingPrice(row, row.price), pendingPrice(row, row.sl), pendingPrice(row, row.tp),
          row.status || 'pending', row.comment || ''];
        for (const text of texts) tr.appendChild(el('td', '', text));
        const td = el('td');
        const b = el('button', 'pos-cancel-btn', t('pos.btn.cancel', '撤销'));
        b.type = 'button';
        b.dataset.cancel = String(row.ticket);
        b.dataset.symbol = row.symbol || '';
        b.disabled = cancellingTickets.has(Number(row.ticket));
        td.appendChild(b);
        tr.appendChild(td);
        out.push(tr);
      }
      fillBody(byId('pendingTbody'), out);
      paintCounts(meta ? meta.positionCount : 0, rows.length);
    }

    function markCancelling(ticket, on) {
      if (on) cancellingTickets.add(ticket); else cancellingTickets.delete(ticket);
      const b = byId('pendingTbody')?.querySelector(`[data-cancel="${ticket}"]`);
      if (b) b.disabled = !!on;
    }

    const FUND_STATUS = { completed: ['pos.funds.completed', '已完成'], processing: ['pos.funds.processing', '处理中'], failed: ['pos.funds.failed', '失败'] };
    function renderFunds(rows) {
      if (!build()) return;
      fillBody(byId('fundsTbody'), rows.length ? rows.map((r) => {
        const tr = el('tr');
        const status = FUND_STATUS[r.status];
        const texts = [r.time || '', r.type === 'deposit' ? t('pos.funds.deposit', '入金') : t('pos.funds.withdrawal', '出金'),
          money(fin(r.amount)), r.method || '', status ? t(status[0], status[1]) : String(r.status || ''), r.ticket ? String(r.ticket) : '', r.comment || ''];
        for (const text of texts) tr.appendChild(el('td', '', text));
        return tr;
      }) : [emptyRow(t('pos.empty.funds', '暂无出入金记录'), FUND_COLUMNS.length)]);
    }

    // ---- the summary

    const PILL = [['navBalance', 'balance'], ['navEquity', 'equity'], ['navFloatingPnl', 'totalProfit']];
    function summaryText(key, s) {
      const v = s[key];
      if (v === null || v === undefined || !Number.isFinite(v)) return '—';
      if (key === 'totalProfit') return (v >= 0 ? '+' : '') + money(v);
      if (key === 'marginLevel') return `${v.toFixed(2)}%`;
      return money(v);
    }

    function paintSummary(s) {
      const account = later('account');
      const masked = !!(account && typeof account.isPrivacyHidden === 'function' && tell('privacy', () => account.isPrivacyHidden()));
      for (const [id, key] of PILL) {
        const node = byId(id);
        if (!node) continue;
        const text = summaryText(key, s);
        if (node.dataset.value !== text) node.dataset.value = text;
        setText(node, masked ? MASK : text);
        if (key === 'totalProfit') {
          const up = Number.isFinite(s.totalProfit) && s.totalProfit >= 0;
          const down = Number.isFinite(s.totalProfit) && s.totalProfit < 0;
          if (node.classList.contains('positive') !== up) node.classList.toggle('positive', up);
          if (node.classList.contains('negative') !== down) node.classList.toggle('negative', down);
        }
      }
      const strip = byId('positionsSummary');
      if (strip) {
        for (const node of strip.querySelectorAll('[data-sum]')) {
          const text = summaryText(node.dataset.sum, s);
          setText(node, masked && node.dataset.sum !== 'marginLevel' ? MASK : text);
        }
      }
    }

    // ---- the performance card

    function perfModal() { return byId('posPerfModal'); }

    function paintPerformance(rows, meta) {
      if (perfTicket === null) return;
      const row = rows.find((r) => Number(r.ticket) === perfTicket);
      if (!row) { closePerformance(); return; }
      const modal = perfModal();
      if (!modal) return;
      let card = modal.querySelector('.pos-perf-card');
      if (!card) {
        card = el('div', 'modal-card pos-perf-card');
        modal.appendChild(card);
        modal.addEventListener('click', (ev) => { if (ev.target === modal || (ev.target.closest && ev.target.closest('[data-perf-close]'))) closePerformance(); });
      }
      const c = cells(row, meta || (h ? h.meta() : { nowMs: null }));
      card.textContent = '';
      const head = el('div', 'pos-perf-head');
      head.append(el('span', 'pos-perf-symbol', row.symbol), el('span', 'pos-perf-side ' + (row.type === 'sell' ? 'is-sell' : 'is-buy'), c.type),
        el('span', 'pos-perf-ticket', '#' + row.ticket));
      const closeBtn = el('button', 'pos-perf-close', '×');
      closeBtn.type = 'button';
      closeBtn.dataset.perfClose = '';
      closeBtn.setAttribute('aria-label', t('pos.perf.close', '关闭'));
      head.appendChild(closeBtn);
      const profit = el('div', 'pos-perf-profit ' + tone(row.profit), c.profit);
      const grid = el('div', 'pos-perf-grid');
      for (const [label, value] of [[t('pos.col.points', '点数'), c.points], [t('pos.col.openPrice', '开仓价'), c.openPrice],
        [t('pos.perf.current', '现价'), c.currentPrice], [t('pos.col.lots', '手数'), c.volume], [t('pos.perf.hold', '持仓'), c.hold],
        [t('pos.col.swap', '库存费'), c.swap]]) {
        const item = el('div', 'pos-perf-item');
        item.append(el('span', 'pos-perf-label', label), el('span', 'pos-perf-value', value));
        grid.appendChild(item);
      }
      const foot = el('div', 'pos-perf-foot', ZOLT.i18n.format('pos.perf.openAt', { time: c.openTime }, '开仓 {time}'));
      card.append(head, profit, grid, foot);
    }

    function openPerformance(ticket) {
      if (!h) return;
      perfTicket = Number(ticket);
      const rows = h.rows();
      if (!rows.some((r) => Number(r.ticket) === perfTicket)) { perfTicket = null; return; }
      paintPerformance(rows, h.meta());
      ZOLT.modal.show(perfModal());
    }

    function closePerformance() {
      perfTicket = null;
      const modal = perfModal();
      if (modal) ZOLT.modal.hide(modal);
    }

    // ---- toasts: the chart's when it is there, else the module's own

    function toast(text) {
      const chart = later('chart');
      if (chart && typeof chart.showToast === 'function') { chart.showToast(text); return; }
      if (!doc || !doc.body) return;
      let box = byId('posToast');
      if (!box) {
        box = el('div', 'pos-toast');
        box.id = 'posToast';
        box.setAttribute('role', 'status');
        doc.body.appendChild(box);
      }
      const s = String(text ?? '');
      const tag = /SL|止损/.test(s) ? 'SL' : /TP|止盈/.test(s) ? 'TP' : 'SYS';
      box.textContent = '';
      box.append(el('span', 'pos-toast-tag', tag), el('span', 'pos-toast-text', s));
      box.hidden = false;
      clearTimeout(toastTimer);
      toastTimer = setTimeout(() => { box.hidden = true; }, TOAST_MS);
    }

    function mount(handlers) {
      h = handlers;
      if (!doc) return;
      build();
      byId('positionsDrawerToggle')?.addEventListener('click', () => (open ? closeDrawer() : openDrawer()));
      global.addEventListener('zolt:locale-change', () => { const d = byId('positionsDrawer'); if (d) ZOLT.i18n.applyDom(d); });
      syncDrawerDom();
    }

    return Object.freeze({
      mount, renderPositions, paintLive, paintHold, renderPending, markCancelling, renderFunds, paintSummary,
      openDrawer, closeDrawer, syncDrawerDom, isDrawerOpen: () => open, switchTab, getTab: () => tab,
      openPerformance, closePerformance, toast,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
