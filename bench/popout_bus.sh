#!/usr/bin/env bash
# Hand-run benchmark: chart-bus tick latency from the main window's emit to the pop-out's dispatch
# (after the pop-out's own tick handler ran), p50 and p99, beside its floor measured in the same
# run: events of a name only the benchmark listens to, between the same two windows. Also the size
# of a pop-out's snapshot with 700 bars. The real terminal under Xvfb against the stand-in bridge,
# driven by bench/popout_bus/driver.js through the host's test-only driver setting. RUNS runs
# (default 3). Build first (ZOLT_BUILD_DIR=build-x).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$@"
fi
BUILD_DIR="$(cd "${ZOLT_BUILD_DIR:-build}" && pwd)"
DRIVER="$(pwd)/bench/popout_bus/driver.js"
KIT="$(pwd)/tests/e2e/fixtures/driver_kit.js"
RUNS="${RUNS:-3}"
OUT="$(mktemp)"

for run in $(seq "$RUNS"); do
  home="$(mktemp -d)"
  cat "$KIT" "$DRIVER" >"$home/driver.js"   # the host injects one file: the drivers' kit, then the driver
  env HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" ZOLT_VAULT_KEY_SOURCE=file \
    ZOLT_SIM_NOW="$(( $(date +%s) / 604800 * 604800 - 259200 + 36000 ))" \
    ZOLT_HOST_TEST_DRIVER="$home/driver.js" ZOLT_HOST_TEST_LOG="$home/bench.log" \
    timeout 180 "$BUILD_DIR/zolt-terminal" >/dev/null 2>&1 || true
  line="$(node -e '
    const fs = require("fs");
    try {
      const recs = fs.readFileSync(process.argv[1], "utf8").trim().split("\n").map((l) => JSON.parse(JSON.parse(l).line));
      const b = recs.find((r) => r.bench);
      console.log(JSON.stringify(b ? b.bench : {}));
    } catch (e) { console.log("{}"); }' "$home/bench.log")"
  rm -rf "$home"
  echo "$line" >>"$OUT"
  echo "  run $run: $line"
done

node -e '
const rows = require("fs").readFileSync(process.argv[1], "utf8").trim().split("\n").map((l) => JSON.parse(l)).filter((r) => r.tick);
const median = (xs) => { const s = xs.filter((x) => typeof x === "number").sort((a, b) => a - b); return s.length ? s[s.length >> 1] : null; };
const pick = (who, key) => median(rows.map((r) => r[who][key]));
console.log("pop-out chart bus, median of " + rows.length + " runs (" + (rows[0] ? rows[0].sent : 0) + " ticks each):");
console.log("  tick emit -> pop-out dispatch: p50 " + pick("tick", "p50") + " ms, p99 " + pick("tick", "p99") + " ms");
console.log("  floor (same road, no handler): p50 " + pick("floor", "p50") + " ms, p99 " + pick("floor", "p99") + " ms");
console.log("  snapshot with " + (rows[0] ? rows[0].snapshot.bars : "-") + " bars: " + median(rows.map((r) => r.snapshot.bytes)) + " bytes");
' "$OUT"
rm -f "$OUT"
