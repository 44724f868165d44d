// The one way the process ends: the hidden main dialog (the top-level window captioned "VKT")
// receives WM_CLOSE, then the process exits with the code.
#pragma once

#include <cstdint>

namespace run {

struct RunContext;

// How long the ending waits for the window "VKT" to take WM_CLOSE. The window found may belong
// to the calling program, which may itself be waiting for this process: the message must never
// hold the ending up for longer than this.
inline constexpr std::uint32_t kCloseMessageBound = 5000;

// Exit codes: 0 the operation ran (or none was asked for), 1 a report error ending, 2 a refused
// request (kExitRefused).
[[noreturn]] void EndProcess(RunContext& ctx, int exitCode);

}  // namespace run
