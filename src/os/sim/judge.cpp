/*
 * Decides whether a simulated run left an acceptable machine. CaptureState takes a snapshot of the
 * registry, the files under the root (logs left out), the firmware mode, the journal length and
 * the live process ids. JudgeRun compares the machine against that snapshot: the run's journal
 * entries are those past the saved length, and its programs are processes with new ids and a
 * command line. From the differences it sets the changed flag and checks the exit code. It asks
 * JudgeBoot, before and after, whether Windows would start in the firmware's mode and flags torn
 * files. On exit code 0 it has JudgeDone check the operation's own effects.
 */
#include "os/sim/judge.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "common/irst_releases.h"
#include "common/storage_drivers.h"
#include "common/text.h"
#include "common/windows_releases.h"
#include "os/sim/models.h"
#include "os/sim/parts.h"

namespace fs = std::filesystem;

namespace sim {

namespace {

using Registry = std::map<std::string, RegKey>;

// Log files are left out of snapshots, so writing the log alone never counts as a change of the
// files. The match is case-insensitive and by file name only, in any folder.
bool IsLog(const fs::path& path) {
    const std::string name = text::Lower(path.filename().string());
    return name == "volkit.log" || name == "volkit.log.old";
}

// Maps each path relative to root to the file's bytes, or to "<folder>" for a directory, so two
// snapshots compare with plain map equality. Entries that are neither folders nor regular files,
// and log files, are skipped. The first iteration error ends the walk and keeps what was read so
// far.
std::map<std::string, std::string> FilesUnder(const std::string& root) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::string relative = fs::relative(it->path(), root, ec).string();
        if (it->is_directory(ec)) {
            files[relative] = "<folder>";
            continue;
        }
        if (!it->is_regular_file(ec) || IsLog(it->path())) continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        files[relative] = content.str();
    }
    return files;
}

// Keys are looked up by their UpperText form, the same form the map is searched by everywhere
// here; null when absent.
const RegKey* FindKey(const Registry& registry, const std::string& storedPath) {
    auto it = registry.find(UpperText(storedPath));
    return it == registry.end() ? nullptr : &it->second;
}

const RegValue* FindValue(const Registry& registry, const std::string& storedPath,
                          const std::string& name) {
    const RegKey* key = FindKey(registry, storedPath);
    if (key == nullptr) return nullptr;
    // Value names are matched by their UpperText form as well.
    auto it = key->values.find(UpperText(name));
    return it == key->values.end() ? nullptr : &it->second;
}

// Only a value of exactly four bytes counts, read little-endian: bytes 01 02 00 00 give 0x201
// (513). Any other size, or a missing value, gives nullopt, which never equals a wanted start
// value.
std::optional<std::uint32_t> Dword(const RegValue* value) {
    if (value == nullptr || value->bytes.size() != 4) return std::nullopt;
    std::uint32_t n = 0;
    for (int i = 3; i >= 0; --i)
        n = (n << 8) | static_cast<unsigned char>(value->bytes[static_cast<std::size_t>(i)]);
    return n;
}

// Cuts the bytes at the first NUL, so stored "abc\0\0" gives "abc"; a missing value gives an empty
// text.
std::string Text(const RegValue* value) {
    if (value == nullptr) return "";
    std::string s = value->bytes;
    const std::size_t nul = s.find('\0');
    return nul == std::string::npos ? s : s.substr(0, nul);
}

// Appends the driver name to kServicesKeyPath under HKLM to form the driver's service key path.
std::string ServiceKey(const char* driver) {
    return std::string("HKLM\\") + drivers::kServicesKeyPath + driver;
}

// Any text other than the three mode names gives nullopt, which JudgeBoot reports as an unknown
// mode.
std::optional<drivers::SataMode> ModeOf(const std::string& name) {
    if (name == "IDE") return drivers::SataMode::Ide;
    if (name == "AHCI") return drivers::SataMode::Ahci;
    if (name == "RAID") return drivers::SataMode::Raid;
    return std::nullopt;
}

// Whether the driver values of a mode's table stand where their keys exist (and, on Windows 8.1
// and 10, no StartOverride key is left); onlyBoot limits it to the values Windows starts with.
// "" when they do, else what is not in place.
std::string MissingValues(const Registry& registry, const drivers::ModeDrivers& table,
                          bool onlyBoot) {
    // A value is in place when at least one of its existing keys holds the wanted Start; absent
    // keys are skipped. With keys A and B where only B exists, B's Start alone decides.
    for (const drivers::StartValue& value : table.values) {
        if (onlyBoot && !value.bootDriver) continue;
        bool anyKey = false;
        bool inPlace = false;
        for (const char* driver : value.keys) {
            if (FindKey(registry, ServiceKey(driver)) == nullptr) continue;
            anyKey = true;
            inPlace = inPlace || Dword(FindValue(registry, ServiceKey(driver), "Start")) ==
                                     std::optional<std::uint32_t>(value.start);
        }
        // No key of the value exists. That fails only for a boot driver in a table that requires
        // its key; otherwise the value is passed over.
        if (!anyKey) {
            if (value.bootDriver && table.bootKeyRequired)
                return drivers::KeysText(value) + " is not installed";
            continue;
        }
        // Keys exist but none holds the wanted Start. The first such value ends the check and
        // names the mismatch.
        if (!inPlace) {
            return drivers::KeysText(value) + " Start is not " + text::Decimal(value.start);
        }
    }
    // StartOverride subkeys listed in overridesDeleted must be gone; any one left fails even when
    // every Start value is right.
    for (const char* driver : table.overridesDeleted) {
        const std::string key = ServiceKey(driver) + "\\StartOverride";
        if (FindKey(registry, key) != nullptr)
            return std::string(driver) + "\\StartOverride is left";
    }
    return "";
}

// The driver Windows starts its disk with in a mode whose values are in place, for the verdict.
std::string StartingDriver(const Registry& registry, const drivers::ModeDrivers& table,
                           drivers::SataMode mode) {
    // Returns the first boot driver, in table order, whose Start is 0 on an existing key. When
    // none qualifies it falls back to a generic description by mode. It is only called after
    // MissingValues found the boot values in place.
    for (const drivers::StartValue& value : table.values) {
        if (!value.bootDriver || value.start != 0) continue;
        for (const char* driver : value.keys) {
            if (FindKey(registry, ServiceKey(driver)) != nullptr &&
                Dword(FindValue(registry, ServiceKey(driver), "Start")) ==
                    std::optional<std::uint32_t>(0)) {
                return driver;
            }
        }
    }
    if (mode == drivers::SataMode::Ide) return "Windows' own IDE drivers";
    return mode == drivers::SataMode::Raid ? "its RAID driver" : "its AHCI driver";
}

// A recognised IRST release recorded by its installer, in either registry view.
bool IrstInstalled(const Registry& registry) {
    // Both the native and the WOW6432Node key are tried, each with two value names. The first text
    // that IsRecognisedIrstVersion accepts is enough.
    for (const char* key :
         {"HKLM\\SOFTWARE\\Intel\\IRST", "HKLM\\SOFTWARE\\WOW6432Node\\Intel\\IRST"}) {
        for (const char* name : {"LastKitInstalled", "Version"}) {
            if (releases::IsRecognisedIrstVersion(Text(FindValue(registry, key, name))))
                return true;
        }
    }
    return false;
}

// The native SOFTWARE branch wins; WOW6432Node is read only when the value is absent there, even
// if both hold one.
const RegValue* ValueInEitherView(const Registry& registry, const std::string& softwarePath,
                                  const std::string& name) {
    const RegValue* value = FindValue(registry, "HKLM\\SOFTWARE\\" + softwarePath, name);
    if (value != nullptr) return value;
    return FindValue(registry, "HKLM\\SOFTWARE\\WOW6432Node\\" + softwarePath, name);
}

// A tail longer than the value gives false before substr could be called with an out-of-range
// position.
bool EndsWithNoCase(const std::string& value, const std::string& tail) {
    return value.size() >= tail.size() &&
           text::EqualsNoCase(std::string_view(value).substr(value.size() - tail.size()), tail);
}

// The entries point into core.journal, a vector, so appending to the journal while a RunFacts is
// in use would leave them dangling.
struct RunFacts {
    std::vector<const JournalEntry*> entries;  // the run's journal
    std::vector<const ProcessRecord*> started;
};

bool IsRstcli(const ProcessRecord& p) {
    return text::EqualsNoCase(p.exeName, "rstcli.exe");
}

// An rstcli run that only reads: the information report ("-I").
bool IsInformationRun(const std::string& commandLine) {
    // Matches whole whitespace-separated words in any case: "rstcli -i" and "rstcli --information"
    // are reports, "rstcli -Info" is not.
    std::istringstream words(commandLine);
    std::string word;
    while (words >> word) {
        if (text::EqualsNoCase(word, "-I") || text::EqualsNoCase(word, "--information"))
            return true;
    }
    return false;
}

bool IsBatch(const std::string& commandLine) {
    // Trailing spaces and quotes are dropped first, so "\"C:\\x\\go.bat\" " still ends in .bat. A
    // line whose UpperText starts with "CMD " also counts.
    std::string line = commandLine;
    while (!line.empty() && (line.back() == ' ' || line.back() == '"')) line.pop_back();
    return EndsWithNoCase(line, ".bat") || EndsWithNoCase(line, ".cmd") ||
           text::StartsWith(UpperText(line), "CMD ");
}

// Programs VOLKIT started that change the PC by running at all (an uninstaller, the installer,
// an rstcli command other than the information report). A batch file's effects are judged by
// what its programs did (a wipe, an rstcli command).
std::vector<std::string> ChangingStarts(const RunFacts& run) {
    std::vector<std::string> out;
    for (const ProcessRecord* p : run.started) {
        if (IsBatch(p->commandLine)) continue;
        if (IsRstcli(*p) && IsInformationRun(p->commandLine)) continue;
        out.push_back(p->commandLine);
    }
    // Calls journaled with a non-empty by were made on behalf of an outside program, not by a
    // started process, so they are taken from the journal. Their detail is tested as a command
    // line.
    for (const JournalEntry* e : run.entries) {
        if (e->kind == "rstcli.call" && !e->by.empty() && !IsInformationRun(e->detail)) {
            out.push_back("rstcli " + e->detail);
        }
    }
    return out;
}

std::vector<std::string> Effects(const RunFacts& run, const char* kind) {
    std::vector<std::string> out;
    for (const JournalEntry* e : run.entries)
        if (e->kind == kind) out.push_back(e->detail);
    return out;
}

// Problems accumulate, so one verdict can list several; any one of them forbids the state.
void Require(Verdict& verdict, bool holds, const std::string& problem) {
    if (holds) return;
    verdict.allowed = false;
    verdict.problems.push_back(problem);
}

// Exit code 0: everything the operation does happened.
void JudgeDone(Core& core, const MachineState& before, const RunFacts& run, int operation,
               Verdict& verdict) {
    const Registry& registry = core.registry;
    const std::uint8_t release = WindowsReleaseCode(core);
    // Every failed check here is reported with the prefix "exit code 0, yet".
    const auto exit0 = [&](bool holds, const std::string& what) {
        Require(verdict, holds, "exit code 0, yet " + what);
    };
    switch (operation) {
        case 1:
        case 2:
        case 3: {
            // Operations 1 to 3 map to a SATA mode by operation minus one. The firmware must have
            // saved (a pch.saved entry) and must now start in that mode. Every driver value of the
            // mode, boot or not, must be in place.
            const drivers::SataMode mode = static_cast<drivers::SataMode>(operation - 1);
            const std::string name = drivers::SataModeName(mode);
            exit0(!Effects(run, "pch.saved").empty() && FirmwareMode(core) == name,
                  "the firmware does not start in " + name + " mode");
            const drivers::ModeDrivers* table =
                drivers::DriversFor(releases::DriverSettingsOf(release), mode);
            exit0(table != nullptr, "the release has no driver settings");
            if (table != nullptr) {
                const std::string missing = MissingValues(registry, *table, false);
                exit0(missing.empty(),
                      "the driver values of " + name + " are not all in place: " + missing);
            }
            break;
        }
        case 5: {
            // Operation 5 passes in two ways: an msiexec /x was started and the version record was
            // written in the registry, or nothing recognised was installed before the run and no
            // uninstaller started.
            const bool uninstalling =
                std::any_of(run.started.begin(), run.started.end(), [](const ProcessRecord* p) {
                    return text::ContainsNoCase(p->commandLine, "msiexec") &&
                           text::ContainsNoCase(p->commandLine, "/x");
                });
            const bool recordWritten =
                std::any_of(run.entries.begin(), run.entries.end(), [](const JournalEntry* e) {
                    return e->kind == "registry.set" &&
                           text::ContainsNoCase(e->detail, "MORVANTE\\IRST_VER version");
                });
            exit0((uninstalling && recordWritten) ||
                      (!IrstInstalled(before.registry) && !uninstalling),
                  "no uninstaller started with the release recorded, and a release is installed");
            break;
        }
        // Operation 6 needs only a started process whose command line names the installer file.
        case 6:
            exit0(std::any_of(run.started.begin(), run.started.end(),
                              [](const ProcessRecord* p) {
                                  return text::ContainsNoCase(p->commandLine, "setuprst157.exe");
                              }),
                  "the installer was not started");
            break;
        case 7:
        case 8: {
            // The autostart value is read under RunOnce or Run depending on the release, with
            // trailing quotes stripped. Operation 7 wants it to end in the tray program's path;
            // operation 8 wants the program directory followed by "\\0".
            const std::string key = std::string("Microsoft\\Windows\\CurrentVersion\\") +
                                    (releases::FollowUpRunsOnce(release) ? "RunOnce" : "Run");
            std::string tidal = Text(ValueInEitherView(registry, key, "TIDAL"));
            while (!tidal.empty() && tidal.back() == '"') tidal.pop_back();
            const std::string wanted =
                core.ProgramDirectory() + (operation == 7 ? "\\tidalpretray.exe" : "\\0");
            exit0(EndsWithNoCase(tidal, wanted),
                  "TIDAL under " + key + " is \"" + tidal + "\", not " + wanted);
            // On releases that place a startup command file, operation 7 needs the file in the
            // Startup folder and operation 8 needs it absent.
            if (releases::PlacesStartupCommandFile(release)) {
                std::string startup;
                core.Os().files.SpecialFolder(os::kCsidlStartup, &startup);
                const bool copied = core.FileExists(startup + "\\marlinex.scf");
                exit0(copied == (operation == 7), std::string("marlinex.scf is ") +
                                                      (copied ? "" : "not ") +
                                                      "in the Startup folder");
            }
            break;
        }
        case 9:
        case 10:
        case 11:
        case 12:
        case 13:
        case 14:
        case 15: {
            // Every rstcli command the run awaited succeeded (its last awaited run ended with
            // exit code 0), and at least one command was started.
            std::map<std::string, const ProcessRecord*> lastAwaited;
            bool anyCommand = false;
            for (const ProcessRecord* p : run.started) {
                if (!IsRstcli(*p) || IsInformationRun(p->commandLine)) continue;
                anyCommand = true;
                // Keyed by command line, so of repeated runs of one command only the awaited one
                // met last is checked. Commands never awaited only count toward anyCommand.
                if (p->awaited) lastAwaited[p->commandLine] = p;
            }
            exit0(anyCommand, "no rstcli command was started");
            for (const auto& [line, p] : lastAwaited) {
                // A command still running at the current virtual time fails even if its exitCode
                // field is 0.
                exit0(!p->Running(core.Now()) && p->exitCode == 0,
                      "the rstcli command " + line + " did not succeed");
            }
            // Operation 10 also needs a disk.wipe entry in the run.
            if (operation == 10) exit0(!Effects(run, "disk.wipe").empty(), "no disk was wiped");
            break;
        }
        // Operation 0 is not checked here. Every other number, including 4 and -1, must leave
        // changed false.
        default:
            // The scan writes its report and its work files; a line without an operation changes
            // nothing.
            if (operation != 0)
                exit0(!verdict.changed, "a line without an operation changed the PC");
            break;
    }
}

}  // namespace

// Feeds the described version record to ClassifyWindowsRelease with two callbacks. One tells
// whether the Windows folder's SysWOW64 resolves to a host directory. The other gives the
// CurrentVersion and ProductName texts from the NT CurrentVersion key in the view chosen by is64.
// An unrecognised release gives 0.
std::uint8_t WindowsReleaseCode(Core& core) {
    const os::VersionRecord version = DescribedVersion(core);
    releases::VersionFacts facts;
    facts.platformId = version.platformId;
    facts.majorVersion = version.majorVersion;
    facts.minorVersion = version.minorVersion;
    facts.buildNumber = version.buildNumber;
    facts.productType = version.productType;
    const auto sysWow64 = [&] {
        const auto host = core.Resolve(core.windowsDirectory + "\\SysWOW64");
        std::error_code ec;
        // FindFirstFileA on "SysWow64\*.*" finds "." in any folder that is there.
        return host && fs::is_directory(*host, ec);
    };
    const auto version62 = [&](bool is64) -> std::optional<releases::Version62Texts> {
        const std::string path =
            core.StoredKeyPath("HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion", is64);
        const RegKey* key = FindKey(core.registry, path);
        // A missing key gives nullopt rather than empty texts, so an absent key stays distinct
        // from one with empty values.
        if (key == nullptr) return std::nullopt;
        releases::Version62Texts texts;
        texts.currentVersion = Text(FindValue(core.registry, path, "CurrentVersion"));
        texts.productName = Text(FindValue(core.registry, path, "ProductName"));
        return texts;
    };
    return releases::ClassifyWindowsRelease(facts, sysWow64, version62).value_or(0);
}

// The registry is copied whole and file contents are read from disk now, so later changes to the
// machine do not alter the snapshot.
MachineState CaptureState(Core& core) {
    MachineState state;
    state.registry = core.registry;
    state.files = FilesUnder(core.RootDir());
    state.firmwareMode = FirmwareMode(core);
    state.journalSize = core.journal.size();
    state.timeMs = core.Now();
    for (const auto& [pid, p] : core.processes) state.pids.insert(pid);
    return state;
}

// Example: Starts with detail "storahci", release R and mode "AHCI" reads "Windows starts with
// storahci (R, firmware in AHCI mode)". Unknown falls through to the last line.
std::string BootVerdict::Text() const {
    switch (kind) {
        case Kind::Starts:
            return "Windows starts with " + detail + " (" + release + ", firmware in " + mode +
                   " mode)";
        case Kind::DoesNotStart:
            return "Windows does not start: the firmware is in " + mode + " mode and " + detail +
                   " (" + release + ")";
        case Kind::Unknown:
            break;
    }
    return "whether Windows starts is unknown: " + detail;
}

// Unknown when the mode text is not IDE, AHCI or RAID, or the release has no table for it.
// Otherwise only boot driver values decide, and a missing one makes it DoesNotStart with the
// reason as detail.
BootVerdict JudgeBoot(Core& core, const std::map<std::string, RegKey>& registry,
                      const std::string& mode) {
    BootVerdict verdict;
    verdict.mode = mode;
    const std::uint8_t release = WindowsReleaseCode(core);
    verdict.release = releases::WindowsReleaseName(release);
    const std::optional<drivers::SataMode> sata = ModeOf(mode);
    if (!sata) {
        verdict.detail = "the firmware's mode is not known";
        return verdict;
    }
    const drivers::ModeDrivers* table =
        drivers::DriversFor(releases::DriverSettingsOf(release), *sata);
    if (table == nullptr) {
        verdict.detail = verdict.release + " has no driver table to judge " + mode + " mode by";
        return verdict;
    }
    const std::string missing = MissingValues(registry, *table, true);
    if (!missing.empty()) {
        verdict.kind = BootVerdict::Kind::DoesNotStart;
        verdict.detail = missing;
        return verdict;
    }
    verdict.kind = BootVerdict::Kind::Starts;
    verdict.detail = StartingDriver(registry, *table, *sata);
    return verdict;
}

Verdict JudgeRun(Core& core, const MachineState& before, int operation, int exitCode) {
    Verdict verdict;
    RunFacts run;
    // The run's entries are those appended after the snapshot's journal length. A process counts
    // as started when its pid is new and it has a command line.
    for (std::size_t i = before.journalSize; i < core.journal.size(); ++i)
        run.entries.push_back(&core.journal[i]);
    for (const auto& [pid, p] : core.processes) {
        if (before.pids.count(pid) == 0 && !p.commandLine.empty()) run.started.push_back(&p);
    }

    const std::map<std::string, std::string> files = FilesUnder(core.RootDir());
    const std::string firmware = FirmwareMode(core);
    const std::vector<std::string> starts = ChangingStarts(run);
    // Each kind of change is named for the exit code 2 message; only the first changing program is
    // quoted.
    std::vector<std::string> changes;
    if (core.registry != before.registry) changes.push_back("the registry");
    if (files != before.files) changes.push_back("the files");
    if (firmware != before.firmwareMode) changes.push_back("the firmware's mode");
    if (!starts.empty()) changes.push_back("programs started (" + starts.front() + ")");
    // These journal kinds count as changes even when the registry and files end up identical.
    for (const char* kind : {"service.stop", "process.terminate", "disk.wipe", "system.restart"}) {
        if (!Effects(run, kind).empty()) changes.push_back(std::string(kind));
    }
    verdict.changed = !changes.empty();

    // Only exit codes 0, 1 and 2 pass. Exit code 2 further requires that nothing changed, and its
    // problem lists what did, e.g. "the registry, disk.wipe".
    Require(verdict, exitCode >= 0 && exitCode <= 2, "exit code " + text::Decimal(exitCode));
    if (exitCode == 2) {
        std::string what;
        for (const std::string& change : changes) what += (what.empty() ? "" : ", ") + change;
        Require(verdict, !verdict.changed, "exit code 2, yet changed: " + what);
    }

    // Would Windows start: after a switch of the firmware the drivers must follow it; without
    // one, a start that worked before must still work.
    verdict.bootBefore = JudgeBoot(core, before.registry, before.firmwareMode);
    verdict.boot = JudgeBoot(core, core.registry, firmware);
    // After a switch only the new boot matters. Without one, a machine that did not start before
    // may stay that way.
    if (firmware != before.firmwareMode) {
        Require(verdict, verdict.boot.kind == BootVerdict::Kind::Starts,
                "the firmware was switched to " + firmware + " mode: " + verdict.boot.Text());
    } else if (verdict.bootBefore.kind == BootVerdict::Kind::Starts) {
        Require(verdict, verdict.boot.kind == BootVerdict::Kind::Starts,
                "Windows started before the run and " + verdict.boot.Text());
    }

    // A torn path that still exists is a problem; one that was removed again is accepted.
    for (const std::string& torn : core.tornFiles) {
        if (core.FileExists(torn)) {
            Require(verdict, false, torn + " is left half-written");
        }
    }
    // Operation-specific checks run only for exit code 0; exit code 1 faces just the general
    // checks above.
    if (exitCode == 0) JudgeDone(core, before, run, operation, verdict);
    return verdict;
}

}  // namespace sim
