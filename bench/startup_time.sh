#!/usr/bin/env bash
# Hand-run benchmark: start-up of the desktop host, from exec to the main document's navigation
# start, to the document ready (DOMContentLoaded handled: the interface's boot sets its ready flag
# there) and to its first contentful paint. Three programs take turns on one X server:
#   floor          a bare WebKitGTK window loading a trivial page (bench/startup_page)
#   host, trivial  the terminal serving the same trivial page from a folder
#   host, index    the terminal with its built-in web root: the real interface
# Each prints milliseconds after exec; the medians of RUNS rounds (default 7) are the figures.
# Build first (scripts/build.sh, or ZOLT_BUILD_DIR=build-x).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$@"
fi
BUILD_DIR="$(cd "${ZOLT_BUILD_DIR:-build}" && pwd)"
RUNS="${RUNS:-7}"
PAGE="$(pwd)/bench/startup_page"
OUT="$(mktemp)"
now_ms() { date +%s%3N; }

for round in $(seq "$RUNS"); do
  home="$(mktemp -d)"
  t0="$(now_ms)"
  timing="$(HOME="$home" "$BUILD_DIR/bench/zolt_webkit_startup_floor" "$PAGE" 2>/dev/null || echo '{}')"
  echo "{\"who\":\"floor\",\"t0\":$t0,\"timing\":$timing}" >>"$OUT"
  rm -rf "$home"

  for who in trivial index; do
    home="$(mktemp -d)"
    root=()
    [ "$who" = trivial ] && root=(ZOLT_WEB_ROOT_DIR="$PAGE")
    t0="$(now_ms)"
    env HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" ZOLT_VAULT_KEY_SOURCE=file \
      ZOLT_HOST_SMOKE_DIR="$home/smoke" "${root[@]}" "$BUILD_DIR/zolt-terminal" >/dev/null 2>&1 || true
    timing="$(node -e 'try { console.log(JSON.stringify(require(process.argv[1]).timing || {})) } catch (e) { console.log("{}") }' "$home/smoke/state.json")"
    echo "{\"who\":\"$who\",\"t0\":$t0,\"timing\":$timing}" >>"$OUT"
    rm -rf "$home"
  done
done

node -e '
const rows = require("fs").readFileSync(process.argv[1], "utf8").trim().split("\n").map((l) => JSON.parse(l));
const median = (xs) => { const s = xs.filter((x) => x != null).sort((a, b) => a - b); return s.length ? s[s.length >> 1] : null; };
const names = { floor: "floor (bare WebKitGTK, trivial page)", trivial: "host, trivial page", index: "host, built-in interface" };
const fig = {};
console.log("start-up, ms after exec (median of " + rows.length / 3 + " rounds)");
console.log("  " + "program".padEnd(38) + "navigation".padStart(11) + "ready".padStart(8) + "paint".padStart(8));
for (const who of ["floor", "trivial", "index"]) {
  const mine = rows.filter((r) => r.who === who);
  const at = (key) => median(mine.map((r) => (r.timing[key] ? Math.round(r.timing[key] - r.t0) : null)));
  fig[who] = { nav: at("navigationStart"), ready: at("ready"), paint: at("firstPaint") };
  const show = (v) => String(v == null ? "-" : v).padStart(8);
  console.log("  " + names[who].padEnd(38) + show(fig[who].nav).padStart(11) + show(fig[who].ready) + show(fig[who].paint));
}
const ratio = (a, b) => (a && b ? (a / b).toFixed(2) + "x" : "-");
console.log("  ready: host/floor " + ratio(fig.trivial.ready, fig.floor.ready) + ", interface/floor " + ratio(fig.index.ready, fig.floor.ready) +
  "; the interface adds " + (fig.index.ready - fig.trivial.ready) + " ms to ready and " + (fig.index.paint - fig.trivial.paint) + " ms to paint over the trivial page");
' "$OUT"
rm -f "$OUT"
