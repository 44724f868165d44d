// Windows: the modal dialog calls its handler directly. While it runs it is the top-level window
// with its caption ("VKT" for the main dialog 102); WM_CLOSE to it is journaled and, as
// DefDlgProc does, turned into IDCANCEL. When OnInitDialog returns without ending the dialog, its
// timers fire in virtual time until it ends. Message boxes are journaled loudly: the program has
// no reason to show one in the normal course.
//
// Other top-level windows come from "topLevelWindows": a caption, or
//     {"caption": "VKT", "hung": true, "busyMs": 60000}
// for the window of a program that does not take sent messages: a hung one (SMTO_ABORTIFHUNG
// gives up on it at once) or a busy one that takes them only after busyMs.
#include <map>
#include <vector>

#include "os/sim/core.h"
#include "os/sim/parts.h"

namespace sim {

namespace {

constexpr int kIdOk = 1;
constexpr unsigned kIdCancel = 2;
// A dialog left running without timers, or ticking for longer than this, would never end.
constexpr std::uint64_t kLongestDialogMs = 24ull * 3600 * 1000;
constexpr unsigned kMostTicks = 100000;
// Windows raises shorter timer periods to this.
constexpr std::uint32_t kShortestTimerMs = 10;
// Handles of the windows of other programs.
constexpr os::WindowHandle kOtherWindows = 0x200000;

class SimWindowing : public os::Windowing {
  public:
    explicit SimWindowing(Core& core) : core_(core) {}

    int RunModalDialog(unsigned templateId, os::DialogHandler* handler) override {
        if (!TemplateExists(templateId)) {
            // DialogBoxParam without its template: no window, no WM_INITDIALOG, result -1.
            core_.Record("dialog.create-failed", std::to_string(templateId) + " has no template");
            return -1;
        }
        Dialog d;
        d.handle = 0x100000 + ++dialogs_ * 0x10;
        d.templateId = templateId;
        d.caption = Caption(templateId);
        d.handler = handler;
        stack_.push_back(d);
        core_.Record("dialog.run", std::to_string(templateId) + " \"" + d.caption + "\"");
        struct Pop {
            SimWindowing* w;
            ~Pop() { w->stack_.pop_back(); }
        } pop{this};
        handler->OnInitDialog(d.handle);
        const std::uint64_t started = core_.Now();
        unsigned ticks = 0;
        while (!Top().ended) {
            Timer* next = nullptr;
            for (auto& [key, t] : timers_)
                if (key.first == Top().handle && (!next || t.due < next->due)) next = &t;
            if (!next || next->due - started > kLongestDialogMs || ++ticks > kMostTicks) {
                core_.RecordLoud("dialog.hang", std::to_string(templateId) + " never ends");
                return -1;
            }
            core_.AdvanceTo(next->due);
            const unsigned id = next->id;
            next->due = core_.Now() + next->interval;
            core_.Record("timer.fire", std::to_string(id));
            handler->OnTimer(id);
        }
        core_.Record("dialog.end",
                     std::to_string(templateId) + " result " + std::to_string(Top().result));
        return Top().result;
    }

    void EndDialog(os::WindowHandle dialog, int result) override {
        for (Dialog& d : stack_) {
            if (d.handle == dialog && !d.ended) {
                d.ended = true;
                d.result = result;
            }
        }
    }

    os::WindowHandle FindTopLevelWindow(const std::string& caption) override {
        for (auto it = stack_.rbegin(); it != stack_.rend(); ++it)
            if (!it->ended && it->caption == caption) return it->handle;
        const std::vector<WindowRecord>& windows = core_.Described().topLevelWindows;
        for (std::size_t i = 0; i < windows.size(); ++i)
            if (windows[i].caption == caption) return kOtherWindows + i * 0x10;
        return 0;
    }

    os::Status SendClose(os::WindowHandle window, std::uint32_t boundMilliseconds) override {
        for (Dialog& d : stack_) {
            if (d.handle == window) {
                core_.Record("window.close", "WM_CLOSE to \"" + d.caption + "\"");
                if (!d.ended) d.handler->OnCommand(kIdCancel);
                return os::Status();
            }
        }
        const std::vector<WindowRecord>& windows = core_.Described().topLevelWindows;
        const std::size_t index = (window - kOtherWindows) / 0x10;
        if (window < kOtherWindows || index >= windows.size()) {
            core_.Record("window.close", "WM_CLOSE to window " + std::to_string(window));
            return os::Status(os::kErrorInvalidHandle);
        }
        const WindowRecord& other = windows[index];
        const std::string shown = "WM_CLOSE to \"" + other.caption + "\" of another program";
        if (other.hung) {
            core_.Record("window.close", shown + ": hung, given up at once");
            return os::Status(os::kErrorTimeout);
        }
        const std::uint64_t busy = other.busyMs;
        if (busy > boundMilliseconds) {
            core_.Advance(boundMilliseconds);
            core_.Record("window.close",
                         shown + ": not taken within " + std::to_string(boundMilliseconds) + " ms");
            return os::Status(os::kErrorTimeout);
        }
        core_.Advance(busy);
        core_.Record("window.close", shown);
        return os::Status();
    }

    int MessageBox(const std::string& text, const std::string& caption,
                   std::uint32_t style) override {
        core_.RecordLoud("messagebox",
                         "\"" + caption + "\": \"" + text + "\" style " + std::to_string(style));
        return kIdOk;
    }

    os::Status SetTimer(os::WindowHandle window, unsigned id, std::uint32_t milliseconds) override {
        if (window == 0) return os::Status(os::kErrorInvalidHandle);
        if (milliseconds < kShortestTimerMs) milliseconds = kShortestTimerMs;
        timers_[{window, id}] = Timer{id, milliseconds, core_.Now() + milliseconds};
        core_.Record("timer.set",
                     std::to_string(id) + " every " + std::to_string(milliseconds) + " ms");
        return os::Status();
    }

    void KillTimer(os::WindowHandle window, unsigned id) override {
        if (timers_.erase({window, id})) core_.Record("timer.kill", std::to_string(id));
    }

    void SetDialogIcon(os::WindowHandle, unsigned) override {}

    std::string LoadString(unsigned id) override {
        const auto& strings = core_.Described().strings;
        const auto it = strings.find(id);
        return it != strings.end() ? it->second : "";
    }

    os::Status AppendSystemMenuItem(os::WindowHandle dialog, unsigned,
                                    const std::string&) override {
        return dialog != 0 ? os::Status() : os::Status(os::kErrorInvalidHandle);
    }

    void InitCommonControls() override {}

  private:
    struct Dialog {
        os::WindowHandle handle = 0;
        unsigned templateId = 0;
        std::string caption;
        os::DialogHandler* handler = nullptr;
        bool ended = false;
        int result = 0;
    };
    struct Timer {
        unsigned id = 0;
        std::uint64_t interval = 0;
        std::uint64_t due = 0;
    };

    Dialog& Top() { return stack_.back(); }

    // A template that the description lists as false is not among the program's resources.
    bool TemplateExists(unsigned templateId) const {
        const auto& dialogs = core_.Described().dialogs;
        const auto it = dialogs.find(templateId);
        return it == dialogs.end() || it->second.has_value();
    }

    std::string Caption(unsigned templateId) const {
        const auto& dialogs = core_.Described().dialogs;
        const auto it = dialogs.find(templateId);
        if (it != dialogs.end() && it->second) return *it->second;
        return templateId == 102 ? "VKT" : "About VOLKIT";
    }

    Core& core_;
    std::vector<Dialog> stack_;
    std::map<std::pair<os::WindowHandle, unsigned>, Timer> timers_;
    unsigned dialogs_ = 0;
};

}  // namespace

std::unique_ptr<os::Windowing> MakeWindowing(Core& core) {
    return std::make_unique<SimWindowing>(core);
}

}  // namespace sim
