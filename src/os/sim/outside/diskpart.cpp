// diskpart on the simulated PC ("diskpart /s script", also from a batch file or "cmd /c", with ">"
// redirection). What it prints and how long it takes comes from "programs"/"diskpart"
// (examples/README.md): "list disk" prints the listing after the banner, "sel disk N" selects a
// drive of "drives" or a disk the listing shows, and "clean" of the selected drive is journaled as
// "disk.wipe" when diskpart ends. Any other command is refused and ends the script with exit
// code 1. Each command is journaled as "diskpart.command".
#include <algorithm>
#include <string>
#include <vector>

#include "common/text.h"
#include "os/sim/core.h"
#include "os/sim/models.h"
#include "os/sim/outside/cmd.h"

namespace sim {

namespace {

// Whether the machine has physical drive number.
bool HasDrive(const Core& machine, int number) {
    const std::vector<DriveRecord>& drives = machine.Described().drives;
    return std::any_of(drives.begin(), drives.end(),
                       [number](const DriveRecord& d) { return d.number == number; });
}

// ---------------------------------------------------------------------------------------------
// diskpart, driven by a script: "diskpart /s <script>".
struct DiskpartState {
    int runs = 0;
};

const char* const kDiskpartBanner =
    "\r\nMicrosoft DiskPart version 6.1.7601\r\n"
    "Copyright (C) 1999-2008 Microsoft Corporation.\r\n"
    "On computer: SIMULATED-PC\r\n\r\n";

// Whether a "list disk" table shows disk N: a row "Disk N" (a selected disk's row begins with "*").
bool ListsDisk(const std::string& listing, int number) {
    std::size_t begin = 0;
    while (begin < listing.size()) {
        std::size_t end = listing.find('\n', begin);
        if (end == std::string::npos) end = listing.size();
        std::string row = commandline::Trim(listing.substr(begin, end - begin));
        begin = end + 1;
        if (!row.empty() && row[0] == '*') row = commandline::Trim(row.substr(1));
        if (row.size() < 6 || !text::EqualsNoCase(row.substr(0, 5), "disk ")) continue;
        std::size_t p = 5;
        while (p < row.size() && row[p] == ' ') ++p;
        std::size_t q = p;
        while (q < row.size() && q - p < 4 && text::IsDigit(static_cast<unsigned char>(row[q])))
            ++q;
        if (q > p && (q == row.size() || row[q] == ' ') &&
            std::stoi(row.substr(p, q - p)) == number)
            return true;
    }
    return false;
}

ProgramResult RunDiskpart(ProgramCall& call) {
    Core& machine = call.machine;
    const DiskpartRecord config = machine.Described().diskpart.value_or(DiskpartRecord{});
    DiskpartState& state = machine.State<DiskpartState>();
    ++state.runs;

    ProgramResult result;
    result.durationMs = config.durationMs;
    // "banner": what each run prints first ("" when a captured listing holds the whole output).
    result.output = config.banner.value_or(kDiskpartBanner);
    const std::string listing =
        config.listingFile ? machine.MachineFile(*config.listingFile) : config.listingText;

    std::string scriptName;
    for (std::size_t i = 0; i + 1 < call.arguments.size(); ++i) {
        if (text::EqualsNoCase(call.arguments[i], "/s")) scriptName = call.arguments[i + 1];
    }
    const bool absolute =
        scriptName.find(':') != std::string::npos || (!scriptName.empty() && scriptName[0] == '\\');
    const std::string scriptPath =
        absolute ? scriptName : text::JoinPath(call.currentDirectory, scriptName);
    std::string script;
    if (scriptName.empty() || !machine.ReadFile(scriptPath, &script)) {
        result.output += "The script file \"" + scriptName + "\" could not be found.\r\n";
        result.exitCode = 1;
        return result;
    }

    // The first runs may print no disk table at all, as a busy Virtual Disk Service does.
    const bool failing = static_cast<std::uint64_t>(state.runs) <= config.failFirstRuns;
    int selected = -1;
    std::vector<int> cleaned;  // wiped when diskpart ends
    std::size_t begin = 0;
    // diskpart stops at the first command that fails; what it did before that stands.
    while (begin < script.size()) {
        std::size_t end = script.find('\n', begin);
        if (end == std::string::npos) end = script.size();
        const std::string line = text::Lower(commandline::Trim(script.substr(begin, end - begin)));
        begin = end + 1;
        if (line.empty() || line[0] == '#' || line.rfind("rem", 0) == 0) continue;
        const std::vector<std::string> words = [&line] {
            std::vector<std::string> out;
            std::size_t p = 0;
            while (p < line.size()) {
                while (p < line.size() && line[p] == ' ') ++p;
                const std::size_t q = line.find(' ', p);
                if (p < line.size()) out.push_back(line.substr(p, q - p));
                p = q == std::string::npos ? line.size() : q;
            }
            return out;
        }();
        if (failing) {
            result.output += "Virtual Disk Service error:\r\nThe service failed to initialize.\r\n";
            result.exitCode = 1;
            break;
        }
        if (words.size() == 2 && words[0] == "list" && words[1] == "disk") {
            // The listing: a text file of the machine folder, or the text itself.
            result.output += listing;
            machine.Record("diskpart.command", line);
        } else if (words.size() == 3 && (words[0] == "sel" || words[0] == "select") &&
                   words[1] == "disk") {
            const std::string& n = words[2];
            const bool digits =
                !n.empty() && n.size() <= 3 && std::all_of(n.begin(), n.end(), [](char c) {
                    return text::IsDigit(static_cast<unsigned char>(c));
                });
            // diskpart selects a disk it knows: a drive of the machine, or a disk its listing
            // shows.
            const int number = std::stoi(digits ? n : "0");
            if (!digits || (!HasDrive(machine, number) && !ListsDisk(listing, number))) {
                result.output += "\r\nThe disk you specified is not valid.\r\n";
                result.exitCode = 1;
                machine.Record("diskpart.command", line + " (refused)");
                break;
            }
            selected = number;
            result.output += "\r\nDisk " + n + " is now the selected disk.\r\n";
            machine.Record("diskpart.command", line);
        } else if (words.size() == 1 && words[0] == "clean") {
            if (selected < 0) {
                result.output += "\r\nThere is no disk selected.\r\n";
                result.exitCode = 1;
                machine.Record("diskpart.command", line + " (refused)");
                break;
            }
            cleaned.push_back(selected);
            result.output += "\r\nDiskPart succeeded in cleaning the disk.\r\n";
            machine.Record("diskpart.command", line);
        } else {
            result.output += "\r\nThe arguments specified for this command are not valid.\r\n";
            result.exitCode = 1;
            machine.Record("diskpart.command", line + " (refused)");
            break;
        }
    }
    if (!cleaned.empty()) {
        result.atEnd = [&machine, cleaned] {
            for (int disk : cleaned) machine.Record("disk.wipe", "disk " + std::to_string(disk));
        };
    }
    return result;
}

}  // namespace

void RegisterDiskpartModels(ModelRegistry& models) {
    models.AddProgram("diskpart", RunDiskpart, /*systemProgram=*/true);
}

}  // namespace sim
