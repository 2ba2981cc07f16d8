// The real terminal under an X server of its own (xvfb-run) for the desktop tests: a fresh home,
// the host's test log (and, when given, the test driver it injects into every window), the
// terminal's output collected, and ways to read the log, wait on it and end the run.
'use strict';
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { BUILD_DIR, waitFor, readJsonLines } = require('./harness');

const hasXdotool = (() => { try { execFileSync('sh', ['-c', 'command -v xdotool'], { stdio: 'ignore' }); return true; } catch (_) { return false; } })();
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const DRIVER_KIT = path.join(__dirname, 'fixtures', 'driver_kit.js');

// name: part of the home's name; driver: the test driver's path (injected after the drivers' kit,
// fixtures/driver_kit.js); webRoot: a document root in place of the interface (else the staged one
// the e2e run names, if any); env: more variables, or a function of the home that gives them. The shell that becomes the terminal first writes the
// display and its own process id, so the run knows both before it returns.
async function startTerminal({ name, driver = null, webRoot = null, env: more = {} }) {
  const home = fs.mkdtempSync(`/tmp/zolt-desktop-${name}-`);
  const logFile = path.join(home, 'test.log');
  const infoFile = path.join(home, 'display');
  const env = {
    ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, 'data'), XDG_CONFIG_HOME: path.join(home, 'config'),
    ZOLT_VAULT_KEY_SOURCE: 'file', ZOLT_HOST_TEST_LOG: logFile,
    ...(typeof more === 'function' ? more(home) : more),
  };
  if (driver) {
    // The host injects one file: the drivers' shared kit, then the driver.
    const injected = path.join(home, 'driver.js');
    fs.writeFileSync(injected, fs.readFileSync(DRIVER_KIT, 'utf8') + '\n' + fs.readFileSync(driver, 'utf8'));
    env.ZOLT_HOST_TEST_DRIVER = injected;
  }
  const root = webRoot || process.env.ZOLT_E2E_WEB_ROOT;
  if (root) env.ZOLT_WEB_ROOT_DIR = root;
  const child = spawn('xvfb-run', ['-a', '-s', '-screen 0 1600x1000x24', 'sh', '-c',
    'printf "%s\\n%s\\n%s\\n" "$DISPLAY" "$XAUTHORITY" "$$" > "$0"; exec "$1"', infoFile, path.join(BUILD_DIR, 'zolt-terminal')],
  { cwd: home, env, stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  let stdout = '';
  child.stderr.on('data', (d) => { stderr += d.toString(); });
  child.stdout.on('data', (d) => { stdout += d.toString(); });
  const run = { home, code: null, terminal: null, display: null };
  run.exited = new Promise((resolve) => child.on('exit', (c) => { run.code = c; resolve(c); }));
  run.stderr = () => stderr;
  run.stdout = () => stdout;

  // The log's records, each the object a page logged, oldest first.
  run.records = () => readJsonLines(logFile).map((entry) => JSON.parse(entry.line));
  run.lines = (re) => stderr.split('\n').filter((l) => re.test(l));
  run.progress = () => `\nlog: ${JSON.stringify(run.records())}\nstderr:\n${stderr.slice(-3000)}`;
  // Fails when the terminal ends or the limit passes first.
  run.until = (what, fn, ms = 60000) => waitFor(what, () => {
    if (run.code !== null) throw new Error(`the terminal ended (${run.code}) while waiting for ${what}`);
    return fn();
  }, ms).catch((e) => { throw new Error(e.message + run.progress()); });
  // fn every 200 ms until it gives a value, the terminal ends or the limit passes: its last value.
  run.poll = async (fn, ms) => {
    const deadline = Date.now() + ms;
    let got = null;
    while (Date.now() < deadline && run.code === null && !(got = fn())) await sleep(200);
    return got;
  };
  run.xdotool = (...args) => execFileSync('xdotool', args, { env: { ...process.env, ...run.display }, encoding: 'utf8', timeout: 15000 }).trim();
  // Waits for the terminal's end, killing it after the limit.
  run.end = async (limitMs = 30000) => {
    const timer = setTimeout(() => run.kill(), limitMs);
    await run.exited;
    clearTimeout(timer);
  };
  // The terminal itself first: it holds the output pipes, and xvfb-run ends once it has.
  run.kill = () => {
    if (run.code !== null) return;
    try { if (run.terminal) process.kill(run.terminal, 'SIGKILL'); } catch (_) { /* already gone */ }
    child.kill('SIGKILL');
  };

  const info = await run.until('the display', () => {
    const lines = fs.existsSync(infoFile) ? fs.readFileSync(infoFile, 'utf8').split('\n') : [];
    return lines.length > 2 && lines[2] ? lines : null;   // written whole
  }, 20000);
  run.display = { DISPLAY: info[0], XAUTHORITY: info[1] };
  run.terminal = Number(info[2]);
  return run;
}

module.exports = { startTerminal, hasXdotool };
