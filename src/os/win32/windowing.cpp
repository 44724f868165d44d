/*
 * Runs the program's modal dialogs and the few window calls around them on Win32; each method is a
 * thin wrapper that converts WindowHandle to HWND and back. RunModalDialog passes the
 * DialogHandler pointer as the dialog's creation parameter. ForwardingDialogProc stores it in the
 * dialog's DWLP_USER slot on WM_INITDIALOG and reads it back on every later message, so the
 * handler must outlive the dialog. Dialog templates, icons and strings all come from the
 * executable's own module.
 */
#include "os/win32/handles.h"
#include "os/win32/parts.h"
#include "os/win32/win32_api.h"

namespace os::win32 {

namespace {

// The dialog procedure of every dialog the program runs: it hands the four messages the
// program handles to its DialogHandler and leaves everything else to the default dialog
// processing. A system command also gets the default processing after the handler, so that
// moving, closing and the other standard commands behave as in any dialog.
INT_PTR CALLBACK ForwardingDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_INITDIALOG carries the lParam given to DialogBoxParamA, which is the DialogHandler. It
    // must be stored before it is read just below; messages that arrive before WM_INITDIALOG find
    // a null slot and get default processing.
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
    }
    auto* handler = reinterpret_cast<DialogHandler*>(GetWindowLongPtrA(dialog, DWLP_USER));
    if (handler == nullptr) return FALSE;
    switch (message) {
        case WM_INITDIALOG:
            handler->OnInitDialog(FromNative(dialog));
            return TRUE;
        case WM_COMMAND:
            // LOWORD keeps the control or menu identifier and drops the notification code held in
            // the high word.
            handler->OnCommand(LOWORD(wParam));
            return TRUE;
        case WM_SYSCOMMAND:
            handler->OnSysCommand(static_cast<unsigned>(wParam));
            return FALSE;
        case WM_TIMER:
            handler->OnTimer(static_cast<unsigned>(wParam));
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

// Blocks until EndDialog is called for this dialog and returns the result given there. With no
// owner window the dialog is top-level. A dialog that cannot be created makes DialogBoxParamA
// return -1, which is passed through unchanged.
int Win32Windowing::RunModalDialog(unsigned templateId, DialogHandler* handler) {
    return static_cast<int>(DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(templateId),
                                            nullptr, ForwardingDialogProc,
                                            reinterpret_cast<LPARAM>(handler)));
}

void Win32Windowing::EndDialog(WindowHandle dialog, int result) {
    ::EndDialog(ToNative<HWND>(dialog), result);
}

WindowHandle Win32Windowing::FindTopLevelWindow(const std::string& caption) {
    return FromNative(FindWindowA(nullptr, caption.c_str()));
}

// SMTO_ABORTIFHUNG returns at once when the window's thread is judged hung, and otherwise waits at
// most boundMilliseconds. The window's reply is discarded, so success means only that WM_CLOSE was
// processed in time, not that the window closed.
Status Win32Windowing::SendClose(WindowHandle window, std::uint32_t boundMilliseconds) {
    DWORD_PTR result = 0;
    return StatusOf(SendMessageTimeoutA(ToNative<HWND>(window), WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG,
                                        boundMilliseconds, &result) != 0);
}

int Win32Windowing::MessageBox(const std::string& text, const std::string& caption,
                               std::uint32_t style) {
    return MessageBoxA(nullptr, text.c_str(), caption.c_str(), style);
}

Status Win32Windowing::SetTimer(WindowHandle window, unsigned id, std::uint32_t milliseconds) {
    return StatusOf(::SetTimer(ToNative<HWND>(window), id, milliseconds, nullptr) != 0);
}

void Win32Windowing::KillTimer(WindowHandle window, unsigned id) {
    ::KillTimer(ToNative<HWND>(window), id);
}

void Win32Windowing::SetDialogIcon(WindowHandle dialog, unsigned iconId) {
    // The same icon handle serves both the big and the small icon.
    HICON icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(iconId));
    SendMessageA(ToNative<HWND>(dialog), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageA(ToNative<HWND>(dialog), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
}

std::string Win32Windowing::LoadString(unsigned id) {
    char buffer[1024] = {};
    // LoadStringA truncates to the buffer and returns the copied length without the NUL; a string
    // that is not found gives 0 and so an empty result.
    const int length = LoadStringA(GetModuleHandleA(nullptr), id, buffer, sizeof buffer);
    return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}

Status Win32Windowing::AppendSystemMenuItem(WindowHandle dialog, unsigned command,
                                            const std::string& text) {
    HMENU menu = GetSystemMenu(ToNative<HWND>(dialog), FALSE);
    if (menu == nullptr) return Status(ERROR_INVALID_HANDLE);  // no system menu
    // Only the added item's result decides the status; the separator goes above it.
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    return StatusOf(AppendMenuA(menu, MF_STRING, command, text.c_str()));
}

void Win32Windowing::InitCommonControls() {
    ::InitCommonControls();
}

}  // namespace os::win32
