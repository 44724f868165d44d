// Decoding of the command line into one operation request.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace app {

struct OperationRequest {
    int operation = 0;
    int nParam1 = 0;
    int nParam2 = 0;
    int nParam3 = 0;
    std::string pszText = "0";
    int nParam4 = 0;
    int nParam5 = 0;
};

// Recognises the switch and cuts out its fields. No switch: nullopt. Raises Refusal for a command
// line that is malformed for its switch (too short, a field of 20 or more characters, a port or
// disk number without a digit, a switch with fields that does not stand at the start of the line)
// and for a near miss anywhere in the line: a "-func" and digit run that holds a switch's text but
// is not that switch as it must be written ("-func16", "-func132", "-func12" without its blank),
// which names no operation.
std::optional<OperationRequest> ParseCommandLine(std::string_view commandLine);

// The request in words for the log, with its fields named: "cache SSD port 2 (form 1), disk port
// 1 (form 1), wipe diskpart disk 3".
std::string DescribeRequest(const OperationRequest& request);

}  // namespace app
