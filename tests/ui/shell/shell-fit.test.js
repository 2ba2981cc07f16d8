// Shell fit: the window's inner size as root variables, one update per burst of resizes.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadWindow } = require('../support/load-scripts');
const { createFakeClock } = require('../support/fake-clock');
const { createWindow } = require('../support/dom');

function setup() {
  const clock = createFakeClock();
  const globals = createWindow({ clock, width: 1280.7, height: 719.2 });
  globals.__resizes = 0;
  globals.ZOLT = { chart: { resize: () => { globals.__resizes += 1; } } };
  const win = loadWindow(['js/shell/shell-fit.js'], globals);
  const root = win.document.documentElement;
  const vars = () => [root.style.getPropertyValue('--shell-w'), root.style.getPropertyValue('--shell-h')];
  return { win, clock, vars, resizes: () => globals.__resizes };
}

test('start writes whole pixels of the inner size and resizes the chart once', async () => {
  const { clock, vars, resizes } = setup();
  assert.deepEqual(vars(), ['1280px', '719px']);
  await clock.advance(300);                                // the second fit finds nothing changed
  assert.equal(resizes(), 1);
});

test('a burst of resizes gives one fit, 120 ms after the first', async () => {
  const { win, clock, vars, resizes } = setup();
  await clock.advance(300);
  win.innerWidth = 900;
  for (let i = 0; i < 5; i++) {
    win.dispatchEvent(new win.Event('resize'));
    await clock.advance(20);
  }
  win.innerHeight = 600;
  assert.deepEqual(vars(), ['1280px', '719px']);
  await clock.advance(20);
  assert.deepEqual(vars(), ['900px', '600px']);
  assert.equal(resizes(), 2);
});

test('fit never writes less than one pixel and answers whether anything changed', () => {
  const { win, vars } = setup();
  win.innerWidth = 0;
  win.innerHeight = -5;
  assert.equal(win.ZOLT.shellFit.fit(), true);
  assert.deepEqual(vars(), ['1px', '1px']);
  assert.equal(win.ZOLT.shellFit.fit(), false);
});
