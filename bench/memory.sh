#!/usr/bin/env bash
# Hand-run benchmark: memory of the desktop terminal beside a bare WebKitGTK window showing one
# Lightweight Charts chart, measured in the same run (bench/memory.js has the details).
#   bench/memory.sh                    PSS and RSS of all processes 30 s after sign-in, one chart
#                                      (ROUNDS=5 interleaved rounds, medians)
#   MODE=growth bench/memory.sh        RSS slope of each process over MINUTES=10 of live quotes,
#                                      four tiles, ZOLT_SIM_SPEED=60 (MINUTES=3 for a quick look)
#   WEB_ROOT=/tmp/staged bench/memory.sh   the same, serving a staged interface from disk
# Build first (scripts/build.sh, or ZOLT_BUILD_DIR=build-x); FLOOR= names another floor program.
# Each program gets an X server of its own (xvfb-run), so none is needed here.
set -euo pipefail
cd "$(dirname "$0")/.."
exec node bench/memory.js "$@"
