/*
 * Runs the scan in a fixed order: enable the shutdown privilege, read disks and drive letters, run
 * rstcli, then read partition styles and mark a GPT system disk. Both endings restore the
 * program's directory as the current directory and disable the privilege again.
 */
#include "report/scan.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/text.h"
#include "disks/diskpart_listing.h"
#include "disks/drive_letters.h"
#include "disks/inventory.h"
#include "irst/deploy.h"
#include "run/launcher.h"
#include "run/privilege.h"
#include "run/run_context.h"

namespace report {

namespace {

constexpr std::uint8_t kStyleGpt = 2;

}  // namespace

run::Inventory* ScanDisks(run::RunContext& ctx) {
    run::DiskState& state = ctx.disks;
    run::EnableShutdownPrivilege(ctx, true);
    disks::ReadDisksAndLetters(ctx);

    if (!irst::RunRstcliInformation(ctx)) {
        ctx.os.files.SetCurrentDirectory(ctx.programDirectory);
        run::EnableShutdownPrivilege(ctx, false);
        return nullptr;
    }

    ctx.os.files.SetCurrentDirectory(ctx.programDirectory);
    disks::ReadPartitionStyles(ctx);

    // The partition style of diskpart's row for the system disk's number.
    const std::int32_t system = state.SystemDiskNumber;
    // The system disk's number is checked against the 16 rows before indexing, so a disk numbered
    // 16 or higher is never marked GPT.
    if (system >= 0 && system < run::kPartitionTableSize &&
        state.PartitionStyleTable[static_cast<std::size_t>(system)].style == kStyleGpt) {
        state.SystemDiskGpt = 1;
        ctx.log.Write("the system disk " + std::to_string(system) + " is a GPT disk");
    }
    run::EnableShutdownPrivilege(ctx, false);
    return &ctx.inventory;
}

}  // namespace report
