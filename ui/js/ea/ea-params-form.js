// ui/js/ea/ea-params-form.js: ZOLT.eaParamsForm, the parameter table every expert-advisor view
// shows (grouped rows, a type badge, one editor per input) and the reading of it back.
(function (root) {
  'use strict';
  root.ZOLT.define('eaParamsForm', ['i18n'], (ZOLT, global) => {
    const DEFAULT_PREFIX = 'eaParam_';
    const t = (key, fallback) => ZOLT.i18n.t(key, fallback);

    // type -> [badge, i18n key, title]
    const BADGES = {
      int: ['123', 'ea.params.type.int', '整数'],
      double: ['1.2', 'ea.params.type.double', '小数'],
      bool: ['0/1', 'ea.params.type.bool', '开关'],
      string: ['ab', 'ea.params.type.string', '文本'],
    };

    const kindOf = (type) => {
      const k = String(type || '').toLowerCase();
      return k === 'int' || k === 'double' || k === 'bool' ? k : 'string';
    };

    const isTicked = (v) => v === true || v === 1 || v === '1' || v === 'true';

    // Inputs grouped by `group` in order of first appearance: [{name, inputs}].
    function groupInputs(inputs) {
      const groups = new Map();
      for (const input of Array.isArray(inputs) ? inputs : []) {
        if (!input || typeof input !== 'object' || input.name === undefined || input.name === null) continue;
        const g = input.group ? String(input.group) : t('ea.params.group', '参数');
        if (!groups.has(g)) groups.set(g, []);
        groups.get(g).push(input);
      }
      return [...groups].map(([name, list]) => ({ name, inputs: list }));
    }

    function valueFor(input, values) {
      const v = values && Object.prototype.hasOwnProperty.call(values, input.name) ? values[input.name] : undefined;
      if (v !== undefined && v !== null) return v;
      if (input.default !== undefined && input.default !== null) return input.default;
      return '';
    }

    // Text is read back by its own kind, so a bool never becomes "true" and a number never a string.
    function parseValue(kind, raw, checked) {
      if (kind === 'bool') return checked ? 1 : 0;
      if (kind === 'int') return parseInt(raw, 10);
      if (kind === 'double') return parseFloat(raw);
      return String(raw ?? '');
    }

    // The magic number names a strategy's orders, so it is never cut down to a whole number the
    // trader did not type: "12.7" stays "12.7" (which the start refuses), whole text is parsed,
    // and a cleared field reads as NaN like any other number field.
    const WHOLE = /^\s*[+-]?\d+\s*$/;
    function readMagic(raw) {
      const t = String(raw ?? '').trim();
      if (!t) return NaN;
      return WHOLE.test(t) ? parseInt(t, 10) : t;
    }

    function cell(doc, tag, cls, text) {
      const node = doc.createElement(tag);
      if (cls) node.className = cls;
      if (text !== undefined) node.textContent = String(text);
      return node;
    }

    function editorFor(doc, input, value, id) {
      const kind = kindOf(input.type);
      const field = doc.createElement('input');
      field.id = id;
      field.setAttribute('name', String(input.name));
      field.setAttribute('data-ea-kind', kind);
      field.className = 'ea-param-input';
      if (kind === 'bool') {
        field.type = 'checkbox';
        field.setAttribute('type', 'checkbox');
        field.checked = isTicked(value);
        if (field.checked) field.setAttribute('checked', '');
        return field;
      }
      const numeric = kind === 'int' || kind === 'double';
      field.type = numeric ? 'number' : 'text';
      field.setAttribute('type', field.type);
      if (numeric) {
        for (const k of ['min', 'max', 'step']) {
          if (input[k] !== undefined && input[k] !== null && input[k] !== '') field.setAttribute(k, String(input[k]));
        }
        if (kind === 'double' && !field.getAttribute('step')) field.setAttribute('step', 'any');
      }
      field.value = String(value);
      field.setAttribute('value', String(value));
      return field;
    }

    // renderParamsTable(inputs, values, idPrefix) -> a <table> element: "变量" / "赋值", group rows
    // "【group】", then per input a badge, its label (a <label> for its editor) and the editor.
    function renderParamsTable(inputs, values, idPrefix) {
      const doc = global.document;
      const prefix = idPrefix === undefined || idPrefix === null ? DEFAULT_PREFIX : String(idPrefix);
      const table = cell(doc, 'table', 'ea-params-table');
      const head = doc.createElement('thead');
      const hr = doc.createElement('tr');
      hr.append(cell(doc, 'th', '', t('ea.params.name', '变量')), cell(doc, 'th', '', t('ea.params.value', '赋值')));
      head.appendChild(hr);
      const body = doc.createElement('tbody');
      let row = 0;
      for (const group of groupInputs(inputs)) {
        const gr = cell(doc, 'tr', 'ea-param-group');
        const gc = cell(doc, 'td', '', '【' + group.name + '】');
        gc.setAttribute('colspan', '2');
        gr.appendChild(gc);
        body.appendChild(gr);
        for (const input of group.inputs) {
          const kind = kindOf(input.type);
          const [badgeText, badgeKey, badgeTitle] = BADGES[kind];
          const id = prefix + String(input.name);
          const tr = cell(doc, 'tr', row % 2 ? 'ea-param-row is-alt' : 'ea-param-row');
          row++;
          const nameCell = cell(doc, 'td', 'ea-param-name');
          const badge = cell(doc, 'span', 'ea-param-badge is-' + kind, badgeText);
          badge.title = t(badgeKey, badgeTitle);
          const label = cell(doc, 'label', 'ea-param-label', input.label || input.name);
          label.setAttribute('for', id);
          nameCell.append(badge, label);
          const valueCell = cell(doc, 'td', 'ea-param-value');
          valueCell.appendChild(editorFor(doc, input, valueFor(input, values), id));
          tr.append(nameCell, valueCell);
          body.appendChild(tr);
        }
      }
      table.append(head, body);
      return table;
    }

    // collectParamsFrom(root) -> {name: value} of every named field below root.
    function collectParamsFrom(rootEl) {
      const out = {};
      if (!rootEl || typeof rootEl.querySelectorAll !== 'function') return out;
      const fields = rootEl.querySelectorAll('[name]');
      for (let i = 0; i < fields.length; i++) {
        const f = fields[i];
        const name = f.getAttribute('name');
        if (!name) continue;
        const type = String(f.type || f.getAttribute('type') || '').toLowerCase();
        const kind = f.getAttribute('data-ea-kind') || (type === 'checkbox' ? 'bool' : 'string');
        out[name] = name === 'Magic' && kind === 'int' ? readMagic(f.value) : parseValue(kind, f.value, !!f.checked);
      }
      return out;
    }

    return Object.freeze({ renderParamsTable, collectParamsFrom, groupInputs, parseValue, readMagic, isTicked, DEFAULT_PREFIX });
  });
})(typeof self !== 'undefined' ? self : globalThis);
