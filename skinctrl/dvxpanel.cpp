/*
 * Skinned panels that paint into a buffer through PaintBuffer and then call Refreshed to show it.
 * TdvxCustomPanel draws a picture stretched, tiled or at the origin, then a caption that is either
 * aligned in the client or placed at a fixed point. Changes to the picture go through
 * PictureChanged, which resizes the panel and applies transparency first. TdvxImagePanel reports
 * whether its paint covers every client pixel. TdvxPanel is a collapsible panel with a title strip
 * taken from the style or theme file, and its children sit below that strip. A button in the strip
 * rolls the panel, in animated steps, between the strip height and openHeight_; Resize keeps
 * openHeight_ up to date except during a roll.
 */
#include "skinctrl/dvxpanel.h"

#include <typeinfo>

#include "platform/controls/forms.h"
#include "platform/core/exceptions.h"
#include "platform/core/sysutils.h"
#include "platform/graphics/resources.h"
#include "platform/windows/window.h"
#include "skinctrl/dvxfiletheme.h"
#include "platform/graphics/gdi.h"
#include "skinctrl/dvxpublic.h"

namespace skinctrl {

using namespace platform;

TdvxCustomPanel::TdvxCustomPanel(TComponent* owner) : TdvxControl(owner), picture_(std::make_unique<TPicture>()) {
    // Routing OnChange to PictureChanged means loading or assigning the picture resizes and
    // repaints the panel.
    picture_->OnChange = [this](TObject* sender) { PictureChanged(sender); };
    SetBevelInner(bvNone);
    SetBevelOuter(bvNone);
}

// Clearing the handler stops a change raised while the picture is destroyed after this body from
// calling back into the panel.
TdvxCustomPanel::~TdvxCustomPanel() { picture_->OnChange = nullptr; }

void TdvxCustomPanel::SetPicture(TPicture* value) {
    picture_->Assign(value);
    ClearPanel();
    Refreshed();
}

void TdvxCustomPanel::SetDrawStyle(TdvxDrawStyle value) {
    drawStyle_ = value;
    ClearPanel();
    Refreshed();
}

void TdvxCustomPanel::SetTransparent(bool value) {
    transparent_ = value;
    // With no graphic, the flag is only stored; PictureChanged applies it when a graphic arrives.
    if (picture_->Graphic()) ApplyTransparent();
    Refreshed();
}

void TdvxCustomPanel::SetAutoSize(bool value) {
    autoSize_ = value;
    // No repaint is requested here; any resize comes from SetBounds in ApplyAutoSize.
    if (picture_->Graphic()) ApplyAutoSize();
}

void TdvxCustomPanel::SetCaptionPosX(int value) {
    captionPosX_ = value;
    Refreshed();
}

void TdvxCustomPanel::SetCaptionPosY(int value) {
    captionPosY_ = value;
    Refreshed();
}

void TdvxCustomPanel::ClearPanel() {
    // The canvas may not exist yet. Filling only when the panel has a parent window and an
    // allocated handle keeps the clear from running on an unready control.
    if (!Canvas()) return;
    Canvas()->Brush()->SetColor(Color());
    if (ParentWindow() && HandleAllocated()) Canvas()->FillRect(ClientRect());
}

void TdvxCustomPanel::PictureChanged(TObject*) {
    // An empty graphic skips sizing and transparency, but the panel is still cleared and
    // refreshed.
    if (TGraphic* g = picture_->Graphic(); g && !g->Empty()) {
        if (autoSize_) ApplyAutoSize();
        ApplyTransparent();
    }
    ClearPanel();
    Refreshed();
}

void TdvxCustomPanel::ApplyAutoSize() {
    if (!autoSize_) return;
    TGraphic* g = picture_->Graphic();
    if (!g || g->Empty()) return;
    int w = Width(), h = Height();
    // Only the dimensions alignment does not fix come from the picture. For example, alTop keeps
    // the width and takes the graphic's height; alClient keeps both; alNone takes both.
    if (Align() != alTop && Align() != alBottom && Align() != alClient) w = g->Width();
    if (Align() != alLeft && Align() != alRight && Align() != alClient) h = g->Height();
    SetBounds(Left(), Top(), w, h);
}

void TdvxCustomPanel::ApplyTransparent() {
    TGraphic* g = picture_->Graphic();
    if (g && g->Transparent() != transparent_) g->SetTransparent(transparent_);
}

void TdvxCustomPanel::Resize() {
    TdvxControl::Resize();
    Refreshed();
}

void TdvxCustomPanel::Dispatch(TMessage& m) {
    // A text change repaints the caption and refreshes without passing the message to the base
    // class.
    if (m.Msg == CM_TEXTCHANGED) {
        RepaintText(ClientRect());
        Refreshed();
        return;
    }
    TdvxControl::Dispatch(m);
}

void TdvxCustomPanel::PaintBuffer(TCanvas* canvas) {
    TRect client(0, 0, ClientWidth(), ClientHeight());
    TGraphic* g = picture_->Graphic();
    if (g && !g->Empty()) {
        switch (drawStyle_) {
            case dvxStretch: canvas->StretchDraw(client, g); break;
            case dvxTile: TileDraw(canvas, picture_.get(), client); break;
            case dvxNormal: canvas->Draw(0, 0, g); break;
        }
    } else if (!transparent_) {
        canvas->Brush()->SetStyle(bsSolid);
        canvas->Brush()->SetColor(Color());
        canvas->FillRect(client);
    }
    std::string text = Text();
    if (Trim(text).empty()) return;
    canvas->Brush()->SetStyle(bsClear);
    canvas->SetFont(Font());
    HDC dc = TextDC(canvas);
    // If either position is -1, the caption is aligned in the whole client and centred vertically.
    // Otherwise its top-left sits at the given point, drawn into a zero-size rectangle with
    // DT_NOCLIP so it is not cut off.
    if (captionPosX_ == -1 || captionPosY_ == -1) {
        UINT align = Alignment() == taLeftJustify ? DT_LEFT : Alignment() == taRightJustify ? DT_RIGHT : DT_CENTER;
        DrawText(dc, text, &client, DT_SINGLELINE | DT_VCENTER | align);
    } else {
        TRect r(captionPosX_, captionPosY_, captionPosX_, captionPosY_);
        DrawText(dc, text, &r, DT_SINGLELINE | DT_NOCLIP);
    }
}

bool TdvxImagePanel::PaintsEveryPixel() const {
    if (transparent_) return false;
    TGraphic* g = picture_->Graphic();
    // With no picture, the solid fill covers the whole client.
    if (!g || g->Empty()) return true;
    // Another kind of picture may blend onto what is under it, and a transparent bitmap
    // leaves its transparent colour's pixels out.
    if (typeid(*g) != typeid(TBitmap) || g->Transparent()) return false;
    // Only an opaque bitmap drawn at the origin that is at least as large as the client counts.
    // For example, a 200x100 bitmap fills a 150x100 client but not a 150x120 one; stretch and tile
    // answer false.
    return drawStyle_ == dvxNormal && g->Width() >= ClientWidth() && g->Height() >= ClientHeight();
}

// ---------------------------------------------------------------- TdvxPanel

TdvxPanel::TdvxPanel(TComponent* owner) : TdvxControl(owner), strip_(std::make_unique<TBitmap>()) {
    SetBevelInner(bvNone);
    SetBevelOuter(bvNone);
    // The panel starts at 100x100 with an open height of 100; UIStyleChanged then loads the strip
    // and colours.
    SetBounds(Left(), Top(), 100, 100);
    SetHeight2(100);
    UIStyleChanged();
}

TdvxPanel::~TdvxPanel() = default;

void TdvxPanel::SetBorderColor(TColor value) {
    borderColor_ = value;
    Refreshed();
}

void TdvxPanel::SetCaptionFontColor(TColor value) {
    captionFontColor_ = value;
    Refreshed();
}

void TdvxPanel::SetShowButton(bool value) {
    showButton_ = value;
    Refreshed();
}

void TdvxPanel::SetHeight2(int value) {
    openHeight_ = value;
    // Outside design time a collapsed panel only remembers the value, and Pop rolls to it later.
    if ((ComponentState() & csDesigning) || expanded_) SetHeight(value);
}

// With no strip bitmap this is 0, so children start 3 pixels from the top and Push collapses to
// 20.
int TdvxPanel::StripHeight() const { return strip_->Empty() ? 0 : strip_->Height(); }

void TdvxPanel::UIStyleChanged() {
    SetColor(clWhite);
    TdvxUIStyle style;
    if (UsingTheme(style)) {
        TdvxFileTheme* theme = GetFileTheme();
        // A theme file without a title strip falls back to the built-in DeepBlue strip.
        if (TBitmap* b = theme->GetBitmap(SKIN2_SIDECHANNELTITLE))
            strip_->Assign(b);
        else
            GetInsideThemeBitmap(DeepBlue, DVX_THEME_SIDECHANNEL_BAR_IMAGE, strip_.get(), 0, 0);
        borderColor_ = theme->GetColor(SKIN2_CONTROLBORDERCOLOR);
        captionFontColor_ = theme->GetColor(SKIN2_CONTROLFONTCOLOR);
    } else {
        GetInsideThemeBitmap(style, DVX_THEME_SIDECHANNEL_BAR_IMAGE, strip_.get(), 0, 0);
        borderColor_ = GetInsideThemeColor(style, DVX_THEME_CONTROL_BORDER_COLOR);
        captionFontColor_ = style == MacOS ? clBlack : GetInsideThemeColor(style, DVX_THEME_MENU_SELECTED_FONT_COLOR);
    }
    // Lay the children out again for the new strip.
    int open = openHeight_;
    // While the panel is expanded or designed, two real height changes make alignment run again
    // for the new StripHeight. When collapsed, only openHeight_ is rewritten.
    SetHeight2(open - 1);
    SetHeight2(open);
    Refreshed();
}

bool TdvxPanel::ButtonShown() const {
    return showButton_ && Align() != alClient && Align() != alLeft && Align() != alRight;
}

void TdvxPanel::AlignControls(TControl* control, TRect& /*rect*/) {
    TRect r = ClientRect();
    r.left += 3;
    r.right -= 3;
    r.bottom -= 3;
    // The incoming rectangle is ignored: children get a 3-pixel margin and start 3 below the
    // strip. A 24-pixel strip in a 100x200 client gives 3,27,97,197.
    r.top = StripHeight() + 3;
    TdvxControl::AlignControls(control, r);
}

void TdvxPanel::PaintButton(TCanvas* canvas) {
    EnsureStyleResources();
    TBitmap strip;
    strip.LoadFromResourceName(HInstance, "PANEL_BUTTON");
    TBitmap frame;
    int W = ClientWidth();
    // PANEL_BUTTON holds four frames side by side. The index is 1 or 2 when expanded and 3 or 4
    // when collapsed, the higher of each pair when hovered.
    int fw = strip.Width() / 4, fh = strip.Height();
    TRect hit(W - 1 - fw - 4, (StripHeight() - fh) / 2, W - 1 - 4, (StripHeight() - fh) / 2 + fh);
    TPoint cursor = ScreenToClient(Mouse->CursorPos());
    // hover_ is recomputed from the live cursor on every paint, and MouseUp decides from it.
    hover_ = InRect(cursor, hit);
    int index = (expanded_ ? 1 : 3) + (hover_ ? 1 : 0);
    SpitBitmap(&strip, &frame, 4, index);
    frame.SetTransparent(true);
    frame.SetTransparentColor(DVX_KEY_COLOR);
    canvas->Draw(W - fw - 4, (hit.bottom - fh) / 2 + 2, &frame);
}

void TdvxPanel::PaintBuffer(TCanvas* canvas) {
    int W = ClientWidth(), H = ClientHeight();
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(Color());
    canvas->Pen()->SetColor(borderColor_);
    canvas->Rectangle(0, 0, W, H);
    int sh = StripHeight();
    if (sh > 0) canvas->StretchDraw(TRect(1, 0, W - 1, sh), strip_.get());
    std::string text = Text();
    if (!Trim(text).empty()) {
        canvas->Brush()->SetStyle(bsClear);
        canvas->SetFont(Font());
        canvas->Font()->SetColor(captionFontColor_);
        HDC dc = TextDC(canvas);
        if (BiDiMode() == bdRightToLeft && SysLocale.MiddleEast) {
            TRect r(0, 0, W - 1 - (ButtonShown() ? 20 : 10), sh);
            DrawText(dc, text, &r, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
        } else {
            TRect r(10, 0, W - 1, sh);
            DrawText(dc, text, &r, DT_SINGLELINE | DT_VCENTER);
        }
    }
    if (ButtonShown()) PaintButton(canvas);
}

void TdvxPanel::MouseMove(TShiftState shift, int x, int y) {
    TdvxControl::MouseMove(shift, x, y);
    if (showButton_ && y <= StripHeight() && ButtonShown()) {
        bool was = hover_;
        TBitmap scratch;
        // Painting into a scratch bitmap refreshes hover_ through PaintButton's hit test without
        // drawing on screen; only a change in hover triggers a real repaint. The max calls keep
        // the bitmap non-empty when the client or strip is zero.
        scratch.SetSize(std::max(ClientWidth(), 1), std::max(StripHeight(), 1));
        PaintButton(scratch.Canvas());
        if (hover_ != was) Refreshed();
    }
}

void TdvxPanel::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TdvxControl::MouseUp(button, shift, x, y);
    // A left release over the button collapses an expanded panel and expands a collapsed one.
    // Every release refreshes.
    if (button == mbLeft && hover_) {
        if (expanded_)
            Push();
        else
            Pop();
    }
    Refreshed();
}

// Height moves by step until it is within one step of target, then snaps to it. From 100 to 24 by
// -15: 85, 70, 55, 40, 25, then 24. ProcessMessages repaints between steps and lets input run,
// which is why Push and Pop check animating_.
void TdvxPanel::Roll(int target, int step) {
    animating_ = true;
    if (step < 0) {
        while (target < Height() + step) {
            SetHeight(Height() + step);
            Refresh();
            Application->ProcessMessages();
        }
    } else {
        while (Height() + step < target) {
            SetHeight(Height() + step);
            Refresh();
            Application->ProcessMessages();
        }
    }
    SetHeight(target);
    Refresh();
    // animating_ also stops Resize from storing intermediate heights in openHeight_.
    animating_ = false;
}

void TdvxPanel::Push() {
    if (Align() == alClient || Align() == alLeft || Align() == alRight)
        throw EInvalidOperation("Can't push when Align is alClient, alLeft or alRight.");
    if (animating_) return;  // a press handled between steps must not start a second roll
    // Collapse to the strip height, or to 20 when there is no strip.
    Roll(StripHeight() > 0 ? StripHeight() : 20, -15);
    expanded_ = false;
    Refreshed();
    if (OnPush) OnPush(this);
}

void TdvxPanel::Pop() {
    if (animating_) return;
    Roll(openHeight_, 15);
    expanded_ = true;
    Refreshed();
    if (OnPop) OnPop(this);
}

void TdvxPanel::Resize() {
    TdvxControl::Resize();
    // A height set while expanded and not mid-roll, by the user or by alignment, becomes the
    // height Pop reopens to.
    if (!animating_ && expanded_) openHeight_ = Height();
}

}  // namespace skinctrl
