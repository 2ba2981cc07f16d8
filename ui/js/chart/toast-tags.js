// ui/js/chart/toast-tags.js: the short tag the chart's toast shows before its text (SL, TP, ORD,
// OUT, ERR, LD or SYS), read from the words the text holds.
(function (root) {
  'use strict';
  root.ZOLT.define('chartToastTags', [], () => {
    // Tested in this order: a removal that failed reads as a removal, a stop that failed as a stop.
    const RULES = Object.freeze([
      ['SL', /止损|\bSL\b/],
      ['TP', /止盈|\bTP\b/],
      ['ORD', /挂单/],
      ['OUT', /已移除|删除|撤销/],
      ['ERR', /失败|拒绝|未能/],
      ['LD', /已加载|已放置|已选择|已添加/],
    ]);

    // "可删除", "点删除", "后删除" tell the user how to delete later (the marks' own hints); they
    // are not a deletion, so "已放置 🔥 · 悬停可删除" reads as loaded, not as removed.
    const HINTS = /[可点后]删除/g;

    function tagOf(text) {
      const s = String(text ?? '').replace(HINTS, '');
      for (const [tag, re] of RULES) if (re.test(s)) return tag;
      return 'SYS';
    }

    return Object.freeze({ tagOf });
  });
})(typeof self !== 'undefined' ? self : globalThis);
