#include "irst/rstcli_report.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "common/text.h"
#include "irst/raid.h"
#include "run/run_context.h"

namespace irst {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

// Keys as rstcli prints them: padded with blanks to the value's column.
constexpr std::string_view kVolumeWithDataKey = "Name:              VolumeWithData";
constexpr std::string_view kVolumeMarker = "--VOLUME INFORMATION--";
constexpr std::string_view kNameKey = "Name:              ";
constexpr std::string_view kEndDeviceMarker = "--END DEVICE INFORMATION--";
constexpr std::string_view kVolumeSizeKey = "Size:             ";
constexpr std::string_view kIdKey = "ID:";
constexpr std::string_view kTypeKey = "Type:              ";
constexpr std::string_view kDiskTypeKey = "Disk Type:         ";
constexpr std::string_view kBusSpeedKey = "Bus Speed:         ";
constexpr std::string_view kSizeKey = "Size:              ";
constexpr std::string_view kFreeSizeKey = "Free Size:         ";
constexpr std::string_view kSystemDiskKey = "System Disk:       ";
constexpr std::string_view kUsageKey = "Usage:             ";
constexpr std::string_view kSerialKey = "Serial Number:     ";
constexpr std::string_view kModelKey = "Model:             ";
constexpr std::string_view kCacheVolumeKey = "Usage:             Cache volume";
constexpr std::string_view kAcceleratedDiskKey = "Usage:             Accelerated disk";
constexpr std::string_view kCacheVolumeNameKey = "Name:              Cache_Volume";
constexpr std::string_view kMigrationKey = "State:             Migration";
constexpr std::string_view kArrayKey = "Name:        SATA_Array_0000";

// Every key above the volume size key is padded to this width; values start right behind it.
constexpr std::size_t kKeyWidth = 19;
// The volume size value is looked for from this offset into its key, past any blanks.
constexpr std::size_t kVolumeValueOffset = 13;

// A number as rstcli prints a size: digits, a blank, a unit letter.
struct NumberValue {
    std::string text;     // bytes for G, M and T; otherwise as printed
    std::size_t unitPos;  // the unit letter's position (may be the end of the text)
    char bytesUnit = 0;   // G, M or T when text holds bytes converted from that unit; else 0
};

class Report {
  public:
    explicit Report(std::string_view text) : text_(text.substr(0, text.find('\0'))) {}

    std::size_t Size() const { return text_.size(); }
    bool Has(std::string_view key) const { return text_.find(key) != kNone; }

    // The first occurrence of key that starts at or after from and ends at or before limit.
    std::size_t Find(std::string_view key, std::size_t from, std::size_t limit = kNone) const {
        const std::size_t end = std::min(limit, text_.size());
        if (from >= end) return kNone;
        const std::size_t hit = text_.substr(from, end - from).find(key);
        return hit == kNone ? kNone : from + hit;
    }

    // Where the line holding from ends (its CR or LF); kNone when the text ends first. With a
    // limit, a line that runs on to it ends there.
    std::size_t LineEnd(std::size_t from, std::size_t limit = kNone) const {
        if (from > text_.size()) return kNone;
        const std::size_t end = std::min(limit, text_.size());
        if (from >= end) return limit == kNone ? kNone : end;
        const std::size_t hit = text_.substr(from, end - from).find_first_of("\r\n");
        if (hit != kNone) return from + hit;
        return limit == kNone ? kNone : end;
    }

    std::string_view Slice(std::size_t from, std::size_t to) const {
        return text_.substr(from, to - from);
    }

    // True when the two characters at pos begin with prefix (the end of the text compares as a
    // terminating NUL, which begins nothing).
    bool BeginsWith(std::size_t pos, std::string_view prefix) const {
        return pos <= text_.size() && text::StartsWith(text_.substr(pos, prefix.size()), prefix);
    }

    char At(std::size_t pos) const { return text_[pos]; }

    // A size value at start: the number runs to the next blank (or line end), the unit letter
    // follows that blank. digitsOnly keeps only the number's leading digits when it is not
    // converted to bytes.
    std::optional<NumberValue> ReadNumber(std::size_t start, bool digitsOnly) const {
        if (start > text_.size()) return std::nullopt;
        const std::size_t stop = text_.find_first_of(" \r\n", start);
        if (stop == kNone) return std::nullopt;
        const std::string_view number = text_.substr(start, stop - start);
        const std::size_t unitPos = stop + 1;
        const char unit = unitPos < text_.size() ? text_[unitPos] : '\0';

        std::size_t digits = 0;
        while (digits < number.size() && text::IsDigit(static_cast<unsigned char>(number[digits])))
            ++digits;
        NumberValue out{std::string(digitsOnly ? number.substr(0, digits) : number), unitPos};

        int shift = 0;
        if (unit == 'G') shift = 30;
        if (unit == 'M') shift = 20;
        if (unit == 'T') shift = 40;
        if (shift == 0) return out;

        // Converted to bytes when it fits a signed 64-bit number; a value too large to convert
        // keeps its printed text instead of wrapping round to a wrong size.
        constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
        std::int64_t value = 0;
        for (std::size_t i = 0; i < digits; ++i) {
            const int digit = number[i] - '0';
            if (value > (kMax - digit) / 10) return out;
            value = value * 10 + digit;
        }
        if (value > (kMax >> shift)) return out;
        out.text = text::Decimal(value << shift);
        out.bytesUnit = unit;
        return out;
    }

  private:
    std::string_view text_;
};

enum class BlockKind { kDisk, kPartialDisk, kNotDisk, kCutShort };

struct BlockResult {
    BlockKind kind;
    std::size_t resumeAt;  // where the next "ID:" is looked for
};

// Reads one device block that begins with the "ID:" key at id into r.
BlockResult ReadDiskBlock(const Report& report, std::size_t id, bool fullId,
                          run::RstDiskRecord& r) {
    // The block's keys lie before the next "ID:"; a value that runs past it moves that limit on.
    std::size_t limit = report.Find(kIdKey, id + kIdKey.size());
    auto moveTo = [&](std::size_t pos) {
        if (limit != kNone && pos > limit) limit = report.Find(kIdKey, pos);
        return pos;
    };
    const BlockResult cutShort{BlockKind::kCutShort, kNone};

    std::size_t pos = id + kIdKey.size();
    // The ID's value runs to the end of its line, and never into the next block.
    const std::size_t idLineEnd = report.LineEnd(pos, limit);
    if (idLineEnd == kNone) return cutShort;

    std::size_t idStart = pos;
    while (idStart < idLineEnd && static_cast<unsigned char>(report.At(idStart)) < '0') ++idStart;
    text::CopyToField(r.reportedId, text::TrimTrailingBlanks(report.Slice(idStart, idLineEnd)),
                      run::kIdWidth);
    if (fullId) {
        text::CopyToField(r.idText, report.Slice(idStart, idLineEnd), run::kIdWidth);
        pos = idLineEnd;
    } else {
        // The port is the first place of 0-a-b-c that does not begin with "0"; c is taken as it
        // is. Only the ID's own line is looked at.
        char port = 0;
        int form = 0;
        const std::size_t one = report.Find("0-", id, idLineEnd);
        if (one != kNone && report.At(one + 2) != '0') {
            port = report.At(one + 2);
            form = 1;
            pos = one + 2;
        } else if (one != kNone) {
            const std::size_t two = report.Find("0-0-", id, idLineEnd);
            const std::size_t three = report.Find("0-0-0-", id, idLineEnd);
            if (two != kNone && report.At(two + 4) != '0') {
                port = report.At(two + 4);
                form = 2;
                pos = two + 4;
            } else if (three != kNone) {
                port = report.At(three + 6);
                form = 3;
                pos = three + 6;
            }
        }
        if (form != 0) {
            text::CopyToField(r.portText, std::string_view(&port, 1), run::kPortWidth);
            r.portForm = form;
        }
    }

    const std::size_t type = report.Find(kTypeKey, pos, limit);
    if (type == kNone) {
        return limit == kNone ? cutShort : BlockResult{BlockKind::kNotDisk, limit};
    }
    if (!report.BeginsWith(type + kKeyWidth, "Di")) return {BlockKind::kNotDisk, limit};
    pos = type + kKeyWidth;

    // Every further key is looked for within the block, in this order, from where the key before
    // it was read. A key the block lacks leaves its field as reset; the next key is looked for
    // from the same place.
    bool lacking = false;
    auto find = [&](std::string_view key) {
        const std::size_t at = report.Find(key, pos, limit);
        if (at == kNone) lacking = true;
        return at;
    };
    // The end of the text value of the key at `at`; kNone when the text ends first.
    auto valueEnd = [&](std::size_t at) { return report.LineEnd(at + kKeyWidth); };

    if (const std::size_t at = find(kDiskTypeKey); at != kNone) {
        const std::size_t end = valueEnd(at);
        if (end == kNone) return cutShort;
        text::CopyToField(r.diskType, report.Slice(at + kKeyWidth, end), run::kDiskTypeWidth);
        pos = moveTo(end + 1);
    }

    if (text::StartsWith(r.diskType, "PC")) {
        if (const std::size_t at = find(kBusSpeedKey); at != kNone) {
            const std::size_t end = valueEnd(at);
            if (end == kNone) return cutShort;
            text::CopyToField(r.busSpeed, report.Slice(at + kKeyWidth, end), run::kBusSpeedWidth);
            pos = moveTo(end + 1);
        }
    }

    if (const std::size_t at = find(kSizeKey); at != kNone) {
        const std::optional<NumberValue> value = report.ReadNumber(at + kKeyWidth, false);
        if (!value) return cutShort;
        text::CopyToField(r.sizeText, value->text, run::kRstSizeWidth);
        r.sizeUnit = value->bytesUnit;
        pos = moveTo(value->unitPos);
    }

    if (const std::size_t at = find(kFreeSizeKey); at != kNone) {
        const std::optional<NumberValue> value = report.ReadNumber(at + kKeyWidth, false);
        if (!value) return cutShort;
        text::CopyToField(r.freeSizeText, value->text, run::kRstSizeWidth);
        pos = moveTo(value->unitPos);
    }
    r.wholeDiskFree = text::EqualsNoCase(r.freeSizeText, r.sizeText) ? 1 : 0;

    if (const std::size_t at = find(kSystemDiskKey); at != kNone) {
        r.systemDiskText = report.BeginsWith(at + kKeyWidth, "Tr") ? "yes" : "no";
        pos = at + kKeyWidth;
    }

    if (const std::size_t at = find(kUsageKey); at != kNone) {
        r.arrayMemberText = report.BeginsWith(at + kKeyWidth, "Ar") ? "yes" : "no";
        pos = at + kKeyWidth;
    }

    if (const std::size_t at = find(kSerialKey); at != kNone) {
        const std::size_t end = valueEnd(at);
        if (end == kNone) return cutShort;
        text::CopyToField(r.serial, report.Slice(at + kKeyWidth, end), run::kRstSerialWidth);
        r.serial = text::Upper(text::TrimTrailingBlanks(r.serial));
        pos = moveTo(end);
    }

    const std::size_t model = find(kModelKey);
    if (model == kNone) {
        // The last block of the text that stops before its model line is a report cut short:
        // nothing tells its missing lines from lines that were never written.
        if (limit == kNone) return cutShort;
    } else {
        const std::size_t end = valueEnd(model);
        if (end == kNone) return cutShort;
        std::string printable;
        for (char c : report.Slice(model + kKeyWidth, end)) {
            if (text::IsPrintable(static_cast<unsigned char>(c))) printable += c;
        }
        text::CopyToField(r.model, printable, run::kRstModelWidth);
        r.model = text::Upper(text::TrimTrailingBlanks(r.model));
        pos = end;
    }
    return {lacking ? BlockKind::kPartialDisk : BlockKind::kDisk, pos};
}

// The volume size: from a fixed offset into its key, past blanks, the number's leading digits
// (converted to bytes for G, M and T). Empty when the text ends first.
std::string ReadVolumeSize(const Report& report, std::size_t key) {
    std::size_t pos = key + kVolumeValueOffset;
    while (pos < report.Size() && report.At(pos) == ' ') ++pos;
    const std::optional<NumberValue> value = report.ReadNumber(pos, true);
    return value ? value->text : std::string();
}

// A byte count written as decimal digits; empty for any other text or one too large.
std::optional<std::uint64_t> ByteCount(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        if (!text::IsDigit(static_cast<unsigned char>(c))) return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

bool IsPrintedSizeOf(std::string_view byteText, const run::RstDiskRecord& rst) {
    int shift = 0;
    if (rst.sizeUnit == 'M') shift = 20;
    if (rst.sizeUnit == 'G') shift = 30;
    if (rst.sizeUnit == 'T') shift = 40;
    if (shift == 0) return text::EqualsNoCase(byteText, rst.sizeText);
    const std::optional<std::uint64_t> bytes = ByteCount(byteText);
    const std::optional<std::uint64_t> printed = ByteCount(rst.sizeText);
    if (!bytes || !printed) return false;
    const std::uint64_t apart = *bytes > *printed ? *bytes - *printed : *printed - *bytes;
    return apart < (std::uint64_t{1} << shift);
}

ReportParseResult ParseReportText(std::string_view text, int release, run::RstState& rst,
                                  run::DiskState& disks) {
    const Report report(text);
    ReportParseResult result;

    for (run::RstVolumeRecord& volume : rst.RstVolumeTable) volume = run::RstVolumeRecord{};
    for (run::RstDiskRecord& disk : rst.RstDiskTable) disk = run::RstDiskRecord{};
    rst.RstDiskCount = 0;
    rst.RstVolumeCount = 0;
    run::RstVolumeRecord& volume = rst.RstVolumeTable[0];

    // The volume this program creates is always reported; another volume's name is kept for
    // the array fallback below.
    const std::size_t withData = report.Find(kVolumeWithDataKey, 0);
    if (withData != kNone) {
        volume.name = std::string(kNewVolumeName);
        const std::size_t size = report.Find(kVolumeSizeKey, withData);
        if (size != kNone) {
            text::CopyToField(volume.sizeText, ReadVolumeSize(report, size), run::kVolumeSizeWidth);
        }
        rst.RstVolumeCount = 1;
    } else if (const std::size_t marker = report.Find(kVolumeMarker, 0); marker != kNone) {
        const std::size_t name = report.Find(kNameKey, marker);
        const std::size_t end = report.Find(kEndDeviceMarker, marker);
        if (name != kNone && (end == kNone || name < end)) {
            const std::size_t lineEnd = report.LineEnd(name + kKeyWidth);
            if (lineEnd != kNone) {
                text::CopyToField(volume.name, report.Slice(name + kKeyWidth, lineEnd),
                                  run::kVolumeNameWidth);
            }
        }
    }

    // Every volume name of every volume section: a section runs from its marker to the next
    // line that begins with "--".
    rst.RstVolumeNames.clear();
    for (std::size_t marker = report.Find(kVolumeMarker, 0); marker != kNone;
         marker = report.Find(kVolumeMarker, marker + kVolumeMarker.size())) {
        const std::size_t sectionEnd = report.Find("\n--", marker + kVolumeMarker.size());
        for (std::size_t name = report.Find(kNameKey, marker, sectionEnd);
             name != kNone && rst.RstVolumeNames.size() < run::kMaxRstDisks;
             name = report.Find(kNameKey, name + kKeyWidth, sectionEnd)) {
            const std::size_t lineEnd = report.LineEnd(name + kKeyWidth, sectionEnd);
            if (lineEnd == kNone) break;
            rst.RstVolumeNames.push_back(
                text::TrimTrailingBlanks(report.Slice(name + kKeyWidth, lineEnd)));
        }
    }

    const bool fullId = run::IsFullIdRelease(release);
    const std::size_t devicesEnd = report.Find(kEndDeviceMarker, 0);
    std::size_t id = devicesEnd == kNone ? kNone : report.Find(kIdKey, devicesEnd);
    while (id != kNone && rst.RstDiskCount < run::kMaxRstDisks) {
        run::RstDiskRecord& r = rst.RstDiskTable[rst.RstDiskCount];
        const BlockResult block = ReadDiskBlock(report, id, fullId, r);
        if (block.kind == BlockKind::kCutShort) {
            r = run::RstDiskRecord{};
            result.cutShort = true;
            break;
        }
        if (block.kind == BlockKind::kNotDisk) {
            // Not a disk (an optical drive, say): the next block reuses the record.
            r = run::RstDiskRecord{};
        } else {
            if (block.kind == BlockKind::kPartialDisk) ++result.incompleteBlocks;
            r.index = rst.RstDiskCount;
            ++rst.RstDiskCount;
        }
        id = report.Find(kIdKey, block.resumeAt);
    }

    rst.AccelerationPresent = report.Has(kCacheVolumeKey) || report.Has(kAcceleratedDiskKey) ||
                                      report.Has(kCacheVolumeNameKey)
                                  ? 1
                                  : 0;
    rst.MigrationText = report.Has(kMigrationKey) ? "yes" : "no";

    // The physical disk that holds an IRST system disk gets its serial upper-cased, as the
    // report prints it.
    bool systemDiskSeen = false;
    const int diskCount = std::clamp(disks.DiskCount, 0, run::kMaxDisks);
    for (int i = 0; i < rst.RstDiskCount; ++i) {
        const run::RstDiskRecord& r = rst.RstDiskTable[i];
        if (!text::EqualsNoCase(r.systemDiskText, "yes")) continue;
        systemDiskSeen = true;
        for (int j = 0; j < diskCount; ++j) {
            run::DiskRecord& d = disks.DiskTable[j];
            d.serial = text::Upper(d.serial);
            if (text::Contains(d.serial, r.serial)) break;
        }
    }

    // An existing array is reported only when no IRST disk holds the running system.
    if (rst.RstVolumeCount == 0 && !systemDiskSeen) {
        const std::size_t array = report.Find(kArrayKey, 0);
        if (array != kNone) {
            const std::size_t size = report.Find(kVolumeSizeKey, array);
            if (size != kNone) {
                text::CopyToField(volume.sizeText, ReadVolumeSize(report, size),
                                  run::kVolumeSizeWidth);
            }
            rst.RstVolumeCount = 1;
        }
    }
    return result;
}

void ParseRstcliReport(run::RunContext& ctx) {
    const ReportParseResult result =
        ParseReportText(ctx.rstcliReport, ctx.irstRelease, ctx.rst, ctx.disks);
    std::string line = "rstcli report parsed: " + text::Decimal(ctx.rst.RstDiskCount) +
                       " disk(s), " + text::Decimal(ctx.rst.RstVolumeCount) + " volume(s)";
    if (result.incompleteBlocks > 0) {
        line += ", " + text::Decimal(result.incompleteBlocks) + " disk block(s) lacking a key";
    }
    if (result.cutShort) line += ", report cut short inside a disk block";
    ctx.log.Write(line);
}

}  // namespace irst
