/*
 * Stops a service or reads its current state through the service control manager. Each call
 * connects, opens the named service with only the rights it needs, and closes both handles before
 * returning.
 */
#include "os/win32/parts.h"
#include "os/win32/win32_api.h"

namespace os::win32 {

Status Win32Services::StopService(const std::string& name) {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (manager == nullptr) return LastErrorStatus();
    // Starts out as success and is overwritten on both paths below.
    Status stopped;
    SC_HANDLE service = OpenServiceA(manager, name.c_str(), SERVICE_STOP | SERVICE_QUERY_STATUS);
    if (service != nullptr) {
        SERVICE_STATUS status{};
        stopped = StatusOf(ControlService(service, SERVICE_CONTROL_STOP, &status));
        CloseServiceHandle(service);
    } else {
        stopped = LastErrorStatus();
    }
    // The manager handle is closed on every path that opened it.
    CloseServiceHandle(manager);
    return stopped;
}

Status Win32Services::ServiceState(const std::string& name, std::uint32_t* state) {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (manager == nullptr) return LastErrorStatus();
    Status queried;
    SC_HANDLE service = OpenServiceA(manager, name.c_str(), SERVICE_QUERY_STATUS);
    if (service != nullptr) {
        SERVICE_STATUS status{};
        queried = StatusOf(QueryServiceStatus(service, &status));
        // State is written only when the query succeeded.
        if (queried) *state = status.dwCurrentState;
        CloseServiceHandle(service);
    } else {
        queried = LastErrorStatus();
    }
    CloseServiceHandle(manager);
    return queried;
}

}  // namespace os::win32
