// Services: a stop request leaves a service in STOP_PENDING for its stop time, then STOPPED; a
// service described with "stopMs": "never" accepts the request and keeps running.
#include "os/sim/core.h"
#include "os/sim/parts.h"

namespace sim {

namespace {

constexpr std::uint32_t kStopPending = 3;

class SimServices : public os::Services {
  public:
    explicit SimServices(Core& core) : core_(core) {}

    os::Status StopService(const std::string& name) override {
        // Names are matched upper-cased, so "msahci" and "MSAHCI" find the same service. The
        // upper-cased map key is also what the timer callback looks up later.
        auto it = core_.services.find(UpperText(name));
        if (it == core_.services.end()) return os::Status(os::kErrorServiceDoesNotExist);
        // Stop permission is checked before state, so a service that cannot be stopped reports
        // access denied even when it is not running.
        if (!it->second.canStop) return os::Status(os::kErrorAccessDenied);
        Core::Service& s = it->second;
        if (s.state != os::kServiceRunning) return os::Status(os::kErrorServiceNotActive);
        core_.Record("service.stop", s.name);
        // A service that never stops is journaled as asked and answers success, but it keeps its
        // running state.
        if (s.neverStops) return os::Status();
        s.state = kStopPending;
        const std::string key = it->first;
        // The callback looks the service up again by key and does nothing unless it is still
        // stop-pending when its time comes.
        core_.At(core_.Now() + s.stopMs, [this, key] {
            Core::Service& svc = core_.services.at(key);
            if (svc.state != kStopPending) return;
            svc.state = os::kServiceStopped;
            core_.Record("service.stopped", svc.name);
        });
        return os::Status();
    }

    os::Status ServiceState(const std::string& name, std::uint32_t* state) override {
        auto it = core_.services.find(UpperText(name));
        if (it == core_.services.end()) return os::Status(os::kErrorServiceDoesNotExist);
        *state = it->second.state;
        return os::Status();
    }

  private:
    Core& core_;
};

}  // namespace

std::unique_ptr<os::Services> MakeServices(Core& core) {
    return std::make_unique<SimServices>(core);
}

}  // namespace sim
