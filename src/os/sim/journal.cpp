/*
 * Keeps the simulated PC's journal: each entry gets the time from the callback given at
 * construction and the current actor. RecordCall writes an entry only for names that JournalCalls
 * added earlier. JournalCalls accepts only names from a fixed list of nine calls.
 */
#include "os/sim/journal.h"

#include <stdexcept>

#include "common/text.h"

namespace sim {

namespace {

// The calls that "journalCalls" may name.
const std::set<std::string> kJournalableCalls = {
    "CloseHandle", "CreateFileA",   "FindFirstFileA",   "GetVersionExA",      "OpenProcessToken",
    "RegCloseKey", "RegOpenKeyExA", "WaitForInputIdle", "WaitForSingleObject"};

}  // namespace

void Journal::Record(const std::string& kind, const std::string& detail) {
    entries.push_back(JournalEntry{now_(), kind, detail, actor});
}

void Journal::RecordLoud(const std::string& kind, const std::string& detail) {
    Record(text::Upper(kind), detail);
}

void Journal::RecordCall(const std::string& name, const std::string& detail) {
    if (JournalsCall(name)) Record("call", name + " " + detail);
}

void Journal::JournalCalls(const std::string& name) {
    if (kJournalableCalls.count(name) == 0) {
        // The error message lists every accepted name, comma-separated, in the set's sorted order.
        std::string names;
        for (const std::string& known : kJournalableCalls)
            names += (names.empty() ? "" : ", ") + known;
        throw std::runtime_error("journalCalls: no call " + name + " is journaled (" + names + ")");
    }
    journalCalls_.insert(name);
}

}  // namespace sim
