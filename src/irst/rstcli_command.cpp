/*
 * Checks the texts that go into an rstcli command line and starts rstcli. FormNumber turns a port
 * form's digits into a place number, and RequireCommandSafe refuses characters that would change
 * how the command line splits into words. StartRstcli puts the tool path in quotes, appends the
 * command text and starts it hidden. It waits only when given a bound above 0.
 */
#include "irst/rstcli_command.h"

#include "common/errors.h"
#include "common/refusal.h"
#include "common/text.h"
#include "run/run_context.h"

namespace irst {

int FormNumber(std::string_view digits) {
    int value = 0;
    for (char c : digits) {
        // Any non-digit returns 4, so a malformed form is refused the same way as a form that is
        // too large.
        if (!text::IsDigit(static_cast<unsigned char>(c))) return 4;
        value = value * 10 + (c - '0');
        // Stopping at the first value above 3 keeps long digit runs from overflowing: for "12",
        // '1' gives 1, then '2' gives 12, and 4 is returned.
        if (value > 3) return 4;
    }
    return value;
}

void RequireCommandSafe(std::string_view value, const std::string& what) {
    for (char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"') throw Refusal(what + " \"" + std::string(value) + "\" holds a double quote");
        // Covers tab, CR, LF and the other C0 controls, plus DEL (0x7F).
        if (byte < 0x20 || byte == 0x7F) {
            throw Refusal(what + " holds the control character " + std::to_string(byte));
        }
    }
}

RstcliRun StartRstcli(run::RunContext& ctx, const std::string& toolPath,
                      const std::string& commandText, std::uint32_t waitBoundMilliseconds) {
    RstcliRun run;
    const std::string commandLine = text::QuotePath(toolPath) + commandText;
    os::ProcessHandle process = 0;
    const os::Status started = ctx.os.processes.StartHidden(commandLine, &process);
    if (!started) {
        ctx.log.Write("could not start " + commandLine + " (" + ErrorText(started.Code()) + ")");
        return run;
    }
    run.started = true;
    run.startedAt = ctx.os.clock.NowMilliseconds();
    ctx.log.Write("started " + commandLine);
    // A bound of 0 returns at once with ended false, as CreateRaidVolume uses it.
    if (waitBoundMilliseconds > 0) {
        bool ended = false;
        // The run counts as ended only when the wait succeeded, the process had ended and its exit
        // code was read. If any of these fails, the "still runs" line is logged.
        if (ctx.os.processes.Wait(process, waitBoundMilliseconds, &ended) && ended &&
            ctx.os.processes.ExitCode(process, &run.exitCode)) {
            run.ended = true;
            ctx.log.Write("rstcli ended after " +
                          std::to_string(ctx.os.clock.NowMilliseconds() - run.startedAt) +
                          " ms with exit code " + std::to_string(run.exitCode));
        } else {
            ctx.log.Write("rstcli still runs after " + std::to_string(waitBoundMilliseconds) +
                          " ms; going on");
        }
    }
    // Only the handle is closed here; an rstcli that has not ended keeps running.
    ctx.os.processes.CloseProcess(process);
    return run;
}

}  // namespace irst
