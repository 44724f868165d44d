// ctest labels: sim
// The support replay: several steps on one simulated PC, each on the state the one before it
// left, restarts between them, the summary of each step and its start verdict.
#include "os/sim/replay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "os/sim/core.h"
#include "support/scenario.h"

namespace {

// Prefix of the service keys; a service name is appended, and its "Start" value is looked up.
const std::string kServices = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\";

// A fresh Replay is built for every step on the same scenario machine, so anything carried from
// one step to the next lives in the machine, not in the Replay.
sim::StepOutcome RunStep(Scenario& s, const sim::ReplayStep& step) {
    sim::Replay replay(s.Machine(), app::VolkitMain);
    return replay.Run(step);
}

sim::StepOutcome RunLine(Scenario& s, const std::string& line) {
    // The first field is the restart flag: false with a command line runs the program once with
    // that line.
    return RunStep(s, sim::ReplayStep{false, line});
}

// A true flag with an empty line asks for a restart instead of a program run.
sim::StepOutcome Restart(Scenario& s) {
    return RunStep(s, sim::ReplayStep{true, ""});
}

// Returns the first change matching both key and value name, or nullptr; callers assert non-null
// before dereferencing.
const sim::ValueChange* FindValue(const sim::StepEffects& e, const std::string& key,
                                  const std::string& name) {
    for (const sim::ValueChange& v : e.values)
        if (v.key == key && v.name == name) return &v;
    return nullptr;
}

TEST(ReplaySteps, WordsAfterTheRunnersSeparator) {
    // "--" splits the words into steps, and a step's words are joined with spaces, so
    // {"-func9","1","2"} gives "-func9 1 2". "--restart" is a step of its own, empty segments from
    // a leading or repeated "--" are dropped, and no words at all give a single "-func0".
    const struct {
        std::vector<std::string> words;
        std::vector<std::string> steps;  // "restart" or the command line
    } cases[] = {
        {{}, {"-func0"}},
        {{"-func9", "1", "2"}, {"-func9 1 2"}},
        {{"-func3", "--restart", "--", "-func0"}, {"-func3", "restart", "-func0"}},
        {{"-func5", "--", "-func6"}, {"-func5", "-func6"}},
        {{"--", "-func1", "--", "--"}, {"-func1"}},
        {{"--restart"}, {"restart"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> got;
        for (const sim::ReplayStep& step : sim::ReplaySteps(c.words))
            got.push_back(step.restart ? "restart" : step.commandLine);
        EXPECT_EQ(got, c.steps);
    }
}

TEST(Replay, SwitchRestartAndScanShowTheNewMode) {
    Scenario s = Scenario::Of("default");
    // The switch changes the firmware mode from AHCI to RAID and sets the Start values: iaStorV
    // from 3 to 0, msahci to 3.
    const sim::StepOutcome sw = RunLine(s, "-func3");
    ASSERT_EQ(sw.exitCode, 0);
    EXPECT_EQ(sw.effects.firmwareBefore, "AHCI");
    EXPECT_EQ(sw.effects.firmwareAfter, "RAID");
    const sim::ValueChange* raid = FindValue(sw.effects, kServices + "iaStorV", "Start");
    ASSERT_NE(raid, nullptr);
    EXPECT_EQ(raid->before, "REG_DWORD 3");
    EXPECT_EQ(raid->after, "REG_DWORD 0");
    const sim::ValueChange* ahci = FindValue(sw.effects, kServices + "msahci", "Start");
    ASSERT_NE(ahci, nullptr);
    EXPECT_EQ(ahci->after, "REG_DWORD 3");
    // rfind with position 0 succeeds only at the start of the string, so this checks that the
    // sentence begins with these words.
    EXPECT_EQ(sim::StartSentence(sw).rfind("Windows starts with iaStorV", 0), 0u)
        << sim::StartSentence(sw);
    EXPECT_TRUE(sw.problems.empty());

    // The restart runs on the state the switch left, so the SATA function 0:31.2 now reports class
    // 010400.
    const sim::StepOutcome restart = Restart(s);
    EXPECT_EQ(restart.boot.kind, sim::BootVerdict::Kind::Starts);
    EXPECT_EQ(s.Journal("pci.class"), std::vector<std::string>{"0:31.2 = 010400"});
    EXPECT_FALSE(restart.notes.empty());

    const sim::StepOutcome scan = RunLine(s, "-func0");
    ASSERT_EQ(scan.exitCode, 0);
    ASSERT_TRUE(scan.report.has_value());
    EXPECT_NE(scan.report->find("<Current>RAID</Current>"), std::string::npos);
    // The scan's controller check reads the RAID class the restart left.
    EXPECT_NE(scan.effects.logLines.end(),
              std::find_if(scan.effects.logLines.begin(), scan.effects.logLines.end(),
                           [](const std::string& line) {
                               return line.find("PCI scan: RAID Controller") != std::string::npos;
                           }));
}

TEST(Replay, RefusedSwitchLeavesTheStartAsItWas) {
    // Windows 7 with neither RAID-family driver: the switch to RAID is refused up front.
    Scenario s = Scenario::Of(
        "default",
        {{"registry", {{kServices + "iaStorV", nullptr}, {kServices + "iaStor", nullptr}}}});
    // The patch's nulls delete both RAID-family service keys, so the switch ends with exit code 1
    // and changes nothing.
    const sim::StepOutcome o = RunLine(s, "-func3");
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_TRUE(o.effects.Empty());
    EXPECT_EQ(sim::StartSentence(o).rfind("Windows starts as before, with msahci", 0), 0u)
        << sim::StartSentence(o);
}

TEST(Replay, RestartConsumesRunOnceAndStartsTheFollowUp) {
    Scenario s = Scenario::Of("default");
    // -func7 writes the TIDAL value under the WOW6432Node RunOnce key, checked just below.
    ASSERT_EQ(RunLine(s, "-func7").exitCode, 0);
    const std::string runOnce =
        "HKLM\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
    ASSERT_TRUE(s.RegistryText(runOnce, "TIDAL").has_value());
    const sim::StepOutcome restart = Restart(s);
    EXPECT_FALSE(s.RegistryText(runOnce, "TIDAL").has_value());
    const auto started = std::find_if(
        restart.effects.programs.begin(), restart.effects.programs.end(),
        [](const sim::ProgramRun& p) { return p.commandLine == "C:\\VOLKIT\\tidalpretray.exe"; });
    ASSERT_NE(started, restart.effects.programs.end());
    EXPECT_FALSE(started->ended);
    // The value was seen through the 32-bit view, where the program wrote it.
    const sim::ValueChange* consumed = FindValue(
        restart.effects, "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", "TIDAL");
    ASSERT_NE(consumed, nullptr);
    EXPECT_EQ(consumed->view, "32-bit");
    EXPECT_FALSE(consumed->after.has_value());
}

TEST(Replay, RemovedProductsStayRemoved) {
    Scenario s = Scenario::Of("default");
    const sim::StepOutcome first = RunLine(s, "-func5");
    ASSERT_EQ(first.exitCode, 0);
    // The first run removes two products and stops one service.
    EXPECT_EQ(first.effects.productsRemoved.size(), 2u);
    EXPECT_EQ(first.effects.servicesStopped, std::vector<std::string>{"IAStorDataMgrSvc"});
    Restart(s);
    // The IRST service belonged to the removed product: it does not run again.
    EXPECT_NE(s.Machine().GetCore().services.at("IASTORDATAMGRSVC").state, os::kServiceRunning);
    // The second run finds nothing left to remove.
    const sim::StepOutcome second = RunLine(s, "-func5");
    EXPECT_TRUE(second.effects.productsRemoved.empty());
}

// An uninstaller that fails removes nothing; the summary shows its exit code.
TEST(Replay, AFailedUninstallRemovesNothing) {
    // The patch makes every uninstaller exit with 1603.
    Scenario s = Scenario::Of("default", R"({"irstSoftware": {"uninstallExitCode": 1603}})");
    const sim::StepOutcome o = RunLine(s, "-func5");
    EXPECT_TRUE(o.effects.productsRemoved.empty());
    std::vector<std::uint32_t> codes;
    for (const sim::ProgramRun& p : o.effects.programs)
        if (p.commandLine.find("/x{") != std::string::npos && p.ended) codes.push_back(p.exitCode);
    EXPECT_EQ(codes, (std::vector<std::uint32_t>{1603, 1603}));
}

TEST(Replay, ReleaseWithoutDriverTableGivesAnUnknownStart) {
    // The winxp machine has no driver table, so the start verdict after the switch is Unknown.
    Scenario s = Scenario::Of("winxp");
    const sim::StepOutcome o = RunLine(s, "-func3");
    EXPECT_EQ(o.boot.kind, sim::BootVerdict::Kind::Unknown);
    EXPECT_NE(sim::StartSentence(o).find("unknown"), std::string::npos);
    EXPECT_NE(sim::StartSentence(o).find("no driver table"), std::string::npos)
        << sim::StartSentence(o);
}

TEST(Replay, RestartIntoAModeWithoutItsDriverDoesNotStart) {
    // The firmware was left in RAID mode by hand, with only msahci to start from.
    Scenario s = Scenario::Of("default", {{"registry", {{kServices + "iaStorV", {{"Start", 3}}}}},
                                          {"pch", {{"current", "RAID"}}}});
    // No program runs first: the restart boots straight into RAID, where only msahci is set to
    // start.
    const sim::StepOutcome restart = Restart(s);
    EXPECT_EQ(restart.boot.kind, sim::BootVerdict::Kind::DoesNotStart);
    // Windows did not come up: no logon programs, no services.
    EXPECT_TRUE(restart.effects.programs.empty());
}

}  // namespace
