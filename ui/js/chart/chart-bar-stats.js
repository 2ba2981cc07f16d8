// ui/js/chart/chart-bar-stats.js: ZOLT.barStats, the small box beside the newest bar: how many price
// changes it has seen, its range and wicks in pips and where the price stands in its range. The
// figures are ZOLT.readoutsLogic's.
(function (root) {
  'use strict';
  root.ZOLT.define('barStats', ['chart', 'readoutsLogic'], (ZOLT, global) => {
    const STORE_KEY = 'zolt_bar_stats_visible';
    const BOX_ID = 'cbarStatsBox';
    const REFRESH_MS = 1000;
    const FIRST_SHOW_MS = 800;

    const L = () => ZOLT.readoutsLogic;
    const attempt = (label, fn) => ZOLT.attempt('bar-stats', label, fn);
    const doc = () => global.document || null;
    const byId = (id) => doc()?.getElementById(id) || null;
    const isPopout = () => !!doc()?.body?.classList?.contains('zolt-popout');

    let visible = false;
    let box = null;
    const ticks = L().createTickCounter();

    function storage() { try { return global.localStorage || null; } catch (e) { return null; } }

    function setVisible(on) {
      visible = !!on;
      if (!isPopout()) { try { storage()?.setItem(STORE_KEY, visible ? '1' : '0'); } catch (e) { /* memory only */ } }
      global.dispatchEvent(new CustomEvent('zolt:bar-stats-visibility', { detail: { visible } }));
      refresh();
      return visible;
    }

    function ensureBox() {
      if (box && box.isConnected) return box;
      const host = byId('chartContainer');
      if (!host) return null;
      box = byId(BOX_ID);
      if (!box) {
        const d = doc();
        box = d.createElement('div');
        box.id = BOX_ID;
        box.className = 'chart-bar-stats';
        box.hidden = true;
        const title = d.createElement('div');
        title.className = 'cbs-title';
        title.textContent = '跟随K统计';
        box.appendChild(title);
        for (const [key, label] of [['ticks', 'Tick次数'], ['max', 'MAX点数'], ['upper', '上影线'], ['lower', '下影线'], ['fibo', '当前Fibo']]) {
          const row = d.createElement('div');
          row.className = 'cbs-row';
          const k = d.createElement('span');
          k.className = 'cbs-label';
          k.textContent = label;
          const v = d.createElement('span');
          v.className = 'cbs-value';
          v.dataset.field = key;
          row.append(k, v);
          box.appendChild(row);
        }
        host.appendChild(box);
      }
      return box;
    }

    const setField = (b, key, text) => {
      const el = b.querySelector(`[data-field="${key}"]`);
      if (el && el.textContent !== text) el.textContent = text;
      return el;
    };

    function refresh() {
      const bar = visible ? ZOLT.chart.getLastBar() : null;
      const b = visible || box ? ensureBox() : null;
      if (!b) return false;
      if (!visible || !bar) { b.hidden = true; return false; }
      ticks.onBar(bar.time);
      const symbol = ZOLT.chart.getSymbol();
      const f = L().barStatsFigures(bar, ZOLT.chart.getLastPrice(), symbol);
      if (!f) { b.hidden = true; return false; }
      const P = L().formatPips;
      setField(b, 'ticks', String(ticks.count()));
      setField(b, 'max', P(f.maxPips));
      setField(b, 'upper', `${P(f.upperPips)} · ${f.upperPct.toFixed(2)}%`);
      setField(b, 'lower', `${P(f.lowerPips)} · ${f.lowerPct.toFixed(2)}%`);
      const fibo = setField(b, 'fibo', `${f.fibo.toFixed(2)}% ${f.rising ? '阳' : '阴'}`);
      const style = attempt('style', () => ZOLT.chart.getChartStyle()) || {};
      if (fibo) fibo.style.color = f.rising ? style.up || '#26a69a' : style.down || '#ef5350';
      b.hidden = false;
      place(b, bar);
      return true;
    }

    function place(b, bar) {
      const chart = ZOLT.chart.getChart();
      const series = ZOLT.chart.getCandleSeries();
      const host = b.parentNode;
      const x = chart ? attempt('x', () => chart.timeScale().timeToCoordinate(bar.time)) : null;
      const y = series ? attempt('y', () => series.priceToCoordinate(bar.high)) : null;
      const p = L().placeStatsBox(x ?? NaN, y ?? NaN, b.offsetWidth, b.offsetHeight, host.clientWidth);
      b.style.left = `${p.left}px`;
      b.style.top = `${p.top}px`;
    }

    function onTick(e) {
      const d = e && e.detail;
      if (!d) return;
      // The tick names its bar when the chart is live; only without it is the newest bar read.
      if (Number(d.barTime) > 0) ticks.onBar(d.barTime);
      else {
        const last = ZOLT.chart.getLastBar();
        if (last) ticks.onBar(last.time);
      }
      ticks.onTick(d.price);
      if (visible) refresh();
    }

    let started = false;
    function start() {
      if (started) return;
      started = true;
      try { visible = storage()?.getItem(STORE_KEY) === '1'; } catch (e) { visible = false; }
      global.addEventListener('zolt:quote-tick', onTick);
      global.addEventListener('zolt:chart-ready', () => { ticks.onBar(null); refresh(); });
      global.addEventListener('zolt:chart-symbol-changed', () => { ticks.reset(); refresh(); });
      setInterval(() => { if (visible && doc()?.visibilityState !== 'hidden') attempt('refresh', refresh); }, REFRESH_MS);
      if (visible) setTimeout(() => attempt('first', refresh), FIRST_SHOW_MS);
    }
    ZOLT.whenParsed(start);

    return Object.freeze({
      setVisible, isVisible: () => visible, refresh, getTicks: () => ticks.count(),
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
