/*
 * Owns one instance of each Win32 implementation class in a heap-held Parts and builds os_ from
 * references to them. Os_ refers into parts_, so parts_ must be constructed before os_ and outlive
 * it.
 */
#include "os/win32/win32_os.h"

#include "os/win32/parts.h"
#include "os/win32/win32_api.h"

namespace os::win32 {

struct Win32Os::Parts {
    Win32Registry registry;
    Win32Files files;
    Win32Processes processes;
    Win32Services services;
    Win32Devices devices;
    Win32Libraries libraries;
    Win32Processor processor;
    Win32System system;
    Win32Windowing windowing;
    Win32Clock clock;
};

Win32Os::Win32Os()
    : parts_(std::make_unique<Parts>()), os_{parts_->registry,  parts_->files,   parts_->processes,
                                             parts_->services,  parts_->devices, parts_->libraries,
                                             parts_->processor, parts_->system,  parts_->windowing,
                                             parts_->clock} {}

// Defined here, where Parts is a complete type, because destroying the unique_ptr needs Parts'
// full definition.
Win32Os::~Win32Os() = default;

// An empty string removes the current directory from the DLL search order.
void Win32Os::HardenLibrarySearch() {
    SetDllDirectoryA("");
}

}  // namespace os::win32
