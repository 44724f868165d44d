// Child programs started hidden, the poll timer that watches the last one, and the bounded wait
// for a started program.
#pragma once

#include <cstdint>
#include <string>

namespace run {

struct RunContext;

// Starts a program hidden (CreateProcessA, SW_HIDE), waits at most 10 s for it to be idle for
// input, and arms poll timer 0 of the dialog when it started. Returns whether it started.
bool LaunchHidden(RunContext& ctx, const std::string& commandLine);

// The poll timer's tick (timer id 0).
void OnChildTimer(RunContext& ctx);

// Waits for a started program to end, at most the given time: one process wait, which ends as
// soon as the program has ended. Returns true when it ended within the bound. Closes nothing.
bool WaitForProgram(RunContext& ctx, std::uintptr_t process, std::uint32_t boundMilliseconds);

}  // namespace run
