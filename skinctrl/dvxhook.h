// A window procedure put in front of a window's own, as the skinned frames use it: while
// the hook lives, the window's messages go to a member function of its owner, which can
// still call the window's own procedure. Owners are found by window, so a message that
// arrives after the owner let go falls through to the default procedure. Everything runs
// on the user-interface thread.
#pragma once

#include <map>

#include "platform/windows/window.h"

namespace skinctrl {

template <class Owner, platform::LRESULT (Owner::*Handle)(platform::UINT, platform::WPARAM, platform::LPARAM)>
class TdvxWindowHook {
public:
    platform::HWND Window() const { return window_; }

    void Install(platform::HWND window, Owner* owner) {
        using namespace platform;
        window_ = window;
        previous_ = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWLP_WNDPROC));
        Owners()[window] = owner;
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Proc));
    }

    // Whether `owner` still hooks window h: a message passed on may have freed it.
    static bool HeldBy(platform::HWND h, const Owner* owner) {
        auto it = Owners().find(h);
        return it != Owners().end() && it->second == owner;
    }

    platform::LRESULT CallPrevious(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam) const {
        return platform::CallWindowProcA(previous_, window_, msg, wParam, lParam);
    }

    // The window is being destroyed: nothing is given back.
    void Forget() {
        Owners().erase(window_);
        window_ = nullptr;
    }

    // Gives the window its own procedure back, unless another hook went in front of ours
    // since. The window, or nullptr when there was none or it is gone.
    platform::HWND Remove() {
        using namespace platform;
        if (!window_) return nullptr;
        HWND h = window_;
        Forget();
        if (!IsWindow(h)) return nullptr;
        if (reinterpret_cast<WNDPROC>(GetWindowLongPtrA(h, GWLP_WNDPROC)) == &Proc)
            SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
        return h;
    }

private:
    static std::map<platform::HWND, Owner*>& Owners() {
        static std::map<platform::HWND, Owner*> owners;
        return owners;
    }
    static platform::LRESULT Proc(platform::HWND h, platform::UINT msg, platform::WPARAM wParam,
                                  platform::LPARAM lParam) {
        auto it = Owners().find(h);
        if (it == Owners().end()) return platform::DefWindowProcA(h, msg, wParam, lParam);
        return (it->second->*Handle)(msg, wParam, lParam);
    }

    platform::HWND window_ = nullptr;
    platform::WNDPROC previous_ = nullptr;
};

}  // namespace skinctrl
