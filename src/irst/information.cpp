#include "irst/information.h"

#include <cstdint>
#include <string>

#include "common/errors.h"
#include "common/text.h"
#include "irst/deploy.h"
#include "irst/release.h"
#include "run/launcher.h"
#include "run/run_context.h"

namespace irst {

namespace {

constexpr unsigned kCliBatchResource = 131;

// The upper bound for the tool's files to become readable: at most two one-second waits.
constexpr int kMaxSleeps = 2;
constexpr std::uint32_t kSleepMs = 1000;

// A report larger than this is not an rstcli information report; it is not loaded.
constexpr std::int64_t kMaxReportBytes = 16 * 1024 * 1024;

// One try at once, then up to kMaxSleeps more, each after a one-second wait, while the file
// stands there but cannot be opened yet (a scanner may hold a freshly written program); the poll
// ends as soon as it can be opened. A file that is not there at all is not waited for: nothing
// is writing it. *sleeps counts the waits spent.
bool WaitUntilReadable(run::RunContext& ctx, const std::string& path, int* sleeps) {
    for (;;) {
        if (ctx.os.files.CanOpenForRead(path)) return true;
        if (*sleeps >= kMaxSleeps ||
            ctx.os.files.GetAttributes(path) == os::kInvalidFileAttributes) {
            return false;
        }
        ctx.os.clock.Sleep(kSleepMs);
        ++*sleeps;
    }
}

bool LoadReport(run::RunContext& ctx, const std::string& path, std::string* textOut) {
    const std::int64_t size = ctx.os.files.FileSize(path);
    if (size > kMaxReportBytes) {
        ctx.log.Write(path + " holds " + text::Decimal(size) +
                      " bytes, too large for an rstcli report; not loaded");
        return false;
    }
    std::string content;
    if (!ctx.os.files.ReadFile(path, &content)) return false;
    // Kept as the C string it is read as: it ends at its first NUL.
    const std::size_t nul = content.find('\0');
    if (nul != std::string::npos) content.resize(nul);
    *textOut = std::move(content);
    return true;
}

}  // namespace

std::string InformationRun::Why() const {
    switch (outcome) {
        case Outcome::Read:
            return "";
        case Outcome::NoTool:
            return "there is no rstcli to run";
        case Outcome::NotWritten:
            return "rstcli or its batch file cannot be written";
        case Outcome::NotStarted:
            return "the batch file cannot be started";
        case Outcome::NotEnded:
            return "rstcli has not ended within " + std::to_string(kInformationRunBound / 1000) +
                   " s";
    }
    return "";
}

InformationRun RunInformationIn(run::RunContext& ctx, const std::string& folder,
                                const std::string& standingTool) {
    InformationRun run;
    const std::string tool = text::JoinPath(folder, "rstcli.exe");
    const std::string batch = text::JoinPath(folder, "cli.bat");
    const std::string report = text::JoinPath(folder, "Kcli.txt");

    // The build of the installed release, or the tool that stands where the caller would run it.
    if (RstcliResourceId(ctx.irstRelease) != 0) {
        // A build that cannot be written leaves nothing there (what was written of it is
        // deleted): the batch then finds no rstcli and writes no report.
        ctx.os.files.SetAttributes(tool, os::kFileAttributeNormal);
        DeployRstcli(ctx, tool);
    } else if (!text::EqualsNoCase(standingTool, tool)) {
        if (ctx.os.files.GetAttributes(standingTool) == os::kInvalidFileAttributes) return run;
        if (const os::Status copied = ctx.os.files.CopyFile(standingTool, tool, false); !copied) {
            ctx.log.Write("cannot copy " + standingTool + " to " + tool + " (" +
                          ErrorText(copied.Code()) + ")");
            run.outcome = InformationRun::Outcome::NotWritten;
            return run;
        }
    } else {
        DeployRstcli(ctx, tool);  // logs that the tool standing there is used
    }
    int sleeps = 0;
    if (!WaitUntilReadable(ctx, tool, &sleeps)) ctx.log.Write(tool + " cannot be read");

    ctx.os.files.SetAttributes(batch, os::kFileAttributeNormal);
    if (!WriteBinaryResource(ctx, kCliBatchResource, batch)) {
        run.outcome = InformationRun::Outcome::NotWritten;
        return run;
    }
    sleeps = 0;
    if (!WaitUntilReadable(ctx, batch, &sleeps)) ctx.log.Write(batch + " cannot be read");

    ctx.os.files.SetCurrentDirectory(folder);
    // The report is read once the batch file has ended: read before, it could be cut short, or
    // missing and taken for a PC without IRST disks.
    os::ProcessHandle process = 0;
    const os::Status started = ctx.os.processes.StartHidden(text::QuotePath(batch), &process);
    if (!started) {
        ctx.log.Write("cannot start " + batch + " (" + ErrorText(started.Code()) +
                      "); no rstcli report is made");
        run.outcome = InformationRun::Outcome::NotStarted;
        return run;
    }
    ctx.log.Write("started " + batch + " in " + folder);
    const std::uint32_t start = ctx.os.clock.NowMilliseconds();
    const bool ended = run::WaitForProgram(ctx, process, kInformationRunBound);
    run.milliseconds = ctx.os.clock.NowMilliseconds() - start;
    if (!ended) ctx.os.processes.Terminate(process, 1);
    ctx.os.processes.CloseProcess(process);
    if (ended) {
        ctx.log.Write(batch + " ended after " + std::to_string(run.milliseconds) + " ms");
        run.outcome = InformationRun::Outcome::Read;
    } else {
        ctx.log.Write(batch + " has not ended within " +
                      std::to_string(kInformationRunBound / 1000) + " s");
        run.outcome = InformationRun::Outcome::NotEnded;
    }
    if (LoadReport(ctx, report, &run.text)) {
        ctx.log.Write("loaded " + report + " (" + std::to_string(run.text.size()) + " bytes)");
    } else {
        ctx.log.Write("no report in " + report);
    }
    return run;
}

}  // namespace irst
