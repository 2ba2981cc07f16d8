#!/usr/bin/env bash
# Hand-run benchmark: start-up of the desktop host, from exec to the main document's navigation
# start, to the document ready (DOMContentLoaded handled: the interface's boot sets its ready flag
# there) and to its first contentful paint. The programs take turns on one X server, in an order
# that rotates every round:
#   floor          a bare WebKitGTK window loading a trivial page (bench/startup_page)
#   host, trivial  the terminal serving the same trivial page from a folder
#   host, index    the terminal with its built-in web root: the real interface
#   NAME           one more per argument NAME=DIR: the terminal serving the web root in DIR (a copy
#                  of build/web_root with a change, to weigh that change in the same run)
# Each prints milliseconds after exec. Per program: the median of RUNS rounds (default 9) and the
# median of its per-round ratios to the floor of the same round, beside the goals (ready <= 1.5x,
# first paint <= 1.3x). Where the time goes inside the page: bench/startup_profile.sh.
# Build first (scripts/build.sh, or ZOLT_BUILD_DIR=build-x).
#   [BASE=NAME] bench/startup_time.sh [NAME=WEB_ROOT_DIR ...]
# BASE names one of the programs: each other one is also set against it, round by round.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$@"
fi
BUILD_DIR="$(cd "${ZOLT_BUILD_DIR:-build}" && pwd)"
RUNS="${RUNS:-9}"
PAGE="$(pwd)/bench/startup_page"
OUT="$(mktemp)"
now_ms() { date +%s%3N; }

declare -A ROOTS=([trivial]="$PAGE" [index]="")
PROGRAMS=(floor trivial index)
for arg in "$@"; do
  name="${arg%%=*}"
  dir="${arg#*=}"
  [ -d "$dir" ] || { echo "startup_time.sh: $dir is not a folder" >&2; exit 2; }
  ROOTS[$name]="$(cd "$dir" && pwd)"
  PROGRAMS+=("$name")
done

run_one() {  # run_one ROUND WHO
  local round="$1" who="$2" home t0 timing root=()
  home="$(mktemp -d)"
  if [ "$who" = floor ]; then
    t0="$(now_ms)"
    timing="$(HOME="$home" "$BUILD_DIR/bench/zolt_webkit_page_floor" --timing "$PAGE" 2>/dev/null || echo '{}')"
  else
    [ -n "${ROOTS[$who]}" ] && root=(ZOLT_WEB_ROOT_DIR="${ROOTS[$who]}")
    t0="$(now_ms)"
    env HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" ZOLT_VAULT_KEY_SOURCE=file \
      ZOLT_HOST_SMOKE_DIR="$home/smoke" "${root[@]}" "$BUILD_DIR/zolt-terminal" >/dev/null 2>&1 || true
    timing="$(node -e 'try { console.log(JSON.stringify(require(process.argv[1]).timing || {})) } catch (e) { console.log("{}") }' "$home/smoke/state.json")"
  fi
  echo "{\"round\":$round,\"who\":\"$who\",\"t0\":$t0,\"timing\":$timing}" >>"$OUT"
  rm -rf "$home"
}

n=${#PROGRAMS[@]}
for round in $(seq "$RUNS"); do
  for k in $(seq 0 $((n - 1))); do
    run_one "$round" "${PROGRAMS[$(((k + round) % n))]}"
  done
done

node -e '
const rows = require("fs").readFileSync(process.argv[1], "utf8").trim().split("\n").map((l) => JSON.parse(l));
const programs = process.argv.slice(2);
const median = (xs) => {
  const s = xs.filter((x) => x != null && Number.isFinite(x)).sort((a, b) => a - b);
  if (!s.length) return null;
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const names = { floor: "floor (bare WebKitGTK, trivial page)", trivial: "host, trivial page", index: "host, built-in interface" };
const after = (r, key) => (r && r.timing && r.timing[key] ? r.timing[key] - r.t0 : null);
const rounds = [...new Set(rows.map((r) => r.round))];
const get = (round, who) => rows.find((r) => r.round === round && r.who === who);
const fmt = (v) => (v == null ? "-" : String(Math.round(v)));
const x = (v) => (v == null ? "-" : v.toFixed(2) + "x");
console.log("start-up, ms after exec: medians of " + rounds.length + " interleaved rounds; ratios are medians of the per-round ratios to that round\u2019s floor (min\u2013max)");
console.log("  " + "program".padEnd(38) + "navigation".padStart(11) + "ready".padStart(8) + "paint".padStart(8) + "ready/floor".padStart(24) + "paint/floor".padStart(24));
const ratios = (who, key) => rounds.map((rd) => { const a = after(get(rd, who), key), b = after(get(rd, "floor"), key); return a && b ? a / b : null; }).filter((v) => v != null);
const fig = {};
for (const who of programs) {
  const mine = rows.filter((r) => r.who === who);
  const at = (key) => median(mine.map((r) => after(r, key)));
  const span = (key) => { const rs = ratios(who, key); return rs.length ? x(median(rs)) + " (" + x(Math.min(...rs)).replace("x", "") + "\u2013" + x(Math.max(...rs)) + ")" : "-"; };
  fig[who] = { nav: at("navigationStart"), ready: at("ready"), paint: at("firstPaint"), readyX: median(ratios(who, "ready")), paintX: median(ratios(who, "firstPaint")) };
  console.log("  " + (names[who] || "host, web root " + who).padEnd(38) + fmt(fig[who].nav).padStart(11) + fmt(fig[who].ready).padStart(8) + fmt(fig[who].paint).padStart(8) +
    (who === "floor" ? "" : span("ready").padStart(24) + span("firstPaint").padStart(24)));
}
const goal = (v, g) => (v == null ? "-" : v <= g ? "meets" : "misses") + " the goal " + g + "x";
for (const who of programs.filter((w) => w !== "floor" && w !== "trivial")) {
  console.log("  " + who + ": ready " + x(fig[who].readyX) + " (" + goal(fig[who].readyX, 1.5) + "), first paint " + x(fig[who].paintX) + " (" + goal(fig[who].paintX, 1.3) + ")" +
    "; over the trivial page it adds " + fmt(fig[who].ready - fig.trivial.ready) + " ms to ready and " + fmt(fig[who].paint - fig.trivial.paint) + " ms to paint");
}
const base = process.env.BASE;
if (base && fig[base]) {
  const against = (who, key) => median(rounds.map((rd) => { const a = after(get(rd, who), key), b = after(get(rd, base), key); return a && b ? a / b : null; }));
  for (const who of programs.filter((w) => !["floor", "trivial", base].includes(w))) {
    console.log("  " + who + " against " + base + " in the same rounds: ready " + x(against(who, "ready")) + ", first paint " + x(against(who, "firstPaint")));
  }
}
' "$OUT" "${PROGRAMS[@]}"
rm -f "$OUT"
