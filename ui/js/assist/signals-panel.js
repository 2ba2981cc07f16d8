// ui/js/assist/signals-panel.js: ZOLT.signalFeed, the community signal view (#signalsArea): copy-trading
// providers read from the community service through the native fetch, filtered, searched and
// sorted, each with its equity sparkline (cached per provider) and a link to its page on the
// community site that served the list, opened outside the application.
(function (root) {
  'use strict';
  root.ZOLT.define('signalFeed', ['mt', 'activity', 'rail'], (ZOLT, global) => {
    const VIEW = 'signals';
    const AREA = 'signalsArea';
    const MS = Object.freeze({ fresh: 60000, spark: 300000 });
    const SPARK = Object.freeze({ width: 100, height: 36, margin: 3, up: '#2fd67b', down: '#f87171' });
    const SPARK_PARALLEL = 4;
    const FILTERS = Object.freeze([['all', '全部'], ['gold', '黄金'], ['metal', '贵金属'], ['hot', '热门']]);
    const SORTS = Object.freeze([['return', '按收益率'], ['pnl', '按总盈亏'], ['win', '按准确率'], ['followers', '按跟单人数'], ['drawdown', '按回撤（低→高）']]);
    const TEXT = Object.freeze({
      loading: '加载中…', offline: '无法连接到社区服务器，请稍后重试。', empty: '暂无符合条件的信号',
      search: '搜索名称、提供者或经纪商', refresh: '刷新', detail: '详情 →', sparkLoading: '···', none: '—',
    });

    // ---- pure logic

    const numOr = (v) => {
      if (v === null || v === undefined || v === '' || typeof v === 'boolean') return NaN;
      const n = Number(v);
      return Number.isFinite(n) ? n : NaN;
    };
    const textOf = (v) => (v === null || v === undefined ? '' : String(v));

    function normalizeProvider(p) {
      const s = p && typeof p === 'object' ? p : {};
      return {
        id: textOf(s.id), name: textOf(s.name), provider: textOf(s.provider), broker: textOf(s.broker),
        pnlTotal: numOr(s.pnlTotal), returnPct: numOr(s.returnPct), winRate: numOr(s.winRate), drawdown: numOr(s.drawdown),
        followers: numOr(s.followers), style: textOf(s.style).trim().toLowerCase() || 'forex', hot: s.hot === true,
      };
    }

    // The address a list reply was read from: the native fetch names it (the community service, or
    // the relay when only the relay answered); '' when it does not.
    const siteOf = (reply) => (reply && typeof reply.site === 'string' ? reply.site.trim() : '');

    // The providers of a list reply, or null when it is not {ok: true, data: [...]}.
    function providersOf(reply) {
      if (!reply || reply.ok !== true || !Array.isArray(reply.data)) return null;
      return reply.data.filter((p) => p && typeof p === 'object').map(normalizeProvider);
    }

    function matchesFilter(p, filter) {
      const name = p.name.toUpperCase();
      if (filter === 'gold') return p.style === 'metal' || p.style === 'gold' || /GOLD|XAU/.test(name) || p.name.includes('黄金');
      if (filter === 'metal') return p.style === 'metal' || /GOLD|XAU/.test(name);
      if (filter === 'hot') return p.hot;
      return true;
    }

    function matchesSearch(p, query) {
      const q = String(query ?? '').trim().toLowerCase();
      if (!q) return true;
      return [p.name, p.provider, p.broker].some((t) => t.toLowerCase().includes(q));
    }

    const SORT_FIELD = Object.freeze({ return: 'returnPct', pnl: 'pnlTotal', win: 'winRate', followers: 'followers', drawdown: 'drawdown' });

    // Descending by the field (drawdown ascending); missing values last, ties in the service's order.
    function sortProviders(list, key) {
      const field = SORT_FIELD[key] || SORT_FIELD.return;
      const ascending = key === 'drawdown';
      return list.map((p, i) => ({ p, i, v: p[field] })).sort((a, b) => {
        const av = Number.isFinite(a.v), bv = Number.isFinite(b.v);
        if (av !== bv) return av ? -1 : 1;
        if (av && a.v !== b.v) return ascending ? a.v - b.v : b.v - a.v;
        return a.i - b.i;
      }).map((x) => x.p);
    }

    const visibleProviders = (list, { filter, search, sort }) =>
      sortProviders(list.filter((p) => matchesFilter(p, filter) && matchesSearch(p, search)), sort);

    function formatPnl(v) {
      const n = numOr(v);
      if (!Number.isFinite(n)) return TEXT.none;
      const abs = Math.abs(n).toLocaleString('en-US', { minimumFractionDigits: 0, maximumFractionDigits: 2 });
      return (n < 0 ? '-$' : '+$') + abs;
    }
    function formatReturn(v) {
      const n = numOr(v);
      return Number.isFinite(n) ? (n < 0 ? '-' : '+') + Math.abs(n).toFixed(1) + '%' : TEXT.none;
    }
    function formatRate(v) {
      const n = numOr(v);
      return Number.isFinite(n) ? n.toFixed(1) + '%' : TEXT.none;
    }
    const byline = (p) => [p.provider, p.broker].map((t) => t.trim() || TEXT.none).join(' · ');

    // The equities of an analytics reply ({data: {equityCurve: [{equity}]}}), finite ones only.
    function curveOf(reply) {
      const curve = reply && reply.data && reply.data.equityCurve;
      return Array.isArray(curve) ? curve.map((pt) => numOr(pt && pt.equity)).filter(Number.isFinite) : [];
    }

    // The sparkline as numbers: the line's points and the filled area's path, or null for fewer than 2 points.
    function sparkGeometry(equities, size = SPARK) {
      if (!Array.isArray(equities) || equities.length < 2) return null;
      const { width, height, margin } = size;
      let lo = Math.min(...equities), hi = Math.max(...equities);
      if (hi === lo) { lo -= 1; hi += 1; }
      const x = (i) => margin + i * (width - 2 * margin) / (equities.length - 1);
      const y = (v) => margin + (hi - v) / (hi - lo) * (height - 2 * margin);
      const pts = equities.map((v, i) => [Math.round(x(i) * 100) / 100, Math.round(y(v) * 100) / 100]);
      const line = pts.map(([px, py]) => `${px},${py}`).join(' ');
      const base = height - margin;
      const area = `M${pts[0][0]},${base} ` + pts.map(([px, py]) => `L${px},${py}`).join(' ') + ` L${pts[pts.length - 1][0]},${base} Z`;
      const up = equities[equities.length - 1] >= equities[0];
      return { line, area, up, color: up ? size.up || SPARK.up : size.down || SPARK.down, points: pts };
    }

    // The provider's page on the community site, or '' when the site is not an http(s) address.
    function providerUrl(site, id) {
      try {
        const url = new URL('/community/signal.html', site);
        if (url.protocol !== 'http:' && url.protocol !== 'https:') return '';
        url.search = '?id=' + encodeURIComponent(String(id ?? ''));
        return url.href;
      } catch (e) {
        return '';
      }
    }

    // ---- the view

    const doc = global.document;
    const state = {
      list: [], site: '', loadedAt: 0, loaded: false, loading: false, failed: false, inFlight: null,
      filter: 'all', search: '', sort: 'return',
    };
    const sparks = new Map();   // id -> {at, curve} (curve null while loading)
    const sparkQueue = [];
    let sparkRunning = 0;
    const byId = (id) => doc && doc.getElementById(id);
    const SVG_NS = 'http://www.w3.org/2000/svg';

    function load(force) {
      if (state.inFlight) return state.inFlight;
      if (!force && state.loaded && Date.now() - state.loadedAt < MS.fresh) { renderList(); return Promise.resolve(state.list); }
      state.loading = true;
      renderList();
      const args = force ? { service: 'community', force: true } : { service: 'community' };
      const run = Promise.resolve()
        .then(() => ZOLT.mt.invoke('signal_service_get', args))
        .then((reply) => {
          const list = providersOf(reply);
          if (!list) throw new Error(TEXT.offline);
          state.list = list;
          state.site = siteOf(reply);
          state.loaded = true;
          state.loadedAt = Date.now();
          state.failed = false;
          return list;
        })
        .catch(() => { state.failed = true; return null; })
        .finally(() => {
          if (state.inFlight === run) state.inFlight = null;
          state.loading = false;
          renderList();
        });
      state.inFlight = run;
      return run;
    }

    function el(tag, cls, text) {
      const node = doc.createElement(tag);
      if (cls) node.className = cls;
      if (text !== undefined && text !== null) node.textContent = String(text);
      return node;
    }

    function ensureFrame() {
      const area = byId(AREA);
      const host = area && area.querySelector('.smart-sheet-body');
      if (!host) return null;
      if (byId('sigList')) return byId('sigList');
      const head = el('div', 'sig-head');
      const filters = el('div', 'sig-filters');
      filters.id = 'sigFilters';
      for (const [key, name] of FILTERS) {
        const b = el('button', 'sig-filter', name);
        b.type = 'button';
        b.dataset.sigFilter = key;
        filters.append(b);
      }
      const search = el('input', 'sig-search');
      search.id = 'sigSearch';
      search.type = 'search';
      search.placeholder = TEXT.search;
      search.addEventListener('input', () => { state.search = search.value; renderList(); });
      const sort = el('select', 'sig-sort');
      sort.id = 'sigSort';
      for (const [key, name] of SORTS) {
        const o = el('option', '', name);
        o.value = key;
        sort.append(o);
      }
      sort.addEventListener('change', () => { state.sort = sort.value; renderList(); });
      const refresh = el('button', 'sig-refresh', TEXT.refresh);
      refresh.id = 'sigRefresh';
      refresh.type = 'button';
      refresh.addEventListener('click', () => load(true));
      filters.addEventListener('click', (ev) => {
        const b = ev.target && ev.target.closest ? ev.target.closest('[data-sig-filter]') : null;
        if (b) { state.filter = b.dataset.sigFilter; renderList(); }
      });
      head.append(filters, search, sort, refresh);
      const list = el('div', 'sig-list');
      list.id = 'sigList';
      host.replaceChildren(head, list);
      return list;
    }

    function sparkCell(id) {
      const cell = el('div', 'sig-spark');
      cell.dataset.sparkFor = id;
      drawSpark(cell, sparks.get(id));
      return cell;
    }

    function drawSpark(cell, entry) {
      if (!entry || entry.curve === null) { cell.textContent = TEXT.sparkLoading; return; }
      const g = sparkGeometry(entry.curve);
      if (!g) { cell.textContent = TEXT.none; return; }
      const svg = doc.createElementNS(SVG_NS, 'svg');
      svg.setAttribute('width', String(SPARK.width));
      svg.setAttribute('height', String(SPARK.height));
      svg.setAttribute('viewBox', `0 0 ${SPARK.width} ${SPARK.height}`);
      const area = doc.createElementNS(SVG_NS, 'path');
      area.setAttribute('d', g.area);
      area.setAttribute('fill', g.color);
      area.setAttribute('fill-opacity', '0.18');
      const line = doc.createElementNS(SVG_NS, 'polyline');
      line.setAttribute('points', g.line);
      line.setAttribute('fill', 'none');
      line.setAttribute('stroke', g.color);
      line.setAttribute('stroke-width', '1.5');
      svg.append(area, line);
      cell.replaceChildren(svg);
      cell.classList.toggle('is-up', g.up);
    }

    // Curves are asked a few at a time; one answer redraws only its own cells.
    function wantSpark(id) {
      if (!id) return;
      const hit = sparks.get(id);
      if (hit && (hit.curve === null || Date.now() - hit.at < MS.spark)) return;
      sparks.set(id, { at: Date.now(), curve: null });
      sparkQueue.push(id);
      pumpSparks();
    }
    function pumpSparks() {
      while (sparkRunning < SPARK_PARALLEL && sparkQueue.length) {
        const id = sparkQueue.shift();
        sparkRunning += 1;
        Promise.resolve()
          .then(() => ZOLT.mt.invoke('signal_service_get', { service: 'analytics', id }))
          .then(curveOf, () => [])
          .then((curve) => {
            sparks.set(id, { at: Date.now(), curve });
            const list = byId('sigList');
            if (list) for (const cell of list.querySelectorAll('.sig-spark')) if (cell.dataset.sparkFor === id) drawSpark(cell, sparks.get(id));
          })
          .finally(() => { sparkRunning -= 1; pumpSparks(); });
      }
    }

    function signed(cell, value) {
      if (Number.isFinite(value) && value !== 0) cell.classList.add(value > 0 ? 'is-up' : 'is-down');
      return cell;
    }

    function row(p) {
      const r = el('div', 'sig-row');
      r.dataset.id = p.id;
      const who = el('div', 'sig-who');
      who.append(el('div', 'sig-name', p.name || TEXT.none), el('div', 'sig-by', byline(p)));
      const stat = (label, text) => {
        const box = el('div', 'sig-stat');
        box.append(el('span', 'sig-stat-label', label), el('span', 'sig-stat-value', text));
        return box;
      };
      const pnl = signed(stat('总盈亏', formatPnl(p.pnlTotal)), p.pnlTotal);
      pnl.classList.add('sig-pnl');
      const ret = signed(stat('收益率', formatReturn(p.returnPct)), p.returnPct);
      ret.classList.add('sig-return');
      const win = stat('准确率', formatRate(p.winRate));
      win.classList.add('sig-win');
      const dd = stat('回撤', formatRate(p.drawdown));
      dd.classList.add('sig-drawdown');
      if (p.drawdown > 0) dd.classList.add('is-down');
      const link = el('a', 'sig-detail', TEXT.detail);
      const href = state.site ? providerUrl(state.site, p.id) : '';
      if (href) {
        link.href = href;
        link.target = '_blank';
        link.rel = 'noopener noreferrer';
      }
      r.append(who, sparkCell(p.id), pnl, ret, win, dd, link);
      wantSpark(p.id);
      return r;
    }

    function renderList() {
      const list = ensureFrame();
      if (!list) return;
      for (const b of byId('sigFilters').querySelectorAll('[data-sig-filter]')) b.classList.toggle('is-on', b.dataset.sigFilter === state.filter);
      const sort = byId('sigSort');
      if (sort && sort.value !== state.sort) sort.value = state.sort;
      byId('sigRefresh')?.classList.toggle('is-spinning', state.loading);
      if (state.loading && !state.loaded) { list.replaceChildren(el('div', 'sig-empty', TEXT.loading)); return; }
      // A failed load says so every time, a forced refresh included; the rows read before stay
      // under the notice.
      const notice = state.failed ? [el('div', 'sig-empty is-error', TEXT.offline)] : [];
      if (state.failed && !state.list.length) { list.replaceChildren(...notice); return; }
      const rows = visibleProviders(state.list, state);
      if (!rows.length) { list.replaceChildren(...notice, el('div', 'sig-empty', TEXT.empty)); return; }
      list.replaceChildren(...notice, ...rows.map(row));
    }

    function init() {
      ZOLT.rail.registerView({ id: VIEW, open: () => load(false) });
    }
    ZOLT.whenParsed(init);

    return Object.freeze({
      load,
      // pure logic
      normalizeProvider, providersOf, siteOf, matchesFilter, matchesSearch, sortProviders, visibleProviders,
      formatPnl, formatReturn, formatRate, byline, curveOf, sparkGeometry, providerUrl,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
