// ui/js/accounts/endpoint-match.js: the page's own copy of the broker-directory matching that the core
// runs for a login: search keywords from a trade-server name, and the directory row that is the same
// server. Pure functions over plain data; lengths are UTF-16 code units, lower-casing is full.
(function (root) {
  'use strict';
  root.ZOLT.define('mtEndpoints', ['mtRows'], (ZOLT) => {
    const normalize = (name) => ZOLT.mtRows.normalizeServerName(name);
    const lower = (text) => String(text ?? '').toLowerCase();
    const compactOf = (name) => name.replace(/ /g, '');

    // The ASCII letters and digits of the lower-cased canonical name, in order.
    const matchKey = (name) => lower(normalize(name)).replace(/[^a-z0-9]/g, '');

    // "BrokerMT53" -> "BrokerMT5 3" (the mt4/mt5 nearest the end); null when there is none.
    function spacedPlatformNumber(compact) {
      if (compact.length <= 2) return null;
      const m = /^(.*mt[45])(\d+)$/i.exec(compact);
      return m ? `${m[1]} ${m[2]}` : null;
    }

    const rowServerName = (row) => String(row?.serverName ?? row?.server_name ?? '');

    // Two spellings of one server: equal once canonical, ignoring case.
    function sameServerName(a, b) {
      const x = lower(normalize(a));
      return !!x && x === lower(normalize(b));
    }

    // The directory keywords for a server name, most specific first.
    function serverSearchKeywords(server) {
      const n = normalize(server);
      if (!n) return [];
      const out = [];
      const seen = new Set();
      const offer = (text) => {
        const t = String(text ?? '').trim();
        if (t.length < 3 || seen.has(lower(t))) return;
        seen.add(lower(t));
        out.push(t);
      };
      const compact = compactOf(n);
      const spaced = spacedPlatformNumber(compact);
      offer(n);
      if (spaced) offer(spaced);
      for (const name of spaced ? [n, spaced] : [n]) {
        const head = name.split(/[-_]/)[0].replace(/\s+/g, '');
        if (head.length > 2 && head.length < compactOf(name).length) offer(head);
      }
      const cut = /-(demo|live|real|pro|ecn|standard)/i.exec(compact);
      if (cut) {
        const before = compact.slice(0, cut.index);
        if (before.length > 2 && before !== compact) offer(before);
      }
      return out;
    }

    function variants(name) {
      const n = normalize(name);
      if (!n) return new Set();
      const compact = compactOf(n);
      const spaced = spacedPlatformNumber(compact);
      return new Set([lower(n), lower(compact), ...(spaced ? [lower(spaced)] : [])]);
    }

    function score(row, lowerN, keyN, n) {
      const c = normalize(rowServerName(row));
      const lc = lower(c);
      const key = matchKey(c);
      let s = 0;
      if (lc === lowerN) s += 100;
      if (key === keyN) s += 80;
      if (lc.startsWith(lowerN)) s += 40;
      if (key.startsWith(keyN)) s += 30;
      return s - Math.abs(c.length - n.length);
    }

    // The directory row that is this trade server, or null. A specific name (with a blank, "-" or
    // "_") must match one of its spellings exactly; a simple name may match loosely, and among
    // several loose matches only a clear winner counts.
    function matchBrokerServerRow(rows, server, platform) {
      const n = normalize(server);
      if (!n) return null;
      const lowerN = lower(n);
      const keyN = matchKey(n);
      const list = (Array.isArray(rows) ? rows : []).filter((r) => r && typeof r === 'object');
      const candidates = platform ? list.filter((r) => r.platform === platform) : list;
      if (/[ \-_]/.test(n)) {
        const wanted = variants(n);
        return candidates.find((r) => [...variants(rowServerName(r))].some((v) => wanted.has(v))) || null;
      }
      const exact = candidates.find((r) => lower(normalize(rowServerName(r))) === lowerN);
      if (exact) return exact;
      const keyed = candidates.find((r) => matchKey(rowServerName(r)) === keyN);
      if (keyed) return keyed;
      const loose = candidates.filter((r) => {
        const c = lower(normalize(rowServerName(r)));
        const k = matchKey(rowServerName(r));
        return lowerN.includes(c) || c.includes(lowerN) || keyN.includes(k) || k.includes(keyN);
      });
      if (loose.length <= 1) return loose[0] || null;
      const ranked = loose.map((r, i) => ({ r, i, s: score(r, lowerN, keyN, n) }))
        .sort((a, b) => b.s - a.s || a.i - b.i);
      return ranked[0].s >= 20 ? ranked[0].r : null;
    }

    return Object.freeze({ serverSearchKeywords, matchBrokerServerRow, sameServerName, matchKey, rowServerName });
  });
})(typeof self !== 'undefined' ? self : globalThis);
