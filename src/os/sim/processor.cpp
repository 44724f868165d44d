// The processor: CPUID leaves from the description ("cpuid": {"0": [eax, ebx, ecx, edx], ...};
// absent leaves read as zeros) and the thread's affinity over "processors" cores, starting from
// "threadAffinity".
#include <stdexcept>

#include "os/sim/core.h"
#include "os/sim/parts.h"

namespace sim {

namespace {

class SimProcessor : public os::Processor {
  public:
    explicit SimProcessor(Core& core) : core_(core) {
        const unsigned count = core.Described().processors;
        available_ = count >= 32 ? 0xFFFFFFFFu : (1u << count) - 1;
        // "threadAffinity": the mask the program's thread starts with (default: every processor).
        mask_ = core.Described().threadAffinity.value_or(available_);
        if (mask_ == 0 || (mask_ & ~static_cast<std::uintptr_t>(available_)) != 0)
            throw std::runtime_error("threadAffinity names processors the machine does not have");
    }

    os::CpuidRegisters Cpuid(std::uint32_t leaf) override {
        const auto& cpuid = core_.Described().cpuid;
        auto it = cpuid.find(leaf);
        return it == cpuid.end() ? os::CpuidRegisters{} : it->second;
    }

    os::Status SetThreadAffinity(std::uintptr_t mask, std::uintptr_t* previous) override {
        if (mask == 0 || (mask & ~static_cast<std::uintptr_t>(available_)) != 0)
            return os::Status(os::kErrorInvalidParameter);
        *previous = mask_;
        mask_ = mask;
        core_.Record("thread.affinity", std::to_string(mask));
        return os::Status();
    }

  private:
    Core& core_;
    std::uintptr_t available_ = 0xF;
    std::uintptr_t mask_ = 0xF;
};

}  // namespace

std::unique_ptr<os::Processor> MakeProcessor(Core& core) {
    return std::make_unique<SimProcessor>(core);
}

}  // namespace sim
