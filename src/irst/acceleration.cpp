#include "irst/acceleration.h"

#include <stdexcept>

#include "common/errors.h"
#include "common/failure.h"
#include "common/refusal.h"
#include "common/text.h"
#include "disks/drive_letters.h"
#include "disks/identify.h"
#include "irst/deploy.h"
#include "irst/release.h"
#include "irst/rstcli_command.h"
#include "run/launcher.h"
#include "run/run_context.h"

namespace irst {

namespace {

// Rebuilt before each command from the current directory, which is the program's own.
std::string AccelerationToolPath(run::RunContext& ctx) {
    return text::JoinPath(ctx.os.files.CurrentDirectory(), "rstcli.exe");
}

// False when the tool could not be written: no command runs then.
bool DeployAccelerationTool(run::RunContext& ctx) {
    const std::string toolPath = AccelerationToolPath(ctx);
    if (!DeployRstcli(ctx, toolPath)) {
        ctx.log.Write("rstcli.exe could not be written; no rstcli command runs");
        return false;
    }
    ctx.os.files.SetAttributes(toolPath, os::kFileAttributeNormal);
    return true;
}

// Runs the steps; true when every command did its work: one of its runs ended with exit code 0,
// or its last run was started and, as meant, not awaited. A command none of whose runs did is
// logged.
bool RunSteps(run::RunContext& ctx, const std::vector<RstcliStep>& steps) {
    bool allDone = true;
    for (std::size_t next = 0; next < steps.size();) {
        const RstcliStep& step = steps[next++];
        const bool lastOfCommand =
            next == steps.size() || steps[next].commandText != step.commandText;
        const std::string toolPath = AccelerationToolPath(ctx);
        if (step.normalAttributesFirst) {
            ctx.os.files.SetAttributes(toolPath, os::kFileAttributeNormal);
        }
        const RstcliRun run = StartRstcli(ctx, toolPath, step.commandText, step.waitMilliseconds);
        if (run.Succeeded()) {
            // Done: a repetition would only ask for what is there already.
            int skipped = 0;
            while (next < steps.size() && steps[next].commandText == step.commandText) {
                ++next;
                ++skipped;
            }
            if (skipped > 0) {
                ctx.log.Write("the command succeeded; its " + std::to_string(skipped) +
                              " further runs are skipped");
            }
            continue;
        }
        if (lastOfCommand && !(run.started && step.waitMilliseconds == 0)) {
            ctx.log.Write("rstcli did not succeed with" + step.commandText);
            allDone = false;
        }
        if (!run.started || next == steps.size()) continue;
        // A retry or the next step right after a failure would meet what made it fail: it comes
        // once the time given to the failed run has passed since its start. The tick difference
        // is taken in 32 bits, so that it is right across the counter's wrap.
        const std::uint32_t since = ctx.os.clock.NowMilliseconds() - run.startedAt;
        if (since < step.waitMilliseconds) {
            ctx.log.Write("rstcli failed; the next start comes " +
                          std::to_string(step.waitMilliseconds) + " ms after the failed one");
            ctx.os.clock.Sleep(step.waitMilliseconds - since);
        }
    }
    return allDone;
}

// Writes the tool and runs the steps with it; false when either did not work out.
bool DeployAndRun(run::RunContext& ctx, const std::vector<RstcliStep>& steps) {
    return DeployAccelerationTool(ctx) && RunSteps(ctx, steps);
}

// Refuses the wipe of a disk that holds the drive of a folder that must survive it, and of any
// disk when that folder's disk cannot be told (what: the folder, as the reason names it).
void RefuseDiskHolding(run::RunContext& ctx, std::uint32_t disk, const std::string& folder,
                       const std::string& what) {
    const bool hasLetter =
        folder.size() >= 2 && folder[1] == ':' &&
        ((folder[0] >= 'A' && folder[0] <= 'Z') || (folder[0] >= 'a' && folder[0] <= 'z'));
    if (!hasLetter) {
        throw Refusal("no wipe: the disk that holds " + what + " is unknown (\"" + folder +
                      "\" has no drive letter)");
    }
    std::int32_t deviceType = -1;
    std::int32_t holder = -1;
    if (!disks::QueryDeviceNumber(ctx, folder[0], &deviceType, &holder)) {
        throw Refusal("no wipe: the disk that holds " + what + " is unknown (\\\\.\\" +
                      folder.substr(0, 2) + " does not answer as a partition of a disk)");
    }
    if (static_cast<std::uint32_t>(holder) == disk) {
        throw Refusal("no wipe: disk " + std::to_string(disk) + " holds " + what);
    }
}

// Refuses the wipe of a disk that reports a rotation rate: a hard disk is never the cache SSD. A
// drive that does not answer IDENTIFY, or reports 0 (no rate given) or 1 (non-rotating), may be
// wiped.
void RefuseHardDisk(run::RunContext& ctx, int diskNumber) {
    disks::IdentifyWords words{};
    if (!disks::IdentifyDrive(ctx, diskNumber, &words)) {
        ctx.log.Write("disk " + std::to_string(diskNumber) +
                      " does not tell its rotation rate; taken for an SSD");
        return;
    }
    if (disks::ReportsRotationRate(words)) {
        throw Refusal("no wipe: disk " + std::to_string(diskNumber) + " reports " +
                      std::to_string(disks::RotationRateWord(words)) +
                      " rpm: a hard disk, never the cache SSD");
    }
}

}  // namespace

bool AccelerateVolume(run::RunContext& ctx, int cachePort, const std::string& volumeName) {
    const std::vector<RstcliStep> steps = AccelerateVolumeSteps(cachePort, volumeName);
    DetectIrstReleaseOrFail(ctx);
    return DeployAndRun(ctx, steps);
}

void WipeSsd(run::RunContext& ctx, int diskNumber) {
    if (diskNumber < 0) throw Refusal("the disk number to wipe is negative");
    const auto disk = static_cast<std::uint32_t>(diskNumber);
    RefuseDiskHolding(ctx, disk, ctx.os.files.WindowsDirectory(), "the Windows directory's drive");
    // The wipe script, its batch file and rstcli are written to the program's folder.
    RefuseDiskHolding(ctx, disk, ctx.programDirectory,
                      "the program's folder \"" + ctx.programDirectory + "\"");
    RefuseHardDisk(ctx, diskNumber);

    const std::string directory = ctx.os.files.CurrentDirectory();
    const std::string script = text::JoinPath(directory, "clrssd.txt");
    const std::string batch = text::JoinPath(directory, "clr_ssd.bat");
    // A write that fails part way (a full disk) may leave the start of a file: the wipe's files
    // are removed again, so that no cut-off script stays to be run.
    if (const os::Status written = ctx.os.files.WriteFile(script, WipeScript(diskNumber));
        !written) {
        ctx.os.files.DeleteFile(script);
        throw Failure("no wipe: " + script + " cannot be written (" + ErrorText(written.Code()) +
                      ")");
    }
    ctx.log.Write("wrote " + script + " to clean disk " + std::to_string(diskNumber));
    if (const os::Status written = ctx.os.files.WriteFile(batch, std::string(kWipeBatch));
        !written) {
        ctx.os.files.DeleteFile(batch);
        ctx.os.files.DeleteFile(script);
        throw Failure("no wipe: " + batch + " cannot be written (" + ErrorText(written.Code()) +
                      ")");
    }
    ctx.log.Write("wrote " + batch);
    ctx.os.files.DeleteFile(text::JoinPath(directory, "c1.txt"));
    if (!run::LaunchHidden(ctx, text::QuotePath(batch))) {
        throw Failure("no wipe: " + batch + " could not be started");
    }
}

bool WipeSsdThenAccelerateDisk(run::RunContext& ctx, int diskNumber, int cachePort, int diskPort,
                               int cacheForm, int diskForm) {
    // The commands are worked out for the installed release before the SSD is wiped, so that
    // every argument is checked (and any refusal comes) while nothing has changed.
    DetectIrstReleaseOrFail(ctx);
    const std::vector<RstcliStep> steps =
        AccelerateDiskSteps(ctx.irstRelease, cachePort, diskPort, cacheForm, diskForm);
    // The cache commands need rstcli: the build carried for the release, or for a release without
    // one the tool that stands in the program's folder. Without either no cache could follow the
    // wipe, so the SSD is not wiped.
    const std::string toolPath = AccelerationToolPath(ctx);
    if (RstcliResourceId(ctx.irstRelease) == 0 &&
        ctx.os.files.GetAttributes(toolPath) == os::kInvalidFileAttributes) {
        throw Failure("no rstcli for IRST " + ReleaseName(ctx.irstRelease) +
                      " is carried and none stands at " + toolPath +
                      "; the SSD is not wiped, as no cache could follow");
    }
    WipeSsd(ctx, diskNumber);
    if (!run::WaitForProgram(ctx, ctx.child, kWipeWaitBound)) {
        // The cache must not be set up on an SSD that diskpart may still be cleaning.
        throw Failure("the wipe's diskpart has not ended within " +
                      std::to_string(kWipeWaitBound / 1000) + " s; no cache is created");
    }
    std::uint32_t exitCode = 0;
    if (!ctx.os.processes.ExitCode(ctx.child, &exitCode)) {
        throw Failure("the exit code of the wipe's diskpart cannot be read; no cache is created");
    }
    ctx.log.Write("the wipe's diskpart ended with exit code " + std::to_string(exitCode));
    if (exitCode != 0) {
        // diskpart did not clean the SSD (or not all of it): a cache on it would hold whatever
        // the disk held before.
        throw Failure("the wipe failed (diskpart's exit code " + std::to_string(exitCode) +
                      "); no cache is created");
    }
    // The SSD becomes the cache, the disk is accelerated.
    return DeployAndRun(ctx, steps);
}

bool DisableDiskAcceleration(run::RunContext& ctx, int diskPort, int diskForm) {
    const std::vector<RstcliStep> steps =
        DisableDiskAccelerationSteps(ctx.irstRelease, diskPort, diskForm);
    return DeployAndRun(ctx, steps);
}

bool DisableVolumeAcceleration(run::RunContext& ctx, const std::string& volumeName) {
    const std::vector<RstcliStep> steps = DisableVolumeAccelerationSteps(volumeName);
    return DeployAndRun(ctx, steps);
}

}  // namespace irst
