#include "platform/controls/webbrowser.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <utility>

#include "platform/core/files.h"
#include "platform/core/timer.h"
#include "platform/graphics/graphics.h"
#include "platform/webview/previewfiles.h"
#include "platform/windows/backend.h"
#include "platform/windows/messages.h"
#include "platform/windows/window.h"

extern char** environ;

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPreviewPage = "ruffle/preview.html";

// A path below the program folder as the path of its address under the helper's scheme ("" when the
// file lies elsewhere).
std::string ServedPath(const std::string& folder, const std::string& path) {
    std::error_code ec;
    fs::path root = fs::canonical(folder, ec);
    if (ec) return "";
    fs::path file = fs::weakly_canonical(path, ec);
    if (ec) return "";
    fs::path relative = file.lexically_relative(root);
    if (relative.empty()) return "";
    std::string top = relative.begin()->string();
    if ((top != "temp" && top != "ruffle") || std::distance(relative.begin(), relative.end()) < 2) return "";
    for (const fs::path& part : relative)
        if (part == "..") return "";
    std::string url = "/";
    static const char* hex = "0123456789ABCDEF";
    for (unsigned char c : relative.generic_string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            url += char(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

// The view whose helper was prepared ahead and waits to be taken, and how many pages the
// helpers of this process were asked to load.
TCppWebBrowser* gPrepared = nullptr;
int gPagesAsked = 0;

// The helper prepared ahead runs at the lowest priority, so that its start, the page and the
// player's compilation never take the processor from anything else; the view that takes it
// over gives it the program's own priority again, every thread of it and of its browser
// processes, the ones they start later included.
//
// A per-thread nice value cannot do that: a thread's nice is copied into the threads it
// makes, and GLib's shared thread pool (GIO's tasks, GStreamer's tasks in the web process)
// records the scheduling of the thread that made a process's first pool and gives it to
// every pool thread it makes afterwards, so a browser started lowered makes lowered threads
// for as long as it runs, whatever was raised meanwhile. So the helper prepared ahead leads
// a session of its own, which its browser processes share, and the priority is the one of
// that session's scheduling group (its autogroup): one value for all its threads, present
// and future, lowered and raised by one write. Raising it back to a priority that is not
// above normal needs no right; the kernel takes at most one such write in a tenth of a
// second from an unprivileged program, so a refused one is tried again for a moment. Where
// the kernel has no autogroups, or groups the program's processes otherwise (cgroups with
// the processor controller), the prepared helper runs at the program's priority.
constexpr int kBackgroundNice = 19;

// How long a page told to pause is given to say it has, before its processes are stopped
// all the same (a view closed is given two seconds to stand still).
constexpr std::uint64_t kPauseAnswerMs = 1500;

// Milliseconds on the system's steady clock (a helper's answer comes in real time).
std::uint64_t SteadyMs() {
    return std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count());
}

// The nice value of the scheduling group of a process's session (0 when unknown).
int AutogroupNice(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/%d/autogroup", int(pid));
    FILE* f = std::fopen(path, "r");
    if (!f) return 0;
    int nice = 0;
    if (std::fscanf(f, "%*s nice %d", &nice) != 1) nice = 0;
    std::fclose(f);
    return nice;
}

void SetAutogroupNice(pid_t pid, int nice) {
    std::string path = "/proc/" + std::to_string(pid) + "/autogroup";
    std::string value = std::to_string(nice);
    for (int tries = 0; tries < 30; ++tries) {
        int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return;  // no autogroups
        ssize_t n = write(fd, value.data(), value.size());
        int error = errno;
        close(fd);
        if (n >= 0 || error != EAGAIN) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Ends a helper, with the browser processes it started (its process group), and collects
// it, never waiting without a bound: a moment to leave by itself after "quit", then it is
// killed (a stopped process is killed all the same). The group is killed while the helper
// is not yet collected, so its id cannot have been taken by another process meanwhile.
void EndHelperProcesses(pid_t pid) {
    for (int i = 0; i < 20; ++i) {
        siginfo_t info{};
        if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return;  // not ours any more
        if (info.si_pid == pid) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    killpg(pid, SIGKILL);
    kill(pid, SIGKILL);
    // A killed process is gone at once unless the kernel holds it in a call; then it is
    // left to be collected with the program.
    int status = 0;
    for (int i = 0; i < 40 && waitpid(pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
}

bool IsMovie(const std::string& path) {
    std::string ext = fs::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".swf";
}

}  // namespace

TCppWebBrowser::TCppWebBrowser(TComponent* owner) : TCustomControl(owner) {
    SetBounds(0, 0, 300, 150);
    SetColor(clBlack);
    timer_ = new TTimer(this);
    timer_->SetInterval(100);
    timer_->SetEnabled(false);
    timer_->SetOnTimer([this](TObject*) { Poll(); });
}

TCppWebBrowser::~TCppWebBrowser() {
    if (gPrepared == this) gPrepared = nullptr;
    StopHelper();
}

int TCppWebBrowser::PagesAsked() { return gPagesAsked; }

std::string TCppWebBrowser::ProgramFolder() const {
    return programFolder_.empty() ? ProgramDir() : IncludeTrailingPathDelimiter(programFolder_);
}

void TCppWebBrowser::SetProgramFolder(const std::string& folder) {
    if (folder == programFolder_) return;
    programFolder_ = folder;
    // The helper gives the files of the folder it was started with.
    StopHelper();
    pageReady_ = false;
}

std::string TCppWebBrowser::HelperProgram() const {
    return helperProgram_.empty() ? ProgramDir() + "lumacast-webview" : helperProgram_;
}

void TCppWebBrowser::Fail(const std::string& why) {
    state_ = TState::Unavailable;
    unavailable_ = why;
    PlaceArea();
    Invalidate();
}

void TCppWebBrowser::Navigate(const std::string& path) {
    Poll();
    navigations_.push_back({path, Width(), Height(), Showing()});
    location_ = path;
    unavailable_.clear();
    pageError_.clear();
    std::string folder = ProgramFolder();
    std::string served = ServedPath(folder, path);
    if (served.empty()) return Fail("the page lies outside the program folder");
    if (!fs::is_regular_file(path)) return Fail("the page does not exist");

    // A display without native areas (headless): the placeholder stands for the page.
    HWND top = HandleAllocated() ? GetAncestor(Handle(), GA_ROOT) : nullptr;
    bool movie = IsMovie(path);
    if (!helperPid_ && movie && keepPageLoaded_ && top) TakePreparedHelper(top);
    if (!area_ && top) area_ = Backend().CreateEmbedArea(top);
    if (!area_) {
        state_ = TState::Placeholder;
        Invalidate();
        return;
    }
    if (!fs::is_regular_file(folder + "ruffle/ruffle.js") || !fs::is_regular_file(folder + kPreviewPage))
        return Fail("the program folder has no copy of the Flash player");
    if (!helperPid_ && !StartHelper()) return Fail("the preview helper cannot start");

    const std::string origin = kPreviewOrigin;
    bool sent = true;
    prepared_ = false;
    if (movie && pageReady_ && keepPageLoaded_) {
        sent = Send("movie " + origin + served.substr(1));
    } else if (movie && pageLoadingAhead_ && keepPageLoaded_) {
        // The page prepared ahead is still on its way: the movie follows once it has loaded.
        pendingMovie_ = origin + served.substr(1);
    } else if (movie) {
        sent = AskPage(origin + kPreviewPage + "?movie=" + served);
    } else {
        sent = AskPage(origin + served.substr(1));
    }
    if (!sent) {
        StopHelper();
        return Fail("the preview helper stopped");
    }
    state_ = TState::Loading;
    PlaceArea();
    Invalidate();
}

void TCppWebBrowser::PrepareAhead(const std::string& moviePath) {
    Poll();
    if (helperPid_) return;
    std::string folder = ProgramFolder();
    std::string served = ServedPath(folder, moviePath);
    if (served.empty() || !fs::is_regular_file(folder + "ruffle/ruffle.js") ||
        !fs::is_regular_file(folder + kPreviewPage))
        return;
    HandleNeeded();
    HWND top = GetAncestor(Handle(), GA_ROOT);
    if (!area_ && top) area_ = Backend().CreateEmbedArea(top);
    if (!area_ || !StartHelper(true)) return;
    // The page makes a player at once that waits for this movie: the player's WebAssembly
    // is then fetched and compiled, and an instance made, before anyone asks for the movie.
    if (!AskPage(std::string(kPreviewOrigin) + kPreviewPage + "?ahead=" + served)) {
        StopHelper();
        return;
    }
    pageLoadingAhead_ = true;
    unavailable_.clear();
    state_ = TState::Loading;
    gPrepared = this;
    PlaceArea();
}

bool TCppWebBrowser::TakePreparedHelper(HWND top) {
    TCppWebBrowser* from = gPrepared;
    if (!from || from == this) return false;
    from->Poll();  // a helper that died meanwhile is not taken
    if (!from->helperPid_ || !from->area_ || from->ProgramFolder() != ProgramFolder() ||
        from->HelperProgram() != HelperProgram())
        return false;
    gPrepared = nullptr;
    from->timer_->SetEnabled(false);
    // The helper's window stays embedded in its area, which moves into this view's window.
    if (area_) Backend().DestroyEmbedArea(area_);
    area_ = std::exchange(from->area_, 0);
    Backend().MoveEmbedArea(area_, top);
    helperPid_ = std::exchange(from->helperPid_, 0);
    channel_ = std::exchange(from->channel_, -1);
    SetAutogroupNice(helperPid_, AutogroupNice(getpid()));
    Send("show");
    input_ = std::exchange(from->input_, std::string());
    pageReady_ = std::exchange(from->pageReady_, false);
    pageLoadingAhead_ = std::exchange(from->pageLoadingAhead_, false);
    from->prepared_ = false;
    from->state_ = TState::Idle;
    timer_->SetEnabled(true);
    return true;
}

void TCppWebBrowser::ReleaseHelper() {
    if (gPrepared == this) gPrepared = nullptr;
    StopHelper();
    if (state_ != TState::Unavailable) state_ = TState::Idle;
}

bool TCppWebBrowser::AskPage(const std::string& url) {
    pageReady_ = false;
    pageLoadingAhead_ = false;
    pendingMovie_.clear();
    ++gPagesAsked;
    return Send("navigate " + url);
}

TCppWebBrowser::TState TCppWebBrowser::State() {
    Poll();
    return state_;
}

bool TCppWebBrowser::StartHelper(bool background) {
    std::string program = HelperProgram();
    if (access(program.c_str(), X_OK) != 0) return false;
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    // WebKit's warnings (no session bus, and so on) are not the program's output.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Nothing else: whatever the program was given open by what started it (and is not
    // closed on exec) stays with the program.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // A process group of its own, which its browser processes join: ending the helper ends
    // them with it. One prepared ahead leads a session of its own (and so its group), whose
    // scheduling group is lowered.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, background ? POSIX_SPAWN_SETSID : POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    std::string id = std::to_string(area_);
    std::string folder = ProgramFolder();
    char* argv[] = {program.data(), id.data(), folder.data(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return false;
    }
    if (background) SetAutogroupNice(pid, kBackgroundNice);
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    helperPid_ = pid;
    channel_ = fds[0];
    helperStopped_ = false;
    pauseAsked_ = false;
    input_.clear();
    pageReady_ = false;
    pageLoadingAhead_ = false;
    timer_->SetEnabled(true);
    return true;
}

void TCppWebBrowser::StopHelper() {
    timer_->SetEnabled(false);
    if (helperPid_) {
        ContinueHelper();  // a stopped helper could not leave by itself
        Send("quit");
        EndHelperProcesses(helperPid_);
        helperPid_ = 0;
    }
    if (channel_ >= 0) close(channel_);
    channel_ = -1;
    pageReady_ = false;
    pageLoadingAhead_ = false;
    pendingMovie_.clear();
    prepared_ = false;
    pauseAsked_ = false;
}

bool TCppWebBrowser::Send(const std::string& line) {
    if (channel_ < 0) return false;
    std::string text = line + "\n";
    const char* p = text.data();
    size_t left = text.size();
    for (int tries = 0; left > 0 && tries < 100; ++tries) {
        ssize_t n = send(channel_, p, left, MSG_NOSIGNAL);
        if (n > 0) {
            p += n;
            left -= size_t(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } else {
            return false;
        }
    }
    return left == 0;
}

void TCppWebBrowser::Poll() {
    if (channel_ < 0) return;
    char buffer[1024];
    bool ended = false;
    for (;;) {
        ssize_t n = recv(channel_, buffer, sizeof(buffer), 0);
        if (n > 0) {
            input_.append(buffer, size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        break;
    }
    for (size_t end; (end = input_.find('\n')) != std::string::npos;) {
        HandleLine(input_.substr(0, end));
        input_.erase(0, end + 1);
    }
    // Seen, not collected: StopHelper ends what is left of its processes, then collects it.
    siginfo_t info{};
    bool exited = waitid(P_PID, id_t(helperPid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == helperPid_;
    if (ended || exited) {
        // The helper is gone: the next Navigate starts it again.
        StopHelper();
        Fail("the preview helper stopped");
        return;
    }
    FollowShowing();
}

void TCppWebBrowser::FollowShowing() {
    // A helper prepared ahead waits hidden and still by itself, and is shown by the view
    // that takes it.
    if (!helperPid_ || gPrepared == this) return;
    const bool showing = Showing() && HandleAllocated();
    // A view out of sight does no work: its page would go on playing (and drawing, its
    // window being only covered), so the helper and its browser processes are stopped
    // altogether. They go on where they were when the view shows again, the page loaded and
    // its player made, so the preview is back at once.
    //
    // A stop should not land while the page is at work: a player stopped in the middle of a
    // frame or of a movie's start, or a frame on its way between the browser's processes,
    // wakes in the middle of that work with every deadline long passed. So the page is first told to
    // pause (the view hidden, which stops the browser's drawing, and the player suspended),
    // and the processes are stopped once it says it has; a page that does not answer in
    // time is stopped all the same. Shown again, the processes are continued and then the
    // page resumed: it draws afresh.
    if (showing) {
        if (!pauseAsked_ && !helperStopped_) return;
        ContinueHelper();
        if (pauseAsked_) Send("resume");
        pauseAsked_ = false;
        return;
    }
    if (helperStopped_) return;
    if (!pauseAsked_) {
        pauseAsked_ = Send("pause");
        pauseAskedAt_ = SteadyMs();
        if (pauseAsked_) return;
    } else if (SteadyMs() - pauseAskedAt_ < kPauseAnswerMs) {
        return;
    }
    StopProcesses();
}

void TCppWebBrowser::StopProcesses() {
    const bool showing = Showing() && HandleAllocated();
    if (showing || helperStopped_ || !helperPid_) return;
    killpg(helperPid_, SIGSTOP);
    helperStopped_ = true;
}

void TCppWebBrowser::ContinueHelper() {
    if (!helperStopped_ || !helperPid_) return;
    killpg(helperPid_, SIGCONT);
    helperStopped_ = false;
}

void TCppWebBrowser::HandleLine(const std::string& line) {
    if (line.rfind("loaded ", 0) == 0) {
        if (line.find(kPreviewPage) != std::string::npos) {
            pageReady_ = true;
            pageLoadingAhead_ = false;
        }
        if (state_ == TState::Loading) state_ = TState::Loaded;
        if (pageReady_ && !pendingMovie_.empty()) {
            if (!Send("movie " + std::exchange(pendingMovie_, std::string()))) Fail("the preview helper stopped");
            state_ = TState::Loading;
        }
    } else if (line == "prepared") {
        prepared_ = true;
        // Made while shown (a page hidden from the start prepares less), then hidden while
        // it waits: a hidden page draws nothing and its animation frames stand still.
        if (gPrepared == this) Send("hide");
    } else if (line == "paused") {
        if (pauseAsked_) StopProcesses();
    } else if (line == "playing") {
        if (state_ != TState::Unavailable) state_ = TState::Playing;
    } else if (line.rfind("error ", 0) == 0) {
        pageError_ = line.substr(6);
    } else if (line.rfind("failed ", 0) == 0) {
        Fail("the page could not be loaded: " + line.substr(7));
    }
}

namespace {

// Messages after which a control's native area is placed again: its window moved, was
// sized, shown or hidden.
bool MovesNativeArea(UINT msg) {
    switch (msg) {
        case WM_WINDOWPOSCHANGED:
        case WM_SIZE:
        case WM_MOVE:
        case WM_SHOWWINDOW:
        case CM_SHOWINGCHANGED:
        case CM_VISIBLECHANGED: return true;
        default: return false;
    }
}

// A control's place in its top-level window's coordinates.
TRect RectInTop(HWND hwnd) {
    RECT mine, outer;
    GetWindowRect(hwnd, &mine);
    GetWindowRect(GetAncestor(hwnd, GA_ROOT), &outer);
    return TRect(mine.left - outer.left, mine.top - outer.top, mine.right - outer.left, mine.bottom - outer.top);
}

}  // namespace

void TCppWebBrowser::PlaceArea() {
    if (!area_) return;
    bool visible = state_ != TState::Unavailable && Showing() && HandleAllocated();
    Backend().PlaceEmbedArea(area_, HandleAllocated() ? RectInTop(WindowHandle()) : TRect(), visible);
    FollowShowing();
}

void TCppWebBrowser::DestroyWnd() {
    if (gPrepared == this) gPrepared = nullptr;
    StopHelper();
    if (area_) Backend().DestroyEmbedArea(area_);
    area_ = 0;
    if (state_ != TState::Idle && state_ != TState::Unavailable) state_ = TState::Idle;
    TCustomControl::DestroyWnd();
}

void TCppWebBrowser::Dispatch(TMessage& message) {
    TCustomControl::Dispatch(message);
    if (MovesNativeArea(message.Msg)) PlaceArea();
}

void TCppWebBrowser::Paint() {
    // What lies under the embedded browser, and what shows when there is none.
    TCanvas* canvas = Canvas();
    TRect rect = ClientRect();
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(state_ == TState::Unavailable ? TColor(0x303030) : Color());
    canvas->FillRect(rect);
    std::string text;
    if (state_ == TState::Unavailable) {
        text = "The preview is unavailable.";
    } else if (state_ == TState::Placeholder) {
        text = ExtractFileName(location_);
    }
    if (!text.empty()) {
        canvas->Brush()->SetStyle(bsClear);
        canvas->SetFont(Font());
        canvas->Font()->SetColor(clWhite);
        DrawText(TextDC(canvas), text, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    }
    PlaceArea();
}

// ---------------------------------------------------------------- TOverlayPanel

TOverlayPanel::~TOverlayPanel() {
    if (area_) Backend().DestroyOverlayArea(area_);
}

void TOverlayPanel::PlaceArea() {
    if (!HandleAllocated()) return;
    bool visible = Showing() && Width() > 0 && Height() > 0;
    if (!area_ && visible) area_ = Backend().CreateOverlayArea(GetAncestor(WindowHandle(), GA_ROOT));
    if (area_) Backend().PlaceOverlayArea(area_, RectInTop(WindowHandle()), visible);
}

void TOverlayPanel::DestroyWnd() {
    if (area_) Backend().DestroyOverlayArea(area_);
    area_ = 0;
    TPanel::DestroyWnd();
}

void TOverlayPanel::Dispatch(TMessage& message) {
    TPanel::Dispatch(message);
    if (MovesNativeArea(message.Msg)) PlaceArea();
}

}  // namespace platform
