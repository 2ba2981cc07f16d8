// ui/js/chart/chart-settings.js: ZOLT.chartSettings, the chart style dialog (#chartStyleModal, built on
// first use): the quick presets, a colour picker per style field, the grid and quote-board switches
// and the reset. Every change goes through the chart cell's applyChartStyle at once.
(function (root) {
  'use strict';
  root.ZOLT.define('chartSettings', ['chartSettingsLogic', 'chart', 'modal'], (ZOLT, global) => {
    const S = () => ZOLT.chartSettingsLogic;
    const MODAL_ID = 'chartStyleModal';
    const TEXT = Object.freeze({
      title: '图表设置', subtitle: 'K线颜色 · 背景 · 网格 · 开盘价虚线 · 坐标轴',
      presets: '快捷预设', colors: '配色方案', display: '显示', grid: '背景网格线', quote: 'ASK/BID 报价板',
      reset: '恢复默认', done: '完成', close: '关闭',
    });

    const doc = () => global.document || null;
    const attempt = (label, fn) => ZOLT.attempt('chart-settings', label, fn);
    let built = null;

    function el(tag, cls, text) {
      const n = doc().createElement(tag);
      if (cls) n.className = cls;
      if (text !== undefined) n.textContent = text;
      return n;
    }

    const style = () => attempt('style', () => ZOLT.chart.getChartStyle()) || {};
    const applyStyle = (fields) => { attempt('apply', () => ZOLT.chart.applyChartStyle(fields)); syncUi(); };

    const overlay = () => ZOLT.modal.ensureOverlay(MODAL_ID);

    function section(title) {
      const s = el('section', 'chart-style-section');
      s.appendChild(el('h3', 'chart-style-section-title', title));
      return s;
    }

    function switchRow(label, onChange) {
      const row = el('label', 'chart-style-switch');
      const box = el('input');
      box.type = 'checkbox';
      box.addEventListener('change', () => onChange(box.checked));
      row.append(el('span', 'chart-style-switch-label', label), box);
      return { row, box };
    }

    function build() {
      if (built) return built;
      const m = overlay();
      const card = el('div', 'modal-card chart-style-card');
      card.setAttribute('role', 'document');
      const head = el('div', 'chart-style-head');
      const titles = el('div', 'chart-style-titles');
      const title = el('h2', 'chart-style-title', TEXT.title);
      title.id = 'chartStyleTitle';
      m.setAttribute('aria-labelledby', title.id);
      titles.append(title, el('div', 'chart-style-subtitle', TEXT.subtitle));
      const x = el('button', 'chart-style-x', '×');
      x.type = 'button';
      x.setAttribute('aria-label', TEXT.close);
      x.dataset.styleClose = '';
      head.append(titles, x);

      const presets = section(TEXT.presets);
      const grid = el('div', 'chart-style-presets');
      for (const p of S().PRESETS) {
        const b = el('button', 'chart-style-preset');
        b.type = 'button';
        b.dataset.preset = p.key;
        b.title = p.name;
        const preview = el('span', 'chart-style-preview');
        preview.style.background = p.bg;
        const upBar = el('i', 'chart-style-preview-bar');
        upBar.style.background = p.up;
        const downBar = el('i', 'chart-style-preview-bar');
        downBar.style.background = p.down;
        preview.append(upBar, downBar);
        b.append(preview, el('span', 'chart-style-preset-name', p.name));
        b.addEventListener('click', () => applyStyle(S().presetFields(p.key)));
        grid.appendChild(b);
      }
      presets.appendChild(grid);

      const colors = section(TEXT.colors);
      const pickers = {};
      const list = el('div', 'chart-style-colors');
      for (const f of S().COLOR_FIELDS) {
        const row = el('label', 'chart-style-color');
        const pick = el('input');
        pick.type = 'color';
        pick.dataset.field = f.key;
        const hex = el('span', 'chart-style-hex');
        pick.addEventListener('input', () => { hex.textContent = pick.value; applyStyle({ [f.key]: pick.value }); });
        row.append(el('span', 'chart-style-color-label', f.label), pick, hex);
        list.appendChild(row);
        pickers[f.key] = { pick, hex };
      }
      colors.appendChild(list);

      const display = section(TEXT.display);
      const gridSwitch = switchRow(TEXT.grid, (on) => applyStyle({ gridVisible: on }));
      const quoteSwitch = switchRow(TEXT.quote, (on) => { attempt('quote', () => ZOLT.chart.setQuoteBoardVisible(on)); syncUi(); });
      display.append(gridSwitch.row, quoteSwitch.row);

      const foot = el('div', 'chart-style-foot');
      const reset = el('button', 'chart-style-btn', TEXT.reset);
      reset.type = 'button';
      reset.addEventListener('click', () => { attempt('reset', () => ZOLT.chart.resetChartStyle()); syncUi(); });
      const done = el('button', 'chart-style-btn is-primary', TEXT.done);
      done.type = 'button';
      done.dataset.styleClose = '';
      foot.append(reset, done);

      const body = el('div', 'chart-style-body');
      body.append(presets, colors, display);
      card.append(head, body, foot);
      m.appendChild(card);
      m.addEventListener('click', (ev) => {
        if (ev.target === m || (ev.target.closest && ev.target.closest('[data-style-close]'))) close();
      });
      doc().addEventListener('keydown', (ev) => { if (ev.key === 'Escape' && isOpen()) close(); });
      built = { overlay: m, pickers, grid: gridSwitch.box, quote: quoteSwitch.box };
      return built;
    }

    function syncUi() {
      if (!built) return;
      const st = style();
      for (const f of S().COLOR_FIELDS) {
        const v = S().pickerValue(st[f.key]);
        built.pickers[f.key].pick.value = v;
        built.pickers[f.key].hex.textContent = v;
      }
      built.grid.checked = st.gridVisible !== false;
      built.quote.checked = attempt('quote', () => ZOLT.chart.isQuoteBoardVisible()) !== false;
    }

    const isOpen = () => !!built && !built.overlay.hidden;

    function open() {
      if (!doc()) return false;
      const b = build();
      syncUi();
      ZOLT.modal.show(b.overlay);
      return true;
    }
    function close() { if (built) ZOLT.modal.hide(built.overlay); }

    return Object.freeze({ open, close, isOpen });
  });
})(typeof self !== 'undefined' ? self : globalThis);
