// The simulated PC's journal: every observable effect in order, with the virtual time it happened
// at and the outside program that caused it. Calls that are no effects are journaled only when the
// description's "journalCalls" names them.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "os/sim/machine.h"

namespace sim {

class Journal {
  public:
    // now gives the virtual time an entry is made at.
    explicit Journal(std::function<std::uint64_t()> now) : now_(std::move(now)) {}

    void Record(const std::string& kind, const std::string& detail);
    // Something that must not happen in the normal course (a message box, a hang): the kind is
    // upper-cased so that it stands out.
    void RecordLoud(const std::string& kind, const std::string& detail);
    // Journals "call" "<name> <detail>" when the description asks for calls of that name.
    void RecordCall(const std::string& name, const std::string& detail);
    bool JournalsCall(const std::string& name) const { return journalCalls_.count(name) != 0; }
    // Asks for the calls of a name; throws std::runtime_error for a name that is never journaled.
    void JournalCalls(const std::string& name);

    std::vector<JournalEntry> entries;
    std::string actor;  // the outside program now acting; "" while VOLKIT itself acts

  private:
    std::function<std::uint64_t()> now_;
    std::set<std::string> journalCalls_;
};

}  // namespace sim
