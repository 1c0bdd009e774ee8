// The preview the edit and clip dialogs share.
#include "dialogs/previewdialog.h"

#include "formbase/settings.h"
#include "jobmodel/dvdload.h"
#include "libs/morvmessage/morvmessage.h"

using namespace platform;

namespace {

}  // namespace

// Registers the dialog's share of the time reports for its player form; the destructor clears it
// by passing null.
TPreviewDialog::TPreviewDialog(TComponent* owner, const char* section, const char* sizeItem, const char* folder,
                               const char* backgroundItem, int width, int height, DialogHost* host, Reports reports)
    : TSkinnedForm(owner, section, sizeItem, folder, backgroundItem, width, height), host_(host), reports_(reports) {
    SetPlayerTimeShare(reports_.form, reports_.share);
}

// The shared window pointer is cleared only if it still holds this dialog's handle. A handle that
// another dialog has stored there is left alone.
TPreviewDialog::~TPreviewDialog() {
    SetPlayerTimeShare(reports_.form, nullptr);
    if (HandleAllocated()) {
        HWND mine = Handle();
        reports_.window->compare_exchange_strong(mine, nullptr);
    }
}

// Only the position message is routed to OnPlayTimeMessage; all other messages go to the skinned
// form.
void TPreviewDialog::Dispatch(TMessage& message) {
    if (message.Msg == reports_.timeMessage) return OnPlayTimeMessage(message);
    TSkinnedForm::Dispatch(message);
}

// Resets the play state for a new showing and publishes this window so the callbacks post here.
// The player's place is the host's preview origin, or the dialog's own left and top, plus the
// panel's offset. For example, origin (100,50) and panel (12,40) put the player at (112,90).
void TPreviewDialog::AttachPreview(PlayerAttach row, TPanel* panel) {
    playing_ = opened_ = seekInProgress_ = false;
    pendingSeeks_ = 0;
    seekTarget_ = -1;
    *reports_.window = Handle();
    row.panel = panel;
    TPoint origin = host_ ? host_->PreviewOrigin().value_or(TPoint(Left(), Top())) : TPoint(Left(), Top());
    row.left = origin.x + panel->Left();
    row.top = origin.y + panel->Top();
    AttachPlayer(row, ProgramFolder());
}

// A row without a time range gives -1.
std::int32_t TPreviewDialog::OpenRow(const jobmodel::MediaItem* row) {
    if (!row || !row->timeRange) return -1;
    const jobmodel::TimeRange range = *row->timeRange;
    if (row->dvdKind == jobmodel::mkDvdTitle || row->dvdKind == jobmodel::mkDvdChapter) {
        // The row plays the disc it was added from while that is still where it was read,
        // unchanged; never another disc at its place.
        if (row->dvdDisc && !jobmodel::DiscStillThere(row->dvdDisc)) {
            Application->MessageBox(getErrorInfo(prDiscChanged, 0, 1), Caption(), MB_OK);
            return -1;
        }
        playRecord_ = TitlePlayRecord{};
        if (!jobmodel::FillDvdPlaybackInfo(playRecord_.info, *row)) return -1;
        // 0 selects the whole title; a chapter row passes its number plus one, so chapter 2 gives
        // 3.
        playRecord_.chapterSelector = row->dvdKind == jobmodel::mkDvdTitle ? 0 : row->dvdChapterNumber + 1;
        playRecord_.startSecond = range.start;
        playRecord_.endSecond = range.end;
        return ActivePlayerLibrary().openMultiTitleFile(&playRecord_, 1);
    }
    if (row->mediaInfo && row->mediaInfo->path[0])
        return ActivePlayerLibrary().openMediaFile(row->mediaInfo->path, range.start, range.end);
    return -1;
}

// Marks the preview opened and playing, so the play button then shows pause.
void TPreviewDialog::StartPreview() {
    OpenPreview();
    ActivePlayerLibrary().startPlay(0);
    opened_ = true;
    SetPlayState(true);
}

void TPreviewDialog::SetPlayState(bool playing) {
    playing_ = playing;
    skin.LoadPictures({{playing ? "btnPause" : "btnPlay", btnPlay, TSkinUse::PicturesOnly}});
}

// Opens the row on the first press, then toggles between pause and play and flips the button
// picture to match.
void TPreviewDialog::btnPlayClick(TObject*) {
    if (!opened_) OpenPreview();
    if (playing_)
        ActivePlayerLibrary().pausePlay();
    else
        ActivePlayerLibrary().startPlay(0);
    opened_ = true;
    SetPlayState(!playing_);
}

void TPreviewDialog::btnStopClick(TObject*) { StopPreview(); }

void TPreviewDialog::StopPreview() {
    // The end of the stream after a stop must reset the play button.
    seekInProgress_ = false;
    ActivePlayerLibrary().stopPlay(1);
    opened_ = false;
    SetPlayState(false);
}

void TPreviewDialog::EndPlayback() {
    opened_ = false;
    SetPlayState(false);
}

// Closes the player's window and clears the play state, but leaves the play button's picture as it
// is.
void TPreviewDialog::ClosePreview() {
    ActivePlayerLibrary().close_sdl();
    playing_ = opened_ = seekInProgress_ = false;
}

void TPreviewDialog::Finish() {
    if (IsModal())
        SetModalResult(mrOk);
    else
        Close();
}

void TPreviewDialog::TotalTrackBarMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
    // Only a playing preview sends the position reports a seek makes stale.
    if (!playing_) return;
    // Each press counts one stale report for OnPlayTimeMessage to drop.
    ++pendingSeeks_;
    seekInProgress_ = true;
}

// Runs on the player's thread: it only reads the atomic window and posts. A time of 1:02:05 gives
// 3725 seconds. At the end the position is 0 and LParam is 1. A null window drops the report.
void TPreviewDialog::PostPlayTime(const std::atomic<HWND>& window, UINT message, const PlayTimeInfo& info) {
    bool ended = info.ended == 1;
    int position = ended ? 0 : info.hours * 3600 + info.minutes * 60 + info.seconds;
    if (HWND target = window.load()) PostMessage(target, message, WPARAM(position), ended ? 1 : 0);
}

void TPreviewDialog::OnPlayTimeMessage(TMessage& message) {
    // A report still queued when the dialog closed belongs to a preview that is gone.
    if (!Visible()) return;
    // The end of the stream is ignored while a seek is in progress.
    if (message.LParam == 1 && !seekInProgress_) EndPlayback();
    // Each pending seek swallows one report, so the bar is not moved back to the position from
    // before the seek.
    if (pendingSeeks_ > 0) {
        --pendingSeeks_;
        return;
    }
    TotalTrackBar->SetPosition(int(message.WParam));
}
