/*
 * Runs the checks that come before the operations that rewrite disks. It reads Windows' drive
 * inventory and IRST's information report afresh into ctx. It then refuses a command that names a
 * disk twice, names a disk IRST does not list, or would wipe a disk that IRST marks as the system
 * disk or that is shown to hold the Windows folder or the program's folder. A drive is matched to
 * an IRST record by serial, or by size when the drive has no serial. Each Check function builds
 * its list of named disks, each with the fate it meets, and reads the inventory before any
 * refusal, since the refusals read ctx.rst and ctx.disks. Every refusal is a thrown Refusal or
 * Failure, raised before anything is changed.
 */
#include "irst/disk_checks.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string_view>

#include "common/failure.h"
#include "common/refusal.h"
#include "common/text.h"
#include "disks/inventory.h"
#include "irst/acceleration.h"
#include "irst/information.h"
#include "irst/raid.h"
#include "irst/rstcli_report.h"
#include "run/run_context.h"
#include "run/work_folder.h"

namespace irst {

namespace {

// A serial as the checks compare it: without the blanks around it, in capitals.
std::string Normal(std::string_view serial) {
    // Trims whatever text::IsSpace takes as space at both ends, then upper-cases, so " ab12 "
    // becomes "AB12". The unsigned char cast keeps bytes above 127 from reaching IsSpace as
    // negative values.
    std::size_t begin = 0, end = serial.size();
    while (begin < end && text::IsSpace(static_cast<unsigned char>(serial[begin]))) ++begin;
    while (end > begin && text::IsSpace(static_cast<unsigned char>(serial[end - 1]))) --end;
    return text::Upper(serial.substr(begin, end - begin));
}

// A serial made only of blanks counts as none; either of the two serials is enough.
bool HasSerial(const run::DriveIdentity& drive) {
    return !Normal(drive.identifySerial).empty() || !Normal(drive.descriptorSerial).empty();
}

bool SerialHolds(const run::DriveIdentity& drive, const run::RstDiskRecord& disk) {
    const std::string serial = Normal(disk.serial);
    // An empty IRST serial matches no drive; without this check every drive's serial would contain
    // the empty string.
    if (serial.empty()) return false;
    // The match is containment, not equality: IRST's "AB12" is held by a drive serial "XAB12Y".
    return text::Contains(Normal(drive.identifySerial), serial) ||
           text::Contains(Normal(drive.descriptorSerial), serial);
}

bool SizeAgrees(const run::DriveIdentity& drive, const run::RstDiskRecord& disk) {
    // A size of 0 or below (Describe prints a negative one as unknown) never agrees.
    return drive.sizeBytes > 0 && IsPrintedSizeOf(text::Decimal(drive.sizeBytes), disk);
}

// Whether a drive is shown to be IRST's disk: by serial, or where the drive has none, by size.
bool IsShownToBe(const run::DriveIdentity& drive, const run::RstDiskRecord& disk) {
    if (SerialHolds(drive, disk)) return true;
    // A drive that has a serial is never matched by size, even when its size agrees.
    return !HasSerial(drive) && SizeAgrees(drive, disk);
}

// The drives that are IRST's disk: those whose serial holds IRST's; when none does, those without
// a serial whose size agrees.
std::vector<const run::DriveIdentity*> DrivesOf(const run::RunContext& ctx,
                                                const run::RstDiskRecord& disk) {
    // Both lists are filled in one pass; size matches count only when no drive matches by serial.
    // The pointers point into ctx.disks.Drives and hold only while that vector is unchanged.
    std::vector<const run::DriveIdentity*> bySerial, bySize;
    for (const run::DriveIdentity& drive : ctx.disks.Drives) {
        if (SerialHolds(drive, disk)) bySerial.push_back(&drive);
        if (!HasSerial(drive) && SizeAgrees(drive, disk)) bySize.push_back(&drive);
    }
    return bySerial.empty() ? bySize : bySerial;
}

const run::RstDiskRecord* FindDisk(const run::RunContext& ctx, const std::string& id) {
    // The count is clamped to 0..kMaxRstDisks, so a negative or oversized count reads no record
    // outside the table. The first record with the id wins; nullptr when none has it.
    for (int i = 0; i < std::clamp(ctx.rst.RstDiskCount, 0, run::kMaxRstDisks); ++i) {
        if (ctx.rst.RstDiskTable[i].reportedId == id) return &ctx.rst.RstDiskTable[i];
    }
    return nullptr;
}

std::string SizeOf(const run::RstDiskRecord& disk) {
    // A record with sizeUnit 0 has its size text quoted as it stands instead of read as bytes.
    return disk.sizeUnit != 0 ? disk.sizeText + " bytes" : "\"" + disk.sizeText + "\"";
}

// An IRST disk as the log names it.
std::string Describe(const run::RstDiskRecord& disk) {
    return "IRST disk " + disk.reportedId + " (serial \"" + text::Printable(disk.serial) +
           "\", model \"" + text::Printable(disk.model) + "\", size " + SizeOf(disk) + ")";
}

std::string Describe(const run::DriveIdentity& drive) {
    // The IDENTIFY serial is preferred; the descriptor serial is used when the IDENTIFY serial is
    // blank.
    const std::string serial =
        Normal(drive.identifySerial).empty() ? drive.descriptorSerial : drive.identifySerial;
    return "disk " + text::Decimal(drive.driveNumber) + " (serial \"" +
           text::Printable(Normal(serial)) + "\", model \"" + text::Printable(drive.model) +
           "\", size " +
           (drive.sizeBytes >= 0 ? text::Decimal(drive.sizeBytes) + " bytes" : "unknown") + ")";
}

std::string ListedDisks(const run::RunContext& ctx) {
    std::string list;
    for (int i = 0; i < std::clamp(ctx.rst.RstDiskCount, 0, run::kMaxRstDisks); ++i)
        list += (list.empty() ? "" : ", ") + ctx.rst.RstDiskTable[i].reportedId;
    return list.empty() ? "no disk" : list;
}

// The volume name as rstcli is given it: without quotes of the caller around it and without the
// blanks around it (as VolumeNameArgument takes it).
std::string BareVolumeName(std::string_view name) {
    // Strips exactly as VolumeNameArgument does, so the name looked up in IRST's list is the one
    // rstcli is given: "\" Data \"" becomes "Data".
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
        name = name.substr(1, name.size() - 2);
    }
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    return std::string(name);
}

}  // namespace

void ReadInventoryForChecks(run::RunContext& ctx, const std::string& standingTool) {
    disks::ReadDisksAndLetters(ctx);
    // The current directory is put back once the run is over, before the work folder is removed,
    // so the folder is not left current and later relative paths resolve as before.
    const std::string current = ctx.os.files.CurrentDirectory();
    InformationRun run;
    {
        // The folder lives only in this block; it is removed before the report is judged.
        run::WorkFolder folder(ctx.os, "volkit-");
        if (folder.Path().empty()) {
            throw Failure("IRST's information report cannot be had (" + folder.Why() +
                          "); nothing is changed");
        }
        run = RunInformationIn(ctx, folder.Path(), standingTool);
        ctx.os.files.SetCurrentDirectory(current);
        if (!folder.Remove()) ctx.log.Write(folder.Path() + " cannot be removed");
    }
    // Unlike the scan's report, here a run that did not end as Read is refused, as is empty text.
    // The message says "rstcli printed nothing" when the run gives no reason of its own.
    if (run.outcome != InformationRun::Outcome::Read || run.text.empty()) {
        throw Failure(
            "IRST's information report cannot be had (" +
            (run.text.empty() && run.Why().empty() ? "rstcli printed nothing" : run.Why()) +
            "); without it no disk can be aimed at, and nothing is changed");
    }
    ctx.rstcliReport = run.text;
    ParseRstcliReport(ctx);
    std::string volumes;
    for (const std::string& name : ctx.rst.RstVolumeNames)
        volumes += (volumes.empty() ? "" : ", ") + text::Printable(name);
    ctx.log.Write("IRST lists " + ListedDisks(ctx) +
                  "; volumes: " + (volumes.empty() ? "none" : volumes) + "; Windows on disk " +
                  text::Decimal(ctx.disks.WindowsDiskNumber) + ", the program on disk " +
                  text::Decimal(ctx.disks.ProgramDiskNumber));
}

void RefuseUnsafeDisks(run::RunContext& ctx, const std::vector<NamedDisk>& named) {
    std::set<std::string> seen;
    for (const NamedDisk& disk : named) {
        // Duplicates and unlisted ids are all refused in the first loop, before any data-loss
        // check.
        if (!seen.insert(disk.id).second) {
            throw Refusal("the command names the disk " + disk.id + " twice (" + disk.role + ")");
        }
        if (FindDisk(ctx, disk.id) == nullptr) {
            throw Refusal(disk.role + " " + disk.id + " is not in IRST's report (IRST lists " +
                          ListedDisks(ctx) + "); the command would name another disk or none");
        }
    }
    for (const NamedDisk& disk : named) {
        if (disk.fate != DiskFate::LosesData) continue;
        // Never null here: the first loop refused every id that FindDisk does not find.
        const run::RstDiskRecord& record = *FindDisk(ctx, disk.id);
        const std::string loses =
            Describe(record) + " is " + disk.role + " and would lose its data";
        // IRST's flag is compared without regard to case.
        if (text::EqualsNoCase(record.systemDiskText, "yes")) {
            throw Refusal(loses + ", but IRST marks it as the system disk");
        }
        const std::vector<const run::DriveIdentity*> drives = DrivesOf(ctx, record);
        // When no drive can be matched, only the system-disk flag has guarded this disk, and the
        // command is let through.
        if (drives.empty()) {
            ctx.log.Write("no drive can be shown to be " + Describe(record) +
                          " (no serial holds its serial, and no drive without a serial has its "
                          "size): IRST's system-disk flag decides alone");
        }
        // Every matching drive is checked; any one on the Windows disk or the program's disk
        // refuses the whole command.
        for (const run::DriveIdentity* drive : drives) {
            if (drive->driveNumber == ctx.disks.WindowsDiskNumber) {
                throw Refusal(loses + ", but it is " + Describe(*drive) +
                              ", which holds the Windows folder");
            }
            if (drive->driveNumber == ctx.disks.ProgramDiskNumber) {
                throw Refusal(loses + ", but it is " + Describe(*drive) +
                              ", which holds the program's folder");
            }
        }
    }
}

void RefuseUnknownVolume(run::RunContext& ctx, const std::string& volumeName) {
    const std::string name = BareVolumeName(volumeName);
    const std::vector<std::string>& listed = ctx.rst.RstVolumeNames;
    // The comparison is exact and case-sensitive against IRST's names.
    if (std::find(listed.begin(), listed.end(), name) != listed.end()) return;
    std::string names;
    for (const std::string& volume : listed)
        names += (names.empty() ? "" : ", ") + text::Printable(volume);
    throw Refusal("IRST lists no volume \"" + text::Printable(name) + "\" (it lists " +
                  (names.empty() ? std::string("none") : names) + ")");
}

void RefuseWipeOfAnotherDisk(run::RunContext& ctx, int diskNumber, const std::string& cacheId) {
    const run::RstDiskRecord* cache = FindDisk(ctx, cacheId);
    if (cache == nullptr)
        throw Refusal("no wipe: the cache SSD " + cacheId + " is not in IRST's report");
    const auto& drives = ctx.disks.Drives;
    // The first inventory drive with that number is taken. A number that no drive has is refused,
    // because nothing can be compared.
    const auto drive = std::find_if(drives.begin(), drives.end(), [&](const run::DriveIdentity& d) {
        return d.driveNumber == diskNumber;
    });
    if (drive == drives.end()) {
        throw Refusal("no wipe: disk " + text::Decimal(diskNumber) +
                      " does not open, so it cannot be shown to be the cache SSD " +
                      Describe(*cache));
    }
    // The log records whether serial or size showed the match.
    if (IsShownToBe(*drive, *cache)) {
        ctx.log.Write(Describe(*drive) + " is the cache SSD " + Describe(*cache) + " (by " +
                      (SerialHolds(*drive, *cache) ? "serial" : "size") + ")");
        return;
    }
    throw Refusal("no wipe: " + Describe(*drive) + " cannot be shown to be the cache SSD " +
                  Describe(*cache) + ": " +
                  (HasSerial(*drive) ? "its serial does not hold IRST's"
                                     : "it has no serial and its size does not agree"));
}

void CheckWipeAndAcceleration(run::RunContext& ctx, int diskNumber, int cachePort, int diskPort,
                              int cacheForm, int diskForm) {
    // The ids are built first, so a form other than 1, 2 or 3 on a fast-drive release, or a
    // negative disk number, is refused before anything is read.
    const std::string cache = CacheSsdId(ctx.irstRelease, cachePort, cacheForm);
    const std::string disk = AcceleratedDiskId(ctx.irstRelease, diskPort, diskForm);
    if (diskNumber < 0) throw Refusal("the disk number to wipe is negative");
    // The report comes from the rstcli that stands in the current directory.
    ReadInventoryForChecks(ctx, text::JoinPath(ctx.os.files.CurrentDirectory(), "rstcli.exe"));
    // The cache SSD is marked to lose its data; the accelerated disk keeps it. Both must be listed
    // and must differ.
    RefuseUnsafeDisks(ctx, {{cache, DiskFate::LosesData, "the cache SSD"},
                            {disk, DiskFate::KeepsData, "the accelerated disk"}});
    RefuseWipeOfAnotherDisk(ctx, diskNumber, cache);
}

void CheckVolumeAcceleration(run::RunContext& ctx, int cachePort, const std::string& volumeName) {
    // The result is discarded; the call is made only for its Refusal.
    VolumeNameArgument(volumeName);  // an empty or unsafe name is refused before anything is read
    ReadInventoryForChecks(ctx, text::JoinPath(ctx.os.files.CurrentDirectory(), "rstcli.exe"));
    // On every release the volume's cache SSD id puts the port in the first place.
    RefuseUnsafeDisks(ctx, {{VolumeCacheSsdId(cachePort), DiskFate::LosesData, "the cache SSD"}});
    RefuseUnknownVolume(ctx, volumeName);
}

void CheckRaidVolume(run::RunContext& ctx, int raidLevel, const std::string& argument) {
    const RaidCreate plan = PlanRaidCreate(raidLevel, ctx.irstRelease, argument);
    std::vector<NamedDisk> named;
    const std::string level = raidLevel == 0 ? "RAID 0" : "RAID 1";
    // Disk 1 keeps its data and the others lose theirs: with three disks, members 2 and 3 are
    // checked for data loss.
    for (std::size_t i = 0; i < plan.disks.size(); ++i) {
        if (i == 0) {
            named.push_back({plan.disks[i], DiskFate::KeepsData,
                             "the first " + level + " disk (the volume is made from its data)"});
        } else {
            named.push_back({plan.disks[i], DiskFate::LosesData,
                             level + " member " + text::Decimal(static_cast<std::int64_t>(i + 1))});
        }
    }
    // Unlike the acceleration checks, this report comes from the rstcli in the Windows directory.
    ReadInventoryForChecks(ctx, text::JoinPath(ctx.os.files.WindowsDirectory(), "rstcli.exe"));
    RefuseUnsafeDisks(ctx, named);
}

}  // namespace irst
