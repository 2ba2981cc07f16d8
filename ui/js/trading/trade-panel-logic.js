// ui/js/trading/trade-panel-logic.js: ZOLT.tradePanelLogic, what the order ticket says about the
// answers of the positions module's bulk actions. Pure functions over plain data.
(function (root) {
  'use strict';
  root.ZOLT.define('tradePanelLogic', [], () => {
    const UNKNOWN = '结果未知';
    const count = (v) => { const n = Number(v); return Number.isFinite(n) && n > 0 ? Math.floor(n) : 0; };

    // A bulk answer is a count, or {ok, failed, total, firstError} when some failed.
    function countOf(result) {
      if (typeof result === 'number') return { n: result, tail: '' };
      const r = result && typeof result === 'object' ? result : {};
      const n = Number(r.ok ?? r.count ?? r.closed ?? 0) || 0;
      const failed = Number(r.failed) || 0;
      return { n, tail: failed > 0 ? ` · 失败 ${failed}${r.firstError ? `：${r.firstError}` : ''}` : '' };
    }

    // The hint after closing every position: {text, kind}. result: {closed, total, remaining, mode,
    // firstError, busy} of closeAllOrdersAsync. Closed is what the broker's list shows closed; a
    // refusal or a lost answer is said in its own words with that count, and never as a submission.
    function closeAllReport(result) {
      const r = result && typeof result === 'object' ? result : {};
      const total = count(r.total);
      const closed = count(r.closed ?? r.ok);
      const remaining = count(r.remaining);
      const error = r.firstError ? String(r.firstError) : '';
      const mode = r.mode ? ` · ${r.mode}` : '';
      if (r.busy) return { text: error, kind: 'warn' };
      if (error) {
        const unknown = error.startsWith(UNKNOWN);
        const head = closed > 0 || unknown ? '全平未完成' : '全平失败';
        return { text: `${head}：已平 ${closed}/${total}，剩余 ${remaining} · ${error}`, kind: closed > 0 || unknown ? 'warn' : 'error' };
      }
      if (!total) return { text: '当前无持仓', kind: 'info' };
      if (remaining > 0) return { text: `已提交全平 ${closed}/${total}，剩余 ${remaining}${mode}`, kind: 'info' };
      return { text: `全部订单已平仓：${closed || total} 笔${mode}`, kind: 'success' };
    }

    return Object.freeze({ countOf, closeAllReport });
  });
})(typeof self !== 'undefined' ? self : globalThis);
