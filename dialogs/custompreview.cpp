// When the preview is rebuilt: at once after a discrete change, and 500 milliseconds after
// the last of a run of typed changes (the timer restarts with every change, so a run of
// keys or spin clicks gives one rebuild after it ends).
#include "dialogs/customfrm.h"

#include <utility>

#include "formbase/settings.h"
#include "jobmodel/playerbridge.h"
#include "treeview/vasttrees.h"

using namespace platform;

namespace {

// From the moment the job list is left empty to the helper's end: a list emptied and filled
// again in one go (a DVD read afresh, the last row deleted and another added) keeps it.
constexpr int kReleaseAfterEmptyMs = 10000;

// The preview's helper, page and player made ready out of sight in the main window while the
// job list has rows (Customize needs one), and given back once it has stayed empty a while:
// a program left with an empty list holds no helper and its browser processes (about
// 480 MB resident, several seconds of processor time to start).
class TPreviewAhead : public TComponent {
public:
    TPreviewAhead(TCustomForm* host, treeview::TBaseVastTree* jobList)
        : TComponent(host), host_(host), jobList_(jobList), release_(new TTimer(this)) {
        release_->SetEnabled(false);
        release_->SetInterval(kReleaseAfterEmptyMs);
        release_->SetOnTimer([this](TObject*) {
            release_->SetEnabled(false);
            if (jobList_->RootNodeCount() == 0) Release();
        });
    }
    ~TPreviewAhead() override;

    // Whenever the program waits for input: the list's rows say whether a helper is wanted.
    void Idle() {
        if (jobList_->RootNodeCount() > 0) {
            release_->SetEnabled(false);
            if (!view_) Prepare();
        } else if (view_ && !release_->Enabled()) {
            release_->SetEnabled(true);
        }
    }

private:
    void Prepare() {
        // A hidden view of the dialog's preview size, in host; the dialog's own view takes
        // its helper over when it shows its first movie. It goes with host, and its helper
        // (with its browser processes) with it.
        view_ = new TCppWebBrowser(host_);
        view_->SetVisible(false);
        view_->SetParent(host_);
        view_->SetBounds(0, 0, 360, 270);
        view_->SetProgramFolder(ProgramFolder());
        // A dialog that showed its preview meanwhile has a helper of its own.
        if (!frmCustom || frmCustom->webBrowser->HelperPid() == 0)
            view_->PrepareAhead(jobmodel::PreviewPlayerPath(ProgramFolder()));
    }
    void Release() {
        delete std::exchange(view_, nullptr);
        // The dialog's view, once it took the helper, holds it until now; a dialog showing
        // keeps its own (its row stays until it closes).
        if (frmCustom && !frmCustom->Visible()) frmCustom->webBrowser->ReleaseHelper();
    }

    TCustomForm* host_;
    treeview::TBaseVastTree* jobList_;
    TTimer* release_;
    TCppWebBrowser* view_ = nullptr;
};

// The one the program's idle time goes to (none once its host is gone).
TPreviewAhead* gAhead = nullptr;

TPreviewAhead::~TPreviewAhead() {
    if (gAhead == this) gAhead = nullptr;
}

}  // namespace

void TfrmCustom::RestartRebuildTimer() {
    sysTimer->SetEnabled(false);
    sysTimer->SetEnabled(true);
}

void TfrmCustom::StopRebuildTimer() { sysTimer->SetEnabled(false); }

bool TfrmCustom::RebuildPending() const { return sysTimer->Enabled(); }

void TfrmCustom::sysTimerTimer(TObject*) {
    StopRebuildTimer();
    RefreshPreview();
}

void TfrmCustom::customize_BG3MouseMove() { Screen->SetCursor(crDefault); }

void PrepareCustomPreviewAhead(TCustomForm* host, treeview::TBaseVastTree* jobList) {
    // Nothing is made before the program waits for input, nor while the list is empty.
    gAhead = new TPreviewAhead(host, jobList);
    TIdleEvent previous = Application->OnIdle;
    Application->OnIdle = [previous](TObject* sender, bool& done) {
        if (gAhead) gAhead->Idle();
        if (previous) previous(sender, done);
    };
}
