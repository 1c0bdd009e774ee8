/*
 * Skinned button controls that turn mouse, keyboard and focus messages into three state flags
 * (mouseOver_, mouseDown_, activeDefault_) and call Refreshed after each change that alters the
 * look. TdvxCustomButton::PaintBuffer reads those flags to pick one of the four PaintButton*
 * pictures. It then paints the background, PaintPic, PaintFocus and PaintText in that order, so
 * subclasses change the look only by overriding those steps. Default-button behaviour runs through
 * CM_FOCUSCHANGED, which sets activeDefault_, WM_GETDLGCODE, which reports it, and CM_DIALOGKEY,
 * which acts on Return or Escape. TdvxToolBarSpeedButton stands apart: a panel that paints its own
 * buffer.
 */
#include "skinctrl/dvxbutton.h"

#include <algorithm>

#include "platform/controls/stdctrls.h"
#include "platform/core/sysutils.h"
#include "platform/graphics/gdi.h"
#include "platform/graphics/imglist.h"
#include "platform/windows/window.h"
#include "skinctrl/dvxfiletheme.h"
#include "skinctrl/dvxpublic.h"

namespace skinctrl {

using namespace platform;

namespace {

// GetKeyState sets the high bit for a key that is down, which makes the returned SHORT negative.
bool KeyHeld(int key) { return GetKeyState(key) < 0; }

// Posted by a click to the clicked button: handled by the first message loop that runs,
// which is the loop of a dialog the click opened, if it opened one.
constexpr UINT DVXM_CHECKHOVER = 0x8BB9;

// Whether the button's window takes the mouse: not while a dialog the program opened over
// it runs (every other window is disabled then).
bool TakesMouse(const TWinControl* control) {
    // A control with no window yet has no root window to ask, so it counts as taking the mouse.
    if (!control->HandleAllocated()) return true;
    HWND root = GetAncestor(control->WindowHandle(), GA_ROOT);
    // A null root is also treated as taking the mouse; otherwise a disabled top-level window means
    // a modal dialog owns input.
    return !root || IsWindowEnabled(root);
}

// A push button (skinned or not) says so through its dialog code.
bool IsPushButton(HWND window) {
    // Skinned buttons answer WM_GETDLGCODE through Dispatch below, so they are recognised here
    // just like standard push buttons.
    return window && (SendMessage(window, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
}

// Whether a button of the form is its default one: then the focused button takes over
// the default's part (and look) while it has the focus, as in every dialog.
bool HasDefaultButton(const TCustomForm* form) {
    // Any TdvxCustomButton on the form with Default set counts, including the asking button
    // itself; a null form gives false.
    for (int i = 0; form && i < form->ComponentCount(); ++i)
        if (auto* b = dynamic_cast<TdvxCustomButton*>(form->Components(i)); b && b->Default()) return true;
    return false;
}

// Draws text with DrawText flags in rect on the canvas's DC, in colour.
void DrawCaption(TCanvas* canvas, const std::string& text, TRect rect, UINT flags, TColor color) {
    // The colour goes into the canvas font before TextDC gives the DC, so DrawText uses it; rect
    // is a copy, so the caller's rect stays unchanged.
    canvas->Font()->SetColor(color);
    HDC dc = TextDC(canvas);
    DrawText(dc, text, &rect, flags);
}

}  // namespace

// ---------------------------------------------------------------- TdvxCustomButton

TdvxCustomButton::TdvxCustomButton(TComponent* owner) : TdvxControl(owner) {
    // The button takes no child controls and no double clicks.
    SetControlStyle(ControlStyle() & ~(csAcceptsControls | csDoubleClicks));
    SetTabStop(true);
}

// The repeat timer goes first because its callback captures this.
TdvxCustomButton::~TdvxCustomButton() { timer_.reset(); }

void TdvxCustomButton::SetCaption2(const std::string& value) {
    // caption_ is stored before SetText, so the CM_TEXTCHANGED that re-enters here finds the same
    // text; caption_ is what PaintText draws and what accelerators are matched against.
    caption_ = value;
    SetText(value);  // CM_TEXTCHANGED comes back here once; the second SetText is a no-op
    CaptionChanged();
    Refreshed();
}

void TdvxCustomButton::SetAutoSize2(bool value) {
    // When Store reports no change, nothing is recomputed or repainted; the other setters follow
    // the same pattern.
    if (!Store(autoSize_, value)) return;
    AutoSizeChanged();
    Refreshed();
}

void TdvxCustomButton::SetDefault(bool value) {
    default_ = value;
    // Before the window exists, CreateWnd copies default_ into activeDefault_ instead.
    if (!HandleAllocated()) return;
    if (TCustomForm* form = GetParentForm())
        form->Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(form->ActiveControl()));
}

void TdvxCustomButton::SetTransparent(bool value) {
    if (!Store(transparent_, value)) return;
    TransparentChanged();
    Refreshed();
}

void TdvxCustomButton::SetPicTransparent(bool value) {
    if (!Store(picTransparent_, value)) return;
    Refreshed();
}

void TdvxCustomButton::SetFocusedRectMargin(int value) {
    if (!Store(focusedRectMargin_, value)) return;
    Refreshed();
}

void TdvxCustomButton::SetEnabled(bool value) {
    // The base class changes the state first, so EnableChanged and the repaint see the new value.
    TdvxControl::SetEnabled(value);
    EnableChanged();
    Refreshed();
}

void TdvxCustomButton::FontChangedHook() {
    // The canvas can be null before painting is set up.
    if (Canvas()) Canvas()->SetFont(Font());
    Refreshed();
}

void TdvxCustomButton::CreateWnd() {
    TdvxControl::CreateWnd();
    // A fresh window starts as the default only if default_ is set; focus changes adjust this
    // later.
    activeDefault_ = default_;
}

void TdvxCustomButton::AutoSizeChanged() {
    if (!autoSize_) return;
    TBitmap strip;
    TdvxUIStyle style;
    if (UsingTheme(style)) {
        if (TBitmap* b = GetFileTheme()->GetBitmap(SKIN2_BUTTON)) strip.Assign(b);
    } else {
        GetInsideThemeBitmap(style, DVX_THEME_BUTTON_IMAGE, &strip, 0, 0);
    }
    // The strip holds three frames side by side, so one frame is a third of its width: a 222 x 21
    // strip gives a 74 x 21 button.
    int h = strip.Empty() ? 21 : strip.Height();
    int w = strip.Empty() ? 74 : strip.Width();
    SetBounds(Left(), Top(), w / 3, h);
}

// Loads frame `frame` of the three-frame button strip into picture, from the file theme when one
// is in use, else from the built-in style.
void TdvxCustomButton::LoadStrip(TBitmap* picture, int frame) {
    TdvxUIStyle style;
    if (UsingTheme(style))
        GetFileTheme()->GetBitmap2(SKIN2_BUTTON, picture, 3, frame);
    else
        GetInsideThemeBitmap(style, DVX_THEME_BUTTON_IMAGE, picture, 3, frame);
}

void TdvxCustomButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == mbLeft) {
        mouseDown_ = true;
        // A timer is made only when none exists. Each tick fires OnMouseContinuouslyDown while the
        // button stays pressed, until StopRepeat runs on a click, a leave or a cancel.
        if (!timer_) {
            timer_ = std::make_unique<TTimer>(nullptr);
            // A negative repeatInterval_ becomes 0 before the cast to unsigned.
            timer_->SetInterval(UINT(std::max(repeatInterval_, 0)));
            timer_->SetOnTimer([this](TObject*) {
                if (OnMouseContinuouslyDown) OnMouseContinuouslyDown(this);
            });
            timer_->SetEnabled(true);
        }
        // Focus is taken only when the button could hold it; the press goes on even if SetFocus
        // raises.
        if (TabStop() && CanFocus() && Enabled() && Visible()) {
            try {
                SetFocus();
            } catch (const std::exception&) {
                // A button that cannot take the focus still presses.
            }
        }
        Refreshed();
    }
    TdvxControl::MouseDown(button, shift, x, y);
}

void TdvxCustomButton::MouseMove(TShiftState shift, int x, int y) {
    TdvxControl::MouseMove(shift, x, y);
    // Moves still arrive during a press once the pointer is outside. Leaving the client area drops
    // both the hover and the press look, so releasing there is not shown as pressed; x == Width
    // still counts as inside.
    if (x < 0 || y < 0 || x > Width() || y > Height()) {
        if (mouseOver_ || mouseDown_) {
            mouseOver_ = false;
            mouseDown_ = false;
            Refreshed();
        }
    }
}

void TdvxCustomButton::Click() {
    if (mouseDown_) {
        // The press look and the repeat end before anything else, because the handler below may
        // open a dialog or close the form.
        StopRepeat();
        mouseDown_ = false;
        Refreshed();
    }
    // The parent form takes this button's modalResult_ before OnClick runs.
    if (Parent())
        if (TCustomForm* form = GetParentForm()) form->SetModalResult(modalResult_);
    // A click that opens a dialog leaves the pointer where it was: the dialog that takes
    // over ends the look under the mouse (see DVXM_CHECKHOVER).
    if (HandleAllocated()) PostMessage(WindowHandle(), DVXM_CHECKHOVER, 0, 0);
    TdvxControl::Click();
}

void TdvxCustomButton::Dispatch(TMessage& m) {
    switch (m.Msg) {
        case CM_MOUSEENTER:
            // No hover look at design time.
            if (ComponentState() & csDesigning) return;
            // A window under a dialog shows no look under the mouse.
            if (!TakesMouse(this)) return;
            mouseOver_ = true;
            Refreshed();
            if (OnMouseEnter) OnMouseEnter(this);
            return;
        case CM_MOUSELEAVE:
            // Leaving also drops the press and stops the repeat, so dragging off a pressed button
            // cancels it.
            mouseOver_ = false;
            mouseDown_ = false;
            StopRepeat();
            Refreshed();
            if (OnMouseExit) OnMouseExit(this);
            return;
        case DVXM_CHECKHOVER:
            // The hover look is cleared only if it is still showing and the root window is now
            // disabled by a dialog.
            if (mouseOver_ && !TakesMouse(this)) {
                mouseOver_ = false;
                Refreshed();
                if (OnMouseExit) OnMouseExit(this);
            }
            return;
        case CM_CANCELMODE:
            TdvxControl::Dispatch(m);
            // After the base class handles cancel mode, both flags and the repeat are cleared, so
            // no stuck pressed look remains.
            mouseOver_ = mouseDown_ = false;
            StopRepeat();
            Refreshed();
            return;
        case CM_FONTCHANGED:
            TdvxControl::Dispatch(m);
            FontChangedHook();
            return;
        case CM_TEXTCHANGED:
            // Text changed by any path is routed through SetCaption2, which keeps caption_ equal
            // to Text().
            SetCaption2(Text());
            return;
        case CM_FOCUSCHANGED: {
            // Return presses the focused button, else the default one.
            auto* focused = reinterpret_cast<TWinControl*>(m.LParam);
            const bool wasDefault = activeDefault_;
            // The focused button becomes the default if it is one itself or if the form has any
            // default button. Example: with a default OK on the form, focusing Cancel makes Cancel
            // active and OK inactive, since Cancel answers WM_GETDLGCODE as a push button;
            // focusing an edit returns each button to its own default_.
            if (focused == this)
                activeDefault_ = default_ || HasDefaultButton(GetParentForm());
            else if (focused && focused->HandleAllocated() && IsPushButton(focused->WindowHandle()))
                activeDefault_ = false;
            else
                activeDefault_ = default_;
            // A repaint is needed only when the default look actually changes.
            if (activeDefault_ != wasDefault) Refreshed();
            return;
        }
        case WM_GETDLGCODE:
            // The dialog manager and IsPushButton read this answer: always a button, and a default
            // push button only while activeDefault_ holds.
            m.Result = DLGC_BUTTON | (activeDefault_ ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
            return;
        case CM_DIALOGKEY: {
            WORD key = WORD(m.WParam);
            // Return or Escape pressed with Shift, Ctrl or Alt held falls through to the base
            // class.
            bool plain = !KeyHeld(VK_SHIFT) && !KeyHeld(VK_CONTROL) && !KeyHeld(VK_MENU);
            // Return clicks only the active default and Escape only a button with cancel_ set;
            // Result 1 marks the key as used.
            if (plain && ((key == VK_RETURN && activeDefault_) || (key == VK_ESCAPE && cancel_)) && CanFocus()) {
                Click();
                m.Result = 1;
                return;
            }
            TdvxControl::Dispatch(m);
            return;
        }
        case CM_DIALOGCHAR: {
            TdvxControl::Dispatch(m);
            // Alt counts whether read from the live key state or from the ALT bit in the message's
            // key data.
            bool alt = KeyHeld(VK_MENU) || (KeyDataToShiftState(m.LParam) & ssAlt);
            bool skinnedFocus = false;
            // A focused window that answers DVXM_CANPROCESSKEY with 1 (every button here does, see
            // below) lets a plain letter press an accelerator without Alt.
            if (HWND focus = GetFocus())
                skinnedFocus = SendMessage(focus, DVXM_CANPROCESSKEY, 0, 0) == 1;
            // The click happens only when IsAccel accepts the character for caption_ and the
            // parent and the button are both enabled and the button is visible.
            if (IsAccel(WORD(m.WParam), caption_) && (alt || skinnedFocus) && Parent() && Parent()->Enabled() &&
                Enabled() && Visible()) {
                Click();
                m.Result = 1;
                return;
            }
            // Result 0 tells the sender the character was not used.
            m.Result = 0;
            return;
        }
        case DVXM_CANPROCESSKEY:
            m.Result = 1;
            return;
        case WM_KEYDOWN:
            // A keyboard press mirrors the mouse: the key going down shows the pressed look.
            if ((m.WParam == VK_SPACE || m.WParam == VK_RETURN) && Focused() && Enabled()) {
                mouseDown_ = true;
                Refreshed();
            }
            TdvxControl::Dispatch(m);
            return;
        case WM_KEYUP: {
            // The check is made before the base class runs, and the click needs mouseDown_. A key
            // pressed elsewhere and released on this button therefore does not click.
            bool click = (m.WParam == VK_SPACE || m.WParam == VK_RETURN) && Focused() && mouseDown_ && Enabled();
            TdvxControl::Dispatch(m);
            if (click) {
                mouseDown_ = false;
                Refreshed();
                Click();
            }
            return;
        }
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            TdvxControl::Dispatch(m);
            // The focus rectangle or the bold caption depends on focus, so each focus change
            // repaints.
            Refreshed();
            return;
        default:
            TdvxControl::Dispatch(m);
    }
}

void TdvxCustomButton::PaintBuffer(TCanvas* canvas) {
    TBitmap picture;
    try {
        // The state order is disabled, then pressed, then hover, then normal: a disabled button
        // never looks pressed.
        if (!Enabled())
            PaintButtonDisabled(&picture);
        else if (mouseDown_)
            PaintButtonMouseDown(&picture);
        else if (mouseOver_)
            PaintButtonMouseOn(&picture);
        else
            PaintButtonNormal(&picture);
    } catch (const std::exception&) {
        // A picture that cannot be made leaves a blank one; the caption still shows.
        picture.Assign(nullptr);
        // A picture that raised becomes a blank 74 x 21 bitmap, and painting continues.
        picture.SetSize(74, 21);
    }
    picture.SetTransparent(picTransparent_);
    // A transparent button leaves the background unpainted, so whatever the buffer already holds
    // shows around the picture.
    if (!transparent_) {
        canvas->Brush()->SetColor(Color());
        canvas->Brush()->SetStyle(bsSolid);
        canvas->FillRect(TRect(0, 0, Width(), Height()));
    }
    PaintPic(canvas, &picture);
    if (Focused() && TabStop()) PaintFocus(canvas);
    canvas->SetFont(Font());
    // A caption of only spaces draws nothing.
    if (!Trim(caption_).empty()) PaintText(canvas, caption_);
}

void TdvxCustomButton::PaintPic(TCanvas* canvas, TBitmap* picture) {
    if (picture->Empty()) return;
    // A one-image list the size of the picture; when picTransparent_ is set, its top-left pixel's
    // colour is masked out.
    TCustomImageList list(picture->Width(), picture->Height());
    if (picTransparent_)
        list.AddMasked(picture, picture->Canvas()->Pixels(0, 0));
    else
        list.Add(picture, nullptr);
    list.Draw(canvas, 0, 0, 0, Enabled());
}

void TdvxCustomButton::PaintFocus(TCanvas* canvas) {
    canvas->Brush()->SetStyle(bsSolid);
    // The rectangle is inset by focusedRectMargin_ on every side: a margin of 3 on an 80 x 27
    // client gives (3,3)-(77,24).
    canvas->DrawFocusRect(TRect(focusedRectMargin_, focusedRectMargin_, ClientWidth() - focusedRectMargin_,
                                ClientHeight() - focusedRectMargin_));
}

void TdvxCustomButton::PaintText(TCanvas* canvas, const std::string& /*text*/) {
    canvas->Brush()->SetStyle(bsClear);
    canvas->SetFont(Font());
    // boldCaption_ is set by a subclass's PaintFocus, which PaintBuffer calls just before
    // PaintText; clearing it at the end limits it to one paint.
    if (boldCaption_) canvas->Font()->SetStyle(canvas->Font()->Style() + TFontStyles{fsBold});
    TRect client = ClientRect();
    TRect measure = client;
    // DT_CALCRECT only measures: it sets measure to the size the wrapped text needs.
    DrawText(TextDC(canvas), caption_, &measure, DT_CALCRECT | DT_EXPANDTABS | DT_WORDBREAK);
    int dx = (client.Width() - measure.Width()) / 2;
    int dy = (client.Height() - measure.Height()) / 2;
    // The measured text is centred: a 40 x 13 text in an 80 x 27 client gives dx 20 and dy 7, so
    // the rect is (20,7)-(60,20).
    TRect r(client.left + dx, client.top + dy, client.left + dx + measure.Width(), client.top + dy + measure.Height());
    const UINT flags = DT_EXPANDTABS | DT_WORDBREAK;
    TColor color = Font()->Color();
    if (!Enabled()) {
        // When disabled, a white copy is drawn one pixel down-right and the grey text over it, for
        // an etched look; when pressed, the text only shifts by that pixel.
        DrawCaption(canvas, caption_, TRect(r.left + 1, r.top + 1, r.right + 1, r.bottom + 1), flags, clWhite);
        DrawCaption(canvas, caption_, r, flags, TColor(0x808080));
    } else if (mouseDown_) {
        DrawCaption(canvas, caption_, TRect(r.left + 1, r.top + 1, r.right + 1, r.bottom + 1), flags, color);
    } else {
        DrawCaption(canvas, caption_, r, flags, color);
    }
    boldCaption_ = false;
}

// ---------------------------------------------------------------- TdvxImageButton

TdvxImageButton::TdvxImageButton(TComponent* owner)
    : TdvxCustomButton(owner),
      picDisabled_(std::make_unique<TPicture>()),
      picNormal_(std::make_unique<TPicture>()),
      picMouseDown_(std::make_unique<TPicture>()),
      picMouseOn_(std::make_unique<TPicture>()) {}

TdvxImageButton::~TdvxImageButton() = default;

void TdvxImageButton::SetPic(TPicture* field, TPicture* value) {
    field->Assign(value);
    AutoSizeChanged();
    Refreshed();
}

void TdvxImageButton::LoadStatePicturesLater(StatePictureLoad load) {
    // A second request before the pictures are loaded is chained: the earlier loader runs first,
    // then the later one.
    if (stateLoad_)
        load = [earlier = std::move(stateLoad_), later = std::move(load)](TPicture* on, TPicture* down) {
            earlier(on, down);
            later(on, down);
        };
    stateLoad_ = std::move(load);
}

void TdvxImageButton::LoadStatePictures() const {
    if (!stateLoad_) return;
    // The loader is taken out and cleared before it runs, so it runs once. Any loader it registers
    // while running is kept for the next call.
    StatePictureLoad load = std::move(stateLoad_);
    stateLoad_ = nullptr;
    load(picMouseOn_.get(), picMouseDown_.get());
}

void TdvxImageButton::SetStretch(bool value) {
    if (!Store(stretch_, value)) return;
    Refreshed();
}

void TdvxImageButton::SetDrawFocused(bool value) {
    if (!Store(drawFocused_, value)) return;
    Refreshed();
}

void TdvxImageButton::AutoSizeChanged() {
    // Auto size needs a parent, autoSize_ set and a non-empty normal picture; the button then
    // takes that picture's size.
    if (!Parent() || !autoSize_) return;
    TGraphic* g = picNormal_->Graphic();
    if (!g || g->Empty()) return;
    SetBounds(Left(), Top(), g->Width(), g->Height());
}

void TdvxImageButton::CopyPicture(TBitmap* bitmap, TPicture* picture, TPicture* fallBack) {
    // The first non-empty graphic of picture and fallBack is copied; with neither, bitmap stays as
    // it was, which in PaintBuffer is empty.
    for (TPicture* p : {picture, fallBack}) {
        TGraphic* g = p ? p->Graphic() : nullptr;
        if (g && !g->Empty()) {
            bitmap->Assign(g);  // raises for a graphic that cannot become a bitmap
            return;
        }
    }
}

void TdvxImageButton::PaintButtonNormal(TBitmap* picture) { CopyPicture(picture, picNormal_.get(), nullptr); }
// Hover, pressed and disabled pictures fall back to the normal one when their own is empty.
void TdvxImageButton::PaintButtonMouseOn(TBitmap* picture) { CopyPicture(picture, PicMouseOn(), picNormal_.get()); }
void TdvxImageButton::PaintButtonMouseDown(TBitmap* picture) { CopyPicture(picture, PicMouseDown(), picNormal_.get()); }
void TdvxImageButton::PaintButtonDisabled(TBitmap* picture) {
    CopyPicture(picture, picDisabled_.get(), picNormal_.get());
}

namespace {

double Contrast(TColor a, TColor b) { return ContrastRatio(ColorToRGB(a), ColorToRGB(b)); }

// The default button's edge, drawn kDefaultEdge pixels wide over the picture's own
// outline and in its colour (black or white where that outline does not stand out from
// the face), following the picture's shape: its transparent corners stay clear.
constexpr int kDefaultEdge = 3;

void MarkDefaultEdge(TBitmap* picture) {
    TCanvas* c = picture->Canvas();
    const int w = picture->Width(), h = picture->Height();
    // A picture smaller than 12 pixels either way gets no edge.
    if (w < 4 * kDefaultEdge || h < 4 * kDefaultEdge) return;
    // clear is the corner colour. face is sampled 6 pixels in from the left, halfway down, which
    // lies inside the 3-pixel edge band.
    const TColor clear = c->Pixels(0, 0), face = c->Pixels(2 * kDefaultEdge, h / 2);
    // A picture whose corner is its face has no shape of its own to keep.
    const bool shaped = clear != face;
    TColor edge = c->Pixels(w / 2, 0);
    // The edge colour is the top-middle pixel unless that pixel is the corner colour or contrasts
    // with the face by less than 3.0; then black or white is used, whichever contrasts more.
    if (edge == clear || Contrast(edge, face) < 3.0)
        edge = Contrast(clBlack, face) >= Contrast(clWhite, face) ? clBlack : clWhite;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Pixels past the band on this row are skipped. With w = 20, x jumps to 16, and the
            // loop's ++ brings it to 17, the first pixel of the right band.
            if (std::min({x, y, w - 1 - x, h - 1 - y}) >= kDefaultEdge) {
                x = w - 1 - kDefaultEdge;  // on to the right edge of this row
                continue;
            }
            // In a shaped picture, pixels of the corner colour stay as they are, so rounded
            // corners remain clear.
            if (!shaped || c->Pixels(x, y) != clear) c->SetPixels(x, y, edge);
        }
}

}  // namespace

void TdvxImageButton::PaintPic(TCanvas* canvas, TBitmap* picture) {
    if (picture->Width() == 0 || picture->Height() == 0) return;
    // Return presses this button: it shows as the default, whatever the skin's pictures.
    if (IsActiveDefault() && Enabled() && !stretch_) MarkDefaultEdge(picture);
    // The transparent colour is read after the edge is drawn, from the top-left pixel.
    picture->SetTransparentColor(picture->Canvas()->Pixels(0, 0));
    if (stretch_)
        canvas->StretchDraw(TRect(0, 0, Width(), Height()), picture);
    else
        canvas->Draw(0, 0, picture);
}

void TdvxImageButton::PaintFocus(TCanvas* canvas) {
    // The focus rectangle is drawn only when drawFocused_ is set.
    if (drawFocused_) TdvxCustomButton::PaintFocus(canvas);
}

// ---------------------------------------------------------------- TdvxButton

TdvxButton::TdvxButton(TComponent* owner) : TdvxCustomButton(owner), glyph_(std::make_unique<TBitmap>()) {
    // The default size is 80 x 27, and the current style's transparency and font colour are
    // applied at once.
    SetBounds(Left(), Top(), 80, 27);
    UIStyleChanged();
}

TdvxButton::~TdvxButton() = default;

void TdvxButton::SetGlyph(TBitmap* value) {
    glyph_->Assign(value);
    Refreshed();
}

void TdvxButton::SetLayout(TButtonLayout value) {
    if (!Store(layout_, value)) return;
    Refreshed();
}

void TdvxButton::SetSpacing(int value) {
    if (!Store(spacing_, value)) return;
    Refreshed();
}

void TdvxButton::UIStyleChanged() {
    TdvxUIStyle style;
    if (UsingTheme(style)) {
        // With a file theme, transparency and font colour come from the theme; otherwise
        // transparency comes from the built-in style and the font is black.
        SetTransparent(GetFileTheme()->GetBool(SKIN2_BUTTONTRANS));
        Font()->SetColor(GetFileTheme()->GetColor(SKIN2_BUTTONFONTCOLOR));
    } else {
        SetTransparent(GetInsideThemeBool(style, DVX_THEME_BUTTON_TRANSPARENT));
        Font()->SetColor(clBlack);
    }
}

void TdvxButton::PaintPic(TCanvas* canvas, TBitmap* picture) {
    // The style's button pictures have key-coloured corners: always left out, so the
    // button's face (or its parent, when transparent) shows there.
    SpitDraw(picture, canvas, ClientRect(), true);
    if (glyph_->Empty()) return;
    int gh = glyph_->Height();
    // A glyph exactly twice as wide as it is high holds two square frames: the first for enabled,
    // the second for disabled.
    bool twoFrames = glyph_->Width() == 2 * gh;
    int gw = twoFrames ? gh : glyph_->Width();
    canvas->SetFont(Font());
    int tw = canvas->TextWidth(caption_), th = canvas->TextHeight(caption_);
    int W = Width(), H = Height();
    int gx = 0, gy = 0;
    switch (layout_) {
        case blGlyphLeft:
            // The glyph and caption are centred together as one block. Example: W 80, caption 30,
            // glyph 16, spacing 4 gives gx 15 and a caption at x 35.
            gx = (W - tw - gw - spacing_) / 2, gy = (H - gh) / 2;
            // captionX_ and captionY_ are kept for PaintText, which PaintBuffer runs after
            // PaintPic in the same paint.
            captionX_ = gx + gw + spacing_, captionY_ = (H - th) / 2;
            break;
        case blGlyphRight:
            gx = (W + tw + spacing_ - gw) / 2, gy = (H - gh) / 2;
            captionX_ = gx - tw - spacing_, captionY_ = (H - th) / 2;
            break;
        case blGlyphTop:
            gx = (W - gw) / 2, gy = (H - th - gh - spacing_) / 2;
            captionX_ = (W - tw) / 2, captionY_ = gy + gh + spacing_;
            break;
        case blGlyphBottom:
            gx = (W - gw) / 2, gy = (H + th + spacing_ - gh) / 2;
            captionX_ = (W - tw) / 2, captionY_ = gy - th - spacing_;
            break;
    }
    // The pressed look shifts the glyph one pixel down-right.
    if (mouseDown_) ++gx, ++gy;
    TCustomImageList list(gw, gh);
    // The glyph's top-left pixel gives its transparent colour.
    list.AddMasked(glyph_.get(), glyph_->Canvas()->Pixels(0, 0));
    if (twoFrames)
        list.Draw(canvas, gx, gy, Enabled() ? 0 : 1, true);
    else
        list.Draw(canvas, gx, gy, 0, Enabled());
}

void TdvxButton::PaintText(TCanvas* canvas, const std::string& text) {
    // Without a glyph, the base class centres and wraps the caption; with one, it is drawn on a
    // single line from the position PaintPic worked out.
    if (glyph_->Empty()) {
        TdvxCustomButton::PaintText(canvas, text);
        return;
    }
    canvas->Brush()->SetStyle(bsClear);
    canvas->SetFont(Font());
    if (boldCaption_) canvas->Font()->SetStyle(canvas->Font()->Style() + TFontStyles{fsBold});
    TRect r(captionX_, captionY_, Width(), Height());
    if (!Enabled()) {
        DrawCaption(canvas, caption_, TRect(r.left + 1, r.top + 1, r.right, r.bottom), DT_SINGLELINE, clWhite);
        DrawCaption(canvas, caption_, r, DT_SINGLELINE, TColor(0x808080));
    } else if (mouseDown_) {
        DrawCaption(canvas, caption_, TRect(r.left + 1, r.top + 1, r.right, r.bottom), DT_SINGLELINE, Font()->Color());
    } else {
        DrawCaption(canvas, caption_, r, DT_SINGLELINE, Font()->Color());
    }
    boldCaption_ = false;
}

void TdvxButton::PaintFocus(TCanvas* canvas) {
    TdvxUIStyle style;
    UsingTheme(style);
    // In these two looks focus is shown by a bold caption rather than a rectangle; PaintText,
    // which runs next, picks up the flag.
    if (GetUIStyle() == MacOS || GetUIStyle() == BlueGlass)
        boldCaption_ = true;  // these looks show focus by a bold caption
    else
        TdvxCustomButton::PaintFocus(canvas);
}

// ---------------------------------------------------------------- TdvxControlButton

TdvxControlButton::TdvxControlButton(TComponent* owner) : TdvxCustomButton(owner) {
    // A control button is never a tab stop, and it starts in the DeepBlue look.
    SetTabStop(false);
    uiStyle_ = DeepBlue;
}

void TdvxControlButton::SetThemeID(int value) {
    if (!Store(themeId_, value)) return;
    Refreshed();
}
void TdvxControlButton::SetPicIndex(int value) {
    if (!Store(picIndex_, value)) return;
    Refreshed();
}
void TdvxControlButton::SetPicCount(int value) {
    if (!Store(picCount_, value)) return;
    Refreshed();
}

void TdvxControlButton::LoadFrame(TBitmap* picture, int index) {
    TdvxUIStyle style;
    // Frames come only from the built-in style. Under a file theme the picture stays empty, and
    // PaintPic then draws nothing.
    if (UsingTheme(style)) return;
    GetInsideThemeBitmap(style, themeId_, picture, picCount_, index);
}

void TdvxControlButton::PaintButtonNormal(TBitmap* picture) {
    LoadFrame(picture, picIndex_);
    // The button takes the size of its normal frame.
    if (!picture->Empty()) SetBounds(Left(), Top(), picture->Width(), picture->Height());
}
// The hot frame is the next one, but never past the end of the strip.
void TdvxControlButton::PaintButtonMouseOn(TBitmap* picture) { LoadFrame(picture, std::min(picIndex_ + 1, picCount_)); }
// The pressed and disabled looks reuse the normal frame.
void TdvxControlButton::PaintButtonMouseDown(TBitmap* picture) { LoadFrame(picture, picIndex_); }
void TdvxControlButton::PaintButtonDisabled(TBitmap* picture) { LoadFrame(picture, picIndex_); }

void TdvxControlButton::PaintPic(TCanvas* canvas, TBitmap* picture) {
    if (picture->Empty()) return;
    picture->SetTransparentColor(picture->Canvas()->Pixels(0, 0));
    canvas->Draw(0, 0, picture);
    // The button resizes to the drawn picture on every paint.
    SetBounds(Left(), Top(), picture->Width(), picture->Height());
}

// ---------------------------------------------------------------- TdvxArrowButton

TdvxArrowButton::TdvxArrowButton(TComponent* owner) : TdvxCustomButton(owner) { UIStyleChanged(); }

void TdvxArrowButton::SetArrow(TdvxArrowButtonType value) {
    if (!Store(arrow_, value)) return;
    Refreshed();
}

void TdvxArrowButton::UIStyleChanged() {
    TdvxUIStyle style;
    if (UsingTheme(style))
        SetTransparent(GetFileTheme()->GetBool(SKIN2_BUTTONTRANS));
    else
        SetTransparent(GetInsideThemeBool(style, DVX_THEME_BUTTON_TRANSPARENT));
}

void TdvxArrowButton::PaintPic(TCanvas* canvas, TBitmap* picture) {
    // The style's button pictures have key-coloured corners: always left out, so the
    // button's face (or its parent, when transparent) shows there.
    SpitDraw(picture, canvas, ClientRect(), true);
    // The arrow is a 6 x 3 triangle centred in the button: a 17 x 17 button gives x0 5 and y0 7,
    // so the up arrow's points are (5,10), (8,7) and (11,10).
    int x0 = (Width() - 6) / 2, y0 = (Height() - 3) / 2;
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(clBlack);
    canvas->Pen()->SetColor(clBlack);
    if (arrow_ == dvxUp)
        canvas->Polygon({TPoint(x0, y0 + 3), TPoint(x0 + 3, y0), TPoint(x0 + 6, y0 + 3)});
    else
        canvas->Polygon({TPoint(x0, y0), TPoint(x0 + 3, y0 + 3), TPoint(x0 + 6, y0)});
}

// ---------------------------------------------------------------- TdvxToolBarSpeedButton

TdvxToolBarSpeedButton::TdvxToolBarSpeedButton(TComponent* owner)
    : TCustomPanel(owner), glyph_(std::make_unique<TBitmap>()) {
    SetColor(clBtnFace);
    SetBounds(Left(), Top(), 18, 18);
}

TdvxToolBarSpeedButton::~TdvxToolBarSpeedButton() = default;

void TdvxToolBarSpeedButton::Dispatch(TMessage& m) {
    switch (m.Msg) {
        case CM_MOUSEENTER:
        case CM_MOUSELEAVE:
            // Entering or leaving toggles only the hover frame; this button keeps no press state.
            mouseOver_ = m.Msg == CM_MOUSEENTER;
            Refreshed();
            return;
        case WM_ERASEBKGND:
            // The background is reported as erased, so nothing clears it before PaintWindow covers
            // the whole client area from its buffer.
            m.Result = 1;
            return;
        default:
            TCustomPanel::Dispatch(m);
    }
}

void TdvxToolBarSpeedButton::PaintWindow(HDC dc) {
    TRect client = ClientRect();
    if (client.Width() <= 0 || client.Height() <= 0) return;
    // The glyph is drawn transparent, so the fill or gradient shows through its key colour.
    glyph_->SetTransparent(true);
    TBitmap buffer;
    buffer.SetPixelFormat(pf32bit);
    buffer.SetSize(client.Width(), client.Height());
    TCanvas* canvas = buffer.Canvas();
    // Equal colours give a plain fill; otherwise a horizontal gradient runs from Color() to
    // toColor_.
    if (Color() == toColor_) {
        canvas->Brush()->SetColor(Color());
        canvas->FillRect(client);
    } else {
        DrawHorizontalGradient(canvas, client, Color(), toColor_);
    }
    if (!glyph_->Empty()) {
        // The black hover frame is drawn only for a button that has a glyph.
        if (mouseOver_) {
            canvas->Brush()->SetColor(clBlack);
            canvas->FrameRect(client);
        }
        canvas->Draw(1, 1, glyph_.get());
    }
    // The finished buffer reaches the window in a single copy.
    BitBlt(dc, 0, 0, client.Width(), client.Height(), canvas->Handle(), 0, 0, SRCCOPY);
}

}  // namespace skinctrl
