// ui/js/boot-styles.js: style sheets that must not hold up the first paint. Each link starts as a
// print sheet and switches to all media once loaded; a sheet that fails to load is simply left out.
// Every sheet is a local file of the web root: the page never reaches another origin for styles.
(function (global) {
  'use strict';

  var VERSION = '20260101';
  var SHEETS = [
    'vendor/fontawesome/css/all.min.css'
  ];

  var doc = global.document;
  var head = doc.head || doc.getElementsByTagName('head')[0];
  var anchor = doc.currentScript;

  function addSheet(href) {
    var link = doc.createElement('link');
    link.rel = 'stylesheet';
    link.href = href + (href.indexOf('?') < 0 ? '?v=' + VERSION : '');
    link.media = 'print';
    link.addEventListener('load', function () { link.media = 'all'; });
    link.addEventListener('error', function () { /* optional sheet: nothing to do */ });
    // Keep the head's order: these sheets sit where the loader stands, before the later links.
    if (anchor && anchor.parentNode === head) head.insertBefore(link, anchor.nextSibling);
    else head.appendChild(link);
    anchor = link;
  }

  for (var i = 0; i < SHEETS.length; i++) addSheet(SHEETS[i]);
})(window);
