/*
 * Resolves the six port-I/O entry points by name and lists the missing ones in the same order in
 * which they are resolved.
 */
#include "outside/port_io.h"

#include "outside/library_search.h"

namespace outside {

std::vector<const char*> PortIoEntryPoints::Missing() const {
    std::vector<const char*> names;
    if (!mv_outp) names.push_back("mv_outp");
    if (!mv_outpw) names.push_back("mv_outpw");
    if (!mv_outpd) names.push_back("mv_outpd");
    if (!mv_inp) names.push_back("mv_inp");
    if (!mv_inpw) names.push_back("mv_inpw");
    if (!mv_inpd) names.push_back("mv_inpd");
    return names;
}

os::Status LoadPortIo(os::Os& os, PortIoEntryPoints* entryPoints, os::LibraryHandle* loaded) {
    *entryPoints = PortIoEntryPoints{};
    os::Libraries& libraries = os.libraries;
    os::LibraryHandle library = 0;
    const os::Status status = LoadTrustedLibrary(os, kPortIoLibrary, &library);
    // The entry points were cleared before loading, so on failure all six stay null and *loaded is
    // left as it was.
    if (!status) return status;
    *loaded = library;
    // Two lambdas are needed because the output and input entry points have different signatures
    // and so need different casts.
    auto out = [&](const char* name) {
        return reinterpret_cast<PortIoEntryPoints::OutFn>(libraries.EntryPoint(library, name));
    };
    auto in = [&](const char* name) {
        return reinterpret_cast<PortIoEntryPoints::InFn>(libraries.EntryPoint(library, name));
    };
    entryPoints->mv_outp = out("mv_outp");
    entryPoints->mv_outpw = out("mv_outpw");
    entryPoints->mv_outpd = out("mv_outpd");
    entryPoints->mv_inp = in("mv_inp");
    entryPoints->mv_inpw = in("mv_inpw");
    entryPoints->mv_inpd = in("mv_inpd");
    return status;
}

}  // namespace outside
