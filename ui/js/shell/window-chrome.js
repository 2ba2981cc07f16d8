// ui/js/shell/window-chrome.js: the page-drawn title bar of the frameless main window: minimise, maximise
// toggle, close, dragging and the window title, all through the host's window interface.
(function (root) {
  'use strict';
  root.ZOLT.define('windowChrome', [], (ZOLT, global) => {
    var doc = global.document;

    function native() {
      var api = global.__ZOLT_NATIVE__;
      return api && api.window ? api.window : null;
    }

    function report(e) { console.warn('[window-chrome]', e); }

    function call(fn) {
      try {
        return Promise.resolve(fn()).catch(function (e) { report(e); });
      } catch (e) {
        report(e);
        return Promise.resolve();
      }
    }

    function paintMax(maximised) {
      var btn = doc.getElementById('btnWinMax');
      if (!btn) return;
      btn.classList.toggle('is-max', !!maximised);
      var label = maximised ? '还原' : '最大化';
      btn.title = label;
      btn.setAttribute('aria-label', label);
      btn.textContent = maximised ? '❐' : '□';
    }

    function repaintMax() {
      var win = native();
      if (!win || typeof win.isMaximized !== 'function') return Promise.resolve();
      return call(function () { return win.isMaximized().then(paintMax); });
    }

    function toggleMax() {
      var win = native();
      if (!win) return Promise.resolve();
      return call(function () {
        if (typeof win.toggleMaximize === 'function') return win.toggleMaximize();
        return win.isMaximized().then(function (max) { return max ? win.unmaximize() : win.maximize(); });
      }).then(repaintMax);
    }

    function applyTitle() {
      var brand = doc.getElementById('appChromeBrand');
      var title = (global.APP_BRAND && global.APP_BRAND.brandNameFull) || (brand && brand.textContent.trim()) || '';
      if (!title) return;
      doc.title = title;
      var win = native();
      if (win && typeof win.setTitle === 'function') call(function () { return win.setTitle(title); });
    }

    function onChromeMouseDown(ev) {
      if (ev.button !== 0) return;
      if (ev.target.closest && ev.target.closest('button, a, input, select, textarea, [data-no-drag]')) return;
      var win = native();
      if (!win) return;
      // A second press of a double-click maximises; a first press hands the pointer to the window manager.
      if (ev.detail >= 2) {
        ev.preventDefault();
        toggleMax();
        return;
      }
      if (typeof win.startDragging === 'function') call(function () { return win.startDragging(); });
    }

    function init() {
      applyTitle();
      var win = native();
      var chrome = doc.getElementById('appChrome');
      if (!win) {
        if (chrome) chrome.classList.add('no-native');
        return;
      }
      doc.getElementById('btnWinMin')?.addEventListener('click', function () {
        call(function () { return win.minimize(); });
      });
      doc.getElementById('btnWinMax')?.addEventListener('click', toggleMax);
      doc.getElementById('btnWinClose')?.addEventListener('click', function () {
        call(function () { return win.close(); });
      });
      chrome?.addEventListener('mousedown', onChromeMouseDown);
      global.addEventListener('resize', repaintMax);
      repaintMax();
    }

    if (doc.readyState === 'loading') doc.addEventListener('DOMContentLoaded', init);
    else init();

    return Object.freeze({ applyTitle: applyTitle, repaintMax: repaintMax, toggleMax: toggleMax });
  });
})(typeof self !== 'undefined' ? self : globalThis);
