/*
 * A skinned track bar that keeps an integer position inside [min_, max_] and shows it as a slider
 * panel moving along a cached, stretched bar picture. Setters clamp the values and call
 * UpdateSlider, which moves the slider, repaints and raises OnChange through ReportChange.
 * UpdateControl rebuilds the pictures, the cross-axis size and the slider place, in that order,
 * and a resize runs it again. Input arrives from three places: clicks on the bar page towards the
 * cursor, with a 100 ms repeat timer; drags on the slider; and keys. TdvxScrollTrackBar is the
 * same control, taken out of the tab order.
 */
#include "skinctrl/dvxtrackbar.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/graphics/gdi.h"
#include "platform/windows/window.h"
#include "skinctrl/dvxfiletheme.h"
#include "skinctrl/dvxpublic.h"

namespace skinctrl {

using namespace platform;

TdvxTrackBar::TdvxTrackBar(TComponent* owner)
    : TdvxControl(owner), barImage_(std::make_unique<TPicture>()), barCache_(std::make_unique<TBitmap>()) {
    // The track bar takes no child controls of its own; the only child is the slider panel it
    // creates itself.
    SetControlStyle(ControlStyle() & ~csAcceptsControls);
    slider_ = new TdvxImagePanel(this);
    slider_->SetParent(this);
    // Slider clicks are routed back here so that a press on the slider starts a drag rather than
    // paging.
    slider_->OnMouseDown = [this](TObject*, TMouseButton b, TShiftState s, int x, int y) { SliderMouseDown(b, s, x, y); };
    slider_->OnMouseUp = [this](TObject*, TMouseButton b, TShiftState s, int x, int y) { SliderMouseUp(b, s, x, y); };
    SetParentColor(true);
    SetTabStop(true);
    UpdateControl();
}

// Ends the repeat timer, whose callback captures this, before the rest of the control is torn
// down.
TdvxTrackBar::~TdvxTrackBar() { timer_.reset(); }

// ---- values ----

void TdvxTrackBar::SetMax(int value) {
    if (value == max_) return;
    // A maximum below min_ is raised to min_. For example, with min 0, max 100 and position 80,
    // SetMax(50) gives max 50 and position 50.
    max_ = std::max(value, min_);
    if (position_ > max_) position_ = max_;
    UpdateSlider();
}

void TdvxTrackBar::SetMin(int value) {
    if (value == min_) return;
    min_ = std::min(value, max_);
    if (position_ < min_) position_ = min_;
    UpdateSlider();
}

void TdvxTrackBar::SetPosition(int value) {
    position_ = std::clamp(value, min_, max_);
    UpdateSlider();
}

void TdvxTrackBar::SetPageSize(int value) {
    // A size outside 0..max_ is ignored and the old one stays.
    if (value >= 0 && value <= max_) pageSize_ = value;
}

void TdvxTrackBar::SetLineSize(int value) {
    if (value >= 0 && value <= max_) lineSize_ = value;
}

void TdvxTrackBar::SetOrientation(TdvxProgressBarOrientation value) {
    // Rebuilds only when Store reports a change, because the slider picture and the size depend on
    // orientation.
    if (!Store(orientation_, value)) return;
    UpdateControl();
}

void TdvxTrackBar::SetShowTick(bool value) {
    showTick_ = value;
    Refreshed();
}

void TdvxTrackBar::SetTransparent(bool value) {
    transparent_ = value;
    Refreshed();
}

void TdvxTrackBar::SetFrequency(int value) {
    frequency_ = value;
    Refreshed();
}

void TdvxTrackBar::SetBarImage(TPicture* value) {
    // A null or empty picture clears ownBar_, so the next rebuild takes the bar from the theme
    // again.
    ownBar_ = value && value->Width() > 0 && value->Height() > 0;
    if (ownBar_) barImage_->Assign(value);
    UpdateControl();
}

void TdvxTrackBar::SetSliderImage(TPicture* value) {
    slider_->Picture()->Assign(value);
    Refreshed();
}

void TdvxTrackBar::UIStyleChanged() {
    UpdateControl();
    if (GetUIStyle() == MacOS) transparent_ = true;
}

// ---- geometry ----

TPoint TdvxTrackBar::GetSliderPosFromPosition() const {
    long long sw = slider_->Width(), sh = slider_->Height();
    long long range = (long long)max_ - min_;
    long long offset = (long long)position_ - min_;
    if (orientation_ == dvxHorizontal) {
        int y = int(std::max<long long>(Height() - sh, 0) / 2);
        // Integer division in 64 bits, so offset times length cannot overflow. With min 0, max
        // 100, position 50, Width 200 and slider 20: 50*180/100 gives x = 90.
        int x = range == 0 ? 0 : Saturate((long double)(offset * (Width() - sw) / range));
        return TPoint(x, y);
    }
    int x = int(std::max<long long>(Width() - sw, 0) / 2);
    int y = range == 0 ? 0 : Saturate((long double)(offset * (Height() - sh) / range));
    return TPoint(x, y);
}

// This inverts GetSliderPosFromPosition. grabOffset_ is where inside the slider the press landed,
// so x minus it is the slider's leading edge. With length 200, slider 20, x 100, grab 10 and range
// 100: 90*100/180 gives 50, plus min_. When the slider fills the track, it returns 0 without
// dividing.
int TdvxTrackBar::GetPositionFromFromSliderPos(int x, int y) const {
    bool horizontal = orientation_ == dvxHorizontal;
    long long length = horizontal ? Width() : Height();
    long long sliderLength = horizontal ? slider_->Width() : slider_->Height();
    if (length == sliderLength) return 0;
    long double along = (long double)(horizontal ? x : y) - grabOffset_;
    long double range = (long double)max_ - min_;
    // Halves round to even.
    return Saturate(std::nearbyint(along * range / (long double)(length - sliderLength)) + min_);
}

void TdvxTrackBar::UpdatePositionValue(int x, int y, bool notify) {
    // The raw result can lie outside the range, for example when the cursor is past either end, so
    // it is clamped here.
    int value = std::clamp(GetPositionFromFromSliderPos(x, y), min_, max_);
    if (notify)
        SetPosition(value);
    else
        position_ = value;
}

// OnChange fires only when the position differs from the last one reported. lastChange_ holds the
// signed step: going from 10 to 25 stores 15.
void TdvxTrackBar::ReportChange() {
    if (position_ == lastReported_) return;
    lastChange_ = Saturate((long double)position_ - lastReported_);
    lastReported_ = position_;
    if (OnChange) OnChange(this);
}

void TdvxTrackBar::UpdateSlider() {
    TPoint p = GetSliderPosFromPosition();
    slider_->SetBounds(p.x, p.y, slider_->Width(), slider_->Height());
    Refreshed();
    ReportChange();
}

// Picture sources in order: the owner's custom pictures, then the file theme, then the built-in
// style bitmaps. A bar set by the owner (ownBar_) is never overwritten. The bar is then stretched
// over the control's length into barCache_, on a background of the control colour.
void TdvxTrackBar::UpdatePicture() {
    bool horizontal = orientation_ == dvxHorizontal;
    TdvxUIStyle style;
    if (CustomPicture()) {
        // The owner's pictures stay; only the bar is drawn again at the new length.
    } else if (UsingTheme(style)) {
        TdvxFileTheme* theme = GetFileTheme();
        if (TBitmap* b = theme->GetBitmap(SKIN2_TRACKBAR); b && !ownBar_) barImage_->Bitmap()->Assign(b);
        TBitmap slider;
        if (TBitmap* b = theme->GetBitmap(horizontal ? SKIN2_TRACKBARSLIDER : SKIN2_TRACKBARVSLIDER)) slider.Assign(b);
        ScanColor(&slider, theme->GetColor(SKIN2_TRANSCOLOR), theme->GetColor(SKIN2_FORMCOLOR));
        slider_->Picture()->Bitmap()->Assign(&slider);
    } else {
        TBitmap bar, slider;
        if (!ownBar_) {
            GetInsideThemeBitmap(style, DVX_THEME_TRACKBAR_BAR_IMAGE, &bar, 0, 0);
            barImage_->Bitmap()->Assign(&bar);
        }
        GetInsideThemeBitmap(style, horizontal ? DVX_THEME_TRACKBAR_SLIDER_IMAGE : DVX_THEME_TRACKBAR_SLIDER_V_IMAGE,
                             &slider, 0, 0);
        slider_->Picture()->Bitmap()->Assign(&slider);
    }
    int length = horizontal ? Width() : Height();
    int barHeight = barImage_->Height();
    barCache_->SetPixelFormat(pf32bit);
    // Length is the width or the height, depending on orientation. A negative length during layout
    // is kept at 0, and an empty cache is not drawn.
    barCache_->SetSize(std::max(length, 0), barHeight);
    if (length > 0 && barHeight > 0) {
        TCanvas* c = barCache_->Canvas();
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(Color());
        c->FillRect(TRect(0, 0, length, barHeight));
        SpitDrawHorizontal(barImage_->Bitmap(), c, TRect(0, 0, length, barHeight), false, Color(), true);
        if (!horizontal) RoundPicture(barCache_.get());
    }
    slider_->SetTransparent(SliderTransparent());
    // AutoSize lets the slider take its picture's size, which SetSize and the slider position both
    // read.
    slider_->SetAutoSize(true);
}

void TdvxTrackBar::SetSize() {
    int bar = barImage_->Height();
    if (orientation_ == dvxHorizontal)
        SetHeight(std::max(bar, slider_->Height()));
    else
        SetWidth(std::max(bar, slider_->Width()));
    Refreshed();
}

void TdvxTrackBar::UpdateControl() {
    if (updating_) return;  // SetSize resizes, and a resize comes back here
    updating_ = true;
    // Order matters: the pictures set the slider size, SetSize needs that size, and UpdateSlider
    // needs the final width and height.
    UpdatePicture();
    SetSize();
    UpdateSlider();
    Refreshed();
    updating_ = false;
}

void TdvxTrackBar::Resize() {
    TdvxControl::Resize();
    UpdateControl();
}

// ---- painting ----

void TdvxTrackBar::PaintBuffer(TCanvas* canvas) {
    int W = ClientWidth(), H = ClientHeight();
    if (!transparent_) {
        canvas->Brush()->SetStyle(bsSolid);
        canvas->Brush()->SetColor(Color());
        canvas->FillRect(TRect(0, 0, W, H));
    }
    int barHeight = barImage_->Height();
    // The bar is centred on the cross axis. In vertical orientation, barHeight is the thickness
    // used to centre it horizontally.
    if (!barCache_->Empty()) {
        if (orientation_ == dvxHorizontal)
            canvas->Draw(0, (H - barHeight) / 2, barCache_.get());
        else
            canvas->Draw((W - barHeight) / 2, 0, barCache_.get());
    }
    if (Focused() && TabStop()) {
        canvas->Brush()->SetStyle(bsSolid);
        canvas->DrawFocusRect(TRect(0, 0, W, H));
    }
    if (showTick_) PaintTick(canvas);
}

void TdvxTrackBar::PaintTick(TCanvas* canvas) {
    if (max_ == min_) return;
    bool horizontal = orientation_ == dvxHorizontal;
    long long W = ClientWidth(), H = ClientHeight();
    long long length = horizontal ? W : H;
    long long sliderLength = horizontal ? slider_->Width() : slider_->Height();
    long long range = (long long)max_ - min_;
    // Maps a value to the pixel where the slider's centre stands at that value. With length 200,
    // slider 20 and range 100, value 50 maps to 180*50/100 + 10 = 100.
    auto place = [&](long long i) { return int((length - sliderLength) * (i - min_) / range + sliderLength / 2); };
    auto tick = [&](int p) {
        if (horizontal) {
            canvas->MoveTo(p, int(H) - 3);
            canvas->LineTo(p, int(H));
        } else {
            canvas->MoveTo(0, p);
            canvas->LineTo(3, p);
            canvas->MoveTo(int(W) - 3, p);
            canvas->LineTo(int(W), p);
        }
    };
    canvas->Pen()->SetColor(clBlack);
    // Without a frequency, the step is the whole range, so only the two ends get ticks. max_ !=
    // min_ above keeps the step nonzero.
    long long step = frequency_ > 0 ? frequency_ : range;
    if (range / step > 4 * std::max<long long>(length, 1)) {
        // Denser than the pixels: every column between the ends carries a tick.
        for (int p = place(min_); p <= place(max_); ++p) tick(p);
        return;
    }
    // Ticks every step from min_, plus one at max_. For example, min 0, max 10 and frequency 3
    // tick at 0, 3, 6, 9 and 10.
    for (long long i = min_; i < max_; i += step) tick(place(i));
    tick(place(max_));
}

// ---- mouse and keys ----

void TdvxTrackBar::TakeFocus() {
    if (!DVXCanFocus() || !CanFocus() || !Enabled()) return;
    // A failed SetFocus is swallowed, so a click never fails because of focus.
    try {
        SetFocus();
    } catch (const std::exception&) {
    }
}

// Moves by step towards the side of the slider's leading edge where (x, y) lies, but never past
// the value under the cursor. Position 10, step 20 and value under the cursor 25 give 25, not 30.
// A press exactly on the edge does nothing.
void TdvxTrackBar::PageTowards(int x, int y, long long step) {
    bool horizontal = orientation_ == dvxHorizontal;
    int edge = horizontal ? slider_->Left() : slider_->Top();
    int at = horizontal ? x : y;
    long long under = std::clamp(GetPositionFromFromSliderPos(x, y), min_, max_);
    if (edge < at)
        SetPosition(int(std::clamp<long long>(std::min<long long>(position_ + step, under), min_, max_)));
    else if (edge > at)
        SetPosition(int(std::clamp<long long>(std::max<long long>(position_ - step, under), min_, max_)));
}

void TdvxTrackBar::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TdvxControl::MouseDown(button, shift, x, y);
    // While a slider drag is running, presses on the bar do not page.
    if (button != mbLeft || dragging_) return;
    // One page at once, then the timer repeats while the button is held. Each tick reads the live
    // cursor, so the paging follows the mouse and stops at it.
    PageTowards(x, y, pageSize_);
    if (!timer_) {
        timer_ = std::make_unique<TTimer>(nullptr);
        timer_->SetInterval(100);
        timer_->SetOnTimer([this](TObject*) {
            TPoint p = ScreenToClient(Mouse->CursorPos());
            // Horizontal bars page three times pageSize_ per tick, vertical bars one pageSize_.
            long long step = orientation_ == dvxHorizontal ? 3LL * pageSize_ : pageSize_;
            PageTowards(p.x, p.y, step);
        });
        timer_->SetEnabled(true);
    }
    TakeFocus();
}

void TdvxTrackBar::MouseMove(TShiftState shift, int x, int y) {
    TdvxControl::MouseMove(shift, x, y);
    if (dragging_) {
        // During a drag, the position is set directly and the slider is moved without the full
        // repaint that SetPosition would cause. OnChange still fires through ReportChange.
        UpdatePositionValue(x, y, false);
        TPoint p = GetSliderPosFromPosition();
        slider_->SetBounds(p.x, p.y, slider_->Width(), slider_->Height());
        ReportChange();
        return;
    }
    // Leaving the control stops the paging repeat, but the drag keeps going.
    if (x < 0 || x > Width() || y < 0 || y > Height()) timer_.reset();
}

void TdvxTrackBar::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TdvxControl::MouseUp(button, shift, x, y);
    timer_.reset();
    dragging_ = false;
    SetMouseCapture(false);
}

void TdvxTrackBar::SliderMouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == mbLeft) {
        // The offset is in slider coordinates. Mouse capture then sends the moves to the track
        // bar, where GetPositionFromFromSliderPos subtracts this offset.
        grabOffset_ = orientation_ == dvxHorizontal ? x : y;
        dragging_ = true;
        TakeFocus();
        SetMouseCapture(true);
    }
    // Coordinates are shifted by the slider's origin, so handlers see track bar coordinates.
    if (OnMouseDown) OnMouseDown(this, button, shift, x + slider_->Left(), y + slider_->Top());
}

void TdvxTrackBar::SliderMouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseUp) OnMouseUp(this, button, shift, x + slider_->Left(), y + slider_->Top());
}

void TdvxTrackBar::KeyDown(WORD& key, TShiftState shift) {
    TdvxControl::KeyDown(key, shift);
    // Works in 64 bits, so adding a page or line size to a position near INT_MAX cannot overflow
    // before clamping.
    long long p = position_;
    switch (key) {
        case VK_PRIOR: p -= pageSize_; break;
        case VK_NEXT: p += pageSize_; break;
        case VK_END: p = max_; break;
        case VK_HOME: p = min_; break;
        // Left and Up both decrease the position, and Right and Down both increase it, whatever
        // the orientation.
        case VK_LEFT:
        case VK_UP: p -= lineSize_; break;
        case VK_RIGHT:
        case VK_DOWN: p += lineSize_; break;
        // Other keys leave the position alone and raise no OnChange.
        default: return;
    }
    SetPosition(int(std::clamp<long long>(p, min_, max_)));
}

void TdvxTrackBar::Dispatch(TMessage& m) {
    switch (m.Msg) {
        case WM_GETDLGCODE:
            TdvxControl::Dispatch(m);
            // Asking for the arrow keys keeps dialog navigation from taking them, so they reach
            // KeyDown.
            m.Result = DLGC_WANTARROWS;
            return;
        case CM_FOCUSCHANGED:
            TdvxControl::Dispatch(m);
            // Repaints so that the focus rectangle appears or disappears.
            Refreshed();
            return;
        default:
            TdvxControl::Dispatch(m);
    }
}

// ---------------------------------------------------------------- TdvxScrollTrackBar

TdvxScrollTrackBar::TdvxScrollTrackBar(TComponent* owner) : TdvxTrackBar(owner) {
    // The scroll variant stays out of tab order, and its slider copies the bar's control style.
    SetTabStop(false);
    slider_->SetTabStop(false);
    slider_->SetControlStyle(ControlStyle());
}

}  // namespace skinctrl
