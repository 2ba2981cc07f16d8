// ui/js/indicators/ind-list.js: ZOLT.indList, the dialog that lists everything loaded on the current chart
// window (classic instances and single keys, module layers that are on) with edit, show/hide and
// remove actions. It keeps no state: every row is read from, and every action goes to, the modules.
(function (root) {
  'use strict';
  root.ZOLT.define('indList', ['indListLogic', 'modal'], (ZOLT, global) => {
    const OVERLAY_ID = 'indListOverlay';
    const EDGE = 8;

    const L = () => ZOLT.indListLogic;
    const attempt = (label, fn) => ZOLT.attempt('ind-list', label, fn);
    const doc = () => global.document || null;
    const byId = (id) => doc()?.getElementById(id) || null;
    // Modules that may be absent (a pop-out, a trimmed document) are looked up when used.
    const member = (name) => ZOLT[name] || null;
    const call = (name, fn, ...args) => {
      const m = member(name);
      return m && typeof m[fn] === 'function' ? attempt(`${name}.${fn}`, () => m[fn](...args)) : undefined;
    };

    function el(tag, cls, text) {
      const n = doc().createElement(tag);
      if (cls) n.className = cls;
      if (text !== undefined) n.textContent = String(text);
      return n;
    }
    function button(text, act, title, cls = 'ind-list-icon') {
      const b = el('button', cls, text);
      b.type = 'button';
      b.dataset.act = act;
      if (title) b.title = title;
      return b;
    }

    // ---- reading the modules

    function classicData() {
      const m = member('classicIndicators');
      if (!m) return {};
      return {
        labels: m.labels || {},
        instances: attempt('instances', () => m.getInstances()) || [],
        active: attempt('active', () => m.getActive()) || {},
        params: (k) => attempt('params', () => m.getParams(k)) || {},
      };
    }
    const moduleOn = (e) => !!call(e.module, e.get, ...(e.arg ? [e.arg] : []));

    // ---- the dialog

    function ensure() {
      let o = byId(OVERLAY_ID);
      if (o) return o;
      const d = doc();
      if (!d || !d.body) return null;
      o = el('div', 'modal-overlay ind-list-overlay');
      o.id = OVERLAY_ID;
      o.hidden = true;
      o.setAttribute('role', 'dialog');
      o.setAttribute('aria-label', '技术指标列表');
      const card = el('div', 'modal-card ind-list-card');
      const head = el('div', 'ind-list-head');
      head.append(el('h2', 'ind-list-title', '技术指标列表'), el('span', 'ind-list-note', '当前窗口'), button('✕', 'close', '关闭', 'ind-list-x'));
      const body = el('div', 'ind-list-body');
      const foot = el('div', 'ind-list-foot');
      foot.append(el('span', 'ind-list-count'), el('span', 'ind-list-hint', '⚙ 编辑 · 👁 显隐 · ✕ 删除'), button('完成', 'close', null, 'ind-list-done'));
      card.append(head, body, foot);
      o.appendChild(card);
      d.body.appendChild(o);
      card.addEventListener('click', onClick);
      head.addEventListener('pointerdown', startDrag);
      return o;
    }

    function group(title, count) {
      const g = el('div', 'ind-list-group');
      const h = el('div', 'ind-list-group-head');
      h.append(el('span', 'ind-list-group-title', title), el('span', 'ind-list-group-count', String(count)));
      g.appendChild(h);
      return g;
    }

    function row(r) {
      const n = el('div', `ind-list-row is-${r.kind}${r.kind === 'instance' && !r.on ? ' is-hidden' : ''}`);
      n.dataset.kind = r.kind;
      n.dataset.key = r.key;
      if (r.id) n.dataset.inst = r.id;
      const mark = r.kind === 'module' ? '◆' : r.kind === 'single' ? '•' : '';
      if (mark) n.appendChild(el('span', 'ind-list-mark', mark));
      n.appendChild(el('span', 'ind-list-name', r.text));
      if (r.summary) n.appendChild(el('span', 'ind-list-sum', r.summary));
      const acts = el('span', 'ind-list-acts');
      if (r.kind === 'instance') acts.appendChild(button(r.on ? '◉' : '○', 'eye', r.on ? '隐藏（保留配置）' : '显示'));
      if (r.kind === 'module') acts.appendChild(button('✕', 'module-off', '点击关闭'));
      else acts.append(button('⚙', 'edit', '参数 / 线样式'), button('✕', 'delete', '删除此实例'));
      n.appendChild(acts);
      return n;
    }

    function render() {
      const o = ensure();
      if (!o) return null;
      const body = o.querySelector('.ind-list-body');
      const classic = L().classicRows(classicData());
      const modules = L().moduleRows(moduleOn);
      body.replaceChildren();
      if (!classic.length && !modules.length) {
        body.appendChild(el('div', 'ind-list-empty', '当前窗口未加载任何指标'));
      } else {
        if (classic.length) {
          const g = group('经典指标', classic.length);
          classic.forEach((r) => g.appendChild(row(r)));
          body.appendChild(g);
        }
        if (modules.length) {
          const g = group('模块指标', modules.length);
          modules.forEach((r) => g.appendChild(row(r)));
          body.appendChild(g);
        }
      }
      o.querySelector('.ind-list-count').textContent = L().footer(classic.length, modules.length);
      return { classic: classic.length, modules: modules.length };
    }

    // ---- actions

    function onClick(e) {
      const b = e.target && e.target.closest ? e.target.closest('[data-act]') : null;
      if (!b) return;
      const act = b.dataset.act;
      if (act === 'close') { close(); return; }
      const r = b.closest('.ind-list-row');
      if (!r) return;
      const key = r.dataset.key, id = r.dataset.inst || null;
      if (act === 'eye' && id) {
        const inst = (classicData().instances || []).find((i) => i.id === id);
        if (inst) call('classicIndicators', 'setInstanceOn', id, inst.on === false);
        render();
      } else if (act === 'edit') {
        close();
        if (id) call('classicIndicators', 'openSettings', key, id);
        else call('classicIndicators', 'openSettings', key);
      } else if (act === 'delete') {
        if (id) call('classicIndicators', 'removeInstance', id);
        else call('classicIndicators', 'set', key, false);
        render();
      } else if (act === 'module-off') {
        switchOff(key);
        render();
      }
    }

    function switchOff(key) {
      const e = L().entryOf(key);
      if (!e) return;
      if (e.off.set) call(e.module, e.off.fn, e.arg, false);
      else if (moduleOn(e)) call(e.module, e.off.fn);
    }

    // ---- dragging by the header

    function startDrag(ev) {
      if (ev.button !== 0) return;
      if (ev.target && ev.target.closest && ev.target.closest('button, input, select, textarea')) return;
      const card = ev.currentTarget.closest('.ind-list-card');
      if (!card) return;
      ev.preventDefault();
      const drag = member('drag');
      const start = drag ? drag.pinAtVisualPos(card) : pinPlain(card);
      const zoom = drag ? drag.readZoom(card) : 1;
      const x0 = ev.clientX, y0 = ev.clientY;
      const move = (e) => {
        const left = start.left + (e.clientX - x0) / zoom, top = start.top + (e.clientY - y0) / zoom;
        const p = drag ? drag.clampStylePos(card, left, top, EDGE) : clampPlain(left, top);
        card.style.left = `${p.left}px`;
        card.style.top = `${p.top}px`;
      };
      const up = () => {
        global.removeEventListener('pointermove', move);
        global.removeEventListener('pointerup', up);
        global.removeEventListener('pointercancel', up);
      };
      global.addEventListener('pointermove', move);
      global.addEventListener('pointerup', up);
      global.addEventListener('pointercancel', up);
    }

    // Without the drag utility the card is fixed where it is seen and kept on screen.
    function pinPlain(card) {
      const r = card.getBoundingClientRect();
      card.style.left = `${r.left}px`;
      card.style.top = `${r.top}px`;
      card.style.transform = 'none';
      return { left: r.left, top: r.top };
    }
    function clampPlain(left, top) {
      return {
        left: Math.min(Math.max(EDGE, global.innerWidth - 80), Math.max(EDGE, left)),
        top: Math.min(Math.max(EDGE, global.innerHeight - 48), Math.max(EDGE, top)),
      };
    }

    // ---- open and close

    function isOpen() {
      const o = byId(OVERLAY_ID);
      return !!o && ZOLT.modal.isVisible(o);
    }

    function open() {
      const o = ensure();
      if (!o) return false;
      render();
      ZOLT.modal.show(o);
      return true;
    }

    function close() {
      const o = byId(OVERLAY_ID);
      if (o) ZOLT.modal.hide(o);
    }

    function refresh() {
      if (byId(OVERLAY_ID)) render();
    }

    ZOLT.whenParsed(() => {
      doc().addEventListener('keydown', (e) => {
        if (e.key === 'Escape' && isOpen()) { e.stopPropagation(); close(); }
      });
    });

    return Object.freeze({ open, close, refresh, isOpen });
  });
})(typeof self !== 'undefined' ? self : globalThis);
