// The browser test host's transport of the script interface: requests are POSTed to the host,
// events arrive as server-sent events. __ZOLT_TEST_TOKEN__ is filled in when the host serves it.
(function (global) {
  'use strict';
  var token = '__ZOLT_TEST_TOKEN__';
  global.__ZOLT_WINDOW_LABEL__ = 'main';
  global.__ZOLT_TRANSPORT__ = {
    post: function (text) {
      return fetch('/__zolt/invoke', {
        method: 'POST',
        headers: { 'X-Zolt-Token': token, 'Content-Type': 'text/plain;charset=utf-8' },
        body: text
      }).then(function (r) { return r.text(); });
    }
  };
  global.__ZOLT_TEST_HOST__ = true;
})(window);
