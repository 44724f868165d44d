// ctest labels: disks report
// The disk inventory scan on simulated PCs: drive letters, the Windows disk and installations,
// the IRST step with rstcli run through its batch file on the virtual clock, and the system
// disk's partition style.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/text.h"
#include "disks/drive_letters.h"
#include "irst/deploy.h"
#include "report/scan.h"
#include "run/run_context.h"
#include "support/scenario.h"
#include "support/test_data.h"

namespace {

using Json = nlohmann::json;

// Three drives (an SSD and two hard disks) on a 32-bit Windows 7, IRST 14.8 installed; the
// report of tests/data/rstcli/raid1_data_14_8.txt matches them.
Json ScanMachine() {
    return Json{
        {"windows", {{"is64Bit", false}}},
        {"drives",
         Json::array(
             {{{"serial", "S3Z9NB0K654321B"},
               {"model", "Samsung SSD 860 EVO 500GB"},
               {"sectors", 976773168},
               {"rotationRate", 1}},
              {{"serial", "Z1D2XY01"}, {"model", "ST1000DM003-1ER162"}, {"sectors", 1953525168}},
              {{"serial", "Z1D2XY02"}, {"model", "ST1000DM003-1ER162"}, {"sectors", 1953525168}}})},
        {"logicalDrives", Json::array({"C", "D"})},
        {"volumes",
         {{"C", {{"disk", 0}, {"partition", 2}}}, {"D", {{"disk", 1}, {"partition", 1}}}}},
        {"registry", {{"HKLM\\SOFTWARE\\Intel\\IRST", {{"LastKitInstalled", "14.8.0.1042"}}}}},
        {"resources",
         {{"BINARY",
           {{"131", {{"text", "rstcli.exe -I >Kcli.txt\r\n\r\n"}}},
            {"145", {{"text", "rstcli 14.8.0.1042 (simulated)"}}}}}}},
        {"programs",
         {{"rstcli",
           {{"output", test_data::ReadSourceFile("tests/data/rstcli/raid1_data_14_8.txt")},
            {"durationMs", 800}}},
          {"diskpart",
           {{"durationMs", 100},
            {"listingText",
             "  Disk ###  Status         Size     Free     Dyn  Gpt\r\n"
             "  --------  -------------  -------  -------  ---  ---\r\n"
             "  Disk 0    Online          465 GB      0 B        *\r\n"
             "  Disk 1    Online          931 GB      0 B\r\n"
             "  Disk 2    Online          931 GB      0 B\r\n"}}}}},
    };
}

struct Scan {
    explicit Scan(const Json& machine)
        : scenario(Scenario::Of("bare", machine)), ctx(scenario.Os()) {
        ctx.programDirectory = "C:\\VOLKIT\\";
    }
    Scenario scenario;
    run::RunContext ctx;
};

std::vector<std::string> Letters(const run::DiskState& d) {
    std::vector<std::string> out;
    for (int i = 0; i < d.DriveLetterCount; ++i) {
        const run::DriveLetterEntry& e = d.DriveLetterTable[i];
        out.push_back(e.letter + "=" + std::to_string(e.diskNumber) + "/" +
                      std::to_string(e.deviceType));
    }
    return out;
}

TEST(DiskScan, LetterTableStartsWithANeverQueried) {
    struct Case {
        std::vector<std::string> present;
        std::vector<std::string> table;
    };
    const Case cases[] = {
        {{"C", "D"}, {"A=-1/-1", "C=0/7", "D=1/7"}},
        // A and B answer as partitions of disk 0 here, yet are never asked; E is a CD drive.
        {{"A", "B", "C", "E"}, {"A=-1/-1", "B=-1/-1", "C=0/7", "E=-1/-1"}},
        // F answers as a disk, but as partition 0 (the whole disk, no volume of its own); G
        // opens but does not answer.
        {{"C", "F", "G"}, {"A=-1/-1", "C=0/7", "F=-1/-1", "G=-1/-1"}},
        // The last letter is asked like any other.
        {{"C", "Z"}, {"A=-1/-1", "C=0/7", "Z=1/7"}},
    };
    for (const Case& c : cases) {
        Json machine = ScanMachine();
        machine["logicalDrives"] = c.present;
        machine["volumes"]["A"] = {{"disk", 0}, {"partition", 1}};
        machine["volumes"]["B"] = {{"disk", 0}, {"partition", 1}};
        machine["volumes"]["E"] = {{"disk", 0}, {"partition", 0}, {"deviceType", 2}};
        machine["volumes"]["F"] = {{"disk", 2}, {"partition", 0}};
        machine["volumes"]["Z"] = {{"disk", 1}, {"partition", 1}};
        Scan s(machine);
        disks::MapDriveLetters(s.ctx);
        EXPECT_EQ(Letters(s.ctx.disks), c.table);
    }
}

struct MarkCase {
    const char* name;
    Json extra;                // merged into the machine
    std::vector<int> osDisk;   // osDiskFlag of each identified disk
    std::vector<int> windows;  // windowsFlag of each identified disk
    int systemDisk;
};

// A case shows as its name in the test output: printed as raw bytes, its padding (never set)
// would be read.
void PrintTo(const MarkCase& c, std::ostream* os) {
    *os << c.name;
}

class DiskScanMarks : public testing::TestWithParam<MarkCase> {};

TEST_P(DiskScanMarks, MarkTheWindowsDiskAndEveryInstallation) {
    Json machine = ScanMachine();
    machine.merge_patch(GetParam().extra);
    Scan s(machine);
    report::ScanDisks(s.ctx);
    const run::DiskState& d = s.ctx.disks;
    ASSERT_EQ(d.DiskCount, static_cast<int>(GetParam().osDisk.size()));
    std::vector<int> os, windows;
    for (int i = 0; i < d.DiskCount; ++i) {
        os.push_back(d.DiskTable[i].osDiskFlag);
        windows.push_back(d.DiskTable[i].windowsFlag);
    }
    EXPECT_EQ(os, GetParam().osDisk);
    EXPECT_EQ(windows, GetParam().windows);
    EXPECT_EQ(d.SystemDiskNumber, GetParam().systemDisk);
}

INSTANTIATE_TEST_SUITE_P(
    Machines, DiskScanMarks,
    testing::Values(
        MarkCase{"WindowsOnC", Json::object(), {1, 0, 0}, {1, 0, 0}, 0},
        // Windows runs from D, the first partition of disk 1.
        MarkCase{"WindowsOnDOfDisk1",
                 {{"paths", {{"windows", "D:\\Windows"}, {"programFiles", "D:\\Program Files"}}}},
                 {0, 1, 0},
                 {0, 1, 0},
                 1},
        // A Windows folder alone is no installation.
        MarkCase{"WindowsFolderWithoutProgramFiles",
                 {{"logicalDrives", {"C", "D", "E"}},
                  {"volumes", {{"E", {{"disk", 2}, {"partition", 1}}}}},
                  {"folders", {"E:\\Windows"}}},
                 {1, 0, 0},
                 {1, 0, 0},
                 0},
        // Both folders on E of disk 2: an installation other than the running one.
        MarkCase{"InstallationOnEOfDisk2",
                 {{"logicalDrives", {"C", "D", "E"}},
                  {"volumes", {{"E", {{"disk", 2}, {"partition", 1}}}}},
                  {"folders", {"E:\\Windows", "E:\\Program Files"}}},
                 {1, 0, 0},
                 {1, 0, 1},
                 0},
        // Windows on disk 3 while only disks 0 and 3 answer: the disk of drive number 3 is
        // marked, whatever the count of identified disks.
        MarkCase{"WindowsOnDiskBeyondTheCount",
                 {{"drives",
                   {{{"serial", "S0"}, {"model", "M0"}, {"sectors", 1000000}},
                    {{"serial", "S1"}, {"model", "M1"}, {"identify", false}},
                    {{"serial", "S2"}, {"model", "M2"}, {"identify", false}},
                    {{"serial", "S3"}, {"model", "M3"}, {"sectors", 1000000}}}},
                  {"volumes", {{"C", {{"disk", 3}, {"partition", 1}}}}}},
                 {0, 1},
                 {0, 1},
                 3},
        // Windows on an NVMe drive 0 that answers no IDENTIFY: no identified disk is marked, and
        // the system disk is drive 0 all the same (its GPT flag comes from its listing row).
        MarkCase{"WindowsOnADiskWithoutIdentify",
                 {{"drives",
                   {{{"serial", "NVME0"}, {"model", "NVMe SSD"}, {"identify", false}},
                    {{"serial", "S1"}, {"model", "M1"}, {"sectors", 1000000}}}},
                  {"volumes", {{"C", {{"disk", 0}, {"partition", 3}}}}}},
                 {0},
                 {0},
                 0}),
    [](const testing::TestParamInfo<MarkCase>& param) { return std::string(param.param.name); });

TEST(DiskScan, SystemDiskGptFollowsTheListingOfTheSystemDisk) {
    struct Case {
        const char* windows;
        const char* programFiles;
        int gpt;
    };
    // The listing marks disk 0 as GPT: a system on C (disk 0) is on GPT, one on D (disk 1) not.
    const Case cases[] = {{"C:\\Windows", "C:\\Program Files", 1},
                          {"D:\\Windows", "D:\\Program Files", 0}};
    for (const Case& c : cases) {
        Json machine = ScanMachine();
        machine["paths"] = {{"windows", c.windows}, {"programFiles", c.programFiles}};
        Scan s(machine);
        report::ScanDisks(s.ctx);
        EXPECT_EQ(s.ctx.disks.SystemDiskGpt, c.gpt) << c.windows;
        EXPECT_EQ(s.scenario.Os().files.CurrentDirectory(), "C:\\VOLKIT");
    }
}

// GPT is the style of diskpart's row for the system disk's number, however many drives open and
// whether or not the system disk answers IDENTIFY.
TEST(DiskScan, SystemDiskGptIsTheStyleOfTheWindowsDisksRow) {
    struct Case {
        std::vector<int> drives;
        bool identifies;  // the system disk (1) answers IDENTIFY
        int opened;
    };
    for (const Case& c :
         {Case{{1, 20}, true, 1}, Case{{0, 1, 20}, true, 2}, Case{{0, 1}, false, 2}}) {
        Json machine = ScanMachine();
        machine["drives"] = Json::array();
        for (int number : c.drives) {
            machine["drives"].push_back({{"number", number},
                                         {"serial", "S" + std::to_string(number)},
                                         {"model", "M"},
                                         {"sectors", 976773168},
                                         {"identify", number != 1 || c.identifies}});
        }
        machine["volumes"] = {{"C", {{"disk", 1}, {"partition", 2}}}};
        machine["logicalDrives"] = {"C"};
        machine["programs"]["diskpart"]["listingText"] =
            "  Disk ###  Status         Size     Free     Dyn  Gpt\r\n"
            "  --------  -------------  -------  -------  ---  ---\r\n"
            "  Disk 0    Online          465 GB      0 B\r\n"
            "  Disk 1    Online          465 GB      0 B        *\r\n";
        Scan s(machine);
        report::ScanDisks(s.ctx);
        SCOPED_TRACE(std::to_string(c.drives.size()) + " drives" +
                     (c.identifies ? "" : ", the system disk without IDENTIFY"));
        EXPECT_EQ(s.ctx.disks.SystemDiskNumber, 1);
        EXPECT_EQ(s.ctx.disks.PartitionStyleTable[1].style, 2);
        EXPECT_EQ(s.ctx.disks.PartitionDriveCount, c.opened);
        EXPECT_EQ(s.ctx.disks.SystemDiskGpt, 1);
    }
}

TEST(DiskScan, IrstReportIsProducedParsedAndMatchedToTheDisks) {
    Scan s(ScanMachine());
    report::ScanDisks(s.ctx);
    EXPECT_EQ(s.ctx.irstRelease, 148);
    EXPECT_EQ(s.scenario.File("C:\\Windows\\rstcli.exe"), "rstcli 14.8.0.1042 (simulated)");
    EXPECT_EQ(s.scenario.File("C:\\Windows\\cli.bat"), "rstcli.exe -I >Kcli.txt\r\n\r\n");
    EXPECT_EQ(s.scenario.Journal("rstcli.call"), std::vector<std::string>{"-I"});
    EXPECT_EQ(s.scenario.Journal("process.start").at(0), "\"C:\\Windows\\cli.bat\"");
    ASSERT_EQ(s.ctx.rst.RstDiskCount, 3);
    EXPECT_EQ(s.ctx.rst.RstDiskTable[1].serial, "Z1D2XY01");
    EXPECT_EQ(s.ctx.rst.RstVolumeCount, 1);
    EXPECT_EQ(s.ctx.rst.RstVolumeTable[0].name, "Volume_0000");
}

TEST(DiskScan, WithoutIrstNoWorkFileIsWrittenAndNothingRuns) {
    Json machine = ScanMachine();
    machine.erase("registry");
    Scan s(machine);
    report::ScanDisks(s.ctx);
    EXPECT_EQ(s.ctx.irstRelease, 0);
    for (const char* file : {"C:\\Windows\\rstcli.exe", "C:\\Windows\\cli.bat"})
        EXPECT_FALSE(s.scenario.File(file).has_value()) << file;
    EXPECT_TRUE(s.scenario.Journal("rstcli.call").empty());
    EXPECT_EQ(s.ctx.rst.RstDiskCount, 0);
    EXPECT_EQ(s.ctx.disks.DiskCount, 3);
}

// The report is read once the batch file has ended, however long rstcli takes, up to a minute; a
// run that does not end within it leaves the IRST view unknown (false), never empty. A batch file
// or tool that a scanner holds after it is written costs waits of their own, before the run.
TEST(RstcliInformation, ReadsTheReportOnceTheRunHasEndedUpToAMinute) {
    struct Case {
        nlohmann::json durationMs;
        int toolHeldMs;
        int batchHeldMs;
        std::uint64_t waitedMs;
        bool ended;
        int disks;
    };
    const Case cases[] = {
        {800, 0, 0, 800, true, 3},
        // A slow rstcli still gives its disks.
        {2500, 0, 0, 2500, true, 3},
        {59000, 0, 0, 59000, true, 3},
        // One that never ends is given up after a minute: no disks, and the run says so.
        {"never", 0, 0, 60000, false, 0},
        {900, 0, 500, 1000 + 900, true, 3},
        {1999, 500, 0, 1000 + 1999, true, 3},
    };
    for (const Case& c : cases) {
        Json machine = ScanMachine();
        machine["programs"]["rstcli"]["durationMs"] = c.durationMs;
        if (c.toolHeldMs) machine["heldAfterWrite"]["C:\\Windows\\rstcli.exe"] = c.toolHeldMs;
        if (c.batchHeldMs) machine["heldAfterWrite"]["C:\\Windows\\cli.bat"] = c.batchHeldMs;
        Scan s(machine);
        const std::uint64_t start = s.scenario.Machine().Now();
        EXPECT_EQ(irst::RunRstcliInformation(s.ctx), c.ended) << c.durationMs;
        EXPECT_EQ(s.scenario.Machine().Now() - start, c.waitedMs) << c.durationMs;
        EXPECT_EQ(s.ctx.rst.RstDiskCount, c.disks) << c.durationMs;
        EXPECT_EQ(s.scenario.Os().files.CurrentDirectory(), "C:\\Windows");
    }
}

// A tool left read-only by an earlier run is made normal and overwritten with the build of the
// installed release; the older RAID tool's work files are deleted. Without IRST nothing of it is
// touched.
TEST(RstcliInformation, OverwritesAReadOnlyToolAndDeletesTheOlderToolsFiles) {
    const char* leftovers[] = {"C:\\Windows\\Kraid.txt", "C:\\Windows\\K.bat",
                               "C:\\Windows\\Raidcfg32.exe"};
    for (bool irst : {true, false}) {
        SCOPED_TRACE(irst ? "IRST 14.8" : "no IRST");
        Json machine = ScanMachine();
        if (!irst) machine.erase("registry");
        machine["files"] = {{"C:\\Windows\\rstcli.exe", {{"text", "MZ old"}, {"readOnly", true}}}};
        for (const char* leftover : leftovers) machine["files"][leftover] = "old";
        Scan s(machine);
        irst::RunRstcliInformation(s.ctx);
        EXPECT_EQ(s.scenario.File("C:\\Windows\\rstcli.exe"),
                  irst ? "rstcli 14.8.0.1042 (simulated)" : "MZ old");
        EXPECT_EQ(s.ctx.rst.RstDiskCount, irst ? 3 : 0);
        for (const char* leftover : leftovers) {
            EXPECT_EQ(s.scenario.File(leftover).has_value(), !irst) << leftover;
        }
    }
}

TEST(RstcliInformation, ReleaseWithoutItsOwnBuildUsesTheFileAtThePath) {
    struct Case {
        bool toolThere;
        int disks;
        std::uint64_t waitedMs;  // a missing tool is not waited for
    };
    for (const Case c : {Case{true, 3, 800}, Case{false, 0, 0}}) {
        Json machine = ScanMachine();
        machine["registry"]["HKLM\\SOFTWARE\\Intel\\IRST"]["LastKitInstalled"] = "13.0.0.1098";
        if (c.toolThere) machine["files"] = {{"C:\\Windows\\rstcli.exe", "MZ older build"}};
        Scan s(machine);
        const std::uint64_t start = s.scenario.Machine().Now();
        irst::RunRstcliInformation(s.ctx);
        EXPECT_EQ(s.scenario.Machine().Now() - start, c.waitedMs);
        EXPECT_EQ(s.ctx.irstRelease, 130);
        EXPECT_EQ(s.ctx.rst.RstDiskCount, c.disks);
        if (c.toolThere) {
            EXPECT_EQ(s.scenario.File("C:\\Windows\\rstcli.exe"), "MZ older build");
        } else {
            EXPECT_FALSE(s.scenario.File("C:\\Windows\\rstcli.exe").has_value());
        }
    }
}

}  // namespace

namespace {

// The bundled machine's rstcli report names its three drives.
TEST(DiskScan, BundledMachineReportsItsDrivesToIrst) {
    Scenario s = Scenario::Of("default");
    run::RunContext ctx(s.Os());
    ctx.programDirectory = "C:\\VOLKIT\\";
    report::ScanDisks(ctx);
    ASSERT_EQ(ctx.disks.DiskCount, 3);
    ASSERT_EQ(ctx.rst.RstDiskCount, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(ctx.disks.DiskTable[i].serial.find(ctx.rst.RstDiskTable[i].serial),
                  std::string::npos)
            << i;
        EXPECT_TRUE(text::EqualsNoCase(ctx.disks.DiskTable[i].model, ctx.rst.RstDiskTable[i].model))
            << i;
    }
    EXPECT_EQ(ctx.rst.RstDiskTable[0].systemDiskText, "yes");
    EXPECT_EQ(ctx.disks.DiskTable[0].osDiskFlag, 1);
    EXPECT_EQ(ctx.disks.SystemDiskNumber, 0);
}

}  // namespace

namespace {

TEST(WriteBinaryResource, WritesTheResourceOrAnEmptyFileAndFailsOnlyWhenItCannotWriteItWhole) {
    struct Case {
        unsigned id;
        const char* path;
        bool written;
        std::optional<std::string> content;
        bool diskFull = false;  // the write fails part way
    };
    const Case cases[] = {
        {145, "C:\\Windows\\rstcli.exe", true, "rstcli 14.8.0.1042 (simulated)"},
        {144, "C:\\Windows\\rstcli.exe", true, ""},  // not carried: an empty file
        {145, "C:\\No such folder\\rstcli.exe", false, std::nullopt},
        // What a failed write left is deleted: no cut-off program stays to be run.
        {145, "C:\\Windows\\rstcli.exe", false, std::nullopt, true},
    };
    for (const Case& c : cases) {
        Json machine = ScanMachine();
        if (c.diskFull) machine["faults"] = Json::array({{{"call", "WriteFile"}}});
        Scan s(machine);
        EXPECT_EQ(irst::WriteBinaryResource(s.ctx, c.id, c.path), c.written)
            << c.id << " " << c.path;
        EXPECT_EQ(s.scenario.File(c.path), c.content) << c.id << " " << c.path;
    }
}

}  // namespace
