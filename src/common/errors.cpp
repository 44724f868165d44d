/*
 * Turns a numeric error code into text for the log: the number always, and a short name after it
 * when the code appears in a fixed table, which is searched linearly from the start.
 */
#include "common/errors.h"

#include <array>
#include <utility>

namespace {

// By code, ascending.
constexpr std::array<std::pair<long, const char*>, 31> kNames = {{
    {1, "invalid function"},
    {2, "file not found"},
    {3, "path not found"},
    {5, "access denied"},
    {6, "invalid handle"},
    {8, "not enough memory"},
    {21, "device not ready"},
    {31, "device does not work"},
    {32, "in use by another process"},
    {50, "not supported"},
    {80, "file exists"},
    {87, "invalid parameter"},
    {112, "disk full"},
    {122, "buffer too small"},
    {123, "invalid name"},
    {126, "module not found"},
    {127, "entry point not found"},
    {145, "folder not empty"},
    {183, "already exists"},
    {193, "not a valid program"},
    {234, "more data"},
    {259, "no more items"},
    {267, "not a folder"},
    {1060, "no such service"},
    {1062, "service not started"},
    {1223, "cancelled"},
    {1300, "privilege not held"},
    {1313, "no such privilege"},
    {1460, "timed out"},
    {1813, "resource type not found"},
    {1814, "resource not found"},
}};

}  // namespace

// For example, code 5 gives "error 5, access denied", while code 4, which is not in the table,
// gives just "error 4".
std::string ErrorText(long code) {
    std::string text = "error " + std::to_string(code);
    for (const auto& [known, name] : kNames) {
        // The scan stops at the first match, so the ascending order of the table is not needed for
        // the lookup.
        if (known == code) return text + ", " + name;
    }
    return text;
}
