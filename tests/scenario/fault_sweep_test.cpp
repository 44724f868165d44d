// ctest labels: sim mode setup followup accel wipe raid
// The fault sweep: every operation that changes the machine (1, 2, 3, 5 to 15) runs on every
// example machine once as it is, and then once for every effect of that clean run with that
// effect failing (a registry key opened, created or deleted, a value set or deleted, a file
// written, moved, copied or deleted, a program or the command interpreter started, a call into
// zorm.dll), its k-th occurrence made to fail by the simulator. Each run must end in an allowed
// state:
//   - exit code 0: everything the clean run did was done (registry, files, firmware, programs
//     started, services, wipes, rstcli commands): a failure is never reported as success;
//   - exit code 2: nothing at all changed;
//   - exit code 1: a failure; for operations 1 to 3 the firmware and the registry are both as
//     they were or both as the clean run left them;
//   - in every case no file is left half-written: each file is as it was or as the clean run
//     left it, or gone.
// The appends to volkit.log are no effect of an operation and are not failed here. The sweep
// prints what each run ended in and its totals (the README quotes them).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/text.h"
#include "os/sim/core.h"
#include "support/scenario.h"

namespace {

namespace fs = std::filesystem;

// The command lines of the operations on one machine: arguments that make the operation do its
// work there where the machine allows it (-func10 wipes an SSD that holds neither Windows nor the
// program; full disk identifiers on IRST 15.7).
std::vector<std::string> CommandLines(const std::string& machine) {
    std::vector<std::string> lines = {"-func1", "-func2", "-func3", "-func5",
                                      "-func6", "-func7", "-func8", "-func9 1 1"};
    if (machine == "win7_x86_irst12") {
        lines.push_back("-func10 1 1 0 3 1");
    } else if (machine == "win10_x64_irst157") {
        lines.push_back("-func10 2 2 1 1 1");
    } else {
        lines.push_back("-func10 2 1 1 1 0");  // the Windows disk: refused
    }
    if (machine == "win10_x64_irst157") {
        lines.push_back("-func11 0-1-0-0_,1-0-2-0");
        lines.push_back("-func12 0-1-0-0_,1-0-2-0");
    } else {
        lines.push_back("-func11 1,1,2,1");
        lines.push_back("-func12 1,1,2");
    }
    lines.push_back("-func13 2 Volume_0000");
    lines.push_back("-func14 Volume_0000");
    lines.push_back(machine == "win10_x64_irst157" ? "-func15 0-1-0-0_,1-0-2-0"
                                                   : "-func15 1,1,2,1");
    return lines;
}

const char* const kMachines[] = {
    "default",      "win7_x86_irst12", "win81_x64", "win10_x64_irst157",
    "raid1_volume", "no_irst",         "no_zorm",   "winxp"};

// What a run left behind, in the parts the checks compare.
struct State {
    std::string registry;                      // every key and value
    std::map<std::string, std::string> files;  // host path under the root -> content
    std::string firmware;                      // the SATA mode the firmware starts in next
    std::vector<std::string> effects;          // programs started, services, wipes, rstcli

    bool operator==(const State&) const = default;
};

std::string RegistryText(const sim::Core& core) {
    std::string out;
    for (const auto& [path, key] : core.registry) {
        out += key.path + "\n";
        for (const auto& [name, value] : key.values) {
            out += "  " + value.name + " " + std::to_string(value.type) + " ";
            for (unsigned char c : value.bytes) out += std::to_string(c) + ",";
            out += "\n";
        }
    }
    return out;
}

bool IsLog(const fs::path& path) {
    const std::string name = text::Lower(path.filename().string());
    return name == "volkit.log" || name == "volkit.log.old";
}

std::map<std::string, std::string> Files(const sim::Core& core) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(core.RootDir(), ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec || !it->is_regular_file() || IsLog(it->path())) continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        files[fs::relative(it->path(), core.RootDir()).string()] = content.str();
    }
    return files;
}

// The mode a text names, as the firmware's setting: IDE, RAID or AHCI.
std::string ModeIn(const std::string& text) {
    for (const char* mode : {"IDE", "RAID", "AHCI"})
        if (text::ContainsNoCase(text, mode)) return mode;
    return "?" + text;
}

State Snapshot(Scenario& s) {
    sim::Core& core = s.Machine().GetCore();
    State state;
    state.registry = RegistryText(core);
    state.files = Files(core);
    const sim::Json& pch = core.Section("pch");
    state.firmware = ModeIn(pch.is_object() ? pch.value("current", "AHCI") : "AHCI");
    for (const sim::JournalEntry& e : s.Machine().Journal()) {
        if (e.kind == "pch.saved") state.firmware = ModeIn(e.detail);
        const bool own = e.by.empty();
        if ((e.kind == "process.start" && own) || e.kind == "service.stop" ||
            e.kind == "process.terminate" || e.kind == "disk.wipe" || e.kind == "rstcli.call" ||
            e.kind == "system.restart") {
            state.effects.push_back(e.kind + " " + e.detail);
        }
    }
    return state;
}

// One run: the machine, the command line, and the effect made to fail (none for the clean run).
struct SweepRun {
    int exitCode = -1;
    State before;
    State after;
    std::string journal;
    std::string problem;  // what went wrong beyond the allowed states ("" none)
};

SweepRun RunOnce(const std::string& machine, const std::string& line,
                 const std::string& failing = "", std::uint64_t occurrence = 0,
                 std::vector<sim::Core::FaultableCall>* calls = nullptr) {
    Scenario s = Scenario::FromExample(machine);
    SweepRun run;
    run.before = Snapshot(s);
    if (!failing.empty()) s.Machine().GetCore().AddFault(failing, "", occurrence);
    try {
        run.exitCode = s.Run(line);
    } catch (const std::exception& e) {
        run.problem = std::string("the run did not end: ") + e.what();
    }
    run.after = Snapshot(s);
    run.journal = s.JournalText();
    for (const char* loud : {"CRASH", "TIME.LIMIT", "PROCESS.WAIT-FOREVER", "SHELL.HANG"}) {
        if (!s.Journal(loud).empty()) run.problem += std::string(" journal holds ") + loud;
    }
    if (calls != nullptr) *calls = s.Machine().GetCore().FaultableCalls();
    return run;
}

// Why a faulted run's end is not allowed ("" when it is).
std::string Disallowed(const SweepRun& run, const SweepRun& clean, bool controllerMode) {
    if (!run.problem.empty()) return run.problem;
    if (run.exitCode == 2 && !(run.after == run.before)) return "refused, yet something changed";
    if (run.exitCode == 0 && !(run.after == clean.after)) {
        return "exit code 0, yet the run did not do all that the clean run did";
    }
    if (run.exitCode != 0 && run.exitCode != 1 && run.exitCode != 2) {
        return "exit code " + std::to_string(run.exitCode);
    }
    if (controllerMode) {
        const bool unchanged =
            run.after.firmware == run.before.firmware && run.after.registry == run.before.registry;
        const bool switched = run.after.firmware == clean.after.firmware &&
                              run.after.registry == clean.after.registry;
        if (!unchanged && !switched) {
            return "firmware " + run.after.firmware + " with drivers neither as they were nor " +
                   "as the clean run left them";
        }
    }
    for (const auto& [path, content] : run.after.files) {
        const auto was = run.before.files.find(path);
        const auto clean_ = clean.after.files.find(path);
        const bool asBefore = was != run.before.files.end() && was->second == content;
        const bool asClean = clean_ != clean.after.files.end() && clean_->second == content;
        if (!asBefore && !asClean) return path + " is left neither as it was nor whole";
    }
    return "";
}

// Runs and their endings, for one operation or for the whole sweep.
struct Tally {
    int cleanRuns = 0;
    int cleanEnded[3] = {0, 0, 0};
    int faultRuns = 0;
    int faultEnded[3] = {0, 0, 0};
    int notAllowed = 0;

    void Add(const Tally& other) {
        cleanRuns += other.cleanRuns;
        faultRuns += other.faultRuns;
        notAllowed += other.notAllowed;
        for (int i = 0; i < 3; ++i) {
            cleanEnded[i] += other.cleanEnded[i];
            faultEnded[i] += other.faultEnded[i];
        }
    }
    std::string Row(const std::string& what) const {
        char row[200];
        std::snprintf(row, sizeof row, "| %s | %d | %d / %d / %d | %d | %d / %d / %d | %d |\n",
                      what.c_str(), cleanRuns, cleanEnded[0], cleanEnded[1], cleanEnded[2],
                      faultRuns, faultEnded[0], faultEnded[1], faultEnded[2], notAllowed);
        return row;
    }
};

TEST(FaultSweep, EveryEffectOfEveryChangingOperationFailingLeavesAnAllowedState) {
    std::map<int, Tally> byOperation;  // by operation number
    std::string runs;                  // what each run ended in
    for (const char* machine : kMachines) {
        for (const std::string& line : CommandLines(machine)) {
            const int operation = std::stoi(line.substr(5));
            Tally& tally = byOperation[operation];
            std::vector<sim::Core::FaultableCall> calls;
            const SweepRun clean = RunOnce(machine, line, "", 0, &calls);
            const std::string where = std::string(machine) + " " + line;
            ASSERT_TRUE(clean.problem.empty()) << where << ": " << clean.problem << "\n"
                                               << clean.journal;
            ASSERT_GE(clean.exitCode, 0) << where;
            ASSERT_LE(clean.exitCode, 2) << where;
            if (clean.exitCode == 2) {
                EXPECT_EQ(clean.after, clean.before) << where << ": refused, yet changed";
            }
            ++tally.cleanRuns;
            ++tally.cleanEnded[clean.exitCode];
            runs += where + ": clean run, exit " + std::to_string(clean.exitCode) + "\n";

            const bool controllerMode = operation >= 1 && operation <= 3;
            std::map<std::string, std::uint64_t> seen;
            for (const sim::Core::FaultableCall& call : calls) {
                const std::uint64_t occurrence = ++seen[call.name];
                if (text::ContainsNoCase(call.argument, "volkit.log")) continue;
                const SweepRun run = RunOnce(machine, line, call.name, occurrence);
                ++tally.faultRuns;
                const std::string why = Disallowed(run, clean, controllerMode);
                if (why.empty()) {
                    ++tally.faultEnded[run.exitCode];
                } else {
                    ++tally.notAllowed;
                    ADD_FAILURE() << where << " with " << call.name << " #" << occurrence << " ("
                                  << call.argument << ") failing: " << why << "\n"
                                  << run.journal;
                }
                runs +=
                    "  " + call.name + " #" + std::to_string(occurrence) + " (" + call.argument +
                    ") failing: " +
                    (why.empty() ? "exit " + std::to_string(run.exitCode) : "NOT ALLOWED: " + why) +
                    "\n";
            }
        }
    }
    Tally all;
    std::string table =
        "| operation | clean runs | ended 0 / 1 / 2 | runs with an effect failing | ended 0 / 1 / "
        "2 | not allowed |\n|---|---:|---|---:|---|---:|\n";
    for (const auto& [operation, tally] : byOperation) {
        table += tally.Row("`-func" + std::to_string(operation) + "`");
        all.Add(tally);
    }
    table += all.Row("all");
    std::printf("%s\n%s", runs.c_str(), table.c_str());
    std::printf(
        "fault sweep: %d runs on %zu machines (%d clean, %d with one effect failing); not "
        "allowed: %d\n",
        all.cleanRuns + all.faultRuns, std::size(kMachines), all.cleanRuns, all.faultRuns,
        all.notAllowed);
    EXPECT_EQ(all.notAllowed, 0);
}

}  // namespace
