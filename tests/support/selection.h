#pragma once
// Peers of a test's own process on its display's selections (the clipboard): xclip reading
// what this process holds while it answers, or offering bytes for this process to paste.
// Include it after the platform's headers: Xlib's macros (None, Bool) would break them.
#include <poll.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/backends/x11.h"
#include "platform/windows/backend.h"
#include "support/desktop.h"

#include <X11/Xlib.h>

namespace desktop {

// The window that owns the selection now, None when none does.
inline ::Window SelectionOwner(const char* selection) {
    Display* d = platform::x11::CurrentDisplay();
    return XGetSelectionOwner(d, XInternAtom(d, selection, False));
}

// Waits until a window other than `before` owns the selection, about ten seconds at most.
// Looked at every millisecond: benches time what follows.
inline bool OwnedElsewhere(const char* selection, ::Window before = None) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        const ::Window w = SelectionOwner(selection);
        if (w != None && w != before) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Runs a peer (xclip reading a selection) to its end while this process answers the
// requests for its selections; its exit status, -2 when it did not end in about a minute
// (it is then ended).
inline int RunServing(Session& session, const std::vector<std::string>& args, const std::string& out) {
    const pid_t pid = session.Launch(args, out, session.Home("peer.err"));
    if (pid <= 0) return -1;
    const int fd = ConnectionNumber(platform::x11::CurrentDisplay());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
        platform::Backend().PollInput();
        const int status = session.Ended(pid);
        if (status >= 0) return status;
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, 1);
    }
    session.End(pid);
    return -2;
}

// xclip offers the file's bytes (under `target`, or as text when empty) until one paste has
// read them; its PID once it owns the clipboard, -1 when it did not come to own it.
inline pid_t Offer(Session& session, const std::string& file, const std::string& target = "") {
    const ::Window before = SelectionOwner("CLIPBOARD");
    std::vector<std::string> args = {"xclip", "-i", "-selection", "clipboard"};
    if (!target.empty()) args.insert(args.end(), {"-t", target});
    args.insert(args.end(), {"-loops", "1", "-quiet", file});
    const pid_t pid = session.Launch(args, session.Home("xclip.log"), session.Home("xclip.err"));
    if (pid <= 0 || !OwnedElsewhere("CLIPBOARD", before)) return -1;
    return pid;
}

}  // namespace desktop
