// The fifteen faces: each style builds its kind and paints the same countdown; an unknown style
// falls back ("05" for the countdown, "11" for the period P/L); the digit cells hide for the long
// form; the period face lights its ticks in the loss colour for a loss; the picker's previews run
// the same state as the float.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');
const { createWindow } = require('../support/dom');

const win = createWindow();
const Z = loadScripts(['js/chart/chart-overlays-logic.js', 'js/chart/chart-float-faces.js'], win);
const F = Z.floatFaces, L = Z.overlaysLogic;
const doc = win.document;
const m5 = L.countdownState('M5', Date.UTC(2026, 11, 16, 10, 3, 40), null);
const d1 = L.countdownState('D1', Date.UTC(2026, 11, 16, 22, 30, 0), null);

describe('countdown faces', () => {
  for (const s of L.STYLES) {
    test(`${s.id} ${s.name}`, () => {
      const face = F.buildCountdownFace(doc, s.id);
      assert.ok(face.classList.contains(`kind-${s.kind}`));
      F.paintCountdown(face, m5);
      assert.equal(face.querySelector('.cf-clock').textContent, '01:20');
      assert.equal(face.querySelector('.cf-tf').textContent, 'M5');
      const hex = face.querySelector('.cf-hex');
      if (hex) assert.equal(hex.textContent, 'SEC 0x50');
      const bits = face.querySelector('.cf-bits');
      if (bits) assert.equal(bits.querySelectorAll('.is-on').length, 2);     // 80 = 0b001010000
      const cells = face.querySelector('.cf-cells');
      if (cells) {
        assert.equal(cells.textContent, '01:20');
        F.paintCountdown(face, d1);
        assert.equal(cells.hidden, true);
        assert.equal(face.querySelector('.cf-clock').textContent, '01:30:00');
      }
    });
  }
  test('unknown styles fall back', () => {
    assert.equal(F.buildCountdownFace(doc, '99').dataset.style, '05');
    assert.equal(F.buildPeriodFace(doc, '').dataset.style, '11');
  });
});

describe('period faces and the picker', () => {
  test('a loss reads with a minus sign, is-loss and ticks in the loss colour', () => {
    const face = F.buildPeriodFace(doc, '06');                      // tac: ticks and a needle
    F.paintPeriod(face, L.periodDisplay({ ready: true, day: -12.5, week: 25, month: 0 }, 'day'));
    assert.equal(face.querySelector('.pf-money').textContent, '-12.50');
    assert.ok(face.classList.contains('is-loss'));
    const lit = face.querySelectorAll('.cf-tick.is-on');
    assert.equal(lit.length, 12);                                   // half of 24: 12.5 against 25
    assert.equal(lit[0].style.backgroundColor, '#3ddc97');
    assert.equal(face.querySelector('[data-span="day"]').getAttribute('aria-pressed'), 'true');
  });
  test('the picker holds fifteen previews, the current style marked, all painted alike', () => {
    const picked = [];
    const box = F.buildPicker(doc, 'countdown', '08', (id) => picked.push(id));
    const buttons = [...box.querySelectorAll('.chart-face-pick')];
    assert.equal(buttons.length, 15);
    assert.deepEqual(buttons.filter((b) => b.classList.contains('active')).map((b) => b.dataset.style), ['08']);
    F.paintPicker(box, m5);
    assert.deepEqual([...new Set([...box.querySelectorAll('.cf-clock')].map((c) => c.textContent))], ['01:20']);
    buttons[2].click();
    assert.deepEqual(picked, ['03']);
  });
});
