// ctest labels: raid accel wipe
// RAID creation (-func11, -func12, -func15), acceleration (-func9, -func13, -func14) and the SSD
// wipe with acceleration (-func10) on simulated PCs: the rstcli commands in their order, the
// virtual time between them (each wait ends when rstcli ends, at the latest at its bound), the
// wipe's files and its diskpart, and the requests that are refused with nothing started.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "os/sim/judge.h"
#include "support/scenario.h"

namespace {

using Json = nlohmann::json;

// One disk block of an rstcli information report.
std::string DiskBlock(const std::string& id, const std::string& type, bool system,
                      const std::string& serial) {
    return "ID:                " + id +
           "\r\nType:              Disk\r\nDisk Type:         " + type +
           "\r\nState:             Normal\r\nSize:              465.76 GB\r\n"
           "Free Size:         0 GB\r\nSystem Disk:       " +
           (system ? "True" : "False") +
           "\r\nUsage:             Pass through disk\r\nSerial Number:     " + serial +
           "\r\nModel:             Disk\r\n\r\n";
}

// What rstcli -I lists on the machine below: a volume Volume_0000, and the four disks by the ids
// the commands of these tests name: 0-0-0-0 the system disk (disk 0), 0-1-0-0 disk 1, 0-2-0-0
// the SSD (disk 3), 0-3-0-0 disk 2.
std::string RaidMachineReport() {
    return "--VOLUME INFORMATION--\r\n\r\nName:              Volume_0000\r\n"
           "Size:              465.76 GB\r\n\r\n--END DEVICE INFORMATION--\r\n\r\n"
           "--DISK INFORMATION--\r\n\r\n" +
           DiskBlock("0-0-0-0", "SATA disk", true, "SERIAL0") +
           DiskBlock("0-1-0-0", "SATA disk", false, "SERIAL1") +
           DiskBlock("0-2-0-0", "SATA SSD", false, "SERIAL3") +
           DiskBlock("0-3-0-0", "SATA disk", false, "SERIAL2");
}

// A 64-bit Windows 7 PC with four disks, Windows and the program on disk 0 (C:), the given IRST
// release, and every rstcli build carried. Disks 0 to 2 are 7200 rpm hard disks, disk 3 an SSD
// without a drive letter. rstcli runs rstcliMs per command (its information report lists the
// disks), diskpart diskpartMs.
Json RaidMachine(const std::string& release, int rstcliMs = 3000, int diskpartMs = 4000) {
    Json drives = Json::array();
    for (int i = 0; i < 4; ++i) {
        drives.push_back({{"serial", "SERIAL" + std::to_string(i)},
                          {"model", "Disk " + std::to_string(i)},
                          {"sectors", 976773168},
                          {"rotationRate", i == 3 ? 1 : 7200}});
    }
    Json tools = Json::object();
    for (const char* id : {"140", "142", "143", "145", "146", "147", "148"}) {
        tools[id] = {{"text", std::string("MZ rstcli build ") + id}};
    }
    tools["131"] = {{"text", "rstcli.exe -I >Kcli.txt\r\n\r\n"}};
    return Json{
        {"registry", {{"HKLM\\SOFTWARE\\Intel\\IRST", {{"LastKitInstalled", release}}}}},
        {"libraries", {{"qvx.dll", {{"place", "program"}}}}},
        {"resources", {{"BINARY", tools}}},
        {"logicalDrives", {"C"}},
        {"volumes", {{"C", {{"disk", 0}, {"partition", 2}}}}},
        {"drives", drives},
        {"programs",
         {{"rstcli", {{"durationMs", rstcliMs}, {"output", RaidMachineReport()}}},
          {"diskpart", {{"durationMs", diskpartMs}}}}},
    };
}

// The rstcli commands of the run, without its information runs ("-I"), which only read.
std::vector<sim::JournalEntry> Commands(Scenario& s) {
    std::vector<sim::JournalEntry> out;
    for (const sim::JournalEntry& e : s.Machine().JournalOf("rstcli.call")) {
        if (e.detail != "-I") out.push_back(e);
    }
    return out;
}
std::vector<std::string> CommandTexts(Scenario& s) {
    std::vector<std::string> out;
    for (const sim::JournalEntry& e : Commands(s)) out.push_back(e.detail);
    return out;
}
std::vector<std::uint64_t> CommandOffsets(Scenario& s) {
    std::vector<std::uint64_t> out;
    const std::vector<sim::JournalEntry> entries = Commands(s);
    for (const sim::JournalEntry& e : entries) out.push_back(e.timeMs - entries.front().timeMs);
    return out;
}

// The programs started that change something: every start but the information run's batch and
// the "rstcli -I" it runs.
std::vector<std::string> ChangingStarts(Scenario& s) {
    std::vector<std::string> out;
    for (const std::string& line : s.Journal("process.start")) {
        if (line.find("cli.bat") == std::string::npos && line.find(" -I") == std::string::npos) {
            out.push_back(line);
        }
    }
    return out;
}

struct OperationCase {
    const char* name;
    const char* release;
    const char* commandLine;
    std::vector<std::string> calls;        // rstcli's arguments, in order
    std::vector<std::uint64_t> callTimes;  // virtual time of each call from the first
    const char* tool;                      // where rstcli is deployed and started from
    // rstcli runs 3 s here: past the 1 s given to each run of -func9 and -func14, so that every
    // such run counts as failed and the operation ends with exit code 1.
    int exitCode = 0;
};

// A case shows as its name: printed as raw bytes, its padding (never set) would be read.
void PrintTo(const OperationCase& c, std::ostream* os) {
    *os << c.name;
}

class Operation : public testing::TestWithParam<OperationCase> {};

TEST_P(Operation, StartsRstcliWithEachCommandInOrderAndWaitsAtMostItsBound) {
    const OperationCase& c = GetParam();
    Scenario s = Scenario::Of("bare", RaidMachine(c.release).dump());
    ASSERT_EQ(s.Run(c.commandLine), c.exitCode) << s.JournalText();
    EXPECT_EQ(CommandTexts(s), c.calls) << s.JournalText();
    EXPECT_EQ(CommandOffsets(s), c.callTimes) << s.JournalText();
    for (const std::string& line : ChangingStarts(s)) {
        if (line.find("rstcli") != std::string::npos) {
            EXPECT_EQ(line.rfind("\"" + std::string(c.tool) + "\" ", 0), 0u) << line;
        }
    }
    EXPECT_TRUE(s.File(c.tool).has_value()) << "the tool was deployed to " << c.tool;
    EXPECT_TRUE(s.Journal("PROCESS.UNQUOTED-PATH").empty());
}

const std::string kVolumeOn =
    "--accelerate --setAccelConfig --volume-to-accel Volume_0000 --mode enhanced";
const std::string kVolumeOff =
    "--accelerate --setAccelConfig --volume-to-accel Volume_0000 --mode off";
const std::string kReset = "--accelerate --reset-to-available --cache-volume Cache_Volume";
const char* kRaidTool = "C:\\Windows\\rstcli.exe";
const char* kAccelTool = "C:\\VOLKIT\\rstcli.exe";

INSTANTIATE_TEST_SUITE_P(
    RaidAndAcceleration, Operation,
    testing::Values(
        OperationCase{"Raid0_148",
                      "14.8.0.1042",
                      "-func11 1,1,2,1",
                      {"-C -l 0 -E 0-1-0-0 -n VolumeWithData 0-2-0-0"},
                      {0},
                      kRaidTool},
        OperationCase{"Raid0_op15_148",
                      "14.8.0.1042",
                      "-func15 1,1,2,1",
                      {"-C -l 0 -E 0-1-0-0 -n VolumeWithData 0-2-0-0"},
                      {0},
                      kRaidTool},
        // 15.2 places the second disk's port by its own form, given after it.
        OperationCase{"Raid1_152",
                      "15.2.0.1008",
                      "-func12 1,1,2,1",
                      {"-C -l 1 -E 0-1-0-0 -n VolumeWithData 0-2-0-0"},
                      {0},
                      kRaidTool},
        OperationCase{"Raid0_157",
                      "15.7.0.1002",
                      "-func11 0-1-0-0_,0-2-0-0",
                      {"-C -l 0 -E 0-1-0-0 -n VolumeWithData 0-2-0-0"},
                      {0},
                      kRaidTool},
        // The one character after "_" is skipped, as for RAID 0.
        OperationCase{"Raid1_155_SecondDisk",
                      "15.5.0.1044",
                      "-func12 0-1-0-0_X0-3-0-0",
                      {"-C -l 1 -E 0-1-0-0 -n VolumeWithData 0-3-0-0"},
                      {0},
                      kRaidTool},
        OperationCase{"Raid1_157_WrittenAsRaid0",
                      "15.7.0.1002",
                      "-func12 0-1-0-0_,0-2-0-0",
                      {"-C -l 1 -E 0-1-0-0 -n VolumeWithData 0-2-0-0"},
                      {0},
                      kRaidTool},
        // rstcli runs 3 s and succeeds: each 7 s wait ends with it, and the accelerate command
        // runs once.
        OperationCase{"AccelerateVolume_157",
                      "15.7.0.1002",
                      "-func13 2 Volume_0000",
                      {"--accelerate --createCache --SSD 0-2-0-0 --cache-size 20", kVolumeOn},
                      {0, 3000},
                      kAccelTool},
        // The 1 s waits end at their bound while rstcli still runs: a failed run, so every
        // repetition follows, 1 s after the one before.
        OperationCase{"DisableDisk_157",
                      "15.7.0.1002",
                      "-func9 1 2",
                      {"--accelerate --setAccelConfig --drive-to-accel 0-0-1-0 --mode off", kReset},
                      {0, 1000},
                      kAccelTool,
                      1},
        OperationCase{"DisableDisk_136",
                      "13.6.0.1002",
                      "-func9 1 2",
                      {"--accelerate --setAccelConfig --disk-to-accel 0-1-0-0 --mode off", kReset},
                      {0, 1000},
                      kAccelTool,
                      1},
        OperationCase{"DisableVolume",
                      "14.8.0.1042",
                      "-func14 Volume_0000",
                      {kVolumeOff, kVolumeOff, kVolumeOff, kReset, kReset, kReset, kReset},
                      {0, 1000, 2000, 3000, 4000, 5000, 6000},
                      kAccelTool,
                      1},
        // A caller's trailing blank, or its own quotes around the name, name the same volume.
        OperationCase{"DisableVolumeTrailingBlank",
                      "14.8.0.1042",
                      "-func14 Volume_0000 ",
                      {kVolumeOff, kVolumeOff, kVolumeOff, kReset, kReset, kReset, kReset},
                      {0, 1000, 2000, 3000, 4000, 5000, 6000},
                      kAccelTool,
                      1},
        OperationCase{"DisableVolumeQuoted",
                      "14.8.0.1042",
                      "-func14 \"Volume_0000 \"",
                      {kVolumeOff, kVolumeOff, kVolumeOff, kReset, kReset, kReset, kReset},
                      {0, 1000, 2000, 3000, 4000, 5000, 6000},
                      kAccelTool,
                      1},
        OperationCase{"DisableVolumeWithBlank",
                      "14.8.0.1042",
                      "-func14 My Volume",
                      {"--accelerate --setAccelConfig --volume-to-accel \"My Volume\" --mode off",
                       "--accelerate --setAccelConfig --volume-to-accel \"My Volume\" --mode off",
                       "--accelerate --setAccelConfig --volume-to-accel \"My Volume\" --mode off",
                       kReset, kReset, kReset, kReset},
                      {0, 1000, 2000, 3000, 4000, 5000, 6000},
                      kAccelTool,
                      1},
        OperationCase{"WipeThenAccelerateDisk_148",
                      "14.8.0.1042",
                      "-func10 2 1 1 1 3",
                      {"--accelerate --createCache --SSD 0-2-0-0 --cache-size 20",
                       "--accelerate --setAccelConfig --disk-to-accel 0-1-0-0 --mode enhanced"},
                      {0, 3000},
                      kAccelTool},
        OperationCase{"WipeThenAccelerateDisk_155",
                      "15.5.0.1044",
                      "-func10 2 1 1 1 3",
                      {"--accelerate --createCache --fast-drive 0-2-0-0 --cache-size 20",
                       "--accelerate --setAccelConfig --drive-to-accel 0-1-0-0 --mode enhanced"},
                      {0, 3000},
                      kAccelTool}),
    [](const testing::TestParamInfo<OperationCase>& param) { return param.param.name; });

// Retries: after a run that succeeded the next command starts at once and the repetitions of the
// one that succeeded are skipped; after a failed run (an exit code other than 0, or still running
// at its bound) the next start comes once the time given to the failed run has passed since its
// start. rstcli runs 500 ms here unless the case says otherwise. A command none of whose runs
// succeeded ends the operation with exit code 1 (the last, unawaited reset counts as done).
struct RetryCase {
    const char* name;
    const char* commandLine;
    Json rstcli;                           // further settings of the rstcli model
    std::vector<std::string> calls;        // the commands, as C (create cache), A (accelerate),
                                           // O (off) and R (reset)
    std::vector<std::uint64_t> callTimes;  // from the first call
    std::uint32_t tickCount = 0;           // GetTickCount at the start of the run
    // 1 when a command never succeeded (its last run failed and was awaited).
    int exitCode = 0;
};

void PrintTo(const RetryCase& c, std::ostream* os) {
    *os << c.name;
}

class Retry : public testing::TestWithParam<RetryCase> {};

std::string Letter(const std::string& call) {
    if (call.find("--createCache") != std::string::npos) return "C";
    if (call.find("--reset-to-available") != std::string::npos) return "R";
    if (call.find("--mode off") != std::string::npos) return "O";
    if (call.find("--mode enhanced") != std::string::npos) return "A";
    return "?";
}

TEST_P(Retry, SpacesARetryOnlyAfterAFailedRun) {
    const RetryCase& c = GetParam();
    Json machine = RaidMachine("14.8.0.1042", 500);
    for (auto& [key, value] : c.rstcli.items()) machine["programs"]["rstcli"][key] = value;
    machine["clock"] = {{"tickCount", c.tickCount}};
    Scenario s = Scenario::Of("bare", machine.dump());
    ASSERT_EQ(s.Run(c.commandLine), c.exitCode) << s.JournalText();
    std::vector<std::string> letters;
    for (const std::string& call : CommandTexts(s)) letters.push_back(Letter(call));
    EXPECT_EQ(letters, c.calls) << s.JournalText();
    EXPECT_EQ(CommandOffsets(s), c.callTimes) << s.JournalText();
}

const Json kAllFail = {{"failFirstRuns", 99}};
// -func10 and -func13 first read IRST's report: their commands are runs 2 and on.
const Json kAllCommandsFail = {{"exitCodes", {0, 1, 1, 1, 1, 1, 1, 1}}};

INSTANTIATE_TEST_SUITE_P(
    AccelerationCommands, Retry,
    testing::Values(
        RetryCase{
            "VolumeAllSucceed", "-func13 2 Volume_0000", Json::object(), {"C", "A"}, {0, 500}},
        // The first accelerate run fails: its retry comes 7 s after it, and succeeds.
        RetryCase{"VolumeFirstAccelerateFails",
                  "-func13 2 Volume_0000",
                  {{"exitCodes", {0, 0, 5}}},
                  {"C", "A", "A"},
                  {0, 500, 7500}},
        // A failed cache creation: the accelerate command comes 7 s after it.
        RetryCase{"VolumeCreateCacheFails",
                  "-func13 2 Volume_0000",
                  {{"exitCodes", {0, 1}}},
                  {"C", "A"},
                  {0, 7000},
                  0,
                  1},
        RetryCase{"VolumeAllFail",
                  "-func13 2 Volume_0000",
                  kAllCommandsFail,
                  {"C", "A", "A", "A"},
                  {0, 7000, 14000, 21000},
                  0,
                  1},
        // Runs that outlast their bound are failed runs too; the bound has passed already.
        RetryCase{"VolumeRunsOutlastTheirBound",
                  "-func13 2 Volume_0000",
                  {{"durationMs", 9000}},
                  {"C", "A", "A", "A"},
                  {0, 7000, 14000, 21000},
                  0,
                  1},
        RetryCase{"DiskAllSucceed", "-func10 2 1 1 1 3", Json::object(), {"C", "A"}, {0, 500}},
        RetryCase{"DiskSecondAccelerateSucceeds",
                  "-func10 2 1 1 1 3",
                  {{"exitCodes", {0, 1, 1}}},
                  {"C", "A", "A"},
                  {0, 7000, 14000},
                  0,
                  1},
        RetryCase{
            "VolumeOffAllSucceed", "-func14 Volume_0000", Json::object(), {"O", "R"}, {0, 500}},
        RetryCase{"VolumeOffThirdSucceeds",
                  "-func14 Volume_0000",
                  {{"failFirstRuns", 2}},
                  {"O", "O", "O", "R"},
                  {0, 1000, 2000, 2500}},
        RetryCase{"VolumeOffAllFail",
                  "-func14 Volume_0000",
                  kAllFail,
                  {"O", "O", "O", "R", "R", "R", "R"},
                  {0, 1000, 2000, 3000, 4000, 5000, 6000},
                  0,
                  1},
        // The tick counter wraps to 0 1.2 s into the run, while the second run goes on: the
        // spacing stays 1 s.
        RetryCase{"VolumeOffAllFailAcrossTheTickWrap",
                  "-func14 Volume_0000",
                  kAllFail,
                  {"O", "O", "O", "R", "R", "R", "R"},
                  {0, 1000, 2000, 3000, 4000, 5000, 6000},
                  0xFFFFFFFFu - 1199,
                  1},
        RetryCase{"DiskOffSucceeds", "-func9 1 1", Json::object(), {"O", "R"}, {0, 500}},
        RetryCase{"DiskOffFails", "-func9 1 1", {{"exitCodes", {2}}}, {"O", "R"}, {0, 1000}, 0, 1}),
    [](const testing::TestParamInfo<RetryCase>& param) { return param.param.name; });

// A tool left read-only in the Windows directory is made normal and overwritten with the build of
// the installed release before the create command starts it.
TEST(RaidCreation, OverwritesAReadOnlyTool) {
    Json machine = RaidMachine("14.8.0.1042");
    machine["files"] = {{"C:\\Windows\\rstcli.exe", {{"text", "MZ old"}, {"readOnly", true}}}};
    Scenario s = Scenario::Of("bare", machine.dump());
    ASSERT_EQ(s.Run("-func11 1,1,2,1"), 0) << s.JournalText();
    EXPECT_EQ(s.File("C:\\Windows\\rstcli.exe"), "MZ rstcli build 145");
    EXPECT_EQ(Commands(s).size(), 1u);
}

TEST(WipeThenAccelerateDisk, CacheIsCreatedOnlyAfterDiskpartHasCleanedTheSsd) {
    Scenario s = Scenario::Of("bare", RaidMachine("14.8.0.1042").dump());
    ASSERT_EQ(s.Run("-func10 2 1 1 1 3"), 0) << s.JournalText();
    EXPECT_EQ(s.File("C:\\VOLKIT\\clrssd.txt"), "sel disk 3\r\nclean\r\n");
    EXPECT_EQ(s.File("C:\\VOLKIT\\clr_ssd.bat"), "diskpart /s clrssd.txt >c1.txt");
    const std::vector<sim::JournalEntry> wipes = s.Machine().JournalOf("disk.wipe");
    const std::vector<sim::JournalEntry> calls = Commands(s);
    ASSERT_EQ(wipes.size(), 1u) << s.JournalText();
    EXPECT_EQ(wipes[0].detail, "disk 3");
    ASSERT_FALSE(calls.empty());
    EXPECT_GE(calls[0].timeMs, wipes[0].timeMs) << "the cache came before the wipe had ended";
    // The batch was started and awaited (diskpart runs 4 s), not slept past.
    std::uint64_t batchStart = 0;
    for (const sim::JournalEntry& e : s.Machine().JournalOf("process.start")) {
        if (e.detail == "\"C:\\VOLKIT\\clr_ssd.bat\"") batchStart = e.timeMs;
    }
    EXPECT_EQ(calls[0].timeMs - batchStart, 4000u);
}

TEST(WipeThenAccelerateDisk, DiskpartThatOutlastsItsBoundLeavesTheCacheUncreated) {
    Scenario s = Scenario::Of("bare", RaidMachine("14.8.0.1042", 3000, 90000).dump());
    EXPECT_EQ(s.Run("-func10 2 1 1 1 3"), 1) << s.JournalText();
    EXPECT_TRUE(Commands(s).empty()) << s.JournalText();
    // The information run takes 3 s; then the wipe is waited for exactly its bound.
    EXPECT_EQ(s.Machine().Now(), 3000u + 60000u) << "waited exactly the wipe's bound";
    EXPECT_NE(s.Log().find("no cache is created"), std::string::npos) << s.Log();
}

// A wipe whose diskpart ends with another exit code than 0 did not clean the SSD: no rstcli
// command runs. Here diskpart fails with a disk-service error.
TEST(WipeThenAccelerateDisk, WipeThatFailsStartsNoRstcli) {
    Json machine = RaidMachine("14.8.0.1042");
    machine["programs"]["diskpart"]["failFirstRuns"] = 1;
    Scenario s = Scenario::Of("bare", machine.dump());
    EXPECT_EQ(s.Run("-func10 2 1 1 1 3"), 1) << s.JournalText();
    EXPECT_TRUE(s.Journal("disk.wipe").empty());
    EXPECT_TRUE(Commands(s).empty()) << s.JournalText();
    EXPECT_EQ(s.Machine().Now(), 3000u + 4000u) << "the wipe was awaited, then nothing more";
    EXPECT_NE(s.Log().find("the wipe failed (diskpart's exit code 1); no cache is created"),
              std::string::npos)
        << s.Log();
}

// A file that a failed write left in part (a full disk) is deleted, and nothing that would run it
// is started: the wipe's script and batch, the tool of the acceleration and RAID operations.
TEST(WipeThenAccelerateDisk, FilesWrittenOnlyInPartAreDeletedAndNothingRunsThem) {
    struct Case {
        const char* line;
        const char* file;
    };
    const Case cases[] = {
        {"-func10 2 1 1 1 3", "C:\\VOLKIT\\clrssd.txt"},
        {"-func10 2 1 1 1 3", "C:\\VOLKIT\\clr_ssd.bat"},
        {"-func13 2 Volume_0000", "C:\\VOLKIT\\rstcli.exe"},
        {"-func9 1 1", "C:\\VOLKIT\\rstcli.exe"},
        {"-func11 1,1,2,1", "C:\\Windows\\rstcli.exe"},
    };
    for (const Case& c : cases) {
        Json machine = RaidMachine("14.8.0.1042");
        machine["faults"] = Json::array({{{"call", "WriteFile"}, {"argument", c.file}}});
        Scenario s = Scenario::Of("bare", machine.dump());
        EXPECT_EQ(s.Run(c.line), 1) << c.line << " " << c.file << "\n" << s.JournalText();
        EXPECT_FALSE(s.File(c.file).has_value()) << c.line << " " << c.file;
        EXPECT_TRUE(ChangingStarts(s).empty()) << c.line << "\n" << s.JournalText();
        EXPECT_TRUE(s.Journal("disk.wipe").empty()) << c.line;
    }
}

TEST(WipeThenAccelerateDisk, ScriptThatCannotBeWrittenStartsNothing) {
    Json machine = RaidMachine("14.8.0.1042");
    machine["folders"] = {"C:\\VOLKIT\\clrssd.txt"};  // a folder stands where the script goes
    Scenario s = Scenario::Of("bare", machine.dump());
    EXPECT_EQ(s.Run("-func10 2 1 1 1 3"), 1) << s.JournalText();
    EXPECT_TRUE(ChangingStarts(s).empty()) << s.JournalText();
    EXPECT_TRUE(s.Journal("disk.wipe").empty());
}

struct RefusalCase {
    const char* name;
    const char* release;
    const char* commandLine;
    const char* reason;  // a piece of the logged reason
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class Refused : public testing::TestWithParam<RefusalCase> {};

// Nothing changed: the judge of the end state says so, and no rstcli command but the information
// report (which only reads) ran.
void ExpectNothingChanged(Scenario& s, const sim::MachineState& before, const std::string& what) {
    const sim::Verdict verdict = sim::JudgeRun(s.Machine().GetCore(), before, -1, 2);
    EXPECT_FALSE(verdict.changed) << what << ": "
                                  << (verdict.problems.empty() ? "" : verdict.problems.front())
                                  << "\n"
                                  << s.JournalText();
    EXPECT_TRUE(Commands(s).empty()) << what;
    EXPECT_TRUE(ChangingStarts(s).empty()) << what;
    EXPECT_TRUE(s.Journal("disk.wipe").empty()) << what;
}

TEST_P(Refused, EndsWithExitCodeTwoAndNothingStartedOrWritten) {
    const RefusalCase& c = GetParam();
    Scenario s = Scenario::Of("bare", RaidMachine(c.release).dump());
    const sim::MachineState before = sim::CaptureState(s.Machine().GetCore());
    EXPECT_EQ(s.Run(c.commandLine), 2) << s.JournalText();
    ExpectNothingChanged(s, before, c.name);
    const std::string log = s.Log();
    EXPECT_NE(log.find("refused: "), std::string::npos) << log;
    EXPECT_NE(log.find(c.reason), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(
    BadRequests, Refused,
    testing::Values(
        RefusalCase{"WipeWithoutDiskNumber", "14.8.0.1042", "-func10 2 1 1 1",
                    "number 5 (at position 15) is empty"},
        // The wiped disk must be the cache SSD (0-2-0-0, disk 3): disk 0 holds Windows, disk 2 is
        // another disk.
        RefusalCase{"WipeOfTheWindowsDisk", "14.8.0.1042", "-func10 2 1 1 1 0",
                    "no wipe: disk 0 (serial \"SERIAL0\""},
        RefusalCase{"WipeOfAnotherDisk", "14.8.0.1042", "-func10 2 1 1 1 2",
                    "cannot be shown to be the cache SSD IRST disk 0-2-0-0"},
        RefusalCase{"WipeOfADiskThatDoesNotOpen", "14.8.0.1042", "-func10 2 1 1 1 5",
                    "no wipe: disk 5 does not open"},
        // A hard disk named as the cache SSD and wiped: refused by its rotation rate.
        RefusalCase{"WipeOfAHardDisk", "14.8.0.1042", "-func10 3 1 1 1 2",
                    "disk 2 reports 7200 rpm: a hard disk"},
        // Every disk a command names must be IRST's, by the id the command puts on the line.
        RefusalCase{"CacheOnAPortIrstDoesNotList", "14.8.0.1042", "-func13 7 Volume_0000",
                    "the cache SSD 0-7-0-0 is not in IRST's report"},
        RefusalCase{"CacheOnTheSystemDisk", "14.8.0.1042", "-func13 0 Volume_0000",
                    "IRST marks it as the system disk"},
        RefusalCase{"VolumeIrstDoesNotList", "14.8.0.1042", "-func13 2 NoSuchVolume",
                    "IRST lists no volume \"NoSuchVolume\" (it lists Volume_0000)"},
        RefusalCase{"AccelerateTheCacheSsdItself", "14.8.0.1042", "-func10 2 1 2 1 3",
                    "names the disk 0-2-0-0 twice"},
        RefusalCase{
            "Raid0LaterMemberTheSystemDisk", "14.8.0.1042", "-func11 1,1,0,1",
            "RAID 0 member 2 and would lose its data, but IRST marks it as the system disk"},
        RefusalCase{"Raid1SecondDiskTheSystemDisk", "14.8.0.1042", "-func12 1,1,0",
                    "RAID 1 member 2 and would lose its data"},
        RefusalCase{"Raid1OneDiskTwice", "14.8.0.1042", "-func12 1,1,1",
                    "names the disk 0-1-0-0 twice"},
        // Without its form the second disk of a 15.2 RAID 1 is 0-0-2-0, which IRST does not list.
        RefusalCase{"Raid1SecondDiskFormNotListed", "15.2.0.1008", "-func12 1,1,2",
                    "RAID 1 member 2 0-0-2-0 is not in IRST's report"},
        RefusalCase{"Raid0FullIdNotListed", "15.7.0.1002", "-func11 0-1-0-0_,1-0-2-0",
                    "RAID 0 member 2 1-0-2-0 is not in IRST's report"},
        RefusalCase{"CacheFormFour", "15.5.0.1044", "-func10 2 4 1 1 3", "not 1, 2 or 3"},
        RefusalCase{"DiskOffFormZero", "15.2.0.1008", "-func9 1 0", "not 1, 2 or 3"},
        RefusalCase{"Raid0FurtherDiskWithoutForm", "14.8.0.1042", "-func11 1,1,", "no port form"},
        RefusalCase{"Raid0FurtherDiskWithoutSeparator", "14.8.0.1042", "-func15 1,1,2",
                    "no port form"},
        RefusalCase{"Raid0FirstPortOnly", "14.8.0.1042", "-func11 1", "before its port form"},
        RefusalCase{"Raid0Form152", "15.2.0.1008", "-func11 1,5,2,1", "not 1, 2 or 3"},
        RefusalCase{"Raid1NoSecondDisk", "14.8.0.1042", "-func12 1,1", "no second disk"},
        RefusalCase{"Raid1FullIdNoSecondDisk", "15.7.0.1002", "-func12 0-1-0-0_,",
                    "no second disk"},
        RefusalCase{"FullIdWithoutUnderscore", "15.7.0.1002", "-func11 0-1-0-0", "\"_\""},
        RefusalCase{"VolumeNameWithQuote", "14.8.0.1042", "-func13 2 Vol\"ume", "double quote"},
        RefusalCase{"EmptyVolumeName", "14.8.0.1042", "-func14 ", "empty"},
        RefusalCase{"BlankVolumeName", "14.8.0.1042", "-func14    ", "empty"},
        // The name is the last word: after a trailing blank it is empty.
        RefusalCase{"AccelerateVolumeTrailingBlank", "14.8.0.1042", "-func13 2 Volume_0000 ",
                    "empty"},
        RefusalCase{"Raid0FullIdOption", "15.7.0.1002", "-func11 0-1-0-0_,-D,x", "not a disk id"},
        RefusalCase{"Raid1FullIdSkippedDigit", "15.5.0.1044", "-func12 0-1-0-0_0-2-0-0",
                    "not a disk id"},
        RefusalCase{"Raid0EmptyPort", "14.8.0.1042", "-func15 1,1,,1", "no further port"},
        RefusalCase{"Raid1SecondPortNotANumber", "14.8.0.1042", "-func12 1,1,x", "not a number"}),
    [](const testing::TestParamInfo<RefusalCase>& param) { return param.param.name; });

// A release without a carried build and no tool at the path: nothing is waited for, the command
// is tried at once, cannot start, and the run ends as failed.
// A release without a carried build and no tool where the operation runs it: IRST's report cannot
// be had, so no disk can be aimed at; nothing is waited for or started.
TEST(RaidCreation, ReleaseWithoutAToolStartsNothing) {
    Scenario s = Scenario::Of("bare", RaidMachine("13.0.0.1098").dump());
    EXPECT_EQ(s.Run("-func11 1,1,2,1"), 1) << s.JournalText();
    EXPECT_TRUE(s.Journal("sleep").empty()) << s.JournalText();
    EXPECT_TRUE(s.Journal("process.start").empty()) << s.JournalText();
    EXPECT_TRUE(s.Journal("process.start-failed").empty()) << s.JournalText();
    EXPECT_EQ(s.Machine().Now(), 0u);
    EXPECT_NE(s.Log().find("IRST's information report cannot be had (there is no rstcli to run)"),
              std::string::npos)
        << s.Log();
}

TEST(Refused, WipeWhenTheWindowsDiskCannotBeFound) {
    Json machine = RaidMachine("14.8.0.1042");
    machine.erase("volumes");  // C: opens but does not tell its disk
    Scenario s = Scenario::Of("bare", machine.dump());
    const sim::MachineState before = sim::CaptureState(s.Machine().GetCore());
    EXPECT_EQ(s.Run("-func10 2 1 1 1 3"), 2) << s.JournalText();
    ExpectNothingChanged(s, before, "the Windows disk unknown");
    EXPECT_NE(s.Log().find("the disk that holds the Windows directory's drive is unknown"),
              std::string::npos)
        << s.Log();
}

// The wipe guard beyond the Windows disk: the disk of the program's folder, and hard disks.
TEST(WipeGuard, RefusesTheDiskThatHoldsTheProgramsFolder) {
    // The program runs from D:, which lies on the SSD (disk 3) that the request would wipe.
    Json machine = RaidMachine("14.8.0.1042");
    machine["paths"] = {{"program", "D:\\Tools\\VOLKIT.exe"}};
    machine["logicalDrives"] = {"C", "D"};
    machine["volumes"]["D"] = {{"disk", 3}, {"partition", 1}};
    Scenario s = Scenario::Of("bare", machine.dump());
    const sim::MachineState before = sim::CaptureState(s.Machine().GetCore());
    EXPECT_EQ(s.Run("-func10 2 1 1 1 3"), 2) << s.JournalText();
    ExpectNothingChanged(s, before, "the program's disk");
    EXPECT_NE(s.Log("D:\\Tools").find("which holds the program's folder"), std::string::npos)
        << s.Log("D:\\Tools");

    // Another disk than the program's may still be wiped: disk 2, IRST's 0-3-0-0, as an SSD.
    machine["drives"][2]["rotationRate"] = 1;
    Scenario other = Scenario::Of("bare", machine.dump());
    EXPECT_EQ(other.Run("-func10 3 1 1 1 2"), 0) << other.JournalText();
    EXPECT_EQ(other.Journal("disk.wipe"), std::vector<std::string>{"disk 2"});

    // A program's drive that does not tell its disk: no disk may be wiped.
    machine["volumes"].erase("D");
    Scenario unknown = Scenario::Of("bare", machine.dump());
    const sim::MachineState unknownBefore = sim::CaptureState(unknown.Machine().GetCore());
    EXPECT_EQ(unknown.Run("-func10 3 1 1 1 2"), 2) << unknown.JournalText();
    ExpectNothingChanged(unknown, unknownBefore, "the program's disk unknown");
    EXPECT_NE(unknown.Log("D:\\Tools").find("the disk that holds the program's folder"),
              std::string::npos)
        << unknown.Log("D:\\Tools");
}

TEST(WipeGuard, RefusesADiskThatReportsARotationRate) {
    struct Case {
        Json drive;  // settings of disk 3
        bool wiped;
    };
    const Case cases[] = {
        {{{"rotationRate", 1}}, true},  // non-rotating: an SSD
        {{{"rotationRate", 0}}, true},  // not reported
        {{{"rotationRate", 0x0400}}, true},
        {{{"rotationRate", 0x0401}}, false},
        {{{"rotationRate", 5400}}, false},
        {{{"rotationRate", 0xFFFE}}, false},
        {{{"rotationRate", 0xFFFF}}, true},                     // reserved
        {{{"rotationRate", 7200}, {"identify", false}}, true},  // cannot be asked
    };
    for (const Case& c : cases) {
        Json machine = RaidMachine("14.8.0.1042", 500, 500);
        for (auto& [key, value] : c.drive.items()) machine["drives"][3][key] = value;
        Scenario s = Scenario::Of("bare", machine.dump());
        EXPECT_EQ(s.Run("-func10 2 1 1 1 3"), c.wiped ? 0 : 2) << c.drive.dump();
        EXPECT_EQ(s.Journal("disk.wipe").size(), c.wiped ? 1u : 0u) << c.drive.dump();
        if (!c.wiped) {
            EXPECT_TRUE(ChangingStarts(s).empty()) << c.drive.dump();
            EXPECT_TRUE(Commands(s).empty()) << c.drive.dump();
        }
    }
}

// The bundled machine: disk 0 holds Windows and the program, disks 1 and 2 are 7200 rpm disks.
TEST(WipeGuard, BundledMachineRefusesEachOfItsDisks) {
    for (const char* line : {"-func10 2 1 1 1 0", "-func10 2 1 1 1 1", "-func10 2 1 1 1 2"}) {
        Scenario s = Scenario::Of("default");
        EXPECT_EQ(s.Run(line), 2) << line;
        EXPECT_TRUE(s.Journal("disk.wipe").empty()) << line;
        EXPECT_TRUE(ChangingStarts(s).empty()) << line;
    }
}

}  // namespace
