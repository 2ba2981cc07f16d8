// ui/js/shell/theme-manager.js: the colour themes and the one rule that turns a key into the page's
// override style sheet. It stands in the head after every style sheet link and applies the saved
// theme before the body is drawn, so it runs before the module registry exists: it publishes its
// table and rules as ZOLT_THEMES, and js/shell/theme wraps them as ZOLT.theme for the modules.
(function (root) {
  'use strict';

  var STORAGE_KEY = 'zolt_theme';
  var LINK_ID = 'zoltTheme';
  var NATIVE = 'native';
  var VERSION = '20260101';

  // key, name, English name, description, dots (accent, up, down).
  var TABLE = [
    ['native', '原生', 'NATIVE', 'ZOLT 默认终端绿', ['#00ff88', '#089981', '#f23645']],
    ['night-blue', '暗夜蓝', 'NIGHT BLUE', '暗色 · 大圆角亲和', ['#2d88ff', '#31a24c', '#f0284a']],
    ['minimal-white', '极简白', 'MINIMAL WHITE', '浅色 · 白卡片明亮', ['#1877f2', '#00a400', '#f0282a']],
    ['terminal-pro', '专业终端绿', 'TERMINAL PRO', '战术仪表感', ['#0ecb81', '#0ecb81', '#f6465d']],
    ['aurora', '极光紫', 'AURORA', '渐变金融科技', ['#8b7bff', '#34d399', '#fb7185']],
    ['black-gold', '黑金', 'BLACK GOLD', '加密经典', ['#f0b90b', '#0ecb81', '#f6465d']],
    ['carbon', '碳灰', 'CARBON', '标准配色', ['#2962ff', '#26a69a', '#ef5350']],
    ['amber', '琥珀', 'AMBER', '黑底琥珀 · 金融终端鼻祖', ['#ff9f1c', '#3ebe6f', '#ff4b4b']],
    ['daylight', '白昼模式', 'DAYLIGHT', '明亮办公 · 白卡片深绿', ['#0e9f6e', '#0e9f6e', '#e5484d']],
  ].map(function (r) { return Object.freeze({ key: r[0], name: r[1], en: r[2], sub: r[3], dots: Object.freeze(r[4]) }); });

  // A copy of the table, safe to hand out.
  function list() {
    return TABLE.map(function (t) { return { key: t.key, name: t.name, en: t.en, sub: t.sub, dots: t.dots.slice() }; });
  }

  // The key itself when the table holds it, else "native": nothing else ever becomes a file name
  // or an attribute value.
  function resolve(key) {
    for (var i = 0; i < TABLE.length; i++) if (TABLE[i].key === key) return key;
    return NATIVE;
  }

  function hrefFor(key) {
    var k = resolve(key);
    return k === NATIVE ? null : 'css/shell/themes/' + k + '.css?v=' + VERSION;
  }

  function readStored(storage) {
    try { return storage ? storage.getItem(STORAGE_KEY) : null; } catch (e) { return null; }
  }

  function store(storage, key) {
    try { if (storage) storage.setItem(STORAGE_KEY, key); } catch (e) { /* private mode or full: the theme still applies */ }
  }

  // Points the document at the theme: native removes the override link; any other theme creates
  // it once as the head's last child at that moment, later calls only change its address.
  // Returns the key in force.
  function apply(doc, key) {
    var k = resolve(key);
    if (!doc || !doc.documentElement) return k;
    var link = doc.getElementById(LINK_ID);
    var href = hrefFor(k);
    if (!href) {
      if (link) link.remove();
    } else {
      if (!link) {
        link = doc.createElement('link');
        link.id = LINK_ID;
        link.rel = 'stylesheet';
        (doc.head || doc.documentElement).appendChild(link);
      }
      if (link.getAttribute('href') !== href) link.setAttribute('href', href);
    }
    doc.documentElement.setAttribute('data-zolt-theme', k);
    return k;
  }

  // The saved theme, applied and written back (a key no longer in the table is stored as native).
  function applyStored(doc, storage) {
    var saved = readStored(storage);
    var k = apply(doc, saved);
    if (saved !== null && saved !== k) store(storage, k);
    return k;
  }

  root.ZOLT_THEMES = Object.freeze({
    STORAGE_KEY: STORAGE_KEY, LINK_ID: LINK_ID, NATIVE: NATIVE,
    list: list, resolve: resolve, hrefFor: hrefFor, readStored: readStored, store: store, apply: apply, applyStored: applyStored,
  });

  var storage = null;
  try { storage = root.localStorage; } catch (e) { storage = null; }
  applyStored(root.document, storage);
})(typeof self !== 'undefined' ? self : globalThis);
