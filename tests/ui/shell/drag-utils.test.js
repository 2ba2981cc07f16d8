// Drag coordinates: clamping a float's left/top into its parent or the window.
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadWindow } = require('../support/load-scripts');
const { createWindow, el } = require('../support/dom');

// The layout the test gives an element (the DOM here computes none): sizes, parent, rectangle.
function layout(node, props) {
  for (const [k, v] of Object.entries(props)) Object.defineProperty(node, k, { value: v, writable: true, configurable: true });
}

function setup() {
  const win = loadWindow(['js/shell/drag-utils.js'], createWindow({ width: 1000, height: 700 }));
  const doc = win.document;
  const parent = el(doc, 'div', {});
  layout(parent, { clientWidth: 400, clientHeight: 300 });
  const float = el(doc, 'div', {});
  layout(float, { offsetWidth: 100, offsetHeight: 50, offsetParent: parent });
  parent.append(float);
  doc.body.append(parent);
  const fixed = el(doc, 'div', {});
  fixed.style.position = 'fixed';
  layout(fixed, { getBoundingClientRect: () => ({ left: 0, top: 0, width: 200, height: 100, right: 200, bottom: 100 }) });
  doc.body.append(fixed);
  return { drag: win.ZOLT.drag, float, fixed, doc };
}

const plain = (v) => JSON.parse(JSON.stringify(v));

describe('drag.clampStylePos', () => {
  const cases = [
    // which, left, top, margin, expected
    ['float', 120, 80, 0, { left: 120, top: 80 }],
    ['float', -20, 500, 0, { left: 0, top: 250 }],
    ['float', 999, -1, 10, { left: 290, top: 10 }],
    ['fixed', 2000, 2000, 8, { left: 792, top: 592 }],
    ['fixed', -5, 'x', 8, { left: 8, top: 8 }],
  ];
  for (const [which, left, top, margin, expected] of cases) {
    test(`${which} (${left}, ${top}) margin ${margin} -> ${JSON.stringify(expected)}`, () => {
      const s = setup();
      assert.deepEqual(plain(s.drag.clampStylePos(s[which], left, top, margin)), expected);
    });
  }

  test('a parent smaller than the float keeps it at the margin, never beyond', () => {
    const s = setup();
    s.float.offsetParent.clientWidth = 60;
    assert.deepEqual(plain(s.drag.clampStylePos(s.float, 50, 0, 4)), { left: 4, top: 4 });
  });
});

describe('drag.readZoom', () => {
  const cases = [['', 1], ['1.5', 1.5], ['150%', 1.5], ['0', 1], ['-2', 1], ['abc', 1]];
  for (const [zoom, expected] of cases) {
    test(`zoom "${zoom}" -> ${expected}`, () => {
      const s = setup();
      if (zoom) s.float.style.zoom = zoom;
      assert.equal(s.drag.readZoom(s.float), expected);
    });
  }

  test('a zoomed parent scales its floats too', () => {
    const s = setup();
    s.float.offsetParent.style.zoom = '2';
    s.float.style.zoom = '1.25';
    assert.equal(s.drag.readZoom(s.float), 2.5);
  });
});
