#!/usr/bin/env bash
# Hand-run benchmark: invoke round-trip latency and calls per second from a page (bench/invoke_page),
# in the desktop host (WebKitGTK under Xvfb) beside its floor, a bare WebKitGTK window whose
# message-with-reply handler answers at once (zolt_webkit_invoke_floor), driven by the same page on
# the same X server, turn about, RUNS times (default 5); then once in the browser test host
# (Chromium). Each desktop run's figure is the median of the page's own pipelined rounds (64 calls
# in flight); the summary gives the medians over the runs and their ratio. Build first
# (scripts/build.sh, or ZOLT_BUILD_DIR=build-x).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$@"
fi
BUILD_DIR="$(cd "${ZOLT_BUILD_DIR:-build}" && pwd)"
PAGE="$(pwd)/bench/invoke_page"
RUNS="${RUNS:-5}"
OUT="$(mktemp)"

for run in $(seq "$RUNS"); do
  home="$(mktemp -d)"
  env HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" ZOLT_VAULT_KEY_SOURCE=file \
    ZOLT_WEB_ROOT_DIR="$PAGE" ZOLT_HOST_SMOKE_DIR="$home/smoke" "$BUILD_DIR/zolt-terminal" >/dev/null 2>&1 || true
  # A page that did not finish in the probe's time leaves its plain title: the run then counts as none.
  host="$(node -e 'try { console.log(JSON.stringify(JSON.parse(require(process.argv[1]).title))) } catch (e) { console.log("{}") }' "$home/smoke/state.json")"
  rm -rf "$home"
  home="$(mktemp -d)"
  floor="$(HOME="$home" "$BUILD_DIR/bench/zolt_webkit_invoke_floor" "file://$PAGE/index.html" 2>/dev/null || echo '{}')"
  rm -rf "$home"
  echo "{\"host\":$host,\"floor\":$floor}" >>"$OUT"
  echo "  run $run: host $host"
  echo "         floor $floor"
done

node -e '
const rows = require("fs").readFileSync(process.argv[1], "utf8").trim().split("\n").map((l) => JSON.parse(l));
const median = (xs) => { const s = xs.filter((x) => typeof x === "number").sort((a, b) => a - b); return s.length ? s[s.length >> 1] : null; };
const pick = (who, key) => median(rows.map((r) => r[who][key]));
const host = pick("host", "calls_per_second"), floor = pick("floor", "calls_per_second");
console.log("desktop host (WebKitGTK), median of " + rows.length + " runs:");
console.log("  host:  " + host + " calls/s with 64 in flight, sequential p50 " + pick("host", "p50_ms") + " ms, p99 " + pick("host", "p99_ms") + " ms");
console.log("  floor: " + floor + " calls/s with 64 in flight, sequential p50 " + pick("floor", "p50_ms") + " ms, p99 " + pick("floor", "p99_ms") + " ms");
// Within a run the host and the floor ran back to back, under the same load of the moment: the
// median of the per-run ratios is the steadier figure on a busy machine.
const ratios = rows.map((r) => r.host.calls_per_second / r.floor.calls_per_second).filter((x) => x > 0 && isFinite(x));
console.log("  host/floor: " + (host && floor ? (host / floor).toFixed(2) : "-") + " of the medians, " +
  (ratios.length ? median(ratios).toFixed(2) : "-") + " median of the per-run ratios (goal: at least 0.80)");
' "$OUT"
rm -f "$OUT"

echo "browser test host (Chromium over HTTP):"
ZOLT_BUILD_DIR="$BUILD_DIR" node -e '
const { startTestHost, openPage } = require("./tests/e2e/harness");
(async () => {
  const host = await startTestHost({ webRoot: process.argv[1] });
  const { browser, page } = await openPage(host, "/index.html?rounds=100&total=4000&repeats=1");
  await page.waitForFunction(() => window.__appReady === true, null, { timeout: 300000 });
  console.log("  " + await page.title());
  await browser.close(); await host.stop();
})();' "$PAGE"
