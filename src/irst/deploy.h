// Writing the embedded rstcli build to disk and running its information report.
#pragma once

#include <string>

namespace run {
struct RunContext;
}  // namespace run

namespace irst {

// Writes the BINARY resource id of the program's own module to path. False only when the file
// cannot be written whole; what a failed write left is deleted then, so that no cut-off program
// or batch file stays to be run.
bool WriteBinaryResource(run::RunContext& ctx, unsigned id, const std::string& path);
// Writes the rstcli build for ctx.irstRelease to path when one is carried; otherwise nothing.
// False when a carried build could not be written (nothing is left at path then).
bool DeployRstcli(run::RunContext& ctx, const std::string& path);
// The scan's IRST step: deploys rstcli and cli.bat in the Windows directory, runs the report,
// reads Kcli.txt into ctx.rstcliReport once the run has ended, and parses it. False when the run
// did not end within kInformationRunBound: IRST's view could not be had (the tables stay
// empty). True otherwise, also when no release is installed or the run failed (an rstcli that ends
// with an error, on a controller in IDE mode for instance, is read as it stands).
bool RunRstcliInformation(run::RunContext& ctx);

}  // namespace irst
