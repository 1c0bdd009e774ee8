#pragma once
// A dialog that previews one job-list row in a panel of its own: the preview player is
// placed on the panel at each showing, plays the row's range, and is closed with the
// dialog. The player reports the play position from its own thread; the report only posts
// a message to the dialog, and the position bar, the play button and the end of the stream
// follow on the user-interface thread.
#include <atomic>
#include <cstdint>

#include "dialogs/dialoghost.h"
#include "formbase/playerfrm.h"
#include "formbase/skinnedform.h"
#include "jobmodel/mediaitem.h"
#include "platform/controls/extctrls.h"
#include "skinctrl/dvxtrackbar.h"

class TPreviewDialog : public TSkinnedForm {
public:
    // What ties a dialog to the player's reports: the window its callbacks post to, its share
    // of the time reports and the message that carries a position (WParam seconds, LParam 1
    // at the end of the stream).
    struct Reports {
        std::atomic<platform::HWND>* window;
        TActivePlayerForm form;
        PlayerTimeShare share;
        platform::UINT timeMessage;
    };

    // The skinned form's section, size item, folder, background item and size, then the host
    // (where the preview is placed from; null: the dialog alone) and the reports.
    TPreviewDialog(platform::TComponent* owner, const char* section, const char* sizeItem, const char* folder,
                   const char* backgroundItem, int width, int height, DialogHost* host, Reports reports);
    ~TPreviewDialog() override;
    void Dispatch(platform::TMessage& message) override;

    // Handlers.
    void btnPlayClick(platform::TObject* sender);
    void btnStopClick(platform::TObject* sender);
    // A press on a position bar: while playing, the reports until the seek are stale.
    void TotalTrackBarMouseDown(platform::TObject* sender, platform::TMouseButton button, platform::TShiftState shift,
                                int x, int y);

    // The preview's state.
    bool Playing() const { return playing_; }
    bool Opened() const { return opened_; }
    bool SeekInProgress() const { return seekInProgress_; }
    int PendingSeeks() const { return pendingSeeks_; }
    // The record handed to the player while a DVD row is open.
    const TitlePlayRecord& PlayRecord() const { return playRecord_; }

    skinctrl::TdvxImageButton* btnPlay = nullptr;
    skinctrl::TdvxTrackBar* TotalTrackBar = nullptr;

protected:
    // Opens the dialog's row in the player.
    virtual void OpenPreview() = 0;
    // The end of the stream, unless the user is seeking: the play button shows play.
    virtual void EndPlayback();

    // The state of a new showing, and the player placed on the panel.
    void AttachPreview(PlayerAttach row, platform::TPanel* panel);
    // Opens the row's range, of a DVD title or chapter or of a file: the player's answer,
    // or -1 when there was nothing to open.
    std::int32_t OpenRow(const jobmodel::MediaItem* row);
    // Opens the row and plays it from the start.
    void StartPreview();
    void StopPreview();
    void ClosePreview();
    void SetPlayState(bool playing);
    // Closes a modal showing with OK, any other by Close.
    void Finish();
    // The position a report carries, posted to the dialog's window (none: dropped).
    static void PostPlayTime(const std::atomic<platform::HWND>& window, platform::UINT message,
                             const PlayTimeInfo& info);

    DialogHost* host_;
    TitlePlayRecord playRecord_{};
    bool playing_ = false, opened_ = false, seekInProgress_ = false;
    int pendingSeeks_ = 0;
    int seekTarget_ = -1;

private:
    void OnPlayTimeMessage(platform::TMessage& message);

    Reports reports_;
};
