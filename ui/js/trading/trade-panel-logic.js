// ui/js/trading/trade-panel-logic.js: ZOLT.tradePanelLogic, what the order ticket says about the
// answers of the positions module's bulk actions, and how it reads the chart's badge and headline
// price. Pure functions over plain data.
(function (root) {
  'use strict';
  root.ZOLT.define('tradePanelLogic', [], () => {
    const UNKNOWN = '结果未知';
    const count = (v) => { const n = Number(v); return Number.isFinite(n) && n > 0 ? Math.floor(n) : 0; };
    const baseOf = (symbol) => String(symbol ?? '').trim().toUpperCase().split(/[.#]/)[0];

    // A bulk answer is a count, or {ok, failed, total, firstError} when some failed. A count below
    // the positions asked for means some were not closed (the toolbox's toast says why).
    function countOf(result, asked) {
      if (typeof result === 'number') {
        const missed = count(asked) - count(result);
        return { n: result, tail: missed > 0 ? ` · 失败 ${missed}` : '' };
      }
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

    // How many of the positions a filtered close reaches: the symbol's (same name, or the same base
    // before "." or "#"), of the side when given, in profit or at a loss when asked.
    function matchingCount(list, { symbol, side, profitSign } = {}) {
      const want = String(symbol ?? '').trim().toUpperCase();
      if (!want) return 0;
      let n = 0;
      for (const r of Array.isArray(list) ? list : []) {
        const s = String(r?.symbol ?? '').trim().toUpperCase();
        if (s !== want && baseOf(s) !== baseOf(want)) continue;
        if (side && String(r.type).toLowerCase() !== side) continue;
        const profit = Number(r.profit) || 0;
        if (profitSign === 'profit' && !(profit > 0)) continue;
        if (profitSign === 'loss' && !(profit < 0)) continue;
        n += 1;
      }
      return n;
    }

    // ---- what the chart shows

    // The badge's symbol; its placeholder "—" names none.
    const badgeText = (text) => { const t = String(text ?? '').trim(); return t === '—' ? '' : t; };

    // The headline price as a number, or 0. The badge and the headline are written together, so a
    // badge naming another pair means the headline still shows that pair's price (the new pair's
    // bars are on the way), and a headline of "—" or other text is no price at all.
    function headlinePrice(text, badge, symbol) {
      const b = baseOf(badgeText(badge));
      const mine = baseOf(symbol);
      // The badge may carry the broker's name of the pair (XAUUSD.m, XAUUSDm).
      if (!b || !mine || !(b.startsWith(mine) || mine.startsWith(b))) return 0;
      const t = String(text ?? '').trim();
      if (!/^\d+(\.\d+)?$/.test(t)) return 0;
      const n = Number(t);
      return Number.isFinite(n) && n > 0 ? n : 0;
    }

    return Object.freeze({ countOf, matchingCount, closeAllReport, badgeText, headlinePrice });
  });
})(typeof self !== 'undefined' ? self : globalThis);
