#!/bin/sh
# The layer guard: it passes on a tree whose folders include only downwards, and catches an
# include of a layer above, a cycle between two folders, an unlisted folder and an include of a
# folder that does not exist.
#   test_check_layers.sh <path of check-layers.sh>
. "$(dirname "$0")/lib.sh"

reset_tree() {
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

guard_cases "a tree that includes only downwards" <<'CASES'
src/run/launcher.cpp|#include "app/volkit_app.h"
src/os/sim/run.cpp|#include "app/volkit_app.h"
src/common/log.h|#include "os/os.h"
src/disks/scan.cpp|#include "irst/deploy.h"
src/platform/pci.h|  #   include "disks/identify.h"
src/extra/thing.cpp|#include "common/text.h"
src/irst/deploy.cpp|#include "tables/rst.h"
CASES
echo "layer guard checks passed"
