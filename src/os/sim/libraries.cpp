// Loadable libraries. A library loads from the first of the folders it is asked for that holds its
// file, when a model exists for its file name; nothing else is searched (which name and folders
// may be asked for is decided above the seam).
// Entry points come from the model; "libraries": {"name": {"missing": [...]}} removes some.
// Loading makes this machine the active one, so that the models' plain-function entry points
// find it.
#include <map>

#include "common/text.h"
#include "os/sim/core.h"
#include "os/sim/models.h"
#include "os/sim/parts.h"

namespace sim {

namespace {

class SimLibraries : public os::Libraries {
  public:
    explicit SimLibraries(Core& core) : core_(core) {}

    os::Status Load(const std::string& fileName, const std::vector<std::string>& folders,
                    os::LibraryHandle* library) override {
        const LibraryModel* model = ModelRegistry::All().FindLibrary(fileName);
        std::string found;
        for (const std::string& folder : folders) {
            const std::string candidate = folder + "\\" + fileName;
            if (core_.FileExists(candidate)) {
                found = *core_.FullPath(candidate);
                break;
            }
        }
        if (found.empty() || model == nullptr) {
            core_.Record("library.load-failed", fileName);
            return os::Status(found.empty() ? os::kErrorModNotFound : os::kErrorBadExeFormat);
        }
        SetActiveCore(&core_);
        next_ += 4;
        loaded_[next_] = ModelRegistry::Key(fileName);
        core_.Record("library.load", found);
        *library = next_;
        return os::Status();
    }

    os::ProcAddress EntryPoint(os::LibraryHandle library, const std::string& name) override {
        auto it = loaded_.find(library);
        if (it == loaded_.end()) return nullptr;
        for (const LibraryRecord& described : core_.Described().libraries) {
            if (ModelRegistry::Key(described.name) != it->second) continue;
            for (const std::string& missing : described.missing)
                if (missing == name) return nullptr;
        }
        const LibraryModel* model = ModelRegistry::All().FindLibrary(it->second);
        return model ? (*model)(name) : nullptr;
    }

    void Free(os::LibraryHandle library) override {
        auto it = loaded_.find(library);
        if (it == loaded_.end()) return;
        core_.Record("library.free", it->second + ".dll");
        loaded_.erase(it);
    }

  private:
    Core& core_;
    std::map<os::LibraryHandle, std::string> loaded_;
    os::LibraryHandle next_ = 0x10000000;
};

}  // namespace

std::unique_ptr<os::Libraries> MakeLibraries(Core& core) {
    return std::make_unique<SimLibraries>(core);
}

}  // namespace sim
