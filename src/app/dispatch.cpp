#include "app/dispatch.h"

#include <cstdint>
#include <stdexcept>
#include <string>

#include "common/errors.h"
#include "common/failure.h"
#include "common/text.h"
#include "config/controller_mode.h"
#include "config/follow_up.h"
#include "config/irst_setup.h"
#include "irst/acceleration.h"
#include "irst/disk_checks.h"
#include "irst/raid.h"
#include "irst/release.h"
#include "outside/port_io.h"
#include "platform/windows_release.h"
#include "report/disk_mode_report.h"
#include "run/launcher.h"
#include "run/privilege.h"
#include "run/run_context.h"

namespace app {

void SetProgramDirectory(run::RunContext& ctx) {
    // The program's full path, cut after its last backslash, which the directory keeps. The path
    // is taken whole: a path cut to a fixed buffer would name another folder.
    const std::string module = ctx.os.files.ModuleFileName();
    const std::size_t slash = module.rfind('\\');
    ctx.programDirectory = slash == std::string::npos ? std::string() : module.substr(0, slash + 1);
    ctx.os.files.SetCurrentDirectory(ctx.programDirectory);
    ctx.log.SetDirectory(ctx.programDirectory);
}

namespace {

void LogMissingEntryPoints(run::RunContext& ctx) {
    std::string missing;
    for (const char* name : ctx.portIo.Missing())
        missing += std::string(missing.empty() ? "" : ", ") + name;
    if (!missing.empty()) ctx.log.Write("qvx.dll lacks " + missing + "; they are never called");
}

// The RAID and acceleration operations: a command that did not do its work (or a tool that could
// not be written) makes the run a failure.
void RequireRstcli(bool done) {
    if (!done) {
        throw Failure(
            "an rstcli command of the operation did not succeed or could not be run (see above)");
    }
}

}  // namespace

int RunOperation(run::RunContext& ctx, const OperationRequest& request) {
    ctx.os.windowing.InitCommonControls();
    SetProgramDirectory(ctx);

    // The report in place is this run's or none: an older one goes first, so that a scan that
    // ends early (no qvx.dll, a hung rstcli) leaves no earlier report to be read as new.
    if (request.operation == 0) {
        const std::string report = text::JoinPath(ctx.programDirectory, report::kReportFileName);
        if (ctx.os.files.DeleteFile(report)) ctx.log.Write("deleted the old " + report);
    }

    ctx.portIoLibrary = 0;
    if (const os::Status loaded = outside::LoadPortIo(ctx.os, &ctx.portIo, &ctx.portIoLibrary);
        !loaded) {
        ctx.log.Write("the port-I/O library qvx.dll cannot be loaded (" + ErrorText(loaded.Code()) +
                      "); no operation runs");
        return 0;
    }
    LogMissingEntryPoints(ctx);

    // The operations that change the machine act on the Windows release: the storage drivers
    // (1 to 3), Run or RunOnce and the Startup folder (7, 8), the registry view of the IRST
    // release (5, 9 to 15). It is read again here and must be known: one that could not be read
    // would be taken for another, or for one without driver settings, and operation 3 would then
    // switch the firmware alone.
    const int op = request.operation;
    const bool actsOnReleases = op != 0 && op != 6;
    if (actsOnReleases) {
        std::uint8_t osCode = 0;
        if (!platform::DetectWindowsRelease(ctx, &osCode)) {
            throw Failure("the Windows release cannot be determined; nothing is changed");
        }
        ctx.osCode = osCode;
    }

    bool unreadable = false;
    const bool recognised = irst::DetectIrstRelease(ctx, &unreadable);
    ctx.log.Write("IRST " + irst::ReleaseName(ctx.irstRelease) + " (code " +
                  std::to_string(ctx.irstRelease) + ")" +
                  (recognised   ? ""
                   : unreadable ? ": the installed release cannot be read"
                                : ": no recognised release is installed"));
    // The IRST removal, RAID creation and acceleration act on the installed release.
    if (unreadable && (op == 5 || op >= 9)) {
        throw Failure("the installed IRST release cannot be read; nothing is changed");
    }
    ctx.restartFlag = 0;

    // ---- The operation switch: one case per operation. ----
    switch (request.operation) {
        // The scan: the old tool report is removed first (waited for only until it is gone),
        // then the report is written.
        case 0:
            report::DeleteFileAndWait(ctx, ctx.os.files.WindowsDirectory() + "\\Kcli.txt", 1000);
            run::EnableShutdownPrivilege(ctx, true);
            report::WriteDiskModeReport(ctx);
            break;
        // Controller mode: the firmware's PCH SATA mode first, then the storage drivers that
        // Windows needs to boot in that mode.
        case 1:
            config::SwitchControllerMode(ctx, drivers::SataMode::Ide);
            break;
        case 2:
            config::SwitchControllerMode(ctx, drivers::SataMode::Ahci);
            break;
        case 3:
            config::SwitchControllerMode(ctx, drivers::SataMode::Raid);
            break;
        // IRST software: removal and installation.
        case 5:
            config::RemoveIrst(ctx);
            break;
        case 6:
            config::InstallIrst(ctx);
            break;
        case 7:
            config::RegisterFollowUp(ctx);
            break;
        case 8:
            config::UnregisterFollowUp(ctx);
            break;
        // Acceleration: an SSD as the cache of a disk or a volume, and taking it down again.
        case 9:
            RequireRstcli(irst::DisableDiskAcceleration(ctx, request.nParam1, request.nParam2));
            break;
        case 10:
            // Every disk the commands name is resolved first; then the SSD is wiped, and the
            // cache is set up once the wipe has ended.
            irst::CheckWipeAndAcceleration(ctx, request.nParam3, request.nParam1, request.nParam2,
                                           request.nParam4, request.nParam5);
            RequireRstcli(irst::WipeSsdThenAccelerateDisk(ctx, request.nParam3, request.nParam1,
                                                          request.nParam2, request.nParam4,
                                                          request.nParam5));
            break;
        case 13:
            irst::CheckVolumeAcceleration(ctx, request.nParam1, request.pszText);
            RequireRstcli(irst::AccelerateVolume(ctx, request.nParam1, request.pszText));
            break;
        case 14:
            RequireRstcli(irst::DisableVolumeAcceleration(ctx, request.pszText));
            break;
        // RAID volumes: 11 and 15 RAID 0, 12 RAID 1.
        case 11:
        case 15:
            irst::CheckRaidVolume(ctx, 0, request.pszText);
            RequireRstcli(irst::CreateRaidVolume(ctx, 0, request.pszText));
            break;
        case 12:
            irst::CheckRaidVolume(ctx, 1, request.pszText);
            RequireRstcli(irst::CreateRaidVolume(ctx, 1, request.pszText));
            break;
        default:
            ctx.log.Write("operation " + std::to_string(request.operation) +
                          " is not available in this build; nothing runs");
            break;
    }
    // ---- End of the operation switch. ----
    return 1;
}

int RunRequest(run::RunContext& ctx, const OperationRequest& request) {
    const bool bracketed = request.operation == 14;
    if (!bracketed) return RunOperation(ctx, request);
    run::EnableShutdownPrivilege(ctx, true);
    int result = 0;
    try {
        result = RunOperation(ctx, request);
    } catch (...) {
        // An operation that ends early gives the privilege back all the same.
        run::EnableShutdownPrivilege(ctx, false);
        throw;
    }
    run::EnableShutdownPrivilege(ctx, false);
    return result;
}

}  // namespace app
