// ui/js/shell/reload-notice.js: when the engine process behind this window's page died, the desktop host
// reloads the document and sends the new page "host://reloaded". The page then says so once, in the
// interface's language: the navigation bar's notice in the main window, the chart's in a pop-out.
(function (root) {
  'use strict';
  const EVENT = 'host://reloaded';
  const FALLBACK = '界面意外停止，已重新载入';

  root.ZOLT.define('reloadNotice', ['i18n'], (ZOLT, global) => {
    let said = false;

    const text = () => ZOLT.i18n.t('common.reloaded', FALLBACK);

    // The document's own short notice: the bar's in the main window, else the chart's.
    function show(message) {
      const account = ZOLT.account;
      if (account && typeof account.toast === 'function') return account.toast(message);
      const chart = ZOLT.chart;
      if (chart && typeof chart.showToast === 'function') return chart.showToast(message);
      return undefined;
    }

    // One notice for this document, however often the host's word arrives.
    function onReloaded() {
      if (said) return false;
      said = true;
      ZOLT.attempt('reload-notice', 'notice', () => show(text()));
      return true;
    }

    ZOLT.whenParsed(() => {
      const events = global.__ZOLT_NATIVE__ && global.__ZOLT_NATIVE__.event;
      if (!events || typeof events.listen !== 'function') return;
      ZOLT.attempt('reload-notice', 'listen', () => events.listen(EVENT, onReloaded));
    });

    return Object.freeze({ EVENT, text, onReloaded });
  });
})(typeof self !== 'undefined' ? self : globalThis);
