// ui/js/app.js: the last script of the main document. Everything before it has registered its
// members; this marks the page ready, which also ends the head's boot watchdog.
(function (ZOLT, global) {
  'use strict';

  var doc = global.document;

  function init() {
    ZOLT.__appReady = true;
    // The desktop smoke test and the test host read the flag from the window itself.
    global.__appReady = true;
  }

  if (doc.readyState === 'loading') doc.addEventListener('DOMContentLoaded', init);
  else init();
})(window.ZOLT = window.ZOLT || {}, window);
