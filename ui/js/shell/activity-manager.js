// ui/js/shell/activity-manager.js: which main view is showing, and who must pause or resume because of it.
// Modules register their views; the manager only pauses and resumes, it never starts a module.
(function (root) {
  'use strict';
  root.ZOLT.define('activity', [], (ZOLT) => {
    var DEFAULT_DEBOUNCE_MS = 120;
    var MIN_DEBOUNCE_MS = 40;

    var activeView = 'chart';
    var modules = Object.create(null);
    var pendingView = null;
    var timer = null;

    function viewSet(name, views) {
      var list = Array.isArray(views) && views.length ? views : [name];
      var set = Object.create(null);
      for (var i = 0; i < list.length; i++) set[String(list[i])] = true;
      return set;
    }

    function register(name, opts) {
      var o = opts || {};
      var key = String(name);
      var record = {
        name: key,
        views: viewSet(key, o.views),
        onActivate: typeof o.onActivate === 'function' ? o.onActivate : null,
        onDeactivate: typeof o.onDeactivate === 'function' ? o.onDeactivate : null,
        active: false
      };
      // A module starts its own work when its view is current; registering must not start it twice.
      record.active = !!record.views[activeView];
      modules[key] = record;
      return record;
    }

    function call(record, which) {
      try {
        record[which]();
      } catch (e) {
        console.error('[activity] ' + which + ' failed:', record.name, e);
      }
    }

    function cancelPending() {
      if (timer) clearTimeout(timer);
      timer = null;
      pendingView = null;
    }

    function setActive(viewId) {
      cancelPending();
      var next = String(viewId || 'chart');
      if (next === activeView) return;
      activeView = next;
      var names = Object.keys(modules);
      for (var i = 0; i < names.length; i++) {
        var m = modules[names[i]];
        if (!m) continue;
        var wants = !!m.views[next];
        if (m.active && !wants) {
          m.active = false;
          if (m.onDeactivate) call(m, 'onDeactivate');
        } else if (!m.active && wants) {
          m.active = true;
          if (m.onActivate) call(m, 'onActivate');
        }
      }
    }

    function setActiveDebounced(viewId, ms) {
      var wait = Math.max(MIN_DEBOUNCE_MS, Number(ms) || DEFAULT_DEBOUNCE_MS);
      pendingView = String(viewId || 'chart');
      if (timer) clearTimeout(timer);
      timer = setTimeout(function () {
        var v = pendingView;
        timer = null;
        pendingView = null;
        if (v !== null) setActive(v);
      }, wait);
    }

    function getActive() { return activeView; }

    return Object.freeze({
      register: register,
      setActive: setActive,
      setActiveDebounced: setActiveDebounced,
      getActive: getActive
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
