/*
 * Makes a numbered folder under the temporary directory and deletes it with its contents. The
 * destructor calls Remove only when nothing has tried it yet, so a Remove that failed is not
 * repeated.
 */
#include "run/work_folder.h"

#include <cstdint>

namespace run {

namespace {

// 50 tries with 100 ms pauses give up to five seconds of waiting.
constexpr int kRemoveTries = 50;
constexpr std::uint32_t kRemovePauseMs = 100;

}  // namespace

WorkFolder::WorkFolder(os::Os& os, std::string_view prefix) : os_(os) {
    std::string base = os_.files.TemporaryDirectory();
    if (base.empty()) {
        why_ = "the temporary folder cannot be had";
        return;
    }
    if (base.back() != '\\') base += '\\';
    const std::uint64_t seed = os_.clock.NowMilliseconds();
    for (std::uint64_t i = 0; i < 100; ++i) {
        // The number wraps at a million: a clock of 1234567 ms tries 234567, then 234568, and so
        // on.
        const std::string candidate =
            base + std::string(prefix) + std::to_string((seed + i) % 1000000);
        if (os_.files.CreateFolder(candidate)) {
            path_ = candidate;
            return;
        }
    }
    why_ = "no folder can be made in " + base;
}

WorkFolder::~WorkFolder() {
    if (!path_.empty() && !removeTried_) Remove();
}

bool WorkFolder::RemoveTree(const std::string& path) {
    for (const os::FolderEntry& entry : os_.files.ListFolder(path + "\\*")) {
        if (entry.name == "." || entry.name == "..") continue;
        const std::string full = path + "\\" + entry.name;
        if (entry.attributes & os::kFileAttributeDirectory) {
            RemoveTree(full);
        } else {
            // Attributes are cleared first, since a read-only file would not delete.
            os_.files.SetAttributes(full, os::kFileAttributeNormal);
            os_.files.DeleteFile(full);
        }
    }
    // Only the folder's removal is reported; a leftover file makes it fail.
    return static_cast<bool>(os_.files.RemoveFolder(path));
}

bool WorkFolder::Remove() {
    if (path_.empty()) return true;
    removeTried_ = true;
    for (int tries = 0; tries < kRemoveTries; ++tries) {
        if (RemoveTree(path_)) {
            path_.clear();
            return true;
        }
        os_.clock.Sleep(kRemovePauseMs);
    }
    return false;
}

}  // namespace run
