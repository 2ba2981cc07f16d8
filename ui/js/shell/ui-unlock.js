// ui/js/shell/ui-unlock.js: the anti-freeze. An overlay left half-open by a failed module (hidden but
// still catching the pointer, or shown with nothing to close it) can make the whole window look
// frozen; unlock puts every known overlay back into a clean state and gives the pointer back.
(function (root) {
  'use strict';
  root.ZOLT.define('uiUnlock', ['modal'], (ZOLT, global) => {
    var doc = global.document;
    var OVERLAY_IDS = [
      'loginModal', 'aboutModal', 'symbolSearchModal', 'loginSuccessModal', 'eaPanelModal',
      'tradePanelModal', 'settingsModal', 'annotateTextModal', 'posPerfModal', 'indParamsOverlay',
      'eaArcticOverlay', 'eaParamsFloatOverlay', 'seamlessLoginBusy'
    ];
    var OVERLAY_CLASSES = ['.modal-overlay', '.ind-params-overlay', '.ea-arctic-overlay', '.ea-params-float-overlay'];

    const isVisible = (el) => ZOLT.modal.isVisible(el);
    const hide = (el) => ZOLT.modal.hide(el);

    // A visible overlay is one the user is working in, so only Escape (the user's own request)
    // closes it; any other reason only tidies the overlays that are not showing.
    function unlock(reason) {
      var why = reason || 'manual';
      var all = why === 'escape';
      try {
        var seen = [];
        for (var i = 0; i < OVERLAY_IDS.length; i++) {
          var el = doc.getElementById(OVERLAY_IDS[i]);
          if (!el) continue;
          seen.push(el);
          if (all || !isVisible(el)) hide(el);
        }
        var byClass = doc.querySelectorAll(OVERLAY_CLASSES.join(','));
        for (var j = 0; j < byClass.length; j++) {
          var node = byClass[j];
          if (seen.indexOf(node) >= 0) continue;
          if (all || !isVisible(node)) hide(node);
        }
        var layer = doc.getElementById('chartAnnotateLayer');
        if (layer) {
          layer.hidden = true;
          layer.style.pointerEvents = 'none';
        }
        doc.documentElement.style.removeProperty('pointer-events');
        if (doc.body) {
          doc.body.style.removeProperty('pointer-events');
          doc.body.classList.remove('is-login-busy');
        }
        var dialog = doc.getElementById('seamlessDialog');
        if (dialog) dialog.classList.remove('is-login-busy');
        console.info('[zolt-unlock] ' + why);
        global.dispatchEvent(new CustomEvent('zolt:ui-unlocked', { detail: { reason: why } }));
      } catch (e) {
        console.warn('[zolt-unlock] failed', e);
      }
    }

    function openLogin() {
      unlock('before-login');
      var dialog = doc.getElementById('seamlessDialog');
      if (dialog) {
        // The header drag leaves the dialog pinned where it was dropped; open it centred again.
        ['position', 'left', 'top', 'right', 'bottom', 'transform', 'margin'].forEach(function (p) {
          dialog.style.removeProperty(p);
        });
      }
      var modal = doc.getElementById('loginModal');
      if (modal) ZOLT.modal.show(modal, { display: 'flex' });
      var busy = doc.getElementById('seamlessLoginBusy');
      if (busy) hide(busy);
    }

    function onKeyDown(ev) {
      if (ev.key === 'Escape' || ev.key === 'Esc') {
        unlock('escape');
        return;
      }
      if ((ev.ctrlKey || ev.metaKey) && ev.shiftKey && (ev.key === 'U' || ev.key === 'u' || ev.code === 'KeyU')) {
        ev.preventDefault();
        unlock('hotkey');
        openLogin();
      }
    }

    function onPointerDown(ev) {
      if (!global.__ZOLT_CLICK_DEBUG) return;
      console.log('[zolt-pointer]', ev.target);
    }

    function init() {
      unlock('boot');
      doc.addEventListener('keydown', onKeyDown, true);
      doc.addEventListener('pointerdown', onPointerDown, true);
    }

    const api = Object.freeze({ unlock: unlock, openLogin: openLogin });

    if (doc.readyState === 'loading') doc.addEventListener('DOMContentLoaded', init);
    else init();

    return api;
  });
})(typeof self !== 'undefined' ? self : globalThis);
