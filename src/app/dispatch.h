// The preparation that precedes every operation and the operation switch.
#pragma once

#include "app/command_line.h"

namespace run {
struct RunContext;
}  // namespace run

namespace app {

// Stores the program's directory (from the module's file name, ending in a backslash) in
// programDirectory, makes it the current directory and puts volkit.log there.
void SetProgramDirectory(run::RunContext& ctx);

// Loads the port-I/O library, detects the IRST release, clears the restart flag and runs the
// operation. Returns 1 after the operation switch has run, 0 when the port-I/O library cannot be
// loaded (nothing runs then). An operation that refuses its input raises Refusal before it has
// changed anything; one that could not run or go on raises Failure (operations 1 to 3,
// for one, when the firmware's SATA mode could not be switched, with no driver value written).
int RunOperation(run::RunContext& ctx, const OperationRequest& request);

// RunOperation for a decoded request, with its result; "-func14 " is bracketed by
// EnableShutdownPrivilege.
int RunRequest(run::RunContext& ctx, const OperationRequest& request);

}  // namespace app
