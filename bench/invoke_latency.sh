#!/usr/bin/env bash
# Hand-run benchmark: invoke round-trip latency and calls per second from a page, in the desktop
# host (WebKitGTK under Xvfb) and in the browser test host (Chromium). Build first (scripts/build.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="$(cd "${ZOLT_BUILD_DIR:-build}" && pwd)"
PAGE="$(pwd)/bench/invoke_page"
HOME_DIR="$(mktemp -d)"

echo "desktop host (WebKitGTK):"
HOME="$HOME_DIR" ZOLT_WEB_ROOT_DIR="$PAGE" ZOLT_HOST_SMOKE_DIR="$HOME_DIR/smoke" \
  xvfb-run -a -s "-screen 0 1600x1000x24" "$BUILD_DIR/zolt-terminal" 2>/dev/null || true
node -e 'const s=require(process.argv[1]); console.log("  " + s.title)' "$HOME_DIR/smoke/state.json"

echo "browser test host (Chromium over HTTP):"
ZOLT_BUILD_DIR="$BUILD_DIR" node -e '
const { startTestHost, openPage } = require("./tests/e2e/harness");
(async () => {
  const host = await startTestHost({ webRoot: process.argv[1] });
  const { browser, page } = await openPage(host, "/index.html?rounds=100&total=4000");
  await page.waitForFunction(() => window.__appReady === true, null, { timeout: 300000 });
  console.log("  " + await page.title());
  await browser.close(); await host.stop();
})();' "$PAGE"
rm -rf "$HOME_DIR"
