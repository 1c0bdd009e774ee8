#pragma once
// What the dialog tests share: clicks on a control through the backend's input, a
// recording shell launcher, and where the screenshots go.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/controls/forms.h"
#include "platform/core/shell.h"
#include "platform/windows/backend.h"
#include "platform/windows/input.h"
#include "support/pump.h"

namespace dialogtest {

// Presses and releases the left button at the centre of a control of a shown form.
inline void ClickAt(platform::TCustomForm* form, platform::TControl* control, int dx = -1, int dy = -1) {
    platform::TPoint at = control->ClientToScreen(
        platform::TPoint(dx < 0 ? control->Width() / 2 : dx, dy < 0 ? control->Height() / 2 : dy));
    platform::TPoint in = form->ScreenToClient(at);
    platform::InputMouseMove(form->Handle(), in.x, in.y);
    testsupport::PumpWindows();
    platform::InputMouseButton(form->Handle(), in.x, in.y, platform::MouseButton::Left, true);
    platform::InputMouseButton(form->Handle(), in.x, in.y, platform::MouseButton::Left, false);
    testsupport::PumpWindows();
}

// Presses and releases a key as the message loop hands it on: the focused control first,
// then the form's dialog keys (Return, Escape).
inline void PressKey(platform::WORD key) {
    platform::InputKey(key, true);
    platform::InputKey(key, false);
    platform::Application->ProcessMessages();
    testsupport::PumpWindows();
}

// Whether a control with room to spare right of its text shows there what lies beside it
// (a transparent check box over the window's picture), not a box of its own colour.
inline bool BlendsIntoItsSurroundings(platform::TCustomForm* form, platform::TControl* control) {
    testsupport::PumpWindows();
    const platform::TPoint inside = form->ScreenToClient(
        control->ClientToScreen(platform::TPoint(control->Width() - 3, control->Height() / 2)));
    return platform::GetWindowSurfacePixel(form->Handle(), inside.x, inside.y) ==
           platform::GetWindowSurfacePixel(form->Handle(), inside.x + 5, inside.y);
}

// The pixels of a control as the form's window shows them, row by row.
inline std::vector<platform::COLORREF> ShownPixels(platform::TCustomForm* form, platform::TControl* control) {
    testsupport::PumpWindows();
    const platform::TPoint at = form->ScreenToClient(control->ClientToScreen(platform::TPoint(0, 0)));
    std::vector<platform::COLORREF> out;
    for (int y = 0; y < control->Height(); ++y)
        for (int x = 0; x < control->Width(); ++x)
            out.push_back(platform::GetWindowSurfacePixel(form->Handle(), at.x + x, at.y + y));
    return out;
}

// How many of two lists' pixels differ, place by place (over the shorter list).
inline int Differing(const std::vector<platform::COLORREF>& a, const std::vector<platform::COLORREF>& b) {
    int n = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) n += a[i] != b[i];
    return n;
}

// Records every program the shell would start.
class LaunchRecorder : public platform::TProcessLauncher {
public:
    explicit LaunchRecorder(std::vector<std::vector<std::string>>* log) : log_(log) {}
    bool Launch(const std::vector<std::string>& argv, std::string&) override {
        log_->push_back(argv);
        return true;
    }

private:
    std::vector<std::vector<std::string>>* log_;
};

// Installs a recorder for the life of the object.
struct RecordedLaunches {
    std::vector<std::vector<std::string>> launched;
    std::unique_ptr<platform::TProcessLauncher> previous;
    RecordedLaunches() { previous = platform::SetProcessLauncher(std::make_unique<LaunchRecorder>(&launched)); }
    ~RecordedLaunches() { platform::SetProcessLauncher(std::move(previous)); }
};

// A screenshot of the form's window, beside the test program.
inline void Screenshot(platform::TCustomForm* form, const std::string& name) {
    testsupport::PumpWindows();
    platform::SaveWindowImage(form->Handle(), name);
}

}  // namespace dialogtest
