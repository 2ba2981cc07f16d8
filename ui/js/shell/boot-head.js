// ui/js/shell/boot-head.js: the first script of the main document's head. It stamps the start time, lets
// the account button open the login dialog before the application script has wired it, and marks
// the page when the body scripts are slow to become ready.
(function (global) {
  'use strict';

  var ZOLT = global.ZOLT = global.ZOLT || {};
  var doc = global.document;
  var TICK_MS = 50;
  var SLOW_TICK = 60;   // 3 s
  var LAST_TICK = 120;  // 6 s

  global.__ZOLT_BOOT_T0 = Date.now();

  function showLoginDirectly() {
    var modal = doc.getElementById('loginModal');
    if (!modal) return false;
    modal.hidden = false;
    modal.classList.add('show');
    modal.style.display = 'flex';
    modal.setAttribute('aria-hidden', 'false');
    var busy = doc.getElementById('seamlessLoginBusy');
    if (busy) {
      busy.classList.remove('show', 'is-open', 'is-login-busy');
      busy.hidden = true;
      busy.setAttribute('aria-hidden', 'true');
      busy.setAttribute('aria-busy', 'false');
    }
    return true;
  }

  // True when the dialog could be shown.
  function openLogin() {
    try {
      if (ZOLT.uiUnlock && typeof ZOLT.uiUnlock.openLogin === 'function') {
        ZOLT.uiUnlock.openLogin();
        return true;
      }
      return showLoginDirectly();
    } catch (e) {
      console.warn('[zolt-boot] open login failed', e);
      return false;
    }
  }
  global.__zoltOpenLogin = openLogin;

  function interceptClick(ev) {
    if (ZOLT.__userMenuBound) return;
    ev.preventDefault();
    ev.stopImmediatePropagation();
    openLogin();
  }

  // The page's security policy forbids inline handlers, so a document-level capturing listener
  // covers the clicks that land before the first tick has bound the button itself.
  doc.addEventListener('click', function (ev) {
    var target = ev.target;
    var btn = target && target.closest ? target.closest('#userMenuBtn') : null;
    if (!btn || (btn.dataset && btn.dataset.zoltBootBound === '1')) return;
    interceptClick(ev);
  }, true);

  var ticks = 0;
  var timer = setInterval(function () {
    ticks += 1;
    if (ZOLT.__appReady || ticks > LAST_TICK) {
      clearInterval(timer);
      return;
    }
    var btn = doc.getElementById('userMenuBtn');
    if (btn && btn.dataset.zoltBootBound !== '1') {
      btn.dataset.zoltBootBound = '1';
      btn.addEventListener('click', interceptClick, true);
    }
    if (ticks === SLOW_TICK) {
      doc.documentElement.classList.add('zolt-boot-slow');
      console.warn('[zolt-boot] scripts still not ready after 3s');
    }
  }, TICK_MS);
})(window);
