// Pop-out chart windows in the real terminal (WebKitGTK under Xvfb, the real interface, the
// stand-in bridge): a real click pops the active chart out; the pop-out gets its snapshot and
// ticks; a timeframe change there leaves the main series alone; an order from its ticket (a real
// click) reaches the stand-in once and shows in the main window's trade log; under a forced stop it
// sends nothing; full screen covers the monitor and comes back; a dock after a symbol opened there
// shows that pair in the main chart; six pop-outs at most; logging out closes them all. The scenario runs in the
// windows (fixtures/desktop_popout/driver.js, injected by the host's test-only setting); this file
// performs the clicks it asks for with xdotool and reads the stand-in's request trace.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startTerminal, hasXdotool } = require('./desktop_run');
const { readJsonLines } = require('./harness');

const DRIVER = path.join(__dirname, 'fixtures', 'desktop_popout', 'driver.js');
const TRACE = 'sim-trace.jsonl';   // the stand-in's request trace, in the run's home

const traced = (file, type) => readJsonLines(file).filter((r) => r.type === type);

// Clicks inside the window with that title, at page coordinates (no window manager: the page
// fills the window from its corner).
function click(run, title, x, y) {
  const wid = run.xdotool('search', '--sync', '--name', `^${title}$`).split('\n').pop();
  run.xdotool('mousemove', '--window', wid, String(x), String(y), 'click', '1');
}

test('a pop-out chart window: snapshot, ticks, its own timeframe, one order, the stop, full screen, the dock, the limit, logout', { skip: !hasXdotool && 'xdotool is not installed' }, async () => {
  const run = await startTerminal({
    name: 'popout', driver: DRIVER,
    env: (home) => ({
      ZOLT_SIM_TRACE: path.join(home, TRACE),
      // A weekday morning on the simulated clock (the market is open), running at real speed for ticks.
      ZOLT_SIM_NOW: String(Date.UTC(2026, 11, 16, 10, 0, 0) / 1000),
      ZOLT_HOST_CONSOLE: '1',
    }),
  });
  const traceFile = path.join(run.home, TRACE);

  let handled = 0;
  let result = null;
  const clicks = [];
  try {
    // Longer than the driver's own step limits added up (boot and first bars alone may take two
    // minutes on a loaded machine), so a slow run ends with the driver's error, not this deadline.
    await run.poll(() => {
      const lines = run.records();
      for (; handled < lines.length; handled++) {
        const l = lines[handled];
        if (l.click) {
          clicks.push(l.selector);
          try { click(run, l.title, l.x, l.y); } catch (e) { clicks.push('failed: ' + e.message); }
        }
        if (l.result) result = l.result;
      }
      return result;
    }, 480000);
    await run.end(result ? 20000 : 1000);
  } finally {
    run.kill();
  }

  const reached = run.records().filter((l) => l.mark || l.click).map((l) => l.mark || `click ${l.selector}`);
  assert.ok(result, `the scenario finished (reached: ${reached.join(', ') || 'nothing'}):\n` + run.stderr().slice(-4000));
  if (process.env.ZOLT_E2E_VERBOSE) console.log(JSON.stringify(result, null, 1));
  assert.equal(result.error, undefined, JSON.stringify(result, null, 1) + '\nclicks: ' + clicks.join(', ') + '\nconsole:\n' + run.stdout().slice(-6000));
  // Popped out by the click: its label, the hold note, its snapshot under the main window's account.
  assert.deepEqual(clicks, ['#chartNavPopout', '#tradeBuyBtn', '#tradeBuyBtn', '#chartNavFs', '#chartNavFs', '#dock']);
  assert.ok(result.labels.includes('chart-' + result.popped), JSON.stringify(result.labels));
  assert.equal(result.snapshot.symbol, result.mainBefore.symbol);
  assert.equal(result.snapshot.timeframe, result.mainBefore.timeframe);
  assert.equal(result.snapshot.account, 'MT5:ZoltSim-Demo:5001001');
  assert.ok(result.ticks >= 3);

  // The timeframe changed in the pop-out and in its tab; the main series is the one it was.
  assert.equal(result.afterTimeframe.popout, 'H1');
  assert.equal(result.afterTimeframe.tab, 'H1');
  assert.deepEqual({ ...result.afterTimeframe.main, count: undefined }, { ...result.mainBefore, count: undefined });

  // One order at the stand-in, for the pop-out's symbol and account; the main trade log has it.
  const orders = traced(traceFile, 'order_send');
  assert.equal(orders.length, 1, JSON.stringify(orders));
  assert.equal(orders[0].accountId, 'MT5:ZoltSim-Demo:5001001');
  assert.equal(orders[0].symbol, result.mainBefore.symbol);
  assert.equal(orders[0].volume, 0.1);
  assert.deepEqual(result.tradeLog, [{ symbol: result.mainBefore.symbol, side: 'buy', volume: 0.1, source: 'TradePanel' }]);
  assert.match(result.orderHint, /已提交/);

  // Under the forced stop the pop-out refused with the risk dialog: nothing more reached the
  // stand-in (one order_send in all, above) and no second entry was raised.
  assert.equal(result.refused.riskBlockShown, true, JSON.stringify(result.refused));
  assert.equal(result.refused.tradeEntries, 1);

  // Full screen from the pop-out's button: the window covers its monitor (1600 × 1000 here), its
  // title bar hidden and the button pressed; a second click puts it back (1500 × 880 at (64, 64)).
  const { on, off } = result.fullscreen;
  assert.deepEqual([on.before.width, on.before.height, on.before.x, on.before.y], [1500, 880, 64, 64], JSON.stringify(result.fullscreen));
  assert.deepEqual([on.width, on.height, on.x, on.y, on.barShown, on.pressed], [on.screenWidth, on.screenHeight, 0, 0, false, 'true'], JSON.stringify(on));
  assert.deepEqual([off.width, off.height, off.x, off.y, off.barShown, off.pressed], [1500, 880, 64, 64, true, 'false'], JSON.stringify(off));

  // Docked after a symbol opened there on the timeframe chosen there: the main chart shows that
  // window's own pair, the one its tab reads (and the one the ticket trades).
  const d = result.afterDock;
  assert.deepEqual([d.shown, d.symbol, d.timeframe, d.tab, d.hold], [true, d.other, 'H1', `${d.other} · H1`, true], JSON.stringify(d));

  // Six pop-outs; the seventh refused with the limit's text; re-popping one of the six is allowed.
  assert.equal(result.sixLabels, 7);
  assert.deepEqual(result.seventh, { opened: false, toast: '分屏窗口已有 6 个', popped: 6 });
  assert.equal(result.repop, true);

  // Logging out closed them all.
  assert.deepEqual(result.afterLogout, { labels: ['main'], popped: 0 });
  assert.equal(run.code, 0, run.stderr().slice(-2000));
  fs.rmSync(run.home, { recursive: true, force: true });
});
