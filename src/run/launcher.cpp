#include "run/launcher.h"

#include "common/errors.h"
#include "run/run_context.h"

namespace run {

namespace {
constexpr std::uint32_t kInputIdleBound = 10000;
constexpr unsigned kPollTimerId = 0;
constexpr std::uint32_t kPollTimerPeriod = 3000;
constexpr std::uint32_t kTickWait = 1000;
}  // namespace

bool LaunchHidden(RunContext& ctx, const std::string& commandLine) {
    ctx.child = 0;
    os::ProcessHandle process = 0;
    const os::Status started = ctx.os.processes.StartHidden(commandLine, &process);
    if (!started) {
        ctx.log.Write("could not start \"" + commandLine + "\" (" + ErrorText(started.Code()) +
                      ")");
        return false;
    }
    ctx.child = process;
    ctx.os.processes.WaitForInputIdle(process, kInputIdleBound);
    ctx.childExitCode = os::kStillActive;
    ctx.os.windowing.SetTimer(ctx.dialogWindow, kPollTimerId, kPollTimerPeriod);
    ctx.log.Write("started hidden: \"" + commandLine + "\"");
    return true;
}

void OnChildTimer(RunContext& ctx) {
    if (ctx.childExitCode == os::kStillActive) {
        bool ended = false;
        ctx.os.processes.Wait(ctx.child, kTickWait, &ended);
        ctx.os.processes.ExitCode(ctx.child, &ctx.childExitCode);
        return;
    }
    // The program ended on an earlier tick. A tick that was already queued when the timer was
    // killed finds no program left and does nothing, so the handle is closed and Windows is
    // restarted at most once.
    if (ctx.child == 0) return;
    ctx.os.windowing.KillTimer(ctx.dialogWindow, kPollTimerId);
    ctx.os.processes.CloseProcess(ctx.child);
    ctx.child = 0;
    ctx.log.Write("the started program ended with exit code " + std::to_string(ctx.childExitCode));
    if (ctx.restartFlag == 1) {
        ctx.os.clock.Sleep(1000);
        ctx.log.Write("restarting Windows");
        ctx.os.system.ExitWindows(os::kEwxReboot);
    }
}

bool WaitForProgram(RunContext& ctx, std::uintptr_t process, std::uint32_t boundMilliseconds) {
    if (process == 0) return false;
    // One wait on the process: it returns as soon as the program ends, at the latest after the
    // bound.
    bool ended = false;
    return ctx.os.processes.Wait(process, boundMilliseconds, &ended) && ended;
}

}  // namespace run
