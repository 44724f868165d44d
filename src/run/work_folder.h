// A folder of its own under Windows' folder for temporary files, made for the work files of one
// run of an outside tool and removed with everything in it, so that reading the PC leaves nothing
// behind.
#pragma once

#include <string>
#include <string_view>

#include "os/os.h"

namespace run {

class WorkFolder {
  public:
    // Makes "<temporary folder>\<prefix><number>", trying numbers until one is free. Path() is
    // empty when none could be made (the log says why).
    WorkFolder(os::Os& os, std::string_view prefix);
    // Removes the folder and everything in it, when that has not been done already.
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const std::string& Path() const { return path_; }
    // Why it could not be made, when Path() is empty.
    const std::string& Why() const { return why_; }
    // Removes it with everything in it; a tool that has just ended may hold its files for a
    // moment, so this tries for up to five seconds. False when something is left.
    bool Remove();

  private:
    bool RemoveTree(const std::string& path);

    os::Os& os_;
    std::string path_;
    std::string why_;
    bool removeTried_ = false;
};

}  // namespace run
