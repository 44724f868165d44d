// Physical drives and volumes. Opening "\\.\PhysicalDriveN" and "\\.\X:" and every request go to
// the device model registered by the drive models; without one, a drive opens when the
// description lists it and no request is supported.
#include <map>

#include "common/text.h"
#include "os/sim/core.h"
#include "os/sim/models.h"
#include "os/sim/parts.h"

namespace sim {

namespace {

// Routes opens and control requests for drive and volume paths to the device model in the model
// registry. When no open function is registered, it checks the path against the description
// instead. Each successful open gets a new handle, kept with its path in a map. IoControl finds
// the path through the handle and passes the path, not the handle, to the model's control
// function, and CloseDevice drops the entry. Every open, failed or not, and every close is
// recorded as a CreateFileA or CloseHandle call on the core.
class SimDevices : public os::Devices {
  public:
    explicit SimDevices(Core& core) : core_(core) {}

    os::Status OpenDevice(const std::string& path, std::uint32_t access, std::uint32_t,
                          os::DeviceHandle* device) override {
        const DeviceModel& model = ModelRegistry::All().Devices();
        const os::Status opened = model.open ? model.open(core_, path, access) : DefaultOpen(path);
        if (!opened) {
            core_.RecordCall("CreateFileA", path + " = INVALID_HANDLE_VALUE");
            return opened;
        }
        // Handles rise by 4 from 0x3000, so the first open gets 0x3004; a closed handle is never
        // handed out again.
        next_ += 4;
        open_[next_] = path;
        core_.RecordCall("CreateFileA", path + " = handle " + std::to_string(next_));
        *device = next_;
        return os::Status();
    }

    os::Status IoControl(os::DeviceHandle device, std::uint32_t code,
                         const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>* out,
                         std::uint32_t* returned) override {
        auto it = open_.find(device);
        if (it == open_.end()) return os::Status(os::kErrorInvalidHandle);
        std::uint32_t count = 0;
        const DeviceModel& model = ModelRegistry::All().Devices();
        // The buffer size is taken before the model runs so that the answer can be cut back to it
        // afterwards.
        const std::size_t size = out ? out->size() : 0;
        const os::Status answered = model.control
                                        ? model.control(core_, it->second, code, in, out, &count)
                                        : os::Status(os::kErrorNotSupported);
        // A driver never reports more than the caller's buffer holds, nor grows it.
        if (out && out->size() != size) out->resize(size);
        // For example, a model that reports 600 bytes into a 512-byte buffer leaves the caller
        // with a count of 512.
        if (count > size) count = static_cast<std::uint32_t>(size);
        if (returned) *returned = count;
        return answered;
    }

    void CloseDevice(os::DeviceHandle device) override {
        auto it = open_.find(device);
        // A close of an unknown handle is still recorded, marked as not open, and changes nothing.
        core_.RecordCall("CloseHandle", it == open_.end()
                                            ? "handle " + std::to_string(device) + " (not open)"
                                            : it->second);
        if (it != open_.end()) open_.erase(it);
    }

    std::uint32_t LogicalDrives() override { return core_.logicalDrives; }

  private:
    os::Status DefaultOpen(const std::string& path) const {
        return Listed(path) ? os::Status() : os::Status(os::kErrorFileNotFound);
    }
    bool Listed(const std::string& path) const {
        const std::string upper = UpperText(path);
        static const std::string drive = "\\\\.\\PHYSICALDRIVE";
        if (upper.rfind(drive, 0) == 0) {
            const std::string number = upper.substr(drive.size());
            if (number.empty() || number.size() > 3) return false;
            for (char c : number)
                if (!text::IsDigit(static_cast<unsigned char>(c))) return false;
            // The number is compared with the count of drive records, not with their number
            // fields: PhysicalDrive2 is listed whenever the description has three or more drives.
            return std::stoul(number) < core_.Described().drives.size();
        }
        if (upper.size() == 6 && upper.rfind("\\\\.\\", 0) == 0 && upper[5] == ':' &&
            upper[4] >= 'A' && upper[4] <= 'Z')
            return (core_.logicalDrives >> (upper[4] - 'A')) & 1u;
        return false;
    }

    Core& core_;
    std::map<os::DeviceHandle, std::string> open_;
    os::DeviceHandle next_ = 0x3000;
};

}  // namespace

std::unique_ptr<os::Devices> MakeDevices(Core& core) {
    return std::make_unique<SimDevices>(core);
}

}  // namespace sim
