// ui/js/chart/popout-logic.js: the pure rules of pop-out chart windows on the main window's side:
// window label and address, where a new window goes, the snapshot a window is sent, which remote
// calls of a pop-out are answered, and the trade entries a pop-out may relay to the main window.
(function (root) {
  'use strict';
  root.ZOLT.define('popoutLogic', [], () => {
    const MAX_POPOUTS = 6;
    const LABEL_PREFIX = 'chart-';
    const PAGE = 'chart-popout.html?id=';
    const DEFAULT_BOUNDS = Object.freeze({ x: 80, y: 80, width: 980, height: 680 });
    // Only these members of the positions module may be called from a pop-out (plus "risk").
    const RPC_ALLOWED = Object.freeze(['getAll', 'closeFiltered', 'reduceFiltered', 'clearSlTp', 'setAvgSlTp', 'closeAllOrdersAsync']);
    const UNSUPPORTED = '不支持的调用';
    const ENTRY_TEXT_MAX = 200;
    const ENTRY_TEXTS = Object.freeze(['symbol', 'side', 'orderType', 'source', 'message']);
    const ENTRY_NUMBERS = Object.freeze(['volume', 'price']);

    const labelFor = (id) => LABEL_PREFIX + String(id ?? '').replace(/[^a-zA-Z0-9_-]/g, '');
    const addressFor = (id) => PAGE + encodeURIComponent(String(id ?? ''));

    // A monitor as either spelling reports it: {x, y, width, height, scale} or
    // {position: {x, y}, size: {width, height}, scaleFactor}.
    function monitorOf(m) {
      if (!m || typeof m !== 'object') return null;
      const num = (v) => (Number.isFinite(Number(v)) ? Number(v) : NaN);
      const x = num(m.position ? m.position.x : m.x);
      const y = num(m.position ? m.position.y : m.y);
      return {
        x: Number.isFinite(x) ? x : 0, y: Number.isFinite(y) ? y : 0,
        width: num(m.size ? m.size.width : m.width), height: num(m.size ? m.size.height : m.height),
        scale: num(m.scaleFactor ?? m.scale),
      };
    }

    // Where a pop-out opens: on the first monitor placed elsewhere than the current one, else on the
    // current one, else on the first listed. Sizes are in logical pixels.
    function popoutBounds(monitors, current, devicePixelRatio) {
      const list = (Array.isArray(monitors) ? monitors : []).map(monitorOf).filter(Boolean);
      if (!list.length) return { ...DEFAULT_BOUNDS };
      const here = monitorOf(current);
      const other = here ? list.find((m) => m.x !== here.x || m.y !== here.y) : null;
      const same = here ? list.find((m) => m.x === here.x && m.y === here.y) : null;
      const target = other || same || here || list[0];
      const onOther = !!other;
      const dpr = Number(devicePixelRatio);
      const scale = target.scale > 0 ? target.scale : dpr > 0 ? dpr : 1;
      const logical = (v) => Math.round(v / scale);
      const w = target.width > 0 ? logical(target.width) : 1200;
      const h = target.height > 0 ? logical(target.height) : 800;
      return {
        x: logical(target.x) + (onOther ? 40 : 64),
        y: logical(target.y) + (onOther ? 32 : 64),
        width: Math.min(1500, Math.max(720, w - 80)),
        height: Math.min(980, Math.max(460, h - 120)),
      };
    }

    // The monitor holding the point (the main window's position), else the primary one, else none.
    function monitorAt(monitors, x, y) {
      const list = Array.isArray(monitors) ? monitors : [];
      const px = Number(x);
      const py = Number(y);
      const hit = list.find((raw) => {
        const m = monitorOf(raw);
        return m && Number.isFinite(px) && Number.isFinite(py) && px >= m.x && py >= m.y && px < m.x + m.width && py < m.y + m.height;
      });
      return hit || list.find((m) => m && m.primary === true) || null;
    }

    // Whatever the risk module said, as an OpenBlockInfo: a plain object with a boolean `blocked`.
    function riskOf(info) {
      if (!info || typeof info !== 'object') return { blocked: false };
      let copy;
      try { copy = JSON.parse(JSON.stringify(info)); } catch (e) { copy = {}; }
      return { ...copy, blocked: info.blocked === true };
    }

    // The full picture of one window for its pop-out. Made-up bars never go out: a window whose row
    // holds demonstration bars is sent without bars until real ones came.
    function buildSnapshot(row, extra) {
      const live = row && !row.demo;
      const num = (v) => (Number.isFinite(Number(v)) && Number(v) > 0 ? Number(v) : null);
      const e = extra || {};
      return {
        cellId: String(row?.id ?? ''),
        symbol: String(row?.symbol ?? ''),
        // The broker's own name of the symbol (a suffix the broker adds): what its orders must carry.
        brokerSymbol: String(row?.resolved || row?.symbol || ''),
        timeframe: String(row?.timeframe ?? ''),
        candles: live && Array.isArray(row.candles) ? row.candles.slice() : [],
        volumes: live && Array.isArray(row.volumes) ? row.volumes.slice() : [],
        bid: num(row?.bid),
        ask: num(row?.ask),
        risk: riskOf(e.risk),
        accountId: e.accountId ? String(e.accountId) : null,
      };
    }

    // Arguments travel as JSON data only: anything else (functions, cycles) becomes nothing.
    function plainArgs(args) {
      if (!Array.isArray(args)) return [];
      try { return JSON.parse(JSON.stringify(args)); } catch (e) { return []; }
    }

    // What the main window does with a remote call of a pop-out:
    // {kind: "ignore"} (no id or method), {kind: "risk"}, {kind: "call", method, args} for an allowed
    // own function of the positions module, else {kind: "refuse", result: {error}}.
    function rpcPlan(message, positions) {
      const m = message && typeof message === 'object' ? message : {};
      const id = m.id;
      const method = typeof m.method === 'string' ? m.method : '';
      if (id === undefined || id === null || id === '' || !method) return { kind: 'ignore' };
      if (method === 'risk') return { kind: 'risk' };
      const own = !!positions && (typeof positions === 'object' || typeof positions === 'function')
        && Object.prototype.hasOwnProperty.call(positions, method);
      if (RPC_ALLOWED.includes(method) && own && typeof positions[method] === 'function') {
        return { kind: 'call', method, args: plainArgs(m.args) };
      }
      return { kind: 'refuse', result: { error: UNSUPPORTED } };
    }

    // A trade entry relayed from a pop-out, reduced to the fields the trade log reads.
    function relayEntry(entry) {
      const e = entry && typeof entry === 'object' ? entry : {};
      const out = {};
      for (const k of ENTRY_TEXTS) {
        const v = e[k];
        out[k] = typeof v === 'string' ? v.slice(0, ENTRY_TEXT_MAX) : typeof v === 'number' && Number.isFinite(v) ? String(v) : null;
      }
      for (const k of ENTRY_NUMBERS) {
        const v = typeof e[k] === 'string' && e[k].trim() !== '' ? Number(e[k]) : e[k];
        out[k] = typeof v === 'number' && Number.isFinite(v) ? v : null;
      }
      const t = e.ticket;
      out.ticket = typeof t === 'number' && Number.isFinite(t) ? t : typeof t === 'string' && t.trim() ? t.slice(0, ENTRY_TEXT_MAX) : null;
      return out;
    }

    return Object.freeze({
      MAX_POPOUTS, RPC_ALLOWED, UNSUPPORTED, DEFAULT_BOUNDS,
      labelFor, addressFor, popoutBounds, monitorAt, riskOf, buildSnapshot, rpcPlan, relayEntry,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
