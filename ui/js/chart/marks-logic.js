// ui/js/chart/marks-logic.js: the rules of the chart's emoji and text marks, over plain data: the
// palette, the per-pair key, reading and writing the stored form (every restored field checked
// again), pruning the oldest mark under a full quota, the hover pick and where a mark may stand.
(function (root) {
  'use strict';
  root.ZOLT.define('chartMarksLogic', [], () => {
    const STORE_KEY = 'zolt_chart_marks_v1';
    const EMOJIS = Object.freeze(['🔥', '📌', '⭐', '✅', '⚡', '🎯', '😊', '😎', '🚀', '💎', '📈', '📉',
      '⚠️', '💡', '❤️', '👍', '👎', '🔔', '🏁', '💰', '🧠', '👀', '✨', '💥']);
    const DEFAULT_EMOJI = '😊';
    const TEXT_MAX = 80;
    const DEFAULT_COLOR = '#00ff88';
    const HOVER_RADIUS = 18;
    const EMOJI_PAD = 16;
    const TEXT_PAD = 20;
    const DRAG_MARGIN = 2;

    const pairKey = (symbol, timeframe) => `${String(symbol ?? '')}|${String(timeframe ?? '')}`;
    const finite = (v) => typeof v === 'number' && Number.isFinite(v);

    // Trimmed and cut to the limit by characters, so a cut never splits a surrogate pair.
    function cleanText(text) {
      const chars = Array.from(String(text ?? '').trim());
      return chars.length > TEXT_MAX ? chars.slice(0, TEXT_MAX).join('').trim() : chars.join('');
    }

    function cleanColor(color) {
      const s = String(color ?? '').trim();
      return /^#[0-9a-fA-F]{6}$/.test(s) ? s.toLowerCase() : DEFAULT_COLOR;
    }

    // A stored emoji is any short text (it is shown as text); an empty or long one is dropped.
    const cleanEmoji = (v) => (typeof v === 'string' && v.trim() && Array.from(v.trim()).length <= 4 ? v.trim() : '');

    function emojiEntry(m) {
      if (!m || typeof m !== 'object' || !finite(m.time) || !finite(m.price)) return null;
      const emoji = cleanEmoji(m.emoji);
      return emoji ? { emoji, time: m.time, price: m.price } : null;
    }

    function textEntry(m) {
      if (!m || typeof m !== 'object' || !finite(m.time) || !finite(m.price)) return null;
      const text = cleanText(m.text);
      return text ? { text, color: cleanColor(m.color), time: m.time, price: m.price } : null;
    }

    const list = (v, entry) => (Array.isArray(v) ? v.map(entry).filter(Boolean) : []);

    // The stored document, checked entry by entry; anything unreadable is an empty store.
    function readStore(text) {
      let doc = null;
      try { doc = JSON.parse(String(text ?? '')); } catch (e) { doc = null; }
      const out = {};
      if (!doc || typeof doc !== 'object' || Array.isArray(doc)) return out;
      for (const [key, bag] of Object.entries(doc)) {
        if (!bag || typeof bag !== 'object') continue;
        const emoji = list(bag.emoji, emojiEntry);
        const texts = list(bag.text, textEntry);
        if (emoji.length || texts.length) out[key] = { emoji, text: texts };
      }
      return out;
    }

    // The marks of one pair, with ids given anew from `nextId()`.
    function marksOf(store, key, nextId) {
      const bag = store[key] || { emoji: [], text: [] };
      return {
        emoji: bag.emoji.map((m) => ({ id: nextId(), ...m })),
        text: bag.text.map((m) => ({ id: nextId(), ...m })),
      };
    }

    // The store with one pair's marks replaced. The pair moves to the end, so the first pair of the
    // document is always the one changed longest ago.
    function withPair(store, key, marks) {
      const out = {};
      for (const [k, v] of Object.entries(store)) if (k !== key) out[k] = v;
      const emoji = list(marks?.emoji, emojiEntry);
      const texts = list(marks?.text, textEntry);
      if (emoji.length || texts.length) out[key] = { emoji, text: texts };
      return out;
    }

    // Without the oldest mark: the first placed on the pair changed longest ago. Null when empty.
    function withoutOldest(store) {
      const keys = Object.keys(store);
      if (!keys.length) return null;
      const out = { ...store };
      const bag = store[keys[0]];
      const emoji = bag.emoji.slice();
      const texts = bag.text.slice();
      if (emoji.length >= texts.length && emoji.length) emoji.shift(); else texts.shift();
      if (emoji.length || texts.length) out[keys[0]] = { emoji, text: texts };
      else delete out[keys[0]];
      return out;
    }

    // The id of the point nearest to (x, y) within `radius` px, or null.
    function nearest(points, x, y, radius = HOVER_RADIUS) {
      let best = null, bestD = radius * radius;
      for (const p of points || []) {
        if (!p || !finite(p.x) || !finite(p.y)) continue;
        const d = (p.x - x) ** 2 + (p.y - y) ** 2;
        if (d <= bestD) { best = p.id; bestD = d; }
      }
      return best;
    }

    // Whether a mark at (x, y) shows: inside the plot by the pad (limits are the chart cell's move limits).
    const shows = (x, y, limits) => finite(x) && finite(y) && !!limits
      && x >= limits.minLeft && x <= limits.maxLeft && y >= limits.minTop && y <= limits.maxTop;

    // A dragged mark's centre, kept inside the plot by its half size plus a small margin.
    function clampCentre(x, y, halfW, halfH, plotWidth, plotHeight) {
      const lo = (half) => half + DRAG_MARGIN;
      const hi = (half, size) => Math.max(lo(half), size - half - DRAG_MARGIN);
      return {
        x: Math.min(hi(halfW, plotWidth), Math.max(lo(halfW), x)),
        y: Math.min(hi(halfH, plotHeight), Math.max(lo(halfH), y)),
      };
    }

    function deletedTextToast(text) {
      const chars = Array.from(String(text ?? ''));
      return `已删除标注「${chars.slice(0, 12).join('')}${chars.length > 12 ? '…' : ''}」`;
    }

    return Object.freeze({
      STORE_KEY, EMOJIS, DEFAULT_EMOJI, TEXT_MAX, DEFAULT_COLOR, HOVER_RADIUS, EMOJI_PAD, TEXT_PAD,
      pairKey, cleanText, cleanColor, readStore, marksOf, withPair, withoutOldest, nearest, shows, clampCentre,
      deletedTextToast,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
