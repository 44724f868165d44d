// The machine description's shape: every key the simulator reads, the type of its value and the
// room its field has. A description is checked against it before a machine is built, so that a
// misspelt key, a value of the wrong type or a text too long for its field is refused with its
// JSON path instead of passing silently.
#pragma once

#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <string>

namespace sim {

// A description the simulator refuses; what() names the JSON path ("/drives/0/rotationrate").
class DescriptionError : public std::runtime_error {
  public:
    DescriptionError(const std::string& path, const std::string& problem)
        : std::runtime_error("machine description: " + (path.empty() ? "/" : path) + ": " +
                             problem),
          path_(path) {}
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

// Every fixed key name the schema knows, at any depth ("pch", "current", "uninstallMs"), not the
// keys a description chooses (registry paths, product codes).
std::set<std::string> DescriptionKeys();

// Throws DescriptionError at the first key or value that does not fit.
void CheckDescription(const nlohmann::json& description);

}  // namespace sim
