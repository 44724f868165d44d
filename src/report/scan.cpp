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

namespace {

constexpr std::uint8_t kStyleGpt = 2;

}  // namespace

Inventory* ScanDisks(RunContext& ctx) {
    disks::DiskState& state = ctx.disks;
    EnableShutdownPrivilege(ctx, true);
    ReadDisksAndLetters(ctx);

    if (!RunRstcliInformation(ctx)) {
        ctx.os.files.SetCurrentDirectory(ctx.programDirectory);
        EnableShutdownPrivilege(ctx, false);
        return nullptr;
    }

    ctx.os.files.SetCurrentDirectory(ctx.programDirectory);
    ReadPartitionStyles(ctx);

    // The partition style of diskpart's row for the system disk's number.
    const std::int32_t system = state.SystemDiskNumber;
    if (system >= 0 && system < disks::kPartitionTableSize &&
        state.PartitionStyleTable[static_cast<std::size_t>(system)].style == kStyleGpt) {
        state.SystemDiskGpt = 1;
        ctx.log.Write("the system disk " + std::to_string(system) + " is a GPT disk");
    }
    EnableShutdownPrivilege(ctx, false);
    return &ctx.inventory;
}
