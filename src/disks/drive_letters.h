// Drive letters and the physical disks they lie on.
#pragma once

#include <cstdint>

namespace run {
struct RunContext;
}  // namespace run

namespace disks {

// Fills DriveLetterTable and DriveLetterCount: the entry A first (never queried), then every
// other present letter in alphabetical order with its physical disk number.
void MapDriveLetters(run::RunContext& ctx);

// The physical disk of a drive letter. True when the volume answers as a partition of a disk
// (device type 7, partition number not 0); then *deviceType is 7 and *diskNumber the disk's
// number. Otherwise both are -1. The letters A and B are never queried.
bool QueryDeviceNumber(run::RunContext& ctx, char letter, std::int32_t* deviceType,
                       std::int32_t* diskNumber);

}  // namespace disks
