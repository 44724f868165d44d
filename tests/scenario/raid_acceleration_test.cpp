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

#include "support/scenario.h"

namespace {

using Json = nlohmann::json;

// A 64-bit Windows 7 PC with four disks, Windows and the program on disk 0 (C:), the given IRST
// release, and every rstcli build carried. Disks 0 to 2 are 7200 rpm hard disks, disk 3 an SSD
// without a drive letter. rstcli runs rstcliMs per command, diskpart diskpartMs.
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
    return Json{
        {"registry", {{"HKLM\\SOFTWARE\\Intel\\IRST", {{"LastKitInstalled", release}}}}},
        {"libraries", {{"qvx.dll", {{"place", "program"}}}}},
        {"resources", {{"BINARY", tools}}},
        {"logicalDrives", {"C"}},
        {"volumes", {{"C", {{"disk", 0}, {"partition", 2}}}}},
        {"drives", drives},
        {"programs",
         {{"rstcli", {{"durationMs", rstcliMs}}}, {"diskpart", {{"durationMs", diskpartMs}}}}},
    };
}

// The virtual times of the journal entries of one kind, counted from the first of them.
std::vector<std::uint64_t> Offsets(Scenario& s, const std::string& kind) {
    std::vector<std::uint64_t> out;
    const std::vector<sim::JournalEntry> entries = s.Machine().JournalOf(kind);
    for (const sim::JournalEntry& e : entries) out.push_back(e.timeMs - entries.front().timeMs);
    return out;
}

std::string Log(const Scenario& s, const std::string& programDirectory = "C:\\VOLKIT") {
    return s.File(programDirectory + "\\volkit.log").value_or("");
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
    Scenario s(RaidMachine(c.release).dump());
    ASSERT_EQ(s.Run(c.commandLine), c.exitCode) << s.JournalText();
    EXPECT_EQ(s.Journal("rstcli.call"), c.calls) << s.JournalText();
    EXPECT_EQ(Offsets(s, "rstcli.call"), c.callTimes) << s.JournalText();
    for (const std::string& line : s.Journal("process.start")) {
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
        OperationCase{"Raid1_152",
                      "15.2.0.1008",
                      "-func12 1,1,2",
                      {"-C -l 1 -E 0-1-0-0 -n VolumeWithData 0-0-2-0"},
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
                      "-func10 2 3 1 2 3",
                      {"--accelerate --createCache --fast-drive 0-0-0-2 --cache-size 20",
                       "--accelerate --setAccelConfig --drive-to-accel 0-0-1-0 --mode enhanced"},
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
    Scenario s(machine.dump());
    ASSERT_EQ(s.Run(c.commandLine), c.exitCode) << s.JournalText();
    std::vector<std::string> letters;
    for (const std::string& call : s.Journal("rstcli.call")) letters.push_back(Letter(call));
    EXPECT_EQ(letters, c.calls) << s.JournalText();
    EXPECT_EQ(Offsets(s, "rstcli.call"), c.callTimes) << s.JournalText();
}

const Json kAllFail = {{"failFirstRuns", 99}};

INSTANTIATE_TEST_SUITE_P(
    AccelerationCommands, Retry,
    testing::Values(
        RetryCase{
            "VolumeAllSucceed", "-func13 2 Volume_0000", Json::object(), {"C", "A"}, {0, 500}},
        // The first accelerate run fails: its retry comes 7 s after it, and succeeds.
        RetryCase{"VolumeFirstAccelerateFails",
                  "-func13 2 Volume_0000",
                  {{"exitCodes", {0, 5}}},
                  {"C", "A", "A"},
                  {0, 500, 7500}},
        // A failed cache creation: the accelerate command comes 7 s after it.
        RetryCase{"VolumeCreateCacheFails",
                  "-func13 2 Volume_0000",
                  {{"exitCodes", {1}}},
                  {"C", "A"},
                  {0, 7000},
                  0,
                  1},
        RetryCase{"VolumeAllFail",
                  "-func13 2 Volume_0000",
                  kAllFail,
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
                  {{"failFirstRuns", 2}},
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
    Scenario s(machine.dump());
    ASSERT_EQ(s.Run("-func11 1,1,2,1"), 0) << s.JournalText();
    EXPECT_EQ(s.File("C:\\Windows\\rstcli.exe"), "MZ rstcli build 145");
    EXPECT_EQ(s.Journal("rstcli.call").size(), 1u);
}

TEST(WipeThenAccelerateDisk, CacheIsCreatedOnlyAfterDiskpartHasCleanedTheSsd) {
    Scenario s(RaidMachine("14.8.0.1042").dump());
    ASSERT_EQ(s.Run("-func10 2 1 1 1 3"), 0) << s.JournalText();
    EXPECT_EQ(s.File("C:\\VOLKIT\\clrssd.txt"), "sel disk 3\r\nclean\r\n");
    EXPECT_EQ(s.File("C:\\VOLKIT\\clr_ssd.bat"), "diskpart /s clrssd.txt >c1.txt");
    const std::vector<sim::JournalEntry> wipes = s.Machine().JournalOf("disk.wipe");
    const std::vector<sim::JournalEntry> calls = s.Machine().JournalOf("rstcli.call");
    ASSERT_EQ(wipes.size(), 1u) << s.JournalText();
    EXPECT_EQ(wipes[0].detail, "disk 3");
    ASSERT_FALSE(calls.empty());
    EXPECT_GE(calls[0].timeMs, wipes[0].timeMs) << "the cache came before the wipe had ended";
    // The batch was started and awaited (diskpart runs 4 s), not slept past.
    const std::vector<sim::JournalEntry> starts = s.Machine().JournalOf("process.start");
    ASSERT_FALSE(starts.empty());
    EXPECT_EQ(starts[0].detail, "\"C:\\VOLKIT\\clr_ssd.bat\"");
    EXPECT_EQ(calls[0].timeMs - starts[0].timeMs, 4000u);
}

TEST(WipeThenAccelerateDisk, DiskpartThatOutlastsItsBoundLeavesTheCacheUncreated) {
    Scenario s(RaidMachine("14.8.0.1042", 3000, 90000).dump());
    EXPECT_EQ(s.Run("-func10 2 1 1 1 3"), 1) << s.JournalText();
    EXPECT_TRUE(s.Journal("rstcli.call").empty()) << s.JournalText();
    EXPECT_EQ(s.Machine().Now(), 60000u) << "waited exactly the wipe's bound";
    EXPECT_NE(Log(s).find("no cache is created"), std::string::npos) << Log(s);
}

// A wipe whose diskpart ends with another exit code than 0 did not clean the SSD: no rstcli
// command runs. Here diskpart cannot select disk 5, which the machine does not have.
TEST(WipeThenAccelerateDisk, WipeThatFailsStartsNoRstcli) {
    Scenario s(RaidMachine("14.8.0.1042").dump());
    EXPECT_EQ(s.Run("-func10 2 1 1 1 5"), 1) << s.JournalText();
    EXPECT_TRUE(s.Journal("disk.wipe").empty());
    EXPECT_TRUE(s.Journal("rstcli.call").empty()) << s.JournalText();
    EXPECT_EQ(s.Machine().Now(), 4000u) << "the wipe was awaited, then nothing more";
    EXPECT_NE(Log(s).find("the wipe failed (diskpart's exit code 1); no cache is created"),
              std::string::npos)
        << Log(s);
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
        Scenario s(machine.dump());
        EXPECT_EQ(s.Run(c.line), 1) << c.line << " " << c.file << "\n" << s.JournalText();
        EXPECT_FALSE(s.File(c.file).has_value()) << c.line << " " << c.file;
        EXPECT_TRUE(s.Journal("process.start").empty()) << c.line << "\n" << s.JournalText();
        EXPECT_TRUE(s.Journal("disk.wipe").empty()) << c.line;
    }
}

TEST(WipeThenAccelerateDisk, ScriptThatCannotBeWrittenStartsNothing) {
    Json machine = RaidMachine("14.8.0.1042");
    machine["folders"] = {"C:\\VOLKIT\\clrssd.txt"};  // a folder stands where the script goes
    Scenario s(machine.dump());
    EXPECT_EQ(s.Run("-func10 2 1 1 1 3"), 1) << s.JournalText();
    EXPECT_TRUE(s.Journal("process.start").empty()) << s.JournalText();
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

TEST_P(Refused, EndsWithExitCodeTwoAndNothingStartedOrWritten) {
    const RefusalCase& c = GetParam();
    Scenario s(RaidMachine(c.release).dump());
    EXPECT_EQ(s.Run(c.commandLine), 2) << s.JournalText();
    EXPECT_TRUE(s.Journal("process.start").empty()) << s.JournalText();
    EXPECT_TRUE(s.Journal("process.start-failed").empty()) << s.JournalText();
    EXPECT_TRUE(s.Journal("file.write").empty()) << s.JournalText();
    EXPECT_TRUE(s.Journal("disk.wipe").empty());
    const std::string log = Log(s);
    EXPECT_NE(log.find("refused: "), std::string::npos) << log;
    EXPECT_NE(log.find(c.reason), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(
    BadRequests, Refused,
    testing::Values(
        RefusalCase{"WipeWithoutDiskNumber", "14.8.0.1042", "-func10 2 1 1 1",
                    "number 5 (at position 15) is empty"},
        RefusalCase{"WipeOfTheWindowsDisk", "14.8.0.1042", "-func10 2 1 1 1 0",
                    "holds the Windows directory's drive"},
        RefusalCase{"WipeOfAHardDisk", "14.8.0.1042", "-func10 2 1 1 1 2",
                    "disk 2 reports 7200 rpm: a hard disk"},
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
TEST(RaidCreation, ReleaseWithoutAToolWaitsForNone) {
    Scenario s(RaidMachine("13.0.0.1098").dump());
    EXPECT_EQ(s.Run("-func11 1,1,2,1"), 1) << s.JournalText();
    EXPECT_TRUE(s.Journal("sleep").empty()) << s.JournalText();
    EXPECT_EQ(s.Journal("process.start-failed").size(), 1u) << s.JournalText();
    EXPECT_EQ(s.Machine().Now(), 0u);
}

TEST(Refused, WipeWhenTheWindowsDiskCannotBeFound) {
    Json machine = RaidMachine("14.8.0.1042");
    machine.erase("volumes");  // C: opens but does not tell its disk
    Scenario s(machine.dump());
    EXPECT_EQ(s.Run("-func10 2 1 1 1 3"), 2) << s.JournalText();
    EXPECT_TRUE(s.Journal("process.start").empty());
    EXPECT_TRUE(s.Journal("file.write").empty());
    EXPECT_NE(Log(s).find("the disk that holds the Windows directory's drive is unknown"),
              std::string::npos)
        << Log(s);
}

// The wipe guard beyond the Windows disk: the disk of the program's folder, and hard disks.
TEST(WipeGuard, RefusesTheDiskThatHoldsTheProgramsFolder) {
    // The program runs from D:, which lies on the SSD (disk 3) that the request would wipe.
    Json machine = RaidMachine("14.8.0.1042");
    machine["paths"] = {{"program", "D:\\Tools\\VOLKIT.exe"}};
    machine["logicalDrives"] = {"C", "D"};
    machine["volumes"]["D"] = {{"disk", 3}, {"partition", 1}};
    Scenario s(machine.dump());
    EXPECT_EQ(s.Run("-func10 2 1 1 1 3"), 2) << s.JournalText();
    EXPECT_TRUE(s.Journal("process.start").empty()) << s.JournalText();
    EXPECT_TRUE(s.Journal("file.write").empty()) << s.JournalText();
    EXPECT_NE(Log(s, "D:\\Tools").find("disk 3 holds the program's folder \"D:\\Tools\\\""),
              std::string::npos)
        << Log(s, "D:\\Tools");

    // Another disk than the program's may still be wiped.
    machine["drives"][2]["rotationRate"] = 1;
    Scenario other(machine.dump());
    EXPECT_EQ(other.Run("-func10 2 1 1 1 2"), 0) << other.JournalText();
    EXPECT_EQ(other.Journal("disk.wipe"), std::vector<std::string>{"disk 2"});

    // A program's drive that does not tell its disk: no disk may be wiped.
    machine["volumes"].erase("D");
    Scenario unknown(machine.dump());
    EXPECT_EQ(unknown.Run("-func10 2 1 1 1 2"), 2) << unknown.JournalText();
    EXPECT_TRUE(unknown.Journal("file.write").empty()) << unknown.JournalText();
    EXPECT_NE(Log(unknown, "D:\\Tools").find("the disk that holds the program's folder"),
              std::string::npos)
        << Log(unknown, "D:\\Tools");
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
        Scenario s(machine.dump());
        EXPECT_EQ(s.Run("-func10 2 1 1 1 3"), c.wiped ? 0 : 2) << c.drive.dump();
        EXPECT_EQ(s.Journal("disk.wipe").size(), c.wiped ? 1u : 0u) << c.drive.dump();
        if (!c.wiped) {
            EXPECT_TRUE(s.Journal("file.write").empty()) << c.drive.dump();
            EXPECT_TRUE(s.Journal("process.start").empty()) << c.drive.dump();
        }
    }
}

// The bundled machine: disk 0 holds Windows and the program, disks 1 and 2 are 7200 rpm disks.
TEST(WipeGuard, BundledMachineRefusesEachOfItsDisks) {
    for (const char* line : {"-func10 2 1 1 1 0", "-func10 2 1 1 1 1", "-func10 2 1 1 1 2"}) {
        Scenario s = Scenario::FromExample("default");
        EXPECT_EQ(s.Run(line), 2) << line;
        EXPECT_TRUE(s.Journal("disk.wipe").empty()) << line;
        EXPECT_TRUE(s.Journal("process.start").empty()) << line;
    }
}

}  // namespace
