// ui/js/shell/i18n.js: the interface language. Looks texts up in ZOLT_I18N_DICT (current locale, then
// simplified Chinese, then the caller's fallback, then the key), rewrites the marked elements of the
// document, formats durations and countdowns, and announces a change of language.
(function (root) {
  'use strict';
  root.ZOLT.define('i18n', [], (ZOLT, global) => {
    var STORAGE_KEY = 'zolt_locale';
    var DEFAULT_LOCALE = 'zh-CN';
    var LOCALES = [
      { key: 'zh-CN', label: '简体中文', lang: 'zh-CN' },
      { key: 'zh-TW', label: '繁體中文', lang: 'zh-TW' },
      { key: 'ko', label: '한국어', lang: 'ko' },
      { key: 'en', label: 'English', lang: 'en' },
      { key: 'ja', label: '日本語', lang: 'ja' }
    ];
    var DATE_LOCALES = { 'zh-CN': 'zh-CN', 'zh-TW': 'zh-TW', en: 'en-US', ko: 'ko-KR', ja: 'ja-JP' };
    var ATTRS = [
      ['data-i18n-placeholder', 'placeholder'],
      ['data-i18n-title', 'title'],
      ['data-i18n-aria-label', 'aria-label']
    ];
    var MARKED = '[data-i18n],[data-i18n-placeholder],[data-i18n-title],[data-i18n-aria-label]';
    var PLACEHOLDER = /\{([A-Za-z0-9_]+)\}/g;

    var doc = global.document;
    var current = DEFAULT_LOCALE;
    var started = false;

    function dict() { return global.ZOLT_I18N_DICT || {}; }

    function localeInfo(key) {
      for (var i = 0; i < LOCALES.length; i++) if (LOCALES[i].key === key) return LOCALES[i];
      return null;
    }

    function has(map, key) { return !!map && Object.prototype.hasOwnProperty.call(map, key); }

    function t(key, fallback) {
      var all = dict();
      var base = all[DEFAULT_LOCALE];
      var map = all[current] || base;
      if (has(map, key)) return map[key];
      if (has(base, key)) return base[key];
      return fallback !== undefined && fallback !== null ? fallback : key;
    }

    // One pass over the template: a value that itself looks like "{x}" is never expanded again.
    function format(key, vars, fallback) {
      var text = String(t(key, fallback));
      var v = vars || {};
      return text.replace(PLACEHOLDER, function (whole, name) {
        if (!Object.prototype.hasOwnProperty.call(v, name)) return whole;
        var value = v[name];
        return value === undefined || value === null ? '' : String(value);
      });
    }

    function pad2(n) { return n < 10 ? '0' + n : String(n); }

    function split(totalSeconds) {
      var s = Math.max(0, Math.floor(Number(totalSeconds) || 0));
      return { h: Math.floor(s / 3600), m: Math.floor((s % 3600) / 60), s: s % 60 };
    }

    function formatDuration(totalSeconds) {
      var p = split(totalSeconds);
      return format('time.durationFull', { h: p.h, m: p.m, s: p.s });
    }

    function formatCountdown(seconds) {
      var p = split(seconds);
      if (p.h > 0) return format('time.countdownHMS', { h: p.h, m: p.m, s: pad2(p.s) });
      if (p.m > 0) return format('time.countdownMS', { m: p.m, s: pad2(p.s) });
      return format('time.countdownS', { s: p.s });
    }

    function dateLocale() { return DATE_LOCALES[current] || 'en-US'; }

    function getLocale() { return current; }

    function applyOne(el) {
      var key = el.getAttribute('data-i18n');
      if (key) {
        var text = t(key, el.textContent);
        if (el.textContent !== text) el.textContent = text;
      }
      for (var i = 0; i < ATTRS.length; i++) {
        var attrKey = el.getAttribute(ATTRS[i][0]);
        if (!attrKey) continue;
        var target = ATTRS[i][1];
        var value = t(attrKey, el.getAttribute(target) || '');
        el.setAttribute(target, value);
        if (target === 'title' && el.hasAttribute('aria-label') && !el.hasAttribute('data-i18n-aria-label')) {
          el.setAttribute('aria-label', value);
        }
      }
    }

    function applyDom(root) {
      var scope = root || doc;
      if (scope.nodeType === 1 && scope.matches && scope.matches(MARKED)) applyOne(scope);
      var nodes = scope.querySelectorAll ? scope.querySelectorAll(MARKED) : [];
      for (var i = 0; i < nodes.length; i++) applyOne(nodes[i]);
    }

    function readStored() {
      try {
        var v = global.localStorage && global.localStorage.getItem(STORAGE_KEY);
        return localeInfo(v) ? v : DEFAULT_LOCALE;
      } catch (e) {
        return DEFAULT_LOCALE;
      }
    }

    function setLang() {
      var info = localeInfo(current);
      doc.documentElement.setAttribute('lang', info ? info.lang : DEFAULT_LOCALE);
    }

    function setLocale(next) {
      var info = localeInfo(next);
      if (!info) return current;
      current = info.key;
      try { global.localStorage.setItem(STORAGE_KEY, current); } catch (e) { /* storage may be full or off */ }
      setLang();
      applyDom(doc);
      try { ZOLT.chart?.applyLocale?.(current); } catch (e) { console.warn('[i18n] chart relabel failed', e); }
      global.dispatchEvent(new CustomEvent('zolt:locale-change', { detail: { locale: current } }));
      return current;
    }

    function init() {
      if (started) return;
      started = true;
      current = readStored();
      setLang();
      applyDom(doc);
    }

    const api = Object.freeze({
      LOCALES: LOCALES.map(function (l) { return { key: l.key, label: l.label, lang: l.lang }; }),
      t: t,
      format: format,
      formatDuration: formatDuration,
      formatCountdown: formatCountdown,
      dateLocale: dateLocale,
      setLocale: setLocale,
      getLocale: getLocale,
      applyDom: applyDom,
      init: init
    });

    // Texts asked for before DOMContentLoaded should already be in the stored language.
    current = readStored();
    if (doc.readyState === 'loading') doc.addEventListener('DOMContentLoaded', init);
    else init();

    return api;
  });
})(typeof self !== 'undefined' ? self : globalThis);
