// The real terminal in a real WebKitGTK window under Xvfb: the built-in index.html loads, calls the
// native side and becomes ready; the main window then closes through the script interface and the
// process ends with the exit lines in their order and code 0. The screenshot is kept as an artifact.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { BUILD_DIR } = require('./harness');

function runDesktop(env, timeoutMs = 90000) {
  const home = fs.mkdtempSync('/tmp/zolt-desktop-home-');
  const smokeDir = path.join(home, 'smoke');
  const exe = path.join(BUILD_DIR, 'zolt-terminal');
  return new Promise((resolve, reject) => {
    const child = spawn('xvfb-run', ['-a', '-s', '-screen 0 1600x1000x24', exe], {
      cwd: home,
      env: { ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, 'data'), XDG_CONFIG_HOME: path.join(home, 'config'),
        ZOLT_HOST_SMOKE_DIR: smokeDir, ZOLT_VAULT_KEY_SOURCE: 'file', ...env },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let stderr = '';
    child.stderr.on('data', (d) => { stderr += d.toString(); });
    child.stdout.on('data', () => {});
    const timer = setTimeout(() => { child.kill('SIGKILL'); reject(new Error('desktop run timed out:\n' + stderr)); }, timeoutMs);
    child.on('exit', (code) => {
      clearTimeout(timer);
      let state = null;
      try { state = JSON.parse(fs.readFileSync(path.join(smokeDir, 'state.json'), 'utf8')); } catch (_) { /* none */ }
      resolve({ code, stderr, state, smokeDir, home });
    });
  });
}

test('the desktop window boots the interface and closes cleanly', async () => {
  const run = await runDesktop({});
  const artifacts = path.join(BUILD_DIR, 'artifacts');
  fs.mkdirSync(artifacts, { recursive: true });
  const shot = path.join(run.smokeDir, 'screenshot.png');
  if (fs.existsSync(shot)) fs.copyFileSync(shot, path.join(artifacts, 'desktop-main-window.png'));

  assert.equal(run.code, 0, run.stderr);
  assert.ok(run.state, 'the probe saw the page:\n' + run.stderr);
  assert.equal(run.state.hasNative, true);
  assert.ok(run.state.commandsReceived >= 1, 'the document called the native side');
  assert.equal(run.state.versionSeen, '2026.12.11+1710');
  assert.equal(run.state.appReady, true, 'window.__appReady became true');
  assert.equal(run.state.bootSlow, false);
  assert.ok(fs.existsSync(shot), 'a screenshot was saved');

  const exitLines = run.stderr.split('\n').filter((l) => l.startsWith('[zolt-exit]'));
  assert.match(exitLines[0], /^\[zolt-exit\] main window Destroyed → exit\(0\) @ SystemTime \{ intervals: \d{17,} \}$/);
  assert.deepEqual(exitLines.slice(1), [
    "[zolt-exit] window 'main' Destroyed（run loop 层）",
    '[zolt-exit] ExitRequested code=Some(0)',
    '[zolt-exit] RunEvent::Exit（进程正常退出点）',
  ]);
  fs.rmSync(run.home, { recursive: true, force: true });
});

test('pop-out windows open and close without ending the application', async () => {
  const run = await runDesktop({ ZOLT_WEB_ROOT_DIR: path.join(__dirname, 'fixtures', 'desktop_windows') });
  assert.equal(run.code, 0, run.stderr);
  const result = JSON.parse(run.state.title);
  assert.equal(result.hello, 'chart-t1');
  assert.deepEqual(result.labelsWithPopout, ['main', 'chart-t1']);
  assert.deepEqual(result.labelsAfterClose, ['main']);
  assert.equal(result.badLabel, '窗口标签必须以 chart- 开头');
  assert.equal(result.foreignUrl, '窗口只能打开应用自己的页面');
  const lines = run.stderr.split('\n').filter((l) => l.startsWith('[zolt-exit]'));
  assert.equal(lines[0], "[zolt-exit] window 'chart-t1' Destroyed（run loop 层）");
  assert.match(lines[1], /^\[zolt-exit\] main window Destroyed/);
  assert.equal(lines.length, 5);
  fs.rmSync(run.home, { recursive: true, force: true });
});

test('the desktop host refuses messages nested past the bound and keeps serving', async () => {
  const run = await runDesktop({ ZOLT_WEB_ROOT_DIR: path.join(__dirname, 'fixtures', 'desktop_nesting') });
  assert.equal(run.code, 0, run.stderr);
  assert.ok(run.state, 'the probe saw the page:\n' + run.stderr);
  const refused = { ok: false, error: 'invalid request' };
  assert.deepEqual(JSON.parse(run.state.title), {
    invokeAt: '2026.12.11+1710', invokePast: refused,
    emitAt: { ok: true, value: null }, emitPast: refused,
    millionLevels: refused, after: '2026.12.11+1710',
  });
  fs.rmSync(run.home, { recursive: true, force: true });
});
