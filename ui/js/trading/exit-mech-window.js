// ui/js/trading/exit-mech-window.js: ZOLT.exitMechWindow, the floating window (#exitMech) that edits
// the exit engine's rules, and the toolbar exit button's badge and title. It holds no rule logic:
// every change goes through ZOLT.exitMech, which checks, stores and logs it.
(function (root) {
  'use strict';
  root.ZOLT.define('exitMechWindow', ['exitMech', 'exitMechLogic', 'drag', 'chart'], (ZOLT, global) => {
    const POS_KEY = 'zolt_exit_mech_pos';
    const TABS = Object.freeze([
      { name: '金额出场', rules: ['oneLossOn', 'oneProfitOn', 'allLossOn', 'allProfitOn'] },
      { name: '进场SLTP', rules: ['slOn', 'tpOn'] },
      { name: '盈利保护', rules: ['guardOn'] },
      { name: '独立追踪', rules: ['trailOneOn'] },
      { name: '合计追踪', rules: ['trailSumOn'] },
    ]);
    const LABELS = Object.freeze({
      oneLossAmt: '浮亏金额', oneProfitAmt: '浮盈金额', allLossAmt: '合计浮亏', allProfitAmt: '合计浮盈',
      slPts: 'SL 点数', tpPts: 'TP 点数', guardStart: '启动点数', guardProtect: '保护点数',
      trailOneStart: '启动点数', trailOneDist: '追踪距离', trailSumStart: '启动平均点数', trailSumDist: '回撤距离',
    });
    const TITLE_IDLE = '订单条件出场机制（金额出场 / 进场SLTP / 盈利保护 / 追踪出场）';
    const titleOn = (n) => `订单条件出场机制（已启用 ${n} 项条件）`;

    const doc = () => global.document;
    const L = () => ZOLT.exitMechLogic;
    let win = null;
    let tab = 0;

    function el(tag, cls, text) {
      const e = doc().createElement(tag);
      if (cls) e.className = cls;
      if (text !== undefined) e.textContent = text;
      return e;
    }

    function build() {
      const w = el('div', 'exit-mech');
      w.id = 'exitMech';
      w.hidden = true;
      const head = el('div', 'exit-mech-head');
      head.append(el('span', 'exit-mech-title', '订单条件出场机制'), el('span', 'exit-mech-symbol'), el('span', 'exit-mech-status'));
      const x = el('button', 'exit-mech-close', '✕');
      x.type = 'button';
      x.title = '关闭';
      x.addEventListener('click', close);
      head.append(x);
      const tabs = el('div', 'exit-mech-tabs');
      TABS.forEach((t, i) => {
        const b = el('button', 'exit-mech-tab', t.name);
        b.type = 'button';
        b.dataset.tab = String(i);
        b.addEventListener('click', () => { tab = i; paint(); });
        tabs.append(b);
      });
      const body = el('div', 'exit-mech-body');
      for (const [i, t] of TABS.entries()) {
        const page = el('div', 'exit-mech-page');
        page.dataset.page = String(i);
        for (const onKey of t.rules) page.append(ruleRow(L().RULES.find((r) => r.on === onKey)));
        body.append(page);
      }
      w.append(head, tabs, body);
      w.addEventListener('keydown', (e) => { if (e.key === 'Escape') { e.stopPropagation(); close(); } });
      bindDrag(w, head);
      doc().body.append(w);
      return w;
    }

    function ruleRow(rule) {
      const row = el('div', 'exit-mech-rule');
      row.dataset.rule = rule.on;
      const sw = el('label', 'exit-mech-switch');
      const box = el('input');
      box.type = 'checkbox';
      box.dataset.key = rule.on;
      box.addEventListener('change', () => { ZOLT.exitMech.setSwitch(rule.on, box.checked); paint(); });
      sw.append(box, el('span', 'exit-mech-rule-name', rule.name));
      row.append(sw);
      for (const [key, step] of rule.fields) {
        const f = el('div', 'exit-mech-field');
        const input = el('input', 'exit-mech-num');
        input.type = 'text';
        input.inputMode = 'decimal';
        input.dataset.key = key;
        // A refused entry shows the stored value again.
        const commit = (raw) => { ZOLT.exitMech.setValue(key, raw); input.value = String(ZOLT.exitMech.getRules()[key]); paint(); };
        input.addEventListener('change', () => commit(input.value));
        input.addEventListener('keydown', (e) => { if (e.key === 'Enter') commit(input.value); });
        const stepper = (sign, text) => {
          const b = el('button', 'exit-mech-step', text);
          b.type = 'button';
          b.dataset.step = `${key}:${sign}`;
          b.addEventListener('click', () => commit(String(Math.max(0, Number(ZOLT.exitMech.getRules()[key]) + sign * step))));
          return b;
        };
        f.append(el('span', 'exit-mech-label', LABELS[key] || key), stepper(-1, '−'), input, stepper(1, '+'));
        row.append(f);
      }
      return row;
    }

    function bindDrag(w, head) {
      head.addEventListener('pointerdown', (e) => {
        if (e.button !== 0 || e.target.closest('button, input')) return;
        const start = ZOLT.drag.pinAtVisualPos(w);
        const x0 = e.clientX, y0 = e.clientY;
        const z = ZOLT.drag.readZoom(w) || 1;
        const move = (ev) => {
          const p = ZOLT.drag.clampStylePos(w, start.left + (ev.clientX - x0) / z, start.top + (ev.clientY - y0) / z, 4);
          w.style.left = `${p.left}px`; w.style.top = `${p.top}px`;
        };
        const up = () => {
          global.removeEventListener('pointermove', move); global.removeEventListener('pointerup', up);
          ZOLT.attempt('exitMech', 'pos', () => global.localStorage.setItem(POS_KEY, JSON.stringify({ left: parseFloat(w.style.left) || 0, top: parseFloat(w.style.top) || 0, v: 2 })));
        };
        global.addEventListener('pointermove', move);
        global.addEventListener('pointerup', up);
      });
    }

    function restorePos(w) {
      let p = null;
      try { p = JSON.parse(global.localStorage.getItem(POS_KEY) || 'null'); } catch (e) { p = null; }
      if (!p || p.v !== 2 || !Number.isFinite(p.left) || !Number.isFinite(p.top)) return;
      const c = ZOLT.drag.clampStylePos(w, p.left, p.top, 4);
      Object.assign(w.style, { left: `${c.left}px`, top: `${c.top}px`, right: 'auto', bottom: 'auto', transform: 'none' });
    }

    // ---- painting: the toolbar badge always, the window when it exists

    function paintButton(n) {
      const d = doc();
      const btn = d && d.querySelector('[data-tool="exit-mech"]');
      if (!btn) return;
      let badge = btn.querySelector('.exit-mech-badge');
      if (!badge) { badge = el('span', 'exit-mech-badge'); btn.append(badge); }
      badge.textContent = String(n);
      badge.hidden = n === 0;
      btn.title = n > 0 ? titleOn(n) : TITLE_IDLE;
    }

    function paint() {
      if (!doc() || !doc().body) return;
      const n = ZOLT.exitMech.rulesOnCount();
      paintButton(n);
      if (!win || win.hidden) return;
      const rules = ZOLT.exitMech.getRules();
      win.querySelector('.exit-mech-symbol').textContent = String(ZOLT.chart.getSymbol() || '');
      const status = win.querySelector('.exit-mech-status');
      status.textContent = n > 0 ? 'ARMED' : 'IDLE';
      status.classList.toggle('is-armed', n > 0);
      for (const b of win.querySelectorAll('.exit-mech-tab')) b.classList.toggle('is-active', Number(b.dataset.tab) === tab);
      for (const p of win.querySelectorAll('.exit-mech-page')) p.hidden = Number(p.dataset.page) !== tab;
      for (const row of win.querySelectorAll('.exit-mech-rule')) {
        const on = rules[row.dataset.rule] === true;
        row.querySelector('input[type="checkbox"]').checked = on;
        row.classList.toggle('is-on', on);
        for (const input of row.querySelectorAll('.exit-mech-num')) {
          // Not while the trader is typing in it: evaluations repaint several times a second.
          if (doc().activeElement !== input) input.value = String(rules[input.dataset.key]);
          input.disabled = !on;
        }
        for (const b of row.querySelectorAll('.exit-mech-step')) b.disabled = !on;
      }
    }

    function open() {
      if (!win) { win = build(); restorePos(win); }
      win.hidden = false;
      paint();
      return true;
    }
    function close() { if (win) win.hidden = true; return false; }
    const isOpen = () => !!win && !win.hidden;
    const toggle = () => (isOpen() ? close() : open());

    // Escape closes the window unless the trader is typing in some other field.
    ZOLT.whenParsed(() => {
      global.addEventListener('keydown', (e) => {
        if (e.key !== 'Escape' || !isOpen()) return;
        const t = e.target;
        if (t && t.closest && !t.closest('#exitMech') && (t.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(t.tagName || ''))) return;
        close();
      });
      paint();
    });

    return Object.freeze({ open, close, toggle, isOpen, paint });
  });
})(typeof self !== 'undefined' ? self : globalThis);
