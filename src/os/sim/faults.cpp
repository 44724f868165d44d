/*
 * Implements the fault rules. Add accepts only names from a fixed set of faultable calls and
 * stores a rule. Check, called for each such call, logs the call, advances every matching rule's
 * count and returns the error of the first rule that fires, journaling it.
 */
#include "os/sim/faults.h"

#include <set>
#include <stdexcept>

#include "common/text.h"

namespace sim {

namespace {

// The effects (registry, files, processes, the PCH-mode library) and a few calls that are none.
const std::set<std::string> kFaultableCalls = {
    // Token and version.
    "AdjustTokenPrivileges", "GetVersionExA", "LookupPrivilegeValueA", "OpenProcessToken",
    // Registry.
    "RegCreateKeyExA", "RegDeleteKeyA", "RegDeleteValueA", "RegOpenKeyExA", "RegQueryValueExA",
    "RegSetValueExA",
    // Files.
    "CopyFileA", "DeleteFileA", "MoveFileExA", "WriteFile",
    // Processes.
    "CreateProcessA", "system",
    // The PCH-mode library zorm.dll.
    "GetAllMode", "GetPchMode", "Initial", "SaveToBios", "SetPchMode"};

}  // namespace

void Faults::Add(const std::string& name, const std::string& argument, std::uint64_t occurrence,
                 std::uint32_t error) {
    // An unknown name throws with every faultable name listed, comma-separated in the set's sorted
    // order.
    if (kFaultableCalls.count(name) == 0) {
        std::string names;
        for (const std::string& known : kFaultableCalls)
            names += (names.empty() ? "" : ", ") + known;
        throw std::runtime_error("faults: no call " + name + " can be made to fail (" + names +
                                 ")");
    }
    Rule rule;
    rule.call = name;
    rule.argument = argument;
    rule.occurrence = occurrence;
    rule.error = error;
    rules_.push_back(rule);
}

std::optional<std::uint32_t> Faults::Check(const std::string& name, const std::string& argument) {
    calls_.push_back(FaultableCall{name, argument});
    std::optional<std::uint32_t> error;
    for (Rule& rule : rules_) {
        // Every matching rule counts the call even after an error is chosen, so each rule's
        // occurrence stays in step.
        if (rule.call != name || !text::ContainsNoCase(argument, rule.argument)) continue;
        ++rule.seen;
        // The first firing rule in the order added wins; a rule with occurrence 2 fails only the
        // second matching call, letting the first and third through.
        if (!error && (rule.occurrence == 0 || rule.occurrence == rule.seen)) error = rule.error;
    }
    if (error) {
        journal_.Record("fault", name + (argument.empty() ? "" : " " + argument) + ": error " +
                                     std::to_string(*error));
    }
    return error;
}

}  // namespace sim
