// ctest labels: sim report
// Every example machine of examples/ runs here, so that none goes stale: each says in its "about"
// line what it shows, and its scan (and, where the machine is about another operation, that
// operation) shows it.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <vector>

#include "os/sim/judge.h"
#include "support/scenario.h"
#include "support/test_data.h"

namespace {

struct ExampleCase {
    const char* name;
    int scanExitCode;
    // Lines the scan's Diskmode.xml holds.
    std::vector<std::string> reportLines;
};

void PrintTo(const ExampleCase& c, std::ostream* os) {
    *os << c.name;
}

const ExampleCase kExamples[] = {
    {"default",
     0,
     {"<OS>21</OS>", "<B_Chip>1</B_Chip>", "<Current>AHCI</Current>", "<RAID>-1</RAID>",
      "<HDD_Count>3</HDD_Count>", "<intel_IRST>148</intel_IRST>",
      "<intel_HDD_Count>3</intel_HDD_Count>", "<intel_HDD_Disk0>C</intel_HDD_Disk0>",
      "<intel_HDD_Disk1>D</intel_HDD_Disk1>", "<intel_HDD_Disk2></intel_HDD_Disk2>"}},
    {"win7_x86_irst12",
     0,
     {"<OS>20</OS>", "<Current>AHCI</Current>", "<HDD_Count>2</HDD_Count>",
      "<HDD_SSD1>1</HDD_SSD1>", "<intel_IRST>128</intel_IRST>",
      "<intel_HDD_Count>2</intel_HDD_Count>"}},
    {"win81_x64",
     0,
     {"<OS>23</OS>", "<GPT>1</GPT>", "<HDD_Count>2</HDD_Count>", "<intel_IRST>136</intel_IRST>",
      "<intel_HDD_Disk0>C</intel_HDD_Disk0>", "<intel_HDD_Disk1>D</intel_HDD_Disk1>"}},
    {"win10_x64_irst157",
     0,
     {"<S_Chip>1</S_Chip>", "<GPT>1</GPT>", "<OS>33</OS>", "<Current>RAID</Current>",
      "<IDE>0</IDE>", "<HDD_Count>1</HDD_Count>", "<intel_IRST>157</intel_IRST>",
      "<intel_HDD_Count>2</intel_HDD_Count>", "<intel_HDD_RealID0>0-1-0-0</intel_HDD_RealID0>",
      "<intel_HDD_RealID1>1-0-2-0</intel_HDD_RealID1>", "<intel_HDD_PCIE1>1</intel_HDD_PCIE1>",
      "<intel_HDD_Gen1>GEN3 x2</intel_HDD_Gen1>", "<intel_HDD_Disk0>C</intel_HDD_Disk0>"}},
    {"raid1_volume",
     0,
     {"<Current>RAID</Current>", "<HDD_Count>2</HDD_Count>", "<intel_HDD_Count>4</intel_HDD_Count>",
      "<intel_Array_Model0>VolumeWithData</intel_Array_Model0>",
      "<intel_Array_Uni0>TB</intel_Array_Uni0>", "<intel_HDD_Array1>yes</intel_HDD_Array1>",
      "<intel_HDD_Array2>yes</intel_HDD_Array2>"}},
    {"no_irst",
     1,
     {"<OS>21</OS>", "<ERR>Please install IRST first. </ERR>", "<HDD_Count>1</HDD_Count>"}},
    {"no_zorm", 1, {"<OS>21</OS>", "<ERR>Load zorm.dll fail!!</ERR>"}},
    {"winxp", 1, {"<ERR>This windows OS version can't be supported.</ERR>"}},
    // The disks are paired with diskpart's rows and the Windows drive by drive number: an NVMe
    // drive that answers no IDENTIFY shifts nothing.
    {"nvme_boot",
     0,
     {"<GPT>1</GPT>", "<HDD_Count>2</HDD_Count>", "<Empty0>1</Empty0>",
      "<HDD_Avl_Size0>232</HDD_Avl_Size0>", "<HDD_OS0>0</HDD_OS0>", "<Empty1>0</Empty1>",
      "<HDD_Avl_Size1>0</HDD_Avl_Size1>", "<HDD_Disk1>E</HDD_Disk1>",
      "<intel_HDD_Disk1>E</intel_HDD_Disk1>", "<HDD_Number0>1</HDD_Number0>",
      "<HDD_Number1>2</HDD_Number1>"}},
    {"windows_behind_nvme",
     0,
     {"<GPT>1</GPT>", "<HDD_Count>1</HDD_Count>", "<HDD_OS0>1</HDD_OS0>", "<HDD_WIN0>1</HDD_WIN0>",
      "<HDD_Disk0>C</HDD_Disk0>", "<HDD_Number0>1</HDD_Number0>"}},
    {"disk_4kn",
     0,
     {"<HDD_Cap1>4.0</HDD_Cap1>", "<HDD_Uni1>TB</HDD_Uni1>",
      "<HDD_Size1>4,000,787,030,016</HDD_Size1>", "<HDD_Disk1>D</HDD_Disk1>",
      "<intel_HDD_Disk1>D</intel_HDD_Disk1>"}},
};

std::string About(const std::string& name) {
    const nlohmann::json machine =
        nlohmann::json::parse(test_data::ReadSourceFile("examples/" + name + "/machine.json"),
                              nullptr, true, /*ignore_comments=*/true);
    return machine.value("about", "");
}

class Example : public ::testing::TestWithParam<ExampleCase> {};

TEST_P(Example, ScanShowsWhatItsAboutLineSays) {
    const ExampleCase& c = GetParam();
    EXPECT_GT(About(c.name).size(), 40u) << "the about line says what the machine shows";

    Scenario s = Scenario::Of(c.name);
    const sim::MachineState before = sim::CaptureState(s.Machine().GetCore());
    EXPECT_EQ(s.Run("-func0"), c.scanExitCode) << s.JournalText();
    const sim::Verdict verdict = sim::JudgeRun(s.Machine().GetCore(), before, 0, c.scanExitCode);
    EXPECT_TRUE(verdict.allowed) << (verdict.problems.empty() ? "" : verdict.problems.front());
    const std::string report = s.File("C:\\VOLKIT\\Diskmode.xml").value_or("");
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_buffer(report.data(), report.size())) << report;
    for (const std::string& line : c.reportLines) {
        EXPECT_NE(report.find(line + "\r\n"), std::string::npos) << line << "\n" << report;
    }
    for (const char* kind : {"MESSAGEBOX", "CRASH", "TIME.LIMIT", "PROCESS.UNQUOTED-PATH"}) {
        EXPECT_TRUE(s.Journal(kind).empty()) << kind << "\n" << s.JournalText();
    }
}

INSTANTIATE_TEST_SUITE_P(Machines, Example, ::testing::ValuesIn(kExamples),
                         [](const auto& param) { return std::string(param.param.name); });

// Every folder of examples/ has its case above.
TEST(Examples, EveryMachineFolderIsRun) {
    std::set<std::string> listed;
    for (const ExampleCase& c : kExamples) listed.insert(c.name);
    std::set<std::string> folders;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(VOLKIT_SOURCE_DIR) + "/examples")) {
        if (entry.is_directory()) folders.insert(entry.path().filename().string());
    }
    EXPECT_EQ(folders, listed);
    EXPECT_GE(folders.size(), 11u);
}

// What the machines are about beyond the scan.
TEST(Examples, IrstTwelveRunsTheToolAlreadyInTheWindowsFolder) {
    Scenario s = Scenario::Of("win7_x86_irst12");
    ASSERT_EQ(s.Run("-func0"), 0);
    for (const std::string& write : s.Journal("file.write")) {
        EXPECT_EQ(write.find("C:\\Windows\\rstcli.exe"), std::string::npos) << write;
    }
    EXPECT_EQ(s.Journal("rstcli.call"), std::vector<std::string>{"-I"});
}

// IRST 12.8 has no carried rstcli build: the cache commands need the tool standing in the
// program's folder, and without it the SSD is not wiped, as no cache could follow.
TEST(Examples, IrstTwelveWipesTheCacheSsdOnlyWhenRstcliCanFollow) {
    for (const bool toolThere : {false, true}) {
        nlohmann::json patch = nlohmann::json::object();
        if (toolThere) patch["files"]["C:\\VOLKIT\\rstcli.exe"] = "MZ rstcli 12.8";
        Scenario s = Scenario::Of("win7_x86_irst12", patch);
        EXPECT_EQ(s.Run("-func10 1 1 0 3 1"), toolThere ? 0 : 1) << s.JournalText();
        EXPECT_EQ(s.Journal("disk.wipe").size(), toolThere ? 1u : 0u) << s.JournalText();
        EXPECT_EQ(s.File("C:\\VOLKIT\\clrssd.txt").has_value(), toolThere);
        if (toolThere) {
            EXPECT_EQ(s.Journal("disk.wipe"), std::vector<std::string>{"disk 1"});
            // IRST's report first (the disks are aimed at by it), then the two cache commands.
            const std::vector<std::string> calls = s.Journal("rstcli.call");
            ASSERT_EQ(calls.size(), 3u) << s.JournalText();
            EXPECT_EQ(calls[0], "-I");
        } else {
            EXPECT_TRUE(s.Journal("process.start").empty()) << s.JournalText();
        }
    }
}

// IRST 12 installs iaStor, not iaStorV: RAID starts with it, so the switch goes ahead.
TEST(Examples, IrstTwelveSwitchesToRaidWithIaStor) {
    Scenario s = Scenario::Of("win7_x86_irst12");
    ASSERT_EQ(s.Run("-func3"), 0) << s.JournalText();
    EXPECT_EQ(s.RegistryDword("HKLM\\SYSTEM\\CurrentControlSet\\Services\\iaStor", "Start"), 0u);
    EXPECT_EQ(s.Journal("pch.saved"), std::vector<std::string>{"RAID"});
}

// XP has no AHCI or RAID driver of its own: the controller is never switched there.
TEST(Examples, WindowsXpNeverSwitchesTheController) {
    for (const char* line : {"-func1", "-func2", "-func3"}) {
        Scenario s = Scenario::Of("winxp");
        EXPECT_EQ(s.Run(line), 1) << line;
        EXPECT_TRUE(s.Journal("pch.call").empty()) << s.JournalText();
        EXPECT_TRUE(s.Journal("registry.set").empty()) << s.JournalText();
    }
}

TEST(Examples, WindowsXpRegistersTheFollowUpUnderRunWithThePrivilege) {
    Scenario s = Scenario::Of("winxp");
    ASSERT_EQ(s.Run("-func7"), 0) << s.JournalText();
    EXPECT_EQ(s.RegistryText("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "TIDAL"),
              "C:\\VOLKIT\\tidalpretray.exe");
    Scenario scan = Scenario::Of("winxp");
    scan.Run("-func0");
    EXPECT_FALSE(scan.Journal("privilege.adjust").empty()) << scan.JournalText();
}

TEST(Examples, WindowsEightOneCopiesTheShellCommandFileToStartup) {
    Scenario s = Scenario::Of("win81_x64");
    ASSERT_EQ(s.Run("-func7"), 0) << s.JournalText();
    EXPECT_TRUE(s.File("C:\\Users\\Owner\\AppData\\Roaming\\Microsoft\\Windows\\Start "
                       "Menu\\Programs\\Startup\\marlinex.scf")
                    .has_value())
        << s.JournalText();
}

}  // namespace
