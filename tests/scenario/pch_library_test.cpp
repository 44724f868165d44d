// ctest labels: mode report
// Reading and switching the SATA mode through the board's PCH-mode library (zorm.dll) on
// simulated boards: every call made to the library, in order, and what the log says when a call
// is not made.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/pch_mode.h"
#include "run/run_context.h"
#include "support/scenario.h"

namespace {

using Json = nlohmann::json;
using platform::PchMode;
using platform::PchModeRequest;
using platform::PchModeStatus;
using Calls = std::vector<std::string>;

// A board whose library answers Initial with initial, hands out the mode list and the current
// mode, and lacks the entry point named in missing ("zorm.dll": no library at all).
std::string Board(const std::string& modes, const std::string& current, int initial = 0,
                  const std::string& missing = "") {
    Json machine = {{"pch", {{"initial", initial}, {"modes", modes}, {"current", current}}}};
    if (missing != "zorm.dll") {
        machine["libraries"]["zorm.dll"]["missing"] =
            missing.empty() ? Json::array() : Json::array({missing});
    }
    return machine.dump();
}

// A run context on the board whose log lands beside the program.
struct BoardRun {
    explicit BoardRun(const std::string& board) : s(Scenario::Of("bare", board)) {
        ctx.log.SetDirectory("C:\\VOLKIT\\");
    }
    std::string Log() const { return s.File("C:\\VOLKIT\\volkit.log").value_or(""); }
    Calls LibraryCalls() const { return s.Journal("pch.call"); }

    Scenario s;
    run::RunContext ctx{s.Os()};
};

TEST(PchModes, ReadingStopsAtTheFirstFailureWithItsStatus) {
    struct Case {
        const char* what;
        const char* removed;  // entry point taken away, or the whole library ("zorm.dll")
        int initialResult;
        const char* modeList;
        platform::PchModeStatus status;
        Calls calls;
    };
    const Case cases[] = {
        {"no library", "zorm.dll", 0, "IDE:AHCI", PchModeStatus::LibraryMissing, {}},
        {"no Initial", "Initial", 0, "IDE:AHCI", PchModeStatus::ExportMissing, {}},
        {"no GetPchMode", "GetPchMode", 0, "IDE:AHCI", PchModeStatus::ExportMissing, {}},
        {"no SetPchMode", "SetPchMode", 0, "IDE:AHCI", PchModeStatus::ExportMissing, {}},
        {"no GetAllMode", "GetAllMode", 0, "IDE:AHCI", PchModeStatus::ExportMissing, {}},
        {"no SaveToBios", "SaveToBios", 0, "IDE:AHCI", PchModeStatus::ExportMissing, {}},
        {"Initial fails", "", 3, "IDE:AHCI", PchModeStatus::InitFailed, {"Initial"}},
        {"empty list", "", 0, "", PchModeStatus::NoModeList, {"Initial", "GetAllMode 64"}},
        {"ready",
         "",
         0,
         "IDE:AHCI",
         PchModeStatus::Ok,
         {"Initial", "GetAllMode 64", "GetPchMode 32"}},
    };
    for (const Case& c : cases) {
        BoardRun run(Board(c.modeList, "AHCI", c.initialResult, c.removed));
        EXPECT_EQ(platform::ReadPchModes(run.ctx).status, c.status) << c.what;
        EXPECT_EQ(run.LibraryCalls(), c.calls) << c.what;
        if (c.status == PchModeStatus::ExportMissing) {
            EXPECT_NE(run.Log().find(c.removed), std::string::npos) << c.what;
        }
    }
}

TEST(PchModes, AllowedModesIgnoreCaseButTheCurrentModeDoesNot) {
    struct Case {
        std::string modeList;
        std::string current;
        bool ide, ahci, raid;
        platform::PchMode mode;
    };
    const Case cases[] = {
        {"IDE:AHCI:RAID", "AHCI", true, true, true, PchMode::Ahci},
        {"ide:ahci:raid", "RAID", true, true, true, PchMode::Raid},
        {"AHCI:RAID", "Raid", false, true, true, PchMode::None},
        {"IDE:RAID", "IDE RAID", true, false, true, PchMode::Ide},
        {"RAID:AHCI", "AHCI RAID", false, true, true, PchMode::Raid},
        {"AHCI:IDE", "[AHCI]", true, true, false, PchMode::Ahci},
        {"AHCI", "ahci", false, true, false, PchMode::None},
        {"Raid:Ahci", "", false, true, true, PchMode::None},
        // A library that fills every byte and leaves no NUL: only the buffer is read.
        {std::string(60, 'x') + "RAID" + "IDE", std::string(28, 'y') + "AHCI" + "IDE", false, false,
         true, PchMode::Ahci},
    };
    for (const Case& c : cases) {
        BoardRun run(Board(c.modeList, c.current));
        const platform::PchModeReading reading = platform::ReadPchModes(run.ctx);
        ASSERT_EQ(reading.status, PchModeStatus::Ok) << c.modeList;
        EXPECT_EQ(reading.ideAllowed, c.ide) << c.modeList;
        EXPECT_EQ(reading.ahciAllowed, c.ahci) << c.modeList;
        EXPECT_EQ(reading.raidAllowed, c.raid) << c.modeList;
        EXPECT_EQ(reading.current, c.mode) << c.modeList << " / " << c.current;
    }
}

TEST(PchModes, SwitchSelectsAndSavesOnlyAPositionThatNamesTheRequestedMode) {
    const Calls reads = {"Initial", "GetAllMode 64", "GetPchMode 32"};
    auto selected = [&](int position) {
        Calls calls = reads;
        calls.push_back("SetPchMode " + std::to_string(position));
        calls.push_back("SaveToBios");
        return calls;
    };
    struct Case {
        std::string modeList;
        std::string current;  // what GetPchMode hands out
        platform::PchModeRequest request;
        int initialResult;
        Calls calls;
    };
    const Case cases[] = {
        {"IDE:RAID:AHCI", "IDE", PchModeRequest::Ahci, 0, selected(2)},
        {"IDE:RAID:AHCI", "IDE", PchModeRequest::Raid, 0, selected(1)},
        {"IDE:RAID:AHCI", "IDE", PchModeRequest::Ide, 0, selected(0)},
        {"AHCI:RAID", "AHCI", PchModeRequest::Raid, 0, selected(1)},
        {"AHCI:RAID", "Raid mode", PchModeRequest::Ahci, 0, selected(0)},
        {"RAID:AHCI:IDE", "IDE", PchModeRequest::Ide, 0, selected(2)},
        // Initial's result not examined
        {"IDE:AHCI:RAID", "IDE", PchModeRequest::Raid, 7, selected(2)},
        // Position 2 of a two-entry list does not exist.
        {"AHCI:RAID", "AHCI", PchModeRequest::Ide, 0, reads},
        // Position 0 is the IDE entry, whatever the first-letter rule says.
        {"ide:ahci:raid", "IDE", PchModeRequest::Raid, 0, reads},
        {"ide:ahci:raid", "IDE", PchModeRequest::Ide, 0, reads},
        {"IDE", "IDE", PchModeRequest::Ahci, 0, reads},
        {"IDE", "IDE", PchModeRequest::Ide, 0, selected(0)},
        {"", "IDE", PchModeRequest::Raid, 0, reads},
        // The mode the firmware is in could not be selected again: nothing is selected.
        {"AHCI:RAID", "IDE", PchModeRequest::Raid, 0, reads},
        {"IDE:AHCI:RAID", "", PchModeRequest::Raid, 0, reads},
        {"IDE:AHCI:RAID", "unknown", PchModeRequest::Raid, 0, reads},
    };
    for (const Case& c : cases) {
        BoardRun run(Board(c.modeList, c.current, c.initialResult));
        platform::SwitchPchMode(run.ctx, c.request);
        EXPECT_EQ(run.LibraryCalls(), c.calls)
            << c.modeList << " / " << c.current << " request " << static_cast<int>(c.request);
    }
}

TEST(PchModes, SwitchWithoutLibraryOrEntryPointCallsNothingAndSaysWhy) {
    BoardRun withoutSave(Board("IDE:AHCI:RAID", "IDE", 0, "SaveToBios"));
    platform::SwitchPchMode(withoutSave.ctx, PchModeRequest::Ahci);
    EXPECT_TRUE(withoutSave.LibraryCalls().empty());
    EXPECT_NE(withoutSave.Log().find("SaveToBios missing"), std::string::npos) << withoutSave.Log();

    BoardRun bare("{}");
    platform::SwitchPchMode(bare.ctx, PchModeRequest::Raid);
    EXPECT_TRUE(bare.LibraryCalls().empty());
    EXPECT_NE(bare.Log().find("zorm.dll cannot be loaded"), std::string::npos) << bare.Log();
}

TEST(PchModes, SwitchLogsWhyAnUndeterminedPositionIsNotSelected) {
    BoardRun run(Board("IDE", "IDE"));
    platform::SwitchPchMode(run.ctx, PchModeRequest::Raid);
    EXPECT_NE(run.Log().find("undetermined"), std::string::npos) << run.Log();
}

}  // namespace
