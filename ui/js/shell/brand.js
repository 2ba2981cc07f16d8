// ui/js/shell/brand.js: fills the brand names and logos into the page. It fetches brand.json without the
// cache and, when that succeeds, replaces APP_BRAND with its checked copy and writes the names in as
// text; a failed fetch leaves the head's record and the document's built-in texts in place.
(function (root) {
  'use strict';

  var VERSION = '20260101';
  var LAYOUTS = ['wordmark', 'mark-text'];
  var SLOTS = ['mark', 'mark-task', 'wordmark', 'splash'];
  var NAME_FIELDS = ['id', 'brandName', 'brandEm', 'brandNameFull', 'productName'];
  var MAX_NAME = 80;

  // The maker's service is only ever reached over https; anything else is dropped, so no update
  // check runs against it.
  function httpsOrEmpty(raw) {
    if (typeof raw !== 'string') return '';
    var text = raw.trim();
    if (!/^https:\/\//i.test(text)) return '';
    try {
      var u = new URL(text);
      if (u.protocol !== 'https:' || !u.hostname || u.username || u.password) return '';
    } catch (e) {
      return '';
    }
    return text;
  }

  function nameOr(raw, fallback) {
    if (typeof raw !== 'string') return fallback;
    var text = raw.replace(/[\u0000-\u001f\u007f]/g, '').trim();
    return text ? text.slice(0, MAX_NAME) : fallback;
  }

  // A fetched record made safe against the head's: names are plain strings of bounded length,
  // the layout is one of the two known, the service address is https or empty, and the logos are
  // the fixed files of the web root.
  function sanitize(raw, base) {
    var b = base || {};
    var r = raw && typeof raw === 'object' && !Array.isArray(raw) ? raw : {};
    var out = {};
    for (var i = 0; i < NAME_FIELDS.length; i++) {
      var f = NAME_FIELDS[i];
      out[f] = nameOr(r[f], typeof b[f] === 'string' ? b[f] : '');
    }
    out.navLayout = LAYOUTS.indexOf(r.navLayout) >= 0 ? r.navLayout : 'wordmark';
    out.authBaseUrl = httpsOrEmpty(Object.prototype.hasOwnProperty.call(r, 'authBaseUrl') ? r.authBaseUrl : b.authBaseUrl);
    out.logos = Object.freeze({
      mark: 'assets/brand/mark.svg', wordmark: 'assets/brand/wordmark.svg',
      splash: 'assets/brand/splash.svg', markTask: 'assets/brand/mark-task.svg',
    });
    return Object.freeze(out);
  }

  // The text of each data-brand kind.
  function textFor(kind, brand) {
    switch (kind) {
      case 'name': return brand.brandName;
      case 'full': return brand.brandNameFull;
      case 'em': return brand.brandEm;
      case 'badge': return brand.brandName + ' TERMINAL';
      case 'api': return brand.brandName + ' API';
      case 'success': return brand.brandName + ' · 无感登录';
      default: return null;
    }
  }

  function setNativeTitle(title) {
    try {
      var api = root.__ZOLT_NATIVE__;
      var win = api && api.window;
      if (win && typeof win.setTitle === 'function') {
        var p = win.setTitle(title);
        if (p && typeof p.catch === 'function') p.catch(function () { /* a title is cosmetic */ });
      }
    } catch (e) { /* a title is cosmetic */ }
  }

  function fill(doc, brand) {
    if (brand.brandNameFull) {
      doc.title = brand.brandNameFull;
      setNativeTitle(brand.brandNameFull);
    }
    doc.documentElement.setAttribute('data-nav-layout', brand.navLayout || 'wordmark');
    var marked = doc.querySelectorAll('[data-brand]');
    for (var i = 0; i < marked.length; i++) {
      var text = textFor(marked[i].getAttribute('data-brand'), brand);
      if (text) marked[i].textContent = text;
    }
    var labelled = doc.querySelectorAll('[data-brand-aria]');
    for (var j = 0; j < labelled.length; j++) labelled[j].setAttribute('aria-label', brand.brandNameFull);
    var images = doc.querySelectorAll('img[data-brand-slot]');
    for (var k = 0; k < images.length; k++) {
      var img = images[k];
      var slot = img.getAttribute('data-brand-slot');
      if (SLOTS.indexOf(slot) < 0) continue;
      var src = 'assets/brand/' + slot + '.svg?v=' + VERSION;
      // The document may already name the same file: setting it again would fetch it again.
      if (img.getAttribute('src') !== src) img.setAttribute('src', src);
      if (img.hasAttribute('alt')) img.setAttribute('alt', brand.brandName);
    }
  }

  function whenParsed(doc, fn) {
    if (doc.readyState === 'loading') doc.addEventListener('DOMContentLoaded', fn, { once: true });
    else fn();
  }

  // Resolves true once the fetched record is in force and filled in, false when the fetch failed.
  function load() {
    var doc = root.document;
    if (!doc || typeof root.fetch !== 'function') return Promise.resolve(false);
    return Promise.resolve()
      .then(function () { return root.fetch('brand.json', { cache: 'no-store' }); })
      .then(function (res) {
        if (!res || !res.ok) throw new Error('brand.json: ' + (res ? res.status : 'no answer'));
        return res.json();
      })
      .then(function (raw) {
        var brand = sanitize(raw, root.APP_BRAND);
        root.APP_BRAND = brand;
        return new Promise(function (resolve) {
          whenParsed(doc, function () {
            try { fill(doc, brand); } catch (e) { if (root.console) root.console.warn('[brand] fill failed', e); }
            resolve(true);
          });
        });
      })
      .catch(function (e) {
        if (root.console) root.console.warn('[brand] kept the built-in brand:', e && e.message ? e.message : e);
        return false;
      });
  }

  root.ZOLT_BRAND = Object.freeze({ sanitize: sanitize, textFor: textFor, loaded: load() });
})(typeof self !== 'undefined' ? self : globalThis);
