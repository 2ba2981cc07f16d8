#!/usr/bin/env bash
# Hand-run benchmark: invoke calls per second (64 in flight) from the real interface page, signed
# in on the demo broker with one chart showing live bars, beside the floor: the same host serving
# its benchmark page (bench/invoke_page), the same loop on an otherwise empty page. Rounds take turns
# on one X server (alternating which goes first), RUNS of them (default 5); each figure is the
# median of the page's own pipelined rounds; the summary gives the medians and the median of the
# per-round ratios (goal: at least 0.8x).
#   ZOLT_WEB_ROOT_DIR: serve this folder as the interface instead of the built-in web root
# Build first (scripts/build.sh, or ZOLT_BUILD_DIR=build-x).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$@"
fi
BUILD_DIR="$(cd "${ZOLT_BUILD_DIR:-build}" && pwd)"
RUNS="${RUNS:-5}"
PAGE="$(pwd)/bench/invoke_page"
source bench/interface_driver/terminal.sh
OUT="$(mktemp)"

bench_page() {
  local home host
  home="$(mktemp -d)"
  env HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" ZOLT_VAULT_KEY_SOURCE=file \
    ZOLT_WEB_ROOT_DIR="$PAGE" ZOLT_HOST_SMOKE_DIR="$home/smoke" "$BUILD_DIR/zolt-terminal" >/dev/null 2>&1 || true
  host="$(node -e 'try { console.log(JSON.parse(JSON.parse(require(process.argv[1]).title).calls_per_second)) } catch (e) { console.log("null") }' "$home/smoke/state.json")"
  rm -rf "$home"
  echo "$host"
}

interface_page() {
  local home rec
  home="$(mktemp -d)"
  driven_terminal invoke "$home"
  timeout 240 "${TERMINAL[@]}" >/dev/null 2>&1 || true
  rec="$(driver_record "$home" 'r.result')"
  node -e 'const r = process.argv[1] ? JSON.parse(process.argv[1]) : null; console.log(r && r.result.calls_per_second ? r.result.calls_per_second : "null")' "$rec"
  rm -rf "$home"
}

for run in $(seq "$RUNS"); do
  if [ $((run % 2)) -eq 1 ]; then
    ours="$(interface_page)"; floor="$(bench_page)"
  else
    floor="$(bench_page)"; ours="$(interface_page)"
  fi
  echo "{\"ours\":$ours,\"floor\":$floor}" >>"$OUT"
  echo "  round $run: interface $ours, benchmark page $floor calls/s"
done

node -e '
const rows = require("fs").readFileSync(process.argv[1], "utf8").trim().split("\n").map((l) => JSON.parse(l));
const median = (xs) => { const s = xs.filter((x) => typeof x === "number").sort((a, b) => a - b); return s.length ? s[s.length >> 1] : null; };
const ratios = rows.filter((r) => r.ours > 0 && r.floor > 0).map((r) => r.ours / r.floor);
console.log("invoke calls/s with 64 in flight, desktop host (median of " + rows.length + " rounds):");
console.log("  the interface, signed in, one chart: " + median(rows.map((r) => r.ours)));
console.log("  the host benchmark page (floor):     " + median(rows.map((r) => r.floor)));
console.log("  interface/floor: " + (ratios.length ? median(ratios).toFixed(2) + "x" : "-") + " median of the per-round ratios (goal: at least 0.8x)");
' "$OUT"
rm -f "$OUT"
