// The script interface of every app document: window.__ZOLT_NATIVE__. A host supplies one
// transport before this runs: window.__ZOLT_TRANSPORT__ = { post(text) -> Promise<text> }, and
// delivers events by calling window.__ZOLT_NATIVE_DELIVER__([[event, payload], ...]).
(function (global) {
  'use strict';
  if (global.__ZOLT_NATIVE__) return;
  var transport = global.__ZOLT_TRANSPORT__;
  if (!transport) return;
  delete global.__ZOLT_TRANSPORT__;

  // Both kinds of request travel as {ok, value|error} envelopes.
  // Arguments that cannot be serialised (a cycle, a BigInt) reject like any other failure: a
  // caller awaiting the promise must never see a synchronous throw instead.
  function send(message) {
    var text;
    try { text = JSON.stringify(message); } catch (e) { return Promise.reject(String(e && e.message || e)); }
    return Promise.resolve(transport.post(text)).then(function (text) {
      var reply = typeof text === 'string' ? JSON.parse(text) : text;
      if (reply && reply.ok) return reply.value;
      throw reply ? reply.error : 'no reply';
    });
  }
  function invoke(cmd, args) { return send({ cmd: String(cmd), args: args == null ? {} : args }); }
  function op(name, args) { return send({ op: name, args: args == null ? {} : args }); }

  var listeners = Object.create(null);
  var nextId = 1;
  function listen(name, handler) {
    var id = nextId++;
    (listeners[name] = listeners[name] || {})[id] = handler;
    return Promise.resolve(function unlisten() {
      if (listeners[name]) delete listeners[name][id];
    });
  }
  function deliver(batch) {
    for (var i = 0; i < batch.length; i++) {
      var name = batch[i][0], payload = batch[i][1];
      var group = listeners[name];
      if (!group) continue;
      var ids = Object.keys(group);
      for (var j = 0; j < ids.length; j++) {
        var handler = group[ids[j]];
        if (!handler) continue;
        // One throwing listener must not keep the event from the others.
        try { handler({ event: name, payload: payload }); } catch (e) { setTimeout(function () { throw e; }); }
      }
    }
  }

  var label = (global.__ZOLT_WINDOW_LABEL__ || 'main');
  delete global.__ZOLT_WINDOW_LABEL__;

  var api = {
    invoke: invoke,
    event: {
      listen: listen,
      emit: function (name, payload) { return op('event.emit', { event: name, payload: payload === undefined ? null : payload }); },
      emitTo: function (target, name, payload) { return op('event.emitTo', { label: target, event: name, payload: payload === undefined ? null : payload }); }
    },
    window: {
      label: label,
      create: function (target, options) { return op('window.create', { label: target, options: options || {} }); },
      exists: function (target) { return op('window.exists', { label: target }); },
      focus: function (target) { return op('window.focus', { label: target || label }); },
      close: function (target) { return op('window.close', { label: target || label }); },
      minimize: function (target) { return op('window.minimize', { label: target || label }); },
      toggleMaximize: function (target) { return op('window.toggleMaximize', { label: target || label }); },
      startDragging: function () { return op('window.startDragging', { label: label }); },
      setFullscreen: function (on, target) { return op('window.setFullscreen', { label: target || label, fullscreen: on === true }); },
      isMaximized: function (target) { return op('window.isMaximized', { label: target || label }); },
      isMinimized: function (target) { return op('window.isMinimized', { label: target || label }); },
      isFocused: function (target) { return op('window.isFocused', { label: target || label }); },
      setTitle: function (title, target) { return op('window.setTitle', { label: target || label, title: String(title) }); },
      labels: function () { return op('window.labels', {}); },
      monitors: function () { return op('window.monitors', {}); }
    },
    dialog: {
      message: function (text, options) { return op('dialog.message', { text: String(text), options: options || {} }); },
      ask: function (text, options) { return op('dialog.ask', { text: String(text), options: options || {} }); },
      open: function (options) { return op('dialog.open', { options: options || {} }); },
      save: function (options) { return op('dialog.save', { options: options || {} }); }
    },
    opener: {
      openUrl: function (url) { return op('opener.openUrl', { url: String(url) }); },
      openPath: function (path) { return op('opener.openPath', { path: String(path) }); },
      revealItemInDir: function (path) { return op('opener.revealItemInDir', { path: String(path) }); }
    }
  };
  Object.freeze(api.event); Object.freeze(api.window); Object.freeze(api.dialog); Object.freeze(api.opener);
  Object.defineProperty(global, '__ZOLT_NATIVE__', { value: Object.freeze(api), writable: false, configurable: false });
  Object.defineProperty(global, '__ZOLT_NATIVE_DELIVER__', { value: deliver, writable: false, configurable: false });
})(window);
