// Aiming the commands that destroy data: before operations 10, 11, 12, 13 and 15 change anything,
// every disk their commands will name is resolved in the PC's own inventory, and a request that
// would cost the wrong disk its data is refused.
//
// Which disks lose their data: the cache SSD of operations 10 and 13 (it becomes the cache
// volume), every RAID member after the first (rstcli creates the volume "from existing" on the
// first and overwrites the others), and the disk that operation 10 wipes. The first RAID disk and
// the disk that operation 10 accelerates keep theirs.
#pragma once

#include <string>
#include <vector>

namespace run {
struct RunContext;
}  // namespace run

namespace irst {

enum class DiskFate { KeepsData, LosesData };

// A disk as a command names it.
struct NamedDisk {
    std::string id;  // rstcli's identifier, exactly as it stands on the command line (0-1-0-0)
    DiskFate fate;
    std::string role;  // for the log: "the cache SSD", "the second RAID 1 disk", ...
};

// Reads what the checks need, without changing anything: the drives (IDENTIFY answers, storage
// descriptors, sizes), the drive letters and the disks of the Windows folder and of the program's
// folder, and rstcli's information report, run in a folder of its own under the temporary folder
// that is removed afterwards. standingTool is the rstcli the operation runs itself when no build
// is carried for the installed release. Raises Failure (exit 1, nothing changed) when
// the information report cannot be had.
void ReadInventoryForChecks(run::RunContext& ctx, const std::string& standingTool);

// Raises Refusal (exit 2) when a named disk is not in IRST's report by its exact id, when one disk
// is named twice, or when a disk that loses its data is IRST's system disk or holds the Windows
// folder or the program's folder. A drive is IRST's disk when the drive's serial (IDENTIFY or
// storage descriptor) holds IRST's serial, both trimmed and upper-cased; a drive whose serial
// cannot be read is, when its size agrees with IRST's within the unit IRST prints. Where no drive
// can be shown to be the disk, the log says so and the system-disk flag decides alone.
void RefuseUnsafeDisks(run::RunContext& ctx, const std::vector<NamedDisk>& disks);

// Raises Refusal when no volume section of IRST's report lists the volume.
void RefuseUnknownVolume(run::RunContext& ctx, const std::string& volumeName);

// Raises Refusal unless physical drive diskNumber (diskpart's number) is shown to be IRST's disk
// cacheId: the drive opens, and its serial holds IRST's serial, or where it has no serial, its size
// agrees with IRST's. A drive whose identity cannot be shown is not wiped.
void RefuseWipeOfAnotherDisk(run::RunContext& ctx, int diskNumber, const std::string& cacheId);

// The checks of each operation, before its first change. Operation 10: the cache SSD (loses its
// data) and the accelerated disk (keeps it), which must be two disks, and the wiped disk, which
// must be the cache SSD. Operation 13: the cache SSD, and a volume IRST lists. Operations 11, 12
// and 15: the first disk keeps its data, every further one loses it.
void CheckWipeAndAcceleration(run::RunContext& ctx, int diskNumber, int cachePort, int diskPort,
                              int cacheForm, int diskForm);
void CheckVolumeAcceleration(run::RunContext& ctx, int cachePort, const std::string& volumeName);
void CheckRaidVolume(run::RunContext& ctx, int raidLevel, const std::string& argument);

}  // namespace irst
