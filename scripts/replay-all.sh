#!/bin/sh
# Replays every operation on every example machine with volkit-sim and writes each replay's
# output (journal, the log's lines, summary, start verdict, report) to a file of its own, so that
# two builds can be compared: a change that keeps behaviour leaves the files the same.
#   scripts/replay-all.sh VOLKIT-SIM OUT-DIR [SOURCE-DIR]
#   diff -r OUT-BEFORE OUT-AFTER
set -u
sim=$1
out=$2
source_dir=${3:-$(cd "$(dirname "$0")/.." && pwd)}
mkdir -p "$out"
for machine in "$source_dir"/examples/*/; do
    name=$(basename "$machine")
    for op in "-func0" "-func1" "-func2" "-func3" "-func5" "-func6" "-func7" "-func8" \
        "-func9 1 1" "-func10 2 1 1 1 1" "-func11 1,1,2,1" "-func12 1,1,2" \
        "-func13 2 Volume_0000" "-func14 Volume_0000" "-func15 1,1,2,1" "-func16"; do
        file="$out/$name$(printf '%s' "$op" | tr ' ,' '__').txt"
        # shellcheck disable=SC2086 # the operation's fields are separate arguments
        "$sim" --log --machine "$machine" -- $op 2>&1 | sed '1s/, root .*//' >"$file"
    done
done
