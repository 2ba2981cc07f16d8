// ui/js/chart/chart-layouts-logic.js: ZOLT.layoutsLogic, the chart's display layouts over plain data: the
// built-ins, the store (read, filled, saved), the list order, a capture of the present display and
// the ordered storage writes of applying one. Layouts are kept by id in a null-prototype map, so
// any text the trader types (even "__proto__" or "constructor") is an ordinary name.
(function (root) {
  'use strict';
  root.ZOLT.define('layoutsLogic', [], () => {
    const STORE_KEY = 'zolt_chart_layouts_v1';
    const ACTIVE_KEY = 'zolt_chart_layouts_active_v1';
    const KEYS = Object.freeze({
      overlays: 'zolt_chart_overlays_v6',
      quote: 'zolt:chartQuoteBoardVisible',
      structure: 'zolt_chart_inds_smc_ict_v2',
      signals: 'zolt_chart_signals_v1',
      sessions: 'zolt_chart_sessions_v1',
      posLines: 'zolt_position_lines_v1',
      datawin: 'zolt_chart_datawin_v1',
      zea: 'zolt_ea_chart_widgets_layer_visible_v1',
    });
    const SWITCHES = Object.freeze(['quote', 'datawin', 'zea', 'smc', 'ict', 'sd', 'pinbar', 'fractal', 'sessions', 'posLines']);
    const NAME_MAX = 30;
    const DESC_MAX = 60;
    const DEFAULT_DESC = '用户自定义方案';

    // The floats record every built-in shows: the four main floats, the big price at 180 px, the
    // big account figures and clock hidden, every float at its default place.
    const builtinOverlays = () => ({
      version: 6, priceVisible: true, countdownVisible: true, pnlVisible: true, rangeVisible: true,
      priceFontSize: 180, rangeZoom: 1.5, countdown: null, pnl: null, range: null, price: null,
    });
    const BUILTIN_ROWS = [
      ['SMC_Style', 'SMC 智能资金 + 时段背景', { smc: true, sessions: true }],
      ['PinBar_Style', 'PIN Bar 针形反转 + 分型信号', { pinbar: true, fractal: true }],
      ['SD_Style', '供给/需求区 + 时段背景', { sd: true, sessions: true }],
    ];
    function builtins() {
      return BUILTIN_ROWS.map(([id, desc, on]) => {
        const rec = { id, name: id, builtin: true, desc };
        for (const k of SWITCHES) rec[k] = !!on[k];
        rec.posLines = true;
        rec.overlays = builtinOverlays();
        return rec;
      });
    }
    const BUILTIN_IDS = Object.freeze(BUILTIN_ROWS.map((r) => r[0]));

    const isObj = (v) => !!v && typeof v === 'object' && !Array.isArray(v);
    const text = (v, max) => String(v ?? '').slice(0, max);
    const newMap = () => Object.create(null);

    // One stored layout made whole; null when it cannot be one (no id).
    function normalizeLayout(raw, id) {
      if (!isObj(raw)) return null;
      const key = typeof id === 'string' && id ? id : (typeof raw.id === 'string' ? raw.id : '');
      if (!key) return null;
      const out = { id: key, name: typeof raw.name === 'string' && raw.name ? raw.name : key, builtin: raw.builtin === true, desc: typeof raw.desc === 'string' ? raw.desc : '' };
      for (const k of SWITCHES) out[k] = raw[k] === true;
      // Position lines are on unless the layout says otherwise.
      out.posLines = raw.posLines !== false;
      out.overlays = isObj(raw.overlays) ? { ...raw.overlays } : builtinOverlays();
      return out;
    }

    // The store's text -> {map, filled}: every readable layout by id. The missing built-ins are
    // filled in only when asked (at start), or when the store cannot be read at all (absent, not
    // JSON, not a store): it then reads as empty and gets the built-ins again. Between starts a
    // built-in that a deleted layout of its name replaced stays away. filled says whether any was
    // added, so the caller writes the store back.
    function readStore(textValue, options) {
      const fillMissing = !!(options && options.fillMissing);
      let parsed = null;
      try { parsed = JSON.parse(textValue || 'null'); } catch (e) { parsed = null; }
      const readable = isObj(parsed) && isObj(parsed.presets);
      const map = newMap();
      const presets = readable ? parsed.presets : {};
      for (const id of Object.keys(presets)) {
        const rec = normalizeLayout(presets[id], id);
        if (rec) map[id] = rec;
      }
      let filled = false;
      if (fillMissing || !readable) {
        for (const b of builtins()) {
          if (!Object.prototype.hasOwnProperty.call(map, b.id)) { map[b.id] = b; filled = true; }
        }
      }
      return { map, filled };
    }

    function storeText(map) {
      const presets = newMap();
      for (const id of Object.keys(map)) presets[id] = map[id];
      return JSON.stringify({ version: 1, presets });
    }

    const has = (map, id) => typeof id === 'string' && Object.prototype.hasOwnProperty.call(map, id);
    const get = (map, id) => (has(map, id) ? map[id] : null);

    // Built-ins first, then the user's, each by name in the locale's collation.
    function list(map, locale) {
      let cmp;
      try { cmp = new Intl.Collator(locale || undefined).compare; } catch (e) { cmp = (a, b) => String(a).localeCompare(String(b)); }
      const all = Object.keys(map).map((id) => map[id]);
      const byName = (a, b) => cmp(a.name, b.name) || cmp(a.id, b.id);
      return [...all.filter((l) => l.builtin).sort(byName), ...all.filter((l) => !l.builtin).sort(byName)];
    }

    // Stores a layout under its id, replacing any of that id (a built-in then counts as the user's).
    function put(map, layout) {
      const rec = normalizeLayout({ ...layout, builtin: false }, layout.id);
      if (rec) map[rec.id] = rec;
      return rec;
    }

    // False for a built-in or an unknown id.
    function remove(map, id) {
      const rec = get(map, id);
      if (!rec || rec.builtin) return false;
      delete map[id];
      return true;
    }

    // present: {overlays, quote, datawin, zea, smc, ict, sd, pinbar, fractal, sessions, posLines}.
    function capture(present, name, desc, nowMs) {
      const p = isObj(present) ? present : {};
      const given = text(name, NAME_MAX).trim();
      const id = given || `Custom_${Math.floor(Number(nowMs) || 0)}`;
      const d = text(desc, DESC_MAX).trim();
      const rec = { id, name: id, builtin: false, desc: d || DEFAULT_DESC };
      for (const k of SWITCHES) rec[k] = !!p[k];
      rec.posLines = p.posLines !== false;
      rec.overlays = isObj(p.overlays) ? { ...p.overlays } : builtinOverlays();
      return rec;
    }

    const parseObj = (v) => { try { const o = JSON.parse(v || 'null'); return isObj(o) ? o : null; } catch (e) { return null; } };

    // The position-line record a layout writes: its switch with the standard colours and label.
    const POS_LINES = Object.freeze({ buyColor: '#26a69a', sellColor: '#ffb300', showLabel: true });
    const posLinesRecord = (enabled) => ({ enabled: !!enabled, ...POS_LINES });

    // The floats record a capture takes when none is stored: the one read from the elements
    // (visibility and places) with the big price at 180 px and the range float at zoom 1.5.
    function elementOverlays(fromElements) {
      const r = isObj(fromElements) ? JSON.parse(JSON.stringify(fromElements)) : builtinOverlays();
      r.priceFontSize = 180;
      r.rangeZoom = 1.5;
      if (isObj(r.price) && 'fontSize' in r.price) r.price.fontSize = 180;
      return r;
    }

    // The writes of applying a layout, in order, as [key, text]. stored: the present text of the
    // signal record, which keeps its other fields (only the two switches change); the position
    // lines get the layout's whole record.
    function applyWrites(layout, stored) {
      const l = normalizeLayout(layout, layout && layout.id) || normalizeLayout({ id: '_' }, '_');
      const s = isObj(stored) ? stored : {};
      const bit = (on) => (on ? '1' : '0');
      return [
        [KEYS.overlays, JSON.stringify(l.overlays)],
        [KEYS.quote, bit(l.quote)],
        [KEYS.structure, JSON.stringify({ smcOn: l.smc, ictOn: l.ict, sdOn: l.sd })],
        [KEYS.signals, JSON.stringify({ ...(parseObj(s.signals) || {}), pinbarOn: l.pinbar, fractalOn: l.fractal })],
        [KEYS.sessions, JSON.stringify({ enabled: l.sessions, showLabels: true, showDividers: true })],
        [KEYS.posLines, JSON.stringify(posLinesRecord(l.posLines))],
        [KEYS.datawin, JSON.stringify({ enabled: l.datawin })],
        [KEYS.zea, bit(l.zea)],
      ];
    }

    // The save dialog's first name: "Custom_" and the local date without its slashes.
    function defaultName(date, locale) {
      let d = '';
      try { d = date.toLocaleDateString(locale || undefined); } catch (e) { d = ''; }
      return text(`Custom_${d.replace(/\//g, '')}`, NAME_MAX);
    }

    return Object.freeze({
      STORE_KEY, ACTIVE_KEY, KEYS, SWITCHES, NAME_MAX, DESC_MAX, DEFAULT_DESC, BUILTIN_IDS,
      builtins, builtinOverlays, elementOverlays, posLinesRecord, normalizeLayout, readStore, storeText, has, get, list, put, remove, capture, applyWrites, defaultName,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
