// ui/js/indicators/indicators-worker.js: the indicator worker. It loads the indicator library from
// its own folder and answers each request of the page (bars and a list of tasks) with the results
// of the tasks that ran; the page computes whatever is missing, so a task that throws is only left
// out. The library is not a registry module: it registers itself as ZOLT.indicators.classic.
(function (root) {
  'use strict';
  // The library expects a window; here the worker's own global stands in for it.
  root.window = root;
  // The library files carry the worker's own cache-busting query, so both always match.
  const query = (root.location && root.location.search) || '';
  root.importScripts(...['classic-core.js', 'classic-levels.js', 'classic-patterns.js'].map((f) => f + query));

  const lib = () => root.ZOLT.indicators.classic;

  // The aligned volume of a bar: the chart's volume entry when it is a non-zero number, else the
  // bar's own volume when positive, else 1 (the page uses the same rule).
  function alignedVolume(entry, own) {
    const v = entry == null ? NaN : Number(typeof entry === 'object' ? entry.value : entry);
    if (Number.isFinite(v) && v !== 0) return v;
    const b = Number(own);
    return Number.isFinite(b) && b > 0 ? b : 1;
  }

  const isAware = (aware, fn) => (aware instanceof Set ? aware.has(fn) : Array.isArray(aware) && aware.includes(fn));

  // Only the library's own computing members run; the frame's extension hook is not a task.
  function memberOf(classic, fn) {
    if (typeof fn !== 'string' || fn === 'extend' || !Object.prototype.hasOwnProperty.call(classic, fn)) return null;
    return typeof classic[fn] === 'function' ? classic[fn] : null;
  }

  const taskKey = (fn, params) => `${fn}|${params.map((p) => JSON.stringify(p) ?? 'null').join(',')}`;

  function handle(msg) {
    const classic = lib();
    const results = {};
    const columnMode = !!(msg.cols && classic.isCols(msg.cols));
    const bars = columnMode ? msg.cols : (msg.candles == null ? [] : msg.candles);
    if (!columnMode && !Array.isArray(bars)) return { id: msg.id, results };
    const n = columnMode ? bars.n : bars.length;
    // The chart's volume entries: a list of VolumeBar, or their values as one float array.
    const volumeBars = msg.volumes && typeof msg.volumes.length === 'number' ? msg.volumes : [];

    let closes = null;
    let volumes = null;
    let withVol = null;
    const closesOf = () => closes || (closes = columnMode ? bars.close : bars.map((b) => b && b.close));
    const volumesOf = () => {
      if (volumes) return volumes;
      volumes = columnMode ? new Float64Array(n) : new Array(n);
      for (let i = 0; i < n; i++) volumes[i] = alignedVolume(volumeBars[i], columnMode ? bars.volume[i] : bars[i] && bars[i].volume);
      return volumes;
    };
    const withVolOf = () => {
      if (withVol) return withVol;
      const v = volumesOf();
      withVol = columnMode ? { ...bars, volume: v } : bars.map((b, i) => ({ ...b, volume: v[i] }));
      return withVol;
    };

    for (const task of msg.tasks) {
      if (!task || typeof task !== 'object') continue;
      const fn = task.fn;
      if (columnMode && !isAware(classic.colsAware, fn)) continue;
      const member = memberOf(classic, fn);
      if (!member) continue;
      const params = Array.isArray(task.params) ? task.params : [];
      try {
        let value;
        if (task.kind === 'closes') value = member(closesOf(), ...params);
        else if (task.kind === 'withVol') value = member(withVolOf(), ...params);
        else if (task.kind === 'candlesVol') value = member(bars, volumesOf(), ...params);
        else value = member(bars, ...params);
        results[taskKey(fn, params)] = value;
      } catch (_) {
        // left out: the page computes it
      }
    }
    return { id: msg.id, results };
  }

  // A series (a list of numbers and nulls) crosses as a float array with a null mask, both moved
  // rather than copied: a structured copy of long lists of numbers costs more than computing them.
  // The page turns them back into the same lists (NaN and -0 kept, as the floats hold them).
  const PACKED = '__zoltPacked';
  function packSeries(list) {
    const n = list.length;
    for (let i = 0; i < n; i++) {
      const v = list[i];
      if (v !== null && typeof v !== 'number') return null;
    }
    const values = new Float64Array(n);
    const nulls = new Uint8Array(n);
    for (let i = 0; i < n; i++) {
      const v = list[i];
      if (v === null) nulls[i] = 1;
      else values[i] = v;
    }
    return { [PACKED]: true, values, nulls };
  }
  // Series at the top of a result or in an object of lines ({mid, upper, lower}); anything else
  // is copied as it is.
  function pack(value, moved) {
    if (Array.isArray(value)) {
      const packed = value.length ? packSeries(value) : null;
      if (!packed) return value;
      moved.push(packed.values.buffer, packed.nulls.buffer);
      return packed;
    }
    if (value === null || typeof value !== 'object' || ArrayBuffer.isView(value)) return value;
    const out = {};
    for (const k of Object.keys(value)) out[k] = Array.isArray(value[k]) ? pack(value[k], moved) : value[k];
    return out;
  }

  // A result that cannot cross to the page is left out rather than failing the whole reply (a
  // failed post moves nothing; the series are packed afresh for the second one).
  function post(reply) {
    const send = (entries) => {
      const moved = [];
      const results = {};
      for (const [key, value] of entries) results[key] = pack(value, moved);
      root.postMessage({ id: reply.id, results }, moved);
    };
    const entries = Object.entries(reply.results);
    try {
      send(entries);
    } catch (_) {
      send(entries.filter(([, value]) => {
        try { root.structuredClone(value); return true; } catch (e) { return false; }
      }));
    }
  }

  root.onmessage = (event) => {
    const msg = event && event.data;
    if (!msg || typeof msg !== 'object' || msg.id == null || !Array.isArray(msg.tasks)) return;
    let reply;
    try {
      reply = handle(msg);
    } catch (_) {
      reply = { id: msg.id, results: {} };   // every request is answered, even when all failed
    }
    post(reply);
  };
})(self);
