// ui/js/risk/risk-stats.js: ZOLT.riskStats, the risk statistics float over the chart
// (#chartRiskFloat): the rules in force with today's trigger counts, ranked, and the badge of the
// chart toolbar's #btnRiskStats. The float is dragged by its head and resized from its corner,
// always inside the chart; its place and size are stored.
(function (root) {
  'use strict';
  root.ZOLT.define('riskStats', ['risk', 'riskStatsLogic', 'chart', 'mt', 'drag'], (ZOLT, global) => {
    const doc = global.document;
    const S = () => ZOLT.riskStatsLogic;
    const KEY = 'zolt_risk_stats_v5';
    const EVERY_MS = 5000;
    const BADGE_AFTER_MS = [200, 800, 2000];
    const REPAINT_ON = ['zolt:risk-triggered', 'zolt:positions-rendered', 'zolt:risk-settings-changed', 'zolt:risk-engine-changed'];

    const state = { geo: null, frame: 0, timer: null, drawn: null };

    const byId = (id) => doc && doc.getElementById(id);
    function el(tag, cls, text) {
      const e = doc.createElement(tag);
      if (cls) e.className = cls;
      if (text !== undefined) e.textContent = String(text);
      return e;
    }
    const chartBox = () => byId('chartContainer');
    const boxSize = () => {
      const box = chartBox();
      return box ? { w: box.clientWidth, h: box.clientHeight } : { w: 0, h: 0 };
    };

    function storage() { try { return global.localStorage || null; } catch (e) { return null; } }
    function geometry() {
      if (!state.geo) {
        let raw = null;
        try { raw = storage()?.getItem(KEY) ?? null; } catch (e) { raw = null; }
        state.geo = S().readGeometry(raw);
      }
      return state.geo;
    }
    function storeGeometry() {
      try { storage()?.setItem(KEY, JSON.stringify(geometry())); } catch (e) { /* the float still works */ }
    }

    const today = () => {
      const d = new Date();
      const p = (n) => String(n).padStart(2, '0');
      return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}`;
    };

    function getRows() {
      const r = ZOLT.risk;
      const logs = r.getLogs();
      return S().rows(r.getRuleDefs(), r.getSettings(), Array.isArray(logs) ? logs : [], today(), String(ZOLT.mt.getAccountId() || ''))
        .map(({ label, cond, count, group }) => ({ label, cond, count, group }));
    }

    // ---- the toolbar badge

    function paintBadge() {
      const btn = byId('btnRiskStats');
      if (!btn) return;
      const running = !!ZOLT.risk.isRunning();
      const b = S().badge(running, getRows().length);
      // Painted again after every positions render: what has not changed is not written (no frame).
      if (btn.title !== b.title) btn.title = b.title;
      let badge = btn.querySelector('.risk-stats-badge');
      if (!badge) {
        badge = el('span', 'risk-stats-badge');
        btn.append(badge);
      }
      if (badge.textContent !== String(b.count)) badge.textContent = String(b.count);
      if (badge.hidden !== (b.count === 0)) badge.hidden = b.count === 0;
      btn.classList.toggle('is-on', isVisible());
    }

    function bindButton() {
      const btn = byId('btnRiskStats');
      if (!btn || btn.dataset.riskStatsBound) return;
      btn.dataset.riskStatsBound = '1';
      btn.addEventListener('click', () => toggle());
    }

    // ---- the float

    function build() {
      let f = byId('chartRiskFloat');
      if (f) return f;
      const box = chartBox();
      if (!box) return null;
      f = el('div', 'risk-stats-float');
      f.id = 'chartRiskFloat';
      f.hidden = true;
      const head = el('div', 'risk-stats-head');
      const titles = el('div', 'risk-stats-titles');
      titles.append(el('div', 'risk-stats-title', '风控统计'), el('div', 'risk-stats-sub'));
      const pill = el('span', 'risk-stats-pill');
      const close = el('button', 'risk-stats-close', '×');
      close.type = 'button';
      close.title = '关闭';
      close.setAttribute('aria-label', '关闭');
      close.addEventListener('click', () => setVisible(false));
      head.append(titles, pill, close);
      const kpis = el('div', 'risk-stats-kpis');
      const list = el('div', 'risk-stats-list');
      const foot = el('div', 'risk-stats-foot');
      const grip = el('div', 'risk-stats-resize');
      f.append(head, kpis, list, foot, grip);
      box.append(f);
      dragBy(head, f);
      resizeBy(grip, f);
      return f;
    }

    function kpi(label, value) {
      const k = el('div', 'risk-stats-kpi');
      k.append(el('span', 'risk-stats-kpi-value', value), el('span', 'risk-stats-kpi-label', label));
      return k;
    }

    function paint() {
      const f = byId('chartRiskFloat');
      if (!f || f.hidden) return;
      const rows = getRows();
      const p = S().pill(!!ZOLT.risk.isRunning(), ZOLT.risk.getStatus());
      const pill = f.querySelector('.risk-stats-pill');
      pill.textContent = p.text;
      pill.dataset.kind = p.kind;
      f.querySelector('.risk-stats-sub').textContent = p.sub;
      const total = S().total(rows);
      const kpis = f.querySelector('.risk-stats-kpis');
      kpis.textContent = '';
      kpis.append(kpi('已开启规则', String(rows.length)), kpi('今日触发', String(total)));
      const list = f.querySelector('.risk-stats-list');
      list.textContent = '';
      const foot = f.querySelector('.risk-stats-foot');
      foot.textContent = '';
      if (!rows.length) {
        const empty = el('div', 'risk-stats-empty');
        empty.append(el('div', 'risk-stats-empty-title', '暂无已开启的风控规则'), el('div', 'risk-stats-empty-sub', '在「风控」面板中开启规则后此处显示'));
        list.append(empty);
        return;
      }
      for (const r of S().ranking(rows)) {
        const row = el('div', 'risk-stats-row' + (r.hot ? ' is-hot' : ''));
        const bar = el('div', 'risk-stats-bar');
        const fill = el('span', 'risk-stats-bar-fill');
        fill.style.width = `${r.pct.toFixed(1)}%`;
        bar.append(fill);
        const main = el('div', 'risk-stats-main');
        main.append(el('span', 'risk-stats-label', r.label), el('span', 'risk-stats-cond', r.cond));
        row.dataset.group = r.group;
        row.append(el('span', 'risk-stats-rank', String(r.rank)), main, el('span', 'risk-stats-count', String(r.count)), bar);
        list.append(row);
      }
      const hot = S().hottest(rows);
      foot.append(el('span', 'risk-stats-hot', hot ? `最热: ${hot.short}` : '今日暂无触发'), el('span', 'risk-stats-total', `合计 ${total} 次`));
    }

    // What the float and the badge show, as one text; the nodes they are drawn into go beside it.
    function figures() {
      const shown = isVisible();
      return JSON.stringify([!!ZOLT.risk.isRunning(), shown, getRows(), shown ? ZOLT.risk.getStatus() : null]);
    }
    const onScreen = () => ({ key: ZOLT.attempt('risk-stats', 'figures', figures), btn: byId('btnRiskStats'), float: byId('chartRiskFloat') });
    const sameAs = (a, b) => !!a && !!b && !!a.key && a.key === b.key && a.btn === b.btn && a.float === b.float
      && (!a.btn || !!a.btn.querySelector('.risk-stats-badge'));

    // Repainted on every positions render and timer: a frame only when a figure would change.
    function schedule() {
      if (state.frame || sameAs(onScreen(), state.drawn)) return;
      const run = () => {
        state.frame = 0;
        state.drawn = null;
        const ok = ZOLT.attempt('risk-stats', 'paint', () => { paint(); return true; });
        const badged = ZOLT.attempt('risk-stats', 'badge', () => { paintBadge(); return true; });
        if (ok && badged) state.drawn = onScreen();
      };
      state.frame = (global.requestAnimationFrame || ((fn) => setTimeout(fn, 16)))(run) || 1;
    }

    // Place and size from the store, kept inside the chart as it is now.
    function place(f) {
      const g = geometry();
      const { w, h } = boxSize();
      const size = S().clampSize(g.width, g.height, w, h);
      let left = parseFloat(g.left);
      let top = parseFloat(g.top);
      if (!Number.isFinite(left) || !Number.isFinite(top)) {
        const axis = ZOLT.chart.getPlotInsets().right;
        ({ left, top } = S().firstPosition(w, axis, size.width));
      }
      const pos = S().clampPosition(left, top, size.width, size.height, w, h);
      Object.assign(f.style, { left: `${pos.left}px`, top: `${pos.top}px`, width: `${size.width}px`, height: `${size.height}px` });
      return { ...pos, ...size };
    }

    function dragBy(handle, f) {
      handle.addEventListener('pointerdown', (e) => {
        if (e.button !== 0 || (e.target.closest && e.target.closest('button'))) return;
        e.preventDefault();
        const start = { x: e.clientX, y: e.clientY, left: f.offsetLeft, top: f.offsetTop };
        const zoom = ZOLT.drag.readZoom(f);
        const move = (ev) => {
          const { w, h } = boxSize();
          const pos = S().clampPosition(start.left + (ev.clientX - start.x) / zoom, start.top + (ev.clientY - start.y) / zoom, f.offsetWidth, f.offsetHeight, w, h);
          f.style.left = `${pos.left}px`;
          f.style.top = `${pos.top}px`;
        };
        const up = () => {
          global.removeEventListener('pointermove', move);
          global.removeEventListener('pointerup', up);
          Object.assign(geometry(), { left: f.style.left, top: f.style.top });
          storeGeometry();
        };
        global.addEventListener('pointermove', move);
        global.addEventListener('pointerup', up);
      });
    }

    function resizeBy(grip, f) {
      grip.addEventListener('pointerdown', (e) => {
        if (e.button !== 0) return;
        e.preventDefault();
        e.stopPropagation();
        const start = { x: e.clientX, y: e.clientY, w: f.offsetWidth, h: f.offsetHeight };
        const move = (ev) => {
          const { w, h } = boxSize();
          const size = S().clampSize(start.w + ev.clientX - start.x, start.h + ev.clientY - start.y, w - f.offsetLeft + 24, h - f.offsetTop + 24);
          f.style.width = `${size.width}px`;
          f.style.height = `${size.height}px`;
        };
        const up = () => {
          global.removeEventListener('pointermove', move);
          global.removeEventListener('pointerup', up);
          Object.assign(geometry(), { width: f.offsetWidth, height: f.offsetHeight, left: f.style.left, top: f.style.top });
          storeGeometry();
        };
        global.addEventListener('pointermove', move);
        global.addEventListener('pointerup', up);
      });
    }

    const isVisible = () => { const f = byId('chartRiskFloat'); return !!f && !f.hidden; };

    function setVisible(on) {
      const show = !!on;
      const f = show ? build() : byId('chartRiskFloat');
      geometry().visible = show;
      storeGeometry();
      if (f) {
        f.hidden = !show;
        if (show) { place(f); paint(); }
      }
      ZOLT.attempt('risk-stats', 'badge', paintBadge);
      return show;
    }
    const toggle = () => setVisible(!isVisible());
    const refresh = () => schedule();

    function init() {
      bindButton();
      for (const name of REPAINT_ON) global.addEventListener(name, schedule);
      // The toolbar is drawn by the chart; its button may appear after this script.
      for (const ms of [0, ...BADGE_AFTER_MS]) setTimeout(() => { bindButton(); schedule(); }, ms);
      state.timer = setInterval(() => { bindButton(); schedule(); }, EVERY_MS);
      // Shown again where it was left; placed again whenever the chart may have changed size.
      const again = () => ZOLT.attempt('risk-stats', 'place', () => {
        if (isVisible()) place(byId('chartRiskFloat'));
        else if (geometry().visible && chartBox()) setVisible(true);
      });
      global.addEventListener('zolt:chart-ready', again);
      global.addEventListener('resize', () => { if (isVisible()) again(); });
      if (geometry().visible) setTimeout(again, 0);
    }
    ZOLT.whenParsed(init);

    return Object.freeze({ toggle, setVisible, isVisible, refresh, getRows });
  });
})(typeof self !== 'undefined' ? self : globalThis);
