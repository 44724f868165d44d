/*
 * Identifies the physical drives 0 to 49 in two passes and fills the disk state. The descriptor
 * pass opens each drive read-only, asks for its storage device descriptor and its geometry, and
 * decodes the product ID, the serial and the size; whether a descriptor record is kept depends on
 * the processor vendor and on whether the serial is missing. The IDENTIFY pass sends an ATA
 * IDENTIFY DEVICE request through SMART receive and decodes the serial, model, rotation rate and
 * size from the 256 words, storing a disk record while there is room. Both passes write into one
 * DriveIdentity per drive, which is found through an index array and sorted by drive number at the
 * end. The helpers that read answers return 0 for bytes past the end, so a short answer never
 * causes a read outside its buffer.
 */
#include "disks/identify.h"

#include <algorithm>

#include "common/errors.h"
#include "common/text.h"
#include "platform/windows_release.h"
#include "run/run_context.h"

namespace disks {

namespace requests = os::requests;

namespace {

// This also sizes identityOf in IdentifyDrives, so every drive number used as an index must stay
// below it.
constexpr int kPassDrives = 50;  // physical drives 0 to 49

std::string DrivePath(int number) {
    return "\\\\.\\PhysicalDrive" + std::to_string(number);
}

// IDENTIFY words used for the record.
constexpr int kSerialFirst = 10, kSerialLast = 19;
// Each word holds two characters, so the serial words give 20 characters and the model words give
// 40.
constexpr int kModelFirst = 27, kModelLast = 46;
// Words 60-61 hold the 28-bit sector count and words 100-103 the 48-bit count; word 83 says which
// one applies.
constexpr int kSectors28 = 60;
constexpr int kCommandSets = 83;
constexpr std::uint16_t kLba48Supported = 0x0400;
constexpr int kSectors48 = 100;
constexpr int kRotationRate = 217;
constexpr int kSectorLayout = 106;
constexpr std::uint16_t kLongLogicalSector = 0x1000;
constexpr int kLogicalSectorWords = 117;  // 117-118

// Appends the hexadecimal reading of source; false when a character is not a hexadecimal digit
// (blanks count as 0) or a finished byte is neither 0 nor printable.
bool ReadHexText(std::string_view source, std::string* out) {
    std::string bytes;
    unsigned current = 0;
    bool high = true;
    for (char raw : source) {
        unsigned char c = static_cast<unsigned char>(raw);
        // Blanks become '0' before the digit test, so padded fields still parse; mapping upper
        // case to lower lets A-F through.
        if (text::IsSpace(c)) c = '0';
        if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
        unsigned nibble;
        if (text::IsDigit(c)) {
            nibble = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            nibble = c - 'a' + 10;
        } else {
            return false;
        }
        // The first digit of each pair is the high nibble. "4142" reads as 0x41 0x42, which is
        // "AB". "  41" reads as "0041", and its leading 0 byte later cuts the text to empty.
        if (high) {
            current = nibble << 4;
            high = false;
            continue;
        }
        current |= nibble;
        high = true;
        // A 0 byte is allowed here so that padding passes; the text is cut at the first one
        // afterwards.
        if (current != 0 && !text::IsPrintable(static_cast<unsigned char>(current))) return false;
        bytes += static_cast<char>(current);
    }
    // A 0 byte ends the text; a pending half byte is dropped.
    *out = bytes.substr(0, bytes.find('\0'));
    return true;
}

// Trims both ends; a value that is all blanks gives empty text.
std::string StripBlanks(std::string_view value) {
    std::size_t begin = 0, end = value.size();
    while (begin < end && text::IsSpace(static_cast<unsigned char>(value[begin]))) ++begin;
    while (end > begin && text::IsSpace(static_cast<unsigned char>(value[end - 1]))) --end;
    return std::string(value.substr(begin, end - begin));
}

// The NUL-terminated text at offset within bytes; empty when the offset lies outside them.
std::string_view TextAt(std::string_view bytes, std::uint64_t offset) {
    if (offset >= bytes.size()) return {};
    std::string_view rest = bytes.substr(static_cast<std::size_t>(offset));
    return rest.substr(0, rest.find('\0'));
}

// The bytes a driver returned: the first `returned` bytes of the answer buffer.
std::string_view Returned(const std::vector<std::uint8_t>& answer, std::uint32_t returned) {
    // The count is capped at the vector's size, so a driver count larger than the buffer still
    // yields a view inside it.
    const std::size_t size = std::min<std::size_t>(answer.size(), returned);
    return {reinterpret_cast<const char*>(answer.data()), size};
}

}  // namespace

// Bytes 01 02 03 04 give 0x04030201. Positions past the end add nothing, so a 2-byte tail reads as
// the low half only.
std::uint32_t ReadLe32(std::string_view bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        if (offset + i < bytes.size()) {
            value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset + i]))
                     << (8 * i);
        }
    }
    return value;
}

std::uint64_t ReadLe64(std::string_view bytes, std::size_t offset) {
    // The low dword is at offset and the high dword at offset + 4.
    return ReadLe32(bytes, offset) |
           (static_cast<std::uint64_t>(ReadLe32(bytes, offset + 4)) << 32);
}

std::vector<std::uint8_t> BuildIdentifyRequest(int driveNumber) {
    // SENDCMDINPARAMS: cBufferSize (4), IDEREGS (8), bDriveNumber, 3 reserved, 4 reserved
    // dwords, bBuffer[1].
    std::vector<std::uint8_t> request(requests::kSendCmdInSize, 0);
    // cBufferSize is written little-endian into the first 4 bytes.
    const std::uint32_t bufferSize = requests::kIdentifyBytes;
    for (std::size_t i = 0; i < 4; ++i)
        request[i] = static_cast<std::uint8_t>(bufferSize >> (8 * i));
    request[requests::kSendCmdInSectorCountReg] = 1;
    request[requests::kSendCmdInSectorNumberReg] = 1;
    // 0xA0 sets the two always-one bits of the ATA device/head register, and bit 4 picks device 1
    // for odd numbers. Drive 3 gives 0xB0; drive 2 gives 0xA0.
    request[requests::kSendCmdInDriveHeadReg] =
        static_cast<std::uint8_t>(0xA0 | ((driveNumber & 1) << 4));
    request[requests::kSendCmdInCommandReg] = requests::kAtaIdentifyDevice;
    request[requests::kSendCmdInDriveNumber] = static_cast<std::uint8_t>(driveNumber);
    return request;
}

IdentifyWords IdentifyWordsFromAnswer(const std::vector<std::uint8_t>& answer) {
    IdentifyWords words{};
    for (std::size_t w = 0; w < words.size(); ++w) {
        // Word w comes from bytes kSendCmdOutData + 2w (low) and + 1 (high), so word 0 is built
        // from the first two data bytes.
        const std::size_t low = requests::kSendCmdOutData + 2 * w;
        const unsigned lo = low < answer.size() ? answer[low] : 0;
        const unsigned hi = low + 1 < answer.size() ? answer[low + 1] : 0;
        words[w] = static_cast<std::uint16_t>(lo | (hi << 8));
    }
    return words;
}

std::string ExtractAtaString(const IdentifyWords& words, int first, int last) {
    // The range is clamped to 0..255, so any first and last are accepted, and an inverted range
    // gives empty text.
    if (first < 0) first = 0;
    if (last > static_cast<int>(words.size()) - 1) last = static_cast<int>(words.size()) - 1;
    if (first > last) return {};
    std::string chars;
    chars.reserve(2 * static_cast<std::size_t>(last - first + 1));
    for (int w = first; w <= last; ++w) {
        // ATA stores the first character of each pair in the high byte, so word 0x4142 gives "AB".
        for (unsigned shift : {8u, 0u}) {
            const unsigned c = (words[static_cast<std::size_t>(w)] >> shift) & 0xFFu;
            chars += c >= 128 ? '\0' : static_cast<char>(c);
        }
    }
    // Strip trailing whitespace back to the first character that is not whitespace (a NUL stops
    // the walk); the first position always stays.
    std::size_t end = chars.size();
    while (end > 1 && text::IsSpace(static_cast<unsigned char>(chars[end - 1]))) --end;
    // The words "AB", "C ", "  " give "ABC   ", which is trimmed to "ABC".
    chars.resize(end);
    return chars.substr(0, chars.find('\0'));
}

std::string DecodeDescriptorString(std::string_view descriptor, std::int64_t offset) {
    // An offset of 0 marks an absent field in the descriptor; a negative one comes from the signed
    // read in DescribeDrive.
    if (offset <= 0) return {};
    const std::string_view source = TextAt(descriptor, static_cast<std::uint64_t>(offset));
    std::string result;
    // The hexadecimal reading is tried first, so a serial stored as digits, such as "4142", comes
    // out as "AB". Only when that fails is the raw text used, and then only if every character is
    // printable.
    if (!ReadHexText(source, &result)) {
        bool printable = true;
        for (char c : source)
            printable = printable && text::IsPrintable(static_cast<unsigned char>(c));
        result = printable ? std::string(source) : std::string();
    }
    return StripBlanks(result);
}

std::optional<std::int64_t> CapacityNumber(std::int64_t bytes) {
    // The number does not carry its unit. 1,073,741,824 bytes give 1024 (MiB), while 1025 MiB give
    // 1 (GiB). 500,107,862,016 bytes are 476,940 MiB, which is past 1024, so the result is 465
    // (GiB).
    if (bytes <= 1024 || bytes / 1024 <= 1024) return std::nullopt;
    const std::int64_t mebibytes = bytes / (std::int64_t{1} << 20);
    if (mebibytes <= 1024) return mebibytes;
    return bytes / (std::int64_t{1} << 30);
}

std::string CapacityText(std::int64_t bytes) {
    const std::optional<std::int64_t> number = CapacityNumber(bytes);
    return number ? text::Decimal(*number) : std::string();
}

run::DiskRecord DiskRecordFromIdentify(const IdentifyWords& words, int driveNumber) {
    run::DiskRecord record;
    record.driveNumber = driveNumber;
    text::CopyToField(record.serial, ExtractAtaString(words, kSerialFirst, kSerialLast),
                      run::kSerialWidth);
    text::CopyToField(record.model, ExtractAtaString(words, kModelFirst, kModelLast),
                      run::kModelWidth);
    // SsdCount in IdentifyDrives counts the records whose text is "1".
    record.ssdText = (words[kRotationRate] & 0xFFu) == 1 ? "1" : "0";
    // One byte count feeds both fields: 500,107,862,016 gives the size text "500107862016" and the
    // capacity text "465".
    const std::int64_t bytes = IdentifiedBytes(words);
    text::CopyToField(record.sizeBytesText, text::Decimal(bytes), run::kSizeBytesWidth);
    text::CopyToField(record.capacityText, CapacityText(bytes), run::kCapacityWidth);
    return record;
}

std::uint64_t LogicalSectorBytes(const IdentifyWords& words) {
    // Word 106 is valid when its bits 15:14 read 01b; bit 12 says that the logical sector is
    // longer than 256 words, and words 117-118 then give its length in words.
    const std::uint16_t layout = words[kSectorLayout];
    // For example, layout 0x5000 passes both tests. Words 117-118 of 0x0800 and 0 then give 2048
    // words, which is 4096 bytes.
    if ((layout & 0xC000u) != 0x4000u || (layout & kLongLogicalSector) == 0) return 512;
    const std::uint32_t lengthWords =
        words[kLogicalSectorWords] |
        (static_cast<std::uint32_t>(words[kLogicalSectorWords + 1]) << 16);
    // A length shorter than the 256 words that bit 12 promises is no length at all.
    return lengthWords > 256 ? std::uint64_t{lengthWords} * 2 : 512;
}

std::int64_t IdentifiedBytes(const IdentifyWords& words) {
    std::uint64_t sectors;
    if (words[kCommandSets] & kLba48Supported) {
        sectors = 0;
        // The loop runs from word 103 down to word 100, so word 100 is the lowest part. Words 100
        // = 0x6030 and 101 = 0x3A38 give 976,773,168 sectors, times 512 = 500,107,862,016 bytes.
        for (int i = 3; i >= 0; --i) sectors = (sectors << 16) | words[kSectors48 + i];
    } else {
        // Word 60 is the low half and word 61 the high half.
        sectors = words[kSectors28] | (static_cast<std::uint64_t>(words[kSectors28 + 1]) << 16);
    }
    // A count of 2^54 sectors or more cannot be a real drive; the byte count wraps as the
    // signed 64-bit product it is defined to be.
    return static_cast<std::int64_t>(sectors * LogicalSectorBytes(words));
}

// Vendor 1 keeps a drive unless its serial is missing, vendor 2 keeps every drive, and any other
// value keeps none.
bool KeepDescriptor(int cpuVendor, bool lacksSerial) {
    if (cpuVendor == 1) return !lacksSerial;
    return cpuVendor == 2;
}

namespace {

// The descriptor pass over one drive: true with the record when the drive is kept. *identity
// receives what the drive told of itself (opened: it opened at all).
bool DescribeDrive(run::RunContext& ctx, int number, int cpuVendor, run::DescriptorRecord* record,
                   run::DriveIdentity* identity, bool* opened) {
    os::Devices& devices = ctx.os.devices;
    os::DeviceHandle drive = 0;
    *opened = static_cast<bool>(devices.OpenDevice(
        DrivePath(number), os::kGenericRead, os::kFileShareRead | os::kFileShareWrite, &drive));
    // A drive that does not open gets no entry from this pass.
    if (!*opened) return false;

    std::vector<std::uint8_t> descriptor(requests::kLargeAnswerSize, 0);
    std::uint32_t returned = 0;
    // An all-zero STORAGE_PROPERTY_QUERY asks for StorageDeviceProperty with
    // PropertyStandardQuery, which is the device descriptor.
    const std::vector<std::uint8_t> query(requests::kPropertyQuerySize, 0);
    if (!devices.IoControl(drive, os::kIoctlStorageQueryProperty, query, &descriptor, &returned)) {
        devices.CloseDevice(drive);
        return false;
    }
    // Only the bytes the driver reported are decoded, so an offset that points past them reads as
    // empty text.
    const std::string_view bytes = Returned(descriptor, returned);
    // The offsets are unsigned 32-bit fields; one that reads as negative is treated as absent.
    const std::int64_t productOffset =
        static_cast<std::int32_t>(ReadLe32(bytes, requests::kDescriptorProductIdOffset));
    text::CopyToField(record->productId, DecodeDescriptorString(bytes, productOffset),
                      run::kProductIdWidth);
    const std::uint32_t serialOffset = ReadLe32(bytes, requests::kDescriptorSerialNumberOffset);
    // Only a named offset whose text is empty counts as lacking; offset 0 does not. An offset past
    // the returned bytes does count as lacking.
    const bool lacksSerial = serialOffset != 0 && TextAt(bytes, serialOffset).empty();
    identity->descriptorSerial =
        serialOffset == 0 ? std::string() : DecodeDescriptorString(bytes, serialOffset);
    identity->model = record->productId;

    std::vector<std::uint8_t> geometry(requests::kLargeAnswerSize, 0);
    if (!devices.IoControl(drive, os::kIoctlDiskGetDriveGeometryEx, {}, &geometry, &returned)) {
        devices.CloseDevice(drive);
        return false;
    }
    devices.CloseDevice(drive);
    // The geometry is read across the whole zero-filled buffer, so fields the driver did not write
    // read as 0.
    const std::string_view geometryBytes(reinterpret_cast<const char*>(geometry.data()),
                                         geometry.size());
    const auto diskSize =
        static_cast<std::int64_t>(ReadLe64(geometryBytes, requests::kGeometryDiskSize));
    text::CopyToField(record->capacityText, CapacityText(diskSize), run::kCapacityWidth);
    identity->sizeBytes = diskSize;
    return KeepDescriptor(cpuVendor, lacksSerial);
}

}  // namespace

bool IdentifyDrive(run::RunContext& ctx, int number, IdentifyWords* words) {
    os::Devices& devices = ctx.os.devices;
    os::DeviceHandle drive = 0;
    if (!devices.OpenDevice(DrivePath(number), os::kGenericRead | os::kGenericWrite,
                            os::kFileShareRead | os::kFileShareWrite | os::kFileShareDelete,
                            &drive))
        return false;
    // The buffer is zero-filled, so any words the driver leaves unwritten read as 0.
    std::vector<std::uint8_t> answer(requests::kIdentifyAnswerSize, 0);
    std::uint32_t returned = 0;
    const os::Status answered = devices.IoControl(drive, os::kSmartRcvDriveData,
                                                  BuildIdentifyRequest(number), &answer, &returned);
    if (answered) {
        *words = IdentifyWordsFromAnswer(answer);
    } else {
        // A drive that speaks SMART but refuses IDENTIFY has no data to fill a record with, so
        // it gets none either way; the version request only tells the log which case it was.
        std::vector<std::uint8_t> version(requests::kGetVersionSize, 0);
        const os::Status smart =
            devices.IoControl(drive, os::kSmartGetVersion, {}, &version, &returned);
        ctx.log.Write(DrivePath(number) + ": IDENTIFY refused (" + ErrorText(answered.Code()) +
                      ")" + (smart ? " (SMART version answered)" : ""));
    }
    devices.CloseDevice(drive);
    // On a refusal *words is left as it was.
    return static_cast<bool>(answered);
}

bool ReportsRotationRate(const IdentifyWords& words) {
    // Both bounds are inclusive: 7200 rpm (0x1C20) counts, while 0, 1 and 0xFFFF do not.
    return words[kRotationRate] >= 0x0401 && words[kRotationRate] <= 0xFFFE;
}

std::uint16_t RotationRateWord(const IdentifyWords& words) {
    return words[kRotationRate];
}

void IdentifyDrives(run::RunContext& ctx) {
    run::DiskState& state = ctx.disks;
    // Only DescriptorCount is reset here; DiskCount and SsdCount are left to the caller.
    state.DescriptorCount = 0;
    const int cpuVendor = platform::GetCpuVendor(ctx);

    // Every drive that opens, with what it tells of itself, in drive-number order.
    state.Drives.clear();
    // Maps a drive number to its index in Drives, with -1 meaning none yet. An index is stored
    // rather than a reference because push_back can move the elements.
    std::array<int, kPassDrives> identityOf{};
    identityOf.fill(-1);
    const auto identity = [&](int n) -> run::DriveIdentity& {
        if (identityOf[static_cast<std::size_t>(n)] < 0) {
            identityOf[static_cast<std::size_t>(n)] = static_cast<int>(state.Drives.size());
            run::DriveIdentity fresh;
            fresh.driveNumber = n;
            state.Drives.push_back(fresh);
        }
        return state.Drives[static_cast<std::size_t>(identityOf[static_cast<std::size_t>(n)])];
    };

    for (int n = 0; n < kPassDrives; ++n) {
        run::DescriptorRecord record;
        record.driveNumber = n;
        run::DriveIdentity told;
        told.driveNumber = n;
        bool opened = false;
        const bool kept = DescribeDrive(ctx, n, cpuVendor, &record, &told, &opened);
        // A drive that opened but failed a later request still replaces its entry with what was
        // read before the failure, for example a model with no size.
        if (opened) identity(n) = told;
        // Kept records beyond kMaxDisks are dropped without a log line.
        if (!kept || state.DescriptorCount >= run::kMaxDisks) continue;
        state.DescriptorTable[static_cast<std::size_t>(state.DescriptorCount++)] = record;
    }

    // A drive that did not open in the first pass but answers here gets a fresh entry, appended
    // after the others.
    for (int n = 0; n < kPassDrives; ++n) {
        IdentifyWords words{};
        if (!IdentifyDrive(ctx, n, &words)) continue;
        // The IDENTIFY model and size replace the descriptor values; descriptorSerial stays as it
        // was.
        run::DriveIdentity& drive = identity(n);
        drive.identified = true;
        drive.identifySerial = ExtractAtaString(words, kSerialFirst, kSerialLast);
        drive.model = ExtractAtaString(words, kModelFirst, kModelLast);
        drive.reportsRotation = ReportsRotationRate(words);
        drive.sizeBytes = IdentifiedBytes(words);
        // The identity is updated even when the table is full; only the disk record is dropped.
        if (state.DiskCount >= run::kMaxDisks) continue;
        run::DiskRecord record = DiskRecordFromIdentify(words, n);
        if (record.ssdText == "1") ++state.SsdCount;
        ctx.log.Write(DrivePath(n) + ": model \"" + record.model + "\", " + record.sizeBytesText +
                      " bytes, ssd " + record.ssdText);
        state.DiskTable[static_cast<std::size_t>(state.DiskCount++)] = std::move(record);
    }
    // Needed because the entries added in the second pass come after the first pass's entries.
    // After this, the indices in identityOf are stale but are no longer used.
    std::sort(state.Drives.begin(), state.Drives.end(),
              [](const run::DriveIdentity& a, const run::DriveIdentity& b) {
                  return a.driveNumber < b.driveNumber;
              });
    ctx.log.Write("drive identification: " + std::to_string(state.DiskCount) + " disks (" +
                  std::to_string(state.SsdCount) + " SSD), " +
                  std::to_string(state.DescriptorCount) + " descriptors kept (processor vendor " +
                  std::to_string(cpuVendor) + ")");
}

}  // namespace disks
