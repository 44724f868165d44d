// ctest labels: raid accel wipe
// Commands that destroy data are aimed by identity: on the example machines, every disk a cache,
// a RAID volume or a wipe names is resolved in IRST's report and the PC's own drives before
// anything changes. A request that would cost the wrong disk its data ends with exit code 2 and
// changes nothing; the sound requests still go through.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "os/sim/judge.h"
#include "support/scenario.h"

namespace {

struct AimCase {
    const char* name;
    const char* machine;
    const char* line;
    int exitCode;
    const char* logged;  // a piece of the log
};

void PrintTo(const AimCase& c, std::ostream* os) {
    *os << c.name;
}

// The rstcli commands that change something: every call but the information report.
std::vector<std::string> Commands(const Scenario& s) {
    std::vector<std::string> out;
    for (const std::string& call : s.Journal("rstcli.call"))
        if (call != "-I") out.push_back(call);
    return out;
}

class Aim : public testing::TestWithParam<AimCase> {};

TEST_P(Aim, RefusesTheWrongDiskAndLetsTheRightOneThrough) {
    const AimCase& c = GetParam();
    Scenario s = Scenario::Of(c.machine);
    const sim::MachineState before = sim::CaptureState(s.Machine().GetCore());
    const int operation = std::stoi(std::string(c.line).substr(5));
    ASSERT_EQ(s.Run(c.line), c.exitCode) << s.JournalText();
    const sim::Verdict verdict =
        sim::JudgeRun(s.Machine().GetCore(), before, operation, c.exitCode);
    EXPECT_TRUE(verdict.allowed) << (verdict.problems.empty() ? "" : verdict.problems.front());
    if (c.exitCode == 2) {
        EXPECT_FALSE(verdict.changed);
        EXPECT_TRUE(Commands(s).empty()) << s.JournalText();
        EXPECT_TRUE(s.Journal("disk.wipe").empty());
    }
    const std::string log = s.File("C:\\VOLKIT\\volkit.log").value_or("");
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(
    ExampleMachines, Aim,
    testing::Values(
        // The caller forgot the SSD's port: an empty field never reads as port 0.
        AimCase{"CacheWithoutAPort", "default", "-func13 Volume_0000", 2,
                "a port or a disk is named by at least one digit"},
        // Port 0 is the SSD that holds Windows on the bundled machine.
        AimCase{"CacheOnTheWindowsSsd", "default", "-func13 0 Volume_0000", 2,
                "is the cache SSD and would lose its data, but IRST marks it as the system disk"},
        AimCase{"VolumeIrstDoesNotList", "raid1_volume", "-func13 3 NoSuchVolume", 2,
                "IRST lists no volume \"NoSuchVolume\" (it lists VolumeWithData)"},
        // The volume name forgotten: the port is taken for the name, and IRST lists no such
        // volume.
        AimCase{"VolumeNameForgotten", "raid1_volume", "-func13 3", 2,
                "IRST lists no volume \"3\""},
        AimCase{"Raid0LaterMemberTheWindowsSsd", "default", "-func11 1,1,0,1", 2,
                "RAID 0 member 2 and would lose its data, but IRST marks it as the system disk"},
        AimCase{"Raid1SecondDiskTheWindowsSsd", "default", "-func12 1,1,0", 2,
                "RAID 1 member 2 and would lose its data"},
        AimCase{"OneDiskTwice", "default", "-func12 1,1,1", 2, "names the disk 0-1-0-0 twice"},
        // Behind an NVMe drive 0 the report's HDD 0 is drive 1: a caller counting the report's
        // disks names drive 1 for the SSD on port 2 (drive 2, which holds E:).
        AimCase{"WipeOfTheReportsIndexNotTheDrive", "nvme_boot", "-func10 2 1 1 1 1", 2,
                "no wipe: disk 1 (serial \"1830E1234567\", model \"CT250MX500SSD1\""},
        AimCase{"WipeOfAnotherSsd", "nvme_boot", "-func10 1 1 2 1 2", 2,
                "cannot be shown to be the cache SSD IRST disk 0-1-0-0"},
        AimCase{"CacheIsTheAcceleratedDisk", "nvme_boot", "-func10 1 1 1 1 1", 2,
                "names the disk 0-1-0-0 twice"},
        // The sound requests: the cache on an empty SSD, the wipe of that SSD itself, a RAID 0
        // made from the Windows disk's data.
        AimCase{"WipeAndCacheOnTheEmptySsd", "nvme_boot", "-func10 1 1 2 1 1", 0,
                "disk 1 (serial \"1830E1234567\""},
        AimCase{"CacheOfAVolume", "raid1_volume", "-func13 3 VolumeWithData", 0, "started"},
        AimCase{"Raid0FromTheWindowsDisk", "default", "-func11 0,3,2,1", 0, "started"}),
    [](const testing::TestParamInfo<AimCase>& param) { return std::string(param.param.name); });

// A sound wipe cleans the SSD the report lists on that port and no other.
TEST(Aim, TheWipeCleansTheCacheSsdItself) {
    Scenario s = Scenario::Of("nvme_boot");
    ASSERT_EQ(s.Run("-func10 1 1 2 1 1"), 0) << s.JournalText();
    EXPECT_EQ(s.Journal("disk.wipe"), std::vector<std::string>{"disk 1"});
    EXPECT_EQ(Commands(s),
              (std::vector<std::string>{
                  "--accelerate --createCache --SSD 0-1-0-0 --cache-size 20",
                  "--accelerate --setAccelConfig --disk-to-accel 0-2-0-0 --mode enhanced"}));
}

// What the checks read leaves nothing behind: the information report runs in a folder of its own
// under the temporary folder, which is removed again.
TEST(Aim, ReadingIrstsReportLeavesNoFile) {
    Scenario s = Scenario::Of("default");
    ASSERT_EQ(s.Run("-func13 0 Volume_0000"), 2);
    EXPECT_EQ(s.Journal("rstcli.call"), std::vector<std::string>{"-I"});
    for (const std::string& folder : s.Journal("folder.remove")) {
        EXPECT_NE(folder.find("\\Temp\\volkit-"), std::string::npos) << folder;
    }
    EXPECT_EQ(s.Journal("folder.create").size(), s.Journal("folder.remove").size());
}

}  // namespace
