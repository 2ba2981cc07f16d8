// ui/js/indicators/classic-render.js: ZOLT.classicRender, the classic indicators on the chart: the
// series groups (kept per indicator id across builds; a rebuild only hands them new data), the
// candle markers, the pivot price lines, the volume series' look, the price-scale margin, and the
// overlay canvas for what the chart library cannot draw (clouds, bands, fills, pivot labels, ZigZag).
(function (root) {
  'use strict';
  root.ZOLT.define('classicRender', ['chart', 'classicRenderLogic', 'indicatorWorker', 'priceSpec', 'overlayCanvas'], (ZOLT, global) => {
    const L = () => ZOLT.classicRenderLogic;
    const attempt = (label, fn) => ZOLT.attempt('classic-render', label, fn);
    // Errors of the chart library (a price line, a margin, data) are dropped one by one.
    const quietly = (fn) => { try { return fn(); } catch (_) { return undefined; } };
    const doc = () => global.document || null;
    const byId = (id) => { const d = doc(); return d ? d.getElementById(id) : null; };
    const frame = (fn) => (typeof global.requestAnimationFrame === 'function' ? global.requestAnimationFrame(fn) : global.setTimeout(fn, 16));

    // group id -> { series: Map(name -> { api, kind, scale, optKey, refKey, refs: [price lines], data,
    // markers }), drawKey, markers, canvas }
    const groups = new Map();
    let pivotLines = [];          // price lines on the candle series
    let pivotKey = '';
    let boundTo = null;           // the chart object whose redraw events are subscribed
    let markerKey = '';
    let canvasEntries = [];       // { type, ... } of the current build
    let pivotLabels = [];
    let barCount = 0;             // bars of the build the canvas entries belong to
    let volumeShown = null;
    let marginsKey = '';          // the price scale's margins as last handed to the chart
    let volumeLast = null;        // { series, alpha, raw entries, tail } of the last volume hand-over

    const chartApi = () => ZOLT.chart.getChart();
    const candles = () => ZOLT.chart.getCandleSeries();

    // ---- series

    function createSeries(chart, def) {
      const options = { ...def.options };
      if (def.scale !== 'right') options.priceScaleId = def.scale;
      if (def.kind === 'hist') {
        options.priceFormat = { type: 'price', precision: 4, minMove: 0.0001 };
        return chart.addHistogramSeries(options);
      }
      return chart.addLineSeries(options);
    }

    function setRefs(entry, def) {
      for (const line of entry.refs) quietly(() => entry.api.removePriceLine(line));
      entry.refs = [];
      for (const ref of def.refs) {
        const line = quietly(() => entry.api.createPriceLine({
          price: ref.price, color: ref.color, lineWidth: 1, lineStyle: 2, axisLabelVisible: false, title: '',
        }));
        if (line) entry.refs.push(line);
      }
      entry.refKey = L().refKey(def);
    }

    // New data for a kept series. The chart library re-merges its whole time scale on setData (at
    // 20,000 bars that is tens of ms per series), so data that differs from what the series holds
    // only in its last point, or by points added after it (the forming bar, a new bar), goes in
    // through update, as does a last point that is gone (blanked); anything else is set anew.
    function handOver(api, before, after) {
      const tail = L().droppedLast(before, after) ? -2 : L().tailChange(before, after);
      if (tail === -1) { api.setData(after); return; }
      try {
        if (tail === -2) api.update({ time: before[before.length - 1].time });
        else for (let i = tail; i < after.length; i++) api.update(after[i]);
      } catch (_) {
        api.setData(after);   // an update refused half-way: the whole list, so nothing is left half done
      }
    }

    function removeEntry(chart, entry) {
      if (chart) quietly(() => chart.removeSeries(entry.api));
    }

    // Brings one group to its new defs: kept series get new data (and options when they changed),
    // only new ones are created. Returns how many were created.
    function syncGroup(chart, id, defs) {
      const had = (groups.get(id) || { series: new Map() }).series;
      const plan = L().planGroup(had, defs);
      const next = new Map();
      let created = 0;
      for (const name of plan.remove) removeEntry(chart, had.get(name));
      for (const step of plan.steps) {
        const { def } = step;
        let entry;
        if (step.op === 'create') {
          if (step.replaces) removeEntry(chart, had.get(def.name));
          const api = quietly(() => createSeries(chart, def));
          if (!api) continue;    // a series the library cannot make is skipped
          created++;
          entry = { api, kind: def.kind, scale: def.scale, optKey: L().optionKey(def), refKey: '[]', refs: [], data: null, markers: null };
          if (def.scaleMargins) quietly(() => api.priceScale().applyOptions({ scaleMargins: def.scaleMargins, borderVisible: false }));
        } else {
          entry = had.get(def.name);
          if (step.options) {
            quietly(() => entry.api.applyOptions(def.options));
            entry.optKey = L().optionKey(def);
          }
        }
        if (entry.data !== def.data) {
          quietly(() => handOver(entry.api, entry.data, def.data));
          entry.data = def.data;
        }
        if (step.op === 'create' || step.refs) setRefs(entry, def);
        const marks = def.markers || null;
        if (marks || entry.markers) {
          quietly(() => entry.api.setMarkers(marks || []));
          entry.markers = marks;
        }
        entry.title = def.options.title;
        next.set(def.name, entry);
      }
      return { series: next, created };
    }

    function removeGroup(id) {
      const group = groups.get(id);
      if (!group) return false;
      const chart = chartApi();
      for (const entry of group.series.values()) removeEntry(chart, entry);
      groups.delete(id);
      canvasEntries = canvasEntries.filter((e) => e.id !== id);
      redrawOverlay();
      return true;
    }

    function clearPivotLines() {
      const series = candles();
      for (const line of pivotLines) if (series) quietly(() => series.removePriceLine(line));
      pivotLines = [];
      pivotKey = '';
    }

    function syncPivots(lines) {
      const key = JSON.stringify(lines);
      if (key === pivotKey) return;
      clearPivotLines();
      const series = candles();
      if (!series) return;
      for (const l of lines) {
        const made = quietly(() => series.createPriceLine({ ...l }));
        if (made) pivotLines.push(made);
      }
      pivotKey = key;
    }

    // ---- chrome: the price-scale margin and the volume series

    // The count and the last entry of the cell's volumes and of those handed to the chart, as text.
    function volumeTail(raw, data) {
      const key = (e) => (e ? `${e.time}|${e.value}|${e.color}` : '');
      return `${raw.length}|${key(raw[raw.length - 1])}|${data.length}|${key(data[data.length - 1])}`;
    }

    function syncChrome(state) {
      const chart = chartApi();
      if (!chart) return;
      // Options handed to the chart redraw all of it: the same margins are not handed again.
      const margins = L().priceMargins(state);
      const key = JSON.stringify(margins);
      if (key !== marginsKey && quietly(() => { chart.priceScale('right').applyOptions({ scaleMargins: margins }); return true; })) marginsKey = key;
      const vol = ZOLT.chart.getVolumeSeries();
      if (!vol) return;
      const on = !!(state && state.active && state.active.VOL === true);
      if (on !== volumeShown) {
        quietly(() => vol.applyOptions({ visible: on, lastValueVisible: false, priceLineVisible: false }));
        volumeShown = on;
      }
      if (!on) { volumeLast = null; return; }
      const params = L().paramsOf('VOL', state.params && state.params.VOL);
      const alpha = L().volumeAlpha(params.opacity);
      const raw = ZOLT.chart.getVolumes();
      const data = L().volumeData(ZOLT.chart.getCandles(), raw, alpha);
      if (!data.length) return;
      // The chart cell replaces its entries when it loads or repaints, and updates only the last
      // one (in its own colours) while a bar forms: while the entries before the last are the very
      // ones seen last time, the last one and any new ones are enough; else everything is set.
      const last = volumeLast;
      const tail = volumeTail(raw, data);
      if (last && last.series === vol && last.alpha === alpha && L().keptHead(last.raw, raw)) {
        // A refresh while the bar forms leaves the volumes as they were: the last one handed over
        // again would only have the chart redrawn.
        if (tail !== last.tail) quietly(() => { for (let i = last.raw.length - 1; i < data.length; i++) vol.update(data[i]); });
      } else {
        quietly(() => vol.setData(data));
      }
      volumeLast = { series: vol, alpha, raw, tail };
    }

    // ---- build

    function symbolPoint() {
      const symbol = ZOLT.chart.getSymbol() || 'XAUUSD';
      const point = attempt('point', () => ZOLT.priceSpec.resolveSymbolSpec(symbol).point);
      return L().zigzagPoint(symbol, point);
    }

    // One build of the manager's state on the current bars; { groups, created, markers }.
    function build({ state, core, inputs } = {}) {
      const chart = chartApi();
      const out = { groups: [], created: 0, markers: 0 };
      if (!chart) return out;
      bind(chart);
      syncChrome(state);
      if (!core || !inputs || !inputs.bars || !inputs.bars.length) return out;
      const logic = L();
      const iw = ZOLT.indicatorWorker;
      const times = inputs.cols ? inputs.cols.time : inputs.bars.map((b) => b.time);
      const ctx = { core, inputs, times, tasksFor: iw.tasksFor, numberParam: iw.numberParam,
        optionalPeriod: iw.optionalPeriod, point: symbolPoint() };
      const markers = [];
      const entries = [];
      const drawn = new Set();
      // Lines in price units read like the candles (digits of the symbol).
      const priceFormat = quietly(() => candles().options().priceFormat) || null;
      // The same data (fingerprint of bars and volumes), settings and point give the same drawing:
      // such a group is left as it stands, nothing computed or handed to the chart.
      const data = `${iw.perf().fingerprint}|${ctx.point}`;
      for (const d of logic.drawList(state)) {
        const drawKey = `${data}|${JSON.stringify(priceFormat)}|${d.key}|${JSON.stringify(d.params)}|${JSON.stringify(d.styles)}`;
        let group = groups.get(d.id);
        if (!group || group.drawKey !== drawKey) {
          const drawing = attempt(`draw ${d.id}`, () => logic.drawingOf(d, ctx));
          if (!drawing) continue;
          if (priceFormat) {
            for (const def of drawing.series) {
              if (def.scale === 'right' || def.scale === 'atr') def.options = { ...def.options, priceFormat };
            }
          }
          const synced = syncGroup(chart, d.id, drawing.series);
          out.created += synced.created;
          group = { series: synced.series, drawKey, markers: drawing.markers,
            canvas: drawing.canvas ? { id: d.id, ...drawing.canvas } : null };
          groups.set(d.id, group);
        }
        drawn.add(d.id);
        markers.push(...group.markers);
        if (group.canvas) entries.push(group.canvas);
      }
      for (const id of [...groups.keys()]) if (!drawn.has(id)) removeGroup(id);
      const merged = logic.mergeMarkers(markers);
      const mk = JSON.stringify(merged);
      if (mk !== markerKey) {
        const series = candles();
        if (series) quietly(() => series.setMarkers(merged));
        markerKey = mk;
      }
      const libCall = (fn) => quietly(() => core[fn](inputs.bars)) || null;
      const pivots = logic.pivotSet(state && state.active, libCall);
      syncPivots(pivots.lines);
      pivotLabels = pivots.labels;
      canvasEntries = entries;
      barCount = times.length;
      out.groups = [...drawn];
      out.markers = merged.length;
      redrawOverlay();
      return out;
    }

    // Every group, the pivot lines, the markers and the canvas caches (another window's set).
    function clear() {
      for (const id of [...groups.keys()]) removeGroup(id);
      clearPivotLines();
      const series = candles();
      if (series && markerKey !== '' && markerKey !== '[]') quietly(() => series.setMarkers([]));
      markerKey = '';
      canvasEntries = [];
      pivotLabels = [];
      L().resetMemo();
      redrawOverlay();
    }

    // ---- the overlay canvas

    function mountBox() {
      return byId('zoltChartMount') || byId('chartContainer');
    }

    function createOverlay() {
      const existing = byId('chartClassicLayer');
      if (existing) return existing;
      const box = byId('chartContainer');
      const d = doc();
      if (!box || !d) return null;
      const canvas = d.createElement('canvas');
      canvas.id = 'chartClassicLayer';
      canvas.className = 'chart-classic-layer';
      canvas.setAttribute('aria-hidden', 'true');
      canvas.hidden = true;   // until there is something to draw
      const mount = byId('zoltChartMount');
      if (mount && mount.parentElement === box && mount.nextSibling) box.insertBefore(canvas, mount.nextSibling);
      else box.appendChild(canvas);
      // The mount changes size without the window doing so (tiles, side panels).
      if (typeof global.ResizeObserver === 'function' && mountBox()) {
        attempt('observe', () => new global.ResizeObserver(() => resizeOverlay()).observe(mountBox()));
      }
      // Hidden, it holds no pixels and needs no size: none is read now (at start the page is not
      // laid out yet, and a read would lay it out inside the handler); the paint that shows it sizes it.
      ZOLT.overlayCanvas.release(canvas);
      redrawOverlay();
      return canvas;
    }

    function resizeOverlay() {
      const canvas = byId('chartClassicLayer');
      const box = mountBox();
      if (!canvas || !box) return;
      ZOLT.overlayCanvas.fit(canvas, box);
      redrawOverlay();
    }

    let queued = false;
    function redrawOverlay() {
      if (queued) return;
      queued = true;
      frame(() => { queued = false; attempt('overlay', paint); });
    }

    // Binds the redraw to the chart's range and crosshair once per chart object.
    function bind(chart = chartApi()) {
      if (!chart || boundTo === chart) return;
      boundTo = chart;
      // A new chart object holds none of the old series.
      groups.clear();
      pivotLines = [];
      pivotKey = '';
      markerKey = '';
      volumeShown = null;
      volumeLast = null;
      marginsKey = '';
      quietly(() => chart.timeScale().subscribeVisibleLogicalRangeChange(redrawOverlay));
      quietly(() => chart.subscribeCrosshairMove(redrawOverlay));
    }

    function paint() {
      const canvas = byId('chartClassicLayer');
      if (!canvas) return;
      const chart = chartApi();
      const series = candles();
      const nothing = !canvasEntries.length && !pivotLabels.length;
      // Nothing to draw: hidden, without pixels (fit keeps none while hidden); shown again, sized
      // before the paint.
      if (canvas.hidden !== nothing) canvas.hidden = nothing;
      const box = mountBox();
      if (box && (nothing ? canvas.width || canvas.height : !canvas.width || !canvas.height)) ZOLT.overlayCanvas.fit(canvas, box);
      if (nothing && !canvas.width && !canvas.height) return;   // hidden and holding no pixels already
      const g = canvas.getContext && canvas.getContext('2d');
      if (!g) return;
      const ratio = global.devicePixelRatio || 1;
      g.setTransform(ratio, 0, 0, ratio, 0, 0);
      g.clearRect(0, 0, canvas.width / ratio, canvas.height / ratio);
      if (nothing || !chart || !series) return;
      const ts = chart.timeScale();
      const range = ts.getVisibleLogicalRange();
      if (!range) return;
      const count = barCount;
      const from = Math.max(0, Math.floor(range.from) - 1);
      const to = Math.min(count - 1, Math.ceil(range.to) + 1);
      const x = (i) => ts.logicalToCoordinate(i);
      const y = (p) => series.priceToCoordinate(p);
      const view = { g, x, y, from, to, width: canvas.width / ratio };
      // Only the plot: the axes keep their own labels clear.
      const insets = ZOLT.chart.getPlotInsets();
      g.save();
      g.beginPath();
      g.rect(0, 0, canvas.width / ratio - insets.right, canvas.height / ratio - insets.bottom);
      g.clip();
      for (const e of canvasEntries) {
        if (e.type === 'ichimoku') paintBand(view, e.result.spanA, e.result.spanB, () => 'rgba(38, 166, 154, 0.12)');
        else if (e.type === 'shenlong') paintShenlong(view, e);
        else if (e.type === 'alpha') {
          const { alpha, offset } = e.result;
          // A value of 0 or below is no price (see the lines).
          paintBand(view, alpha, offset, (i) => (!(alpha[i] > 0 && offset[i] > 0 && alpha[i - 1] > 0 && offset[i - 1] > 0) ? null
            : alpha[i] >= offset[i] ? 'rgba(30, 144, 255, 0.18)' : 'rgba(255, 99, 71, 0.18)'));
        }
      }
      if (pivotLabels.length) paintPivotLabels(view);
      for (const e of canvasEntries) if (e.type === 'zigzag') paintZigzag(view, e);
      g.restore();
    }

    const ok = (v) => typeof v === 'number' && v === v;

    // Between two series: a quadrilateral per pair of neighbouring bars where both are defined, in
    // the colour colorAt(i) gives the pair ending at bar i (none for null).
    function paintBand(view, a, b, colorAt) {
      const { g, x, y, from, to } = view;
      for (let i = Math.max(from, 1); i <= to; i++) {
        const k = i - 1;
        if (!ok(a[k]) || !ok(b[k]) || !ok(a[i]) || !ok(b[i])) continue;
        const color = colorAt(i);
        if (!color) continue;
        const x0 = x(k);
        const x1 = x(i);
        const ya0 = y(a[k]); const ya1 = y(a[i]); const yb0 = y(b[k]); const yb1 = y(b[i]);
        if (x0 === null || x1 === null || ya0 === null || ya1 === null || yb0 === null || yb1 === null) continue;
        g.fillStyle = color;
        g.beginPath();
        g.moveTo(x0, ya0); g.lineTo(x1, ya1); g.lineTo(x1, yb1); g.lineTo(x0, yb0);
        g.closePath();
        g.fill();
      }
    }

    function paintShenlong(view, e) {
      const r = e.result;
      paintBand(view, r.beltUp, r.beltDn, () => e.colors.belt);
      const regime = (i) => r.regime[i];
      paintBand(view, r.hi, r.lo, (i) => (regime(i) === 1 ? e.colors.up : regime(i) === -1 ? e.colors.down
        : regime(i) === 0 ? e.colors.side : null));
    }

    function paintPivotLabels(view) {
      const { g, x, y, from } = view;
      const left = Math.max(6, (x(from + 1) ?? 0) + 4);
      g.font = 'bold 11px Inter, sans-serif';
      g.textBaseline = 'middle';
      for (const l of pivotLabels) {
        const py = y(l.price);
        if (py === null) continue;
        const text = L().pivotLabel(l.title, l.price);
        const w = g.measureText(text).width + 10;
        g.fillStyle = 'rgba(19, 23, 34, 0.92)';
        g.fillRect(left, py - 8, w, 16);
        g.strokeStyle = l.color;
        g.lineWidth = 1;
        g.strokeRect(left + 0.5, py - 7.5, w - 1, 15);
        g.fillStyle = l.color;
        g.fillText(text, left + 5, py);
      }
    }

    function paintZigzag(view, e) {
      const { g, x, y, from, to } = view;
      const pts = (e.points || []).filter((p) => p.index >= from - 200 && p.index <= to + 200);
      if (pts.length < 1) return;
      g.strokeStyle = e.color;
      g.lineWidth = e.width;
      g.beginPath();
      let started = false;
      const placed = [];
      for (const p of pts) {
        const px = x(p.index);
        const py = y(p.price);
        if (px === null || py === null) continue;
        if (started) g.lineTo(px, py); else { g.moveTo(px, py); started = true; }
        placed.push({ px, py, high: p.kind === 'high' });
      }
      g.stroke();
      g.font = '10px Inter, sans-serif';
      g.textBaseline = 'middle';
      for (const p of placed) {
        const text = p.high ? 'HH' : 'LL';
        const w = g.measureText(text).width + 6;
        const top = p.high ? p.py - 18 : p.py + 4;
        g.fillStyle = e.color;
        g.fillRect(p.px - w / 2, top, w, 14);
        g.fillStyle = '#131722';
        g.fillText(text, p.px - w / 2 + 3, top + 7);
      }
    }

    ZOLT.whenParsed(() => {
      if (global.addEventListener) global.addEventListener('resize', () => resizeOverlay());
    });

    return Object.freeze({
      build, clear, removeGroup, syncChrome, bind, createOverlay, resizeOverlay, redrawOverlay,
      // diagnostics for tests and the benchmark
      groupIds: () => [...groups.keys()],
      seriesOf: (id) => { const g = groups.get(id); return g ? [...g.series.keys()] : []; },
      // [{ name, title, scale, points, last }] of one group's series (last: the newest value).
      describe: (id) => {
        const g = groups.get(id);
        return g ? [...g.series].map(([name, e]) => {
          const data = Array.isArray(e.data) ? e.data : [];
          const last = data.length ? data[data.length - 1].value : undefined;
          return { name, title: e.title, scale: e.scale, points: data.filter((p) => p.value !== undefined).length,
            last: last === undefined ? null : last };
        }) : [];
      },
      canvasTypes: () => canvasEntries.map((e) => `${e.id}:${e.type}`),
      pivotTitles: () => JSON.parse(pivotKey || '[]').map((l) => l.title),
      labelTitles: () => pivotLabels.map((l) => l.title),
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
