// ctest labels: irst report
// Thousands of damaged reports through the parser: under the sanitizers any read past the text or
// a field written past its width shows up as a fault; the invariants below catch the rest.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "irst/rstcli_report.h"
#include "support/test_data.h"

namespace {

// Fragments that Mutate inserts: keys cut off mid-value, section markers and separators, so the
// parser meets keys with short, odd or missing values. The "\0" entry becomes an empty
// std::string, because construction from a const char* stops at the NUL; Mutate turns that empty
// fragment into one NUL byte.
const char* const kFragments[] = {
    "ID:",
    "ID:                0-0-",
    "Type:              Di",
    "Disk Type:         PC",
    "\r\n",
    "Size:              ",
    "Free Size:         ",
    "0-0-0-",
    " ",
    "--END DEVICE INFORMATION--",
    "Model:             ",
    "Serial Number:     ",
    "\0",
    "Name:        SATA_Array_0000",
    "Size:             9",
    "Name:              VolumeWithData",
};

// Applies one to four random edits to a copy of the report.
std::string Mutate(std::string text, std::mt19937& random) {
    // Gives a uniform index in [0, bound); bound 0 yields 0 rather than a distribution whose upper
    // limit is below its lower one. For example, pick(0) on an empty text gives 0.
    auto pick = [&](std::size_t bound) {
        return bound == 0 ? std::size_t{0}
                          : std::uniform_int_distribution<std::size_t>(0, bound - 1)(random);
    };
    const int steps = 1 + static_cast<int>(pick(4));
    for (int step = 0; step < steps; ++step) {
        // The range runs up to size, so edits can also land at the very end of the text.
        const std::size_t at = pick(text.size() + 1);
        switch (pick(6)) {
            case 0:  // flip a byte to any value
                if (!text.empty()) text[pick(text.size())] = static_cast<char>(pick(256));
                break;
            case 1:  // delete a run
                // erase clamps the count to what follows at, so a run past the end only trims the
                // tail.
                text.erase(at, pick(64));
                break;
            case 2: {  // insert a key or marker fragment
                const std::string fragment(kFragments[pick(std::size(kFragments))]);
                text.insert(at, fragment.empty() ? std::string(1, '\0') : fragment);
                break;
            }
            case 3:  // cut the report
                text.resize(at);
                break;
            case 4: {  // repeat a run elsewhere
                // The start is at most size, so substr never throws, and the length is clamped to
                // what remains.
                const std::string run = text.substr(pick(text.size() + 1), pick(200));
                text.insert(pick(text.size() + 1), run);
                break;
            }
            default:  // drop a line ending
                // Erases the CR and the byte after it, usually an LF; a CR at the very end loses
                // only itself.
                if (const std::size_t cr = text.find('\r', at); cr != std::string::npos)
                    text.erase(cr, 2);
                break;
        }
    }
    return text;
}

// Checks rules that must hold whatever text was parsed: counts within range, at most one volume,
// every text field shorter than its width, a port form from 0 to 3, and a model of printable ASCII
// only.
void ExpectWellFormed(const run::RstState& rst) {
    ASSERT_GE(rst.RstDiskCount, 0);
    ASSERT_LE(rst.RstDiskCount, run::kMaxRstDisks);
    ASSERT_GE(rst.RstVolumeCount, 0);
    ASSERT_LE(rst.RstVolumeCount, 1);
    ASSERT_TRUE(rst.MigrationText == "yes" || rst.MigrationText == "no");
    for (int i = 0; i < run::kMaxRstDisks; ++i) {
        const run::RstDiskRecord& r = rst.RstDiskTable[i];
        // Slots below the count are numbered in order; every later slot keeps -1.
        ASSERT_EQ(r.index, i < rst.RstDiskCount ? i : -1);
        ASSERT_LT(r.systemDiskText.size(), run::kSystemDiskWidth);
        ASSERT_LT(r.serial.size(), run::kRstSerialWidth);
        ASSERT_LT(r.model.size(), run::kRstModelWidth);
        ASSERT_LT(r.sizeText.size(), run::kRstSizeWidth);
        ASSERT_LT(r.freeSizeText.size(), run::kRstSizeWidth);
        ASSERT_LT(r.arrayMemberText.size(), run::kArrayMemberWidth);
        ASSERT_LT(r.portText.size(), run::kPortWidth);
        ASSERT_LT(r.diskType.size(), run::kDiskTypeWidth);
        ASSERT_LT(r.busSpeed.size(), run::kBusSpeedWidth);
        ASSERT_LT(r.idText.size(), run::kIdWidth);
        ASSERT_GE(r.portForm, 0);
        ASSERT_LE(r.portForm, 3);
        for (char c : r.model) ASSERT_TRUE(c >= 0x20 && c <= 0x7E);
    }
    for (const run::RstVolumeRecord& v : rst.RstVolumeTable) {
        ASSERT_LT(v.name.size(), run::kVolumeNameWidth);
        ASSERT_LT(v.sizeText.size(), run::kVolumeSizeWidth);
    }
}

TEST(RstcliReportFuzz, DamagedReportsNeverFault) {
    const std::vector<std::pair<std::string, int>> seeds = {
        {"raid1_data_14_8.txt", 148},   {"volume_with_data_14_6.txt", 146},
        {"acceleration_14_8.txt", 148}, {"optical_between_disks_14_5.txt", 145},
        {"pcie_ssd_15_2.txt", 152},     {"full_id_15_7.txt", 157},
        {"small_units_14_8.txt", 148},  {"migration_13_6.txt", 136},
    };
    // The fixed seed makes each run repeat the same inputs. One generator runs across all files,
    // so each round's text depends on every earlier round.
    std::mt19937 random(20261211);
    for (const auto& [file, release] : seeds) {
        const std::string original = test_data::ReadRstcliReport(file);
        for (int round = 0; round < 1500; ++round) {
            const std::string text = Mutate(original, random);
            run::RstState rst;
            run::DiskState disks;
            // Each report is parsed together with a disk state of two entries, the first of which
            // is given a serial.
            disks.DiskCount = 2;
            disks.DiskTable[0].serial = "wd-wcc4n1aaaaaa";
            // A failed ASSERT inside ExpectWellFormed returns only from that helper. Wrapping the
            // call here stops the test and tags the failure with its file and round.
            ASSERT_NO_FATAL_FAILURE({
                irst::ParseReportText(text, release, rst, disks);
                ExpectWellFormed(rst);
            }) << file
               << " round " << round;
        }
    }
}

}  // namespace
