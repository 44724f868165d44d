// Operation 0: the disk-mode report "Diskmode.xml" in the program's directory.
#pragma once

#include <cstdint>
#include <string>

namespace run {
struct RunContext;
}  // namespace run

namespace report {

inline constexpr const char* kReportFileName = "Diskmode.xml";

// Scans the machine and writes the report. Returns after a complete report; every error ending
// puts its document in place and raises Failure (exit code 1), its reason in the log already.
void WriteDiskModeReport(run::RunContext& ctx);

// Deletes a file and waits until it can no longer be opened, at most boundMs. True when it is
// gone.
bool DeleteFileAndWait(run::RunContext& ctx, const std::string& path, std::uint32_t boundMs);

}  // namespace report
