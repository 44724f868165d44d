#include "app/volkit_app.h"

#include <exception>
#include <optional>

#include "app/dialogs.h"
#include "app/dispatch.h"
#include "common/failure.h"
#include "common/refusal.h"
#include "common/text.h"
#include "platform/windows_release.h"
#include "run/launcher.h"
#include "run/process_end.h"
#include "run/run_context.h"

namespace app {

// ---- CDialogBase ----

int CDialogBase::DoModal() {
    return ctx_.os.windowing.RunModalDialog(templateId_, this);
}

void CDialogBase::EndDialog(int result) {
    ctx_.os.windowing.EndDialog(m_hWnd, result);
}

void CDialogBase::OnInitDialog(os::WindowHandle dialog) {
    m_hWnd = dialog;
}

void CDialogBase::OnCommand(unsigned id) {
    if (id == kIdOk) {
        OnOK();
    } else if (id == kIdCancel) {
        OnCancel();
    }
}

void CDialogBase::OnSysCommand(unsigned) {}

void CDialogBase::OnTimer(unsigned) {}

void CDialogBase::OnOK() {
    EndDialog(static_cast<int>(kIdOk));
}

void CDialogBase::OnCancel() {
    EndDialog(static_cast<int>(kIdCancel));
}

// ---- CVOLKITDlg ----

void CVOLKITDlg::OnInitDialog(os::WindowHandle dialog) {
    CDialogBase::OnInitDialog(dialog);
    ctx_.dialogWindow = dialog;
    os::Windowing& windowing = ctx_.os.windowing;

    const std::string about = windowing.LoadString(kAboutStringId);
    if (!about.empty()) windowing.AppendSystemMenuItem(dialog, os::kIdmAboutBox, about);
    windowing.SetDialogIcon(dialog, kIconId);
    windowing.InitCommonControls();
    SetProgramDirectory(ctx_);
    platform::DetectWindowsRelease(ctx_, &ctx_.osCode);
    ctx_.log.Write("Windows release: " + platform::OsCodeName(ctx_.osCode) + " (code " +
                   std::to_string(ctx_.osCode) + "); processor " +
                   text::Printable(platform::CpuVendorText(ctx_)));

    int exitCode = 0;
    try {
        const std::optional<OperationRequest> request = ParseCommandLine(commandLine_);
        if (!request) {
            ctx_.log.Write("command line \"" + commandLine_ + "\" holds no switch; nothing runs");
        } else {
            ctx_.log.SetOperation(request->operation);
            ctx_.log.Write("command line \"" + commandLine_ + "\": operation " +
                           std::to_string(request->operation) + ": " + DescribeRequest(*request));
            // Without the port-I/O library nothing ran: the caller must not take that for a
            // finished operation.
            if (RunRequest(ctx_, *request) == 0) exitCode = 1;
        }
    } catch (const Refusal& refusal) {
        ctx_.log.Write(std::string("refused: ") + refusal.what());
        exitCode = kExitRefused;
    } catch (const Failure& failure) {
        if (!failure.IsLogged()) ctx_.log.Write(std::string("failed: ") + failure.what());
        exitCode = kExitFailed;
    } catch (const std::exception& failure) {
        // An error that ended the operation early (a position check on outside text, no
        // memory): reported as an error ending, never as success.
        ctx_.log.Write(std::string("failed: ") + failure.what());
        exitCode = 1;
    }
    run::EndProcess(ctx_, exitCode);
}

void CVOLKITDlg::OnCommand(unsigned id) {
    // Buttons 1000 and 1001 share a handler that does nothing.
    CDialogBase::OnCommand(id);
}

void CVOLKITDlg::OnSysCommand(unsigned command) {
    if ((command & 0xFFF0u) == os::kIdmAboutBox) {
        CAboutDlg about(ctx_);
        about.DoModal();
        return;
    }
    CDialogBase::OnSysCommand(command);
}

void CVOLKITDlg::OnTimer(unsigned timerId) {
    if (timerId == 0) run::OnChildTimer(ctx_);
    CDialogBase::OnTimer(timerId);
}

void CVOLKITDlg::OnOK() {
    // The report; the dialog stays open unless it ends as a failure.
    OperationRequest report;
    try {
        RunOperation(ctx_, report);
    } catch (const Failure& failure) {
        if (!failure.IsLogged()) ctx_.log.Write(std::string("failed: ") + failure.what());
        run::EndProcess(ctx_, kExitFailed);
    }
}

// ---- CVOLKITApp ----

bool CVOLKITApp::InitInstance() {
    CVOLKITDlg dialog(ctx_, m_lpCmdLine);
    const int result = dialog.DoModal();
    // The dialog's OnInitDialog ends the process itself; coming back here means it never ran,
    // so the log has not been placed beside the program yet.
    SetProgramDirectory(ctx_);
    ctx_.log.Write("the main dialog could not be created (result " + std::to_string(result) +
                   "); nothing runs");
    return false;
}

void VolkitMain(os::Os& os, const std::string& commandLine) {
    run::RunContext ctx(os);
    CVOLKITApp app(ctx, commandLine);
    app.InitInstance();
    // Reached only when the dialog could not run its OnInitDialog (which ends the process
    // itself): nothing ran, and the caller must not take that for success.
    run::EndProcess(ctx, 1);
}

}  // namespace app
