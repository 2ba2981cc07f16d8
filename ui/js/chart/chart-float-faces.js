// ui/js/chart/chart-float-faces.js: the fifteen faces of the countdown and period P/L floats and the
// style picker's live previews. A face is built once for its kind and then only painted from a
// state of ZOLT.overlaysLogic (countdownState / periodDisplay); writes are skipped when nothing
// changed, so the refresh loop touches the DOM only where a figure moved.
(function (root) {
  'use strict';
  root.ZOLT.define('floatFaces', ['overlaysLogic'], (ZOLT) => {
    const L = () => ZOLT.overlaysLogic;

    // The decoration parts each kind carries besides the timeframe and the clock text.
    const PARTS = Object.freeze({
      rivet: ['cells'], seg: ['cells'], holo: ['needle'], phos: ['hex'], spectro: ['bars'], tac: ['ticks', 'needle'],
      glitch: ['ghost'], scope: ['needle'], reg: ['bits'], hex: ['hex'], hazard: ['beam'], sweep: ['beam'],
      crate: ['cells'], aisle: ['ticks'], chevron: ['bars'],
    });
    const TICKS = 24;
    const BARS = 18;
    const BEAM_PX = 150;

    function el(doc, tag, cls, text) {
      const n = doc.createElement(tag);
      if (cls) n.className = cls;
      if (text !== undefined) n.textContent = text;
      return n;
    }

    function setText(node, text) {
      if (node && node.textContent !== text) node.textContent = text;
    }

    function setClass(node, cls, on) {
      if (node && node.classList.contains(cls) !== !!on) node.classList.toggle(cls, !!on);
    }

    function setStyle(node, prop, value) {
      if (node && node.style[prop] !== value) node.style[prop] = value;
    }

    function repeat(doc, cls, count, childCls) {
      const box = el(doc, 'div', cls);
      for (let i = 0; i < count; i++) box.appendChild(el(doc, 'i', childCls));
      return box;
    }

    // Common parts; `which` is 'countdown' or 'period'.
    function decorate(doc, face, kind, which) {
      const parts = PARTS[kind] || [];
      const refs = {};
      for (const part of parts) {
        if (part === 'cells' && which === 'countdown') {
          const cells = el(doc, 'div', 'cf-cells');
          refs.cells = [];
          for (let i = 0; i < 4; i++) {
            if (i === 2) cells.appendChild(el(doc, 'span', 'cf-colon', ':'));
            const c = el(doc, 'span', 'cf-cell', '0');
            refs.cells.push(c);
            cells.appendChild(c);
          }
          refs.cellBox = cells;
          face.appendChild(cells);
        } else if (part === 'cells') {
          refs.bars = repeat(doc, 'cf-bars', BARS, 'cf-bar');
          face.appendChild(refs.bars);
        } else if (part === 'hex') {
          refs.hex = el(doc, 'div', 'cf-hex', '');
          face.appendChild(refs.hex);
        } else if (part === 'ticks') {
          refs.ticks = repeat(doc, 'cf-ticks', TICKS, 'cf-tick');
          face.appendChild(refs.ticks);
        } else if (part === 'bars') {
          refs.bars = repeat(doc, 'cf-bars', BARS, 'cf-bar');
          face.appendChild(refs.bars);
        } else if (part === 'needle') {
          const track = el(doc, 'div', 'cf-track');
          refs.needle = el(doc, 'i', 'cf-needle');
          track.appendChild(refs.needle);
          face.appendChild(track);
        } else if (part === 'beam') {
          const lane = el(doc, 'div', 'cf-lane');
          refs.beam = el(doc, 'i', 'cf-beam');
          lane.appendChild(refs.beam);
          face.appendChild(lane);
        } else if (part === 'bits') {
          refs.bits = el(doc, 'div', 'cf-bits');
          face.appendChild(refs.bits);
        } else if (part === 'ghost') {
          refs.ghost = el(doc, 'div', 'cf-ghost', '');
          refs.ghost.setAttribute('aria-hidden', 'true');
          face.appendChild(refs.ghost);
        }
      }
      return refs;
    }

    // A countdown face of style `id` (an unknown id is "05"), filled into `face` (created when absent).
    function buildCountdownFace(doc, id, face) {
      const style = L().styleOf(id, L().COUNTDOWN_DEFAULT_STYLE);
      const root = face || el(doc, 'div');
      root.replaceChildren();
      root.className = `cf-face cf-countdown kind-${style.kind}`;
      root.dataset.style = style.id;
      const head = el(doc, 'div', 'cf-head');
      const tf = el(doc, 'span', 'cf-tf', '');
      const name = el(doc, 'span', 'cf-name', style.name);
      head.append(tf, name);
      const clock = el(doc, 'div', 'cf-clock', '--:--');
      root.append(head, clock);
      const refs = decorate(doc, root, style.kind, 'countdown');
      root.__face = { which: 'countdown', kind: style.kind, id: style.id, tf, clock, ...refs, last: {} };
      return root;
    }

    function paintBits(doc, box, binary, lastKey, last) {
      if (!box || last[lastKey] === binary) return;
      last[lastKey] = binary;
      if (box.children.length !== binary.length) {
        box.replaceChildren();
        for (let i = 0; i < binary.length; i++) box.appendChild(doc.createElement('i'));
      }
      for (let i = 0; i < binary.length; i++) setClass(box.children[i], 'is-on', binary[i] === '1');
    }

    function paintRow(row, lit, color) {
      if (!row) return;
      const n = row.children.length;
      for (let i = 0; i < n; i++) {
        const on = i < lit;
        setClass(row.children[i], 'is-on', on);
        if (color !== undefined) setStyle(row.children[i], 'backgroundColor', on ? color : '');
      }
    }

    // Paints a countdown state (ZOLT.overlaysLogic.countdownState) on a face.
    function paintCountdown(face, st) {
      const f = face && face.__face;
      if (!f || !st) return;
      const doc = face.ownerDocument;
      setText(f.tf, st.tf);
      setText(f.clock, st.text);
      setClass(face, 'is-urgent', st.urgent);
      setClass(face, 'is-critical', st.critical);
      setClass(face, 'is-long', st.long);
      if (f.cells) {
        f.cellBox.hidden = st.long;
        if (!st.long) st.digits.forEach((d, i) => setText(f.cells[i], d));
      }
      if (f.hex) setText(f.hex, st.hex);
      if (f.ghost) setText(f.ghost, st.text);
      if (f.ticks) paintRow(f.ticks, Math.ceil(st.fraction * TICKS));
      if (f.bars) paintRow(f.bars, Math.ceil(st.fraction * BARS));
      if (f.needle) setStyle(f.needle, 'left', `${(st.fraction * 100).toFixed(2)}%`);
      if (f.beam) setStyle(f.beam, 'transform', `translateX(${(st.fraction * BEAM_PX).toFixed(1)}px)`);
      if (f.bits) paintBits(doc, f.bits, st.binary, 'bits', f.last);
    }

    // A period P/L face: label, money, meta line and the span rail ("当日", "本周", "本月").
    function buildPeriodFace(doc, id, face) {
      const style = L().styleOf(id, L().PERIOD_DEFAULT_STYLE);
      const root = face || el(doc, 'div');
      root.replaceChildren();
      root.className = `cf-face pf-face kind-${style.kind}`;
      root.dataset.style = style.id;
      const head = el(doc, 'div', 'cf-head');
      const label = el(doc, 'span', 'pf-label', '当日盈亏');
      const name = el(doc, 'span', 'cf-name', style.name);
      head.append(label, name);
      const money = el(doc, 'div', 'pf-money', '—');
      const meta = el(doc, 'div', 'pf-meta', 'USD —');
      const rail = el(doc, 'div', 'pf-rail');
      rail.dataset.ctl = 'rail';
      const spans = {};
      for (const span of L().PERIOD_SPANS) {
        const b = el(doc, 'button', 'pf-span', L().PERIOD_NAMES[span]);
        b.type = 'button';
        b.dataset.span = span;
        b.dataset.ctl = 'rail';
        spans[span] = b;
        rail.appendChild(b);
      }
      root.append(head, money, meta);
      const refs = decorate(doc, root, style.kind, 'period');
      root.appendChild(rail);
      root.__face = { which: 'period', kind: style.kind, id: style.id, label, money, meta, spans, ...refs, last: {} };
      return root;
    }

    // Paints a period display (ZOLT.overlaysLogic.periodDisplay) on a face.
    function paintPeriod(face, d) {
      const f = face && face.__face;
      if (!f || !d) return;
      const doc = face.ownerDocument;
      setText(f.label, d.label);
      setText(f.money, d.money);
      setText(f.meta, d.meta);
      setClass(face, 'is-profit', d.cls === 'is-profit');
      setClass(face, 'is-loss', d.cls === 'is-loss');
      for (const [span, b] of Object.entries(f.spans)) {
        setClass(b, 'active', span === d.span);
        b.setAttribute('aria-pressed', span === d.span ? 'true' : 'false');
      }
      if (f.ticks) paintRow(f.ticks, Math.round(d.fill * TICKS), d.tickColor);
      if (f.bars) paintRow(f.bars, Math.round(d.fill * BARS), d.tickColor);
      if (f.needle) setStyle(f.needle, 'left', `${(d.fill * 100).toFixed(2)}%`);
      if (f.beam) setStyle(f.beam, 'transform', `translateX(${(d.fill * BEAM_PX).toFixed(1)}px)`);
      if (f.hex) setText(f.hex, `USD 0x${Math.round(Math.abs(d.value || 0)).toString(16).toUpperCase()}`);
      if (f.ghost) setText(f.ghost, d.money);
      if (f.bits) paintBits(doc, f.bits, d.binary, 'bits', f.last);
    }

    // The style picker: a grid of the fifteen styles, each with a live preview face. `which` is
    // 'countdown' or 'period'; the chosen id goes to onPick.
    function buildPicker(doc, which, current, onPick) {
      const box = el(doc, 'div', 'chart-face-picker');
      box.dataset.picker = which;
      box.setAttribute('role', 'dialog');
      box.setAttribute('aria-label', which === 'countdown' ? '倒计时样式' : '周期盈亏样式');
      const previews = [];
      for (const s of L().STYLES) {
        const b = el(doc, 'button', 'chart-face-pick');
        b.type = 'button';
        b.dataset.style = s.id;
        b.title = `${s.id} ${s.name}`;
        setClass(b, 'active', s.id === current);
        const face = which === 'countdown' ? buildCountdownFace(doc, s.id) : buildPeriodFace(doc, s.id);
        face.classList.add('is-preview');
        const caption = el(doc, 'span', 'chart-face-caption', `${s.id} ${s.name}`);
        b.append(face, caption);
        b.addEventListener('click', (e) => { e.stopPropagation(); onPick(s.id); });
        previews.push(face);
        box.appendChild(b);
      }
      box.__previews = previews;
      return box;
    }

    // Paints every preview of an open picker with the same state as the float itself.
    function paintPicker(box, state) {
      if (!box || !box.__previews) return;
      const paint = box.dataset.picker === 'countdown' ? paintCountdown : paintPeriod;
      for (const face of box.__previews) paint(face, state);
    }

    return Object.freeze({
      PARTS, TICKS, BARS, BEAM_PX,
      buildCountdownFace, paintCountdown, buildPeriodFace, paintPeriod, buildPicker, paintPicker,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
