// ctest labels: shell
// The hidden main dialog's handlers, called as Windows would call them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/dialogs.h"
#include "run/run_context.h"
#include "support/scenario.h"
#include "support/seam_calls.h"

namespace {

using testing::AllOf;
using testing::ElementsAre;
using testing::EndsWith;
using testing::StartsWith;

TEST(MainDialog, SystemMenuAboutItemAndTimers) {
    Scenario s = Scenario::Of("bare", R"({"programs": {"setuprst157.exe": {"durationMs": 60000}},
                   "files": {"C:\\VOLKIT\\setuprst157.exe": "MZ"},
                   "journalCalls": ["WaitForSingleObject"]})");
    run::RunContext ctx(s.Os());
    app::CVOLKITDlg dialog(ctx, "-func7");

    // The about item's command, with any of the four low bits Windows uses internally.
    struct Case {
        unsigned command;
        bool about;
    };
    for (const Case& c : {Case{0x0010, true}, Case{0x0013, true}, Case{0xF060, false},
                          Case{0x0020, false}, Case{0xF010, false}}) {
        const std::size_t before = s.Journal("dialog.run").size();
        dialog.OnSysCommand(c.command);
        const std::vector<std::string> runs = s.Journal("dialog.run");
        EXPECT_EQ(
            std::vector<std::string>(runs.begin() + static_cast<std::ptrdiff_t>(before),
                                     runs.end()),
            c.about ? std::vector<std::string>{"100 \"About VOLKIT\""} : std::vector<std::string>{})
            << std::hex << c.command;
    }

    // Timer 0 is the poll timer of the last launched program; other timers do nothing.
    ctx.child = seam::Start(s.Os().processes, "setuprst157.exe -s -b");
    ASSERT_NE(ctx.child, 0u);
    ctx.childExitCode = os::kStillActive;
    dialog.OnTimer(1);
    EXPECT_TRUE(s.Calls("WaitForSingleObject").empty());
    dialog.OnTimer(0);
    EXPECT_THAT(
        s.Calls("WaitForSingleObject"),
        ElementsAre(AllOf(StartsWith("setuprst157.exe "), EndsWith(" 1000 ms = WAIT_TIMEOUT"))));
}

}  // namespace
