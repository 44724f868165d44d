/*
 * Passes virtual time by running due events in order, and schedules new ones. Local time is the
 * start seconds plus the elapsed virtual milliseconds, turned into a civil date with integer
 * arithmetic only.
 */
#include "os/sim/virtual_clock.h"

#include <cstdio>

namespace sim {

namespace {

// The civil date of days since 1970-01-01 (proleptic Gregorian calendar).
void CivilFromDays(std::int64_t z, std::int64_t* y, unsigned* m, unsigned* d) {
    z += 719468;
    // Floor division, so negative day counts fall into the preceding era instead of rounding
    // toward zero.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March here: mp below 10 maps to March to December, the rest to January and
    // February of the following year.
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<std::int64_t>(yoe) + era * 400 + (*m <= 2);
}

}  // namespace

void VirtualClock::AdvanceTo(std::uint64_t when) {
    // The limit is checked before any event runs, so a too-far wait changes neither the time nor
    // the queue.
    if (when > limitMs_) {
        journal_.RecordLoud("time.limit",
                            "virtual time would pass " + std::to_string(limitMs_) + " ms");
        throw SimulationLimit{"virtual time passed its limit of " + std::to_string(limitMs_) +
                              " ms: a wait that never ends"};
    }
    while (!events_.empty() && events_.begin()->first.first <= when) {
        // Each event leaves the map before it runs, so its callback may schedule more, and those
        // due by when run in this same loop.
        auto node = events_.extract(events_.begin());
        if (node.key().first > now_) now_ = node.key().first;
        node.mapped()();
    }
    if (when > now_) now_ = when;
}

void VirtualClock::At(std::uint64_t when, std::function<void()> fn) {
    if (when <= now_) {
        fn();
        return;
    }
    // The sequence number breaks ties, so events for one time run in the order they were
    // scheduled.
    events_.emplace(std::make_pair(when, ++eventSequence_), std::move(fn));
}

std::string VirtualClock::LocalTimeText() const {
    const std::int64_t seconds = startSeconds_ + static_cast<std::int64_t>(now_ / 1000);
    std::int64_t days = seconds / 86400, rest = seconds % 86400;
    // E.g. startSeconds_ of -1 at time 0 gives days -1 and rest 86399, which is 1969-12-31
    // 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    std::int64_t y = 0;
    unsigned m = 0, d = 0;
    CivilFromDays(days, &y, &m, &d);
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02u %02lld:%02lld:%02lld",
                  static_cast<long long>(y), m, d, static_cast<long long>(rest / 3600),
                  static_cast<long long>(rest / 60 % 60), static_cast<long long>(rest % 60));
    return buffer;
}

}  // namespace sim
