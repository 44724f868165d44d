#!/usr/bin/env bash
# Builds the simulator and runs the scan (-func0) on the bundled machine: its journal, the summary
# of what it changed, whether Windows would start, and Diskmode.xml.
#   scripts/demo.sh [volkit-sim arguments]   for example: -- -func3 --restart -- -func0,
#                                            --machine examples/win10_x64_irst157 -- -func5
set -euo pipefail
cd "$(dirname "$0")/.."
say() { printf 'demo: %s\n' "$*" >&2; }
say "checking the build tools (installs what is missing: a few minutes the first time)"
scripts/install-deps.sh
if [[ ! -x build/linux/volkit-sim ]]; then
    say "building the simulator: about four minutes on two cores the first time, seconds afterwards"
else
    say "bringing the simulator up to date"
fi
start=$(date +%s)
cmake --preset linux >/dev/null
cmake --build --preset linux --target volkit-sim -j"$(nproc)" >/dev/null
say "built in $(($(date +%s) - start)) s; running build/linux/volkit-sim $*"
exec build/linux/volkit-sim "$@"
