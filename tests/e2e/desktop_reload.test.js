// The real terminal in real WebKitGTK windows under Xvfb, a page's web process killed from outside
// as an engine crash would end it. The window never stays blank: the host writes its line, reloads
// the document, and the reloaded page says once, in the trader's language (English here), that it
// was reloaded. A second loss within a minute reloads nothing by itself but shows a native message;
// the trader's Reload brings the page back, Quit ends the terminal with its usual exit lines, and in
// a pop-out Close closes only that window. The pages' side is fixtures/desktop_reload/driver.js
// (injected into the real interface by the host's test-only setting) and the small documents of
// fixtures/desktop_reload_popout; this file kills the processes and answers the message with real
// keys (xdotool).
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startTerminal: startDesktop, hasXdotool } = require('./desktop_run');

const DRIVER = path.join(__dirname, 'fixtures', 'desktop_reload', 'driver.js');
const POPOUT_ROOT = path.join(__dirname, 'fixtures', 'desktop_reload_popout');
const skip = !hasXdotool && 'xdotool is not installed';
const NOTICE = 'The interface stopped unexpectedly and was reloaded';
const ASK_TITLE = 'Interface stopped';

// The web processes the terminal started, oldest first (WebKit's network process is not one).
function webProcesses(parent) {
  const found = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (Number(fields[1]) !== parent) continue;
      if (!fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8').includes('WebKitWebProcess')) continue;
      found.push({ pid: Number(entry), started: Number(fields[19]) });
    } catch (_) { /* gone meanwhile */ }
  }
  return found.sort((a, b) => a.started - b.started || a.pid - b.pid).map((p) => p.pid);
}

// The terminal with the test log (and, when given, the driver), its web processes and an answer
// to the native message by real keys.
async function startTerminal({ driver = null, webRoot = null } = {}) {
  const run = await startDesktop({ name: 'reload', driver, webRoot });
  run.webProcesses = () => webProcesses(run.terminal);
  // The native message, found by its title; the keys go to it once it has the focus.
  run.answer = (keys) => {
    const wid = run.xdotool('search', '--sync', '--name', ASK_TITLE).split('\n').pop();
    run.xdotool('windowfocus', '--sync', wid);
    run.xdotool('key', '--clearmodifiers', keys);
  };
  return run;
}

test('the main window: reloaded once with a notice in English, then a native message instead of a loop', { skip }, async () => {
  const run = await startTerminal({ driver: DRIVER });
  const loads = () => run.records().filter((r) => r.loaded);
  const notices = () => run.records().filter((r) => r.notice !== undefined).map((r) => r.notice);
  const killPage = () => {
    const pids = run.webProcesses();
    assert.equal(pids.length, 1, `one web process behind the one window: ${pids}` + run.progress());
    process.kill(pids[0], 'SIGKILL');
    return pids[0];
  };
  try {
    // The first document, switched to English by the driver.
    await run.until('the first document', () => loads().length === 1, 120000);
    assert.deepEqual(notices(), [], 'an ordinary start says nothing about a reload');

    // First loss: the line, the reload, the notice once, in English.
    const first = killPage();
    await run.until('the reloaded document', () => loads().length === 2);
    assert.deepEqual(run.lines(/^\[host\] /),
      ["[host] web process of window 'main' ended (crashed): reloading zolt://app/index.html"]);
    const reloaded = loads()[1];
    assert.equal(reloaded.lang, 'en');
    assert.equal(reloaded.version, '2026.12.11+1710', 'the reloaded page reaches the native side');
    assert.equal(reloaded.href, 'zolt://app/index.html');
    await run.until('the notice', () => notices().length >= 1);
    assert.deepEqual(notices(), [NOTICE]);

    // Second loss within the minute: no reload by itself, the native message instead.
    assert.notEqual(killPage(), first);
    await run.until('the line of the repeated loss', () => run.lines(/again within a minute/).length === 1);
    assert.deepEqual(run.webProcesses(), [], 'no page was started again behind the message');
    run.answer('alt+r');
    await run.until('the document reloaded at the trader\'s choice', () => loads().length === 3);
    assert.deepEqual(run.lines(/^\[host\] /), [
      "[host] web process of window 'main' ended (crashed): reloading zolt://app/index.html",
      "[host] web process of window 'main' ended (crashed) again within a minute: not reloading, asking the user",
      "[host] window 'main': reloading zolt://app/index.html at the user's choice",
    ]);
    assert.equal(loads()[2].lang, 'en');
    await run.until('the second notice', () => notices().length >= 2);
    assert.deepEqual(notices(), [NOTICE, NOTICE], 'one notice per reload');

    // A third quick loss asks again; Quit ends the terminal as its own close button does.
    killPage();
    await run.until('the second question', () => run.lines(/again within a minute/).length === 2);
    run.answer('alt+q');
    await run.end();
  } finally {
    run.kill();
  }

  assert.equal(run.code, 0, run.progress());
  assert.equal(loads().length, 3, 'nothing reloaded without the trader after the repeated losses');
  const exitLines = run.lines(/^\[zolt-exit\]/);
  assert.match(exitLines[0], /^\[zolt-exit\] main window Destroyed → exit\(0\) @ SystemTime/);
  assert.deepEqual(exitLines.slice(1), [
    "[zolt-exit] window 'main' Destroyed（run loop 层）",
    '[zolt-exit] ExitRequested code=Some(0)',
    '[zolt-exit] RunEvent::Exit（进程正常退出点）',
  ]);
  fs.rmSync(run.home, { recursive: true, force: true });
});

test('a pop-out: its own page comes back with its chart\'s address, told alone; Close closes only it', { skip }, async () => {
  const run = await startTerminal({ webRoot: POPOUT_ROOT });
  const popoutLoads = () => run.records().filter((r) => r.loaded === 'popout');
  const notices = () => run.records().filter((r) => r.notice);
  // The pop-out's process is the newer of the two.
  const killPopout = () => {
    const pids = run.webProcesses();
    assert.equal(pids.length, 2, `one web process per window: ${pids}` + run.progress());
    process.kill(pids[1], 'SIGKILL');
  };
  try {
    await run.until('the pop-out', () => popoutLoads().length === 1 && run.webProcesses().length === 2, 60000);
    killPopout();
    await run.until('the reloaded pop-out', () => popoutLoads().length === 2 && notices().length === 1);
    assert.deepEqual(run.lines(/^\[host\] /),
      ["[host] web process of window 'chart-x1' ended (crashed): reloading zolt://app/chart-popout.html?id=x1"]);
    assert.equal(popoutLoads()[1].search, '?id=x1');
    assert.deepEqual(notices(), [{ notice: { reason: 'crashed' }, at: 'popout', search: '?id=x1' }]);

    killPopout();
    await run.until('the question', () => run.lines(/again within a minute/).length === 1);
    run.answer('alt+c');
    await run.until('the pop-out closed', () => run.lines(/^\[zolt-exit\] window 'chart-x1' Destroyed/).length === 1);
    await run.until('the pop-out\'s process to end', () => run.webProcesses().length === 1);
    assert.deepEqual(run.lines(/^\[zolt-exit\] main window/), [], 'closing the pop-out does not end the terminal');
    process.kill(run.terminal, 'SIGTERM');
    await run.end();
  } finally {
    run.kill();
  }
  assert.equal(run.code, 0, run.progress());
  assert.equal(popoutLoads().length, 2);
  assert.equal(run.records().filter((r) => r.loaded === 'main').length, 1, 'the main window was never reloaded');
  fs.rmSync(run.home, { recursive: true, force: true });
});
