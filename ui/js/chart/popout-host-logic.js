// ui/js/chart/popout-host-logic.js: ZOLT.popoutHostLogic, the pop-out chart window's rules as plain
// functions: the order a pop-out sends (side, type, comment, stops), the checks that refuse an order
// before anything is sent, the remote-call ids, the pip size, the title texts and the order entry
// handed to the main window's trade log.
(function (root) {
  'use strict';
  root.ZOLT.define('popoutHostLogic', [], () => {
    const COMMENT_MAX = 31;
    const TEXT_MAX = 200;
    const TEXT = Object.freeze({
      waiting: '正在接收K线…',
      noDesktop: '分屏窗口需要在桌面端打开',
      noAccount: '主窗口未连接',
      riskUnknown: '无法确认风控状态，暂不允许开仓',
      noAnswer: '主窗口未应答，未下单',
      accountMoved: '主窗口账户已变更，未下单',
      badVolume: '手数必须大于 0，未下单',
      busy: '上一笔订单仍在处理，未下单',
      unknown: '订单结果未知，正在同步确认',
      mainOnly: '分屏窗口不能改单或平仓，请在主窗口操作',
      blockTitle: '受风控限制，禁止开仓',
      blockMessage: '当前处于风控强行停止状态，禁止新开仓。',
      blockResume: '下一交易日（D1）自动恢复，或到主窗口的风控页手动恢复交易。',
      chart: '图表',
      minimizeFailed: '这个窗口没能最小化：',
      maximizeFailed: '这个窗口没能最大化：',
      fullscreenFailed: '这个窗口没能铺满屏幕：',
      maximize: '最大化',
      restore: '还原',
    });
    const ENTRY_FIELDS = Object.freeze(['symbol', 'side', 'volume', 'price', 'ticket', 'orderType', 'source', 'message']);

    const upper = (v) => String(v ?? '').trim().toUpperCase();
    const finite = (v) => (v === null || v === undefined || v === '' ? null : Number.isFinite(Number(v)) ? Number(v) : null);

    // "SELL" when the side (else the type) names a sell, "BUY" otherwise.
    function sideOf(order) {
      const raw = order?.side ?? order?.type ?? 'buy';
      return upper(raw).includes('SELL') ? 'SELL' : 'BUY';
    }

    // BUY_LIMIT, SELL_STOP…; an empty, "BUY" or "SELL" type is the market order of the side.
    function orderTypeOf(order, side) {
      const t = upper(order?.orderType ?? order?.type ?? '').replace(/-/g, '_').replace(/\s+/g, '_');
      return !t || t === 'BUY' || t === 'SELL' ? side : t;
    }

    // The broker takes printable ASCII only: anything else becomes a space, runs collapse, at most
    // 31 characters; nothing left gives "ZOLT".
    function cleanComment(raw) {
      const text = String(raw ?? 'ZOLT').replace(/[^\x20-\x7e]/g, ' ').replace(/\s+/g, ' ').trim().slice(0, COMMENT_MAX).trim();
      return text || 'ZOLT';
    }

    // A stop is a positive price or none at all: an absent, zero, negative or unreadable one is null,
    // never 0 (which a modify would read as "remove").
    const stopOrNull = (v) => { const n = finite(v); return n !== null && n > 0 ? n : null; };
    const priceOrNull = (v) => { const n = finite(v); return n !== null && n > 0 ? n : null; };
    const magicOf = (v) => { const n = finite(v); return n !== null && Number.isInteger(n) && n >= 0 ? n : 0; };

    // The `order` record of mt_order_send.
    function normalizeOrder(order, accountId) {
      const o = order && typeof order === 'object' ? order : {};
      const side = sideOf(o);
      return {
        accountId: String(accountId ?? ''),
        symbol: String(o.symbol ?? '').trim(),
        volume: Number(o.volume),
        side,
        orderType: orderTypeOf(o, side),
        price: priceOrNull(o.price),
        sl: stopOrNull(o.sl),
        tp: stopOrNull(o.tp),
        comment: cleanComment(o.comment),
        magic: magicOf(o.magic),
      };
    }

    // The name an order carries: the broker's own name when it is the window's symbol (the main
    // window knows the broker's suffix; this window only hears it in the snapshot).
    function brokerName(symbol, windowSymbol, brokerSymbol) {
      const given = String(symbol ?? '').trim();
      const same = given.toUpperCase() === String(windowSymbol ?? '').trim().toUpperCase();
      return same && String(brokerSymbol ?? '').trim() ? String(brokerSymbol).trim() : given;
    }

    // The checks made before the main window is asked: the first failing one's text, else ''.
    function localRefusal({ accountId, riskKnown, volume, busy }) {
      if (!String(accountId ?? '').trim()) return TEXT.noAccount;
      if (!riskKnown) return TEXT.riskUnknown;
      const v = Number(volume);
      if (!(Number.isFinite(v) && v > 0)) return TEXT.badVolume;
      if (busy) return TEXT.busy;
      return '';
    }

    // The main window's fresh answer about risk: {ok} or {ok: false, kind, text, info}.
    function riskAnswerRefusal(answer, accountId) {
      if (!answer || typeof answer !== 'object' || Array.isArray(answer) || typeof answer.blocked !== 'boolean') {
        return { ok: false, kind: 'no-answer', text: TEXT.noAnswer };
      }
      if (String(answer.accountId ?? '') !== String(accountId ?? '')) return { ok: false, kind: 'account', text: TEXT.accountMoved };
      if (answer.blocked) return { ok: false, kind: 'blocked', text: String(answer.title || TEXT.blockTitle), info: blockInfo(answer) };
      return { ok: true };
    }

    // The texts of the risk-block dialog, with the defaults where the risk state names none.
    function blockInfo(info) {
      const i = info && typeof info === 'object' ? info : {};
      const text = (v, d) => (typeof v === 'string' && v.trim() ? v : d);
      return { title: text(i.title, TEXT.blockTitle), message: text(i.message, TEXT.blockMessage), resumeHint: text(i.resumeHint, TEXT.blockResume) };
    }

    // A risk state as the bus carries it: an object with a boolean `blocked`, else null (unknown).
    function readRisk(value) {
      if (!value || typeof value !== 'object' || Array.isArray(value) || typeof value.blocked !== 'boolean') return null;
      return { ...value };
    }

    // Only a reply that names the broker's ticket confirms an order.
    const confirmed = (reply) => !!reply && typeof reply === 'object' && reply.ok === true
      && !!reply.data && typeof reply.data === 'object' && reply.data.ticket !== null && reply.data.ticket !== undefined && reply.data.ticket !== '';

    // The current time in base 36 and random base-36 digits.
    function rpcId(nowMs, random) {
      const rand = Math.floor(Math.max(0, Math.min(0.999999999, Number(random) || 0)) * 36 ** 8).toString(36).padStart(8, '0');
      return Math.floor(Number(nowMs) || 0).toString(36) + rand;
    }

    function pipSize(symbol, termsPip) {
      const p = Number(termsPip);
      if (p > 0) return p;
      const s = upper(symbol);
      if (['XAU', 'XAG', 'JPY'].some((k) => s.includes(k))) return 0.01;
      if (/BTC|ETH|US30|NAS|SPX/.test(s)) return 0.1;
      return 0.0001;
    }

    // The title bar's symbol and the document title ("Chart M5" before any bars).
    function titles(symbol, timeframe) {
      const sym = String(symbol ?? '').trim();
      const tf = String(timeframe ?? '').trim();
      return { symbol: sym || TEXT.chart, timeframe: tf, document: `${sym || 'Chart'}${tf ? ' ' + tf : ''}` };
    }

    // The trade entry the main window re-dispatches: only these fields, texts cut, numbers finite or null.
    function entryRelay(detail) {
      const d = detail && typeof detail === 'object' ? detail : {};
      const out = {};
      for (const k of ENTRY_FIELDS) {
        const v = d[k];
        if (typeof v === 'number') out[k] = Number.isFinite(v) ? v : null;
        else if (typeof v === 'string') out[k] = v.slice(0, TEXT_MAX);
        else out[k] = null;
      }
      return out;
    }

    return Object.freeze({
      TEXT, COMMENT_MAX, sideOf, orderTypeOf, cleanComment, stopOrNull, normalizeOrder, localRefusal,
      riskAnswerRefusal, blockInfo, readRisk, confirmed, brokerName, rpcId, pipSize, titles, entryRelay,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
