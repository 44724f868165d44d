/*
 * Resolves the five entry points of the PCH-mode library and reports which are missing; Complete,
 * Missing and FirstMissing all read the same null checks in the same order.
 */
#include "outside/pch_library.h"

#include "outside/library_search.h"

namespace outside {

bool PchLibraryEntryPoints::Complete() const {
    return Initial && GetPchMode && SetPchMode && GetAllMode && SaveToBios;
}

std::vector<const char*> PchLibraryEntryPoints::Missing() const {
    std::vector<const char*> names;
    if (!Initial) names.push_back("Initial");
    if (!GetPchMode) names.push_back("GetPchMode");
    if (!SetPchMode) names.push_back("SetPchMode");
    if (!GetAllMode) names.push_back("GetAllMode");
    if (!SaveToBios) names.push_back("SaveToBios");
    return names;
}

const char* PchLibraryEntryPoints::FirstMissing() const {
    const std::vector<const char*> names = Missing();
    // Gives an empty text rather than null, so the result can be concatenated into a log line even
    // when nothing is missing.
    return names.empty() ? "" : names.front();
}

os::Status LoadPchLibrary(os::Os& os, PchLibraryEntryPoints* entryPoints,
                          os::LibraryHandle* loaded) {
    *entryPoints = PchLibraryEntryPoints{};
    os::Libraries& libraries = os.libraries;
    os::LibraryHandle library = 0;
    // The entry points were reset to null first, so a failed load returns with all five null and
    // *loaded untouched.
    const os::Status status = LoadTrustedLibrary(os, kPchModeLibrary, &library);
    if (!status) return status;
    *loaded = library;
    auto resolve = [&](const char* name) { return libraries.EntryPoint(library, name); };
    // Each name is looked up separately; one that is not found leaves its pointer null without
    // stopping the others, and Complete reports the gap.
    entryPoints->Initial = reinterpret_cast<PchLibraryEntryPoints::InitialFn>(resolve("Initial"));
    entryPoints->GetPchMode =
        reinterpret_cast<PchLibraryEntryPoints::TextFn>(resolve("GetPchMode"));
    entryPoints->SetPchMode =
        reinterpret_cast<PchLibraryEntryPoints::SetPchModeFn>(resolve("SetPchMode"));
    entryPoints->GetAllMode =
        reinterpret_cast<PchLibraryEntryPoints::TextFn>(resolve("GetAllMode"));
    entryPoints->SaveToBios =
        reinterpret_cast<PchLibraryEntryPoints::SaveToBiosFn>(resolve("SaveToBios"));
    return status;
}

}  // namespace outside
