#!/usr/bin/env bash
# The second command of the README: install what is missing, build, and run every test — native
# (CTest), script logic (node --test), the browser end-to-end tests (Chromium) and the desktop
# window under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
BUILD_DIR="${ZOLT_BUILD_DIR:-build}"
export ZOLT_BUILD_DIR="$(cd "$BUILD_DIR" && pwd)"

# Tests never touch the real user's data or keyring.
TEST_HOME="$(mktemp -d /tmp/zolt-test-home-XXXXXX)"
export HOME="$TEST_HOME" XDG_DATA_HOME="$TEST_HOME/data" XDG_CONFIG_HOME="$TEST_HOME/config"
export ZOLT_VAULT_KEY_SOURCE=file

status=0
echo "== native tests"
ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$(nproc)" --timeout 300 || status=1

echo "== script tests"
if [ -n "$(find tests/ui -name "*.test.js" -print -quit)" ]; then
  node --test --test-concurrency="$(nproc)" $(find tests/ui -name "*.test.js" | sort) || status=1
fi

echo "== browser and desktop tests"
node --test --test-concurrency=4 tests/e2e/*.test.js || status=1

rm -rf "$TEST_HOME"
exit $status
