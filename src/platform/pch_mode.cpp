/*
 * Reads and switches the firmware's SATA mode through the PCH-mode library, whose mode list is
 * colon-separated text such as "IDE:AHCI:RAID". ReadPchModes reports which modes the list offers
 * and which one is current. SwitchPchMode loads the library into a PchModeSwitch and records where
 * the current mode sits in the list. It then works out the requested mode's position from the
 * list's first letters, checks that entry by name, and selects and saves it. RestorePchMode uses
 * the same record to select and save the old position again.
 */
#include "platform/pch_mode.h"

#include <array>
#include <string>

#include "common/errors.h"
#include "common/text.h"
#include "outside/pch_library.h"
#include "run/run_context.h"

namespace platform {

namespace {

// The text a library call left in a buffer: up to its first NUL, never past the buffer's end.
template <std::size_t N>
std::string_view TextOf(const std::array<char, N>& buffer) {
    // Scans at most N bytes, so a library that fills the whole buffer without a NUL still gives a
    // bounded text.
    std::size_t length = 0;
    while (length < N && buffer[length] != '\0') ++length;
    return std::string_view(buffer.data(), length);
}

// A library text as it may stand in a log line.
const char* NameOf(PchModeRequest request) {
    // These names are also the text that EntryNames looks for in a list entry.
    switch (request) {
        case PchModeRequest::Ide:
            return "IDE";
        case PchModeRequest::Ahci:
            return "AHCI";
        case PchModeRequest::Raid:
            return "RAID";
    }
    return "?";
}

// Whether the entry at a zero-based position of the mode list names the mode (any letter case).
bool EntryNames(std::string_view modeList, int position, std::string_view modeName) {
    // Skips one separator per position to reach the entry's start. For example, "IDE:RAID:AHCI" at
    // position 2 skips the colons at 3 and 8 and begins at 9; finding no further colon, it ends at
    // 13 and gives "AHCI". A position past the last entry runs out of colons and gives false.
    std::size_t begin = 0;
    for (int index = 0; index < position; ++index) {
        const std::size_t separator = modeList.find(':', begin);
        if (separator == std::string_view::npos) return false;
        begin = separator + 1;
    }
    std::size_t end = modeList.find(':', begin);
    if (end == std::string_view::npos) end = modeList.size();
    // The test is containment rather than equality, so an entry with extra text around the name,
    // in any letter case, still counts.
    return text::ContainsNoCase(modeList.substr(begin, end - begin), modeName);
}

// The mode a current-mode text names (IDE, then RAID, then AHCI, any letter case), and the
// position of the first entry of the list that names it: where SetPchMode finds it again.
void PlaceCurrentMode(std::string_view modeList, std::string_view current, PchModeSwitch* done) {
    // The first name the current text contains decides, and only that name is searched for in the
    // list. A text containing IDE with no IDE entry in the list leaves previousPosition empty
    // without trying RAID or AHCI; previousMode is set even then.
    for (const char* mode : {"IDE", "RAID", "AHCI"}) {
        if (!text::ContainsNoCase(current, mode)) continue;
        done->previousMode = mode;
        // The entry count is the number of colons plus one: "IDE:AHCI" has 2 entries, and a list
        // without colons has 1.
        int entries = 1;
        for (char c : modeList) entries += c == ':' ? 1 : 0;
        for (int position = 0; position < entries; ++position) {
            if (EntryNames(modeList, position, mode)) {
                done->previousPosition = position;
                return;
            }
        }
        return;
    }
}

}  // namespace

// Each failure returns at once with its status and leaves the reading's other fields at their
// defaults.
PchModeReading ReadPchModes(run::RunContext& ctx) {
    PchModeReading reading;
    outside::PchLibraryEntryPoints zorm;
    os::LibraryHandle library = 0;
    if (const os::Status loaded = outside::LoadPchLibrary(ctx.os, &zorm, &library); !loaded) {
        reading.status = PchModeStatus::LibraryMissing;
        ctx.log.Write(std::string("PCH modes: ") + outside::kPchModeLibrary +
                      " cannot be loaded (" + ErrorText(loaded.Code()) + ")");
        return reading;
    }
    if (!zorm.Complete()) {
        reading.status = PchModeStatus::ExportMissing;
        ctx.log.Write(std::string("PCH modes: entry point ") + zorm.FirstMissing() +
                      " missing in " + outside::kPchModeLibrary);
        return reading;
    }
    // Here a non-zero Initial stops the reading before either text is asked for, while
    // SwitchPchMode only logs it.
    const int initial = zorm.Initial();
    if (initial != 0) {
        reading.status = PchModeStatus::InitFailed;
        ctx.log.Write("PCH modes: Initial returned " + text::Decimal(initial));
        return reading;
    }
    std::array<char, outside::kModeListBufferSize> listBuffer{};
    zorm.GetAllMode(listBuffer.data(), outside::kModeListBufferSize);
    const std::string_view list = TextOf(listBuffer);
    if (list.empty()) {
        reading.status = PchModeStatus::NoModeList;
        ctx.log.Write("PCH modes: the mode list is empty");
        return reading;
    }
    // Allowed modes are matched in upper case, so "ahci" in the list counts. The current mode
    // below is matched as it stands, so a lower-case "ahci" leaves current at None.
    const std::string upper = text::Upper(list);
    reading.ideAllowed = text::Contains(upper, "IDE");
    reading.ahciAllowed = text::Contains(upper, "AHCI");
    reading.raidAllowed = text::Contains(upper, "RAID");

    std::array<char, outside::kCurrentModeBufferSize> currentBuffer{};
    zorm.GetPchMode(currentBuffer.data(), outside::kCurrentModeBufferSize);
    const std::string_view current = TextOf(currentBuffer);
    // IDE is tested first, so a text naming two modes reports the first of them in the order IDE,
    // RAID, AHCI.
    if (text::Contains(current, "IDE")) {
        reading.current = PchMode::Ide;
    } else if (text::Contains(current, "RAID")) {
        reading.current = PchMode::Raid;
    } else if (text::Contains(current, "AHCI")) {
        reading.current = PchMode::Ahci;
    }
    reading.status = PchModeStatus::Ok;
    ctx.log.Write("PCH modes: list \"" + text::Printable(list) + "\", current \"" +
                  text::Printable(current) + "\"");
    return reading;
}

std::optional<int> PchModePositions::Of(PchModeRequest request) const {
    switch (request) {
        case PchModeRequest::Ide:
            return ide;
        case PchModeRequest::Ahci:
            return ahci;
        case PchModeRequest::Raid:
            return raid;
    }
    return std::nullopt;
}

PchModePositions PchModePositionsOf(std::string_view modeList) {
    // Cuts the view at the first NUL, so a view that spans a whole buffer is read only up to the
    // end of its text.
    modeList = modeList.substr(0, modeList.find('\0'));
    const char first = modeList.empty() ? '\0' : modeList.front();
    const std::size_t separator = modeList.find(':');
    // second is the character right after the first colon, or NUL when there is no colon or the
    // colon ends the list. For example, "AHCI:RAID:IDE" gives first A and second R, so AHCI is at
    // 0, RAID at 1 and IDE at 2.
    const char second = (separator != std::string_view::npos && separator + 1 < modeList.size())
                            ? modeList[separator + 1]
                            : '\0';
    PchModePositions positions;
    if (first == 'I') {
        positions.ide = 0;
        if (second == 'R') {
            positions.ahci = 2;
            positions.raid = 1;
        } else if (second == 'A') {
            positions.ahci = 1;
            positions.raid = 2;
        }
    } else if (first == 'A') {
        positions.ahci = 0;
        if (second == 'R') {
            positions.ide = 2;
            positions.raid = 1;
        } else if (second == 'I') {
            positions.ide = 1;
            positions.raid = 2;
        }
    } else {
        positions.raid = 0;
        if (second == 'I') {
            positions.ide = 1;
            positions.ahci = 2;
        } else if (second == 'A') {
            positions.ide = 2;
            positions.ahci = 1;
        }
    }
    return positions;
}

bool SwitchPchMode(run::RunContext& ctx, PchModeRequest request, PchModeSwitch* done) {
    const std::string mode = NameOf(request);
    // A local record stands in when the caller passes none, because the entry points must live
    // somewhere for RestorePchMode after a failed save.
    PchModeSwitch local;
    if (done == nullptr) done = &local;
    *done = PchModeSwitch{};
    // The entry points are loaded straight into *done, so the record holds them for a later
    // RestorePchMode.
    outside::PchLibraryEntryPoints& zorm = done->zorm;
    os::LibraryHandle library = 0;
    if (const os::Status loaded = outside::LoadPchLibrary(ctx.os, &zorm, &library); !loaded) {
        ctx.log.Write(std::string("PCH mode: ") + outside::kPchModeLibrary + " cannot be loaded (" +
                      ErrorText(loaded.Code()) + "), " + mode + " not selected");
        return false;
    }
    if (!zorm.Complete()) {
        ctx.log.Write(std::string("PCH mode: entry point ") + zorm.FirstMissing() + " missing in " +
                      outside::kPchModeLibrary + ", " + mode + " not selected");
        return false;
    }
    const int initial = zorm.Initial();
    // Unlike in ReadPchModes, a non-zero Initial is only logged and the switch goes on.
    if (initial != 0) ctx.log.Write("PCH mode: Initial returned " + text::Decimal(initial));

    std::array<char, outside::kModeListBufferSize> listBuffer{};
    zorm.GetAllMode(listBuffer.data(), outside::kModeListBufferSize);
    const std::string_view list = TextOf(listBuffer);
    const std::optional<int> position = PchModePositionsOf(list).Of(request);

    std::array<char, outside::kCurrentModeBufferSize> currentBuffer{};
    zorm.GetPchMode(currentBuffer.data(), outside::kCurrentModeBufferSize);
    // The mode the firmware is in now, so that a switch can be undone.
    PlaceCurrentMode(list, TextOf(currentBuffer), done);

    const std::string shown = "\"" + text::Printable(list) + "\"";
    // The mode the firmware is in must be known before it is switched: after a driver fault it is
    // what the firmware is put back to. GetPchMode's result has no agreed meaning; its text
    // decides.
    if (!done->previousPosition) {
        const std::string current = TextOf(currentBuffer).empty()
                                        ? "an empty text"
                                        : "\"" + text::Printable(TextOf(currentBuffer)) + "\"";
        ctx.log.Write("PCH mode: the current mode (GetPchMode gave " + current +
                      ") names no entry of the mode list " + shown +
                      ", so it could not be selected again; " + mode + " not selected");
        return false;
    }
    if (!position) {
        ctx.log.Write("PCH mode: the position of " + mode + " in the mode list " + shown +
                      " is undetermined, nothing selected");
        return false;
    }
    // The position comes from the list's first letters only; selecting an entry that is not the
    // requested mode would leave the firmware and the storage drivers disagreeing at next boot.
    if (!EntryNames(list, *position, mode)) {
        ctx.log.Write("PCH mode: entry " + text::Decimal(*position) + " of the mode list " + shown +
                      " is not " + mode + ", nothing selected");
        return false;
    }
    // position lies within the list, since EntryNames returns false for any position past its last
    // entry.
    const int selected = zorm.SetPchMode(*position);
    if (selected != 0) {
        ctx.log.Write("PCH mode: SetPchMode " + text::Decimal(*position) + " returned " +
                      text::Decimal(selected) + ", " + mode + " not saved");
        return false;
    }
    const int saved = zorm.SaveToBios();
    if (saved != 0) {
        // The firmware may hold the new mode or the old one: the old one is saved again.
        ctx.log.Write("PCH mode: SaveToBios returned " + text::Decimal(saved) + " after " + mode +
                      " was selected");
        // done holds the previous position, checked above, and complete entry points, so
        // RestorePchMode gets past its own guard here.
        RestorePchMode(ctx, *done);
        return false;
    }
    ctx.log.Write("PCH mode: selected " + mode + " at position " + text::Decimal(*position) +
                  " of " + shown + " and saved it to the firmware (it was " + done->previousMode +
                  " at position " + text::Decimal(*done->previousPosition) + ")");
    return true;
}

bool RestorePchMode(run::RunContext& ctx, const PchModeSwitch& done) {
    // The entry-point check keeps a default-constructed record, whose pointers are null, from
    // being called.
    if (!done.previousPosition || !done.zorm.Complete()) {
        ctx.log.Write("PCH mode: the mode the firmware was in (\"" + done.previousMode +
                      "\") is not in the mode list; it cannot be selected again");
        return false;
    }
    const int position = *done.previousPosition;
    const int selected = done.zorm.SetPchMode(position);
    // SaveToBios runs only after a successful SetPchMode; otherwise saved stays 0, so the log
    // names SetPchMode as the failing call.
    const int saved = selected == 0 ? done.zorm.SaveToBios() : 0;
    if (selected != 0 || saved != 0) {
        ctx.log.Write("PCH mode: " + done.previousMode + " at position " + text::Decimal(position) +
                      " could not be selected again (" +
                      (selected != 0 ? "SetPchMode returned " + text::Decimal(selected)
                                     : "SaveToBios returned " + text::Decimal(saved)) +
                      ")");
        return false;
    }
    ctx.log.Write("PCH mode: selected " + done.previousMode + " at position " +
                  text::Decimal(position) + " again and saved it to the firmware");
    return true;
}

}  // namespace platform
