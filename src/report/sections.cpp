/*
 * Renders the disk and IRST parts of the report from the inventory, one indexed element per field.
 * WriteDiskSections first fills each IRST disk record's drive-letter field, so WriteIrstSections
 * must run after it to print those letters. SplitCapacity writes its unit into doc.unit, and the
 * element written right after reads that unit back, so each capacity and unit pair must stay
 * adjacent.
 */
#include "report/sections.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/text.h"
#include "irst/rstcli_report.h"
#include "report/report_text.h"
#include "run/run_context.h"

namespace report {

namespace {

// Each identified disk and the IRST record at the same index describe the same disk: the IRST
// serial occurs in the disk's serial and the sizes agree.
bool TablesLineUp(const run::Inventory& inventory) {
    const auto& disks = inventory.disks;
    for (int j = 0; j < disks.DiskCount; ++j) {
        const run::DiskRecord& disk = disks.DiskTable[j];
        const run::RstDiskRecord& rst = inventory.rst.RstDiskTable[j];
        // An empty IRST serial is found at position 0 of any disk serial, so for such a pair only
        // the size comparison can fail.
        if (disk.serial.find(rst.serial) == std::string::npos) return false;
        // Sizes compare as whole texts, so "500107862016" matches only the same digits; the
        // fallback below uses irst::IsPrintedSizeOf instead.
        if (!text::EqualsNoCase(disk.sizeBytesText, rst.sizeText)) return false;
    }
    return true;
}

// Hands each IRST disk record the drive letters of its identified disk. When the two tables line
// up pair by pair, the pairs are those of the same index. Otherwise each IRST record takes the
// first identified disk not taken yet whose serial contains the IRST serial (without regard to
// letter case) and whose size matches; a record without a serial takes none. So a disk that IRST
// does not list (a USB drive, an NVMe drive on the processor's lanes) no longer keeps every IRST
// disk from its letters.
void GiveDriveLettersToIrstDisks(run::Log& log, run::Inventory& inventory) {
    const auto& disks = inventory.disks;
    auto& rst = inventory.rst;
    // Counts are clamped to the tables' sizes, so a negative or oversized count cannot index past
    // the arrays.
    const int diskCount = std::clamp(disks.DiskCount, 0, run::kMaxDisks);
    const int rstCount = std::clamp(rst.RstDiskCount, 0, run::kMaxRstDisks);
    // The IRST record's field holds 25 characters: thirteen letters with their commas.
    auto give = [&](int r, int d) {
        text::CopyToField(rst.RstDiskTable[r].driveLettersText,
                          DriveLetterList(inventory, disks.DiskTable[d].driveNumber),
                          run::kDriveLettersWidth);
    };
    // On this path each identified disk gives its letters to the IRST record at its own index, and
    // no match summary is logged.
    if (TablesLineUp(inventory)) {
        for (int i = 0; i < diskCount; ++i) give(i, i);
        return;
    }

    // Serials are upper-cased once per disk; the IRST serial is upper-cased the same way, so the
    // search ignores letter case.
    std::array<std::string, run::kMaxDisks> serials;
    for (int d = 0; d < diskCount; ++d) serials[d] = text::Upper(disks.DiskTable[d].serial);
    // Marks disks already given away: if two IRST records both fit disk 0, the first takes it and
    // the second must find another disk.
    std::array<bool, run::kMaxDisks> taken{};
    std::string summary;
    for (int r = 0; r < rstCount; ++r) {
        const run::RstDiskRecord& record = rst.RstDiskTable[r];
        // An empty serial would be found in every disk serial, so such a record is skipped and its
        // letter field is left as it was.
        if (record.serial.empty()) continue;
        const std::string serial = text::Upper(record.serial);
        for (int d = 0; d < diskCount; ++d) {
            if (taken[d] || serials[d].find(serial) == std::string::npos ||
                !irst::IsPrintedSizeOf(disks.DiskTable[d].sizeBytesText, record)) {
                continue;
            }
            taken[d] = true;
            give(r, d);
            // Each match adds " r=drive" to the summary; for example, IRST record 1 matched to
            // physical drive 3 adds " 1=3".
            summary += " " + text::Decimal(r) + "=" + text::Decimal(disks.DiskTable[d].driveNumber);
            break;
        }
    }
    log.Write("IRST disks matched to physical disks (IRST disk=disk):" +
              (summary.empty() ? std::string(" none") : summary));
}

}  // namespace

// Entries with an empty letter are skipped, and only the first character of each letter is used: a
// disk with C and E gives "C,E", and a disk with none gives an empty text.
std::string DriveLetterList(const run::Inventory& inventory, int driveNumber) {
    std::string list;
    const auto& disks = inventory.disks;
    for (int k = 0; k < disks.DriveLetterCount; ++k) {
        const run::DriveLetterEntry& entry = disks.DriveLetterTable[k];
        if (entry.diskNumber != driveNumber || entry.letter.empty()) continue;
        if (!list.empty()) list += ',';
        list += entry.letter[0];
    }
    return list;
}

void WriteDiskSections(run::Log& log, run::Inventory& inventory, ReportDocument& doc) {
    const auto& disks = inventory.disks;
    doc.Element("HDD_Count", disks.DiskCount);
    GiveDriveLettersToIrstDisks(log, inventory);
    for (int i = 0; i < disks.DiskCount; ++i) {
        const run::DiskRecord& disk = disks.DiskTable[i];
        const auto firstByte = [](const std::string& s) {
            return s.empty() ? 0u : static_cast<unsigned char>(s[0]);
        };
        // A model whose first byte is 7Fh or above, or a serial whose first byte is 80h or above,
        // is written as an empty element.
        const unsigned modelFirst = firstByte(disk.model);
        doc.Element(Indexed("HDD_Model", i),
                    (modelFirst == 0 || modelFirst >= 0x7F) ? std::string() : disk.model);
        doc.Element(Indexed("HDD_BusID", i), disk.busIdText.empty() ? "-1" : disk.busIdText);
        doc.Element(Indexed("Empty", i), disk.emptyFlag);
        // For example, "500107862016" gives "500" and sets doc.unit to "GB" for HDD_Uni, and
        // GroupThousands gives "500,107,862,016" for HDD_Size.
        doc.Element(Indexed("HDD_Cap", i), SplitCapacity(disk.sizeBytesText, doc.unit));
        doc.Element(Indexed("HDD_Uni", i), doc.unit);
        doc.Element(Indexed("HDD_Size", i), GroupThousands(disk.sizeBytesText));
        doc.Element(Indexed("HDD_Avl_Size", i), GroupThousands(disk.freeText));
        doc.Element(Indexed("HDD_SSD", i),
                    (disk.ssdText == "0" || disk.ssdText == "1") ? disk.ssdText : "0");
        doc.Element(Indexed("HDD_Serial", i),
                    firstByte(disk.serial) >= 0x80 ? std::string() : disk.serial);
        doc.Flag(Indexed("HDD_OS", i), disk.osDiskFlag == 1);
        doc.Flag(Indexed("HDD_WIN", i), disk.windowsFlag == 1);
        doc.Element(Indexed("HDD_Disk", i), DriveLetterList(inventory, disk.driveNumber));
    }
}

// Prints intel_HDD_Disk from driveLettersText, which only WriteDiskSections fills; called before
// it, the letters have not been given yet.
void WriteIrstSections(const run::Inventory& inventory, int irstRelease, ReportDocument& doc) {
    const run::RstState& rst = inventory.rst;
    doc.Element("intel_IntelNvmRaid", rst.AccelerationPresent);
    doc.Element("intel_IRST", irstRelease);
    doc.Element("intel_HDD_Count", rst.RstDiskCount);
    doc.Element("intel_HDD_Migration", rst.MigrationText);
    for (int i = 0; i < rst.RstVolumeCount; ++i) {
        const run::RstVolumeRecord& volume = rst.RstVolumeTable[i];
        doc.Element(Indexed("intel_Array_Model", i), volume.name);
        doc.Element(Indexed("intel_Array_Cap", i), SplitCapacity(volume.sizeText, doc.unit));
        doc.Element(Indexed("intel_Array_Uni", i), doc.unit);
        doc.Element(Indexed("intel_Array_Size", i), GroupThousands(volume.sizeText));
    }
    for (int i = 0; i < rst.RstDiskCount; ++i) {
        const run::RstDiskRecord& disk = rst.RstDiskTable[i];
        doc.Element(Indexed("intel_HDD_Model", i), disk.model);
        doc.Element(Indexed("intel_HDD_Serial", i), disk.serial);
        doc.Element(Indexed("intel_HDD_Array", i), disk.arrayMemberText);
        doc.Element(Indexed("intel_HDD_BusID", i), disk.portText);
        doc.Element(Indexed("intel_HDD_RealID", i), disk.idText);
        doc.Element(Indexed("intel_HDD_BusPOS", i), disk.portForm);
        doc.Element(Indexed("intel_HDD_Gen", i), disk.busSpeed);
        doc.Element(Indexed("intel_Empty", i), disk.wholeDiskFree);
        doc.Element(Indexed("intel_HDD_Cap", i), SplitCapacity(disk.sizeText, doc.unit));
        doc.Element(Indexed("intel_HDD_Uni", i), doc.unit);
        doc.Element(Indexed("intel_HDD_Size", i), GroupThousands(disk.sizeText));
        // The SSD test is case-sensitive and needs a space before "SSD", while the PCIe test
        // upper-cases first, so "PCIe" counts too.
        doc.Flag(Indexed("intel_HDD_SSD", i), text::Contains(disk.diskType, " SSD"));
        doc.Flag(Indexed("intel_HDD_PCIE", i), text::Contains(text::Upper(disk.diskType), "PCIE"));
        doc.Flag(Indexed("intel_HDD_OS", i), text::EqualsNoCase(disk.systemDiskText, "yes"));
        doc.Element(Indexed("intel_HDD_Disk", i), disk.driveLettersText);
    }
}

void WriteDriveNumbers(const run::Inventory& inventory, ReportDocument& doc) {
    // A negative count writes nothing.
    const int count = std::clamp(inventory.disks.DiskCount, 0, run::kMaxDisks);
    for (int i = 0; i < count; ++i) {
        doc.Element(Indexed("HDD_Number", i), inventory.disks.DiskTable[i].driveNumber);
    }
}

}  // namespace report
