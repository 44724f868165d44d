/*
 * Runs a controller-mode switch as a firmware step followed by a driver step, with a fixed
 * recovery order when the driver step fails. The pre-check and the firmware switch each end the
 * run with nothing written. After a driver fault the firmware is restored before the driver
 * records are replayed. Only if that restore fails are the new mode's values written again,
 * without records. Every path except full success ends in Failure, and the log names what is in
 * place.
 */
#include "config/controller_mode.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "common/failure.h"
#include "config/driver_start.h"
#include "platform/pch_mode.h"
#include "run/run_context.h"

namespace config {

namespace {

// Raid, and any value outside the listed cases, falls through to the Raid request.
platform::PchModeRequest RequestOf(drivers::SataMode mode) {
    switch (mode) {
        case drivers::SataMode::Ide:
            return platform::PchModeRequest::Ide;
        case drivers::SataMode::Ahci:
            return platform::PchModeRequest::Ahci;
        case drivers::SataMode::Raid:
            break;
    }
    return platform::PchModeRequest::Raid;
}

// Used only in log and failure texts; an empty previousMode from the firmware step reads as "the
// previous mode".
std::string Previous(const platform::PchModeSwitch& done) {
    return done.previousMode.empty() ? std::string("the previous mode") : done.previousMode;
}

}  // namespace

void SwitchControllerMode(run::RunContext& ctx, drivers::SataMode mode) {
    const std::string name = drivers::SataModeName(mode);
    // This is checked before the firmware is touched, so a release without settings, or without
    // its boot driver, ends the run with nothing changed.
    const std::string cannot = DriversCannotFollow(ctx, mode);
    if (!cannot.empty()) {
        throw Failure(cannot +
                      "; the firmware's SATA mode is not switched and nothing "
                      "is changed");
    }
    platform::PchModeSwitch done;
    if (!platform::SwitchPchMode(ctx, RequestOf(mode), &done)) {
        throw Failure(
            "the firmware's SATA mode was not switched; no storage driver value is written");
    }
    DriverChanges changes;
    std::string fault;
    // A fault and a missing boot key both fall through to the recovery below; changes then holds
    // only what was written before the stop.
    if (ConfigureDrivers(ctx, mode, &changes, &fault) == DriverOutcome::Done) return;

    // The firmware first: drivers put back for a firmware that stays in the new mode would leave
    // Windows without the driver it starts with.
    if (platform::RestorePchMode(ctx, done)) {
        // Even a complete put-back ends in Failure, because the requested switch did not happen.
        if (changes.PutBack(ctx)) {
            throw Failure("a storage driver value could not be written (" + fault +
                          "); the firmware's previous SATA mode " + Previous(done) +
                          " is selected again and every driver value this run "
                          "changed is put back");
        }
        ctx.log.Write("ATTENTION: the firmware starts in " + Previous(done) +
                      " mode again, but NOT every storage driver value this run changed could be "
                      "put back (see above): Windows may not find its boot disk until they hold "
                      "their old values again.");
        throw Failure("a storage driver value could not be written (" + fault +
                      "), and not every driver value could be put back");
    }
    // The firmware stays in the new mode: the drivers follow it.
    ctx.log.Write("Drivers: the firmware stays in " + name + " mode; the driver values for " +
                  name + " are written again");
    const std::vector<std::string> missing = WriteDriversAgain(ctx, mode);
    // An empty list means every boot-driver value for the new mode is now in place, yet the run
    // still fails because the old mode was not kept and the write failed at first.
    if (missing.empty()) {
        throw Failure("a storage driver value could not be written at first (" + fault + ") and " +
                      Previous(done) + " could not be selected again; the firmware starts in " +
                      name +
                      " mode next time, and the driver values it starts with are now "
                      "in place");
    }
    std::string values;
    for (const std::string& value : missing) values += (values.empty() ? "" : "; ") + value;
    ctx.log.Write("ATTENTION: the firmware starts in " + name +
                  " mode next time, but the storage driver value " + values +
                  ": Windows may not find its boot disk. Before Windows starts again, select " +
                  Previous(done) + " in the firmware setup.");
    throw Failure("the firmware is in " + name +
                  " mode and a driver value it starts with is missing (" + values + ")");
}

}  // namespace config
