// The clipboard on a real X display: xclip reads what the program copied and the program
// pastes what xclip wrote (non-ASCII, and 8 MB in increments both ways), an owner that
// never answers, or sends its increments slowly, gives an empty paste after the deadline
// without running any handler, a program taking the clipboard releases the held object,
// and a clipboard manager keeps the text after the program has ended.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "platform/backends/x11.h"
#include "platform/controls/forms.h"
#include "platform/core/messages.h"
#include "platform/windows/backend.h"
#include "platform/windows/clipboard.h"

// Last: Xlib's macros (None, Bool) would break the headers above.
#include "support/selection.h"
#include <X11/Xatom.h>

namespace platform {
namespace {

namespace fs = std::filesystem;
using namespace desktop;

class ClipboardDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto tool = Missing({"Xvfb", "xclip"}); !tool.empty()) GTEST_SKIP() << tool << " is not installed";
        ASSERT_TRUE(session.Start()) << session.Errors();
        SetBackend(CreateX11Backend());
        ASSERT_EQ(Backend().Name(), "x11");
    }

    // Runs a program while this one keeps serving its selections; its exit status.
    int RunServing(const std::vector<std::string>& args, const std::string& out) {
        return desktop::RunServing(session, args, out);
    }
    std::string Path(const std::string& name) const { return session.Home(name); }

    Session session;
};

TEST_F(ClipboardDesktop, XclipReadsWhatTheProgramCopied) {
    const std::string text = "caf\xC3\xA9 \xE2\x9C\x93 \xE6\x97\xA5\xE6\x9C\xAC";
    Clipboard()->SetAsText(text);
    PrimarySelection()->SetAsText("primary " + text);
    struct Case {
        const char* selection;
        const char* target;
        std::string expected;
    } cases[] = {
        {"clipboard", "UTF8_STRING", text},
        {"clipboard", "text/plain;charset=utf-8", text},
        {"clipboard", "STRING", "caf\xE9 ? ??"},
        {"primary", "UTF8_STRING", "primary " + text},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(RunServing({"xclip", "-o", "-selection", c.selection, "-t", c.target}, Path("out")), 0) << c.target;
        EXPECT_EQ(ReadFile(Path("out")), c.expected) << c.selection << " " << c.target;
    }
    ASSERT_EQ(RunServing({"xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"}, Path("targets")), 0);
    std::string targets = ReadFile(Path("targets"));
    for (const char* t : {"TARGETS", "UTF8_STRING", "text/plain", "STRING"})
        EXPECT_NE(targets.find(std::string(t) + "\n"), std::string::npos) << t << " in " << targets;
}

std::string LargeText(std::size_t bytes) {
    std::string s;
    s.reserve(bytes + 64);
    for (int line = 0; s.size() < bytes; ++line) s += "line " + std::to_string(line) + " \xC3\xBF\xE2\x82\xAC\xE2\x9C\x93\n";
    return s;
}

TEST_F(ClipboardDesktop, EightMegabytesTravelInIncrementsBothWays) {
    const std::string big = LargeText(8 << 20);
    Clipboard()->SetAsText(big);
    ASSERT_EQ(RunServing({"xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING"}, Path("out")), 0);
    EXPECT_TRUE(ReadFile(Path("out")) == big) << "xclip read " << fs::file_size(Path("out")) << " bytes";

    // xclip writes, the program pastes (xclip sends in increments above about 1 MB).
    const std::string other = LargeText((8 << 20) + 12345).substr(3);
    std::ofstream(Path("in"), std::ios::binary) << other;
    ASSERT_GT(Offer(session, Path("in")), 0);
    // Pasted at once, before the notice that the clipboard went elsewhere was read.
    std::string pasted = Clipboard()->AsText();
    EXPECT_FALSE(Clipboard()->Owned());
    EXPECT_EQ(pasted.size(), other.size());
    EXPECT_TRUE(pasted == other);
}

// A peer that asks for a large clipboard (given in increments) naming a window of ours as
// its requestor leaves what that window hears as it was.
TEST_F(ClipboardDesktop, APeerNamingOurWindowAsItsRequestorLeavesWhatItHearsAlone) {
    Clipboard()->SetAsText(LargeText(8 << 20));
    TForm* form = new TForm(nullptr);
    form->HandleNeeded();
    const ::Window ours = x11::WindowOf(form->Handle());
    ASSERT_NE(ours, 0u);
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    XWindowAttributes before{};
    ASSERT_TRUE(XGetWindowAttributes(other, ours, &before));
    const Atom property = XInternAtom(other, "PEER_PASTE", False), incr = XInternAtom(other, "INCR", False);
    XConvertSelection(other, XInternAtom(other, "CLIPBOARD", False), XInternAtom(other, "UTF8_STRING", False), property,
                      ours, CurrentTime);
    XFlush(other);
    // Served: the announcement of increments lands on the window.
    Atom type = None;
    WaitLong([&] {
        Backend().PollInput();
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(other, ours, property, 0, 1, False, AnyPropertyType, &type, &format, &count, &after, &data);
        if (data) XFree(data);
        return type == incr;
    });
    ASSERT_EQ(type, incr);
    XWindowAttributes after{};
    ASSERT_TRUE(XGetWindowAttributes(other, ours, &after));
    EXPECT_EQ(after.all_event_masks, before.all_event_masks);
    XCloseDisplay(other);
    delete form;
}

struct CountingText : TMemoryDataObject {
    static inline std::atomic<int> alive{0};
    CountingText() {
        ++alive;
        Put(CF_UNICODETEXT, Utf8ToUnicodeText("held"));
    }
    ~CountingText() override { --alive; }
};

TEST_F(ClipboardDesktop, AnotherProgramTakingTheClipboardReleasesTheHeldObject) {
    OleSetClipboard(TComPtr<IDataObject>(new CountingText).Get());
    ASSERT_EQ(CountingText::alive, 1);
    std::ofstream(Path("in")) << "xclip's";
    ASSERT_GT(Offer(session, Path("in")), 0);
    WaitFor([] {
        Backend().PollInput();
        return CountingText::alive == 0;
    });
    EXPECT_EQ(CountingText::alive, 0);
    EXPECT_EQ(Clipboard()->AsText(), "xclip's");
}

// An atom, interned on the program's connection (atoms are the display's, whoever asks).
Atom Intern(const char* name) { return XInternAtom(x11::CurrentDisplay(), name, False); }

// Another program owning the clipboard, on a connection of its own served by a thread:
// each selection request goes to `request`, which writes the property and says whether a
// reply is sent (with the property, or None when it set `refused`); each deletion of a
// property on another window (a requestor reading a piece) goes to `deleted`.
class PeerOwner {
public:
    using Request = std::function<bool(const XSelectionRequestEvent&, bool& refused)>;
    using Deleted = std::function<void(const XPropertyEvent&)>;
    PeerOwner() : d(XOpenDisplay(nullptr)) {}
    ~PeerOwner() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (d) XCloseDisplay(d);
    }
    void Start(Request request, Deleted deleted = nullptr) {
        ::Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(d, Intern("CLIPBOARD"), w, CurrentTime);
        XSync(d, False);
        thread_ = std::thread([this, request, deleted] {
            while (!stop_) {
                while (XPending(d)) {
                    XEvent e;
                    XNextEvent(d, &e);
                    if (e.type == SelectionRequest) {
                        const XSelectionRequestEvent& r = e.xselectionrequest;
                        bool refused = false;
                        if (!request(r, refused)) continue;
                        XSelectionEvent reply{};
                        reply.type = SelectionNotify;
                        reply.requestor = r.requestor;
                        reply.selection = r.selection;
                        reply.target = r.target;
                        reply.property = refused ? None : r.property;
                        reply.time = r.time;
                        XSendEvent(d, r.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
                        XFlush(d);
                    } else if (e.type == PropertyNotify && e.xproperty.state == PropertyDelete && deleted) {
                        deleted(e.xproperty);
                        XFlush(d);
                    }
                }
                // Until the server sends more (or a while, to see stop_).
                pollfd p{ConnectionNumber(d), POLLIN, 0};
                poll(&p, 1, 10);
            }
        });
    }
    // Writes an atom list to the requestor's property.
    void Atoms(const XSelectionRequestEvent& r, const std::vector<Atom>& list) const {
        XChangeProperty(d, r.requestor, r.property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(list.data()), int(list.size()));
    }
    // Announces increments of `size` bytes, and hears the requestor delete each piece.
    void AnnounceIncrements(const XSelectionRequestEvent& r, long size) const {
        XSelectInput(d, r.requestor, PropertyChangeMask);
        XChangeProperty(d, r.requestor, r.property, Intern("INCR"), 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&size), 1);
    }

    Display* d;

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A message posted to a window before a paste: the paste, handling only selection traffic,
// leaves it for the loop after it.
struct PostedBeforePaste {
    int handled = 0;
    HWND window = AllocateHWnd([this](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
        if (m == WM_USER) ++handled;
        return 0;
    });
    PostedBeforePaste() { PostMessage(window, WM_USER, 0, 0); }
    ~PostedBeforePaste() { DeallocateHWnd(window); }
    // Runs what is queued for the window; how many of the posted messages it has handled.
    int Dispatched() {
        MSG msg;
        while (PeekMessage(&msg, window, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
        return handled;
    }
};

// Owners that misbehave.
TEST_F(ClipboardDesktop, AnOwnerThatStallsGivesAnEmptyPasteWithoutRunningHandlers) {
    for (bool incrStall : {false, true}) {
        const Atom targets = Intern("TARGETS"), utf8 = Intern("UTF8_STRING");
        PeerOwner peer;
        ASSERT_NE(peer.d, nullptr);
        peer.Start([&](const XSelectionRequestEvent& r, bool&) {
            if (r.target == targets)
                peer.Atoms(r, {targets, utf8});
            else if (incrStall)
                peer.AnnounceIncrements(r, 1 << 20);  // then sends none
            else
                return false;  // never answers
            return true;
        });
        PostedBeforePaste posted;
        SetClipboardTimeout(300);
        EXPECT_EQ(Clipboard()->AsText(), "") << (incrStall ? "stalled increments" : "silent owner");
        EXPECT_EQ(posted.handled, 0) << "a paste handles only selection traffic";
        EXPECT_EQ(posted.Dispatched(), 1);
    }
    SetClipboardTimeout(2000);
}

// An owner that announces increments and then sends one byte at a time, each just before
// the wait for it would run out: the paste as a whole still ends at its deadline, empty,
// and the windows answer again. Sent in full, the text would have taken about four times
// that deadline. The times are long enough for a busy machine to get pieces across.
TEST_F(ClipboardDesktop, AnOwnerDribblingIncrementsCannotHoldThePastePastItsDeadline) {
    constexpr int kTimeoutMs = 900;
    constexpr int kPieceEveryMs = 600;  // under the timeout: each wait alone is met
    const std::string text(4 * 4 * kTimeoutMs / kPieceEveryMs, 'x');
    const Atom targets = Intern("TARGETS"), utf8 = Intern("UTF8_STRING");
    std::atomic<int> sent{0};
    ::Window requestor = None;
    Atom property = None;
    std::size_t next = 0;
    PeerOwner peer;  // after what its thread uses, so that it ends first
    ASSERT_NE(peer.d, nullptr);
    peer.Start(
        [&](const XSelectionRequestEvent& r, bool&) {
            if (r.target == targets) {
                peer.Atoms(r, {targets, utf8});
            } else {
                peer.AnnounceIncrements(r, long(text.size()));
                requestor = r.requestor;
                property = r.property;
                next = 0;
            }
            return true;
        },
        [&](const XPropertyEvent& e) {
            if (e.window != requestor || e.atom != property) return;
            // The last piece was read: the next one (or the empty end) a while later.
            usleep(kPieceEveryMs * 1000);
            std::size_t n = next < text.size() ? 1 : 0;
            XChangeProperty(peer.d, requestor, property, utf8, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text.data() + next), int(n));
            next += n;
            ++sent;
        });
    PostedBeforePaste posted;
    SetClipboardTimeout(kTimeoutMs);
    EXPECT_EQ(Clipboard()->AsText(), "") << "the dribbled text arrived whole";
    EXPECT_GT(sent.load(), 1) << "the owner sent its pieces";
    EXPECT_EQ(posted.handled, 0) << "a paste handles only selection traffic";
    EXPECT_EQ(posted.Dispatched(), 1) << "the window answers after the paste";
    SetClipboardTimeout(2000);
}

// An owner that sends its TARGETS in increments, each piece a while after the last, and
// then refuses each text target just before the wait for it would run out: every wait
// alone is met, yet the paste as a whole ends within its one deadline. The owner counts
// the text targets it was asked for: after its TARGETS (at least 6 x 360 ms) only what is
// left of one deadline (4 x 900 ms) remains, room for two asks of 750 ms at most, where a
// deadline for each ask would have let all four be asked. The TARGETS have more than a
// second to spare within the deadline, so that a busy machine still gets them across.
TEST_F(ClipboardDesktop, APacedOwnerCannotHoldThePastePastOneDeadline) {
    constexpr int kTimeoutMs = 900;
    constexpr int kPieceEveryMs = 360;
    constexpr int kRefuseAfterMs = 750;  // under the timeout: each wait alone is met
    const Atom targets = Intern("TARGETS");
    const std::vector<Atom> list = {targets, Intern("UTF8_STRING"), Intern("text/plain;charset=utf-8"),
                                    Intern("text/plain"), XA_STRING};
    std::atomic<int> textAsks{0};
    ::Window requestor = None;
    Atom property = None;
    std::size_t next = 0;
    PeerOwner peer;  // after what its thread uses, so that it ends first
    ASSERT_NE(peer.d, nullptr);
    peer.Start(
        [&](const XSelectionRequestEvent& r, bool& refused) {
            if (r.target == targets) {
                peer.AnnounceIncrements(r, long(list.size() * 4));
                requestor = r.requestor;
                property = r.property;
                next = 0;
            } else {
                ++textAsks;
                usleep(kRefuseAfterMs * 1000);
                refused = true;
            }
            return true;
        },
        [&](const XPropertyEvent& e) {
            if (e.window != requestor || e.atom != property || next > list.size()) return;
            // The last piece was read: the next atom (or the empty end) a while later.
            usleep(kPieceEveryMs * 1000);
            int n = next < list.size() ? 1 : 0;
            XChangeProperty(peer.d, requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(list.data() + next), n);
            ++next;
        });
    PostedBeforePaste posted;
    SetClipboardTimeout(kTimeoutMs);
    EXPECT_EQ(Clipboard()->AsText(), "");
    EXPECT_GE(textAsks.load(), 1) << "the owner's TARGETS were read";
    EXPECT_LE(textAsks.load(), 2) << "text targets asked beyond the paste's deadline";
    EXPECT_EQ(posted.handled, 0) << "a paste handles only selection traffic";
    EXPECT_EQ(posted.Dispatched(), 1) << "the window answers after the paste";
    SetClipboardTimeout(2000);
}

TEST_F(ClipboardDesktop, AClipboardManagerKeepsTheTextAfterTheProgramEnds) {
    if (!fs::exists("/usr/bin/python3") || std::system("/usr/bin/python3 -c 'import Xlib' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3-xlib is not installed";
    pid_t manager = session.Launch(
        {"/usr/bin/python3", std::string(LUMACAST_SOURCE) + "/tests/platform/services/clipboard_manager.py"},
        Path("manager.log"), Path("manager.err"));
    ASSERT_GT(manager, 0);
    ASSERT_TRUE(OwnedElsewhere("CLIPBOARD_MANAGER"));
    const std::string text = "kept \xE2\x9C\x93 after exit";
    pid_t peer = session.Launch({SERVICES_PEER, "copy", text}, Path("peer.log"), Path("peer.log.err"));
    EXPECT_EQ(session.WaitEnded(peer), 0) << ReadFile(Path("peer.log")) << ReadFile(Path("peer.log.err"));
    ASSERT_EQ(RunServing({"xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING"}, Path("out")), 0);
    EXPECT_EQ(ReadFile(Path("out")), text);
    EXPECT_NE(ReadFile(Path("manager.log")).find("saved"), std::string::npos);
}

}  // namespace
}  // namespace platform
