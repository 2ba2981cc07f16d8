// ui/js/chart/marks.js: ZOLT.chartMarks, the chart cell's own annotation tools: emoji marks and
// text marks (both kept per symbol and timeframe and stored), free-hand writing, and the
// annotation mode that switches between them. The rules are ZOLT.chartMarksLogic's.
(function (root) {
  'use strict';
  root.ZOLT.define('chartMarks', ['chart', 'chartMarksLogic', 'chartDocs', 'modal'], (ZOLT, global) => {
    const L = () => ZOLT.chartMarksLogic;
    const MODES = Object.freeze(['emoji', 'freewrite', 'annotate']);
    const TEXT = Object.freeze({
      emojiOn: (e) => `表情标记：点击图表放置 ${e} · 悬停已标记可删除`,
      freewriteOn: '自由写字：按住拖动画线',
      annotateOn: '文字标注：点击空白处输入 · 可拖动 · 选中后删除',
      off: '已退出标注模式（已放标记仍保留）',
      emojiMiss: '请点击有效的 K 线区域放置表情',
      emojiPlaced: (e) => `已放置 ${e} · 悬停可删除`,
      emojiDeleted: (e) => `已删除 ${e}`,
      emojiPicked: (e) => `已选择 ${e}，点击图表放置`,
      textEmpty: '请输入标注文字',
      textMiss: '请点击有效的 K 线区域放置标注',
      textAdded: '标注已添加 · 可拖动 · 选中后点删除',
      dialogTitle: '文字标注',
      placeholder: '标注',
      cancel: '取消',
      ok: '确定',
      close: '关闭',
      deleteHint: '删除',
    });
    const INK = '#00ff88';

    const doc = () => global.document || null;
    const byId = (id) => doc()?.getElementById(id) || null;
    const attempt = (label, fn) => ZOLT.attempt('chart-marks', label, fn);
    const chart = () => ZOLT.chart;
    const frame = (fn) => (typeof global.requestAnimationFrame === 'function' ? global.requestAnimationFrame(fn) : setTimeout(fn, 16));
    const toast = (text) => attempt('toast', () => chart().showToast(text));

    const state = {
      mode: 'none', emoji: L().DEFAULT_EMOJI, key: '', marks: { emoji: [], text: [] }, seq: 0,
      selectedId: null, hoverId: null, drag: null, pending: null, boundChart: null, ink: null, stroked: false,
    };
    const nextId = () => ++state.seq;

    // ---- storage

    function storage() { try { return global.localStorage || null; } catch (e) { return null; } }
    const readAll = () => L().readStore(storage()?.getItem(L().STORE_KEY));

    // A full quota warns once and gives up the oldest marks until the write fits.
    function save() {
      const store = L().withPair(readAll(), state.key, state.marks);
      attempt('save', () => ZOLT.chartDocs.write(L().STORE_KEY, store, { shrink: (d) => L().withoutOldest(d) }));
    }

    // ---- layers

    function container() { return byId('chartContainer'); }

    // A layer over the chart, made and bound once.
    function layer(box, d, tag, id, className, bind) {
      let el = byId(id);
      if (el) return el;
      el = d.createElement(tag);
      el.id = id;
      el.className = className;
      box.append(el);
      bind(el);
      return el;
    }

    function ensureLayers() {
      const box = container();
      const d = doc();
      if (!box || !d) return null;
      const ink = layer(box, d, 'canvas', 'chartAnnotateLayer', 'chart-annotate-layer', (el) => {
        // Hidden and without pixels until free-hand writing sizes it.
        el.hidden = true;
        el.width = 0;
        el.height = 0;
        bindInk(el);
      });
      const emoji = layer(box, d, 'div', 'chartEmojiLayer', 'chart-emoji-layer', (el) => el.addEventListener('click', onEmojiLayerClick));
      const text = layer(box, d, 'div', 'chartTextLayer', 'chart-text-layer', (el) => el.addEventListener('pointerdown', onTextLayerDown));
      if (!box.dataset.marksBound) {
        box.dataset.marksBound = '1';
        box.addEventListener('mousemove', onHover);
        box.addEventListener('mouseleave', () => setHover(null));
        box.addEventListener('click', onContainerClick, true);
        box.addEventListener('pointerdown', onContainerDown, true);
        // Scaling the price axis by drag or wheel moves prices without a range change.
        box.addEventListener('wheel', scheduleSync, { passive: true });
        box.addEventListener('pointerup', scheduleSync);
        if (typeof global.ResizeObserver === 'function') new global.ResizeObserver(onResize).observe(box);
        global.addEventListener('resize', onResize);
      }
      return { box, ink, emoji, text };
    }

    // ---- coordinates

    function pointToChart(x, y) {
      const c = chart().getChart();
      const series = chart().getCandleSeries();
      if (!c || !series) return null;
      const time = attempt('time', () => c.timeScale().coordinateToTime(x));
      const price = attempt('price', () => series.coordinateToPrice(y));
      if (time === null || time === undefined || typeof time !== 'number' || !Number.isFinite(price)) return null;
      return { time, price };
    }

    function chartToPoint(time, price) {
      const c = chart().getChart();
      const series = chart().getCandleSeries();
      if (!c || !series) return null;
      const x = attempt('x', () => c.timeScale().timeToCoordinate(time));
      const y = attempt('y', () => series.priceToCoordinate(price));
      return Number.isFinite(x) && Number.isFinite(y) ? { x, y } : null;
    }

    const localPoint = (el, ev) => {
      const r = el.getBoundingClientRect();
      return { x: ev.clientX - r.left, y: ev.clientY - r.top };
    };

    // ---- drawing

    function markElement(kind, m) {
      const d = doc();
      if (kind === 'emoji') {
        const el = d.createElement('span');
        el.className = 'chart-emoji-mark';
        el.dataset.markId = String(m.id);
        el.textContent = m.emoji;
        return el;
      }
      const el = d.createElement('div');
      el.className = 'chart-text-mark';
      el.dataset.markId = String(m.id);
      const label = d.createElement('span');
      label.className = 'chart-text-mark-text';
      label.textContent = m.text;
      const del = d.createElement('button');
      del.type = 'button';
      del.className = 'chart-text-mark-del';
      del.title = TEXT.deleteHint;
      del.setAttribute('aria-label', TEXT.deleteHint);
      del.textContent = '×';
      del.addEventListener('pointerdown', (ev) => ev.stopPropagation());
      del.addEventListener('click', (ev) => { ev.stopPropagation(); deleteText(m.id); });
      el.append(label, del);
      el.addEventListener('pointerdown', (ev) => onTextMarkDown(ev, m.id));
      return el;
    }

    function render() {
      const layers = ensureLayers();
      if (!layers) return;
      layers.emoji.replaceChildren(...state.marks.emoji.map((m) => markElement('emoji', m)));
      layers.text.replaceChildren(...state.marks.text.map((m) => markElement('text', m)));
      sync();
    }

    // Places every mark at its time and price; one without coordinates or outside the plot hides.
    function sync() {
      const layers = ensureLayers();
      if (!layers) return;
      const emojiLimits = chart().getMoveLimits(0, 0, L().EMOJI_PAD);
      const textLimits = chart().getMoveLimits(0, 0, L().TEXT_PAD);
      const byMark = (layer) => new Map([...layer.children].map((el) => [el.dataset.markId, el]));
      const emojiEls = byMark(layers.emoji);
      for (const m of state.marks.emoji) {
        const el = emojiEls.get(String(m.id));
        if (!el) continue;
        const p = chartToPoint(m.time, m.price);
        const on = !!p && L().shows(p.x, p.y, emojiLimits);
        m.x = on ? p.x : NaN;
        m.y = on ? p.y : NaN;
        place(el, on, p);
        el.classList.toggle('is-hover', on && state.hoverId === m.id);
      }
      const textEls = byMark(layers.text);
      for (const m of state.marks.text) {
        const el = textEls.get(String(m.id));
        if (!el) continue;
        el.classList.toggle('is-selected', state.selectedId === m.id);
        el.style.color = m.color;
        if (state.drag && state.drag.id === m.id) continue;
        const p = chartToPoint(m.time, m.price);
        place(el, !!p && L().shows(p.x, p.y, textLimits), p);
      }
    }

    function place(el, on, p) {
      el.hidden = !on;
      if (!on) return;
      el.style.left = `${p.x}px`;
      el.style.top = `${p.y}px`;
    }

    let syncQueued = false;
    function scheduleSync() {
      if (syncQueued) return;
      syncQueued = true;
      frame(() => { syncQueued = false; sync(); });
    }

    function onResize() {
      sizeInk();
      scheduleSync();
    }

    // Re-synchronised on every visible-range change of the chart in use (the cell may recreate it).
    function bindChart() {
      const c = chart().getChart();
      if (!c || state.boundChart === c) return;
      state.boundChart = c;
      attempt('range', () => c.timeScale().subscribeVisibleLogicalRangeChange(scheduleSync));
    }

    // ---- modes

    function paintMode() {
      const layers = ensureLayers();
      if (!layers) return;
      layers.ink.hidden = state.mode !== 'freewrite';
      // The unlock after a login hides the canvas and turns its pointer off; writing again turns it on.
      if (state.mode === 'freewrite') { layers.ink.style.removeProperty('pointer-events'); sizeInk(); }
      layers.emoji.classList.toggle('is-placing', state.mode === 'emoji');
      layers.text.classList.toggle('is-placing', state.mode === 'annotate');
      for (const mode of MODES) {
        for (const btn of doc().querySelectorAll(`.chart-tool-btn[data-tool="${mode}"]`)) btn.classList.toggle('active', state.mode === mode);
      }
    }

    // Choosing the active mode again leaves it; opts.enter keeps a mode that is already on.
    function setMode(mode, opts = {}) {
      const want = MODES.includes(mode) ? mode : 'none';
      const next = want !== 'none' && want === state.mode && !opts.enter ? 'none' : want;
      if (next === state.mode) return state.mode;
      state.mode = next;
      if (next !== 'none') {
        const cross = ZOLT.crossMeasure;
        if (cross && typeof cross.setActive === 'function') attempt('cross measure', () => cross.setActive(false));
      }
      if (next !== 'annotate') state.selectedId = null;
      paintMode();
      sync();
      if (opts.quiet) return next;
      if (next === 'emoji') toast(TEXT.emojiOn(state.emoji));
      else if (next === 'freewrite') toast(TEXT.freewriteOn);
      else if (next === 'annotate') toast(TEXT.annotateOn);
      else toast(TEXT.off);
      return next;
    }

    // From the emoji menu: select it and enter emoji mode, or say it is selected when already in it.
    function pickEmoji(emoji) {
      if (!L().EMOJIS.includes(emoji)) return false;
      state.emoji = emoji;
      const icon = byId('btnToolEmojiIcon');
      if (icon) icon.textContent = emoji;
      if (state.mode === 'emoji') toast(TEXT.emojiPicked(emoji));
      else setMode('emoji');
      return true;
    }

    // ---- emoji marks

    function onEmojiLayerClick(ev) {
      if (state.mode !== 'emoji') return;
      const p = localPoint(ev.currentTarget, ev);
      const at = pointToChart(p.x, p.y);
      if (!at) { toast(TEXT.emojiMiss); return; }
      state.marks.emoji.push({ id: nextId(), emoji: state.emoji, time: at.time, price: at.price });
      save();
      render();
      toast(TEXT.emojiPlaced(state.emoji));
    }

    function setHover(id) {
      if (state.hoverId === id) return;
      state.hoverId = id;
      for (const el of byId('chartEmojiLayer')?.children || []) el.classList.toggle('is-hover', el.dataset.markId === String(id));
    }

    // The emoji mark within reach of the pointer, outside emoji mode (there a click places one).
    function markUnder(ev) {
      if (state.mode === 'emoji' || !state.marks.emoji.length) return null;
      if (ev.target?.closest?.('#chartToolbar, .chart-text-mark')) return null;
      const box = container();
      if (!box) return null;
      const p = localPoint(box, ev);
      return L().nearest(state.marks.emoji, p.x, p.y, L().HOVER_RADIUS);
    }

    function onHover(ev) { setHover(markUnder(ev)); }

    // Outside emoji mode, whatever else is on, a click on a mark deletes it, and neither the chart
    // nor the mode's own layer sees it.
    function onContainerClick(ev) {
      // The click that ends a stroke of free-hand writing is no click on a mark.
      if (state.stroked) { state.stroked = false; return; }
      const id = markUnder(ev);
      if (id === null) return;
      const at = state.marks.emoji.findIndex((m) => m.id === id);
      if (at < 0) return;
      ev.stopPropagation();
      ev.preventDefault();
      const [gone] = state.marks.emoji.splice(at, 1);
      state.hoverId = null;
      save();
      render();
      toast(TEXT.emojiDeleted(gone.emoji));
    }

    // ---- text marks

    function onContainerDown(ev) {
      state.stroked = false;
      if (state.mode === 'annotate' || state.selectedId === null) return;
      if (ev.target?.closest?.('.chart-text-mark')) return;
      state.selectedId = null;
      sync();
    }

    function onTextLayerDown(ev) {
      if (state.mode !== 'annotate' || ev.button !== 0 || ev.target !== ev.currentTarget) return;
      // A press on an emoji mark is the start of its deleting click, not a new text mark.
      if (markUnder(ev) !== null) { ev.preventDefault(); return; }
      ev.preventDefault();
      state.selectedId = null;
      sync();
      openDialog(localPoint(ev.currentTarget, ev));
    }

    function onTextMarkDown(ev, id) {
      if (ev.button !== 0) return;
      ev.stopPropagation();
      ev.preventDefault();
      const el = ev.currentTarget;
      state.selectedId = id;
      const box = container().getBoundingClientRect();
      const r = el.getBoundingClientRect();
      state.drag = { id, el, dx: ev.clientX - (r.left + r.width / 2), dy: ev.clientY - (r.top + r.height / 2),
        halfW: r.width / 2, halfH: r.height / 2, box, moved: false };
      attempt('capture', () => el.setPointerCapture(ev.pointerId));
      el.addEventListener('pointermove', onDragMove);
      el.addEventListener('pointerup', onDragEnd, { once: true });
      el.addEventListener('pointercancel', onDragEnd, { once: true });
      sync();
    }

    function onDragMove(ev) {
      const g = state.drag;
      if (!g) return;
      const limits = chart().getMoveLimits(0, 0, 0);
      const c = L().clampCentre(ev.clientX - g.box.left - g.dx, ev.clientY - g.box.top - g.dy, g.halfW, g.halfH, limits.plotWidth, limits.plotHeight);
      g.moved = true;
      g.el.style.left = `${c.x}px`;
      g.el.style.top = `${c.y}px`;
      g.at = c;
    }

    function onDragEnd() {
      const g = state.drag;
      state.drag = null;
      if (!g) return;
      g.el.removeEventListener('pointermove', onDragMove);
      const m = state.marks.text.find((t) => t.id === g.id);
      const at = g.moved && g.at ? pointToChart(g.at.x, g.at.y) : null;
      if (m && at) {
        m.time = at.time;
        m.price = at.price;
        save();
      }
      sync();
    }

    function deleteText(id) {
      const at = state.marks.text.findIndex((m) => m.id === id);
      if (at < 0) return;
      const [gone] = state.marks.text.splice(at, 1);
      if (state.selectedId === id) state.selectedId = null;
      save();
      render();
      toast(L().deletedTextToast(gone.text));
    }

    // ---- the text dialog

    function dialogParts() {
      const modal = byId('annotateTextModal');
      if (!modal) return null;
      if (modal.dataset.built) return { modal, input: byId('annotateTextInput'), color: byId('annotateTextColor'), count: byId('annotateTextCount'), hint: byId('annotateTextHint') };
      const d = doc();
      const el = (tag, cls, text) => {
        const n = d.createElement(tag);
        if (cls) n.className = cls;
        if (text !== undefined) n.textContent = text;
        return n;
      };
      const card = el('div', 'modal-card annotate-text-card');
      card.setAttribute('role', 'document');
      const head = el('div', 'annotate-text-head');
      const title = el('span', 'annotate-text-title', TEXT.dialogTitle);
      const close = el('button', 'annotate-text-close', '×');
      close.type = 'button';
      close.id = 'annotateTextClose';
      close.setAttribute('aria-label', TEXT.close);
      head.append(title, close);
      const input = el('textarea', 'annotate-text-input');
      input.id = 'annotateTextInput';
      input.maxLength = L().TEXT_MAX;
      input.rows = 2;
      const row = el('div', 'annotate-text-row');
      const color = el('input', 'annotate-text-color');
      color.type = 'color';
      color.id = 'annotateTextColor';
      const count = el('span', 'annotate-text-count');
      count.id = 'annotateTextCount';
      row.append(color, count);
      const hint = el('div', 'annotate-text-hint');
      hint.id = 'annotateTextHint';
      const foot = el('div', 'annotate-text-foot');
      const cancel = el('button', 'annotate-text-cancel', TEXT.cancel);
      cancel.type = 'button';
      cancel.id = 'annotateTextCancel';
      const ok = el('button', 'annotate-text-ok', TEXT.ok);
      ok.type = 'button';
      ok.id = 'annotateTextOk';
      foot.append(cancel, ok);
      card.append(head, input, row, hint, foot);
      modal.append(card);
      modal.dataset.built = '1';
      const counter = () => { count.textContent = `${input.value.length}/${L().TEXT_MAX}`; };
      input.addEventListener('input', () => { counter(); hint.textContent = ''; });
      input.addEventListener('keydown', (ev) => {
        if (ev.key === 'Enter' && (ev.ctrlKey || ev.metaKey)) { ev.preventDefault(); confirmDialog(); }
        else if (ev.key === 'Escape') { ev.preventDefault(); ev.stopPropagation(); closeDialog(); }
      });
      modal.addEventListener('keydown', (ev) => { if (ev.key === 'Escape') { ev.stopPropagation(); closeDialog(); } });
      close.addEventListener('click', closeDialog);
      cancel.addEventListener('click', closeDialog);
      ok.addEventListener('click', confirmDialog);
      modal.addEventListener('mousedown', (ev) => { if (ev.target === modal) closeDialog(); });
      return { modal, input, color, count, hint };
    }

    function openDialog(point) {
      const parts = dialogParts();
      if (!parts) return;
      state.pending = point;
      parts.input.value = TEXT.placeholder;
      parts.color.value = L().DEFAULT_COLOR;
      parts.count.textContent = `${parts.input.value.length}/${L().TEXT_MAX}`;
      parts.hint.textContent = '';
      ZOLT.modal.show(parts.modal);
      parts.modal.setAttribute('aria-hidden', 'false');
      // After the press that opened it has finished moving the focus.
      setTimeout(() => { parts.input.focus(); parts.input.select(); }, 0);
    }

    function closeDialog() {
      const modal = byId('annotateTextModal');
      state.pending = null;
      if (modal) { ZOLT.modal.hide(modal); modal.setAttribute('aria-hidden', 'true'); }
    }

    function confirmDialog() {
      const parts = dialogParts();
      if (!parts || !state.pending) { closeDialog(); return; }
      const text = L().cleanText(parts.input.value);
      if (!text) { parts.hint.textContent = TEXT.textEmpty; toast(TEXT.textEmpty); return; }
      const at = pointToChart(state.pending.x, state.pending.y);
      closeDialog();
      if (!at) { toast(TEXT.textMiss); return; }
      const id = nextId();
      state.marks.text.push({ id, text, color: L().cleanColor(parts.color.value), time: at.time, price: at.price });
      state.selectedId = id;
      save();
      render();
      toast(TEXT.textAdded);
    }

    const isDialogOpen = () => { const m = byId('annotateTextModal'); return !!m && !m.hidden; };

    // ---- free-hand writing (never stored; a resize clears it)

    function sizeInk() {
      const ink = byId('chartAnnotateLayer');
      const box = container();
      if (!ink || !box || ink.hidden) return;
      const r = box.getBoundingClientRect();
      const dpr = global.devicePixelRatio || 1;
      const w = Math.max(1, Math.round(r.width * dpr)), h = Math.max(1, Math.round(r.height * dpr));
      if (ink.width === w && ink.height === h) return;
      ink.width = w;
      ink.height = h;
      ink.style.width = `${r.width}px`;
      ink.style.height = `${r.height}px`;
    }

    function bindInk(ink) {
      ink.addEventListener('pointerdown', (ev) => {
        if (state.mode !== 'freewrite' || ev.button !== 0) return;
        ev.preventDefault();
        const ctx = ink.getContext('2d');
        if (!ctx) return;
        const dpr = global.devicePixelRatio || 1;
        const at = localPoint(ink, ev);
        state.ink = { ctx, dpr, last: at };
        attempt('capture', () => ink.setPointerCapture(ev.pointerId));
      });
      ink.addEventListener('pointermove', (ev) => {
        const s = state.ink;
        if (!s) return;
        const at = localPoint(ink, ev);
        const { ctx, dpr } = s;
        ctx.strokeStyle = INK;
        ctx.lineWidth = 2 * dpr;
        ctx.lineCap = 'round';
        ctx.lineJoin = 'round';
        ctx.beginPath();
        ctx.moveTo(s.last.x * dpr, s.last.y * dpr);
        ctx.lineTo(at.x * dpr, at.y * dpr);
        ctx.stroke();
        s.last = at;
        state.stroked = true;
      });
      const stop = () => { state.ink = null; };
      ink.addEventListener('pointerup', stop);
      ink.addEventListener('pointercancel', stop);
    }

    // ---- loading the current pair

    function reload() {
      state.key = L().pairKey(chart().getSymbol(), chart().getTimeframe());
      state.marks = L().marksOf(readAll(), state.key, nextId);
      state.selectedId = null;
      state.hoverId = null;
      state.drag = null;
      bindChart();
      render();
      return { emoji: state.marks.emoji.length, text: state.marks.text.length };
    }

    ZOLT.whenParsed(() => {
      ensureLayers();
      const icon = byId('btnToolEmojiIcon');
      if (icon) icon.textContent = state.emoji;
      global.addEventListener('zolt:chart-symbol-changed', () => attempt('reload', reload));
      global.addEventListener('zolt:chart-ready', () => attempt('reload', reload));
    });

    return Object.freeze({
      setMode, getMode: () => state.mode, pickEmoji, getEmoji: () => state.emoji, reload, sync, scheduleSync,
      isDialogOpen, closeDialog,
      // what is drawn for the current pair (copies)
      current: () => ({ key: state.key, emoji: state.marks.emoji.map((m) => ({ ...m })), text: state.marks.text.map((m) => ({ ...m })) }),
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
