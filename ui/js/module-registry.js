// ui/js/module-registry.js: the first body script. Every interface script joins the global ZOLT
// object through ZOLT.define, naming its member, the members it calls at run time and a factory
// that builds it. The same file runs in a window, a worker and a node vm context, so pure logic
// (indicators, strategies, parsers) loads unchanged everywhere.
(function (root) {
  'use strict';
  const ZOLT = root.ZOLT = root.ZOLT || {};
  if (typeof ZOLT.define === 'function') return;

  const modules = new Map();  // member name -> { needs }
  const reported = new Set();

  // define(name, needs, factory): factory(ZOLT, root) runs at once and returns the member, which
  // becomes ZOLT[name]. `needs` are members called later, at run time: scripts load in a fixed
  // order and none may call another while loading. A second definition of a name is a fault of the
  // document, never silently replaced.
  function define(name, needs, factory) {
    if (typeof name !== 'string' || !name) throw new TypeError('ZOLT.define: a member name is required');
    if (modules.has(name)) throw new Error(`ZOLT.define: ${name} is defined twice`);
    if (!Array.isArray(needs)) throw new TypeError(`ZOLT.define: ${name} needs a list of members`);
    modules.set(name, { needs: needs.slice() });
    const member = factory(ZOLT, root);
    if (member !== undefined) ZOLT[name] = member;
    return member;
  }

  // [{module, need}] for every declared need that no loaded script defined.
  function missing() {
    const out = [];
    for (const [name, { needs }] of modules) {
      for (const need of needs) if (ZOLT[need] === undefined) out.push({ module: name, need });
    }
    return out;
  }

  // Reports each missing member once, by name (the application script calls this at boot).
  function check(log = root.console) {
    const gaps = missing();
    for (const { module, need } of gaps) {
      const key = `${module}>${need}`;
      if (reported.has(key)) continue;
      reported.add(key);
      log?.error?.(`[zolt-boot] missing module ZOLT.${need} (needed by ZOLT.${module})`);
    }
    return gaps;
  }

  // Runs one step whose failure must not stop its caller (a neighbour's duty, a background
  // refresh): a throw or a rejection is logged under `tag` and `label`, and the step's result (or
  // undefined after a throw) is handed back.
  function attempt(tag, label, fn) {
    const quiet = (e) => root.console?.warn?.(`[${tag}] ${label} failed`, e && e.message ? e.message : e);
    try {
      const r = fn();
      if (r && typeof r.catch === 'function') r.catch(quiet);
      return r;
    } catch (e) {
      quiet(e);
      return undefined;
    }
  }

  // Runs fn once the document is parsed (at once when it already is); nothing without a document,
  // so a module's pure logic still loads in a worker or a node vm.
  function whenParsed(fn) {
    const doc = root.document;
    if (!doc) return;
    if (doc.readyState === 'loading') doc.addEventListener('DOMContentLoaded', () => fn(), { once: true });
    else fn();
  }

  // Milliseconds until the next beat of a period the page's repeating displays share. The clock,
  // the floats and the like tick on the same instants, so their writes meet in one frame instead
  // of each costing the window a frame of its own. A beat closer than a tenth of the period is
  // skipped: a timer that fires a little early must not tick twice.
  function untilBeat(periodMs, now = Date.now()) {
    const left = periodMs - (((now % periodMs) + periodMs) % periodMs);
    return left < periodMs / 10 ? left + periodMs : left;
  }

  // Runs fn on every beat of the period, as an interval would (a throw is logged under `tag`
  // and the beats go on), until the returned function is called. The beats fall on the whole
  // periods of `now` (the local clock unless told): a display of the trade server's time ticks
  // on the server's seconds, where a reply that brings that time changes it too.
  function everyBeat(periodMs, fn, tag = 'beat', now = Date.now) {
    let timer = null;
    let stopped = false;
    const next = () => {
      timer = setTimeout(() => {
        if (stopped) return;
        next();
        attempt(tag, 'beat', fn);
      }, untilBeat(periodMs, now()));
    };
    next();
    return () => { stopped = true; clearTimeout(timer); };
  }

  ZOLT.define = define;
  ZOLT.attempt = attempt;
  ZOLT.whenParsed = whenParsed;
  ZOLT.untilBeat = untilBeat;
  ZOLT.everyBeat = everyBeat;
  ZOLT.modules = Object.freeze({
    names: () => [...modules.keys()],
    needsOf: (name) => modules.get(name)?.needs.slice() ?? null,
    missing,
    check,
  });
})(typeof self !== 'undefined' ? self : globalThis);
