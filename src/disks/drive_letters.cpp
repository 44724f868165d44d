/*
 * Builds the drive-letter table: every letter that the drive mask reports from B to Z gets an
 * entry, and its volume is asked for its storage device number. The device type and disk number
 * are kept only when the volume is a partition of a disk; otherwise both are -1. A always takes
 * the first slot, with -1, and a one-line summary is logged.
 */
#include "disks/drive_letters.h"

#include <string>
#include <vector>

#include "os/requests.h"
#include "run/run_context.h"

namespace disks {

namespace {

// Reads four bytes as a little-endian integer; bytes past the end of the answer count as zero, so
// a short answer cannot be over-read.
std::int32_t ReadInt32(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::uint8_t byte = offset + i < bytes.size() ? bytes[offset + i] : 0;
        value |= static_cast<std::uint32_t>(byte) << (8 * i);
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace

bool QueryDeviceNumber(run::RunContext& ctx, char letter, std::int32_t* deviceType,
                       std::int32_t* diskNumber) {
    *deviceType = -1;
    *diskNumber = -1;
    // Floppy letters are refused without being opened.
    if (letter == 'a' || letter == 'A' || letter == 'b' || letter == 'B') return false;

    const std::string path = std::string("\\\\.\\") + letter + ":";
    os::DeviceHandle volume = 0;
    if (!ctx.os.devices.OpenDevice(path, os::kGenericRead, os::kFileShareRead | os::kFileShareWrite,
                                   &volume))
        return false;
    // STORAGE_DEVICE_NUMBER: DeviceType, DeviceNumber, PartitionNumber. A request that fails
    // leaves the zeros, which the test below refuses.
    std::vector<std::uint8_t> answer(os::requests::kDeviceNumberSize, 0);
    std::uint32_t returned = 0;
    ctx.os.devices.IoControl(volume, os::kIoctlStorageGetDeviceNumber, {}, &answer, &returned);
    ctx.os.devices.CloseDevice(volume);

    const std::int32_t type = ReadInt32(answer, os::requests::kDeviceNumberDeviceType);
    const std::int32_t number = ReadInt32(answer, os::requests::kDeviceNumberNumber);
    const std::int32_t partition = ReadInt32(answer, os::requests::kDeviceNumberPartition);
    // Requires a disk device and a nonzero partition number, so the zeros of a failed request are
    // refused.
    if (type != static_cast<std::int32_t>(os::kFileDeviceDisk) || partition == 0) return false;
    *deviceType = type;
    *diskNumber = number;
    return true;
}

void MapDriveLetters(run::RunContext& ctx) {
    run::DiskState& state = ctx.disks;
    const std::uint32_t present = ctx.os.devices.LogicalDrives();
    state.DriveLetterTable[0] = run::DriveLetterEntry{"A", -1, -1};
    state.DriveLetterCount = 1;
    std::string summary = "A";
    // Bit 1 is B and bit 25 is Z, so the table holds at most 26 entries.
    for (int bit = 1; bit < 26; ++bit) {
        if ((present & (1u << bit)) == 0) continue;
        run::DriveLetterEntry& entry = state.DriveLetterTable[state.DriveLetterCount++];
        const char letter = static_cast<char>('A' + bit);
        entry.letter = std::string(1, letter);
        // When the query fails, the entry keeps the -1 values that QueryDeviceNumber set first.
        QueryDeviceNumber(ctx, letter, &entry.deviceType, &entry.diskNumber);
        summary += " " + entry.letter + "=" + std::to_string(entry.diskNumber);
    }
    ctx.log.Write("drive letters (letter=disk): " + summary);
}

}  // namespace disks
