// ctest labels: shell
#include "run/launcher.h"

#include <gtest/gtest.h>

#include "run/run_context.h"
#include "support/seam_calls.h"
#include "support/test_os.h"

// The launcher against the test machine (the real Win32 seam under Wine); its timer, restart and
// privilege handling are tested on simulated machines (tests/scenario/launcher_test.cpp).
TEST(LauncherOnTestOs, MissingProgramStartsNothingAndWaitsEndWithTheProgram) {
    std::unique_ptr<TestOs> testOs = MakeTestOs();
    run::RunContext ctx(testOs->Os());
    EXPECT_FALSE(run::LaunchHidden(ctx, "volkit-no-such-program.exe /x"));
    EXPECT_EQ(ctx.child, 0u);

    const os::ProcessHandle process = seam::Start(testOs->Os().processes, "cmd.exe /c exit 3");
    ASSERT_NE(process, 0u);
    const std::uint64_t before = testOs->Os().clock.NowMilliseconds();
    EXPECT_TRUE(run::WaitForProgram(ctx, process, 60000));
    EXPECT_LT(testOs->Os().clock.NowMilliseconds() - before, 30000u)
        << "the wait ends with the program, not at its bound";
    std::uint32_t code = os::kStillActive;
    EXPECT_TRUE(testOs->Os().processes.ExitCode(process, &code));
    EXPECT_NE(code, os::kStillActive);
    testOs->Os().processes.CloseProcess(process);
}
