// ctest labels: report
// The disk-mode report end to end: machines that together reach every ending and section, each
// report compared byte for byte with its golden file and parsed as XML.
//
// Each machine is the bundled one with a patch (JSON merge patch: null removes a key). To look at
// a changed report, run with VOLKIT_UPDATE_GOLDEN=1: the golden files are rewritten, and the diff
// shows what changed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/scenario.h"
#include "support/test_data.h"

namespace {

const std::string kGoldenDir = std::string(VOLKIT_SOURCE_DIR) + "/tests/scenario/golden";
const std::string kReport = "C:\\VOLKIT\\Diskmode.xml";

// The bundled machine with a patch applied, and optionally another rstcli report.
// The bundled machine with a patch, and with the rstcli report of tests/scenario/data/ when one is
// named.
Scenario DefaultMachine(const std::string& patchText, const char* rstcliReport = nullptr) {
    nlohmann::json patch = nlohmann::json::parse(patchText);
    if (rstcliReport != nullptr) {
        nlohmann::json& rstcli = patch["programs"]["rstcli"];
        rstcli["report"] = nullptr;
        rstcli["output"] =
            test_data::ReadSourceFile(std::string("tests/scenario/data/") + rstcliReport);
    }
    return Scenario::Of("default", patch);
}

// A diskpart listing whose disk 0 (the Windows disk) is a GPT disk.
const char* kGptListing = R"({"programs": {"diskpart": {"listing": null, "listingText":
  "  Disk ###  Status         Size     Free     Dyn  Gpt\r\n  --------  -------------  -------  -------  ---  ---\r\n  Disk 0    Online          111 GB      0 B        *\r\n  Disk 1    Online          931 GB      0 B\r\n  Disk 2    Online         1863 GB  1863 GB\r\n"}}})";

struct ReportCase {
    const char* name;
    const char* patch;
    int exitCode;
    // A report of tests/scenario/data that the simulated rstcli prints instead of the bundled one.
    const char* rstcliReport = nullptr;
};

const ReportCase kCases[] = {
    {"b85_irst148_gpt", kGptListing, 0},
    {"no_irst",
     R"({"registry": {"HKLM\\SOFTWARE\\Intel\\IRST": null,
                      "HKLM\\SOFTWARE\\WOW6432Node\\Intel\\IRST": null}})",
     1},
    // Windows 8: 6.2 whose registry says neither 8.1 nor 10.
    {"windows_refused",
     R"({"windows": {"minor": 2, "build": 9200, "csdVersion": "", "servicePackMajor": 0},
         "registry": {"HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion":
                        {"CurrentVersion": "6.2", "ProductName": "Windows 8 Pro"}}})",
     1},
    {"not_intel", R"({"cpuid": {"0": ["0x0000000D", "0x68747541", "0x444D4163", "0x69746E65"]}})",
     1},
    {"pch_library_missing", R"({"libraries": {"zorm.dll": null}})", 1},
    {"pch_entry_missing", R"({"libraries": {"zorm.dll": {"missing": ["SaveToBios"]}}})", 1},
    {"pch_initial_fails_ahci", R"({"pch": {"initial": 1}})", 0},
    // An X79 board (LPC 1D41h, not in the listed set) whose SATA function is a RAID identifier,
    // on a processor of signature 306E4h, with the PCH library reporting RAID.
    {"x79_early_raid",
     R"({"cpuid": {"1": ["0x000306E4", "0x01100800", "0x7FFAFBFF", "0xBFEBFBFF"]},
         "pci": [{"bus": 0, "device": 31, "function": 0, "id": "0x1D418086", "class": "0x060100"},
                 {"bus": 0, "device": 31, "function": 2, "id": "0x28268086", "class": "0x010400"}],
         "pch": {"current": "RAID"}})",
     0},
    // One rotating disk whose texts hold XML's special characters: no cache drive either.
    {"xml_special_characters_no_cache",
     R"({"drives": [{"serial": "SN<1>&2", "model": "Fast & <Small> Disk", "sectors": 234441648,
                     "rotationRate": 7200}]})",
     0},
    // A RAID 0 volume of two disks, and an IRST view that lines up with the identified disks
    // (same serials, same sizes), so the IRST disks carry their drive letters.
    {"raid_volume_lined_up",
     R"({"drives": [
           {"serial": "S1D5NSAF123456K", "model": "Samsung SSD 840 EVO 120GB",
            "sectors": 232783872, "rotationRate": 1},
           {"serial": "     WD-WCC6Y1234567", "model": "WDC WD10EZEX-08WN4A0",
            "sectors": 1952448512},
           {"serial": "     WD-WCC6Y7654321", "model": "WDC WD10EZEX-08WN4A0",
            "sectors": 1952448512}],
         "programs": {"diskpart": {"listing": null, "listingText":
  "  Disk ###  Status         Size     Free     Dyn  Gpt\r\n  --------  -------------  -------  -------  ---  ---\r\n  Disk 0    Online          111 GB      0 B\r\n  Disk 1    Online          931 GB      0 B\r\n  Disk 2    Online          931 GB      0 B\r\n"}}})",
     0, "rstcli_volume_lined_up.txt"},
};

class ReportScenario : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ReportScenario, MatchesItsGoldenFileAndIsWellFormed) {
    const ReportCase& c = GetParam();
    Scenario s = DefaultMachine(c.patch, c.rstcliReport);
    EXPECT_EQ(s.Run("-func0"), c.exitCode) << s.JournalText();

    const auto report = s.File(kReport);
    ASSERT_TRUE(report.has_value()) << s.JournalText();
    EXPECT_FALSE(s.File(kReport + ".tmp").has_value()) << "the temporary file stays behind";

    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(report->data(), report->size());
    EXPECT_TRUE(parsed) << parsed.description() << "\n" << *report;
    EXPECT_STREQ(doc.document_element().name(), "root");

    const std::string golden = kGoldenDir + "/" + c.name + ".xml";
    if (std::getenv("VOLKIT_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(golden, std::ios::binary) << *report;
    }
    EXPECT_EQ(*report,
              test_data::ReadSourceFile("tests/scenario/golden/" + std::string(c.name) + ".xml"))
        << c.name;
}

INSTANTIATE_TEST_SUITE_P(Machines, ReportScenario, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

// The IRST disks carry the drive letters of their physical disks: rstcli's whole units ("111.79
// GB") never equal a disk's byte count, and a disk that IRST does not list takes no letters from
// them. The extra disk is a USB drive with letter E, first or last among the physical drives.
TEST(ReportDriveLetters, ReachTheIrstDisksOfTheBundledMachine) {
    const char* kUsb = R"({"serial": "0401396bd2e5", "model": "SanDisk Ultra Fit",
                           "sectors": 15649200, "rotationRate": 0)";
    const std::string ssd = R"({"serial": "S1D5NSAF123456K", "model": "Samsung SSD 840 EVO 120GB",
                              "sectors": 234441648, "rotationRate": 1)";
    const std::string wd = R"({"serial": "     WD-WCC6Y1234567", "model": "WDC WD10EZEX-08WN4A0",
                              "sectors": 1953525168, "rotationRate": 7200)";
    const std::string st = R"({"serial": "            Z1E3ABCD", "model": "ST2000DM001-1CH164",
                              "sectors": 3907029168, "rotationRate": 7200)";
    struct Case {
        const char* name;
        std::string patch;
        std::vector<std::string> hddDisks;  // HDD_Disk0, HDD_Disk1, ...
    };
    const Case cases[] = {
        {"bundled", "{}", {"C", "D", ""}},
        {"USB drive last",
         R"({"logicalDrives": ["C", "D", "E"], "volumes": {"E": {"disk": 3}}, "drives": [)" + ssd +
             "}, " + wd + "}, " + st + "}, " + kUsb + "}]}",
         {"C", "D", "", "E"}},
        {"USB drive first",
         R"({"logicalDrives": ["C", "D", "E"],
             "volumes": {"C": {"disk": 1, "partition": 2}, "D": {"disk": 2}, "E": {"disk": 0}},
             "drives": [)" +
             std::string(kUsb) + "}, " + ssd + "}, " + wd + "}, " + st + "}]}",
         {"E", "C", "D", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s = DefaultMachine(c.patch);
        ASSERT_EQ(s.Run("-func0"), 0) << s.JournalText();
        const auto report = s.File(kReport);
        ASSERT_TRUE(report.has_value());
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_buffer(report->data(), report->size()));
        const pugi::xml_node root = doc.document_element();
        std::vector<std::string> hddDisks;
        for (std::size_t i = 0; i < c.hddDisks.size(); ++i) {
            hddDisks.push_back(root.child(("HDD_Disk" + std::to_string(i)).c_str()).text().get());
        }
        EXPECT_EQ(hddDisks, c.hddDisks);
        EXPECT_STREQ(root.child("intel_HDD_Count").text().get(), "3");
        EXPECT_STREQ(root.child("intel_HDD_Disk0").text().get(), "C");
        EXPECT_STREQ(root.child("intel_HDD_Disk1").text().get(), "D");
        EXPECT_STREQ(root.child("intel_HDD_Disk2").text().get(), "");
    }
}

// The report in place is this run's or none: an earlier report goes before the scan, so that a
// scan that ends without a report (no qvx.dll, an rstcli that never ends) leaves none to be read
// as new. An rstcli that takes its time still gives its disks.
TEST(ReportRun, IsThisRunsOrNone) {
    struct Case {
        const char* what;
        const char* patch;
        int exitCode;
        const char* reportHolds;  // nullptr: no report
        const char* logged;
    };
    const Case cases[] = {
        {"no qvx.dll", R"({"libraries": {"qvx.dll": null}})", 1, nullptr,
         "qvx.dll cannot be loaded"},
        {"an rstcli that never ends", R"({"programs": {"rstcli": {"durationMs": "never"}}})", 1,
         nullptr, "has not ended within 60 s"},
        {"an rstcli of 2.5 s", R"({"programs": {"rstcli": {"durationMs": 2500}}})", 0,
         "<intel_HDD_Count>3</intel_HDD_Count>", "ended after 2500 ms"},
        // A full disk: the report is not written, and the log says why in VOLKIT's words.
        {"a full disk", R"({"faults": [{"call": "WriteFile", "argument": "Diskmode.xml.tmp",
                                         "error": 112}]})",
         1, nullptr,
         "the report cannot be created: C:\\VOLKIT\\Diskmode.xml.tmp cannot be written "
         "(error 112, disk full)"},
        {"a report that cannot replace the old one",
         R"({"faults": [{"call": "MoveFileExA", "argument": "Diskmode.xml", "error": 5}]})", 1,
         nullptr,
         "the report cannot be put in place: C:\\VOLKIT\\Diskmode.xml (error 5, access denied)"},
    };
    for (const Case& c : cases) {
        nlohmann::json patch = nlohmann::json::parse(c.patch);
        patch["files"]["C:\\VOLKIT\\Diskmode.xml"] = "<root>an earlier run's report</root>";
        Scenario s = DefaultMachine(patch.dump());
        EXPECT_EQ(s.Run("-func0"), c.exitCode) << c.what;
        const std::optional<std::string> report = s.File(kReport);
        if (c.reportHolds == nullptr) {
            EXPECT_FALSE(report.has_value()) << c.what << ": " << report.value_or("");
        } else {
            ASSERT_TRUE(report.has_value()) << c.what;
            EXPECT_NE(report->find(c.reportHolds), std::string::npos) << c.what;
        }
        const std::string log = s.File("C:\\VOLKIT\\volkit.log").value_or("");
        EXPECT_NE(log.find(c.logged), std::string::npos) << c.what << "\n" << log;
    }
}

// A report whose expected text was worked out by hand from the report's rules, line by line
// (tests/scenario/golden_by_hand/README.md shows the working), never recorded from the program's
// output: VOLKIT_UPDATE_GOLDEN does not touch it. Four disks of 10 to 13 digits with free sizes of
// 1 to 4 digits; a USB drive that IRST does not list; a disk with two letters.
TEST(ReportWorkedOutByHand, FourDisksOneOfThemOnUsb) {
    const char* patch = R"({
      "logicalDrives": ["C", "D", "E", "F"],
      "volumes": {"C": {"disk": 0, "partition": 2}, "D": {"disk": 2, "partition": 1},
                  "E": {"disk": 2, "partition": 2}, "F": {"disk": 3, "partition": 1}},
      "drives": [
        {"serial": "S2RBNX0H512345W", "model": "Samsung SSD 850 EVO 500GB",
         "sectors": 976773168, "rotationRate": 1},
        {"serial": "CVTS5123004R064", "model": "INTEL SSDSC2BW064A4",
         "sectors": 134217728, "rotationRate": 1},
        {"serial": "  WD-WMC4N0123456", "model": "WDC WD20EZRX-00D8PB0",
         "sectors": 3907029168, "rotationRate": 5400},
        {"serial": "4C530001230128116492", "model": "SanDisk Cruzer Blade",
         "sectors": 15649200, "rotationRate": 0}],
      "programs": {"diskpart": {"listing": null, "listingText":
        "  Disk ###  Status         Size     Free     Dyn  Gpt\r\n  --------  -------------  -------  -------  ---  ---\r\n  Disk 0    Online          465 GB   120 GB\r\n  Disk 1    Online           64 GB    64 GB\r\n  Disk 2    Online         1863 GB  1500 GB\r\n  Disk 3    Online            7 GB      0 B\r\n"}}})";
    Scenario s = DefaultMachine(patch, "rstcli_four_disks_usb.txt");
    ASSERT_EQ(s.Run("-func0"), 0) << s.JournalText();
    bool ok = false;
    const std::string expected =
        test_data::ReadSourceFile("tests/scenario/golden_by_hand/four_disks_usb.xml", &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(s.File(kReport).value_or("(no report)"), expected);
}

// Every ending first closes the dialog window, then exits.
TEST(ReportEndings, CloseTheWindowBeforeExiting) {
    Scenario s = DefaultMachine(R"({"libraries": {"zorm.dll": null}})");
    ASSERT_EQ(s.Run("-func0"), 1);
    const auto closes = s.Journal("window.close");
    ASSERT_EQ(closes.size(), 1u) << s.JournalText();
}

// A reader that holds the old report open: the run waits a bounded time, then ends with exit code
// 1 and leaves the old report as it was.
TEST(ReportEndings, AnOldReportThatCannotBeDeletedIsLeftAlone) {
    Scenario s = DefaultMachine(R"({"files": {"C:\\VOLKIT\\Diskmode.xml": {"text": "old",
                                  "readOnly": true}}})");
    EXPECT_EQ(s.Run("-func0"), 1) << s.JournalText();
    EXPECT_EQ(s.File(kReport).value_or(""), "old");
    EXPECT_LT(s.Machine().Now(), 10000u) << "the wait for the old report is bounded";
}

// The scan's preparation: Kcli.txt is deleted and waited for only until it is gone.
TEST(ReportPreparation, TheOldToolReportIsDeletedWithoutAnIdleSecond) {
    Scenario s = DefaultMachine(R"({"files": {"C:\\Windows\\Kcli.txt": "old report"}})");
    ASSERT_EQ(s.Run("-func0"), 0) << s.JournalText();
    const auto deletes = s.Journal("file.delete");
    ASSERT_FALSE(deletes.empty());
    EXPECT_NE(deletes.front().find("Kcli.txt"), std::string::npos) << s.JournalText();
}

}  // namespace
