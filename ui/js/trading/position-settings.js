// ui/js/trading/position-settings.js: ZOLT.positionSettings, the "持仓设置" dialog of the chart's
// position lines. Built once on first open; every change applies at once through the lines'
// setters, which store it.
(function (root) {
  'use strict';
  root.ZOLT.define('positionSettings', ['positionLines', 'modal'], (ZOLT, global) => {
    const MODAL_ID = 'positionSettingsModal';
    const SWITCHES = Object.freeze([
      { key: 'enabled', label: '持仓线（开仓价、止损、止盈）', read: 'isEnabled', write: 'setEnabled' },
      { key: 'showLabel', label: '左侧持仓标签', read: 'isShowLabel', write: 'setShowLabel' },
      { key: 'costEnabled', label: '成本线', read: 'isCostEnabled', write: 'setCostEnabled' },
      { key: 'pendEnabled', label: '挂单线', read: 'isPendEnabled', write: 'setPendEnabled' },
    ]);
    const COLORS = Object.freeze([
      { key: 'buyColor', label: '多单开仓线', read: 'getBuyColor', write: 'setBuyColor' },
      { key: 'sellColor', label: '空单开仓线', read: 'getSellColor', write: 'setSellColor' },
      { key: 'costBuyColor', label: '多单成本线', read: 'getCostBuyColor', write: 'setCostBuyColor' },
      { key: 'costSellColor', label: '空单成本线', read: 'getCostSellColor', write: 'setCostSellColor' },
      { key: 'pendBuyColor', label: '买入挂单', read: 'getPendBuyColor', write: 'setPendBuyColor' },
      { key: 'pendSellColor', label: '卖出挂单', read: 'getPendSellColor', write: 'setPendSellColor' },
    ]);

    const doc = () => global.document || null;
    const lines = () => ZOLT.positionLines;
    let built = null;

    function el(tag, cls, text) {
      const node = doc().createElement(tag);
      if (cls) node.className = cls;
      if (text !== undefined) node.textContent = text;
      return node;
    }

    const overlay = () => ZOLT.modal.ensureOverlay(MODAL_ID);

    function build() {
      if (built) return built;
      const m = overlay();
      if (!m) return null;
      const card = el('div', 'modal-card pos-settings-card');
      card.setAttribute('role', 'document');
      const head = el('div', 'pos-settings-head');
      const title = el('h2', 'pos-settings-title', '持仓设置');
      title.id = 'positionSettingsTitle';
      m.setAttribute('aria-labelledby', title.id);
      const x = el('button', 'pos-settings-x', '×');
      x.type = 'button';
      x.dataset.posSettingsClose = '';
      x.setAttribute('aria-label', '关闭');
      head.append(title, x);

      const body = el('div', 'pos-settings-body');
      const inputs = {};
      for (const s of SWITCHES) {
        const row = el('label', 'pos-settings-row');
        const box = el('input');
        box.type = 'checkbox';
        box.dataset.setting = s.key;
        box.addEventListener('change', () => { lines()[s.write](box.checked); syncUi(); });
        row.append(el('span', 'pos-settings-label', s.label), box);
        body.appendChild(row);
        inputs[s.key] = box;
      }
      const grid = el('div', 'pos-settings-colors');
      for (const c of COLORS) {
        const row = el('label', 'pos-settings-row');
        const pick = el('input');
        pick.type = 'color';
        pick.dataset.setting = c.key;
        pick.addEventListener('input', () => lines()[c.write](pick.value));
        row.append(el('span', 'pos-settings-label', c.label), pick);
        grid.appendChild(row);
        inputs[c.key] = pick;
      }
      body.appendChild(grid);

      const foot = el('div', 'pos-settings-foot');
      const closeBtn = el('button', 'pos-settings-btn', '关闭');
      closeBtn.type = 'button';
      closeBtn.dataset.posSettingsClose = '';
      const done = el('button', 'pos-settings-btn is-primary', '完成');
      done.type = 'button';
      done.dataset.posSettingsClose = '';
      foot.append(closeBtn, done);

      card.append(head, body, foot);
      m.appendChild(card);
      m.addEventListener('click', (ev) => {
        if (ev.target === m || (ev.target.closest && ev.target.closest('[data-pos-settings-close]'))) close();
      });
      doc().addEventListener('keydown', (ev) => { if (ev.key === 'Escape' && isOpen()) close(); });
      built = { overlay: m, inputs };
      return built;
    }

    const isOpen = () => !!built && !built.overlay.hidden;

    function syncUi() {
      if (!built) return;
      const api = lines();
      for (const s of SWITCHES) built.inputs[s.key].checked = !!api[s.read]();
      for (const c of COLORS) built.inputs[c.key].value = api[c.read]();
    }

    function open() {
      const b = build();
      if (!b) return false;
      syncUi();
      ZOLT.modal.show(b.overlay);
      return true;
    }

    function close() {
      if (built) ZOLT.modal.hide(built.overlay);
    }

    return Object.freeze({ open, close, syncUi, isOpen });
  });
})(typeof self !== 'undefined' ? self : globalThis);
