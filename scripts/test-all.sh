#!/usr/bin/env bash
# Installs what the tests need and runs every test of both builds:
#   the Linux build (Debug, AddressSanitizer and UBSan) against the simulated PC,
#   the Windows build (MinGW-w64 i686) with its unit tests and VOLKIT.exe under Wine,
#   a Valgrind pass over the scenario tests and the parser throughput check,
#   then the fuzz targets for a short fixed time each.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
started=$SECONDS
step_started=$SECONDS
# Each step says how long the one before it took, so that a slow step shows.
step() {
    if ((SECONDS > started)); then echo "   (took $((SECONDS - step_started)) s)"; fi
    step_started=$SECONDS
    echo "== $*"
}

step "Installing what the tests need"
scripts/install-deps.sh --all

step "Linux build: simulator, unit and scenario tests (ASan + UBSan)"
cmake --preset linux
cmake --build --preset linux -j"$jobs"
ctest --preset linux -j"$jobs"

step "Valgrind over the scenario tests (no sanitizers)"
scripts/memcheck.sh

step "Parser throughput (Release): at least 50 MB/s, linear in the text"
scripts/bench-parsers.sh

step "Windows build: VOLKIT.exe, volkit-capture.exe, stand-ins, unit tests and scenarios under Wine"
export WINEDEBUG=-all
# The capture test replays its captures with the Linux build's volkit-sim, built above.
export VOLKIT_REQUIRE_SIM=1
cmake --preset windows
cmake --build --preset windows -j"$jobs"
ctest --preset windows

if [[ -x scripts/fuzz.sh ]]; then
    step "Fuzz targets"
    scripts/fuzz.sh "${FUZZ_SECONDS:-30}"
fi
step "all tests passed in $((SECONDS - started)) s"
