// The simulated PC's virtual clock: time passes only when something waits, and events scheduled
// for a time (a program's end, a timer) run in time order as it passes. A clock that would pass
// the machine's limit stops the run: that is a wait that never ends.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "os/sim/journal.h"

namespace sim {

// Thrown when virtual time runs past the machine's limit (a loop that would wait for ever). Not
// a std::exception, so that the program's own error handling cannot swallow it; RunProgram turns
// it into a std::runtime_error once the program has unwound.
struct SimulationLimit {
    std::string reason;
};

class VirtualClock {
  public:
    VirtualClock(Journal& journal, std::int64_t startSeconds, std::uint64_t limitMs)
        : journal_(journal), startSeconds_(startSeconds), limitMs_(limitMs) {}

    std::uint64_t Now() const { return now_; }
    // Events scheduled at or before the new time run in time order.
    void AdvanceTo(std::uint64_t when);
    // Runs fn at the given virtual time (at once when that time has come).
    void At(std::uint64_t when, std::function<void()> fn);
    // Local date and time as "YYYY-MM-DD hh:mm:ss".
    std::string LocalTimeText() const;

  private:
    Journal& journal_;
    std::int64_t startSeconds_;
    std::uint64_t limitMs_;
    std::uint64_t now_ = 0;
    std::uint64_t eventSequence_ = 0;
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::function<void()>> events_;
};

}  // namespace sim
