#include "irst/deploy.h"

#include <cstdint>
#include <string>

#include "common/errors.h"
#include "common/text.h"
#include "irst/information.h"
#include "irst/release.h"
#include "irst/rstcli_report.h"
#include "run/run_context.h"

namespace irst {

namespace {

constexpr const char* kBinaryType = "BINARY";

}  // namespace

bool WriteBinaryResource(run::RunContext& ctx, unsigned id, const std::string& path) {
    std::string bytes;
    if (!ctx.os.system.LoadResourceBytes(kBinaryType, id, &bytes)) {
        // A resource that is not carried gives an empty file.
        bytes.clear();
        ctx.log.Write("resource " + std::to_string(id) + " is not carried; " + path +
                      " is written empty");
    }
    const os::Status written = ctx.os.files.WriteFile(path, bytes);
    if (!written) {
        // A write that failed part way (a full disk) may have left the start of the file.
        const bool removed = ctx.os.files.DeleteFile(path) ||
                             ctx.os.files.GetAttributes(path) == os::kInvalidFileAttributes;
        ctx.log.Write("cannot write " + path + " for resource " + std::to_string(id) + " (" +
                      ErrorText(written.Code()) + ")" +
                      (removed ? "" : "; what was written of it could not be deleted"));
        return false;
    }
    ctx.log.Write("wrote resource " + std::to_string(id) + " to " + path + " (" +
                  std::to_string(bytes.size()) + " bytes)");
    return true;
}

bool DeployRstcli(run::RunContext& ctx, const std::string& path) {
    const unsigned id = RstcliResourceId(ctx.irstRelease);
    if (id == 0) {
        ctx.log.Write("no rstcli build is carried for IRST release code " +
                      std::to_string(ctx.irstRelease) + "; " + path + " is used as it stands");
        return true;
    }
    return WriteBinaryResource(ctx, id, path);
}

bool RunRstcliInformation(run::RunContext& ctx) {
    if (!DetectIrstRelease(ctx)) {
        ctx.log.Write("no recognised IRST release: the rstcli report is skipped");
        return true;
    }
    ctx.rstcliReport.clear();

    std::string windows = ctx.os.files.WindowsDirectory();
    // GetWindowsDirectoryA fills a 255-character buffer.
    if (windows.size() > 254) windows.resize(254);

    // Leftovers of the older RAID tool.
    for (const char* name : {"\\Kraid.txt", "\\K.bat", "\\Raidcfg32.exe"}) {
        if (ctx.os.files.DeleteFile(windows + name)) ctx.log.Write("deleted " + windows + name);
    }

    // The tool the scan runs is the one in the Windows directory: the carried build written over
    // it, or for a release without one whatever stands there.
    const InformationRun run = RunInformationIn(ctx, windows, windows + "\\rstcli.exe");
    if (run.outcome == InformationRun::Outcome::NotEnded) {
        ctx.log.Write("IRST's view of the disks cannot be had: " + run.Why());
        ParseRstcliReport(ctx);
        return false;
    }
    ctx.rstcliReport = run.text;
    if (ctx.rstcliReport.empty()) ctx.log.Write("the IRST tables stay empty");
    ParseRstcliReport(ctx);
    return true;
}

}  // namespace irst
