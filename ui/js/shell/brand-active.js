// ui/js/shell/brand-active.js: the branding record APP_BRAND, set in the head before the body exists (the
// same record as brand.json, which js/shell/brand fetches afterwards), and the navigation bar's layout
// taken from it. The page's policy allows no inline script, so the layout is set here.
(function (root) {
  'use strict';

  root.APP_BRAND = Object.freeze({
    id: 'NORVEX',
    brandName: 'Norvane',
    brandEm: 'Trading',
    brandNameFull: 'Norvane Trading',
    productName: 'NorvaneTrading_Terminal',
    navLayout: 'wordmark',
    // The maker's account and release service; empty until one is configured, so no update check runs.
    authBaseUrl: '',
    logos: Object.freeze({
      mark: 'assets/brand/mark.svg',
      wordmark: 'assets/brand/wordmark.svg',
      splash: 'assets/brand/splash.svg',
      markTask: 'assets/brand/mark-task.svg',
    }),
  });

  var doc = root.document;
  if (doc && doc.documentElement) {
    var layout = root.APP_BRAND.navLayout === 'mark-text' ? 'mark-text' : 'wordmark';
    doc.documentElement.setAttribute('data-nav-layout', layout);
  }
})(typeof self !== 'undefined' ? self : globalThis);
