#!/usr/bin/env bash
# Hand-run benchmark: CPU at idle of all the terminal's processes (the host, its web and network
# processes, the broker bridge it starts), signed in on the demo broker with one chart showing live
# bars, as CPU-seconds per second over a window that opens SETTLE seconds after the page said it
# was ready. Beside it the floor, measured in the same rounds: the same page with the price strip
# taken out once signed in; and, when the program is built, a bare WebKitGTK window showing one
# Lightweight Charts chart whose last bar moves once a second (bench/webkit_page_floor.cpp with
# bench/memory_page), and the same chart moved as often as the demo broker pushes quotes (every
# 250 ms). Rounds alternate the order; the summary gives the medians and the median of the
# per-round ratios (goals: at most 1.2x the page without the strip, 1.5x a bare window).
#   RUNS (default 5)  SETTLE seconds (default 5)  WINDOW seconds (default 10)
#   ZOLT_WEB_ROOT_DIR: serve this folder instead of the built-in web root (e.g. a staged ui/)
#   BARE: the bare window's program (default $ZOLT_BUILD_DIR/bench/zolt_webkit_page_floor;
#         BARE=none leaves it out)
# Build first (scripts/build.sh, or ZOLT_BUILD_DIR=build-x).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$@"
fi
BUILD_DIR="$(cd "${ZOLT_BUILD_DIR:-build}" && pwd)"
RUNS="${RUNS:-5}"
SETTLE="${SETTLE:-5}"
WINDOW="${WINDOW:-10}"
source bench/interface_driver/terminal.sh
BARE="${BARE:-$BUILD_DIR/bench/zolt_webkit_page_floor}"
OUT="$(mktemp)"
BARE_PAGE=""
if [ -x "$BARE" ] && [ -f node_modules/lightweight-charts/dist/lightweight-charts.standalone.production.js ]; then
  BARE_PAGE="$(mktemp -d)"
  cp bench/memory_page/index.html bench/memory_page/chart.js node_modules/lightweight-charts/dist/lightweight-charts.standalone.production.js "$BARE_PAGE/"
  BARE_LIVE_PAGE="$(mktemp -d)"
  cp -r "$BARE_PAGE/." "$BARE_LIVE_PAGE/"
  sed -i 's/var MOVES_PER_S = 1;/var MOVES_PER_S = 4;/' "$BARE_LIVE_PAGE/chart.js"
fi

# CPU-seconds (user + system) of a process and everything under it, from /proc.
tree_cpu() {
  node -e '
const fs = require("fs");
const hz = Number(require("child_process").execSync("getconf CLK_TCK")) || 100;
const procs = new Map();
for (const d of fs.readdirSync("/proc")) {
  if (!/^\d+$/.test(d)) continue;
  try {
    const s = fs.readFileSync("/proc/" + d + "/stat", "utf8");
    const f = s.slice(s.lastIndexOf(")") + 2).split(" ");
    procs.set(Number(d), { ppid: Number(f[1]), cpu: (Number(f[11]) + Number(f[12])) / hz });
  } catch (e) { /* gone meanwhile */ }
}
const mine = new Set([Number(process.argv[1])]);
for (let grew = true; grew;) {
  grew = false;
  for (const [pid, p] of procs) if (!mine.has(pid) && mine.has(p.ppid)) { mine.add(pid); grew = true; }
}
let sum = 0, n = 0;
for (const pid of mine) if (procs.has(pid)) { sum += procs.get(pid).cpu; n++; }
console.log(JSON.stringify({ cpu: sum, processes: n }));' "$1"
}

# CPU-s/s of the tree under PID over the window, once SETTLE seconds have passed.
window_cpu() {
  local pid="$1" before after t0 t1
  sleep "$SETTLE"
  before="$(tree_cpu "$pid")"
  t0="$(date +%s%N)"
  sleep "$WINDOW"
  after="$(tree_cpu "$pid")"
  t1="$(date +%s%N)"
  node -e 'const a = JSON.parse(process.argv[1]), b = JSON.parse(process.argv[2]);
    console.log(((b.cpu - a.cpu) / ((Number(process.argv[4]) - Number(process.argv[3])) / 1e9)).toFixed(3))' "$before" "$after" "$t0" "$t1"
}

# The bare window with one chart (the page PAGE_DIR): it prints "loaded PID" once its page has loaded.
measure_bare() {
  local home pid result='null'
  home="$(mktemp -d)"
  HOME="$home" "$BARE" "$1" >"$home/out" 2>/dev/null &
  pid=$!
  for _ in $(seq 300); do
    grep -q '^loaded' "$home/out" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  grep -q '^loaded' "$home/out" 2>/dev/null && result="$(window_cpu "$pid")"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -rf "$home"
  echo "$result"
}

# One measurement: MODE is idle (the page as it is) or idle-nomarquee (the floor).
measure() {
  local mode="$1" home pid rec
  home="$(mktemp -d)"
  driven_terminal "$mode" "$home"
  "${TERMINAL[@]}" >/dev/null 2>&1 &
  pid=$!
  rec=""
  for _ in $(seq 600); do
    rec="$(driver_record "$home" 'r.ready || r.result')"
    [ -n "$rec" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  local result='null'
  if [ -n "$rec" ] && node -e 'process.exit(JSON.parse(process.argv[1]).ready ? 0 : 1)' "$rec"; then
    result="$(window_cpu "$pid")"
    # Whether the strip moved when the page said ready (not once the strip is out).
    node -e 'const r = JSON.parse(process.argv[1]); console.error("    " + process.argv[2] + ": strip moving " + JSON.stringify(!!r.stripMoving))' "$rec" "$mode"
  fi
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -rf "$home"
  echo "$result"
}

for run in $(seq "$RUNS"); do
  if [ $((run % 2)) -eq 1 ]; then order="idle idle-nomarquee bare bare-live"; else order="bare-live bare idle-nomarquee idle"; fi
  declare -A got=([bare]=null [bare-live]=null)
  for mode in $order; do
    case "$mode" in
      bare) [ -n "$BARE_PAGE" ] && got[bare]="$(measure_bare "$BARE_PAGE")" ;;
      bare-live) [ -n "$BARE_PAGE" ] && got[bare-live]="$(measure_bare "$BARE_LIVE_PAGE")" ;;
      *) got[$mode]="$(measure "$mode")" ;;
    esac
  done
  echo "{\"ours\":${got[idle]},\"floor\":${got[idle-nomarquee]},\"bare\":${got[bare]},\"bareLive\":${got[bare-live]}}" >>"$OUT"
  echo "  round $run: page ${got[idle]}, page without the strip ${got[idle-nomarquee]}, bare window ${got[bare]}, at the quote rate ${got[bare-live]} CPU-s/s"
  unset got
done

node -e '
const rows = require("fs").readFileSync(process.argv[1], "utf8").trim().split("\n").map((l) => JSON.parse(l));
const median = (xs) => { const s = xs.filter((x) => typeof x === "number").sort((a, b) => a - b); return s.length ? s[s.length >> 1] : null; };
const ours = median(rows.map((r) => r.ours)), floor = median(rows.map((r) => r.floor)), bare = median(rows.map((r) => r.bare));
const bareLive = median(rows.map((r) => r.bareLive));
const ratios = rows.filter((r) => r.ours != null && r.floor > 0).map((r) => r.ours / r.floor);
const ratiosTo = (key) => rows.filter((r) => r.ours != null && r[key] > 0).map((r) => r.ours / r[key]);
console.log("idle CPU, signed in, one chart, all the terminal processes (median of " + rows.length + " rounds, " + process.argv[2] + " s window):");
console.log("  the page:                 " + ours + " CPU-s/s");
console.log("  the page without the strip: " + floor + " CPU-s/s (floor)");
console.log("  bare window, one chart:   " + (bare == null ? "- (not built: zolt_webkit_page_floor)" : bare + " CPU-s/s (its last bar moved once a second)"));
if (bareLive != null) console.log("  the same, at the quote rate: " + bareLive + " CPU-s/s (moved every 250 ms, as the demo broker pushes quotes)");
console.log("  page/floor: " + (ratios.length ? median(ratios).toFixed(2) + "x" : "-") + " median of the per-round ratios (goal: at most 1.2x)");
for (const [key, name] of [["bare", "bare window"], ["bareLive", "bare window at the quote rate"]]) {
  const r = ratiosTo(key);
  if (r.length) console.log("  page/" + name + ": " + median(r).toFixed(2) + "x median of the per-round ratios (goal: at most 1.5x)");
}
' "$OUT" "$WINDOW"
rm -f "$OUT"
[ -n "$BARE_PAGE" ] && rm -rf "$BARE_PAGE" "$BARE_LIVE_PAGE"
exit 0
