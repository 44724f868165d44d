// The shutdown privilege of the program's own token.
#pragma once

namespace run {

struct RunContext;

// Enables (TRUE) or disables (FALSE) SeShutdownPrivilege; acts only on major version 5.
bool EnableShutdownPrivilege(RunContext& ctx, bool enable);

}  // namespace run
