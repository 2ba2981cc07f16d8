# Sourced by the interface benchmarks (bench/idle_cpu.sh, bench/interface_invoke.sh): the terminal
# driven by the page driver in a mode, in a fresh home, on the demo broker's simulated Wednesday
# morning (so the market is open and quotes flow), serving ZOLT_WEB_ROOT_DIR when it is set.
# Needs BUILD_DIR; run from the repository's root.
DRIVER="$(pwd)/bench/interface_driver/driver.js"
KIT="$(pwd)/tests/e2e/fixtures/driver_kit.js"   # the drivers' shared kit, written before the driver
SIM_NOW="$(node -e 'console.log(Date.UTC(2026, 11, 16, 10, 0, 0) / 1000)')"

# driven_terminal MODE HOME: writes HOME/driver.js (the mode, the kit, the driver) and sets TERMINAL
# to the command that starts the terminal on it; its records go to HOME/test.log.
driven_terminal() {
  local mode="$1" home="$2" root=()
  { printf 'var BENCH_MODE = "%s";\n' "$mode"; cat "$KIT" "$DRIVER"; } >"$home/driver.js"
  [ -n "${ZOLT_WEB_ROOT_DIR:-}" ] && root=(ZOLT_WEB_ROOT_DIR="$ZOLT_WEB_ROOT_DIR")
  TERMINAL=(env HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" ZOLT_VAULT_KEY_SOURCE=file
    ZOLT_HOST_TEST_DRIVER="$home/driver.js" ZOLT_HOST_TEST_LOG="$home/test.log" ZOLT_SIM_NOW="$SIM_NOW"
    "${root[@]}" "$BUILD_DIR/zolt-terminal")
}

# driver_record HOME EXPR: the first record the page logged for which the JavaScript expression
# EXPR (over r) holds, as JSON; nothing while there is none.
driver_record() {
  node -e 'try {
  const recs = require("fs").readFileSync(process.argv[1], "utf8").split("\n").filter(Boolean).map((l) => JSON.parse(JSON.parse(l).line));
  const r = recs.find(new Function("r", "return " + process.argv[2])); if (r) console.log(JSON.stringify(r));
} catch (e) { /* no log yet */ }' "$1/test.log" "$2"
}
