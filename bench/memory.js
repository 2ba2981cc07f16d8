// Hand-run benchmark (run through bench/memory.sh): memory of every process of the desktop terminal
// beside a floor measured in the same run, a bare WebKitGTK window showing one Lightweight Charts
// chart (bench/webkit_page_floor.cpp with bench/memory_page). Figures come from each process's
// /proc/PID/smaps_rollup (PSS, RSS, anonymous), summed over the program's process tree.
//
//   MODE=idle    (default) ROUNDS rounds, floor and terminal taking turns (the order swaps each
//                round): each is signed in / loaded, left SETTLE_S seconds (30) with one chart,
//                then measured. Prints the medians and the median of the per-round ratios.
//   MODE=growth  terminal and floor side by side for MINUTES minutes (10) after WARM_S seconds
//                (30): the terminal signed in with four tiles and ZOLT_SIM_SPEED (60) live quotes,
//                the floor's chart moving once a second; RSS of each process every SAMPLE_S
//                seconds (15). Prints each process's slope in MiB per minute.
//
// Other settings: WEB_ROOT (serve this staged interface instead of the built-in one), FLOOR (the
// floor program; else $ZOLT_BUILD_DIR/bench/zolt_webkit_page_floor), KEEP_LOG=1 (print the
// driver's census records), PROBE=1 (each census also counts, since the last one, the animation
// frames asked for by their caller and the drawing calls into the main chart), KEEP_STDERR=DIR (the
// terminal's output and core files kept in a folder under DIR), SMAPS=1 (each round, the web processes' anonymous memory by the size
// of the mapping holding it).
'use strict';
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startTerminal } = require('../tests/e2e/desktop_run');
const { BUILD_DIR } = require('../tests/e2e/harness');

const ROOT = path.join(__dirname, '..');
const MODE = process.env.MODE || 'idle';
const ROUNDS = Number(process.env.ROUNDS || 5);
const SETTLE_S = Number(process.env.SETTLE_S || 30);
const MINUTES = Number(process.env.MINUTES || 10);
const WARM_S = Number(process.env.WARM_S || 30);
const SAMPLE_S = Number(process.env.SAMPLE_S || 15);
const SIM_SPEED = process.env.ZOLT_SIM_SPEED || '60';
const FLOOR = process.env.FLOOR || path.join(BUILD_DIR, 'bench', 'zolt_webkit_page_floor');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (xs) => { const s = xs.filter((x) => x != null && Number.isFinite(x)).sort((a, b) => a - b); return s.length ? s[s.length >> 1] : null; };
const mib = (kb) => kb / 1024;

// ---- processes -------------------------------------------------------------------------------

// {pid: {ppid, comm}} of every process now running.
function processTable() {
  const table = {};
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      const close = stat.lastIndexOf(')');
      const fields = stat.slice(close + 2).split(' ');
      table[name] = { ppid: Number(fields[1]), comm: stat.slice(stat.indexOf('(') + 1, close) };
    } catch (_) { /* gone meanwhile */ }
  }
  return table;
}

// The process and all its descendants, each {pid, comm, pss, rss, anon} in KiB.
function treeMemory(rootPid) {
  const table = processTable();
  const pids = [String(rootPid)];
  for (let i = 0; i < pids.length; i += 1) {
    for (const [pid, p] of Object.entries(table)) if (String(p.ppid) === pids[i]) pids.push(pid);
  }
  const out = [];
  for (const pid of pids) {
    try {
      const text = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      const field = (key) => Number((text.match(new RegExp(`^${key}:\\s+(\\d+) kB`, 'm')) || [0, 0])[1]);
      out.push({ pid: Number(pid), comm: table[pid] ? table[pid].comm : '?', pss: field('Pss'), rss: field('Rss'), anon: field('Anonymous') });
    } catch (_) { /* gone, or a process of no memory of its own */ }
  }
  return out.filter((p) => p.rss > 0);
}
const sum = (procs, key) => procs.reduce((a, p) => a + p[key], 0);

// The resident anonymous memory of one process by the size of the mapping holding it (KiB): large
// single buffers (canvas and layer backing stores, decoded images) stand apart from the heaps.
function anonBySize(pid) {
  const classes = { '>= 16 MiB': 0, '4-16 MiB': 0, '1-4 MiB': 0, '< 1 MiB': 0 };
  const counts = { '>= 16 MiB': 0, '4-16 MiB': 0, '1-4 MiB': 0, '< 1 MiB': 0 };
  let text = '';
  try { text = fs.readFileSync(`/proc/${pid}/smaps`, 'utf8'); } catch (_) { return null; }
  let size = 0;
  for (const line of text.split('\n')) {
    const m = line.match(/^([0-9a-f]+)-([0-9a-f]+) /);
    if (m) { size = (parseInt(m[2], 16) - parseInt(m[1], 16)) / 1024; continue; }
    const a = line.match(/^Anonymous:\s+(\d+) kB/);
    if (!a || !Number(a[1])) continue;
    const k = size >= 16384 ? '>= 16 MiB' : size >= 4096 ? '4-16 MiB' : size >= 1024 ? '1-4 MiB' : '< 1 MiB';
    classes[k] += Number(a[1]);
    counts[k] += 1;
  }
  return Object.keys(classes).map((k) => `${k}: ${mib(classes[k]).toFixed(0)} MiB in ${counts[k]}`).join(', ');
}
const biggest = (procs) => procs.reduce((a, p) => (!a || p.anon > a.anon ? p : a), null);

// ---- the two programs ------------------------------------------------------------------------

// The floor's page in a folder of its own, with the chart library beside it.
function stageFloorPage() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zolt-memory-floor-'));
  for (const f of ['index.html', 'chart.js']) fs.copyFileSync(path.join(__dirname, 'memory_page', f), path.join(dir, f));
  fs.copyFileSync(path.join(ROOT, 'node_modules', 'lightweight-charts', 'dist', 'lightweight-charts.standalone.production.js'),
    path.join(dir, 'lightweight-charts.standalone.production.js'));
  return dir;
}

async function startFloor(pageDir) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'zolt-memory-floor-home-'));
  const child = spawn('xvfb-run', ['-a', '-s', '-screen 0 1600x1000x24', FLOOR, pageDir],
    { env: { ...process.env, HOME: home }, stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  const exited = new Promise((r) => child.on('exit', r));
  const pid = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('the floor did not load its page')), 60000);
    child.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/loaded (\d+)/);
      if (m) { clearTimeout(timer); resolve(Number(m[1])); }
    });
    child.on('exit', (c) => { clearTimeout(timer); reject(new Error(`the floor ended (${c})`)); });
  });
  return {
    pid,
    end: async () => {
      try { process.kill(pid, 'SIGTERM'); } catch (_) { /* gone */ }
      const timer = setTimeout(() => child.kill('SIGKILL'), 10000);
      await exited;
      clearTimeout(timer);
      fs.rmSync(home, { recursive: true, force: true });
    },
  };
}

// The driver with its mode written in.
function driverFor(tiles) {
  const file = path.join(os.tmpdir(), `zolt-memory-driver-${process.pid}-${tiles ? 'tiles' : 'one'}.js`);
  const text = fs.readFileSync(path.join(__dirname, 'memory_page', 'driver.js'), 'utf8').replace('var TILES = false;', `var TILES = ${tiles};`)
    .replace('var PROBE = false;', `var PROBE = ${!!process.env.PROBE};`);
  fs.writeFileSync(file, text);
  return file;
}

async function startSignedIn({ tiles }) {
  const env = { ZOLT_SIM_NOW: String(Date.UTC(2026, 11, 16, 10, 0, 0) / 1000) };
  if (tiles) env.ZOLT_SIM_SPEED = SIM_SPEED;
  const run = await startTerminal({ name: 'memory', driver: driverFor(tiles), webRoot: process.env.WEB_ROOT || null, env });
  const ready = await run.until('the driver signed in', () => run.records().find((r) => r.ready)?.ready, 240000);
  if (ready.error) { await endTerminal(run); throw new Error('driver: ' + ready.error); }
  return { run, ready };
}

async function endTerminal(run) {
  try { process.kill(run.terminal, 'SIGTERM'); } catch (_) { /* gone */ }
  await run.end(15000);
  // KEEP_STDERR=DIR keeps the terminal's output (its web processes' too) and any core file a
  // process of the run left in its home (the shell's `ulimit -c` decides whether one is written).
  if (process.env.KEEP_STDERR) {
    const dir = fs.mkdtempSync(path.join(process.env.KEEP_STDERR, 'run-'));
    fs.writeFileSync(path.join(dir, 'stderr.txt'), run.stderr());
    for (const f of fs.readdirSync(run.home)) if (/^core/.test(f)) fs.renameSync(path.join(run.home, f), path.join(dir, f));
    console.log(`  the terminal's output: ${dir}`);
  }
  fs.rmSync(run.home, { recursive: true, force: true });
}

const lastCensus = (run) => { const c = run.records().filter((r) => r.census); return c.length ? c[c.length - 1].census : null; };

// ---- idle ------------------------------------------------------------------------------------

async function idle() {
  const page = stageFloorPage();
  const rows = [];
  for (let round = 1; round <= ROUNDS; round += 1) {
    const row = {};
    const order = round % 2 ? ['floor', 'terminal'] : ['terminal', 'floor'];
    for (const who of order) {
      if (who === 'floor') {
        const floor = await startFloor(page);
        await sleep(SETTLE_S * 1000);
        row.floor = treeMemory(floor.pid);
        if (process.env.SMAPS) row.floorMap = anonBySize(biggest(row.floor).pid);
        await floor.end();
      } else {
        const { run, ready } = await startSignedIn({ tiles: false });
        await sleep(SETTLE_S * 1000);
        row.terminal = treeMemory(run.terminal);
        if (process.env.SMAPS) row.terminalMap = anonBySize(biggest(row.terminal).pid);
        row.census = lastCensus(run) || ready.census;
        await endTerminal(run);
      }
    }
    rows.push(row);
    const t = row.terminal; const f = row.floor;
    console.log(`round ${round}: terminal PSS ${mib(sum(t, 'pss')).toFixed(0)} RSS ${mib(sum(t, 'rss')).toFixed(0)} MiB; ` +
      `floor PSS ${mib(sum(f, 'pss')).toFixed(0)} RSS ${mib(sum(f, 'rss')).toFixed(0)} MiB; ` +
      `canvases ${row.census?.canvases} (${row.census?.backingMB} MB), hidden with a backing store ${row.census?.hiddenBacked} (${row.census?.hiddenMB} MB), bars ${row.census?.bars}`);
    if (process.env.KEEP_LOG) console.log('  ' + JSON.stringify(row.census));
    if (process.env.SMAPS) console.log(`  web process anonymous memory by mapping: terminal ${row.terminalMap}; floor ${row.floorMap}`);
  }
  fs.rmSync(page, { recursive: true, force: true });

  const fig = (who, key) => median(rows.map((r) => mib(sum(r[who], key))));
  const ratio = (key) => median(rows.map((r) => sum(r.terminal, key) / sum(r.floor, key)));
  console.log(`\nmemory ${SETTLE_S} s after sign-in, one chart, all processes (MiB, medians of ${rows.length} rounds)`);
  console.log('  ' + 'program'.padEnd(44) + 'PSS'.padStart(8) + 'RSS'.padStart(8) + 'anon'.padStart(8));
  for (const [who, name] of [['terminal', 'terminal'], ['floor', 'floor (bare WebKitGTK, one chart)']]) {
    console.log('  ' + name.padEnd(44) + fig(who, 'pss').toFixed(0).padStart(8) + fig(who, 'rss').toFixed(0).padStart(8) + fig(who, 'anon').toFixed(0).padStart(8));
    // Per process name, medians over the rounds (several processes of one name are added up).
    const names = [...new Set(rows.flatMap((r) => r[who].map((p) => p.comm)))];
    for (const comm of names) {
      const of = (key) => median(rows.map((r) => mib(sum(r[who].filter((p) => p.comm === comm), key))));
      console.log('    ' + comm.padEnd(42) + of('pss').toFixed(0).padStart(8) + of('rss').toFixed(0).padStart(8) + of('anon').toFixed(0).padStart(8));
    }
  }
  console.log(`  terminal/floor: PSS ${ratio('pss').toFixed(2)}x, RSS ${ratio('rss').toFixed(2)}x, anonymous ${ratio('anon').toFixed(2)}x (median of per-round ratios; goal <= 1.5x)`);
}

// ---- growth ----------------------------------------------------------------------------------

// Least-squares slope of ys over xs.
function slope(xs, ys) {
  const n = xs.length;
  if (n < 2) return null;
  const mx = xs.reduce((a, b) => a + b, 0) / n;
  const my = ys.reduce((a, b) => a + b, 0) / n;
  let num = 0; let den = 0;
  for (let i = 0; i < n; i += 1) { num += (xs[i] - mx) * (ys[i] - my); den += (xs[i] - mx) ** 2; }
  return den ? num / den : null;
}

async function growth() {
  const page = stageFloorPage();
  const floor = await startFloor(page);
  const { run } = await startSignedIn({ tiles: true });
  try {
    await sleep(WARM_S * 1000);
    const samples = [];   // {t (minutes), who, procs}
    const t0 = Date.now();
    const end = t0 + MINUTES * 60000;
    while (Date.now() <= end) {
      const t = (Date.now() - t0) / 60000;
      samples.push({ t, who: 'terminal', procs: treeMemory(run.terminal) });
      samples.push({ t, who: 'floor', procs: treeMemory(floor.pid) });
      process.stdout.write(`\r${t.toFixed(1)} of ${MINUTES} min`);
      await sleep(SAMPLE_S * 1000);
    }
    console.log(`\n\nRSS growth over ${MINUTES} min of live quotes (four tiles, ZOLT_SIM_SPEED=${SIM_SPEED}), ${samples.length / 2} samples, MiB per minute`);
    for (const who of ['terminal', 'floor']) {
      const mine = samples.filter((s) => s.who === who);
      const pids = [...new Set(mine.flatMap((s) => s.procs.map((p) => p.pid)))];
      console.log(`  ${who === 'floor' ? 'floor (bare WebKitGTK, one chart moving)' : 'terminal'}`);
      for (const pid of pids) {
        const pts = mine.map((s) => ({ t: s.t, p: s.procs.find((p) => p.pid === pid) })).filter((x) => x.p);
        const k = slope(pts.map((x) => x.t), pts.map((x) => mib(x.p.rss)));
        const ka = slope(pts.map((x) => x.t), pts.map((x) => mib(x.p.anon)));
        const first = mib(pts[0].p.rss); const last = mib(pts[pts.length - 1].p.rss);
        const span = `${pts[0].t.toFixed(1)}-${pts[pts.length - 1].t.toFixed(1)} min`;
        console.log('    ' + `${pts[0].p.comm} ${pid}`.padEnd(30) + span.padEnd(14) + `RSS ${first.toFixed(0)} -> ${last.toFixed(0)} MiB`.padEnd(26) +
          `slope ${k == null ? '-' : (k >= 0 ? '+' : '') + k.toFixed(2)} (anonymous ${ka == null ? '-' : (ka >= 0 ? '+' : '') + ka.toFixed(2)})`);
      }
      const k = slope(mine.map((s) => s.t), mine.map((s) => mib(sum(s.procs, 'rss'))));
      console.log('    ' + 'all'.padEnd(30) + ''.padEnd(40) + `slope ${(k >= 0 ? '+' : '') + k.toFixed(2)}`);
    }
    const census = run.records().filter((r) => r.census).map((r) => r.census);
    if (census.length) {
      const a = census[0]; const b = census[census.length - 1];
      console.log(`  page census, first -> last: canvases ${a.canvases} -> ${b.canvases} (${a.backingMB} -> ${b.backingMB} MB), ` +
        `hidden with a backing store ${a.hiddenBacked} -> ${b.hiddenBacked}, DOM nodes ${a.nodes} -> ${b.nodes}`);
      const drawn = census.map((c) => c.drawn).filter(Boolean);
      if (drawn.length) {
        const per = (key) => median(drawn.map((d) => d[key]));
        console.log(`  per census (${drawn.length}, medians): animation frames ${per('frames')}, drawing calls into the main chart ${per('mainDraws')}, ` +
          `elsewhere ${per('otherDraws')}; frames of the last census by caller: ${drawn[drawn.length - 1].frameSites.join(' | ')}`);
      }
      if (process.env.KEEP_LOG) for (const c of census) console.log('  ' + JSON.stringify(c));
    }
    // The host reloads a window whose web process ended (a crash, or WebKit's memory limit).
    const ends = run.lines(/web process of window/);
    if (ends.length) console.log('  the web process ended during the run: ' + ends.join('; '));
    console.log('  goal: flat');
  } finally {
    await endTerminal(run);
    await floor.end();
    fs.rmSync(page, { recursive: true, force: true });
  }
}

(MODE === 'growth' ? growth() : idle()).then(() => process.exit(0), (e) => { console.error(e.stack || e); process.exit(1); });
