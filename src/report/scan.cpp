#include "report/scan.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/text.h"
#include "disks/diskpart_listing.h"
#include "disks/drive_letters.h"
#include "disks/identify.h"
#include "irst/deploy.h"
#include "run/launcher.h"
#include "run/privilege.h"
#include "run/run_context.h"

namespace {

constexpr std::uint8_t kStyleGpt = 2;

// Every identified disk with the given drive number gets the flag; true when one did.
bool MarkDisks(disks::DiskState& state, std::int32_t diskNumber,
               std::int32_t disks::DiskRecord::*flag) {
    bool marked = false;
    const int count = std::clamp(state.DiskCount, 0, disks::kMaxDisks);
    for (int i = 0; i < count; ++i) {
        disks::DiskRecord& disk = state.DiskTable[i];
        if (disk.driveNumber == diskNumber) {
            disk.*flag = 1;
            marked = true;
        }
    }
    return marked;
}

bool Exists(RunContext& ctx, const std::string& path) {
    return ctx.os.files.GetAttributes(path) != os::kInvalidFileAttributes;
}

}  // namespace

bool ScanDisks(RunContext& ctx) {
    disks::DiskState& state = ctx.disks;
    EnableShutdownPrivilege(ctx, true);

    state.DiskCount = 0;
    state.SsdCount = 0;
    IdentifyDrives(ctx);
    MapDriveLetters(ctx);

    // The disk of the running Windows, and every disk that holds a Windows installation.
    std::string windows = ctx.os.files.WindowsDirectory();
    if (windows.size() > 254) windows.resize(254);
    const char windowsLetter = windows.empty() ? '\0' : windows[0];
    for (int i = 0; i < state.DriveLetterCount; ++i) {
        const disks::DriveLetterEntry& entry = state.DriveLetterTable[i];
        if (entry.letter.empty()) continue;
        // The Windows disk is the disk of the Windows drive's device number, whatever the count
        // of identified disks; it may be one that answers no IDENTIFY (an NVMe boot drive).
        if (entry.letter[0] == windowsLetter && entry.diskNumber >= 0) {
            state.SystemDiskNumber = entry.diskNumber;
            const bool identified =
                MarkDisks(state, entry.diskNumber, &disks::DiskRecord::osDiskFlag);
            ctx.log.Write("Windows runs from disk " + std::to_string(entry.diskNumber) +
                          " (drive " + entry.letter + ")" +
                          (identified ? "" : ", a disk that answered no IDENTIFY"));
        }
        // A letter that is on no disk can mark nothing; its folders are not looked at, so that
        // empty removable drives are never touched.
        if (entry.diskNumber < 0) continue;
        if (Exists(ctx, entry.letter + ":\\windows") &&
            Exists(ctx, entry.letter + ":\\Program files") &&
            MarkDisks(state, entry.diskNumber, &disks::DiskRecord::windowsFlag)) {
            ctx.log.Write("a Windows installation on drive " + entry.letter + " of disk " +
                          std::to_string(entry.diskNumber));
        }
    }

    if (!RunRstcliInformation(ctx)) {
        ctx.os.files.SetCurrentDirectory(ctx.programDirectory);
        EnableShutdownPrivilege(ctx, false);
        return false;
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
    return true;
}
