// The faults of the simulated PC: calls made to fail as the description's "faults" asks (those
// of a name whose argument holds a text, every one or only the k-th of them), each failure
// journaled as "fault". It also keeps every call that a fault could have made fail, so that the
// fault sweep can make each of a clean run's calls fail in turn.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "os/sim/journal.h"

namespace sim {

struct FaultableCall {
    std::string name;
    std::string argument;
};

class Faults {
  public:
    explicit Faults(Journal& journal) : journal_(journal) {}

    // The error a fault leaves unless it names one: ERROR_GEN_FAILURE.
    static constexpr std::uint32_t kDefaultError = 31;

    // Makes calls fail: those of a name whose argument holds a text (any case; "" every one),
    // every one (occurrence 0) or only the k-th of them. Throws std::runtime_error for a name
    // that cannot fail.
    void Add(const std::string& name, const std::string& argument, std::uint64_t occurrence,
             std::uint32_t error);
    // The error this call fails with, or nullopt when it goes through.
    std::optional<std::uint32_t> Check(const std::string& name, const std::string& argument);
    const std::vector<FaultableCall>& Calls() const { return calls_; }

  private:
    struct Rule {
        std::string call;
        std::string argument;          // "" applies to every call of the name
        std::uint64_t occurrence = 0;  // 0: every matching call fails; k: only the k-th
        std::uint32_t error = 0;
        std::uint64_t seen = 0;  // matching calls so far
    };

    Journal& journal_;
    std::vector<Rule> rules_;
    std::vector<FaultableCall> calls_;
};

}  // namespace sim
