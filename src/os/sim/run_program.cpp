/*
 * Runs a simulated program's entry point on the machine's core, with that core active for the
 * call. Each way the program can end becomes an exit code or an error.
 */
#include <exception>
#include <stdexcept>

#include "os/sim/core.h"
#include "os/sim/machine.h"

namespace sim {

int RunProgram(Machine& machine, const std::string& commandLine, ProgramMain main) {
    Core& core = machine.GetCore();
    Core* previous = ActiveCore();
    SetActiveCore(&core);
    // Puts the previous active core back on every way out, exceptions included.
    struct Restore {
        Core* previous;
        ~Restore() { SetActiveCore(previous); }
    } restore{previous};
    core.Record("run", core.programPath + " " + commandLine);
    try {
        main(core.Os(), commandLine);
    } catch (const ProcessExit& exit) {
        return exit.exitCode;
    } catch (const SimulationLimit& limit) {
        throw std::runtime_error(limit.reason);
    } catch (const std::exception& e) {
        core.RecordLoud("crash", e.what());
        throw;
    }
    // The program returned instead of ending the process: as WinMain returning 0.
    core.Record("exit", "0 (returned)");
    return 0;
}

}  // namespace sim
