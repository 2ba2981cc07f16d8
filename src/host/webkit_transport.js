// The WebKit transport of the script interface: requests go through the "zolt" message handler,
// whose reply resolves the posted promise.
(function (global) {
  'use strict';
  var handler = global.webkit && global.webkit.messageHandlers && global.webkit.messageHandlers.zolt;
  if (!handler) return;
  global.__ZOLT_TRANSPORT__ = { post: function (text) { return handler.postMessage(text); } };
})(window);
