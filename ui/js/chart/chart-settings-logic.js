// ui/js/chart/chart-settings-logic.js: ZOLT.chartSettingsLogic, the chart style dialog's data: the colour
// presets, the colour fields it edits, and the style fields a preset sets.
(function (root) {
  'use strict';
  root.ZOLT.define('chartSettingsLogic', [], () => {
    // key, name, bg, textColor, gridColor, borderColor, up, down
    const ROWS = [
      ['default', '默认深色', '#0b0e11', '#787b86', '#1e222d', '#2a2e39', '#26a69a', '#ef5350'],
      ['graphite', '石墨', '#131722', '#787b86', '#1e222d', '#2a2e39', '#089981', '#f23645'],
      ['gold-night', '金夜', '#181a20', '#848e9c', '#2b3139', '#2b3139', '#0ecb81', '#f6465d'],
      ['neon', '荧光派', '#050505', '#7d8590', '#151515', '#232323', '#00e676', '#ff1744'],
      ['blueorg', '蓝橙', '#0d1117', '#8b949e', '#1b2129', '#262d36', '#4aa3ff', '#ff9f1c'],
      ['bluewht', '蓝白', '#0a1929', '#8fa3b8', '#13263a', '#1d334d', '#ffffff', '#64b5f6'],
      ['amber', '琥珀终端', '#0d0a06', '#c9a26a', '#241a10', '#322414', '#3ebe6f', '#ff4b4b'],
      ['aurora', '午夜蓝', '#0b0e1a', '#9aa1c4', '#1c2238', '#232a4a', '#34d399', '#fb7185'],
      ['ink', '墨黑', '#000000', '#8a8f98', '#16181d', '#23262d', '#00c076', '#ff3b46'],
      ['daylight', '白昼', '#ffffff', '#424957', '#e9edf2', '#d6dae2', '#00897b', '#d32f2f'],
      ['frost', '冷白', '#f5f8fb', '#334155', '#e2e8f0', '#cbd5e1', '#059669', '#dc2626'],
      ['paper', '米纸', '#f7f3e8', '#4a4237', '#e7e0d0', '#d8cfba', '#1f6f43', '#8c1f28'],
    ];
    // Wicks follow the bodies; a preset leaves the open-price line and the grid switch alone.
    const PRESETS = Object.freeze(ROWS.map(([key, name, bg, textColor, gridColor, borderColor, up, down]) => Object.freeze({
      key, name, bg, textColor, gridColor, borderColor, up, down, wickUp: up, wickDown: down,
    })));

    const COLOR_FIELDS = Object.freeze([
      { key: 'bg', label: '背景颜色' },
      { key: 'textColor', label: '文字颜色' },
      { key: 'gridColor', label: '网格线颜色' },
      { key: 'borderColor', label: '坐标轴边框' },
      { key: 'up', label: '阳线实体' },
      { key: 'down', label: '阴线实体' },
      { key: 'wickUp', label: '阳线影线/边框' },
      { key: 'wickDown', label: '阴线影线/边框' },
      { key: 'openLineColor', label: '开盘价虚线' },
    ]);

    const presetByKey = (key) => PRESETS.find((p) => p.key === key) || null;

    // The fields applying a preset writes (its name included).
    function presetFields(key) {
      const p = presetByKey(key);
      if (!p) return null;
      const { key: _k, ...fields } = p;
      return fields;
    }

    // A colour picker takes only #rrggbb: a short or upper-case form is widened, anything else
    // (a name, an rgba text, nothing) shows "#000000".
    function pickerValue(v) {
      const s = String(v ?? '').trim();
      if (/^#[0-9a-f]{6}$/i.test(s)) return s.toLowerCase();
      const m = /^#([0-9a-f])([0-9a-f])([0-9a-f])$/i.exec(s);
      if (m) return `#${m[1]}${m[1]}${m[2]}${m[2]}${m[3]}${m[3]}`.toLowerCase();
      return '#000000';
    }

    return Object.freeze({ PRESETS, COLOR_FIELDS, presetByKey, presetFields, pickerValue });
  });
})(typeof self !== 'undefined' ? self : globalThis);
