#include <string>
#include <vector>

#include "common/refusal.h"
#include "common/text.h"
#include "irst/raid.h"
#include "irst/rstcli_command.h"
#include "run/rst_tables.h"

namespace irst {

namespace {

// The end of the run of digits that begins at start (start itself when there is none).
std::size_t DigitRunEnd(std::string_view text, std::size_t start) {
    std::size_t end = start;
    while (end < text.size() && text::IsDigit(static_cast<unsigned char>(text[end]))) ++end;
    return end;
}

// A disk id in one of the 0-a-b-c places: the port stands in the place that the form names.
std::string PortInPlace(std::string_view port, int form) {
    std::string id = "0-0-0-0";
    const std::size_t place = static_cast<std::size_t>(form) * 2;
    id.replace(place, 1, port);
    return id;
}

// A disk id as rstcli takes it: runs of digits joined by single "-" (0-1-0-0), or a port number
// alone. Anything else (an option such as "-D", a stray word, an empty id) is refused: it would
// reach an elevated rstcli as something other than the disk meant.
std::string_view RequireDiskId(std::string_view id, const char* which) {
    if (id.empty()) throw Refusal(std::string("the argument names no ") + which + " disk");
    bool wellFormed = id.front() != '-' && id.back() != '-';
    for (std::size_t i = 0; wellFormed && i < id.size(); ++i) {
        if (text::IsDigit(static_cast<unsigned char>(id[i]))) continue;
        wellFormed = id[i] == '-' && id[i - 1] != '-';
    }
    if (!wellFormed) {
        throw Refusal(std::string("the ") + which + " disk id \"" + std::string(id) +
                      "\" is not a disk id (digits joined by \"-\", or a port number)");
    }
    return id;
}

// A port number: a run of digits, not empty.
std::string_view RequirePort(std::string_view port, const char* which) {
    if (port.empty()) throw Refusal(std::string("the argument names no ") + which + " port");
    for (char c : port) {
        if (!text::IsDigit(static_cast<unsigned char>(c))) {
            throw Refusal(std::string("the ") + which + " port \"" + std::string(port) +
                          "\" is not a number");
        }
    }
    return port;
}

// The disk token for a port and its form text: release 15.2 places the port by its form (1, 2
// or 3, anything else is refused); every other release puts it in the first place.
std::string PortToken(int release, std::string_view port, std::string_view formText,
                      const char* which) {
    RequirePort(port, which);
    if (releases::DiskNamingOf(release) != releases::DiskNaming::PortForm) {
        return PortInPlace(port, 1);
    }
    const int form = FormNumber(formText);
    if (form < 1 || form > 3) {
        throw Refusal(std::string("the ") + which + " disk's port form \"" + std::string(formText) +
                      "\" is not 1, 2 or 3");
    }
    return PortInPlace(port, form);
}

// The whole identifiers of a full-id release's argument: the first disk before "_", then the
// further ids (RAID 0) or the second id up to the first "," (RAID 1).
std::vector<std::string> FullIdDisks(int raidLevel, std::string_view argument) {
    const std::size_t underscore = argument.find('_');
    if (underscore == std::string_view::npos) {
        throw Refusal("the argument has no \"_\" after the first disk id");
    }
    std::vector<std::string> disks{
        std::string(RequireDiskId(argument.substr(0, underscore), "first"))};
    // "_" is followed by one character of its own, then the further ids separated by ",".
    if (underscore + 1 >= argument.size()) {
        throw Refusal("the argument ends at the \"_\" after the first disk id");
    }
    const std::string_view rest = argument.substr(underscore + 2);
    if (raidLevel == 0) {
        // No further disk at all, or ids separated by ",".
        for (std::size_t start = 0; !rest.empty();) {
            const std::size_t comma = rest.find(',', start);
            const std::size_t end = comma == std::string_view::npos ? rest.size() : comma;
            disks.emplace_back(RequireDiskId(rest.substr(start, end - start), "further"));
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
    } else {
        // The second disk runs up to the first ",".
        disks.emplace_back(RequireDiskId(rest.substr(0, rest.find(',')), "second"));
    }
    return disks;
}

// The disk ids of a port argument: port, separator, form; then further port and form pairs
// (RAID 0), or the second port up to the first "," and, after it, that disk's own form (RAID 1).
std::vector<std::string> PortDisks(int raidLevel, int release, std::string_view argument) {
    const std::size_t portEnd = DigitRunEnd(argument, 0);
    if (portEnd >= argument.size()) {
        throw Refusal("the argument ends after the first port, before its port form");
    }
    const std::size_t formEnd = DigitRunEnd(argument, portEnd + 1);
    std::vector<std::string> disks{PortToken(release, argument.substr(0, portEnd),
                                             argument.substr(portEnd + 1, formEnd - portEnd - 1),
                                             "first")};

    std::size_t start = formEnd + 1;
    if (raidLevel == 0) {
        while (start <= argument.size()) {
            const std::size_t end = DigitRunEnd(argument, start);
            if (end >= argument.size()) {
                throw Refusal("a further disk at position " + std::to_string(start) +
                              " has no port form");
            }
            const std::size_t furtherFormEnd = DigitRunEnd(argument, end + 1);
            disks.push_back(PortToken(release, argument.substr(start, end - start),
                                      argument.substr(end + 1, furtherFormEnd - end - 1),
                                      "further"));
            start = furtherFormEnd + 1;
        }
        return disks;
    }
    if (start > argument.size()) throw Refusal("the argument names no second disk");
    const std::string_view rest = argument.substr(start);
    const std::size_t comma = rest.find(',');
    const std::string_view port = RequirePort(rest.substr(0, comma), "second");
    // "PORT,FORM,PORT2,FORM2": on 15.2 the second disk's own form places its port; without it,
    // the second port takes the second place.
    const std::string_view form2 =
        comma == std::string_view::npos
            ? std::string_view()
            : rest.substr(comma + 1, DigitRunEnd(rest, comma + 1) - comma - 1);
    if (releases::DiskNamingOf(release) == releases::DiskNaming::PortForm) {
        disks.push_back(form2.empty() ? PortInPlace(port, 2)
                                      : PortToken(release, port, form2, "second"));
    } else {
        disks.push_back(PortInPlace(port, 1));
    }
    return disks;
}

}  // namespace

RaidCreate PlanRaidCreate(int raidLevel, int release, std::string_view argument) {
    if (raidLevel != 0 && raidLevel != 1) {
        throw Refusal("RAID level " + std::to_string(raidLevel) + " is not 0 or 1");
    }
    if (argument.size() > kRaidArgumentLimit) {
        throw Refusal("the argument \"" + std::string(argument) + "\" is longer than " +
                      std::to_string(kRaidArgumentLimit) + " characters");
    }
    RequireCommandSafe(argument, "the argument");
    const bool fullId = run::IsFullIdRelease(release);
    RaidCreate plan;
    plan.disks =
        fullId ? FullIdDisks(raidLevel, argument) : PortDisks(raidLevel, release, argument);
    plan.command = raidLevel == 0 ? " -C -l 0 -E " : " -C -l 1 -E ";
    plan.command += plan.disks.front();
    plan.command += " -n ";
    plan.command += kNewVolumeName;
    plan.command += ' ';
    // The further disks follow the name: each with a blank after it for a RAID 0 of ports, one
    // blank between them otherwise.
    for (std::size_t i = 1; i < plan.disks.size(); ++i) {
        if (!fullId && raidLevel == 0) {
            plan.command += plan.disks[i] + ' ';
        } else {
            plan.command += (i > 1 ? " " : "") + plan.disks[i];
        }
    }
    return plan;
}

std::string BuildRaidCreateCommand(int raidLevel, int release, std::string_view argument) {
    return PlanRaidCreate(raidLevel, release, argument).command;
}

}  // namespace irst
