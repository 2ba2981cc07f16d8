// Opens the host's event stream once the script interface exists.
(function (global) {
  'use strict';
  if (!global.__ZOLT_NATIVE_DELIVER__ || typeof EventSource === 'undefined') return;
  var stream = new EventSource('/__zolt/events');
  stream.onmessage = function (m) { global.__ZOLT_NATIVE_DELIVER__(JSON.parse(m.data)); };
})(window);
