// ui/js/shell/modal-utils.js: the one way overlays are shown and hidden, so that every module leaves an
// overlay in the same state (hidden attribute, classes, aria flags, no stray inline styles).
(function (root) {
  'use strict';
  root.ZOLT.define('modal', [], (ZOLT, global) => {
    var BUSY_LAYER_ID = 'seamlessLoginBusy';

    function show(el, opts) {
      if (!el) return;
      var o = opts || {};
      el.hidden = false;
      el.classList.add('show');
      el.style.removeProperty('pointer-events');
      if (o.display) el.style.display = o.display;
      else el.style.removeProperty('display');
      el.setAttribute('aria-hidden', 'false');
      if (o.ariaBusy !== undefined) el.setAttribute('aria-busy', o.ariaBusy ? 'true' : 'false');
    }

    function hide(el) {
      if (!el) return;
      el.classList.remove('show', 'is-open', 'is-login-busy');
      el.hidden = true;
      el.style.removeProperty('display');
      el.style.removeProperty('pointer-events');
      el.setAttribute('aria-hidden', 'true');
      el.setAttribute('aria-busy', 'false');
    }

    function isVisible(el) {
      if (!el || el.hidden) return false;
      // The login busy layer is kept in the tree while idle; only its busy flag means it covers the page.
      if (el.id === BUSY_LAYER_ID) return el.getAttribute('aria-busy') === 'true';
      if (el.classList.contains('show')) return true;
      var inline = el.style.display;
      if (inline === 'flex' || inline === 'block') return true;
      try {
        return global.getComputedStyle(el).display !== 'none';
      } catch (e) {
        return false;
      }
    }

    // The dialog overlay with this id, made hidden and empty at the end of the body on first use.
    function ensureOverlay(id) {
      var d = global.document;
      if (!d) return null;
      var m = d.getElementById(id);
      if (!m) {
        m = d.createElement('div');
        m.className = 'modal-overlay';
        m.id = id;
        m.hidden = true;
        m.setAttribute('role', 'dialog');
        m.setAttribute('aria-modal', 'true');
        m.setAttribute('aria-hidden', 'true');
        d.body.appendChild(m);
      }
      return m;
    }

    return Object.freeze({ show: show, hide: hide, isVisible: isVisible, ensureOverlay: ensureOverlay });
  });
})(typeof self !== 'undefined' ? self : globalThis);
