// Operations 1 to 3: the SATA controller's mode in the firmware and the storage drivers that
// Windows needs to find its boot disk in that mode. They change together or not at all, and the
// drivers always match the firmware that is in place at the next start.
#pragma once

#include "common/storage_drivers.h"

namespace run {
struct RunContext;
}  // namespace run

namespace config {

// Before anything is changed, the drivers must be able to follow: the release has driver settings
// and (Vista, 7) the driver the mode starts with is installed; and the mode the firmware is in now
// must be known, so that it can be put back. Then the firmware's mode is selected and saved, and
// the driver values written. After a driver fault the previous mode is selected again first, and
// only once that has succeeded are the driver values put back; if it cannot be, the drivers are
// written again for the new mode, and a value that still cannot be written is named in the log
// with what the user must do. Raises Failure (exit 1) whenever the mode was not
// switched with its drivers; the log says what is in place.
void SwitchControllerMode(run::RunContext& ctx, drivers::SataMode mode);

}  // namespace config
