// ui/js/market/tutorial-panel.js: the indicator handbook view: group navigation, keyword search and one
// card per indicator over ZOLT.tutorialContent. What to show is worked out as plain data first.
(function (root) {
  'use strict';
  root.ZOLT.define('tutorial', ['tutorialContent', 'rail', 'activity'], (ZOLT, global) => {
    const doc = global.document;
    const VIEW = 'tutorial';
    const BLOCKS = [['signals', '信号解读', '📖'], ['tips', '使用技巧', '💡'], ['warns', '注意事项', '⚠️']];

    const state = { group: 'classic', keyword: '', bound: false };

    const normalize = (kw) => String(kw == null ? '' : kw).trim().toLowerCase();

    // Warnings are left out of the search on purpose: a search for a word finds what the item is
    // about, not what it warns against.
    function matches(item, keyword) {
      const kw = normalize(keyword);
      if (!kw) return true;
      const text = [item.name, item.purpose, ...item.signals, ...item.tips, ...item.tags].join(' ').toLowerCase();
      return text.includes(kw);
    }

    // {nav, stat, crossLine, cards, empty} for the groups, the active group id and the keyword.
    function layout(groups, activeGroup, keyword) {
      const kw = normalize(keyword);
      const shown = String(keyword == null ? '' : keyword).trim();
      const total = groups.reduce((n, g) => n + g.items.length, 0);
      const hits = groups.map((g) => g.items.filter((it) => matches(it, kw)));
      const found = hits.reduce((n, list) => n + list.length, 0);
      const nav = groups.map((g, i) => ({
        id: g.id, name: g.name, icon: g.icon, count: hits[i].length, active: g.id === activeGroup,
      }));
      const stat = kw
        ? '搜索「' + shown + '」：命中 ' + found + ' 篇 / 共 ' + total + ' 篇'
        : '共 ' + total + ' 篇 · ' + groups.length + ' 大分类';
      const at = groups.findIndex((g) => g.id === activeGroup);
      let cards = at >= 0 ? hits[at] : [];
      let crossLine = '';
      if (kw && !cards.length && found) {
        cards = hits.flat();
        crossLine = '以下为全部分类中命中「' + shown + '」的指标';
      }
      return { nav, stat, crossLine, cards, empty: cards.length ? '' : '当前筛选下无教程' };
    }

    // ---- drawing

    const byId = (id) => (doc ? doc.getElementById(id) : null);

    function el(tag, cls, text) {
      const node = doc.createElement(tag);
      if (cls) node.className = cls;
      if (text != null) node.textContent = String(text);
      return node;
    }

    function card(item) {
      const box = el('article', 'tut-card');
      box.dataset.key = item.key;
      const head = el('div', 'tut-card-head');
      head.appendChild(el('h3', 'tut-card-name', item.name));
      const tags = el('div', 'tut-tags');
      for (const t of item.tags) tags.appendChild(el('span', 'tut-tag', t));
      head.appendChild(tags);
      box.append(head, el('p', 'tut-purpose', item.purpose));
      for (const [field, title, sign] of BLOCKS) {
        const lines = item[field] || [];
        if (!lines.length) continue;
        const block = el('div', 'tut-block tut-' + field);
        block.appendChild(el('h4', 'tut-block-title', sign + ' ' + title));
        const list = el('ul', 'tut-lines');
        for (const line of lines) list.appendChild(el('li', null, line));
        block.appendChild(list);
        box.appendChild(block);
      }
      return box;
    }

    function draw() {
      const nav = byId('tutorialNav');
      const cards = byId('tutorialCards');
      if (!nav || !cards) return null;
      const out = layout(ZOLT.tutorialContent.TUTORIAL_GROUPS, state.group, state.keyword);
      nav.textContent = '';
      for (const g of out.nav) {
        const btn = el('button', 'tut-nav-btn' + (g.active ? ' active' : ''));
        btn.type = 'button';
        btn.dataset.group = g.id;
        btn.setAttribute('aria-pressed', g.active ? 'true' : 'false');
        const icon = el('i', 'fa-solid ' + g.icon);
        icon.setAttribute('aria-hidden', 'true');
        btn.append(icon, el('span', 'tut-nav-name', g.name), el('span', 'tut-nav-count', g.count));
        nav.appendChild(btn);
      }
      const stat = byId('tutStat');
      if (stat) stat.textContent = out.stat;
      cards.textContent = '';
      if (out.crossLine) cards.appendChild(el('div', 'tut-cross', out.crossLine));
      if (out.empty) cards.appendChild(el('div', 'tut-empty', out.empty));
      for (const item of out.cards) cards.appendChild(card(item));
      return out;
    }

    function show() {
      const area = byId('tutorialArea');
      if (area) {
        area.hidden = false;
        area.setAttribute('aria-hidden', 'false');
      }
      bind();
      return draw();
    }

    function bind() {
      if (state.bound || !byId('tutorialArea')) return;
      state.bound = true;
      byId('tutorialNav')?.addEventListener('click', (ev) => {
        const btn = ev.target && ev.target.closest ? ev.target.closest('[data-group]') : null;
        if (!btn) return;
        state.group = btn.dataset.group;
        draw();
      });
      byId('tutSearch')?.addEventListener('input', (ev) => {
        state.keyword = ev.target.value;
        draw();
      });
      byId('tutBackBtn')?.addEventListener('click', () => ZOLT.rail.show('chart'));
    }

    function boot() {
      if (!byId('tutorialArea')) return;
      bind();
      ZOLT.rail.registerView({ id: VIEW, open: show });
      ZOLT.activity.register('tutorial', { views: [VIEW] });
    }
    ZOLT.whenParsed(boot);

    return Object.freeze({ show, matches, layout });
  });
})(typeof self !== 'undefined' ? self : globalThis);
