// The start-up profile's probe: the first script of the main document's head in a changed copy of
// the web root (bench/startup_profile/stage.js puts it there and brackets every body script with
// x0/x1 calls). It times, in the page's own clock:
//   - each body script's top-level run (x0 .. x1) and the gap before it (fetch wait, parse, compile),
//     beside the resource timing entry of its fetch;
//   - each ZOLT.define factory;
//   - every listener that a window or document handler list runs (DOMContentLoaded, load, zolt:
//     events ...), named by the module or script that added it;
//   - the timers, frames and idle callbacks those scheduled, named the same way;
//   - the layout reads (getBoundingClientRect, offset*/client*/scroll* sizes): a read after a
//     style write forces a layout, so a slow read is a forced layout, kept with its call stack.
// 2.5 s after the load event it writes one console line "[zolt-bench-profile] {json}"; the runner
// reads it from the host's standard output (host.console=1).
(function (global) {
  'use strict';
  var perf = global.performance;
  var plainTimeout = global.setTimeout;
  var now = function () { return perf.now(); };
  var P = global.__zoltBenchProbe = {};
  var scripts = [];          // {src, x0, x1}
  var bySrc = {};
  var factories = [];        // {name, src, ms, at}
  var handlers = [];         // {type, owner, ms, at}
  var deferred = [];         // {kind, owner, ms, at}
  var layouts = {};          // "owner | frames" -> {owner, frames, n, ms, max}
  var layoutByOwner = {};    // owner -> {n, ms, forced, forcedMs}
  var stack = [];
  var tick = Infinity;       // the clock's smallest step seen (its resolution)
  var firstMarked = false;

  // The running frames, innermost last: a handler's own time leaves out the handlers, factories and
  // callbacks that ran nested inside it (a synchronous dispatch, a define inside a define).
  function enter(label) { stack.push({ label: label, t0: now(), child: 0 }); }
  function leave() {
    var f = stack.pop();
    if (!f) return { ms: 0, self: 0 };
    var ms = now() - f.t0;
    if (stack.length) stack[stack.length - 1].child += ms;
    return { ms: ms, self: Math.max(0, ms - f.child) };
  }
  function owner() { return stack.length ? stack[stack.length - 1].label : 'page'; }
  function base(src) { return String(src || '').replace(/^.*?\/\/[^/]*\//, '').replace(/\?.*$/, ''); }

  P.x0 = function (src) {
    stack.length = 0;  // a script that threw never reached its x1
    var row = { src: src, x0: now(), x1: null };
    scripts.push(row);
    bySrc[src] = row;
    enter(src);
  };
  P.x1 = function (src) {
    var row = bySrc[src];
    if (row) row.x1 = now();
    stack.length = 0;
  };

  // ZOLT.define: the registry script assigns it once; the probe hands out a wrapper that times the
  // factory and names the module for what the factory registers.
  var Z = global.ZOLT = global.ZOLT || {};
  var realDefine = null;
  function timedDefine(name, needs, factory) {
    var src = owner();
    return realDefine.call(this, name, needs, function () {
      var t0 = now();
      enter(name);
      try { return factory.apply(this, arguments); } finally {
        var t = leave();
        factories.push({ name: name, src: src, ms: t.ms, self: t.self, at: t0 });
      }
    });
  }
  Object.defineProperty(Z, 'define', {
    configurable: true, enumerable: true,
    get: function () { return realDefine ? timedDefine : undefined; },
    set: function (fn) { realDefine = fn; },
  });

  // Listeners on the window and the document.
  var origAdd = EventTarget.prototype.addEventListener;
  var origRemove = EventTarget.prototype.removeEventListener;
  var wrappers = new WeakMap();
  function keyOf(type, opts) { return type + '|' + !!(opts === true || (opts && opts.capture)); }
  EventTarget.prototype.addEventListener = function (type, listener, opts) {
    if ((this !== global && this !== global.document) || !listener) return origAdd.call(this, type, listener, opts);
    var who = owner();
    var fn = function (ev) {
      var t0 = now();
      enter(who);
      try {
        return typeof listener === 'function' ? listener.call(this, ev) : listener.handleEvent(ev);
      } finally {
        var t = leave();
        handlers.push({ type: type, owner: who, ms: t.ms, self: t.self, at: t0 });
      }
    };
    var map = wrappers.get(listener);
    if (!map) wrappers.set(listener, (map = {}));
    var key = keyOf(type, opts);
    if (map[key]) return origAdd.call(this, type, map[key], opts);
    map[key] = fn;
    return origAdd.call(this, type, fn, opts);
  };
  EventTarget.prototype.removeEventListener = function (type, listener, opts) {
    var map = listener && wrappers.get(listener);
    var fn = map && map[keyOf(type, opts)];
    return origRemove.call(this, type, fn || listener, opts);
  };

  // Timers, frames and idle callbacks, named after whoever scheduled them.
  function wrapScheduler(name, kind) {
    var orig = global[name];
    if (typeof orig !== 'function') return;
    global[name] = function (cb) {
      if (typeof cb !== 'function') return orig.apply(global, arguments);
      var who = owner();
      var args = Array.prototype.slice.call(arguments);
      args[0] = function () {
        var t0 = now();
        enter(who + ' (' + kind + ')');
        try { return cb.apply(this, arguments); } finally {
          var t = leave();
          deferred.push({ kind: kind, owner: who, ms: t.ms, self: t.self, at: t0 });
        }
      };
      return orig.apply(global, args);
    };
  }
  wrapScheduler('setTimeout', 'timer');
  wrapScheduler('setInterval', 'interval');
  wrapScheduler('requestAnimationFrame', 'frame');
  wrapScheduler('requestIdleCallback', 'idle');

  // Fetches and native calls: what the boot asks for, when, and how long the answer took.
  var asks = [];             // {kind, name, owner, at, ms}
  function track(kind, name, promise) {
    var row = { kind: kind, name: String(name).replace(/^.*?\/\/[^/]*\//, '').slice(0, 80), owner: owner(), at: now(), ms: null };
    asks.push(row);
    if (promise && typeof promise.then === 'function') promise.then(function () { row.ms = now() - row.at; }, function () { row.ms = now() - row.at; });
    return promise;
  }
  if (typeof global.fetch === 'function') {
    var origFetch = global.fetch;
    global.fetch = function (input) { return track('fetch', input && input.url ? input.url : input, origFetch.apply(this, arguments)); };
  }
  try {
    var native = global.__ZOLT_NATIVE__;
    if (native && typeof native.invoke === 'function') {
      var origInvoke = native.invoke;
      native.invoke = function (cmd) { return track('invoke', cmd, origInvoke.apply(this, arguments)); };
    }
  } catch (e) { /* a frozen interface stays unwatched */ }

  // Layout reads.
  var SKIP = /probe\.js|^\s*at\s*$|^\s*$/;
  function frames() {
    var lines = String(new Error().stack || '').split('\n');
    var out = [];
    for (var i = 0; i < lines.length && out.length < 4; i++) {
      var l = lines[i];
      if (SKIP.test(l)) continue;
      var m = /^([^@]*)@(.*?)(?::(\d+):\d+)?$/.exec(l.trim());
      out.push(m ? (m[1] || '?') + ' ' + base(m[2]) + (m[3] ? ':' + m[3] : '') : l.trim());
    }
    return out.join(' < ');
  }
  function noteRead(ms) {
    if (ms > 0 && ms < tick) tick = ms;
    var who = owner();
    var o = layoutByOwner[who] || (layoutByOwner[who] = { n: 0, ms: 0, forced: 0, forcedMs: 0 });
    o.n++;
    o.ms += ms;
    if (ms < 0.5) return;
    o.forced++;
    o.forcedMs += ms;
    var f = frames();
    var key = who + ' | ' + f;
    var row = layouts[key] || (layouts[key] = { owner: who, frames: f, n: 0, ms: 0, max: 0 });
    // The first forced one once the body is parsed lays out the whole document the scripts built.
    if (!firstMarked && global.document.readyState !== 'loading') { firstMarked = true; row.first = true; }
    row.n++;
    row.ms += ms;
    if (ms > row.max) row.max = ms;
  }
  function wrapMethod(proto, name) {
    var orig = proto[name];
    if (typeof orig !== 'function') return;
    proto[name] = function () {
      var t0 = now();
      try { return orig.apply(this, arguments); } finally { noteRead(now() - t0); }
    };
  }
  function wrapGetter(proto, name) {
    var d = Object.getOwnPropertyDescriptor(proto, name);
    if (!d || !d.get) return;
    var get = d.get;
    Object.defineProperty(proto, name, {
      configurable: true, enumerable: d.enumerable, set: d.set,
      get: function () {
        var t0 = now();
        try { return get.call(this); } finally { noteRead(now() - t0); }
      },
    });
  }
  // A computed style is resolved when one of its values is read, not when it is asked for.
  var origComputed = global.getComputedStyle;
  global.getComputedStyle = function () {
    var real = origComputed.apply(global, arguments);
    return new Proxy(real, {
      get: function (target, prop) {
        var t0 = now();
        try {
          var v = target[prop];
          return typeof v === 'function' ? v.bind(target) : v;
        } finally { noteRead(now() - t0); }
      },
    });
  };
  wrapMethod(Element.prototype, 'getBoundingClientRect');
  wrapMethod(Element.prototype, 'getClientRects');
  ['offsetWidth', 'offsetHeight', 'offsetTop', 'offsetLeft', 'offsetParent', 'innerText'].forEach(function (n) { wrapGetter(HTMLElement.prototype, n); });
  ['clientWidth', 'clientHeight', 'clientTop', 'clientLeft', 'scrollWidth', 'scrollHeight', 'scrollTop', 'scrollLeft'].forEach(function (n) { wrapGetter(Element.prototype, n); });

  function dump() {
    var nav = perf.getEntriesByType('navigation')[0] || {};
    var paint = perf.getEntriesByName('first-contentful-paint')[0];
    var res = perf.getEntriesByType('resource').map(function (e) {
      return { name: base(e.name), type: e.initiatorType, start: e.startTime, fetchStart: e.fetchStart, responseEnd: e.responseEnd, size: e.transferSize || e.encodedBodySize || 0 };
    });
    var line = JSON.stringify({
      timeOrigin: perf.timeOrigin,
      tick: tick === Infinity ? null : tick,
      nav: { dclStart: nav.domContentLoadedEventStart, dclEnd: nav.domContentLoadedEventEnd, loadEnd: nav.loadEventEnd, responseEnd: nav.responseEnd, domInteractive: nav.domInteractive },
      firstPaint: paint ? paint.startTime : null,
      scripts: scripts, factories: factories, handlers: handlers, deferred: deferred,
      layouts: Object.keys(layouts).map(function (k) { return layouts[k]; }),
      layoutByOwner: layoutByOwner, resources: res, asks: asks,
    });
    global.console.log('[zolt-bench-profile] ' + line);
  }
  origAdd.call(global, 'load', function () { plainTimeout.call(global, dump, 2500); });
})(self);
