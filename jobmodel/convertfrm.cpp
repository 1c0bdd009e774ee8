/*
 * Runs a conversion from the progress window's side through a hidden message window that the
 * worker and the converter post to. FormShow starts a ConverThread, and WndProc sends item bars,
 * result codes, failure reasons, progress records and the end message to the two bars and the
 * result list. Once finished_ is set, WndProc drops all of these, freeing any progress record it
 * drops. CancelConfirmed arms a timer; if the run has not ended when it fires, LeaveRunBehind
 * hands the worker to ConverThread's left-behind keeping and ends the run. EndRun does the same
 * once, at the window's end.
 */
#include "jobmodel/convertfrm.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "jobmodel/convertstate.h"
#include "libs/morvmessage/morvmessage.h"

namespace jobmodel {

namespace {
// The single timer id used by CancelConfirmed, LeaveRunBehind, EndRun and OnConvertFinished.
constexpr platform::UINT_PTR kLeaveBehindTimer = 1;
}  // namespace

// A negative maximum becomes 0, and the position is pulled in: at position 80, SetMax(50) leaves
// it at 50.
void TfrmConvert::TProgressBar::SetMax(int value) {
    max_ = std::max(value, 0);
    position_ = std::min(position_, max_);
}

// std::clamp needs a lower bound no greater than the upper one; SetMax keeps max_ at 0 or more, so
// this always holds.
void TfrmConvert::TProgressBar::SetPosition(int value) { position_ = std::clamp(value, 0, max_); }

// Only pointers are kept, so the controls must outlive every later message and the destructor's
// EndRun.
void TfrmConvert::UseControls(ProgressBarView& one, ProgressBarView& total, ResultListView& results,
                              std::function<bool()> previewChecked) {
    one_ = &one;
    total_ = &total;
    results_ = &results;
    previewChecked_ = std::move(previewChecked);
}

TfrmConvert::TfrmConvert() {
    handle_ = platform::AllocateHWnd(
        [this](platform::HWND h, platform::UINT m, platform::WPARAM w, platform::LPARAM l) { return WndProc(h, m, w, l); });
}

// EndRun runs first so finished_ is set. The progress records still queued are then removed and
// freed here, because nothing will dispatch them once the window is gone.
TfrmConvert::~TfrmConvert() {
    EndRun();
    // Progress records still queued are the window's to free.
    platform::MSG msg;
    while (platform::PeekMessage(&msg, handle_, WM_CONVERTER_PROGRESS, WM_CONVERTER_PROGRESS_ALT, platform::PM_REMOVE))
        ActiveConvertLibrary().freeProgressInfo(reinterpret_cast<ConvertProgressInfo*>(msg.wParam));
    platform::DeallocateHWnd(handle_);
}

// The window's check box wins once UseControls gave a callback; before that, the Preview field
// decides.
void TfrmConvert::ApplyPreviewSetting() {
    const bool on = previewChecked_ ? previewChecked_() : Preview;
    ActiveConvertLibrary().setUsingPreview(on ? 1 : 0);
}

// The counts and reasons are cleared so that FinishedText and the result lines describe only this
// run.
void TfrmConvert::FormShow() {
    ApplyPreviewSetting();
    worker_.reset();
    finished_ = false;
    items_ = failedItems_ = 0;
    reasons_.clear();
    ConvertRunSetup setup;
    setup.jobRows = JobList;
    setup.dvdRows = DvdList;
    setup.progressWindow = handle_;
    setup.programFolder = ProgramFolder;
    worker_ = std::make_unique<ConverThread>(std::move(setup));
}

void TfrmConvert::WaitForRun() { worker_.reset(); }

// The ended_ guard makes a second call, such as the destructor's after the window's own, do
// nothing.
void TfrmConvert::EndRun() {
    if (ended_) return;
    ended_ = true;
    platform::KillTimer(handle_, kLeaveBehindTimer);
    // Nothing of the run is taken from here on: what it still sends or posts is dropped.
    finished_ = true;
    // A worker that is still running is kept left behind instead of being reset, which would wait
    // for it. A finished worker is simply destroyed.
    if (worker_ && !worker_->Finished()) {
        worker_->LeaveBehind();
        ConverThread::KeepLeftBehind(std::move(worker_));
    }
    worker_.reset();
    ConverThread::EndLeftBehind(kLeftBehindGraceMs);
}

// If the run ends within kLeaveBehindMs, OnConvertFinished kills this timer, so LeaveRunBehind
// never fires.
void TfrmConvert::CancelConfirmed() {
    if (!finished_) platform::SetTimer(handle_, kLeaveBehindTimer, kLeaveBehindMs);
}

// The run is treated as ended at once: OnConvertFinished fills both bars and calls OnFinished, as
// an arriving end message would.
void TfrmConvert::LeaveRunBehind() {
    platform::KillTimer(handle_, kLeaveBehindTimer);
    if (finished_ || !worker_) return;
    worker_->LeaveBehind();
    ConverThread::KeepLeftBehind(std::move(worker_));
    OnConvertFinished();
}

std::string TfrmConvert::ResultLine(const std::string& name, int result) {
    return name + " --> " + (result == 0 ? "Convert Successful!" : getErrorInfo(result, 0, 1));
}

// For example, 2 failures out of 5 give "Conversion finished: 2 of 5 items failed."
std::string TfrmConvert::FinishedText() const {
    if (failedItems_ == 0) return "All conversion takes have been finished!";
    return "Conversion finished: " + std::to_string(failedItems_) + " of " + std::to_string(items_) +
           (items_ == 1 ? " item" : " items") + " failed.";
}

platform::LRESULT TfrmConvert::WndProc(platform::HWND, platform::UINT message, platform::WPARAM wParam,
                                       platform::LPARAM lParam) {
    // Once the run has ended (or was left behind) nothing of it is taken any more: a left
    // run's messages posted before it was let go are dropped.
    if (finished_) {
        // WM_TIMER and other messages fall through to the normal dispatch, even after the run has
        // finished.
        switch (message) {
            case WM_CONVERTER_PROGRESS:
            case WM_CONVERTER_PROGRESS_ALT:
                if (wParam) ActiveConvertLibrary().freeProgressInfo(reinterpret_cast<ConvertProgressInfo*>(wParam));
                return 0;
            case WM_CONVERT_ITEM_BAR:
            case WM_CONVERT_ITEM_DONE:
            case WM_CONVERT_ALL_DONE:
            case WM_CONVERT_ITEM_REASON:
            case WM_CONVERT_TREE_WRITE: return 0;
            default: break;
        }
    }
    switch (message) {
        case platform::WM_TIMER:
            if (wParam == kLeaveBehindTimer) LeaveRunBehind();
            break;
        case WM_CONVERT_ITEM_BAR: OnItemBar(wParam, lParam); break;
        case WM_CONVERT_ITEM_DONE: OnItemResult(wParam, lParam); break;
        case WM_CONVERT_ALL_DONE: OnConvertFinished(); break;
        case WM_CONVERT_ITEM_REASON:
            // reasons_ is keyed by pointer value, not by text, so OnItemResult finds a reason only
            // when the same name pointer arrives with the result.
            reasons_[reinterpret_cast<const char*>(wParam)] = reinterpret_cast<const char*>(lParam);
            break;
        // lParam carries a std::function that is run here on the window's thread.
        case WM_CONVERT_TREE_WRITE: (*reinterpret_cast<const std::function<void()>*>(lParam))(); break;
        case WM_CONVERTER_PROGRESS:
        case WM_CONVERTER_PROGRESS_ALT: OnConvertProgress(wParam); break;
        default: break;
    }
    return 0;
}

void TfrmConvert::OnItemBar(platform::WPARAM length, platform::LPARAM position) {
    one_->SetMax(static_cast<int>(length));
    one_->SetPosition(static_cast<int>(position));
}

void TfrmConvert::OnItemResult(platform::WPARAM result, platform::LPARAM name) {
    const char* text = reinterpret_cast<const char*>(name);
    ++items_;
    if (result != 0) ++failedItems_;
    // The name is read for at most sizeof(MediaItem::name) bytes. The result goes through
    // std::int32_t so that negative codes survive their trip through WPARAM.
    LastResult = ResultLine(text ? std::string(text, strnlen(text, sizeof(MediaItem::name))) : std::string(),
                            static_cast<int>(static_cast<std::int32_t>(result)));
    if (auto reason = reasons_.find(text); reason != reasons_.end()) {
        LastResult += " (" + reason->second + ")";
        reasons_.erase(reason);
    }
    results_->Add(LastResult);
}

void TfrmConvert::OnConvertProgress(platform::WPARAM wParam) {
    auto* info = reinterpret_cast<ConvertProgressInfo*>(wParam);
    if (!info) return;
    const double seconds = info->convertedSeconds;
    ActiveConvertLibrary().freeProgressInfo(info);
    // Reports of five hours or more, and values that are no time at all, move nothing.
    constexpr double kLongestReport = 5 * 3600.0;
    // Only values in (-1, 18000) seconds pass, and a NaN fails both comparisons. For example, -0.5
    // truncates to 0.
    if (!(seconds > -1.0 && seconds < kLongestReport)) return;
    const int s = static_cast<int>(std::trunc(seconds));
    one_->SetPosition(s);
    // The whole-run bar adds the current item's seconds to TotalConvertedSeconds: 30 seconds into
    // an item after 120 seconds already converted gives 150.
    total_->SetPosition(s + TotalConvertedSeconds.load());
}

// The timer is killed so that a pending leave-behind does not fire after a normal end.
void TfrmConvert::OnConvertFinished() {
    platform::KillTimer(handle_, kLeaveBehindTimer);
    finished_ = true;
    one_->SetPosition(one_->Max());
    total_->SetPosition(total_->Max());
    if (OnFinished) OnFinished();
}

}  // namespace jobmodel
