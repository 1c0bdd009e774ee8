/*
 * Builds a scroll bar from three child controls and keeps them in step: the decrement button, the
 * track bar that holds the position, and the increment button. UpdatePictures loads the button
 * pictures and the three slider pieces from the file theme or the built-in style and turns them to
 * suit the orientation. PlaceTrackBarAndButton lays the children end to end and fits the bar's
 * thickness to the buttons. UpdateSliderPic then builds the thumb picture from the pieces and
 * hands it to the track. Range, position and page size live only in the track, and the bar
 * forwards them.
 */
#include "skinctrl/dvxscrollbar.h"

#include <algorithm>
#include <limits>

#include "skinctrl/dvxfiletheme.h"
#include "skinctrl/dvxpublic.h"

namespace skinctrl {

using namespace platform;

TdvxScrollBar::TdvxScrollBar(TComponent* owner)
    : TdvxControl(owner),
      piece1_(std::make_unique<TBitmap>()),
      piece2_(std::make_unique<TBitmap>()),
      piece3_(std::make_unique<TBitmap>()) {
    // The children are created here, and the bar takes no others.
    SetControlStyle(ControlStyle() & ~csAcceptsControls);
    track_ = new TdvxScrollTrackBar(this);
    track_->SetParent(this);
    track_->SetShowTick(false);
    track_->SetTabStop(false);
    track_->SetTransparent(false);
    track_->SetMax(100);
    incButton_ = new TdvxImageButton(this);
    decButton_ = new TdvxImageButton(this);
    for (TdvxImageButton* b : {incButton_, decButton_}) {
        b->SetParent(this);
        b->SetTabStop(false);
        b->SetMouseContinuouslyDownInterval(100);
    }
    // One step at the press, then one per tick while held: a quick click still steps.
    incButton_->OnMouseDown = [this](TObject*, TMouseButton b, TShiftState, int, int) {
        if (b == mbLeft) Step(smallChange_);
    };
    decButton_->OnMouseDown = [this](TObject*, TMouseButton b, TShiftState, int, int) {
        if (b == mbLeft) Step(-smallChange_);
    };
    incButton_->OnMouseContinuouslyDown = [this](TObject*) { Step(smallChange_); };
    decButton_->OnMouseContinuouslyDown = [this](TObject*) { Step(-smallChange_); };
    SetBevelOuter(bvNone);
    SetBevelInner(bvNone);
    // This runs before constructed_ is set, so the Resize it causes returns early in
    // PlaceTrackBarAndButton.
    SetHeight(185);
    constructed_ = true;  // placing before the buttons have pictures would size the bar to 0
    UIStyleChanged();
}

TdvxScrollBar::~TdvxScrollBar() = default;

void TdvxScrollBar::Step(int delta) {
    // The sum is taken in long long and clamped, so a step near the int limits stops at the limit
    // instead of wrapping: a position of INT_MAX - 1 plus 5 gives INT_MAX.
    long long p = (long long)track_->Position() + delta;
    track_->SetPosition(int(std::clamp<long long>(p, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
}

void TdvxScrollBar::SetPageSize(int value) {
    // The thumb length can follow the page size (see UpdateSliderPic), so the thumb is rebuilt.
    track_->SetPageSize(value);
    UpdateSliderPic();
}

void TdvxScrollBar::SetLineButton(int value) {
    if (value == lineButton_) return;
    // freeLength is the room the track has between the two buttons along the orientation. A longer
    // thumb is refused and the old value stays; zero or a negative value passes and makes the
    // thumb follow the page size.
    long long freeLength = orientation_ == dvxHorizontal
                               ? (long long)Width() - incButton_->Width() - decButton_->Width()
                               : (long long)Height() - incButton_->Height() - decButton_->Height();
    if (value > freeLength) return;
    lineButton_ = value;
    UpdateSliderPic();
}

void TdvxScrollBar::SetOrientation(TdvxProgressBarOrientation value) {
    // Both picture sets are rebuilt because the orientation decides which of them gets turned, and
    // the layout swaps width for height.
    if (!Store(orientation_, value)) return;
    UpdatePictures();
    PlaceTrackBarAndButton();
}

void TdvxScrollBar::UIStyleChanged() {
    // The track takes the current colour first; UpdatePictures may set a new colour and passes it
    // on again. Placing follows so the bar fits the new button sizes.
    track_->SetColor(Color());
    UpdatePictures();
    PlaceTrackBarAndButton();
}

void TdvxScrollBar::UpdatePictures() {
    // The track's own bar picture is dropped, so only its colour and the thumb show.
    track_->BarImage()->Assign(nullptr);
    TdvxUIStyle style;
    TBitmap* dec[3] = {decButton_->PicNormal()->Bitmap(), decButton_->PicMouseOn()->Bitmap(),
                       decButton_->PicMouseDown()->Bitmap()};
    TBitmap* inc[3] = {incButton_->PicNormal()->Bitmap(), incButton_->PicMouseOn()->Bitmap(),
                       incButton_->PicMouseDown()->Bitmap()};
    // UsingTheme fills style. A file theme gives its own strips; the built-in style draws from its
    // shared images.
    if (UsingTheme(style)) {
        TdvxFileTheme* theme = GetFileTheme();
        SetColor(theme->GetColor(SKIN2_SCROLLBARCOLOR));
        TBitmap track;
        if (TBitmap* b = theme->GetBitmap(SKIN2_SCROLLBAR)) track.Assign(b);
        // The skin's track strip is turned a quarter counter-clockwise before it is cut into
        // start, middle and end pieces. For a vertical bar, the clockwise turn below brings the
        // pieces back to the skin's own direction.
        if (!track.Empty()) RoundPicture(&track);
        SpitBitmap(&track, piece1_.get(), 3, 1);
        SpitBitmap(&track, piece2_.get(), 3, 2);
        SpitBitmap(&track, piece3_.get(), 3, 3);
        for (int f = 0; f < 3; ++f) {
            // Each skin button strip holds three frames: normal, pointer over, pressed.
            theme->GetBitmap2(SKIN2_SCROLLBARUPBUTTON, dec[f], 3, f + 1);
            theme->GetBitmap2(SKIN2_SCROLLBARDOWNBUTTON, inc[f], 3, f + 1);
        }
    } else {
        SetColor(GetInsideThemeColor(style, DVX_THEME_SCROLLBAR_COLOR));
        GetInsideThemeBitmap(style, DVX_THEME_SCROLLBAR_TRACK_IMAGE, piece1_.get(), 3, 1);
        GetInsideThemeBitmap(style, DVX_THEME_SCROLLBAR_TRACK_IMAGE, piece2_.get(), 3, 2);
        GetInsideThemeBitmap(style, DVX_THEME_SCROLLBAR_TRACK_IMAGE, piece3_.get(), 3, 3);
        for (int f = 0; f < 3; ++f) {
            // The built-in button strip holds six frames: 1 to 3 for the decrement button and 4 to
            // 6 for the increment one.
            GetInsideThemeBitmap(style, DVX_THEME_SCROLLBAR_BUTTON_IMAGE, dec[f], 6, f + 1);
            GetInsideThemeBitmap(style, DVX_THEME_SCROLLBAR_BUTTON_IMAGE, inc[f], 6, f + 4);
        }
    }
    track_->SetColor(Color());
    track_->UpdateControl();
    // Button pictures are drawn for a vertical bar, slider pieces for a horizontal one.
    if (orientation_ == dvxHorizontal) {
        for (TBitmap* b : dec)
            if (!b->Empty()) RoundPicture(b);
        for (TBitmap* b : inc)
            if (!b->Empty()) RoundPicture(b);
    } else {
        for (TBitmap* b : {piece1_.get(), piece2_.get(), piece3_.get()})
            if (!b->Empty()) RoundPicture3(b);
    }
    for (TdvxImageButton* b : {incButton_, decButton_}) {
        // Turning auto size off and on again makes each button take its new picture's size, which
        // PlaceTrackBarAndButton then reads.
        b->SetAutoSize2(false);
        b->SetAutoSize2(true);
        b->Repaint();
    }
    Refreshed();
}

void TdvxScrollBar::PlaceTrackBarAndButton() {
    if (placing_ || !constructed_) return;  // resizing ourselves below comes back here
    placing_ = true;
    track_->SetOrientation(orientation_);
    // A bar with no width or height is hidden, and its children keep their places.
    if (Width() == 0 || Height() == 0) {
        SetVisible(false);
        placing_ = false;
        return;
    }
    int ih = incButton_->Height(), iw = incButton_->Width();
    int dh = decButton_->Height(), dw = decButton_->Width();
    // The decrement button goes first, the track between, and the increment button at the far end.
    // The track length never goes below 0, and the bar's thickness becomes the decrement button's.
    if (orientation_ == dvxVertical) {
        decButton_->SetBounds(0, 0, dw, dh);
        track_->SetBounds(0, dh, track_->Width(), std::max(Height() - ih - dh, 0));
        incButton_->SetBounds(0, Height() - ih, iw, ih);
        SetWidth(dw);
    } else {
        decButton_->SetBounds(0, 0, dw, dh);
        track_->SetBounds(dw, 0, std::max(Width() - iw - dw, 0), track_->Height());
        incButton_->SetBounds(Width() - iw, 0, iw, ih);
        SetHeight(dh);
    }
    UpdateSliderPic();
    placing_ = false;
}

void TdvxScrollBar::UpdateSliderPic() {
    bool vertical = orientation_ == dvxVertical;
    // thickness is the pieces' size across the bar; trackLength is the room along it.
    int thickness = vertical ? piece1_->Width() : piece1_->Height();
    int trackLength = vertical ? track_->Height() : track_->Width();
    int length = 0;
    // A fixed thumb length wins, and below 16 it is raised to 16 and stored so. Otherwise the
    // thumb takes the page size as a percentage of the track, or 10 when the page size is outside
    // 10..100: a 200-pixel track with page size 25 gives 50, and with page size 5 gives 20.
    if (lineButton_ > 0) {
        if (lineButton_ < 16) lineButton_ = 16;
        length = lineButton_;
    } else {
        long long p = track_->PageSize();
        if (p < 10 || p > 100) p = 10;
        if (trackLength > 0) length = int((long long)trackLength * p / 100);
    }
    // With no piece pictures or no room, the track keeps its previous thumb.
    if (thickness <= 0 || length <= 0) return;
    TBitmap thumb;
    thumb.SetPixelFormat(pf24bit);
    if (vertical)
        thumb.SetSize(thickness, length);
    else
        thumb.SetSize(length, thickness);
    TCanvas* c = thumb.Canvas();
    // Pieces are drawn opaque so their key colour reaches the thumb, where ScanColor replaces it.
    for (TBitmap* b : {piece1_.get(), piece2_.get(), piece3_.get()}) b->SetTransparent(false);
    // The start piece is drawn unscaled at the origin in every case. The themed composition
    // overwrites everything past its first 3 rows (columns when horizontal).
    c->Draw(0, 0, piece1_.get());
    TdvxUIStyle style;
    if (UsingTheme(style)) {
        ComposeThemedThumb(c, length, thickness);
    } else if (vertical) {
        // The end piece is drawn unscaled against the far end. The middle piece is stretched over
        // the gap only when the caps leave one.
        int end = length - piece3_->Height();
        c->Draw(0, end, piece3_.get());
        if (end > piece1_->Height()) c->StretchDraw(TRect(0, piece1_->Height(), thickness, end), piece2_.get());
    } else {
        int end = length - piece3_->Width();
        c->Draw(end, 0, piece3_.get());
        if (end > piece1_->Width()) c->StretchDraw(TRect(piece1_->Width(), 0, end, thickness), piece2_.get());
    }
    // The thumb is drawn opaque: its pieces' key colour becomes the bar's colour.
    ScanColor(&thumb, DVX_KEY_COLOR, Color());
    TPicture picture;
    picture.SetGraphic(&thumb);
    // The slider's size, then its position, follow the new picture.
    track_->SetSliderImage(&picture);
    track_->UpdateSliderSize();
    track_->UpdateSlider();
}

// A skin's thumb keeps its middle piece (the grip) at its own size in the centre; the caps
// stretch towards it, and the end cap's last 3 rows (columns when horizontal) close the thumb.
// A grip longer than the room between the caps' 3-pixel ends is squeezed into that room.
void TdvxScrollBar::ComposeThemedThumb(TCanvas* c, int length, int thickness) {
    const bool vertical = orientation_ == dvxVertical;
    TBitmap *p1 = piece1_.get(), *p2 = piece2_.get(), *p3 = piece3_.get();
    auto along = [&](TBitmap* b) { return vertical ? b->Height() : b->Width(); };
    auto across = [&](TBitmap* b) { return vertical ? b->Width() : b->Height(); };
    // The band from `from` to `to` along the thumb, `wide` pixels across.
    auto band = [&](int from, int to, int wide) { return vertical ? TRect(0, from, wide, to) : TRect(from, 0, to, wide); };
    // m is the room between the two 3-pixel ends. For length 50 and a 10-pixel grip, m = 44 and
    // the grip spans 20 to 30. The start cap from its row 3 on fills 3 to 20, and the end cap
    // without its last 3 rows fills 30 to 47. Those last 3 rows close 47 to 50.
    const int m = length - 6, h1 = along(p1), h2 = along(p2), h3 = along(p3);
    c->CopyRect(band(length - 3, length, thickness), p3->Canvas(), band(h3 - 3, h3, across(p3)));
    if (h2 > m) {
        // Without room, the grip is averaged down into the whole middle band, and the caps keep
        // only their 3-pixel ends.
        ResizeImage(p2, c, band(3, length - 3, thickness));
        return;
    }
    const int grip = (m - h2) / 2 + 3;
    c->Draw(vertical ? 0 : grip, vertical ? grip : 0, p2);
    c->CopyRect(band(3, grip, thickness), p1->Canvas(), band(3, h1, across(p1)));
    c->CopyRect(band(grip + h2, length - 3, thickness), p3->Canvas(), band(0, h3 - 3, across(p3)));
}

void TdvxScrollBar::Resize() {
    // Inherited handling comes first, then the children are laid out for the new size. The
    // placing_ guard stops the size change this causes from recursing.
    TdvxControl::Resize();
    PlaceTrackBarAndButton();
}

void TdvxScrollBar::Dispatch(TMessage& m) {
    switch (m.Msg) {
        // A new colour reaches the track. The thumb keeps the colour it was built with until
        // UpdateSliderPic runs again.
        case CM_COLORCHANGED:
            TdvxControl::Dispatch(m);
            track_->SetColor(Color());
            return;
        // The children follow the bar's visibility.
        case CM_VISIBLECHANGED:
            TdvxControl::Dispatch(m);
            track_->SetVisible(Visible());
            incButton_->SetVisible(Visible());
            decButton_->SetVisible(Visible());
            return;
        default:
            TdvxControl::Dispatch(m);
    }
}

}  // namespace skinctrl
