// Identification of the physical drives 0 to 49: the descriptor pass and the IDENTIFY pass.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/requests.h"
#include "run/disk_tables.h"

namespace run {
struct RunContext;
}  // namespace run

namespace disks {

// Fills DescriptorTable and DiskTable (DiskCount and SsdCount are expected to be 0 on entry), and
// Drives with every drive that opens, from what the same two passes read.
void IdentifyDrives(run::RunContext& ctx);

// The 256 words of an ATA IDENTIFY DEVICE block.
using IdentifyWords = std::array<std::uint16_t, 256>;

// The SENDCMDINPARAMS block that asks drive driveNumber for its IDENTIFY DEVICE data.
std::vector<std::uint8_t> BuildIdentifyRequest(int driveNumber);

// The IDENTIFY words of an answer block (little-endian words from byte 16); bytes the answer
// does not hold read as 0.
IdentifyWords IdentifyWordsFromAnswer(const std::vector<std::uint8_t>& answer);

// The text of IDENTIFY words first to last inclusive, high byte first within each word. A byte of
// 128 or more ends the text; trailing whitespace is stripped back to the last NUL or to the first
// position, leading blanks stay.
std::string ExtractAtaString(const IdentifyWords& words, int first, int last);

// The text at a byte offset of a storage device descriptor, read as hexadecimal digits when that
// yields printable bytes, else as plain printable text, else empty; blanks around it are removed.
// The descriptor is the bytes the driver returned: an offset of 0, or at or past its end, gives "".
std::string DecodeDescriptorString(std::string_view descriptor, std::int64_t offset);

// Capacity in whole MiB (up to 1024 MiB) or whole GiB; none for 1,049,600 bytes or less.
std::optional<std::int64_t> CapacityNumber(std::int64_t bytes);
// CapacityNumber as decimal text, or empty text when there is no number.
std::string CapacityText(std::int64_t bytes);

// Asks physical drive number for its IDENTIFY DEVICE data (SMART_RCV_DRIVE_DATA): true with the
// words when the drive answered. A refusal is logged.
bool IdentifyDrive(run::RunContext& ctx, int number, IdentifyWords* words);

// IDENTIFY word 217, the nominal media rotation rate: 0 not reported, 1 non-rotating (an SSD),
// 0401h to FFFEh a rotation rate in rpm (a hard disk), other values reserved.
std::uint16_t RotationRateWord(const IdentifyWords& words);
// Whether the drive reports a rotation rate: word 217 from 0401h to FFFEh.
bool ReportsRotationRate(const IdentifyWords& words);

// The length in bytes of a logical sector: 512, or what words 117-118 give (in words) when word
// 106 is valid and says that the logical sector is longer than 256 words (a 4Kn drive).
std::uint64_t LogicalSectorBytes(const IdentifyWords& words);

// The drive's size in bytes: its sector count (48-bit when word 83 bit 10 says so, else words
// 60-61) times its logical sector length.
std::int64_t IdentifiedBytes(const IdentifyWords& words);

// The disk record of drive driveNumber from its IDENTIFY words (the diskpart and scan fields stay
// at their empty values).
run::DiskRecord DiskRecordFromIdentify(const IdentifyWords& words, int driveNumber);

// Whether the descriptor pass keeps a drive, by processor vendor (1 Intel, 2 AMD, 0 other).
bool KeepDescriptor(int cpuVendor, bool lacksSerial);

// Little-endian reads that yield 0 for bytes past the end.
std::uint32_t ReadLe32(std::string_view bytes, std::size_t offset);
std::uint64_t ReadLe64(std::string_view bytes, std::size_t offset);

}  // namespace disks
