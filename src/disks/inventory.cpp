#include "disks/inventory.h"

#include <algorithm>
#include <string>

#include "disks/drive_letters.h"
#include "disks/identify.h"
#include "run/run_context.h"

namespace disks {

namespace {

// Every identified disk with the given drive number gets the flag; true when one did.
bool MarkDisks(run::DiskState& state, std::int32_t diskNumber,
               std::int32_t run::DiskRecord::*flag) {
    bool marked = false;
    const int count = std::clamp(state.DiskCount, 0, run::kMaxDisks);
    for (int i = 0; i < count; ++i) {
        run::DiskRecord& disk = state.DiskTable[i];
        if (disk.driveNumber == diskNumber) {
            disk.*flag = 1;
            marked = true;
        }
    }
    return marked;
}

bool Exists(run::RunContext& ctx, const std::string& path) {
    return ctx.os.files.GetAttributes(path) != os::kInvalidFileAttributes;
}

char UpperLetter(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

void ReadDisksAndLetters(run::RunContext& ctx) {
    run::DiskState& state = ctx.disks;
    state.DiskCount = 0;
    state.SsdCount = 0;
    state.WindowsDiskNumber = -1;
    state.ProgramDiskNumber = -1;
    IdentifyDrives(ctx);
    MapDriveLetters(ctx);

    // The disk of the running Windows, the disk of the program's folder, and every disk that
    // holds a Windows installation.
    std::string windows = ctx.os.files.WindowsDirectory();
    if (windows.size() > 254) windows.resize(254);
    const char windowsLetter = windows.empty() ? '\0' : windows[0];
    const bool programOnLetter = ctx.programDirectory.size() >= 2 && ctx.programDirectory[1] == ':';
    const char programLetter = programOnLetter ? UpperLetter(ctx.programDirectory[0]) : '\0';
    for (int i = 0; i < state.DriveLetterCount; ++i) {
        const run::DriveLetterEntry& entry = state.DriveLetterTable[i];
        if (entry.letter.empty()) continue;
        // The Windows disk is the disk of the Windows drive's device number, whatever the count
        // of identified disks; it may be one that answers no IDENTIFY (an NVMe boot drive).
        if (entry.letter[0] == windowsLetter && entry.diskNumber >= 0) {
            state.SystemDiskNumber = entry.diskNumber;
            state.WindowsDiskNumber = entry.diskNumber;
            const bool identified =
                MarkDisks(state, entry.diskNumber, &run::DiskRecord::osDiskFlag);
            ctx.log.Write("Windows runs from disk " + std::to_string(entry.diskNumber) +
                          " (drive " + entry.letter + ")" +
                          (identified ? "" : ", a disk that answered no IDENTIFY"));
        }
        if (entry.letter[0] == programLetter && entry.diskNumber >= 0) {
            state.ProgramDiskNumber = entry.diskNumber;
        }
        // A letter that is on no disk can mark nothing; its folders are not looked at, so that
        // empty removable drives are never touched.
        if (entry.diskNumber < 0) continue;
        if (Exists(ctx, entry.letter + ":\\windows") &&
            Exists(ctx, entry.letter + ":\\Program files") &&
            MarkDisks(state, entry.diskNumber, &run::DiskRecord::windowsFlag)) {
            ctx.log.Write("a Windows installation on drive " + entry.letter + " of disk " +
                          std::to_string(entry.diskNumber));
        }
    }
}

}  // namespace disks
