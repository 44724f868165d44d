#include "irst/raid.h"

#include "common/errors.h"
#include "common/text.h"
#include "irst/deploy.h"
#include "irst/rstcli_command.h"
#include "run/run_context.h"

namespace irst {

bool CreateRaidVolume(run::RunContext& ctx, int raidLevel, const std::string& argument) {
    // The whole command is settled first: a bad argument is refused before anything is written.
    const std::string command = BuildRaidCreateCommand(raidLevel, ctx.irstRelease, argument);

    const std::string windowsDirectory = ctx.os.files.WindowsDirectory();
    const std::string toolPath = text::JoinPath(windowsDirectory, "rstcli.exe");
    ctx.os.files.SetAttributes(toolPath, os::kFileAttributeNormal);
    if (!DeployRstcli(ctx, toolPath)) {
        ctx.log.Write("rstcli.exe could not be written; the create command is not started");
        return false;
    }

    // The tool may take a moment to become readable: one look at once, then up to ten more a
    // second apart while it stands there. A tool that is not there at all is not waited for:
    // nothing is writing it (a release without a carried build).
    os::Status present = ctx.os.files.CanOpenForRead(toolPath);
    for (int tries = 0; !present && tries < 10 &&
                        ctx.os.files.GetAttributes(toolPath) != os::kInvalidFileAttributes;
         ++tries) {
        ctx.os.clock.Sleep(1000);
        present = ctx.os.files.CanOpenForRead(toolPath);
    }
    if (!present) {
        ctx.log.Write(toolPath + " cannot be opened (" + ErrorText(present.Code()) +
                      "); starting the create command anyway");
    }

    ctx.os.files.SetCurrentDirectory(windowsDirectory);
    return StartRstcli(ctx, toolPath, command, 0).started;
}

}  // namespace irst
