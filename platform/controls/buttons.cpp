// Push buttons and check boxes.
#include "platform/controls/stdctrls.h"

namespace platform {

// The defaults give a 75 by 25 tab stop that keeps its caption, takes click events and captures
// the mouse, with the brush set to the button-face colour.
TButton::TButton(TComponent* owner) : TCustomControl(owner) {
    width_ = 75;
    height_ = 25;
    tabStop_ = true;
    controlStyle_ = csSetCaption | csClickEvents | csCaptureMouse;
    color_ = clBtnFace;
    brush_->SetColor(color_);
}

// When modalResult_ is not mrNone, the parent form's modal result is set before the inherited
// Click runs. Without a parent form, only the inherited click happens.
void TButton::Click() {
    if (modalResult_ != mrNone)
        if (TCustomForm* form = GetParentForm()) form->SetModalResult(modalResult_);
    TCustomControl::Click();
}

// A focused button is always the active default. Otherwise only a default_ button is active, and
// only while the focused window does not call itself a push button through WM_GETDLGCODE. For
// example, focus on another TButton, which answers DLGC_UNDEFPUSHBUTTON, takes the frame from the
// default button.
bool TButton::ActiveDefault() const {
    // Return presses the focused push button, else the default one.
    HWND focus = GetFocus();
    if (handle_ && focus == handle_) return true;
    const bool pushButtonFocused =
        focus && (SendMessage(focus, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
    return default_ && !pushButtonFocused;
}

void TButton::Paint() {
    TCanvas* canvas = Canvas();
    RECT r = ClientRect();
    bool focused = handle_ && GetFocus() == handle_;
    if (ActiveDefault()) {
        // The default button wears a dark frame.
        canvas->Brush()->SetColor(clWindowFrame);
        canvas->FrameRect(r);
        // The frame is one pixel wide, so the rectangle shrinks by one on each side and the push
        // face is drawn inside it.
        InflateRect(&r, -1, -1);
    }
    DrawFrameControl(canvas->Handle(), &r, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed_ ? DFCS_PUSHED : 0));
    canvas->Font()->Assign(Font());
    canvas->Font()->SetColor(Enabled() ? clBtnText : clGrayText);
    RECT text = r;
    // Pressed text moves one pixel right and one down to look pushed in.
    if (pressed_) OffsetRect(&text, 1, 1);
    DrawText(TextDC(canvas), Caption(), &text, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    if (focused) {
        RECT fr = r;
        // The focus rectangle sits four pixels inside the face.
        InflateRect(&fr, -4, -4);
        DrawFocusRect(canvas->Handle(), &fr);
    }
}

void TButton::Dispatch(TMessage& m) {
    switch (m.Msg) {
        // The DEF/UNDEF answer is what ActiveDefault reads from the focused window, so each button
        // tells the others whether a push button holds focus.
        case WM_GETDLGCODE: m.Result = DLGC_BUTTON | (default_ ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON); return;
        case CM_FOCUSCHANGED:
            Invalidate();  // the default's frame goes to the focused button and back
            TCustomControl::Dispatch(m);
            return;
        case CM_DIALOGKEY:
            // Return fires only the active default and Escape any button with cancel_. Both need
            // the button enabled and showing. A Result of 1 marks the key as used, and anything
            // else goes on to the inherited handler.
            if (((m.WParam == VK_RETURN && ActiveDefault()) ||
                 (m.WParam == VK_ESCAPE && cancel_)) &&
                Enabled() && Showing()) {
                Click();
                m.Result = 1;
                return;
            }
            TCustomControl::Dispatch(m);
            return;
        case CM_DIALOGCHAR:
            // A character matching the caption's accelerator clicks the button under the same
            // enabled and showing rules.
            if (IsAccel(WORD(m.WParam), Caption()) && Enabled() && Showing()) {
                Click();
                m.Result = 1;
                return;
            }
            TCustomControl::Dispatch(m);
            return;
        case WM_KEYDOWN:
            // Space only draws the pressed look; the click waits for key up.
            if (m.WParam == VK_SPACE) {
                pressed_ = true;
                Invalidate();
            }
            TCustomControl::Dispatch(m);
            return;
        case WM_KEYUP:
            // The pressed_ check means a Space key up without a matching key down does nothing.
            if (m.WParam == VK_SPACE && pressed_) {
                pressed_ = false;
                Invalidate();
                Click();
            }
            TCustomControl::Dispatch(m);
            return;
        case WM_LBUTTONDOWN:
            // Mouse down takes focus when possible and draws the pressed face. Firing the click is
            // left to the inherited dispatch.
            if (CanFocus()) SetFocus();
            pressed_ = true;
            Invalidate();
            TCustomControl::Dispatch(m);
            return;
        case WM_LBUTTONUP:
            pressed_ = false;
            Invalidate();
            TCustomControl::Dispatch(m);
            return;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case CM_TEXTCHANGED:
        case CM_ENABLEDCHANGED:
            TCustomControl::Dispatch(m);
            // The repaint comes after the inherited handling so the focus ring, caption and text
            // colour show the new state.
            Invalidate();
            return;
        default: TCustomControl::Dispatch(m); return;
    }
}

// The defaults give a 97 by 17 tab stop using the parent's colour. Without csClickEvents, clicks
// reach handlers only through SetState.
TCheckBox::TCheckBox(TComponent* owner) : TCustomControl(owner) {
    width_ = 97;
    height_ = 17;
    tabStop_ = true;
    controlStyle_ = csSetCaption | csCaptureMouse;
    parentColor_ = true;
}

void TCheckBox::SetState(TCheckBoxState value) {
    // Setting the same state is a no-op. While the component is loading, the state is stored and
    // repainted but no click fires.
    if (state_ == value) return;
    state_ = value;
    Invalidate();
    if (!(ComponentState() & csLoading)) TCustomControl::Click();
}

void TCheckBox::Paint() {
    TCanvas* canvas = Canvas();
    TRect c = ClientRect();
    canvas->Brush()->SetColor(Color());
    canvas->FillRect(c);
    int size = 13;
    // The box is 13 pixels square and centred vertically. For example, a height of 17 gives top
    // (17-13)/2 = 2 and bottom 15.
    RECT box{0, (c.Height() - size) / 2, size, (c.Height() - size) / 2 + size};
    DrawFrameControl(canvas->Handle(), &box, DFC_BUTTON,
                     DFCS_BUTTONCHECK | (state_ == cbChecked ? DFCS_CHECKED : 0) |
                         (state_ == cbGrayed || !Enabled() ? DFCS_INACTIVE : 0));
    canvas->Font()->Assign(Font());
    if (!Enabled()) canvas->Font()->SetColor(clGrayText);
    // The caption starts four pixels to the right of the box.
    RECT text{size + 4, 0, c.right, c.bottom};
    DrawText(TextDC(canvas), Caption(), &text, DT_SINGLELINE | DT_VCENTER);
    if (handle_ && GetFocus() == handle_) {
        RECT calc = text;
        // DT_CALCRECT measures the caption so the focus rectangle hugs the text width. It spans
        // the text rectangle's height less a pixel at each end and is widened by one pixel on each
        // side.
        DrawText(TextDC(canvas), Caption(), &calc, DT_SINGLELINE | DT_CALCRECT);
        calc.top = text.top + 1;
        calc.bottom = text.bottom - 1;
        InflateRect(&calc, 1, 0);
        DrawFocusRect(canvas->Handle(), &calc);
    }
}

void TCheckBox::Dispatch(TMessage& m) {
    switch (m.Msg) {
        case WM_GETDLGCODE: m.Result = DLGC_BUTTON; return;
        case CM_DIALOGCHAR:
            // The accelerator both focuses and toggles, and only when the box can take focus.
            if (IsAccel(WORD(m.WParam), Caption()) && Enabled() && Showing() && CanFocus()) {
                SetFocus();
                SetChecked(!Checked());
                m.Result = 1;
                return;
            }
            TCustomControl::Dispatch(m);
            return;
        case WM_KEYUP:
            // Unlike the button, Space toggles on any key up without checking for an earlier key
            // down.
            if (m.WParam == VK_SPACE) SetChecked(!Checked());
            TCustomControl::Dispatch(m);
            return;
        case WM_LBUTTONDOWN:
            if (CanFocus()) SetFocus();
            TCustomControl::Dispatch(m);
            return;
        case WM_LBUTTONUP:
            // Releasing toggles only inside the client rectangle, so dragging off before release
            // cancels the change.
            if (ClientRect().Contains(TPoint(m.XPos(), m.YPos()))) SetChecked(!Checked());
            TCustomControl::Dispatch(m);
            return;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case CM_TEXTCHANGED:
        case CM_ENABLEDCHANGED:
            TCustomControl::Dispatch(m);
            Invalidate();
            return;
        default: TCustomControl::Dispatch(m); return;
    }
}

}  // namespace platform
