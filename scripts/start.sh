#!/usr/bin/env bash
# The first command of the README: install what is missing, build, and start the terminal. It
# trades on the stand-in bridge installed beside the executable (the demo broker).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
BUILD_DIR="${ZOLT_BUILD_DIR:-build}"
cd "$BUILD_DIR"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting the terminal under Xvfb (nothing will be visible)." >&2
  exec xvfb-run -a -s "-screen 0 1600x1000x24" ./zolt-terminal "$@"
fi
exec ./zolt-terminal "$@"
