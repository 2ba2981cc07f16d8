// ui/js/ea/ea-chart-widgets.js: ZOLT.eaChartWidgets, the small cards on the main chart (one per
// plug-in: its positions' profit and a start/stop button), the parameter float and the position detail.
(function (root) {
  'use strict';
  root.ZOLT.define('eaChartWidgets', ['eaDom', 'eaContext', 'chart', 'mt', 'modal', 'drag', 'activity', 'i18n', 'eaRegistry', 'eaParamsForm'], (ZOLT, global) => {
    const POS_KEY = 'zolt_ea_chart_widgets_v1';
    const DETACHED_KEY = 'zolt_ea_chart_widgets_detached_v1';
    const VISIBLE_KEY = 'zolt_ea_chart_widgets_layer_visible_v1';
    const FLOAT_SIZE_KEY = 'zolt_ea_params_float_size';
    const REFRESH_MS = 2000;
    const STARTUP_MS = [300, 1500];
    const FLOAT_MIN = Object.freeze({ w: 380, h: 320 });
    const FLOAT_MARGIN = 12;
    const TOAST_MS = 1600;
    const SAVED_LABEL_MS = 1200;

    const t = (key, fallback) => ZOLT.i18n.t(key, fallback);

    // ---- pure logic

    const cleanSymbol = (s) => ZOLT.eaContext.cleanSymbol(s);
    // A card's plug-in without a symbol counts its magic's positions of any symbol.
    const symbolsMatch = (a, b) => ZOLT.eaContext.symbolsMatch(a, b, { emptyMatches: true });

    // The plug-in's magic: the Magic input, else the context's, else the manifest's; 0 otherwise.
    function magicOf(record, state) {
      const inputs = (state && state.inputs) || (record && record.inputs) || {};
      return ZOLT.eaContext.magicFrom(inputs.Magic, state && state.ctx && state.ctx.magic,
        record && record.manifest && record.manifest.magic);
    }

    function symbolOf(record, state) {
      return cleanSymbol((state && state.ctx && state.ctx.symbol) || (record && record.manifest && record.manifest.symbol) || '');
    }

    const round2 = (v) => Math.round(v * 100) / 100;

    // cardStats(positions, magic, symbol) -> {long, short, total, netLots}; every card reads the same
    // list, so two plug-ins of the same magic and symbol show the same figures.
    function cardStats(positions, magic, symbol) {
      const long = { count: 0, lots: 0, profit: 0 };
      const short = { count: 0, lots: 0, profit: 0 };
      for (const p of Array.isArray(positions) ? positions : []) {
        if (!p || Number(p.magic) !== Number(magic) || !symbolsMatch(p.symbol, symbol)) continue;
        const side = String(p.type || '').toLowerCase().includes('sell') ? short : long;
        side.count++;
        side.lots += Number(p.volume) || 0;
        side.profit += Number(p.profit) || 0;
      }
      for (const s of [long, short]) { s.lots = round2(s.lots); s.profit = round2(s.profit); }
      return { long, short, total: round2(long.profit + short.profit), netLots: round2(long.lots - short.lots) };
    }

    function defaultCardPosition(index, hostHeight) {
      const h = Number(hostHeight) > 0 ? Number(hostHeight) : 520;
      return { left: 14, top: Math.max(100, h - 52 - 68 - index * 76) };
    }

    // Near the click, else at 28 % / 22 % of the window; then kept 12 px inside it.
    function floatPlacement(point, win, size) {
      let left;
      let top;
      if (point && Number.isFinite(point.x) && Number.isFinite(point.y)) {
        left = Math.min(win.w - 540, Math.max(12, point.x - 80));
        top = Math.min(win.h - 200, Math.max(12, point.y - 20));
      } else {
        left = win.w * 0.28;
        top = win.h * 0.22;
      }
      const w = size && size.w > 0 ? size.w : 0;
      const h = size && size.h > 0 ? size.h : 0;
      left = Math.max(FLOAT_MARGIN, Math.min(left, win.w - w - FLOAT_MARGIN));
      top = Math.max(FLOAT_MARGIN, Math.min(top, win.h - h - FLOAT_MARGIN));
      return { left: Math.round(left), top: Math.round(top) };
    }

    // The float's size: at least 380 x 320, at most the window less 24 px.
    function clampFloatSize(size, win) {
      const maxW = Math.max(FLOAT_MIN.w, win.w - 24);
      const maxH = Math.max(FLOAT_MIN.h, win.h - 24);
      return {
        w: Math.round(Math.min(maxW, Math.max(FLOAT_MIN.w, Number(size && size.w) || FLOAT_MIN.w))),
        h: Math.round(Math.min(maxH, Math.max(FLOAT_MIN.h, Number(size && size.h) || FLOAT_MIN.h))),
      };
    }

    const formatProfit = (v) => {
      const n = round2(Number(v) || 0);
      return (n > 0 ? '+' : '') + n.toFixed(2);
    };
    const profitClass = (v) => (v > 0 ? 'is-pos' : v < 0 ? 'is-neg' : 'is-flat');
    const signed = (v) => (v > 0 ? '+' : '') + round2(v).toFixed(2);

    // ---- storage

    function readJson(key, fallback) {
      try {
        const raw = global.localStorage.getItem(key);
        const v = raw ? JSON.parse(raw) : null;
        return v === null || v === undefined ? fallback : v;
      } catch (e) { return fallback; }
    }
    function writeText(key, value) {
      try { global.localStorage.setItem(key, value); } catch (e) { /* memory only */ }
    }
    const savedPositions = () => {
      const v = readJson(POS_KEY, {});
      return v && typeof v === 'object' && !Array.isArray(v) ? v : {};
    };
    const closedIds = () => {
      const v = readJson(DETACHED_KEY, []);
      return Array.isArray(v) ? v.map(String) : [];
    };
    const isClosed = (id) => closedIds().includes(String(id));
    function setClosed(id, on) {
      const list = closedIds().filter((x) => x !== String(id));
      if (on) list.push(String(id));
      writeText(DETACHED_KEY, JSON.stringify(list));
    }

    // ---- neighbours (read at call time: the runtime loads after this file)

    const ea = () => ZOLT.ea;
    const record = (id) => ZOLT.eaRegistry.get(id);
    const stateOf = (id) => ea().getAllStates().find((s) => String(s.eaId) === String(id)) || null;
    const statusOf = (id) => (stateOf(id) && stateOf(id).status) || 'idle';
    const doc = () => global.document;
    const byId = (id) => doc().getElementById(id);
    const alertError = (e) => global.alert(String((e && e.message) || e));

    const el = (tag, cls, text) => ZOLT.eaDom.el(tag, cls, text);
    const button = (cls, text, title) => ZOLT.eaDom.button(cls, text, { title });

    // ---- card layer

    const cards = new Map();   // eaId -> card element
    let lastPositions = [];
    let refreshTimer = null;
    let refreshSeq = 0;

    const isLayerVisible = () => {
      try { return global.localStorage.getItem(VISIBLE_KEY) !== '0'; } catch (e) { return true; }
    };

    function layerEl() {
      let layer = byId('chartEaWidgetsLayer');
      if (layer) return layer;
      const host = byId('chartContainer');
      if (!host) return null;
      layer = el('div', 'chart-ea-widgets-layer');
      layer.id = 'chartEaWidgetsLayer';
      layer.hidden = !isLayerVisible();
      host.appendChild(layer);
      return layer;
    }

    function syncToolbarButton() {
      const btn = byId('btnOverlayZea');
      if (!btn) return;
      const on = isLayerVisible();
      btn.classList.toggle('active', on);
      btn.setAttribute('aria-pressed', on ? 'true' : 'false');
    }

    function savePositions() {
      const all = savedPositions();
      for (const [id, card] of cards) {
        if (card.style.left && card.style.top) all[id] = { left: card.style.left, top: card.style.top };
      }
      writeText(POS_KEY, JSON.stringify(all));
    }

    function keepInside(card) {
      const layer = layerEl();
      if (!layer || !layer.clientWidth || !layer.clientHeight) return;
      const left = parseFloat(card.style.left) || 0;
      const top = parseFloat(card.style.top) || 0;
      const maxL = Math.max(0, layer.clientWidth - (card.offsetWidth || 0));
      const maxT = Math.max(0, layer.clientHeight - (card.offsetHeight || 0));
      card.style.left = Math.round(Math.min(maxL, Math.max(0, left))) + 'px';
      card.style.top = Math.round(Math.min(maxT, Math.max(0, top))) + 'px';
    }

    function hostHeight() {
      const host = byId('chartContainer');
      return host && host.clientHeight ? host.clientHeight : 0;
    }

    // Cards the user never placed follow their index among the shown cards.
    function restack() {
      const saved = savedPositions();
      let index = 0;
      for (const [id, card] of cards) {
        if (!saved[id] || card.dataset.placed === 'auto') {
          const p = defaultCardPosition(index, hostHeight());
          card.style.left = p.left + 'px';
          card.style.top = p.top + 'px';
          card.dataset.placed = 'auto';
          keepInside(card);
        }
        index++;
      }
    }

    function enableCardDrag(card, handle) {
      handle.addEventListener('pointerdown', (ev) => {
        if (ev.button !== 0 || (ev.target.closest && ev.target.closest('button'))) return;
        ev.preventDefault();
        const startX = ev.clientX;
        const startY = ev.clientY;
        const left0 = parseFloat(card.style.left) || 0;
        const top0 = parseFloat(card.style.top) || 0;
        const move = (e) => {
          card.style.left = (left0 + e.clientX - startX) + 'px';
          card.style.top = (top0 + e.clientY - startY) + 'px';
          keepInside(card);
        };
        const up = () => {
          global.removeEventListener('pointermove', move);
          global.removeEventListener('pointerup', up);
          card.dataset.placed = 'user';
          savePositions();
        };
        global.addEventListener('pointermove', move);
        global.addEventListener('pointerup', up);
      });
    }

    function buildCard(id) {
      const card = el('div', 'ea-chart-card');
      card.dataset.eaId = id;
      const head = el('div', 'ea-card-head');
      const title = el('span', 'ea-card-title');
      const info = button('ea-card-info', 'i', t('ea.card.detail', '持仓明细'));
      const close = button('ea-card-close', '×', t('ea.action.closeStop', '关闭并停止'));
      head.append(title, info, close);
      const body = el('div', 'ea-card-body');
      const pnl = button('ea-card-pnl is-flat', '0.00', t('ea.action.params', '参数'));
      const status = button('ea-card-status', '');
      body.append(pnl, status);
      card.append(head, body);
      info.addEventListener('click', (ev) => { ev.stopPropagation(); openInfo(id); });
      close.addEventListener('click', (ev) => { ev.stopPropagation(); closeCard(id); });
      pnl.addEventListener('click', (ev) => { ev.stopPropagation(); openParams(id, ev); });
      status.addEventListener('click', (ev) => { ev.stopPropagation(); toggleRun(id); });
      enableCardDrag(card, head);
      return card;
    }

    const STATUS_LOOK = {
      running: ['is-running', '■', 'ea.power.on', '点击停止', false],
      starting: ['is-busy', '', 'ea.action.starting', '正在启动…', true],
      stopping: ['is-busy', '', 'ea.action.stopping', '正在停止…', true],
    };

    function updateCard(id) {
      const card = cards.get(id);
      if (!card) return;
      const rec = record(id);
      const state = stateOf(id);
      const status = (state && state.status) || 'idle';
      const magic = magicOf(rec, state);
      const symbol = symbolOf(rec, state);
      const chartSymbol = ZOLT.chart.getSymbol();
      const matches = symbolsMatch(symbol, chartSymbol);
      card.querySelector('.ea-card-title').textContent = 'Magic · ' + magic + (matches ? '' : ' · ' + symbol);
      const stats = cardStats(lastPositions, magic, symbol);
      const pnl = card.querySelector('.ea-card-pnl');
      pnl.textContent = formatProfit(stats.total);
      pnl.className = 'ea-card-pnl ' + profitClass(stats.total);
      const look = STATUS_LOOK[status] || ['is-idle', '▶', 'ea.power.off', '点击启动', false];
      const btn = card.querySelector('.ea-card-status');
      btn.className = 'ea-card-status ' + look[0];
      btn.textContent = look[1];
      if (look[0] === 'is-busy') btn.appendChild(el('span', 'ea-card-spinner'));
      btn.title = t(look[2], look[3]);
      btn.setAttribute('aria-label', btn.title);
      btn.disabled = look[4];
      card.classList.toggle('is-running', status === 'running');
      card.classList.toggle('is-error', status === 'error');
      card.classList.toggle('is-mismatch', status === 'running' && !matches);
      card.dataset.status = status;
    }

    function attach(eaId) {
      const id = String(eaId);
      if (isClosed(id) || !record(id)) return false;
      const layer = layerEl();
      if (!layer) return false;
      let card = cards.get(id);
      if (!card) {
        card = buildCard(id);
        const saved = savedPositions()[id];
        if (saved && saved.left && saved.top) {
          card.style.left = String(saved.left);
          card.style.top = String(saved.top);
          card.dataset.placed = 'user';
        } else {
          const p = defaultCardPosition(cards.size, hostHeight());
          card.style.left = p.left + 'px';
          card.style.top = p.top + 'px';
          card.dataset.placed = 'auto';
        }
        cards.set(id, card);
        layer.appendChild(card);
        global.dispatchEvent(new CustomEvent('zolt:ea-widget-attached', { detail: { eaId: id } }));
      }
      updateCard(id);
      keepInside(card);
      restack();
      savePositions();
      return true;
    }

    function closeCard(eaId) {
      const id = String(eaId);
      setClosed(id, true);
      const card = cards.get(id);
      if (card) card.remove();
      cards.delete(id);
      savePositions();
      const status = statusOf(id);
      if (status === 'starting' || status === 'running' || status === 'stopping') {
        ZOLT.attempt('ea-widgets', 'stop', () => ea().stopEa(id, 0));
      }
      global.dispatchEvent(new CustomEvent('zolt:ea-widget-detached', { detail: { eaId: id } }));
    }

    async function startPlugin(id) {
      setClosed(id, false);
      await ea().startEa(id);
      attach(id);
    }

    async function toggleRun(eaId) {
      const id = String(eaId);
      try {
        if (statusOf(id) === 'running') await ea().stopEa(id, 0);
        else await startPlugin(id);
      } catch (e) {
        alertError(e);
      }
      updateCard(id);
    }

    async function refresh() {
      const seq = ++refreshSeq;
      let positions = lastPositions;
      if (ZOLT.mt.isConnected()) {
        try {
          positions = ZOLT.mt.mapBridgePositions(await ZOLT.mt.getPositions());
        } catch (e) { /* keep the last figures */ }
      } else {
        positions = [];
      }
      if (seq !== refreshSeq) return;
      lastPositions = Array.isArray(positions) ? positions : [];
      syncRunning();
    }

    // Every card's statistics and status from the last position list.
    function syncRunning() {
      for (const id of cards.keys()) updateCard(id);
    }

    function attachRunningAndSaved(includeSaved) {
      const saved = savedPositions();
      for (const s of ea().getAllStates()) {
        const id = String(s.eaId);
        const live = s.status === 'running' || s.status === 'starting';
        if (live || (includeSaved && saved[id])) attach(id);
      }
    }

    function setLayerVisible(on) {
      const show = !!on;
      writeText(VISIBLE_KEY, show ? '1' : '0');
      const layer = layerEl();
      if (layer) layer.hidden = !show;
      syncToolbarButton();
      if (show) {
        attachRunningAndSaved(false);
        refresh();
      }
      return show;
    }

    const toggleLayerVisible = () => setLayerVisible(!isLayerVisible());
    const listAttachedIds = () => [...cards.keys()].filter((id) => !isClosed(id));
    const isAttached = (eaId) => cards.has(String(eaId)) && !isClosed(eaId);

    // ---- position detail

    function openInfo(eaId) {
      const id = String(eaId);
      const overlay = byId('eaArcticOverlay');
      if (!overlay) return;
      const rec = record(id);
      const state = stateOf(id);
      const magic = magicOf(rec, state);
      const symbol = symbolOf(rec, state);
      const s = cardStats(lastPositions, magic, symbol);
      overlay.textContent = '';
      const panel = el('div', 'ea-arctic-panel');
      panel.setAttribute('role', 'dialog');
      const head = el('div', 'ea-arctic-head');
      head.appendChild(el('span', 'ea-arctic-title', (rec && rec.manifest && rec.manifest.name) || id));
      const x = button('ea-arctic-close', '×', t('ea.window.close', '关闭'));
      x.addEventListener('click', () => ZOLT.modal.hide(overlay));
      head.appendChild(x);
      const table = el('table', 'ea-arctic-table');
      const hr = el('tr');
      for (const h of ['', t('ea.card.count', '笔数'), t('ea.detail.lots', '手数'), t('ea.detail.pnl', '盈亏')]) hr.appendChild(el('th', '', h));
      table.appendChild(hr);
      for (const [label, side] of [[t('ea.card.long', '多单'), s.long], [t('ea.card.short', '空单'), s.short]]) {
        const tr = el('tr');
        tr.append(el('td', '', label), el('td', '', side.count), el('td', '', side.lots.toFixed(2)),
          el('td', profitClass(side.profit), formatProfit(side.profit)));
        table.appendChild(tr);
      }
      const sum = el('div', 'ea-arctic-sum');
      sum.append(el('span', '', t('ea.card.lots', '净手数') + ' ' + signed(s.netLots)),
        el('span', profitClass(s.total), t('ea.card.pnl', '合计盈亏') + ' ' + formatProfit(s.total)));
      const micro1 = el('div', 'ea-arctic-micro', (symbol || '—') + ' M:' + magic);
      const micro2 = el('div', 'ea-arctic-micro', 'NET:' + signed(s.netLots) + ' TTL:' + formatProfit(s.total));
      panel.append(head, table, sum, micro1, micro2);
      overlay.appendChild(panel);
      if (!overlay.dataset.bound) {
        overlay.dataset.bound = '1';
        overlay.addEventListener('click', (ev) => { if (ev.target === overlay) ZOLT.modal.hide(overlay); });
      }
      ZOLT.modal.show(overlay);
    }

    // ---- parameter float

    const winSize = () => ({ w: global.innerWidth || 1280, h: global.innerHeight || 800 });

    function enableFloatDrag(panel, handle) {
      handle.addEventListener('pointerdown', (ev) => {
        if (ev.button !== 0 || (ev.target.closest && ev.target.closest('button'))) return;
        ev.preventDefault();
        const pos = ZOLT.drag.pinAtVisualPos(panel);
        const sx = ev.clientX;
        const sy = ev.clientY;
        const move = (e) => {
          const p = ZOLT.drag.clampStylePos(panel, pos.left + e.clientX - sx, pos.top + e.clientY - sy, FLOAT_MARGIN);
          panel.style.left = p.left + 'px';
          panel.style.top = p.top + 'px';
        };
        const up = () => {
          global.removeEventListener('pointermove', move);
          global.removeEventListener('pointerup', up);
        };
        global.addEventListener('pointermove', move);
        global.addEventListener('pointerup', up);
      });
    }

    function enableFloatResize(panel, grip) {
      grip.addEventListener('pointerdown', (ev) => {
        if (ev.button !== 0) return;
        ev.preventDefault();
        ev.stopPropagation();
        const sx = ev.clientX;
        const sy = ev.clientY;
        const w0 = panel.offsetWidth;
        const h0 = panel.offsetHeight;
        const move = (e) => {
          const s = clampFloatSize({ w: w0 + e.clientX - sx, h: h0 + e.clientY - sy }, winSize());
          panel.style.width = s.w + 'px';
          panel.style.height = s.h + 'px';
        };
        const up = () => {
          global.removeEventListener('pointermove', move);
          global.removeEventListener('pointerup', up);
          writeText(FLOAT_SIZE_KEY, JSON.stringify({ w: panel.offsetWidth, h: panel.offsetHeight }));
        };
        global.addEventListener('pointermove', move);
        global.addEventListener('pointerup', up);
      });
    }

    let floatPoint = null;
    let toastTimer = null;

    function openParams(eaId, event) {
      const id = String(eaId);
      const overlay = byId('eaParamsFloatOverlay');
      const rec = record(id);
      if (!overlay || !rec) return;
      if (event && Number.isFinite(event.clientX)) floatPoint = { x: event.clientX, y: event.clientY };
      else if (event !== undefined) floatPoint = null;
      const state = stateOf(id);
      const status = (state && state.status) || 'idle';
      const running = status === 'running';
      const busy = status === 'starting' || status === 'stopping';
      overlay.textContent = '';
      const panel = el('div', 'ea-params-float');
      panel.id = 'eaParamsFloat';
      panel.setAttribute('role', 'dialog');
      const head = el('div', 'ea-params-float-head');
      const titles = el('div', 'ea-params-float-titles');
      titles.append(el('div', 'ea-params-float-title', (rec.manifest && rec.manifest.name) || t('ea.params.title', 'ZEA 参数')),
        el('div', 'ea-params-float-sub', 'Magic ' + magicOf(rec, state) + ' · ' + (symbolOf(rec, state) || '—')));
      const x = button('ea-params-float-close', '×', t('ea.window.close', '关闭'));
      x.addEventListener('click', () => ZOLT.modal.hide(overlay));
      head.append(titles, x);
      const body = el('div', 'ea-params-float-body');
      const values = { ...(rec.inputs || {}), ...((state && state.inputs) || {}) };
      body.appendChild(ZOLT.eaParamsForm.renderParamsTable((rec.manifest && rec.manifest.inputs) || [], values, 'eaChartParam_'));
      const foot = el('div', 'ea-params-float-foot');
      const save = button('ea-btn', t('ea.params.save', '保存参数'));
      const start = button('ea-btn is-primary', t('ea.action.start', '启动 EA'));
      const stop = button('ea-btn is-danger', t('ea.action.stop', '停止'));
      start.disabled = running || busy;
      stop.disabled = !running;
      foot.append(save, start, stop);
      const toast = el('div', 'ea-params-float-toast');
      toast.setAttribute('role', 'status');
      toast.hidden = true;
      const grip = el('div', 'ea-params-float-resize');
      grip.id = 'eaParamsFloatResize';
      panel.append(head, body, foot, toast, grip);
      overlay.appendChild(panel);

      save.addEventListener('click', () => {
        ZOLT.attempt('ea-widgets', 'save', () => ea().setEaInputs(id, ZOLT.eaParamsForm.collectParamsFrom(body)));
        updateCard(id);
        toast.textContent = t('ea.params.saved', '参数已保存');
        toast.hidden = false;
        global.clearTimeout(toastTimer);
        toastTimer = global.setTimeout(() => { toast.hidden = true; }, TOAST_MS);
        save.textContent = t('ea.toast.saved', '已保存');
        global.setTimeout(() => { save.textContent = t('ea.params.save', '保存参数'); }, SAVED_LABEL_MS);
      });
      start.addEventListener('click', async () => {
        start.disabled = true;
        try {
          setClosed(id, false);
          await ea().setEaInputs(id, ZOLT.eaParamsForm.collectParamsFrom(body));
          await startPlugin(id);
        } catch (e) {
          alertError(e);
        }
        updateCard(id);
        openParams(id);
      });
      stop.addEventListener('click', async () => {
        stop.disabled = true;
        try { await ea().stopEa(id, 0); } catch (e) { alertError(e); }
        updateCard(id);
        openParams(id);
      });
      if (!overlay.dataset.bound) {
        overlay.dataset.bound = '1';
        overlay.addEventListener('click', (ev) => { if (ev.target === overlay) ZOLT.modal.hide(overlay); });
      }

      ZOLT.modal.show(overlay);
      const size = clampFloatSize(readJson(FLOAT_SIZE_KEY, null) || {}, winSize());
      panel.style.width = size.w + 'px';
      panel.style.height = size.h + 'px';
      const p = floatPlacement(floatPoint, winSize(), size);
      panel.style.left = p.left + 'px';
      panel.style.top = p.top + 'px';
      enableFloatDrag(panel, head);
      enableFloatResize(panel, grip);
    }

    // ---- wiring

    function startTimer() {
      if (refreshTimer === null) refreshTimer = global.setInterval(() => { if (cards.size) refresh(); }, REFRESH_MS);
    }
    function stopTimer() {
      if (refreshTimer !== null) global.clearInterval(refreshTimer);
      refreshTimer = null;
    }

    function init() {
      syncToolbarButton();
      const reg = ZOLT.activity.register('eaChartWidgets', { views: ['chart'], onActivate: startTimer, onDeactivate: stopTimer });
      if (reg && reg.active) startTimer();
      global.addEventListener('zolt:mt-ready', () => refresh());
      global.addEventListener('zolt:chart-symbol-changed', () => { restack(); refresh(); });
      global.addEventListener('zolt:ea-started', (ev) => {
        const id = ev && ev.detail ? String(ev.detail.eaId) : '';
        if (!id) return;
        setClosed(id, false);
        attach(id);
      });
      global.addEventListener('zolt:ea-stopped', (ev) => {
        if (ev && ev.detail) updateCard(String(ev.detail.eaId));
      });
      for (const ms of STARTUP_MS) global.setTimeout(() => ZOLT.attempt('ea-widgets', 'start-up', () => attachRunningAndSaved(true)), ms);
    }

    ZOLT.whenParsed(init);

    return Object.freeze({
      attach, close: closeCard, refresh, syncRunning, openInfo, openParams, setLayerVisible, toggleLayerVisible,
      isLayerVisible, listAttachedIds, isAttached,
      // pure logic, for tests
      symbolsMatch, magicOf, cardStats, defaultCardPosition, floatPlacement, clampFloatSize, formatProfit,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
