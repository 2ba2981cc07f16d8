// ui/js/market/analysis-panel.js: the symbol analysis view: a symbol picker and the generated advice and
// support/resistance cards of ZOLT.analysisLogic. The cards are sample content made from the
// symbol's name, so the view and every card say so in plain sight.
(function (root) {
  'use strict';
  root.ZOLT.define('analysis', ['analysisLogic', 'mt', 'chart', 'rail'], (ZOLT, global) => {
    const doc = global.document;
    const GENERATED_NOTE = '示例生成内容，非投资建议';
    const FILTERS = ['all', 'forex', 'metal', 'crypto'];

    const state = {
      symbol: 'XAUUSD',
      known: null,      // filled from the defaults on first use
      filter: 'all',
      bound: false,
    };

    const logic = () => ZOLT.analysisLogic;
    const byId = (id) => (doc ? doc.getElementById(id) : null);
    const knownSymbols = () => state.known || (state.known = logic().DEFAULT_SYMBOLS.slice());

    function el(tag, cls, text) {
      const node = doc.createElement(tag);
      if (cls) node.className = cls;
      if (text != null) node.textContent = String(text);
      return node;
    }

    function note() {
      return el('span', 'ana-generated-note', GENERATED_NOTE);
    }

    function badge(bias) {
      return el('span', 'ana-bias ' + bias.cls, bias.label);
    }

    // What the chart shows now.
    function chartReading() {
      return {
        symbol: ZOLT.chart.getSymbol(),
        lastPrice: ZOLT.chart.getLastPrice(),
        bidText: byId('chartBidPrice')?.textContent || '',
        askText: byId('chartAskPrice')?.textContent || '',
      };
    }

    // ---- the cards

    function adviceCard(card) {
      const f = logic().formatPrice;
      const box = el('article', 'ana-card ana-advice ' + card.bias.cls);
      box.dataset.card = card.id;
      const head = el('div', 'ana-card-head');
      const titles = el('div', 'ana-card-titles');
      titles.append(el('div', 'ana-kicker', card.kicker), el('h4', 'ana-card-title', card.title));
      head.append(titles, badge(card.bias));
      box.append(head, note(), el('p', 'ana-verdict', card.verdict));
      const list = el('ul', 'ana-points');
      for (const p of card.points) list.appendChild(el('li', null, p));
      box.appendChild(list);
      const conf = el('div', 'ana-confidence');
      const bar = el('div', 'ana-conf-bar');
      const fill = el('div', 'ana-conf-fill');
      fill.style.width = Math.max(0, Math.min(100, card.confidence)) + '%';
      bar.appendChild(fill);
      conf.append(el('span', 'ana-conf-label', '置信度'), bar, el('span', 'ana-conf-value', card.confidence + '%'));
      box.appendChild(conf);
      if (card.trade) {
        const row = el('div', 'ana-trade');
        const cell = (label, value, cls) => {
          const c = el('div', 'ana-trade-cell ' + cls);
          c.append(el('span', 'ana-trade-label', label), el('span', 'ana-trade-value', f(value)));
          return c;
        };
        row.append(cell('入场', card.trade.entry, 'is-entry'), cell('止损', card.trade.stop, 'is-stop'),
          cell('目标', card.trade.target, 'is-target'));
        box.appendChild(row);
      }
      return box;
    }

    function levelCard(level) {
      const f = logic().formatPrice;
      const box = el('article', 'ana-card ana-level ' + level.bias.cls);
      box.dataset.tf = level.name;
      const head = el('div', 'ana-card-head');
      const name = el('h4', 'ana-card-title', level.name);
      name.appendChild(el('span', 'ana-tf-note', level.note));
      head.append(name, badge(level.bias));
      box.append(head, note());
      const ladder = el('div', 'ana-ladder');
      for (const [label, value] of level.ladder) {
        const kind = label === '现价' ? 'is-price' : label[0] === 'R' ? 'is-res' : 'is-sup';
        const row = el('div', 'ana-rung ' + kind);
        row.append(el('span', 'ana-rung-label', label), el('span', 'ana-rung-value', f(value)));
        ladder.appendChild(row);
      }
      box.append(ladder, el('p', 'ana-summary', level.summary));
      return box;
    }

    function section(title, chip) {
      const sec = el('section', 'ana-section');
      const head = el('div', 'ana-section-head');
      head.append(el('h3', 'ana-section-title', title), el('span', 'ana-chip', chip), note());
      sec.appendChild(head);
      return sec;
    }

    function render() {
      const host = byId('analysisContent');
      if (!host) return null;
      const sym = state.symbol;
      const data = logic().analyse(sym, logic().priceFor(sym, chartReading()));
      const name = byId('analysisSymName');
      if (name) name.textContent = sym;
      host.textContent = '';

      const advice = section('AI 多周期交易建议', data.symbol + ' · ' + logic().formatPrice(data.price));
      advice.classList.add('ana-advice-section');
      const grid = el('div', 'ana-grid ana-advice-grid');
      for (const card of data.advice) grid.appendChild(adviceCard(card));
      advice.appendChild(grid);

      const levels = section('支撑与压力分析', 'H1 · H4 · D1');
      levels.classList.add('ana-level-section');
      const lgrid = el('div', 'ana-grid ana-level-grid');
      for (const level of data.levels) lgrid.appendChild(levelCard(level));
      const overall = el('div', 'ana-overall ' + data.overall.bias.cls);
      overall.append(badge(data.overall.bias), el('span', 'ana-overall-text', data.overall.text));
      levels.append(lgrid, overall);

      host.append(advice, levels);
      return data;
    }

    // ---- the symbol

    function setSymbol(symbol, opts) {
      const sym = String(symbol == null ? '' : symbol).trim().toUpperCase();
      if (!sym) return;
      state.symbol = sym;
      const known = knownSymbols();
      if (!known.includes(sym)) known.unshift(sym);
      const name = byId('analysisSymName');
      if (name) name.textContent = sym;
      if (!(opts && opts.silent)) render();
    }

    const getSymbol = () => state.symbol;

    // ---- the picker

    function renderResults() {
      const box = byId('analysisSymResults');
      if (!box) return;
      const out = logic().pickerEntries({
        searchItems: ZOLT.mt.symbolsForSearch(), active: state.symbol, known: knownSymbols(),
        filter: state.filter, query: byId('analysisSymSearch')?.value || '',
      });
      state.known = out.known;
      box.textContent = '';
      if (!out.entries.length) {
        box.appendChild(el('div', 'ana-sym-empty', '未找到匹配品种'));
        return;
      }
      for (const entry of out.entries) {
        const btn = el('button', 'ana-sym-item' + (entry.active ? ' active' : ''));
        btn.type = 'button';
        btn.dataset.symbol = entry.name;
        btn.setAttribute('role', 'option');
        btn.setAttribute('aria-selected', entry.active ? 'true' : 'false');
        btn.append(el('span', 'ana-sym-item-name', entry.name), el('span', 'ana-sym-item-cat', entry.categoryName));
        box.appendChild(btn);
      }
    }

    const dropdown = () => byId('analysisSymDropdown');
    const isOpen = () => { const d = dropdown(); return !!d && !d.hidden; };

    function openPicker() {
      const d = dropdown();
      if (!d) return;
      d.hidden = false;
      byId('analysisSymTrigger')?.setAttribute('aria-expanded', 'true');
      const input = byId('analysisSymSearch');
      if (input) input.value = '';
      renderResults();
      input?.focus();
    }

    function closePicker() {
      const d = dropdown();
      if (!d || d.hidden) return;
      d.hidden = true;
      byId('analysisSymTrigger')?.setAttribute('aria-expanded', 'false');
    }

    function setFilter(filter) {
      state.filter = FILTERS.includes(filter) ? filter : 'all';
      const pills = doc.querySelectorAll('#analysisSymSelect [data-filter]');
      for (const p of pills) p.classList.toggle('active', p.getAttribute('data-filter') === state.filter);
      renderResults();
    }

    function bind() {
      if (state.bound || !byId('analysisArea')) return;
      state.bound = true;
      byId('analysisSymTrigger')?.addEventListener('click', () => (isOpen() ? closePicker() : openPicker()));
      byId('analysisSymSearch')?.addEventListener('input', renderResults);
      byId('analysisSymDropdown')?.addEventListener('click', (ev) => {
        const target = ev.target && ev.target.closest ? ev.target : null;
        if (!target) return;
        const pill = target.closest('[data-filter]');
        if (pill) return setFilter(pill.getAttribute('data-filter'));
        const item = target.closest('.ana-sym-item');
        if (item) {
          closePicker();
          setSymbol(item.dataset.symbol);
        }
        return undefined;
      });
      byId('analysisRefreshBtn')?.addEventListener('click', () => render());
      doc.addEventListener('mousedown', (ev) => {
        const picker = byId('analysisSymSelect');
        if (isOpen() && picker && !picker.contains(ev.target)) closePicker();
      });
      // On the window, in the capture phase: Escape with the picker open closes the picker only,
      // ahead of the document's Escape that leaves the view for the chart.
      global.addEventListener('keydown', (ev) => {
        if (ev.key !== 'Escape' || !isOpen()) return;
        ev.stopPropagation();
        closePicker();
        byId('analysisSymTrigger')?.focus();
      }, true);
      global.addEventListener('zolt:chart-symbol-changed', (ev) => {
        const sym = ev && ev.detail ? ev.detail.symbol : '';
        if (sym) setSymbol(sym, { silent: true });
      });
    }

    function boot() {
      if (!byId('analysisArea')) return;
      bind();
      // The view starts hidden: its cards are drawn each time it opens, not at start-up.
      ZOLT.rail.registerView({ id: 'analysis', open: render });
    }
    ZOLT.whenParsed(boot);

    return Object.freeze({ render, setSymbol, getSymbol, GENERATED_NOTE });
  });
})(typeof self !== 'undefined' ? self : globalThis);
