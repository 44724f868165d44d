// ctest labels: shell setup
// Child programs started hidden, the poll timer that watches the last one, the bounded wait, and
// the shutdown privilege, on simulated machines.
#include "run/launcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "run/privilege.h"
#include "run/run_context.h"
#include "support/scenario.h"
#include "support/seam_calls.h"

namespace {

using Json = nlohmann::json;
using testing::ElementsAre;
using testing::EndsWith;
using testing::StartsWith;

// A machine whose main dialog "VKT" is up, with the IRST installer beside the program; it runs
// runTime ms and ends with exitCode.
std::string Machine(std::uint64_t runTime, std::uint32_t exitCode = 0) {
    const Json machine = {
        {"topLevelWindows", Json::array({"VKT"})},
        {"programs", {{"setuprst157.exe", {{"durationMs", runTime}, {"exitCode", exitCode}}}}},
        {"files", {{"C:\\VOLKIT\\setuprst157.exe", "MZ"}}},
        {"journalCalls", Json::array({"WaitForInputIdle", "WaitForSingleObject", "CloseHandle"})}};
    return machine.dump();
}

// The poll timer is armed while it has been set more often than killed.
bool TimerArmed(const Scenario& s) {
    // Counting sets against kills, not reading the last entry, means one set and one kill gives 1
    // > 1, false, so a stray extra kill still reads as disarmed.
    return s.Journal("timer.set").size() > s.Journal("timer.kill").size();
}

// The fixture builds a simulated machine whose installer runs 5000 ms and exits with 0, unless a
// derived fixture passes other values.
class Launcher : public testing::Test {
  protected:
    explicit Launcher(std::uint64_t runTime = 5000, std::uint32_t exitCode = 0)
        : s(Scenario::Of("bare", Machine(runTime, exitCode))) {
        // The dialog window is looked up before any test runs, because LaunchHidden works against
        // ctx.dialogWindow; the first test asserts it was found, that is, it is nonzero.
        ctx.dialogWindow = s.Os().windowing.FindTopLevelWindow("VKT");
    }

    // s is declared before ctx, and members are initialized in declaration order, so ctx's
    // initializer s.Os() sees a constructed scenario. Swapping these two lines would break that.
    Scenario s;
    run::RunContext ctx{s.Os()};
};

TEST_F(Launcher, LaunchArmsPollTimerAndWaitsForInputIdle) {
    ASSERT_NE(ctx.dialogWindow, 0u);
    // The command line is passed through unchanged: the journal shows exactly "setuprst157.exe -s
    // -b" as the started process.
    EXPECT_TRUE(run::LaunchHidden(ctx, "setuprst157.exe -s -b"));
    EXPECT_EQ(s.Journal("process.start"), std::vector<std::string>{"setuprst157.exe -s -b"});
    EXPECT_THAT(s.Calls("WaitForInputIdle"),
                ElementsAre(testing::AllOf(StartsWith("setuprst157.exe "), EndsWith(" 10000 ms"))));
    // Right after launch the exit code has not been read, so it still holds os::kStillActive.
    EXPECT_EQ(ctx.childExitCode, os::kStillActive);
    EXPECT_EQ(s.Journal("timer.set"), std::vector<std::string>{"0 every 3000 ms"});
    EXPECT_TRUE(s.Journal("timer.kill").empty());
}

TEST_F(Launcher, FailedStartArmsNothing) {
    // child is preset to 5 so the test can show that a failed start resets it to 0 rather than
    // leaving an old handle.
    ctx.child = 5;
    EXPECT_FALSE(run::LaunchHidden(ctx, "missing.exe"));
    EXPECT_EQ(ctx.child, 0u);
    EXPECT_EQ(s.Journal("process.start-failed"), std::vector<std::string>{"missing.exe"});
    EXPECT_TRUE(s.Journal("timer.set").empty());
    EXPECT_TRUE(s.Journal("MESSAGEBOX").empty());
}

// Drives the timer as the message loop would: one tick every 3 s while it is armed.
void TickUntilQuiet(run::RunContext& ctx, Scenario& s, int ticks) {
    // ticks is only an upper bound: the loop stops as soon as the timer is killed. The clock moves
    // before each OnChildTimer, so the first tick sees 3000 ms.
    for (int i = 0; i < ticks && TimerArmed(s); ++i) {
        s.Machine().AdvanceTime(3000);
        run::OnChildTimer(ctx);
    }
}

class LauncherOfAnInstaller : public Launcher {
  protected:
    // The installer runs 5 s and ends with 3010, a value ctx.childExitCode must carry once the
    // program has ended.
    LauncherOfAnInstaller() : Launcher(5000, 3010) {}
};

TEST_F(LauncherOfAnInstaller, RestartComesOnTheTickAfterTheProgramEnded) {
    ASSERT_TRUE(run::LaunchHidden(ctx, "setuprst157.exe -s -b"));
    // The restart flag is set after launch and before any tick, so the tick that finds the program
    // ended sees it.
    ctx.restartFlag = 1;
    TickUntilQuiet(ctx, s, 10);
    // Ticks at 3 s (still running after a 1 s wait), 7 s (has ended at 5 s: exit code read),
    // 10 s (restart after one more second).
    const std::vector<sim::JournalEntry> reboots = s.Machine().JournalOf("system.restart");
    ASSERT_EQ(reboots.size(), 1u);
    // The tick at 10000 ms plus one more second gives 11000 ms.
    EXPECT_EQ(reboots[0].timeMs, 11000u);
    // Trace: 11000 − 5000 = 6000, which is within 7000.
    EXPECT_LE(reboots[0].timeMs - 5000, 7000u) << "within about 7 s of the program's end";
    EXPECT_EQ(reboots[0].detail, "ExitWindowsEx flags " + std::to_string(os::kEwxReboot));
    EXPECT_EQ(ctx.childExitCode, 3010u);
    EXPECT_FALSE(TimerArmed(s));
    // Exactly one CloseHandle, for the installer's process, even though ticks continue after it
    // ended.
    EXPECT_THAT(s.Calls("CloseHandle"), ElementsAre(StartsWith("setuprst157.exe ")));
}

TEST_F(Launcher, NoRestartWithoutTheFlagAndAStrayTickDoesNothing) {
    // The restart flag keeps its default here, so the program's end only closes the handle and
    // kills the timer.
    ASSERT_TRUE(run::LaunchHidden(ctx, "msiexec.exe /x {A} /quiet "));
    TickUntilQuiet(ctx, s, 10);
    EXPECT_TRUE(s.Journal("system.restart").empty());
    EXPECT_FALSE(TimerArmed(s));
    EXPECT_THAT(s.Calls("CloseHandle"), ElementsAre(StartsWith("msiexec.exe ")));
    // A tick already queued when the timer was killed: no second close, no restart.
    ctx.restartFlag = 1;
    // Calling OnChildTimer directly bypasses TickUntilQuiet's armed check, which is how a tick
    // already queued in the message loop would arrive.
    run::OnChildTimer(ctx);
    EXPECT_TRUE(s.Journal("system.restart").empty());
    EXPECT_EQ(s.Calls("CloseHandle").size(), 1u);
}

TEST_F(Launcher, WaitForProgramEndsWhenTheProgramEnds) {
    // runTime is the program's length, bound the limit passed to WaitForProgram, ended its
    // expected result, and elapsed the expected clock afterwards.
    struct Case {
        std::uint64_t runTime;
        std::uint32_t bound;
        bool ended;
        std::uint64_t elapsed;
    };
    // Trace: a 40000 ms program under a 30000 ms bound returns false with the clock at 30000. A 0
    // ms program returns true without moving the clock.
    const Case cases[] = {
        {2500, 30000, true, 2500}, {0, 30000, true, 0}, {40000, 30000, false, 30000}};
    for (const Case& c : cases) {
        // Each case gets a fresh scenario, so every clock starts at 0.
        Scenario m = Scenario::Of("bare", R"({"programs": {"diskpart": {"durationMs": )" +
                                              std::to_string(c.runTime) +
                                              R"(}}, "journalCalls": ["CloseHandle"]})");
        run::RunContext run(m.Os());
        // The program is started through seam::Start, not LaunchHidden, so no poll timer is armed
        // and the test alone holds the handle.
        const os::ProcessHandle process = seam::Start(m.Os().processes, "diskpart /s clrssd.txt");
        ASSERT_NE(process, 0u);
        EXPECT_EQ(run::WaitForProgram(run, process, c.bound), c.ended) << c.runTime;
        EXPECT_EQ(m.Machine().Now(), c.elapsed) << c.runTime;
        EXPECT_TRUE(m.Calls("CloseHandle").empty()) << "closes nothing";
    }
    // A null handle returns false at once; the fixture's clock stays at 0.
    EXPECT_FALSE(run::WaitForProgram(ctx, 0, 1000));
    EXPECT_EQ(s.Machine().Now(), 0u);
}

// The privilege's table: what the machine does with the token, and the message the program
// shows when it fails.
struct PrivilegeCase {
    const char* name;
    // major is the simulated Windows major version; only 5 reaches the token adjustment.
    std::uint32_t major;
    // This JSON text is parsed into the machine's "faults", naming calls that fail and,
    // optionally, the error they report.
    const char* faults;  // the machine's "faults"
    bool held;           // the token holds SeShutdownPrivilege
    bool result;
    const char* boxText;  // nullptr: no message box
    const char* boxCaption;
    std::uint32_t boxStyle;
};

// PrintTo lets googletest label each parameter by its name instead of dumping its bytes.
void PrintTo(const PrivilegeCase& c, std::ostream* out) {
    *out << c.name;
}

class ShutdownPrivilege : public testing::TestWithParam<PrivilegeCase> {};

TEST_P(ShutdownPrivilege, ResultAndMessage) {
    const PrivilegeCase& c = GetParam();
    // Both enabling and disabling must give the same result and the same message.
    for (bool enable : {true, false}) {
        Json machine = {{"windows", {{"major", c.major}, {"minor", 1}, {"build", 2600}}},
                        {"faults", Json::parse(c.faults)},
                        {"privileges", {{"SeShutdownPrivilege", c.held}}},
                        {"journalCalls", Json::array({"OpenProcessToken", "CloseHandle"})}};
        Scenario s = Scenario::Of("bare", machine.dump());
        run::RunContext ctx(s.Os());
        EXPECT_EQ(run::EnableShutdownPrivilege(ctx, enable), c.result);
        const std::vector<std::string> boxes = s.Journal("MESSAGEBOX");
        if (c.boxText == nullptr) {
            EXPECT_TRUE(boxes.empty());
        } else {
            EXPECT_EQ(boxes, std::vector<std::string>{"\"" + std::string(c.boxCaption) + "\": \"" +
                                                      c.boxText + "\" style " +
                                                      std::to_string(c.boxStyle)});
        }
        // Every token opened is closed.
        std::size_t opened = 0;
        // Entries reading "= FALSE" are opens that failed and need no close.
        for (const std::string& open : s.Calls("OpenProcessToken"))
            if (open != "= FALSE") ++opened;
        std::size_t closed = 0;
        for (const std::string& close : s.Calls("CloseHandle"))
            if (close.rfind("token ", 0) == 0) ++closed;
        EXPECT_EQ(opened, closed) << "the token is closed";
        // What the adjust asked for, whether it went through or failed.
        std::vector<std::string> adjusts = s.Journal("privilege.adjust");
        // A failed adjust is journalled under "fault", not "privilege.adjust", so those entries
        // are folded in with the call name stripped.
        for (const std::string& fault : s.Journal("fault")) {
            if (fault.rfind("AdjustTokenPrivileges ", 0) == 0)
                adjusts.push_back(fault.substr(std::string("AdjustTokenPrivileges ").size()));
        }
        if (!adjusts.empty()) {
            // The first adjust must ask for the state matching enable.
            EXPECT_EQ(
                adjusts[0].rfind(
                    std::string("SeShutdownPrivilege ") + (enable ? "enabled" : "disabled"), 0),
                0u)
                << adjusts[0];
        }
        // Any other major version must return without adjusting anything, as VistaAndLater shows:
        // false, with no message box.
        if (c.major != 5) {
            EXPECT_TRUE(adjusts.empty());
        }
    }
}

// Message codes are the error in hex, for example 1313 shows as 0x00000521. XpNotAllAssigned
// injects no fault yet fails because the token lacks the privilege. NoVersion's fault carries no
// error and uses kMbOk instead of kMbIconError.
INSTANTIATE_TEST_SUITE_P(
    Table, ShutdownPrivilege,
    testing::Values(
        PrivilegeCase{"XpAdjusted", 5, "[]", true, true, nullptr, nullptr, 0},
        PrivilegeCase{"XpNotAllAssigned", 5, "[]", false, false,
                      "The operation failed with error 0x00000514.", "Error", os::kMbIconError},
        PrivilegeCase{"XpAdjustFails", 5, R"([{"call": "AdjustTokenPrivileges", "error": 6}])",
                      true, false, "The operation failed with error 0x00000006.", "Error",
                      os::kMbIconError},
        PrivilegeCase{"XpTokenFails", 5, R"([{"call": "OpenProcessToken", "error": 5}])", true,
                      false, "The operation failed with error 0x00000005.", "Error",
                      os::kMbIconError},
        PrivilegeCase{"XpLookupFails", 5, R"([{"call": "LookupPrivilegeValueA", "error": 1313}])",
                      true, false, "The operation failed with error 0x00000521.", "Error",
                      os::kMbIconError},
        PrivilegeCase{"VistaAndLater", 6, "[]", true, false, nullptr, nullptr, 0},
        PrivilegeCase{"NoVersion", 5, R"([{"call": "GetVersionExA"}])", true, false, "Message",
                      "Check OS type Error !", os::kMbOk}));

}  // namespace
