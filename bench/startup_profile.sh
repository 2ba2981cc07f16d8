#!/usr/bin/env bash
# Hand-run benchmark: where the interface's start-up goes. Stages a probed copy of the web root
# (bench/startup_profile/stage.js: a timing probe first in the head, every body script bracketed),
# runs the terminal on it RUNS times (default 5) under Xvfb and prints, as medians over the rounds:
# the boot's milestones, the top 20 scripts (top-level run; the gap before each: fetch wait, parse,
# compile), DOMContentLoaded/load handlers by module, other handlers, timers/frames/idle callbacks
# by who scheduled them, and the forced layouts with their call sites. The probe adds its own cost
# (a wrapper on every layout read): read the figures against each other; exec -> paint and ready
# against the bare-window floor come from bench/startup_time.sh.
#   bench/startup_profile.sh [WEB_ROOT ...]   (default: the build's web root, documents assembled;
#   several roots take turns in each round and their milestones and sums print side by side)
# TOP=n prints n rows per table; PROFILE_JSON=file keeps the raw rounds.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$@"
fi
BUILD_DIR="$(cd "${ZOLT_BUILD_DIR:-build}" && pwd)"
STAGE="$(mktemp -d)"
trap 'rm -rf "$STAGE"' EXIT
[ $# -gt 0 ] || set -- "$BUILD_DIR/web_root"
roots=()
for src in "$@"; do
  dest="$STAGE/$(basename "$src")-${#roots[@]}/root"
  node bench/startup_profile/stage.js "$src" "$dest"
  roots+=("$dest")
done
RUNS="${RUNS:-5}" node bench/startup_profile/profile.js "$BUILD_DIR" "${roots[@]}"
