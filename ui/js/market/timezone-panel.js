// ui/js/market/timezone-panel.js: the world clocks view, a strip of seven trading centres updated in
// place once a second while the view is in front.
(function (root) {
  'use strict';
  root.ZOLT.define('timezone', ['timezoneLogic', 'activity', 'rail'], (ZOLT, global) => {
    const doc = global.document;
    const VIEW = 'timezone';
    const TICK_MS = 1000;

    let timer = null;
    const cells = new Map();   // centre id -> {root, time, status, primary, secondary}

    const byId = (id) => doc.getElementById(id);
    const logic = () => ZOLT.timezoneLogic;

    function el(tag, cls, text) {
      const node = doc.createElement(tag);
      if (cls) node.className = cls;
      if (text !== undefined) node.textContent = text;
      return node;
    }

    function metricNode(kind) {
      const box = el('div', 'tz-metric tz-' + kind);
      const label = el('span', 'tz-metric-label');
      const value = el('span', 'tz-metric-value');
      box.append(label, value);
      return { box, label, value };
    }

    function setText(node, text) {
      if (node.textContent !== text) node.textContent = text;
    }

    function writeMetric(m, data) {
      setText(m.label, data.label);
      setText(m.value, data.value);
    }

    // One cell: flag and name, local time, currency, status, the primary metric; the secondary
    // metric is added and removed by update().
    function buildCell(c) {
      const cell = el('div', 'tz-cell is-closed');
      cell.dataset.tz = c.id;
      const head = el('div', 'tz-head');
      head.append(el('span', 'tz-flag', c.flag), el('span', 'tz-name', c.name));
      const time = el('div', 'tz-time');
      const currency = el('div', 'tz-currency', c.currency);
      const status = el('div', 'tz-status');
      const primary = metricNode('primary');
      const bar = el('div', 'tz-bar');
      cell.append(head, time, currency, status, primary.box, bar);
      return { root: cell, time, status, primary, secondary: null };
    }

    function updateCell(ref, v) {
      ref.root.classList.toggle('is-open', v.open);
      ref.root.classList.toggle('is-closed', !v.open);
      setText(ref.time, v.time);
      setText(ref.status, v.status);
      writeMetric(ref.primary, v.primary);
      if (v.secondary) {
        if (!ref.secondary) {
          ref.secondary = metricNode('secondary');
          ref.primary.box.after(ref.secondary.box);
        }
        writeMetric(ref.secondary, v.secondary);
      } else if (ref.secondary) {
        ref.secondary.box.remove();
        ref.secondary = null;
      }
    }

    function build(grid) {
      grid.textContent = '';
      cells.clear();
      const strip = el('div', 'tz-strip');
      for (const c of logic().CENTRES) {
        const ref = buildCell(c);
        cells.set(c.id, ref);
        strip.appendChild(ref.root);
      }
      grid.appendChild(strip);
    }

    const hasCells = () => cells.size > 0 && !!byId('timezoneGrid')?.querySelector('.tz-cell');

    // Every second: texts and classes only, the strip stays.
    function tick() {
      const now = Date.now();
      for (const c of logic().CENTRES) {
        const ref = cells.get(c.id);
        if (ref) updateCell(ref, logic().cellView(now, c));
      }
    }

    // Draws the strip when it has no cells yet, else updates it once; starts the timer.
    function render() {
      const grid = byId('timezoneGrid');
      if (!grid) return;
      if (!hasCells()) build(grid);
      tick();
      if (!timer) timer = global.setInterval(tick, TICK_MS);
    }

    function stop() {
      if (timer) global.clearInterval(timer);
      timer = null;
    }

    function boot() {
      if (!byId('rankingArea')) return;
      byId('timezoneRefreshBtn')?.addEventListener('click', () => render());
      // The rail opens the view at once while the activation may be debounced: both start the
      // (idempotent) render, and the rail's close stops the timer even when a quick switch back
      // left the activation undone.
      ZOLT.rail.registerView({ id: VIEW, open: () => { if (!hasCells()) render(); }, close: stop });
      ZOLT.activity.register(VIEW, { views: [VIEW], onActivate: render, onDeactivate: stop });
    }
    ZOLT.whenParsed(boot);

    return Object.freeze({ render, refresh: render, stop, isRunning: () => timer !== null });
  });
})(typeof self !== 'undefined' ? self : globalThis);
