// The PCH SATA mode kept by the firmware, read and switched through the board maker's PCH-mode
// library "zorm.dll". The new mode takes effect at the next start of the machine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "outside/pch_library.h"

namespace run {
struct RunContext;
}  // namespace run

namespace platform {

enum class PchModeStatus : std::uint8_t {
    Ok,
    LibraryMissing,  // the library cannot be loaded
    ExportMissing,   // one or more of the five entry points is missing
    InitFailed,      // Initial returned non-zero
    NoModeList,      // the mode list is empty
};

enum class PchMode : std::uint8_t { None, Ide, Ahci, Raid };

struct PchModeReading {
    PchModeStatus status = PchModeStatus::LibraryMissing;
    // Meaningful only when status is Ok.
    bool ideAllowed = false;
    bool ahciAllowed = false;
    bool raidAllowed = false;
    PchMode current = PchMode::None;
};

// Loads the library, resolves its entry points, calls Initial, GetAllMode (64 bytes) and, when
// the list is not empty, GetPchMode (32 bytes). A mode is allowed when the upper-cased list
// contains its name; the current mode is searched in the current-mode text as it stands (letter
// case counts), in the order IDE, RAID, AHCI, and the first match decides.
PchModeReading ReadPchModes(run::RunContext& ctx);

// The mode an operation asks for: operation 1 passes Ide, 2 Ahci, 3 Raid.
enum class PchModeRequest : int { Ide = 0, Ahci = 1, Raid = 2 };

// The zero-based position of each mode in a mode list; nullopt where it is undetermined.
struct PchModePositions {
    std::optional<int> ide;
    std::optional<int> ahci;
    std::optional<int> raid;

    std::optional<int> Of(PchModeRequest request) const;
};

// Works out the positions from two letters compared exactly: the list's first character, and
// the character just after the separator (the first ":" of the list). The first letter alone
// fixes position 0 for its own mode ("I" IDE, "A" AHCI, any other RAID):
//
//   first  second | IDE AHCI RAID
//   "I"    "R"    |  0   2    1
//   "I"    "A"    |  0   1    2
//   "A"    "R"    |  2   0    1
//   "A"    "I"    |  1   0    2
//   other  "I"    |  1   2    0
//   other  "A"    |  2   1    0
//
// The other two positions are undetermined when the list has no separator or the second letter
// is not one the first letter's rows expect. Only the text before the first NUL counts.
PchModePositions PchModePositionsOf(std::string_view modeList);

// What it takes to undo a switch: the library's entry points and the position in the mode list of
// the mode the firmware was in before (the entry that names the mode GetPchMode reported).
struct PchModeSwitch {
    outside::PchLibraryEntryPoints zorm;
    std::optional<int> previousPosition;  // none when the current mode is in no entry
    std::string previousMode;             // "AHCI", or "" when not recognised
};

// Selects the requested mode in the firmware: Initial (result not examined), GetAllMode,
// GetPchMode, SetPchMode(position), SaveToBios. SetPchMode and SaveToBios are called only when
// the mode the firmware is in now is known (GetPchMode's text names an entry of the list, where it
// can be selected again), the requested mode's position is determined and the list's entry at
// that position names that mode; nothing is called when the library or one of its entry points is
// missing. The library's
// calls report success as Initial does, with 0: a SetPchMode that fails is not saved, and after a
// SaveToBios that fails the previous mode is selected and saved again. The log says what was
// selected or why nothing was.
//
// Returns true when SetPchMode and SaveToBios were called and succeeded (the firmware starts in
// the requested mode next time), false when the switch was skipped or failed. The storage
// drivers must follow the firmware: a caller that rewrote them after a skipped switch would leave
// Windows without a boot driver for the controller's mode. *done (when given) receives what
// RestorePchMode needs to undo the switch.
bool SwitchPchMode(run::RunContext& ctx, PchModeRequest request, PchModeSwitch* done = nullptr);

// Selects the mode the firmware was in before a switch again and saves it (SetPchMode with its
// position, SaveToBios). False when that position is unknown or a call fails; the log says which.
bool RestorePchMode(run::RunContext& ctx, const PchModeSwitch& done);

}  // namespace platform
