// ui/js/market/sentiment-universe.js: the fixed instrument universe of the market-sentiment sheet, and the
// names the trader's broker lists each instrument under (suffixes, aliases, several variants).
(function (root) {
  'use strict';
  root.ZOLT.define('sentimentUniverse', ['mt'], (ZOLT, global) => {
    const OVERRIDES_KEY = 'zolt_sentiment_overrides_v1';
    const LIST_MAX = 8;
    const FX8 = Object.freeze(['EUR', 'GBP', 'AUD', 'NZD', 'USD', 'CAD', 'CHF', 'JPY']);
    const FX_TAILS = ['m', '.', '.a', '#', 'pro', 'raw'];
    const SCRUB_TAILS = ['M', 'PRO', 'RAW', 'EC', 'CASH', 'SPOT', 'MINI'];

    const TABLE = {
      metal: [
        ['XAUUSD', '黄金', 'XAUUSD, GOLD, XAUUSDm, XAUUSD., XAUUSD.a, XAUUSD#, XAUUSD.cash, GOLD., GOLDm'],
        ['XAGUSD', '白银', 'XAGUSD, SILVER, XAGUSDm, XAGUSD., XAGUSD.a, XAGUSD#, SILVER., SILVERm'],
        ['XPTUSD', '铂金', 'XPTUSD, PLATINUM, XPTUSDm, XPTUSD.'],
        ['XPDUSD', '钯金', 'XPDUSD, PALLADIUM, XPDUSDm, XPDUSD.'],
      ],
      index: [
        ['US30', '道指', 'US30, DJ30, DJIA, WallStreet30, US30Cash, US30., US30m, WS30'],
        ['NAS100', '纳指', 'NAS100, USTEC, NAS100Cash, NDX, NAS100., NAS100m, US100'],
        ['SPX500', '标普', 'SPX500, US500, SP500, SPX500Cash, SPX500., US500.'],
        ['GER40', '德指', 'GER40, DE40, GER30, DAX40, DE40Cash, GER40.'],
        ['UK100', '英指', 'UK100, FTSE100, UK100Cash, UK100.'],
        ['JP225', '日经', 'JP225, NI225, JPN225, JP225Cash, JP225., NIKKEI'],
        ['HK50', '恒指', 'HK50, HKG33, HSI, HK50Cash, HK50.'],
        ['AUS200', '澳指', 'AUS200, AU200, ASX200, AUS200.'],
        ['FRA40', '法指', 'FRA40, CAC40, FRA40Cash, FRA40.'],
        ['EU50', '欧指', 'EU50, STOXX50, EURO50, EU50.'],
        ['CHINA50', 'A50', 'CHINA50, CN50, China50, CHINA50.'],
        ['US2000', '罗素', 'US2000, RUSSELL2000, US2000Cash'],
      ],
      crypto: [
        ['BTCUSD', '比特币', 'BTCUSD, BTCUSDT, BTCUSD.a, BTCUSD., Bitcoin, BTCUSDm, BTCUSD#'],
        ['ETHUSD', '以太坊', 'ETHUSD, ETHUSDT, ETHUSD.a, ETHUSD., Ethereum, ETHUSDm'],
        ['XRPUSD', '瑞波', 'XRPUSD, XRPUSDT, XRPUSD., XRPUSDm'],
        ['LTCUSD', '莱特币', 'LTCUSD, LTCUSDT, LTCUSD., LTCUSDm'],
        ['BCHUSD', 'BCH', 'BCHUSD, BCHUSDT, BCHUSD.'],
        ['ADAUSD', 'ADA', 'ADAUSD, ADAUSDT, ADAUSD.'],
        ['SOLUSD', 'SOL', 'SOLUSD, SOLUSDT, SOLUSD.'],
        ['DOGEUSD', 'DOGE', 'DOGEUSD, DOGEUSDT, DOGEUSD.'],
        ['BNBUSD', 'BNB', 'BNBUSD, BNBUSDT, BNBUSD.'],
        ['DOTUSD', 'DOT', 'DOTUSD, DOTUSDT, DOTUSD.'],
        ['LINKUSD', 'LINK', 'LINKUSD, LINKUSDT, LINKUSD.'],
        ['AVAXUSD', 'AVAX', 'AVAXUSD, AVAXUSDT, AVAXUSD.'],
      ],
      oil: [
        ['USOIL', 'WTI原油', 'USOIL, XTIUSD, WTI, WTICOUSD, USOIL.cash, USOILm, USOIL., Crude, CRUDE'],
        ['UKOIL', '布伦特', 'UKOIL, XBRUSD, BRENT, UKOIL.cash, UKOILm, UKOIL., Brent'],
        ['NGAS', '天然气', 'NGAS, NATGAS, XNGUSD, NGAS.cash, NGASm, NGAS., NaturalGas'],
      ],
    };

    const item = (id, label, category, aliases) => Object.freeze({ id, label, category, aliases: Object.freeze(aliases) });

    function forexItems() {
      const out = [];
      for (let i = 0; i < FX8.length; i++) {
        for (let j = i + 1; j < FX8.length; j++) {
          const id = FX8[i] + FX8[j];
          out.push(item(id, FX8[i] + '/' + FX8[j], 'forex', [id, ...FX_TAILS.map((t) => id + t)]));
        }
      }
      return out;
    }

    const CATEGORIES = Object.freeze({
      forex: Object.freeze(forexItems()),
      ...Object.fromEntries(Object.entries(TABLE).map(([cat, rows]) => [cat, Object.freeze(rows.map(([id, label, aliases]) =>
        item(id, label, cat, aliases.split(', '))))])),
    });

    const CATEGORY_META = Object.freeze([
      Object.freeze({ id: 'forex', label: '外汇', accent: '#3dd6c6' }),
      Object.freeze({ id: 'metal', label: '贵金属', accent: '#d4a574' }),
      Object.freeze({ id: 'index', label: '指数', accent: '#f0b429' }),
      Object.freeze({ id: 'crypto', label: '数字货币', accent: '#a78bfa' }),
      Object.freeze({ id: 'oil', label: '原油', accent: '#8b9bb4' }),
    ]);

    let brokerNames = [];
    const cache = new Map();          // canonical id -> broker name, or null
    let overrides = readOverrides();

    // ---- pure name rules

    // Upper-case letters and digits only, less one trailing account-type tail: PLATINUM -> PLATINU.
    function scrub(name) {
      const s = String(name ?? '').toUpperCase().replace(/[^A-Z0-9]/g, '');
      for (const tail of SCRUB_TAILS) if (s.length > tail.length && s.endsWith(tail)) return s.slice(0, -tail.length);
      return s;
    }

    const getCategory = (id) => (Object.prototype.hasOwnProperty.call(CATEGORIES, id) ? CATEGORIES[id].slice() : []);
    const allItems = () => CATEGORY_META.flatMap((m) => CATEGORIES[m.id]);

    // The id and its aliases, once each, strongest first: a same-scrub name outranks any other,
    // then the longer scrub wins; equal scores keep the table's order.
    function candidatesOf(it) {
      const idScrub = scrub(it.id);
      const seen = new Set();
      const list = [];
      for (const c of [it.id, ...(it.aliases || [])]) {
        const name = String(c ?? '').trim();
        if (!name || seen.has(name)) continue;
        seen.add(name);
        const s = scrub(name);
        list.push({ name, scrub: s, score: (s === idScrub ? 1000 : 0) + s.length, at: list.length });
      }
      return list.sort((a, b) => b.score - a.score || a.at - b.at);
    }

    function matchAgainst(it, names) {
      const cands = candidatesOf(it);
      const lower = names.map((n) => n.toLowerCase());
      const scrubs = names.map(scrub);
      for (const c of cands) {
        const at = lower.indexOf(c.name.toLowerCase());
        if (at >= 0) return names[at];
      }
      for (const c of cands) {
        const at = scrubs.indexOf(c.scrub);
        if (c.scrub && at >= 0) return names[at];
      }
      for (const c of cands) {
        if (c.scrub.length < 4) continue;
        const at = scrubs.findIndex((s) => s.includes(c.scrub) || (s.length >= 4 && c.scrub.includes(s)));
        if (at >= 0) return names[at];
      }
      return null;
    }

    // ---- broker names and the cache

    function applyOverrides() {
      for (const [id, name] of Object.entries(overrides)) cache.set(id, name);
    }

    function setBrokerSymbols(list) {
      const seen = new Set();
      brokerNames = [];
      for (const raw of Array.isArray(list) ? list : []) {
        const name = String(raw ?? '').trim();
        if (!name || seen.has(name.toLowerCase())) continue;
        seen.add(name.toLowerCase());
        brokerNames.push(name);
      }
      cache.clear();
      applyOverrides();
    }

    const sameList = (a, b) => a.length === b.length && a.every((n, i) => n === b[i]);

    // The bridge client's cached list when it has one (a new list resets the cache); a copy of the names.
    function refreshFromMt() {
      const listed = ZOLT.mt.getCachedSymbols();
      if (Array.isArray(listed) && listed.length) {
        const names = listed.map((n) => String(n ?? '').trim()).filter(Boolean);
        if (!sameList(names, brokerNames)) setBrokerSymbols(names);
      }
      return brokerNames.slice();
    }

    function resolveOne(it) {
      if (!it || !it.id) return null;
      if (cache.has(it.id)) return cache.get(it.id);
      const answer = brokerNames.length ? matchAgainst(it, brokerNames) : it.id;
      cache.set(it.id, answer);
      return answer;
    }

    function findItem(id) {
      for (const m of CATEGORY_META) {
        const hit = CATEGORIES[m.id].find((it) => it.id === id);
        if (hit) return hit;
      }
      return null;
    }

    function resolve(id) {
      const key = String(id ?? '').trim();
      if (!key) return null;
      return resolveOne(findItem(key) || { id: key, label: key, category: '', aliases: [key] });
    }

    function baseOf(name) {
      const split = ZOLT.mt.splitSymbolParts;
      return typeof split === 'function' ? String(split(name).base || '').toUpperCase() : scrub(name);
    }

    function suffixOf(name) {
      const split = ZOLT.mt.splitSymbolParts;
      return typeof split === 'function' ? String(split(name).suffix || '').toLowerCase() : '';
    }

    // Every broker variant of an item: the account's main suffix first, then other suffixes, then
    // bare names, each group alphabetically; at most LIST_MAX.
    function listBrokerNames(it) {
      const names = refreshFromMt();
      if (!it || !names.length) return [];
      const own = [it.id, ...(it.aliases || [])].map((n) => String(n));
      const ownLower = new Set(own.map((n) => n.toLowerCase()));
      const ownBases = new Set(own.map(baseOf));
      const idScrub = scrub(it.id);
      const info = ZOLT.mt.getSuffixInfo();
      const main = String((info && info.suffix) || '').toLowerCase();
      const rank = (name) => {
        const suffix = suffixOf(name);
        if (!suffix) return 2;
        return main && suffix === main ? 0 : 1;
      };
      const hits = names.filter((name) => ownLower.has(name.toLowerCase()) || ownBases.has(baseOf(name)) ||
        (idScrub.length >= 4 && scrub(name) === idScrub));
      return hits.map((name) => ({ name, rank: rank(name) }))
        .sort((a, b) => a.rank - b.rank || (a.name < b.name ? -1 : a.name > b.name ? 1 : 0))
        .slice(0, LIST_MAX).map((h) => h.name);
    }

    function preResolveAll() {
      refreshFromMt();
      const out = {};
      for (const m of CATEGORY_META) {
        const items = CATEGORIES[m.id];
        out[m.id] = { total: items.length, resolved: items.filter((it) => resolveOne(it) != null).length };
      }
      return out;
    }

    // ---- manual overrides

    function storage() {
      try { return global.localStorage || null; } catch (e) { return null; }
    }

    function readOverrides() {
      try {
        const raw = storage()?.getItem(OVERRIDES_KEY);
        const parsed = raw ? JSON.parse(raw) : null;
        if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) return {};
        const out = {};
        for (const [id, name] of Object.entries(parsed)) if (typeof name === 'string' && name.trim()) out[id] = name.trim();
        return out;
      } catch (e) {
        return {};
      }
    }

    function bindOverride(id, name) {
      const key = String(id ?? '').trim();
      if (!key) return;
      const value = String(name ?? '').trim();
      if (value) {
        overrides[key] = value;
        cache.set(key, value);
      } else {
        delete overrides[key];
        cache.delete(key);
      }
      // A storage failure leaves the override in memory only.
      try { storage()?.setItem(OVERRIDES_KEY, JSON.stringify(overrides)); } catch (e) { /* memory only */ }
    }

    applyOverrides();

    return Object.freeze({
      CATEGORIES, CATEGORY_META, FX8,
      getCategory, allItems, resolve, resolveOne, listBrokerNames, preResolveAll, refreshFromMt,
      setBrokerSymbols, bindOverride, scrub,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
