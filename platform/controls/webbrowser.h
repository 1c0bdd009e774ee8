#pragma once
// TCppWebBrowser: the area where the program shows a page, in practice the player
// preview. A ".swf" path is shown in the program's own preview page (the movie fitted to
// the view, playing at once, nothing over it) by the program folder's copy of the Flash
// player (ruffle/). The helper program lumacast-webview (WebKitGTK) shows the page and
// answers the page's requests itself, under an address scheme of its own, from the program
// folder's temp/ and ruffle/ only (TPreviewFiles; no socket listens anywhere); it is
// embedded into a native area of the display that follows this control. The helper starts on the first Navigate, is told what to show over its
// stdin and answers on its stdout; it ends with the control, and a helper that died is
// started again by the next Navigate. It ends with the program too, however the program
// ends, stopped or not: it leaves a watch behind that ends its process group once the
// program's end of the channel closes.
//
// Without a display of its own (headless) the control paints a placeholder and records
// every page it was asked to show with its size and visibility. When the preview cannot
// be shown (no helper, no player copy, a page outside the program folder, a helper that
// died) it says so in its area; nothing else is affected.
//
// Starting the helper and loading the page and the player (its 14 MB WebAssembly fetched
// and compiled, a first player instance made) takes about a second. A view that is never
// shown can do that ahead of need (PrepareAhead); the first other view that is given a
// movie and has no helper of its own takes that helper over, with its page and its native
// area, instead of starting one.
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/controls/extctrls.h"

namespace platform {

class TTimer;

class TCppWebBrowser : public TCustomControl {
public:
    explicit TCppWebBrowser(TComponent* owner);
    ~TCppWebBrowser() override;
    void Dispatch(TMessage& message) override;

    // Shows the file at path (below the program folder's temp/ or ruffle/).
    void Navigate(const std::string& path);

    // What Navigate was asked, with the view's size and visibility at that moment.
    struct TNavigation {
        std::string path;
        int width = 0, height = 0;
        bool visible = false;
    };
    const std::vector<TNavigation>& Navigations() const { return navigations_; }
    const std::string& LocationPath() const { return location_; }

    enum class TState {
        Idle,         // nothing asked yet
        Placeholder,  // no display area of its own (headless): nothing is played
        Loading,      // the helper was told to show the page
        Loaded,       // the page is loaded
        Playing,      // the preview page's player runs the movie
        Unavailable,  // the preview cannot be shown (see Unavailability)
    };
    // Reads what the helper said so far, then answers.
    TState State();
    const std::string& Unavailability() const { return unavailable_; }
    // The last script error the page reported ("" when none).
    const std::string& PageError() const { return pageError_; }
    // The helper's process id (0 when none runs) and the display area's id (0 when none).
    pid_t HelperPid() const { return helperPid_; }
    std::uint64_t AreaId() const { return area_; }

    // The folder whose temp/ and ruffle/ the view may show (the program folder unless set) and
    // the helper program (lumacast-webview beside the program unless set).
    std::string ProgramFolder() const;
    void SetProgramFolder(const std::string& folder);
    std::string HelperProgram() const;
    void SetHelperProgram(const std::string& program) { helperProgram_ = program; }
    // Starts the helper out of sight with the preview page loaded and a player made that
    // waits for the movie at moviePath (which need not exist yet). The next view of this
    // program folder and helper program that is given a movie while it has no helper takes
    // this one's; a helper that dies before is not taken. Once the page's player is made it
    // is suspended and the helper's window hidden, until taken. Nothing is prepared without a
    // display area (headless) or while this view's helper runs.
    void PrepareAhead(const std::string& moviePath);
    // The prepared page's player is made and waits for its movie.
    bool Prepared() const { return prepared_; }
    // Ends this view's helper and its browser processes; the next movie it is given starts
    // or takes one again.
    void ReleaseHelper();
    // Pages asked of the helpers of this process so far (each one loads the player anew).
    static int PagesAsked();

    // A movie following another in the preview page replaces only the movie (true, the
    // default) or reloads the whole page.
    bool KeepPageLoaded() const { return keepPageLoaded_; }
    void SetKeepPageLoaded(bool value) { keepPageLoaded_ = value; }

protected:
    void Paint() override;
    void DestroyWnd() override;

private:
    void Fail(const std::string& why);
    // background: at the lowest priority (a helper prepared ahead).
    bool StartHelper(bool background = false);
    void StopHelper();
    bool Send(const std::string& line);
    void Poll();
    void HandleLine(const std::string& line);
    void PlaceArea();
    bool TakePreparedHelper(HWND top);
    bool AskPage(const std::string& url);
    // Pauses the page and then stops the helper's processes while this control does not
    // show (its window's hiding included, which sends the control nothing), and continues
    // them and resumes the page when it shows again.
    void FollowShowing();
    void StopProcesses();
    void ContinueHelper();

    std::vector<TNavigation> navigations_;
    std::string location_;
    std::string programFolder_;
    std::string helperProgram_;
    bool keepPageLoaded_ = true;
    TState state_ = TState::Idle;
    std::string unavailable_;
    std::string pageError_;
    TTimer* timer_ = nullptr;
    std::uint64_t area_ = 0;
    pid_t helperPid_ = 0;
    int channel_ = -1;
    std::string input_;
    bool pageReady_ = false;
    bool pageLoadingAhead_ = false;  // the page prepared ahead is still loading
    std::string pendingMovie_;       // given while that page was still loading
    bool prepared_ = false;
    bool helperStopped_ = false;  // the helper's processes stand stopped (SIGSTOP)
    bool pauseAsked_ = false;     // the page was told to pause (and is not resumed yet)
    std::uint64_t pauseAskedAt_ = 0;  // when (the tick), for an answer that does not come
};

// A panel that stays visible above the embedded areas of its window (the web view's
// browser): the browser's window covers the program's own pixels, so on a display with
// such areas the panel's part of the window is shown again in a native window of its own,
// stacked above them, which takes the mouse for it. It draws, and is laid out and driven,
// as any panel; headless it is one.
class TOverlayPanel : public TPanel {
public:
    explicit TOverlayPanel(TComponent* owner) : TPanel(owner) {}
    ~TOverlayPanel() override;
    void Dispatch(TMessage& message) override;
    // The display's window that shows it (0 none: headless, or not shown yet).
    std::uint64_t AreaId() const { return area_; }

protected:
    void DestroyWnd() override;

private:
    void PlaceArea();
    std::uint64_t area_ = 0;
};

}  // namespace platform
