#!/usr/bin/env node
// Runs the terminal on a probed web root (see stage.js) ROUNDS times, reads the probe's console
// line from each run and prints, as medians over the rounds (page clock, ms after navigation):
// where the boot goes, the top 20 scripts, handlers, deferred callbacks, forced layouts.
//
//   RUNS=n node bench/startup_profile/profile.js BUILD_DIR PROBED_WEB_ROOT [PROBED_WEB_ROOT ...]
// With several roots the rounds interleave (one run of each per round) and a table sets their
// milestones and sums side by side; the full tables are of the first root.
// Needs a display (bench/startup_profile.sh starts Xvfb).
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const [buildDir, ...webRoots] = process.argv.slice(2);
const ROUNDS = Number(process.env.RUNS || 5);
const MARK = '[zolt-bench-profile] ';
const TOP = Number(process.env.TOP || 20);

function runOnce(webRoot) {
  return new Promise((resolve) => {
    const home = fs.mkdtempSync(path.join(os.tmpdir(), 'zolt-prof-'));
    // The page's console lines come from the web process, which block-buffers a pipe: line
    // buffering (stdbuf, inherited by the processes the terminal starts) lets the line through.
    const child = spawn('stdbuf', ['-oL', path.join(buildDir, 'zolt-terminal')], {
      env: {
        ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, 'data'), XDG_CONFIG_HOME: path.join(home, 'config'),
        ZOLT_VAULT_KEY_SOURCE: 'file', ZOLT_HOST_CONSOLE: '1', ZOLT_WEB_ROOT_DIR: webRoot,
      },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let buf = '';
    let got = null;
    const done = () => {
      clearTimeout(timer);
      if (child.exitCode === null) child.kill('SIGTERM');
      fs.rmSync(home, { recursive: true, force: true });
      resolve(got);
    };
    const timer = setTimeout(done, 45000);
    // WebKit writes the console lines to standard error or output depending on its version.
    child.stderr.on('data', (chunk) => child.stdout.emit('data', chunk));
    child.stdout.on('data', (chunk) => {
      buf += chunk;
      let i;
      while ((i = buf.indexOf('\n')) >= 0) {
        const line = buf.slice(0, i);
        buf = buf.slice(i + 1);
        const at = line.indexOf(MARK);
        if (at >= 0 && !got) {
          try { got = JSON.parse(line.slice(at + MARK.length)); } catch (e) { got = null; }
          child.kill('SIGTERM');
        }
      }
    });
    child.on('exit', done);
  });
}

const median = (xs) => {
  const s = xs.filter((x) => x != null && Number.isFinite(x)).sort((a, b) => a - b);
  if (!s.length) return null;
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};

// Per round, sums by key; then the median of each key's sums over the rounds (absent = 0).
function table(rounds, rowsOf, keyOf, valueOf, extra) {
  const per = rounds.map((r) => {
    const m = new Map();
    for (const row of rowsOf(r)) {
      const k = keyOf(row);
      if (k == null) continue;
      const cur = m.get(k) || { v: 0, n: 0, rows: [] };
      cur.v += valueOf(row);
      cur.n++;
      cur.rows.push(row);
      m.set(k, cur);
    }
    return m;
  });
  const keys = new Set(per.flatMap((m) => [...m.keys()]));
  const out = [];
  for (const k of keys) {
    out.push({
      key: k,
      ms: median(per.map((m) => (m.get(k) ? m.get(k).v : 0))),
      n: median(per.map((m) => (m.get(k) ? m.get(k).n : 0))),
      extra: extra ? extra(per.map((m) => m.get(k)).filter(Boolean), rounds) : '',
    });
  }
  return out.sort((a, b) => b.ms - a.ms);
}

const f1 = (x) => (x == null ? '-' : x.toFixed(1));
const f0 = (x) => (x == null ? '-' : String(Math.round(x)));

function print(title, rows, head) {
  console.log(`\n${title}`);
  console.log('  ' + 'ms'.padStart(7) + 'calls'.padStart(7) + '  ' + head);
  for (const r of rows.slice(0, TOP)) console.log('  ' + f1(r.ms).padStart(7) + f0(r.n).padStart(7) + '  ' + r.key + (r.extra ? '  ' + r.extra : ''));
}

(async () => {
  const byRoot = webRoots.map(() => []);
  for (let i = 0; i < ROUNDS; i++) {
    for (let k = 0; k < webRoots.length; k++) {
      const j = (i + k) % webRoots.length;
      const r = await runOnce(webRoots[j]);
      if (r) byRoot[j].push(r); else console.error(`round ${i + 1}, ${webRoots[j]}: no profile line (page never loaded?)`);
    }
  }
  if (byRoot.some((rs) => !rs.length)) process.exit(1);
  for (const r of byRoot.flat()) {
    r.ready = r.nav.dclEnd;
    // Each script's gap: from the end of the script before it (or the document's response) to its
    // first statement: the wait for its fetch, its parse and compile, and the parser's own work.
    let prev = r.nav.responseEnd || 0;
    for (const s of r.scripts) {
      s.gap = s.x0 - prev;
      s.exec = s.x1 == null ? null : s.x1 - s.x0;
      prev = s.x1 == null ? s.x0 : s.x1;
    }
  }
  const rounds = byRoot[0];
  const clockTick = median(rounds.map((r) => r.tick));
  const sum = (xs) => xs.reduce((a, b) => a + (b || 0), 0);
  const phase = (r, at) => (r.firstPaint != null && at < r.firstPaint ? 'before paint' : at < r.ready ? 'before ready' : 'after ready');
  console.log(`start-up profile of the probed interface, median of ${rounds.length} rounds (page clock, ms after navigation start; clock step ${f1(clockTick)} ms)`);
  if (webRoots.length > 1) console.log('  ' + ''.padEnd(58) + webRoots.map((w) => path.basename(path.dirname(w)).replace(/-\d+$/, '').slice(-12).padStart(13)).join(''));
  const line = (label, fn) => console.log('  ' + label.padEnd(58) + byRoot.map((rs) => f0(median(rs.map(fn))).padStart(13)).join(''));
  line('first contentful paint', (r) => r.firstPaint);
  // WebKit draws nothing until the page counts as visually non-empty; when the parser waits long
  // enough on a body script it can draw the shell before any module has started (no icons, no
  // marquee, no tabs): such a round's paint is not the shell the trader is shown a moment later.
  console.log('  ' + '  rounds painted before the body scripts finished'.padEnd(58) + byRoot.map((rs) => `${rs.filter((r) => r.firstPaint != null && r.firstPaint < r.nav.domInteractive).length} of ${rs.length}`.padStart(13)).join(''));
  line('last body script done (DOM interactive)', (r) => r.nav.domInteractive);
  line('DOMContentLoaded start', (r) => r.nav.dclStart);
  line('DOMContentLoaded end (ready)', (r) => r.nav.dclEnd);
  line('load end', (r) => r.nav.loadEnd);
  line('scripts: top-level runs (sum)', (r) => sum(r.scripts.map((s) => s.exec)));
  line('scripts: gaps before them: fetch wait, parse, compile (sum)', (r) => sum(r.scripts.map((s) => s.gap)));
  line('  of which define factories (sum)', (r) => sum(r.factories.map((f) => f.self)));
  line('DOMContentLoaded handlers (sum of own time)', (r) => sum(r.handlers.filter((h) => h.type === 'DOMContentLoaded').map((h) => h.self)));
  line('handlers, timers, frames before ready that are not DOMContentLoaded', (r) => sum(r.handlers.filter((h) => h.type !== 'DOMContentLoaded' && h.at < r.ready).map((h) => h.self)) + sum(r.deferred.filter((d) => d.at < r.ready).map((d) => d.self)));
  line('forced layouts and style resolutions (reads >= 0.5 ms), all', (r) => sum(r.layouts.map((l) => l.ms)));
  line('  of which the first one once the body is parsed', (r) => (r.layouts.find((l) => l.first) || {}).ms);
  line('  of which the floats\' clamping at DOMContentLoaded (chart-overlays start)', (r) => sum(r.layouts.filter((l) => l.owner === 'overlays' && /chart-overlays\.js/.test(l.frames)).map((l) => l.ms)));
  line('  of which the floats\' clamping in its later timers and frames', (r) => sum(r.layouts.filter((l) => l.owner !== 'overlays' && /(clampFloat|pushInside|relayoutDefaults|plotHidden) js\/chart\/chart-overlays/.test(l.frames)).map((l) => l.ms)));
  line('DOMContentLoaded handler of the floats (chart-overlays start), own time', (r) => sum(r.handlers.filter((h) => h.type === 'DOMContentLoaded' && h.owner === 'overlays').map((h) => h.self)));

  print(`top ${TOP} scripts by top-level run`, table(rounds, (r) => r.scripts, (s) => s.src, (s) => s.exec || 0,
    (hits) => `gap before ${f1(median(hits.map((h) => h.rows[0].gap)))}`), 'script  (gap = fetch wait + parse + compile)');
  print(`top ${TOP} scripts by the gap before them (fetch wait, parse, compile)`, table(rounds, (r) => r.scripts, (s) => s.src, (s) => s.gap || 0), 'script');
  print(`top ${TOP} DOMContentLoaded / load handlers by own time`, table(rounds, (r) => r.handlers.filter((h) => h.type === 'DOMContentLoaded' || h.type === 'load' || h.type === 'readystatechange'),
    (h) => `${h.type} ${h.owner}`, (h) => h.self, (hits, rs) => `total ${f1(median(hits.map((h) => sum(h.rows.map((x) => x.ms)))))}, starts at ${f0(median(hits.map((h) => h.rows[0].at)))}` +
      `; layout reads of ${hits[0].rows[0].owner} (factory and handlers) ${f1(median(rs.map((r) => (r.layoutByOwner[hits[0].rows[0].owner] || { ms: 0 }).ms)))}`), 'event, module (or script) that added it');
  print(`top ${TOP} other window/document handlers before ready + 2.5 s, by own time`, table(rounds, (r) => r.handlers.filter((h) => !/^(DOMContentLoaded|load|readystatechange)$/.test(h.type)),
    (h) => `${h.type} ${h.owner}`, (h) => h.self), 'event, module');
  print(`top ${TOP} timers, frames and idle callbacks (scheduler = who set them), by own time`, table(rounds, (r) => r.deferred,
    (d) => `${d.owner} ${d.kind}`, (d) => d.self, (hits, rs) => {
      const phases = {};
      for (const h of hits) for (const row of h.rows) { const p = phase(rs[0], row.at); phases[p] = (phases[p] || 0) + row.self / hits.length; }
      return Object.entries(phases).map(([p, v]) => `${p} ${f1(v)}`).join(', ');
    }), 'scheduler (kind)');
  print(`top ${TOP} forced layouts / style resolutions (reads >= 0.5 ms) by call site`, table(rounds, (r) => r.layouts,
    (l) => `[${l.owner}] ${l.frames}`, (l) => l.ms), '[running handler] reader < callers');
  print(`top ${TOP} layout reads by running handler (all reads)`, table(rounds, (r) => Object.entries(r.layoutByOwner).map(([k, v]) => ({ k, ...v })),
    (o) => o.k, (o) => o.ms, (hits) => `forced ${f1(median(hits.map((h) => h.rows[0].forcedMs)))}`), 'handler');
  print(`top ${TOP} fetches and native calls by who asked (ms = time to the answer; at = median start)`, table(rounds, (r) => r.asks || [],
    (a) => `${a.kind} ${a.name} [${a.owner}]`, (a) => a.ms || 0, (hits, rs) => `at ${f0(median(hits.map((h) => h.rows[0].at)))}, ready at ${f0(median(rs.map((r) => r.ready)))}`), 'what [who asked]');
  if (process.env.PROFILE_JSON) fs.writeFileSync(process.env.PROFILE_JSON, JSON.stringify(rounds));
})();
