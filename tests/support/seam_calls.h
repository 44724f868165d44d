// The seam's calls in the short form the tests read best: the handle, state or wait result
// itself, 0 (or kWaitFailed) when the call failed. Tests that look at a failure's code call the
// seam directly.
#pragma once

#include <cstdint>
#include <string>

#include "os/os.h"

namespace seam {

inline os::ProcessHandle Start(os::Processes& processes, const std::string& commandLine) {
    os::ProcessHandle process = 0;
    return processes.StartHidden(commandLine, &process) ? process : 0;
}

// kWaitObject0, kWaitTimeout or kWaitFailed, as WaitForSingleObject answers.
inline std::uint32_t Wait(os::Processes& processes, os::ProcessHandle process,
                          std::uint32_t milliseconds) {
    bool ended = false;
    if (!processes.Wait(process, milliseconds, &ended)) return os::kWaitFailed;
    return ended ? os::kWaitObject0 : os::kWaitTimeout;
}

inline std::uint32_t ServiceState(os::Services& services, const std::string& name) {
    std::uint32_t state = 0;
    return services.ServiceState(name, &state) ? state : 0;
}

inline os::DeviceHandle Open(os::Devices& devices, const std::string& path, std::uint32_t access,
                             std::uint32_t sharing) {
    os::DeviceHandle device = 0;
    return devices.OpenDevice(path, access, sharing, &device) ? device : 0;
}

}  // namespace seam
