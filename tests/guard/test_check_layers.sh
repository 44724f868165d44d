#!/bin/sh
# The layer guard: it passes on a tree whose folders include only downwards, and catches an
# include of a layer above, a cycle between two folders, an unlisted folder and an include of a
# folder that does not exist.
#   test_check_layers.sh <path of check-layers.sh>
guard=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

reset_tree() {
    rm -rf "$tree"/*
    for dir in common os/sim outside run platform disks irst config report app; do
        mkdir -p "$tree/src/$dir"
    done
    printf '#include <string>\n' >"$tree/src/common/text.h"
    printf '#include "common/text.h"\n' >"$tree/src/os/os.h"
    printf '#include "os/os.h"\n#include "common/text.h"\n' >"$tree/src/os/sim/core.cpp"
    printf '#include "os/os.h"\n' >"$tree/src/run/run_context.h"
    printf '#include "run/run_context.h"\n#include "platform/pci.h"\n' >"$tree/src/disks/identify.cpp"
    printf '#include "report/scan.h"\n  #  include "run/log.h"\n' >"$tree/src/app/dispatch.cpp"
}

failures=0
expect() {  # expect <pass|fail> <description>
    if sh "$guard" "$tree" >/dev/null 2>&1; then got=pass; else got=fail; fi
    if [ "$got" != "$1" ]; then
        echo "FAIL: $2: guard said $got, expected $1"
        failures=$((failures + 1))
    fi
}

reset_tree
expect pass "a tree that includes only downwards"

# Each line: file, text; every one must make the guard fail.
while IFS='|' read -r file text; do
    reset_tree
    mkdir -p "$(dirname "$tree/$file")"
    printf '%s\n' "$text" >>"$tree/$file"
    expect fail "$file: $text"
done <<'CASES'
src/run/launcher.cpp|#include "app/volkit_app.h"
src/os/sim/run.cpp|#include "app/volkit_app.h"
src/common/log.h|#include "os/os.h"
src/disks/scan.cpp|#include "irst/deploy.h"
src/platform/pci.h|  #   include "disks/identify.h"
src/extra/thing.cpp|#include "common/text.h"
src/irst/deploy.cpp|#include "tables/rst.h"
CASES

[ "$failures" -eq 0 ] || exit 1
echo "layer guard checks passed"
