// The simulated PC's drives and volumes.
//
// Physical drives come from the description's "drives" section and volumes from "volumes"
// (examples/README.md describes both). The device model answers the requests that the drive
// identification and the drive-letter scan send, building the same bytes a Windows storage driver
// returns: the 512-byte IDENTIFY DEVICE block inside a SENDCMDOUTPARAMS answer, a
// STORAGE_DEVICE_DESCRIPTOR, a DISK_GEOMETRY_EX and a STORAGE_DEVICE_NUMBER.
#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <stdexcept>

#include "common/text.h"
#include "os/requests.h"
#include "os/sim/core.h"
#include "os/sim/models.h"

namespace sim {

namespace rq = os::requests;

namespace {

// Answers opens and control requests for physical drives and volumes once RegisterDiskModels
// installs them as the device model. A path is parsed into a drive number or a volume letter, and
// the matching record from the description decides whether it opens and how each request is
// answered. A record with recorded raw answers replies with those bytes as they are. Otherwise
// each known control code builds a little-endian answer in a zeroed buffer, and Answer copies it
// into the caller's buffer, failing when that buffer is smaller than the answer's fixed part.
constexpr std::uint32_t kErrorInvalidFunction = os::kErrorInvalidFunction;
constexpr std::uint32_t kErrorInsufficientBuffer = os::kErrorInsufficientBuffer;

// The drives of the description.
const std::vector<DriveRecord>& Drives(Core& machine) {
    return machine.Described().drives;
}

// "\\.\PhysicalDriveN" -> N, or -1.
int DriveNumber(const std::string& path) {
    static const std::string prefix = "\\\\.\\PHYSICALDRIVE";
    const std::string upper = UpperText(path);
    if (upper.rfind(prefix, 0) != 0) return -1;
    const std::string digits = upper.substr(prefix.size());
    // At most three digits keeps stoi in range; a bare "\\.\PhysicalDrive" with no digits gives
    // -1.
    if (digits.empty() || digits.size() > 3) return -1;
    for (char c : digits) {
        if (!text::IsDigit(static_cast<unsigned char>(c))) return -1;
    }
    // Leading zeros are accepted: "PhysicalDrive007" gives 7.
    return std::stoi(digits);
}

// "\\.\X:" -> 'X', or 0.
char VolumeLetter(const std::string& path) {
    // The check runs on the upper-cased path, so "\\.\c:" gives 'C'; the length must be exactly
    // six, so "\\.\C:\" gives 0.
    const std::string upper = UpperText(path);
    if (upper.size() == 6 && upper.rfind("\\\\.\\", 0) == 0 && upper[5] == ':' && upper[4] >= 'A' &&
        upper[4] <= 'Z') {
        return upper[4];
    }
    return 0;
}

// Searches by each record's number field rather than by position and returns a copy of the first
// match; a negative number returns nullopt at once.
std::optional<DriveRecord> FindDrive(Core& machine, int number) {
    if (number < 0) return std::nullopt;
    for (const DriveRecord& d : Drives(machine)) {
        if (d.number == number) return d;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Answer bytes.
void Put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint64_t value) {
    // Stores the low four bytes least significant first and drops any byte past the buffer's end,
    // so a write two bytes before the end keeps only the two low bytes.
    for (std::size_t i = 0; i < 4 && at + i < out.size(); ++i) {
        out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

void Put64(std::vector<std::uint8_t>& out, std::size_t at, std::uint64_t value) {
    // Low half first: 0x100000002 becomes 02 00 00 00 01 00 00 00.
    Put32(out, at, value & 0xFFFFFFFFu);
    Put32(out, at + 4, value >> 32);
}

os::Status Fail(Core&, std::uint32_t error) {
    return os::Status(static_cast<long>(error));
}

// Copies an answer into the caller's buffer; ERROR_INSUFFICIENT_BUFFER when it is too small for
// the fixed part.
os::Status Answer(Core& machine, const std::vector<std::uint8_t>& answer, std::size_t fixedPart,
                  std::vector<std::uint8_t>* out, std::uint32_t* returned) {
    // On failure neither the buffer nor *returned is written.
    if (out == nullptr || out->size() < fixedPart) return Fail(machine, kErrorInsufficientBuffer);
    // A larger buffer receives only the answer's bytes. A buffer at least as big as the fixed part
    // but smaller than the answer gets a cut copy and a count equal to its own size.
    const std::size_t n = std::min(answer.size(), out->size());
    std::copy(answer.begin(), answer.begin() + static_cast<std::ptrdiff_t>(n), out->begin());
    *returned = static_cast<std::uint32_t>(n);
    return os::Status();
}

os::Status IdentifyAnswer(Core& machine, const DriveRecord& drive,
                          const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>* out,
                          std::uint32_t* returned) {
    // Needs the drive's identify flag, then an input at least as long as the send-command input
    // whose command register holds the IDENTIFY DEVICE opcode.
    if (!drive.identify) return Fail(machine, static_cast<std::uint32_t>(os::kErrorNotSupported));
    if (in.size() < rq::kSendCmdInSize || in[rq::kSendCmdInCommandReg] != rq::kAtaIdentifyDevice) {
        return Fail(machine, static_cast<std::uint32_t>(os::kErrorInvalidParameter));
    }
    std::vector<std::uint8_t> answer(rq::kSendCmdOutData + rq::kIdentifyBytes, 0);
    Put32(answer, rq::kSendCmdOutBufferSize, rq::kIdentifyBytes);  // DRIVERSTATUS stays zero
    // Word i goes to data bytes 2i and 2i+1, low byte first, so word 27 starts at byte 54 of the
    // data; words the record lacks stay zero.
    for (std::size_t i = 0; i < drive.words.size(); ++i) {
        answer[rq::kSendCmdOutData + 2 * i] = static_cast<std::uint8_t>(drive.words[i] & 0xFF);
        answer[rq::kSendCmdOutData + 2 * i + 1] = static_cast<std::uint8_t>(drive.words[i] >> 8);
    }
    // The whole answer is the fixed part here, so a buffer even one byte short fails.
    return Answer(machine, answer, answer.size(), out, returned);
}

os::Status VersionAnswer(Core& machine, const DriveRecord& drive, std::vector<std::uint8_t>* out,
                         std::uint32_t* returned) {
    if (!drive.smart) return Fail(machine, static_cast<std::uint32_t>(os::kErrorNotSupported));
    std::vector<std::uint8_t> answer(rq::kGetVersionSize, 0);
    // Version and revision are reported as 1, and the capabilities claim ATA identify, ATAPI
    // identify and SMART commands.
    answer[rq::kGetVersionVersion] = 1;
    answer[rq::kGetVersionRevision] = 1;
    // One bit per drive number modulo 4: drive 5 sets bit 1, giving 0x02.
    answer[rq::kGetVersionIdeDeviceMap] = static_cast<std::uint8_t>(1u << (drive.number & 3));
    Put32(answer, rq::kGetVersionCapabilities,
          rq::kCapAtaIdCmd | rq::kCapAtapiIdCmd | rq::kCapSmartCmd);
    return Answer(machine, answer, answer.size(), out, returned);
}

os::Status DescriptorAnswer(Core& machine, const DriveRecord& drive, std::vector<std::uint8_t>* out,
                            std::uint32_t* returned) {
    if (!drive.descriptor) return Fail(machine, kErrorInvalidFunction);
    // The header, then the NUL-terminated texts.
    std::vector<std::uint8_t> answer(rq::kDescriptorHeaderSize, 0);
    // Each text is appended with its NUL, and the lambda returns its offset from the start of the
    // descriptor.
    auto addText = [&answer](const std::string& value) {
        const std::size_t at = answer.size();
        answer.insert(answer.end(), value.begin(), value.end());
        answer.push_back(0);
        return at;
    };
    // With a header of H bytes, product "ABC" and no serial, the vendor lands at H, the product at
    // H+1, the revision at H+5, and the size becomes H+9.
    const std::size_t vendor = addText("");
    const std::size_t product = addText(drive.productId);
    const std::size_t revision = addText("1.0");
    // A serial offset of 0 is left when the record has no descriptor serial.
    const std::size_t serial = drive.descriptorSerial ? addText(*drive.descriptorSerial) : 0;
    // The version field holds the header size and the size field the full length, texts included.
    Put32(answer, rq::kDescriptorVersion, rq::kDescriptorHeaderSize);
    Put32(answer, rq::kDescriptorSize, answer.size());
    Put32(answer, rq::kDescriptorVendorIdOffset, vendor);
    Put32(answer, rq::kDescriptorProductIdOffset, product);
    Put32(answer, rq::kDescriptorProductRevisionOffset, revision);
    Put32(answer, rq::kDescriptorSerialNumberOffset, serial);
    Put32(answer, rq::kDescriptorBusType, rq::kBusTypeSata);
    // Only the header counts as the fixed part, so a header-sized buffer succeeds with a cut
    // answer whose size field tells the caller the full length.
    return Answer(machine, answer, rq::kDescriptorHeaderSize, out, returned);
}

os::Status GeometryAnswer(Core& machine, const DriveRecord& drive, std::vector<std::uint8_t>* out,
                          std::uint32_t* returned) {
    if (!drive.geometry) return Fail(machine, kErrorInvalidFunction);
    std::vector<std::uint8_t> answer(rq::kGeometrySize, 0);
    const auto size = static_cast<std::uint64_t>(drive.diskSize);
    // Cylinders are whole 255-head, 63-sector, 512-byte cylinders with the rest dropped:
    // 500107862016 bytes give 60801.
    Put64(answer, rq::kGeometryCylinders, size / (255ull * 63 * 512));
    Put32(answer, rq::kGeometryMediaType, rq::kFixedMedia);
    Put32(answer, rq::kGeometryTracksPerCylinder, 255);
    Put32(answer, rq::kGeometrySectorsPerTrack, 63);
    Put32(answer, rq::kGeometryBytesPerSector, 512);
    // The disk size stays exact rather than cylinders times the cylinder size.
    Put64(answer, rq::kGeometryDiskSize, size);
    return Answer(machine, answer, answer.size(), out, returned);
}

os::Status DeviceNumberAnswer(Core& machine, std::uint32_t deviceType, std::uint32_t number,
                              std::uint32_t partition, std::vector<std::uint8_t>* out,
                              std::uint32_t* returned) {
    // Every field is written into a zeroed record, and the whole record must fit the caller's
    // buffer.
    std::vector<std::uint8_t> answer(rq::kDeviceNumberSize, 0);
    Put32(answer, rq::kDeviceNumberDeviceType, deviceType);
    Put32(answer, rq::kDeviceNumberNumber, number);
    Put32(answer, rq::kDeviceNumberPartition, partition);
    return Answer(machine, answer, answer.size(), out, returned);
}

// A volume's entry in "volumes", or nullptr.
const VolumeRecord* VolumeEntry(const Core& machine, char letter) {
    const auto& volumes = machine.Described().volumes;
    // The description's volumes are looked up under a one-character key such as "C".
    const auto it = volumes.find(std::string(1, letter));
    return it == volumes.end() ? nullptr : &it->second;
}

os::Status OpenDevice(Core& machine, const std::string& path, std::uint32_t access) {
    const os::Status missing(os::kErrorFileNotFound);
    // A drive opens when its record exists and allows opening. Write access is refused only for a
    // record that does not allow writing, and other access bits are not checked.
    if (const int number = DriveNumber(path); number >= 0) {
        const std::optional<DriveRecord> drive = FindDrive(machine, number);
        if (!drive || !drive->opens) return missing;
        if (!drive->opensForWrite && (access & os::kGenericWrite) != 0)
            return os::Status(os::kErrorAccessDenied);
        return os::Status();
    }
    if (const char letter = VolumeLetter(path); letter != 0) {
        const VolumeRecord* volume = VolumeEntry(machine, letter);
        // A volume needs its letter's bit in logicalDrives. Without an entry in volumes that bit
        // alone decides, and an entry can still refuse.
        const bool opens = ((machine.logicalDrives >> (letter - 'A')) & 1u) &&
                           (volume == nullptr || volume->opens);
        return opens ? os::Status() : missing;
    }
    return missing;
}

// A request answered as recorded.
os::Status RawReply(Core& machine, const RawAnswers& answers, std::uint32_t code,
                    std::vector<std::uint8_t>* out, std::uint32_t* returned) {
    auto it = answers.find(code);
    // A code absent from the recorded answers fails as an invalid function.
    if (it == answers.end()) return Fail(machine, kErrorInvalidFunction);
    const RawAnswer& answer = it->second;
    const std::size_t room = out ? out->size() : 0;
    // Bytes and count are delivered even when a recorded error is returned. The count is the
    // recorded one cut to the buffer, so a recorded count of 40 with 20 data bytes and a 100-byte
    // buffer reports 40.
    const std::size_t n = std::min(answer.data.size(), room);
    if (n > 0)
        std::copy(answer.data.begin(), answer.data.begin() + static_cast<std::ptrdiff_t>(n),
                  out->begin());
    *returned = static_cast<std::uint32_t>(std::min<std::size_t>(answer.returned, room));
    if (answer.error) return Fail(machine, *answer.error);
    return os::Status();
}

os::Status ControlDevice(Core& machine, const std::string& path, std::uint32_t code,
                         const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>* out,
                         std::uint32_t* returned) {
    if (const int number = DriveNumber(path); number >= 0) {
        const std::optional<DriveRecord> drive = FindDrive(machine, number);
        // A path naming a drive number with no record fails as an invalid handle.
        if (!drive) return Fail(machine, static_cast<std::uint32_t>(os::kErrorInvalidHandle));
        // Recorded answers take precedence over every built answer for this drive, the device
        // number included.
        if (drive->answers) return RawReply(machine, *drive->answers, code, out, returned);
        switch (code) {
            case os::kSmartRcvDriveData:
                return IdentifyAnswer(machine, *drive, in, out, returned);
            case os::kSmartGetVersion:
                return VersionAnswer(machine, *drive, out, returned);
            case os::kIoctlStorageQueryProperty:
                return DescriptorAnswer(machine, *drive, out, returned);
            case os::kIoctlDiskGetDriveGeometryEx:
                return GeometryAnswer(machine, *drive, out, returned);
            case os::kIoctlStorageGetDeviceNumber:
                // A physical drive reports the disk device type, its path's number and partition
                // 0.
                return DeviceNumberAnswer(machine, os::kFileDeviceDisk,
                                          static_cast<std::uint32_t>(number), 0, out, returned);
            default:
                return Fail(machine, static_cast<std::uint32_t>(os::kErrorNotSupported));
        }
    }
    if (const char letter = VolumeLetter(path); letter != 0) {
        const VolumeRecord* volume = VolumeEntry(machine, letter);
        if (volume != nullptr && volume->answers)
            return RawReply(machine, *volume->answers, code, out, returned);
        // Volumes answer only the device-number request and only when they have an entry, though a
        // volume without one can still open.
        if (code != os::kIoctlStorageGetDeviceNumber || volume == nullptr) {
            return Fail(machine, kErrorInvalidFunction);
        }
        std::vector<std::uint8_t> answer(rq::kDeviceNumberSize, 0);
        Put32(answer, rq::kDeviceNumberDeviceType, volume->deviceType);
        Put32(answer, rq::kDeviceNumberNumber, volume->disk);
        Put32(answer, rq::kDeviceNumberPartition, volume->partition);
        // "answerBytes": a driver that reports fewer bytes than the whole record.
        answer.resize(std::min<std::size_t>(answer.size(), volume->answerBytes));
        return Answer(machine, answer, answer.size(), out, returned);
    }
    // A path that is neither a drive nor a volume fails as an invalid handle.
    return Fail(machine, static_cast<std::uint32_t>(os::kErrorInvalidHandle));
}

}  // namespace

void RegisterDiskModels(ModelRegistry& models) {
    // These two functions become the device model that the simulated Devices consults for every
    // open and request.
    models.SetDevices(DeviceModel{OpenDevice, ControlDevice});
}

}  // namespace sim
