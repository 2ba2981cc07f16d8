// ui/js/indicators/classic-manager.js: ZOLT.classicIndicators, the chart's classic indicators: which
// are loaded with which parameters and line styles, in how many copies, their storage (one key for
// the program plus a snapshot per chart window), the parameter/style dialog, the instance manager,
// and the build that computes them through the indicator worker and draws them.
(function (root) {
  'use strict';
  root.ZOLT.define('classicIndicators',
    ['classicManagerLogic', 'indicatorWorker', 'classicRender', 'chart', 'windowScope', 'modal'], (ZOLT, global) => {
      const START_DELAY_MS = 400;
      const FOCUS_DELAY_MS = 30;
      const LIVE_EVERY_MS = 2500;
      const BUILD_TRACE = 20;
      const PARAMS_ID = 'indParamsOverlay';
      const INSTMGR_ID = 'instMgrOverlay';

      const L = () => ZOLT.classicManagerLogic;
      const doc = () => global.document || null;
      const storage = () => { try { return global.localStorage || null; } catch (e) { return null; } };
      const attempt = (label, fn) => ZOLT.attempt('classic-indicators', label, fn);
      const toast = (text) => ZOLT.chart.showToast(text);
      const label = (key) => L().LABELS[key] || key;
      // Modules built later (the session layer): used when present.
      const later = (name) => ZOLT[name] || null;

      let state = null;
      const ensure = () => (state || (state = load()));

      // ---- storage

      function load() {
        const s = storage();
        let text = null;
        let legacy = null;
        try { text = s ? s.getItem(L().STORE_KEY) : null; legacy = s ? s.getItem(L().LEGACY_KEY) : null; } catch (e) { /* defaults */ }
        return L().loadState(text, legacy);
      }

      let warnedFull = false;
      function save() {
        const s = storage();
        try {
          s?.setItem(L().STORE_KEY, JSON.stringify(L().copyState(ensure())));
        } catch (e) {
          // Full or denied: the set still holds for this page; said once.
          if (!warnedFull) { warnedFull = true; console.warn('[classic-indicators] set not stored', e && e.message ? e.message : e); }
        }
        attempt('window scope', () => ZOLT.windowScope.touch());
      }

      // ---- builds

      // The state handed to the drawing: switches, templates and instances (copies).
      const renderState = () => {
        const c = L().copyState(ensure());
        return { active: c.active, params: c.params, instances: c.instances };
      };

      const gate = new (L().LiveGate)(LIVE_EVERY_MS);
      const perf = { builds: 0, trace: [] };
      let liveTimer = null;
      let builtFor = null;       // the chart object of the last build
      let buildSeq = 0;
      let bound = false;

      // A refresh from the chart: while only the forming bar changes, at most one build per 2.5 s.
      function refresh() {
        ensure();
        bindOnce();
        // A recreated chart holds none of the drawings: it is drawn at once.
        const chart = ZOLT.chart.getChart();
        if (chart !== builtFor) gate.reset();
        const bars = ZOLT.chart.getCandles();
        const d = gate.decide(Date.now(), bars);
        if (d.run) { rebuild(); return; }
        if (!liveTimer) liveTimer = global.setTimeout(() => { liveTimer = null; rebuild(); }, d.waitMs);
      }

      // A build now (a change of the set, or new data).
      function rebuild() {
        if (liveTimer) { global.clearTimeout(liveTimer); liveTimer = null; }
        return attempt('build', () => runBuild());
      }

      async function runBuild() {
        const seq = ++buildSeq;
        const bars = ZOLT.chart.getCandles();
        const volumes = ZOLT.chart.getVolumes();
        const at = Date.now();
        builtFor = ZOLT.chart.getChart();
        gate.ran(at, bars);
        const view = renderState();
        const worker = ZOLT.indicatorWorker;
        const plan = worker.planTasks(view);
        const go = await worker.prepareBuild(bars, volumes, plan);
        if (!go || seq !== buildSeq) return false;
        ZOLT.classicRender.build({ state: view, core: worker.makeCachedCore(), inputs: worker.buildInputs() });
        perf.builds += 1;
        const last = bars.length ? bars[bars.length - 1] : null;
        perf.trace.push({ at, bars: bars.length, lastTime: last ? last.time : 0, close: last ? last.close : 0 });
        if (perf.trace.length > BUILD_TRACE) perf.trace.shift();
        syncMenu();
        return true;
      }

      function bindOnce() {
        if (bound) return;
        bound = true;
        ZOLT.classicRender.bind();
      }

      function draw() { ZOLT.classicRender.redrawOverlay(); }

      // Each classic entry of the chart's indicator menu shows whether its key is on.
      function syncMenu() {
        const on = Object.fromEntries(L().KEYS.map((k) => [k, isOn(k)]));
        const d = doc();
        if (d) {
          for (const el of d.querySelectorAll('[data-ind-key]')) {
            const key = el.getAttribute('data-ind-key');
            if (Object.prototype.hasOwnProperty.call(on, key)) el.classList.toggle('active', on[key]);
          }
        }
        global.dispatchEvent(new CustomEvent('zolt:classic-indicators-changed', { detail: { on } }));
      }

      // Every change: stored, the window scope told, drawn.
      function changed() {
        save();
        rebuild();
      }

      // ---- switches and instances

      const isOn = (key) => L().isOn(ensure(), key);

      function set(key, on) {
        const s = ensure();
        if (!L().SWITCH_KEYS.includes(key)) return false;
        // The session bands are drawn by the session layer; this switch stays off.
        if (key === 'SESSION') return false;
        s.active[key] = on === true;
        changed();
        return s.active[key];
      }

      function flip(key) {
        if (key === 'SESSION') return menuClick(key);
        const next = set(key, !isOn(key));
        toast((next ? '已加载 ' : '已移除 ') + label(key));
        return next;
      }

      function menuClick(key) {
        const s = ensure();
        if (!L().isKey(key)) return false;
        if (key === 'SESSION') {
          const sessions = later('sessions');
          return sessions && typeof sessions.toggle === 'function' ? sessions.toggle() : false;
        }
        if (L().isMulti(key)) {
          if (s.instances.some((i) => i.key === key)) openInstMgr(key);
          else openSettings(key);
          return true;
        }
        if (L().fieldsOf(key).length) { openSettings(key); return true; }
        return flip(key);
      }

      function toggle(key) {
        if (L().isMulti(key)) return menuClick(key);
        if (L().BATCH1.includes(key)) { openSettings(key); return true; }
        return L().isKey(key) ? flip(key) : false;
      }

      function removeInstance(id) {
        const s = ensure();
        const i = s.instances.findIndex((x) => x.id === id);
        if (i < 0) return false;
        const inst = s.instances[i];
        s.instances.splice(i, 1);
        attempt('remove group', () => ZOLT.classicRender.removeGroup(id));
        changed();
        toast(`已移除 ${label(inst.key)} ${inst.key} #${L().seqOf(inst.key, id) || id}`);
        if (isVisible(INSTMGR_ID)) renderInstMgr();
        return true;
      }

      // Shows or hides an instance as the instance manager's eye does (kept, saved, redrawn);
      // the new visibility, or null for an unknown id.
      function setInstanceOn(id, on) {
        const inst = ensure().instances.find((x) => x.id === id);
        if (!inst) return null;
        inst.on = !!on;
        changed();
        if (isVisible(INSTMGR_ID)) renderInstMgr();
        return inst.on;
      }

      // ---- dialogs

      const byId = (id) => doc()?.getElementById(id) || null;
      const isVisible = (id) => { const el = byId(id); return !!el && ZOLT.modal.isVisible(el); };

      function el(tag, cls, text) {
        const node = doc().createElement(tag);
        if (cls) node.className = cls;
        if (text !== undefined) node.textContent = text;
        return node;
      }
      function button(text, act, cls = 'ind-btn') {
        const b = el('button', cls, text);
        b.type = 'button';
        b.setAttribute('data-act', act);
        return b;
      }

      function overlay(id, cardClass) {
        let m = byId(id);
        if (m) return m;
        m = el('div', 'modal-overlay ind-overlay');
        m.id = id;
        m.hidden = true;
        m.setAttribute('role', 'dialog');
        m.setAttribute('aria-modal', 'true');
        m.setAttribute('aria-hidden', 'true');
        const card = el('div', `modal-card ${cardClass}`);
        card.setAttribute('role', 'document');
        m.appendChild(card);
        doc().body.appendChild(m);
        return m;
      }

      let editing = null;        // {key, id (or null)} while the parameter dialog is open

      function openSettings(key, id) {
        const s = ensure();
        if (!L().isKey(key)) return false;
        if (!L().hasSettings(key)) return flip(key);
        const inst = id ? s.instances.find((i) => i.id === id && i.key === key) : null;
        if (id && !inst) return false;
        if (!doc()) return false;
        closeInstMgr();
        editing = { key, id: inst ? inst.id : null };
        const m = overlay(PARAMS_ID, 'ind-params-card');
        const card = m.firstChild;
        card.replaceChildren();

        const head = el('div', 'ind-head');
        const title = el('h2', 'ind-title', L().dialogTitle(key, s.instances, editing.id));
        head.append(title, button('×', 'close', 'ind-x'));
        card.appendChild(head);

        const body = el('div', 'ind-body');
        const values = inst ? L().repairParams(key, inst.params) : getParams(key);
        for (const f of L().fieldsOf(key)) {
          const row = el('label', 'ind-field');
          row.appendChild(el('span', 'ind-field-label', f.label));
          let input;
          if (f.type === 'select') {
            input = el('select', 'ind-input');
            for (const [v, text] of f.options) {
              const o = el('option', '', text);
              o.value = v;
              input.appendChild(o);
            }
          } else {
            input = el('input', 'ind-input');
            input.type = 'number';
            input.min = String(f.min);
            input.max = String(f.max);
            input.step = String(f.step);
          }
          input.value = String(values[f.id]);
          input.setAttribute('data-field', f.id);
          row.appendChild(input);
          if (f.hint) row.appendChild(el('span', 'ind-hint', f.hint));
          body.appendChild(row);
        }
        const lines = L().linesOf(key);
        if (lines.length) {
          body.appendChild(el('h3', 'ind-styles-title', '线型样式'));
          const styles = inst ? inst.styles || {} : {};
          for (const l of lines) {
            const row = el('div', 'ind-style');
            row.setAttribute('data-line', l.id);
            row.appendChild(el('span', 'ind-field-label', l.label));
            const color = el('input', 'ind-color');
            color.type = 'color';
            color.value = styles[l.id]?.color || l.color;
            color.setAttribute('data-part', 'color');
            const width = el('select', 'ind-width');
            for (let w = 1; w <= 4; w++) { const o = el('option', '', String(w)); o.value = String(w); width.appendChild(o); }
            width.value = String(styles[l.id]?.width || l.width);
            width.setAttribute('data-part', 'width');
            row.append(color, width);
            body.appendChild(row);
          }
        }
        card.appendChild(body);

        const foot = el('div', 'ind-foot');
        foot.appendChild(button('取消', 'cancel'));
        const canRemove = !!inst || (L().isSingle(key) && isOn(key));
        if (canRemove) foot.appendChild(button('移除', 'remove', 'ind-btn ind-btn-danger'));
        foot.appendChild(button(inst ? '应用' : '应用并加载', 'apply', 'ind-btn ind-btn-primary'));
        card.appendChild(foot);

        card.onclick = (e) => {
          const act = e.target && e.target.closest ? e.target.closest('[data-act]')?.getAttribute('data-act') : null;
          if (act === 'close' || act === 'cancel') closeSettings();
          else if (act === 'apply') applySettings();
          else if (act === 'remove') removeFromDialog();
        };
        ZOLT.modal.show(m);
        global.setTimeout(() => { const first = body.querySelector('[data-field]'); if (first && isVisible(PARAMS_ID)) first.focus(); }, FOCUS_DELAY_MS);
        return true;
      }

      function closeSettings() {
        editing = null;
        const m = byId(PARAMS_ID);
        if (m) ZOLT.modal.hide(m);
      }

      function readDialog() {
        const card = byId(PARAMS_ID).firstChild;
        const raw = {};
        for (const input of card.querySelectorAll('[data-field]')) raw[input.getAttribute('data-field')] = input.value;
        const styles = {};
        for (const row of card.querySelectorAll('[data-line]')) {
          styles[row.getAttribute('data-line')] = {
            color: row.querySelector('[data-part="color"]').value,
            width: row.querySelector('[data-part="width"]').value,
          };
        }
        return { raw, styles };
      }

      function applySettings() {
        if (!editing) return false;
        const s = ensure();
        const { key, id } = editing;
        const typed = readDialog();
        const read = L().readForm(key, typed.raw);
        if (!read.ok) { toast(read.error); return false; }
        const styles = L().readStyles(key, typed.styles);
        s.params[key] = { ...read.params };
        if (L().isMulti(key)) {
          const inst = id ? s.instances.find((i) => i.id === id) : null;
          if (inst) {
            inst.params = { ...read.params };
            inst.styles = styles;
            inst.on = true;
            toast(`已更新 ${label(key)} ${key} #${L().seqOf(key, inst.id) || inst.id}`);
          } else {
            const made = L().nextId(key, s.instances, s.instSeq);
            s.instSeq = made.instSeq;
            s.instances.push({ id: made.id, key, on: true, params: { ...read.params }, styles });
            toast(`已加载 ${label(key)} ${key} #${made.n}`);
          }
        } else if (key !== 'SESSION') {
          s.active[key] = true;
          toast(`已加载 ${label(key)}`);
        }
        closeSettings();
        changed();
        return true;
      }

      function removeFromDialog() {
        if (!editing) return;
        const { key, id } = editing;
        closeSettings();
        if (id) { removeInstance(id); return; }
        if (L().isSingle(key) && isOn(key)) {
          set(key, false);
          toast('已移除 ' + label(key));
        }
      }

      let mgrKey = null;

      function openInstMgr(key) {
        if (!L().isMulti(key) || !doc()) return false;
        ensure();
        mgrKey = key;
        const m = overlay(INSTMGR_ID, 'ind-instmgr-card');
        renderInstMgr();
        ZOLT.modal.show(m);
        return true;
      }

      function closeInstMgr() {
        mgrKey = null;
        const m = byId(INSTMGR_ID);
        if (m) ZOLT.modal.hide(m);
      }

      function renderInstMgr() {
        const m = byId(INSTMGR_ID);
        if (!m || !mgrKey) return;
        const key = mgrKey;
        const card = m.firstChild;
        card.replaceChildren();
        const head = el('div', 'ind-head');
        head.append(el('h2', 'ind-title', `${label(key)} · 实例管理`), button('×', 'done', 'ind-x'));
        card.appendChild(head);
        const list = el('div', 'ind-inst-list');
        const mine = ensure().instances.filter((i) => i.key === key);
        if (!mine.length) list.appendChild(el('div', 'ind-inst-empty', '暂无实例'));
        for (const inst of mine) {
          const row = el('div', 'ind-inst-row' + (inst.on === false ? ' is-hidden' : ''));
          row.setAttribute('data-inst', inst.id);
          row.appendChild(el('span', 'ind-inst-no', '#' + (L().seqOf(key, inst.id) || inst.id)));
          row.appendChild(el('span', 'ind-inst-sum', L().summary(key, inst.params)));
          const eye = button(inst.on === false ? '○' : '◉', 'eye', 'ind-icon');
          eye.title = inst.on === false ? '显示' : '隐藏';
          const gear = button('⚙', 'edit', 'ind-icon');
          gear.title = '参数/样式';
          const del = button('✕', 'delete', 'ind-icon');
          del.title = '删除此实例';
          row.append(eye, gear, del);
          list.appendChild(row);
        }
        card.appendChild(list);
        const foot = el('div', 'ind-foot');
        foot.append(button('＋ 加载新' + label(key), 'add'), button('完成', 'done', 'ind-btn ind-btn-primary'));
        card.appendChild(foot);
        card.onclick = (e) => {
          const target = e.target && e.target.closest ? e.target.closest('[data-act]') : null;
          if (!target) return;
          const act = target.getAttribute('data-act');
          const id = target.closest('[data-inst]')?.getAttribute('data-inst') || null;
          if (act === 'done') closeInstMgr();
          else if (act === 'add') { closeInstMgr(); openSettings(key); }
          else if (act === 'edit' && id) { closeInstMgr(); openSettings(key, id); }
          else if (act === 'delete' && id) removeInstance(id);
          else if (act === 'eye' && id) {
            const inst = ensure().instances.find((i) => i.id === id);
            if (!inst) return;
            inst.on = inst.on === false;
            changed();
            renderInstMgr();
          }
        };
      }

      // ---- reading

      function getParams(key) {
        const s = ensure();
        return L().repairParams(key, s.params[key]);
      }

      // ---- chart windows

      function capture() { return L().copyState(ensure()); }

      function applySnapshot(snap) {
        state = L().stateFromSnapshot(snap);
        save();
        attempt('clear', () => ZOLT.classicRender.clear());
        ZOLT.indicatorWorker.resetBuilds();
        gate.reset();
        rebuild();
      }

      // ---- start

      function start() {
        ensure();
        ZOLT.windowScope.register('classic', capture, applySnapshot);
        attempt('overlay', () => ZOLT.classicRender.createOverlay());
        global.addEventListener('resize', () => attempt('resize', () => {
          ZOLT.classicRender.resizeOverlay();
          ZOLT.classicRender.redrawOverlay();
        }));
        doc().addEventListener('keydown', (e) => {
          if (e.key !== 'Escape') return;
          if (isVisible(PARAMS_ID)) closeSettings();
          else if (isVisible(INSTMGR_ID)) closeInstMgr();
        });
        global.setTimeout(() => attempt('first refresh', () => {
          const s = ensure();
          bindOnce();
          ZOLT.classicRender.syncChrome(renderState());
          const any = Object.keys(s.active).some((k) => k !== 'VOL' && s.active[k]) || s.instances.some((i) => i.on !== false);
          if (any) refresh();
          else draw();
        }), START_DELAY_MS);
      }
      ZOLT.whenParsed(start);

      return Object.freeze({
        menuClick, toggle, set, isOn, openSettings, openInstMgr, closeSettings, removeInstance, setInstanceOn,
        hasSettings: (key) => L().hasSettings(key),
        refresh, draw,
        labels: L().LABELS,
        batch1: L().BATCH1,
        getActive: () => ({ ...ensure().active }),
        getInstances: () => L().copyState(ensure()).instances,
        getParams,
        get _perf() {
          return { ...ZOLT.indicatorWorker.perf(), builds: perf.builds, trace: perf.trace.map((t) => ({ ...t })) };
        },
      });
    });
})(typeof self !== 'undefined' ? self : globalThis);
