// ctest labels: accel wipe
// The acceleration, wipe and RAID routines on simulated machines: what they start, in which
// order, how long they wait for each rstcli, and what they refuse before starting anything.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/refusal.h"
#include "irst/acceleration.h"
#include "irst/raid.h"
#include "run/run_context.h"
#include "support/scenario.h"

namespace {

using Json = nlohmann::json;

// A 64-bit Windows 7 machine: the program runs from C:\VOLKIT with rstcli.exe beside it, drive
// C: is on disk 0, rstcli and diskpart run runTime ms each. Waits, handle closes and device opens
// are journaled.
Json Machine(std::uint64_t runTime = 0) {
    return {{"paths", {{"currentDirectory", "C:\\VOLKIT"}}},
            {"logicalDrives", Json::array({"C", "D"})},
            {"volumes", {{"C", {{"disk", 0}}}}},
            {"files", {{"C:\\VOLKIT\\rstcli.exe", "MZ"}}},
            {"programs",
             {{"rstcli", {{"durationMs", runTime}}}, {"diskpart", {{"durationMs", runTime}}}}},
            {"journalCalls", Json::array({"WaitForSingleObject", "CloseHandle", "CreateFileA"})}};
}

// The IRST release recorded by its installer, in the 32-bit program's view.
void InstallRelease(Json& machine, const std::string& version) {
    machine["registry"]["HKLM\\SOFTWARE\\WOW6432Node\\Intel\\IRST"]["LastKitInstalled"] = version;
}

class AccelerationRun : public testing::Test {
  protected:
    // The command lines the program itself started (not those its batch files started).
    static std::vector<std::string> Started(Scenario& s,
                                            const std::string& kind = "process.start") {
        std::vector<std::string> lines;
        for (const sim::JournalEntry& e : s.Machine().JournalOf(kind))
            if (e.by.empty()) lines.push_back(e.detail);
        return lines;
    }
    // The bound of every wait for a started program, in order.
    static std::vector<std::uint32_t> WaitBounds(const Scenario& s) {
        std::vector<std::uint32_t> bounds;
        for (const std::string& wait : s.Calls("WaitForSingleObject")) {
            const std::size_t ms = wait.find(" ms = ");
            const std::size_t blank = wait.rfind(' ', ms - 1);
            bounds.push_back(
                static_cast<std::uint32_t>(std::stoul(wait.substr(blank + 1, ms - blank - 1))));
        }
        return bounds;
    }
    // Process handles closed, and devices opened but not closed.
    static std::size_t ProcessesClosed(const Scenario& s) {
        std::size_t closed = 0;
        for (const std::string& c : s.Calls("CloseHandle"))
            if (c.rfind("\\\\.\\", 0) != 0 && c.rfind("token ", 0) != 0) ++closed;
        return closed;
    }
    static std::size_t DevicesLeftOpen(const Scenario& s) {
        std::size_t open = 0;
        for (const std::string& o : s.Calls("CreateFileA"))
            if (o.find(" = handle ") != std::string::npos) ++open;
        for (const std::string& c : s.Calls("CloseHandle"))
            if (c.rfind("\\\\.\\", 0) == 0) --open;
        return open;
    }
    static void ExpectAllClosedBut(Scenario& s, std::size_t stillOpen) {
        EXPECT_EQ(Started(s).size() - ProcessesClosed(s), stillOpen);
    }
};

const std::string kTool = "\"C:\\VOLKIT\\rstcli.exe\"";
const std::string kReset = kTool + " --accelerate --reset-to-available --cache-volume Cache_Volume";

TEST_F(AccelerationRun, WaitsEndAsSoonAsEachRstcliEndsAndNeverPassTheirBound) {
    struct Case {
        std::uint64_t runTime;
        std::uint64_t expectedEnd;
        std::vector<std::uint32_t> bounds;
        int accelerateStarts;
    };
    const std::string accelerate =
        kTool + " --accelerate --setAccelConfig --volume-to-accel Volume_0000 --mode enhanced";
    // Up to four starts with bounds 7000, 7000, 7000, 2000; a run that succeeds within its bound
    // ends the repetitions of its command.
    for (const Case& c : {Case{500, 1000, {7000, 7000}, 1}, Case{3000, 6000, {7000, 7000}, 1},
                          Case{10000, 23000, {7000, 7000, 7000, 2000}, 3}}) {
        Scenario s = Scenario::Of("bare", Machine(c.runTime).dump());
        run::RunContext ctx(s.Os());
        ctx.programDirectory = "C:\\VOLKIT\\";
        irst::AccelerateVolume(ctx, 2, "Volume_0000");
        EXPECT_EQ(WaitBounds(s), c.bounds) << c.runTime;
        EXPECT_EQ(s.Machine().Now(), c.expectedEnd) << c.runTime;
        EXPECT_TRUE(s.Journal("sleep").empty()) << "no idle sleeping";
        ExpectAllClosedBut(s, 0);
        std::vector<std::string> expected = {
            kTool + " --accelerate --createCache --SSD 0-2-0-0 --cache-size 20"};
        expected.insert(expected.end(), static_cast<std::size_t>(c.accelerateStarts), accelerate);
        EXPECT_EQ(Started(s), expected) << c.runTime;
    }
}

TEST_F(AccelerationRun, VolumeOffStartsSevenTimesAndLeavesTheLastUnwaited) {
    Json machine = Machine(200);
    // Every run fails: each next start comes 1 s after the last.
    machine["programs"]["rstcli"]["failFirstRuns"] = 99;
    Scenario s = Scenario::Of("bare", machine.dump());
    run::RunContext ctx(s.Os());
    ctx.programDirectory = "C:\\VOLKIT\\";
    irst::DisableVolumeAcceleration(ctx, "My Volume");
    const std::string off =
        kTool + " --accelerate --setAccelConfig --volume-to-accel \"My Volume\" --mode off";
    EXPECT_EQ(Started(s),
              (std::vector<std::string>{off, off, off, kReset, kReset, kReset, kReset}));
    EXPECT_EQ(WaitBounds(s), std::vector<std::uint32_t>(6, 1000));
    EXPECT_EQ(s.Machine().Now(), 6u * 1000u);
    ExpectAllClosedBut(s, 0);
}

TEST_F(AccelerationRun, ToolPathWithABlankIsQuoted) {
    Json machine = Machine();
    machine["paths"]["currentDirectory"] = "C:\\Program Files\\VOLKIT";
    machine["files"]["C:\\Program Files\\VOLKIT\\rstcli.exe"] = "MZ";
    Scenario s = Scenario::Of("bare", machine.dump());
    run::RunContext ctx(s.Os());
    ctx.programDirectory = "C:\\VOLKIT\\";
    irst::DisableDiskAcceleration(ctx, 1, 1);
    ASSERT_EQ(Started(s).size(), 2u);
    EXPECT_EQ(Started(s)[1],
              "\"C:\\Program Files\\VOLKIT\\rstcli.exe\" --accelerate --reset-to-available "
              "--cache-volume Cache_Volume");
}

TEST_F(AccelerationRun, FailedStartIsNotWaitedFor) {
    Json machine = Machine();
    machine["faults"] = Json::array({{{"call", "CreateProcessA"}, {"error", 2}}});
    Scenario s = Scenario::Of("bare", machine.dump());
    run::RunContext ctx(s.Os());
    ctx.programDirectory = "C:\\VOLKIT\\";
    irst::DisableVolumeAcceleration(ctx, "Volume_0000");
    EXPECT_EQ(Started(s, "process.start-failed").size(), 7u);
    EXPECT_TRUE(WaitBounds(s).empty());
    EXPECT_EQ(s.Machine().Now(), 0u);
}

TEST_F(AccelerationRun, RefusalsStartAndWriteNothing) {
    Json machine = Machine();
    InstallRelease(machine, "15.2.0.1008");
    Scenario s = Scenario::Of("bare", machine.dump());
    run::RunContext ctx(s.Os());
    ctx.programDirectory = "C:\\VOLKIT\\";
    ctx.irstRelease = 152;
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"op 9, form 4", [&] { irst::DisableDiskAcceleration(ctx, 1, 4); }},
        {"op 13, quote in the name", [&] { irst::AccelerateVolume(ctx, 2, "Vol\"ume"); }},
        {"op 13, empty name", [&] { irst::AccelerateVolume(ctx, 2, ""); }},
        {"op 14, control character", [&] { irst::DisableVolumeAcceleration(ctx, "Vol\x01"); }},
        {"op 10, cache form 0", [&] { irst::WipeSsdThenAccelerateDisk(ctx, 3, 2, 1, 0, 1); }},
        {"op 10, disk form 5", [&] { irst::WipeSsdThenAccelerateDisk(ctx, 3, 2, 1, 1, 5); }},
        {"op 10, the Windows disk", [&] { irst::WipeSsdThenAccelerateDisk(ctx, 0, 2, 1, 1, 1); }},
        {"op 11, incomplete", [&] { irst::CreateRaidVolume(ctx, 0, "1,1,"); }},
        {"op 12, no second disk", [&] { irst::CreateRaidVolume(ctx, 1, "1,1"); }},
    };
    for (const auto& [name, run] : cases) {
        EXPECT_THROW(run(), Refusal) << name;
        EXPECT_TRUE(Started(s).empty()) << name;
        EXPECT_TRUE(Started(s, "process.start-failed").empty()) << name;
        EXPECT_TRUE(s.Effects({"file."}).empty()) << name;
    }
}

TEST_F(AccelerationRun, WipeRefusesWhenTheWindowsDiskIsUnknown) {
    struct Case {
        const char* name;
        std::function<void(Json&)> setUp;
    };
    const std::vector<Case> cases = {
        {"volume does not open", [](Json& m) { m["volumes"]["C"]["opens"] = false; }},
        {"short answer",
         [](Json& m) {
             m["volumes"]["C"] = {{"disk", 3}, {"answerBytes", 8}};
         }},
        {"not a disk",
         [](Json& m) {
             m["volumes"]["C"] = {{"deviceType", 2}, {"disk", 3}, {"partition", 0}};
         }},
        {"no drive letter",
         [](Json& m) {
             m["paths"]["windows"] = "\\\\server\\Windows";
             m["paths"]["system"] = "C:\\Windows\\system32";
         }},
    };
    for (const Case& c : cases) {
        Json machine = Machine();
        c.setUp(machine);
        Scenario s = Scenario::Of("bare", machine.dump());
        run::RunContext ctx(s.Os());
        ctx.programDirectory = "C:\\VOLKIT\\";
        EXPECT_THROW(irst::WipeSsd(ctx, 3), Refusal) << c.name;
        EXPECT_TRUE(s.Effects({"file."}).empty()) << c.name;
        EXPECT_TRUE(Started(s).empty()) << c.name;
        EXPECT_TRUE(Started(s, "process.start-failed").empty()) << c.name;
        EXPECT_EQ(DevicesLeftOpen(s), 0u) << c.name << ": device left open";
    }
}

TEST_F(AccelerationRun, WipeAsksTheWindowsDirectorysVolume) {
    Json machine = Machine();
    machine["paths"]["windows"] = "D:\\WINNT";
    machine["volumes"]["D"] = {{"disk", 4}};
    Scenario s = Scenario::Of("bare", machine.dump());
    run::RunContext ctx(s.Os());
    ctx.programDirectory = "C:\\VOLKIT\\";
    EXPECT_THROW(irst::WipeSsd(ctx, 4), Refusal);
    const std::vector<std::string> opened = s.Calls("CreateFileA");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].rfind("\\\\.\\D: = handle ", 0), 0u) << opened[0];
    irst::WipeSsd(ctx, 1);  // neither the Windows disk nor the program's (disk 0)
    EXPECT_EQ(DevicesLeftOpen(s), 0u);
}

TEST_F(AccelerationRun, CacheIsCreatedOnlyAfterTheWipesDiskpartHasEnded) {
    Json machine = Machine(4000);
    InstallRelease(machine, "15.5.0.1044");
    machine["files"]["C:\\VOLKIT\\c1.txt"] = "old output";
    // diskpart selects disk 3 of these, an SSD.
    for (int i = 0; i < 4; ++i) machine["drives"].push_back({{"rotationRate", 1}});
    Scenario s = Scenario::Of("bare", machine.dump());
    run::RunContext ctx(s.Os());
    ctx.programDirectory = "C:\\VOLKIT\\";
    ctx.irstRelease = 155;
    irst::WipeSsdThenAccelerateDisk(ctx, 3, 2, 1, 3, 2);

    EXPECT_EQ(s.File("C:\\VOLKIT\\clrssd.txt"), "sel disk 3\r\nclean\r\n");
    EXPECT_EQ(s.File("C:\\VOLKIT\\clr_ssd.bat"), "diskpart /s clrssd.txt >c1.txt");
    // The old output is gone before the batch starts (its redirection then makes a new one).
    std::vector<std::string> order;
    for (const sim::JournalEntry& e : s.Machine().Journal()) {
        if ((e.kind == "file.delete" && e.detail == "C:\\VOLKIT\\c1.txt") ||
            (e.kind == "process.start" && e.by.empty() &&
             e.detail == "\"C:\\VOLKIT\\clr_ssd.bat\""))
            order.push_back(e.kind);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"file.delete", "process.start"}));
    const std::string drive =
        kTool + " --accelerate --setAccelConfig --drive-to-accel 0-0-1-0 --mode enhanced";
    EXPECT_EQ(
        Started(s),
        (std::vector<std::string>{
            "\"C:\\VOLKIT\\clr_ssd.bat\"",
            kTool + " --accelerate --createCache --fast-drive 0-0-0-2 --cache-size 20", drive}));
    // The wipe's 4 s end before the first rstcli start; each rstcli then runs 4 s and succeeds,
    // so the accelerate command runs once: 4 + 4 + 4 seconds.
    EXPECT_EQ(WaitBounds(s), (std::vector<std::uint32_t>{irst::kWipeWaitBound, 7000, 7000}));
    EXPECT_EQ(s.Machine().Now(), 12000u);
}

TEST_F(AccelerationRun, WipeThatCannotRunOrEndStartsNoRstcli) {
    // The batch does not start the first time; then diskpart does not end within its bound.
    Json machine = Machine(irst::kWipeWaitBound + 1);
    machine["faults"] = Json::array({{{"call", "CreateProcessA"}, {"occurrence", 1}}});
    Scenario s = Scenario::Of("bare", machine.dump());
    run::RunContext ctx(s.Os());
    ctx.programDirectory = "C:\\VOLKIT\\";
    EXPECT_THROW(irst::WipeSsdThenAccelerateDisk(ctx, 3, 2, 1, 1, 1), std::runtime_error);
    EXPECT_TRUE(Started(s).empty());

    EXPECT_THROW(irst::WipeSsdThenAccelerateDisk(ctx, 3, 2, 1, 1, 1), std::runtime_error);
    EXPECT_EQ(Started(s), std::vector<std::string>{"\"C:\\VOLKIT\\clr_ssd.bat\""});
    EXPECT_EQ(s.Machine().Now(), irst::kWipeWaitBound);
}

TEST_F(AccelerationRun, RaidCreationDeploysToTheWindowsDirectoryAndDoesNotWait) {
    Scenario s = Scenario::Of("bare", Machine(30000).dump());
    run::RunContext ctx(s.Os());
    ctx.programDirectory = "C:\\VOLKIT\\";
    ctx.irstRelease = 148;
    irst::CreateRaidVolume(ctx, 0, "1,1,2,1");
    EXPECT_EQ(s.Os().files.CurrentDirectory(), "C:\\Windows");
    EXPECT_EQ(Started(s),
              std::vector<std::string>{"\"C:\\Windows\\rstcli.exe\" -C -l 0 -E 0-1-0-0 -n "
                                       "VolumeWithData 0-2-0-0 "});
    EXPECT_TRUE(WaitBounds(s).empty());
    ExpectAllClosedBut(s, 0);
}

// A tool that is not there is not waited for: nothing writes it (no build carried). A tool that
// a scanner holds after it was written is looked at once a second, at most ten more times.
TEST_F(AccelerationRun, RaidCreationWaitsOnlyForAToolThatStandsThere) {
    struct Case {
        int release;
        int heldMs;
        std::size_t sleeps;
        std::size_t startsFailed;
    };
    for (const Case& c : {Case{0, 0, 0, 1}, Case{148, 2500, 3, 0}, Case{148, 60000, 10, 0}}) {
        Json machine = Machine();
        if (c.heldMs) machine["heldAfterWrite"]["C:\\Windows\\rstcli.exe"] = c.heldMs;
        machine["resources"]["BINARY"]["145"] = {{"text", "MZ rstcli 14.8"}};
        Scenario s = Scenario::Of("bare", machine.dump());
        run::RunContext ctx(s.Os());
        ctx.programDirectory = "C:\\VOLKIT\\";
        ctx.irstRelease = c.release;
        irst::CreateRaidVolume(ctx, 1, "1,1,2");
        EXPECT_EQ(s.Journal("sleep"), std::vector<std::string>(c.sleeps, "1000 ms")) << c.heldMs;
        // Started once all the same (and, with no tool there, not found).
        EXPECT_EQ(Started(s, "process.start-failed").size(), c.startsFailed) << c.heldMs;
        EXPECT_EQ(Started(s).size(), 1u - c.startsFailed) << c.heldMs;
    }
}

}  // namespace
