// ctest labels: sim mode setup followup accel wipe raid
// The fault sweep: every operation that changes the machine (1, 2, 3, 5 to 15) runs on every
// example machine and on variants of them (releases without driver settings, a Windows 7 without
// a mode's driver, a current mode outside the mode list, a GetPchMode that fails, GUID.txt files
// with one list only), once as it is, and then once for every effect of that clean run with that
// effect failing (a registry key opened, created or deleted, a value read, set or deleted, a file
// written, moved, copied or deleted, a program or the command interpreter started, a call into
// zorm.dll), its k-th occurrence made to fail by the simulator. A second pass makes a driver fault
// of operations 1 to 3 come with a restore of the previous mode that fails too, once with the
// driver fault at its k-th occurrence and once failing for good.
//
// Every run, the clean ones too, is judged by the simulator's judge (os/sim/judge.h) from its end
// state and its exit code alone: the firmware and the drivers agree, exit 0 means the operation
// did everything it does, exit 2 means nothing changed, no file is left half-written. A faulted
// run that ends with 0 must also have done all that its clean run did. The appends to volkit.log
// are no effect of an operation and are not failed here. The sweep prints what each run ended in
// and its totals (the README quotes them).
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/text.h"
#include "os/sim/core.h"
#include "os/sim/judge.h"
#include "support/scenario.h"

namespace {

using Json = nlohmann::json;

// A machine of the sweep: an example machine, and a merge patch that makes a variant of it.
struct SweepMachine {
    const char* name;
    const char* example;
    Json patch;
};

Json WindowsVersionKeys(const char* currentVersion, const char* productName) {
    const Json values = {{"CurrentVersion", currentVersion}, {"ProductName", productName}};
    return {{"HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", values},
            {"HKLM\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows NT\\CurrentVersion", values}};
}

const std::string kServices = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\";

std::vector<SweepMachine> Machines() {
    std::vector<SweepMachine> machines;
    for (const char* example : {"default", "win7_x86_irst12", "win81_x64", "win10_x64_irst157",
                                "raid1_volume", "no_irst", "no_zorm", "winxp", "nvme_boot"}) {
        machines.push_back({example, example, Json::object()});
    }
    // Windows 8 (6.2 without the 6.3 of 8.1 and 10) and a server release: no driver settings.
    machines.push_back({"default as Windows 8",
                        "default",
                        {{"windows", {{"minor", 2}, {"build", 9200}}},
                         {"registry", WindowsVersionKeys("6.2", "Windows 8 Pro")}}});
    machines.push_back({"default as Windows Server 2016",
                        "default",
                        {{"windows", {{"minor", 2}, {"build", 9200}, {"productType", 3}}},
                         {"registry", WindowsVersionKeys("6.3", "Windows Server 2016 Standard")}}});
    // Windows 7 without the RAID-family driver (booting with msahci), and without msahci.
    machines.push_back(
        {"default without iaStorV",
         "default",
         {{"registry",
           {{kServices + "iaStorV", nullptr}, {kServices + "msahci", {{"Start", 0}}}}}}});
    machines.push_back(
        {"default without msahci", "default", {{"registry", {{kServices + "msahci", nullptr}}}}});
    // The firmware's current mode could not be selected again.
    machines.push_back({"default with IDE outside the mode list",
                        "default",
                        {{"pch", {{"modes", "AHCI:RAID"}, {"current", "IDE"}}}}});
    machines.push_back({"default with GetPchMode failing",
                        "default",
                        {{"faults", Json::array({{{"call", "GetPchMode"}}})}}});
    // GUID.txt with one list only, not the one this Windows uses.
    machines.push_back(
        {"default with a [32]= list only",
         "default",
         {{"files",
           {{"C:\\VOLKIT\\GUID.txt", "[32]=1\r\n{C2D3E4F5-3333-4071-ACBD-2E3F4A5B6C7D}\r\n"}}}}});
    machines.push_back(
        {"win7_x86_irst12 with a [64]= list only",
         "win7_x86_irst12",
         {{"files",
           {{"C:\\VOLKIT\\GUID.txt", "[64]=1\r\n{A0B1C2D3-1111-4E5F-8A9B-0C1D2E3F4A5B}\r\n"}}}}});
    return machines;
}

// The command lines of the operations on one example machine: arguments that make the operation
// do its work there where the machine allows it (-func10 wipes an SSD that holds neither Windows
// nor the program; RAID members and cache SSDs as IRST lists them; full disk identifiers on IRST
// 15.7), and where it does not, a request its checks refuse.
std::vector<std::string> CommandLines(const std::string& example) {
    std::vector<std::string> lines = {"-func1", "-func2", "-func3", "-func5",
                                      "-func6", "-func7", "-func8", "-func9 1 1"};
    if (example == "win7_x86_irst12") {
        lines.push_back("-func10 1 1 0 3 1");
    } else if (example == "win10_x64_irst157") {
        lines.push_back("-func10 2 2 1 1 1");
    } else if (example == "nvme_boot") {
        lines.push_back("-func10 1 1 2 1 1");  // the empty SSD (drive 1) caches drive 2
    } else {
        lines.push_back("-func10 2 1 1 1 0");  // the Windows disk: refused
    }
    if (example == "win10_x64_irst157") {
        lines.push_back("-func11 0-1-0-0_,1-0-2-0");
        lines.push_back("-func12 0-1-0-0_,1-0-2-0");
    } else {
        lines.push_back("-func11 1,1,2,1");
        lines.push_back("-func12 1,1,2");
    }
    lines.push_back(example == "raid1_volume" ? "-func13 3 VolumeWithData"
                                              : "-func13 2 Volume_0000");
    lines.push_back("-func14 Volume_0000");
    lines.push_back(example == "win10_x64_irst157" ? "-func15 0-1-0-0_,1-0-2-0"
                                                   : "-func15 1,1,2,1");
    return lines;
}

// What a run left behind that a faulted run ending with 0 must have too.
struct Result {
    std::string registry;
    std::map<std::string, std::string> files;
    std::string firmware;
    std::vector<std::string> effects;  // programs started, services, wipes, rstcli commands
    bool operator==(const Result&) const = default;
};

struct SweepRun {
    int exitCode = -1;
    Result result;
    sim::Verdict verdict;
    std::string journal;
    std::string log;
    std::vector<sim::Core::FaultableCall> calls;
    std::string problem;  // what went wrong beyond the judge ("" none)
};

Result ResultOf(Scenario& s, const sim::MachineState& before) {
    sim::Core& core = s.Machine().GetCore();
    const sim::MachineState after = sim::CaptureState(core);
    Result result;
    for (const auto& [path, key] : after.registry) {
        result.registry += key.path + "\n";
        for (const auto& [name, value] : key.values) {
            result.registry += "  " + value.name + " " + std::to_string(value.type) + " ";
            for (unsigned char c : value.bytes) result.registry += std::to_string(c) + ",";
            result.registry += "\n";
        }
    }
    result.files = after.files;
    result.firmware = after.firmwareMode;
    for (std::size_t i = before.journalSize; i < core.journal.size(); ++i) {
        const sim::JournalEntry& e = core.journal[i];
        const bool own = e.by.empty();
        if ((e.kind == "process.start" && own) || e.kind == "service.stop" ||
            e.kind == "process.terminate" || e.kind == "disk.wipe" || e.kind == "rstcli.call" ||
            e.kind == "system.restart") {
            result.effects.push_back(e.kind + " " + e.detail);
        }
    }
    return result;
}

// One run of a line on a machine, with faults added before it (none for the clean run).
struct AddedFault {
    std::string call;
    std::string argument;
    std::uint64_t occurrence;
};

SweepRun RunOnce(const SweepMachine& machine, const std::string& line,
                 const std::vector<AddedFault>& faults = {}) {
    Scenario s = Scenario::Of(machine.example, machine.patch);
    sim::Core& core = s.Machine().GetCore();
    for (const AddedFault& fault : faults)
        core.AddFault(fault.call, fault.argument, fault.occurrence);
    const sim::MachineState before = sim::CaptureState(core);
    SweepRun run;
    try {
        run.exitCode = s.Run(line);
    } catch (const std::exception& e) {
        run.problem = std::string("the run did not end: ") + e.what();
    }
    run.result = ResultOf(s, before);
    run.verdict = sim::JudgeRun(core, before, std::stoi(line.substr(5)), run.exitCode);
    run.journal = s.JournalText();
    run.log = s.File("C:\\VOLKIT\\volkit.log").value_or("");
    run.calls = core.FaultableCalls();
    for (const char* loud : {"CRASH", "TIME.LIMIT", "PROCESS.WAIT-FOREVER", "SHELL.HANG"}) {
        if (!s.Journal(loud).empty()) run.problem += std::string(" journal holds ") + loud;
    }
    return run;
}

// Why a run's end is not allowed ("" when it is).
std::string Disallowed(const SweepRun& run, const SweepRun* clean) {
    if (!run.problem.empty()) return run.problem;
    if (!run.verdict.allowed) {
        std::string why;
        for (const std::string& problem : run.verdict.problems)
            why += (why.empty() ? "" : "; ") + problem;
        return why;
    }
    if (clean != nullptr && run.exitCode == 0 && !(run.result == clean->result)) {
        return "exit code 0, yet the run did not do all that the clean run did";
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

bool IsRegistryCall(const std::string& name) {
    return text::StartsWith(name, "Reg");
}

TEST(FaultSweep, EveryEffectOfEveryChangingOperationFailingLeavesAnAllowedState) {
    std::map<int, Tally> byOperation;  // by operation number
    Tally second;                      // the second-fault pass of operations 1 to 3
    int secondAttention = 0;           // of which the firmware stayed without a driver it needs
    std::string runs;                  // what each run ended in
    const std::vector<SweepMachine> machines = Machines();
    for (const SweepMachine& machine : machines) {
        for (const std::string& line : CommandLines(machine.example)) {
            const int operation = std::stoi(line.substr(5));
            Tally& tally = byOperation[operation];
            const SweepRun clean = RunOnce(machine, line);
            const std::string where = std::string(machine.name) + " " + line;
            ASSERT_GE(clean.exitCode, 0) << where << ": " << clean.problem << "\n" << clean.journal;
            ASSERT_LE(clean.exitCode, 2) << where;
            const std::string cleanWhy = Disallowed(clean, nullptr);
            EXPECT_EQ(cleanWhy, "") << where << ": clean run\n" << clean.journal;
            ++tally.cleanRuns;
            ++tally.cleanEnded[clean.exitCode];
            if (!cleanWhy.empty()) ++tally.notAllowed;
            runs += where + ": clean run, exit " + std::to_string(clean.exitCode) + "\n";

            const bool controllerMode = operation >= 1 && operation <= 3;
            std::map<std::string, std::uint64_t> seen;
            bool switched = false;  // the clean run's SetPchMode has come
            for (const sim::Core::FaultableCall& call : clean.calls) {
                const std::uint64_t occurrence = ++seen[call.name];
                if (call.name == "SetPchMode") switched = true;
                if (text::ContainsNoCase(call.argument, "volkit.log")) continue;
                const auto judge = [&](const SweepRun& run, Tally& into, const std::string& what) {
                    ++into.faultRuns;
                    const std::string why = Disallowed(run, &clean);
                    if (why.empty()) {
                        ++into.faultEnded[run.exitCode];
                    } else {
                        ++into.notAllowed;
                        ADD_FAILURE() << where << " with " << what << ": " << why << "\n"
                                      << run.journal;
                    }
                    runs += "  " + what + ": " +
                            (why.empty() ? "exit " + std::to_string(run.exitCode)
                                         : "NOT ALLOWED: " + why) +
                            "\n";
                };
                const std::string what = call.name + " #" + std::to_string(occurrence) + " (" +
                                         call.argument + ") failing";
                judge(RunOnce(machine, line, {{call.name, "", occurrence}}), tally, what);

                // A driver fault after the switch, and the previous mode not selected again.
                if (!controllerMode || !switched || !IsRegistryCall(call.name)) continue;
                const AddedFault restoreFails = {"SetPchMode", "", 2};
                judge(RunOnce(machine, line, {{call.name, "", occurrence}, restoreFails}), second,
                      what + ", the restore failing");
                const SweepRun forGood =
                    RunOnce(machine, line, {{call.name, call.argument, 0}, restoreFails});
                const std::string forGoodWhat =
                    call.name + " (" + call.argument + ") failing for good, the restore failing";
                // The one end no program can avoid: the firmware keeps the new mode and a driver
                // value it starts with cannot be written (or, where a key cannot be opened, cannot
                // be shown to be in place). Counted apart; the log must say so plainly.
                if (forGood.log.find("ATTENTION: the firmware starts in") == std::string::npos) {
                    judge(forGood, second, forGoodWhat);
                    continue;
                }
                ++secondAttention;
                EXPECT_TRUE(forGood.problem.empty()) << where << ": " << forGood.problem;
                EXPECT_EQ(forGood.exitCode, 1) << where;
                EXPECT_NE(forGood.log.find("Before Windows starts again, select "),
                          std::string::npos)
                    << where << "\n"
                    << forGood.log;
                EXPECT_NE(forGood.log.find(" in the firmware setup."), std::string::npos)
                    << where << "\n"
                    << forGood.log;
                runs += "  " + forGoodWhat + ": exit " + std::to_string(forGood.exitCode) +
                        ", the firmware left in the new mode, said in the log\n";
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
        all.cleanRuns + all.faultRuns, machines.size(), all.cleanRuns, all.faultRuns,
        all.notAllowed);
    std::printf(
        "second-fault pass (operations 1 to 3, a driver fault and the restore of the previous "
        "mode failing): %d runs judged, ended 0 / 1 / 2: %d / %d / %d, not allowed: %d; and %d "
        "runs apart, where the firmware kept the new mode with a driver value it needs failing for "
        "good, each ending with exit 1 and saying so in the log\n",
        second.faultRuns, second.faultEnded[0], second.faultEnded[1], second.faultEnded[2],
        second.notAllowed, secondAttention);
    EXPECT_EQ(all.notAllowed, 0);
    EXPECT_EQ(second.notAllowed, 0);
    EXPECT_GT(secondAttention, 0) << "the second pass met no driver value that fails for good";
}

}  // namespace
