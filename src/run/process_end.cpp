/*
 * Ends the process after trying a bounded WM_CLOSE on the window captioned "VKT", logging which of
 * the three outcomes happened, together with the exit code.
 */
#include "run/process_end.h"

#include <cstdlib>
#include <string>

#include "run/run_context.h"

namespace run {

void EndProcess(RunContext& ctx, int exitCode) {
    const os::WindowHandle window = ctx.os.windowing.FindTopLevelWindow("VKT");
    if (window != 0) {
        // The send waits at most kCloseMessageBound ms; the exit follows either way.
        if (ctx.os.windowing.SendClose(window, kCloseMessageBound)) {
            ctx.log.Write("sent WM_CLOSE to the window \"VKT\"; exit code " +
                          std::to_string(exitCode));
        } else {
            ctx.log.Write("the window \"VKT\" did not take WM_CLOSE within " +
                          std::to_string(kCloseMessageBound) + " ms (hung or busy); exit code " +
                          std::to_string(exitCode));
        }
    } else {
        ctx.log.Write("no window \"VKT\" to close; exit code " + std::to_string(exitCode));
    }
    ctx.os.processes.ExitProcess(exitCode);
    std::abort();  // ExitProcess does not come back
}

}  // namespace run
