/*
 * Paints and drives the skinned check box and the radio button built on it. SetChecked stores the
 * state, repaints, then calls the virtual CheckStateChanged, which fires OnClick unless the
 * component is loading; a click, the Space and Return keys and accelerators all reach it through
 * Click and DoClick. PaintBuffer picks a frame from a four- or six-frame skin strip, draws the box
 * and caption mirrored for right-to-left, fades a disabled caption and draws the focus rectangle.
 * The radio button checks only, clears the siblings with its groupIndex_, and moves through that
 * group in tab order on the arrow keys.
 */
#include "skinctrl/dvxcheckbox.h"

#include <algorithm>

#include "platform/controls/stdctrls.h"
#include "platform/core/sysutils.h"
#include "platform/graphics/gdi.h"
#include "platform/graphics/graphics.h"
#include "platform/windows/window.h"
#include "skinctrl/dvxfiletheme.h"
#include "skinctrl/dvxpublic.h"

namespace skinctrl {

using namespace platform;

TdvxCheckBox::TdvxCheckBox(TComponent* owner) : TdvxControl(owner) {
    SetBounds(Left(), Top(), 93, 17);
    // With double clicks off, a quick second click arrives as a plain click and toggles the box
    // again.
    SetControlStyle(ControlStyle() & ~csDoubleClicks);
    SetTabStop(true);
    SetParentColor(true);
}

void TdvxCheckBox::SetChecked(bool value) {
    // An unchanged value returns here, so it neither repaints nor fires OnClick.
    if (value == checked_) return;
    checked_ = value;
    Refreshed();
    CheckStateChanged();
}

void TdvxCheckBox::CheckStateChanged() {
    if (!Loading() && OnClick) OnClick(this);
}

void TdvxCheckBox::DoClick() {
    Toggle();
    SetChecked(!checked_);
}

// DoClick changes the state before the base Click runs, so anything the base Click triggers sees
// the new value.
void TdvxCheckBox::Click() {
    DoClick();
    TdvxControl::Click();
}

void TdvxCheckBox::SetTransparent(bool value) {
    if (!Store(transparent_, value)) return;
    Refreshed();
}

void TdvxCheckBox::SetAutoSize2(bool value) {
    if (!Store(autoSize_, value)) return;
    Refreshed();
}

void TdvxCheckBox::SetEnabled(bool value) {
    TdvxControl::SetEnabled(value);
    Refreshed();
}

bool TdvxCheckBox::NeedDrawFocus() const {
    return TabStop() && Focused() && Enabled() && Visible();
}

void TdvxCheckBox::TakeFocus() {
    // SetFocus is only tried on a control that can take it, and an exception from it is swallowed.
    if (!CanFocus() || !Enabled() || !Visible()) return;
    try {
        SetFocus();
    } catch (const std::exception&) {
        // A box that cannot take the focus still works.
    }
}

void TdvxCheckBox::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TdvxControl::MouseDown(button, shift, x, y);
    if (button == mbLeft) TakeFocus();
}

void TdvxCheckBox::Dispatch(TMessage& m) {
    switch (m.Msg) {
        case WM_KEYUP: {
            TdvxControl::Dispatch(m);
            // The base handler runs first; then Space or Return on a focused, enabled box repaints
            // it and clicks it.
            if ((m.WParam == VK_SPACE || m.WParam == VK_RETURN) && WantKeyUp() && Focused() && Enabled()) {
                Refreshed();
                Click();
            }
            return;
        }
        case CM_DIALOGCHAR:
            TdvxControl::Dispatch(m);
            if (IsAccel(WORD(m.WParam), Caption()) && Enabled() && Visible() && Parent() && Parent()->Enabled()) {
                TakeFocus();
                Click();
                // A result of 1 tells the dialog the character was used; 0 lets it go on to other
                // controls.
                m.Result = 1;
            } else {
                m.Result = 0;
            }
            return;
        case CM_FONTCHANGED:
        // Caption, font and focus all show in the painted picture, so each of these messages
        // repaints.
        case CM_TEXTCHANGED:
        case CM_FOCUSCHANGED:
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            TdvxControl::Dispatch(m);
            Refreshed();
            return;
        default:
            TdvxControl::Dispatch(m);
    }
}

void TdvxCheckBox::PaintBuffer(TCanvas* canvas) {
    TBitmap box;
    box.SetTransparent(GetPicTransparent());
    TdvxUIStyle style;
    bool themed = UsingTheme(style);
    bool sixFrames = themed && GetPicThemeIndexOuter() == SKIN2_CHECKBOX;
    int frame;
    // Six-frame SKIN2_CHECKBOX strip: enabled checked 1, enabled unchecked 3, disabled checked 4,
    // disabled unchecked 6; any other strip uses frames 1 to 4 in that order.
    if (sixFrames)
        frame = Enabled() ? (checked_ ? 1 : 3) : (checked_ ? 4 : 6);
    else
        frame = Enabled() ? (checked_ ? 1 : 2) : (checked_ ? 3 : 4);
    canvas->SetFont(Font());
    if (themed)
        GetFileTheme()->GetBitmap2(GetPicThemeIndexOuter(), &box, sixFrames ? 6 : 4, frame);
    else
        GetInsideThemeBitmap(style, GetPicThemeIndex(), &box, 4, frame);
    // Check-box pictures are drawn opaque, except for the key colour the built-in art uses
    // for its rounded corners.
    bool keyed = !box.Empty() && ColorToRGB(box.Canvas()->Pixels(0, 0)) == COLORREF(DVX_KEY_COLOR);
    // Transparency is on when PicTransparent asks for it or when the top-left pixel holds the key
    // colour.
    box.SetTransparent(GetPicTransparent() || keyed);
    if (keyed) box.SetTransparentColor(DVX_KEY_COLOR);
    const std::string text = Caption();
    int wHeight = canvas->TextHeight("W");
    if (autoSize_) {
        // Example: W height 13 and a 13×13 box give h = max(15, 13) + 4 = 19 and w = 13 + text
        // width + 8; bounds change only when they differ, so a matching size causes no resize.
        int h = std::max(wHeight + 2, box.Height()) + 4;
        int w = box.Width() + canvas->TextWidth(text) + 8;
        if (h != Height() || w != Width()) SetBounds(Left(), Top(), w, h);
    }
    int W = ClientWidth(), H = ClientHeight();
    if (!transparent_) {
        canvas->Brush()->SetStyle(bsSolid);
        canvas->Brush()->SetColor(Color());
        canvas->FillRect(TRect(0, 0, W, H));
    }
    canvas->Brush()->SetStyle(bsClear);
    if (!Enabled()) {
        // The skins' pictures mark only the box of a disabled control: its caption fades
        // toward what lies behind it, halfway at most and never below the contrast every
        // text of the program keeps (4.5:1), so that it reads as unavailable, and still reads.
        const COLORREF back = ColorToRGB(transparent_ ? canvas->Pixels(W - 1, H / 2) : Color());
        const COLORREF ink = ColorToRGB(Font()->Color());
        COLORREF faded = ink;
        // Each step moves part/16 of the way, so part 8 is halfway; the last step still at 4.5:1
        // is kept, and if the first step fails the ink stays unchanged. Example: black ink on grey
        // 240 gives 120 at part 8, if that still passes.
        for (int part = 1; part <= 8; ++part) {  // eighths of the way toward the background
            auto mix = [part](int a, int b) { return a + (b - a) * part / 16; };
            const COLORREF next =
                RGB(mix(GetRValue(ink), GetRValue(back)), mix(GetGValue(ink), GetGValue(back)), mix(GetBValue(ink), GetBValue(back)));
            if (ContrastRatio(next, back) < 4.5) break;
            faded = next;
        }
        canvas->Font()->SetColor(TColor(faded));
    }
    // Caption and box are centred vertically: a height of 17 and a W height of 13 give ty = 2.
    int ty = (H - wHeight) / 2;
    int by = (H - box.Height()) / 2;
    // Mirroring needs both the right-to-left mode and a Middle East locale.
    bool rtl = BiDiMode() == bdRightToLeft && SysLocale.MiddleEast;
    HDC dc = TextDC(canvas);
    if (!rtl) {
        if (!box.Empty()) canvas->Draw(1, by, &box);
        // The box sits at x = 1 and the caption 3 pixels past it.
        TRect r(box.Width() + 4, ty, W, H);
        DrawText(dc, text, &r, DT_SINGLELINE);
    } else {
        if (!box.Empty()) canvas->Draw(W - box.Width() - 1, by, &box);
        TRect r(0, ty, W - box.Width() - 4, H);
        DrawText(dc, text, &r, DT_SINGLELINE | DT_RIGHT);
    }
    if (NeedDrawFocus()) {
        canvas->Brush()->SetStyle(bsSolid);
        if (!rtl)
            canvas->DrawFocusRect(TRect(box.Width() + 3, ty, W, ty + wHeight + 2));
        else
            canvas->DrawFocusRect(TRect(0, ty, W - box.Width() - 2, ty + wHeight + 2));
    }
}

// ---------------------------------------------------------------- TdvxRadioButton

TdvxRadioButton::TdvxRadioButton(TComponent* owner) : TdvxCheckBox(owner) {
    // Unlike the check box, the radio button keeps double clicks.
    SetControlStyle(ControlStyle() | csDoubleClicks);
}

void TdvxRadioButton::UnCheckGroup() {
    if (!Parent()) return;
    for (TControl* c : ChildControls(Parent())) {
        auto* other = dynamic_cast<TdvxRadioButton*>(c);
        // Each SetChecked(false) reaches CheckStateChanged with checked_ false, which returns at
        // once, so clearing fires no OnClick and never recurses.
        if (other && other != this && other->groupIndex_ == groupIndex_) other->SetChecked(false);
    }
}

void TdvxRadioButton::CheckStateChanged() {
    // Only becoming checked clears the group and fires OnClick; being unchecked is silent.
    if (!checked_) return;
    UnCheckGroup();
    if (!Loading() && OnClick) OnClick(this);
}

void TdvxRadioButton::DoClick() {
    // Clicking a checked radio button does nothing; it never unchecks itself.
    if (!checked_) SetChecked(true);
}

void TdvxRadioButton::MoveInGroup(bool forward) {
    if (!Parent()) return;
    // The group in tab order: the order the keyboard meets its buttons.
    std::vector<TdvxRadioButton*> group;
    for (TControl* c : ChildControls(Parent()))
        if (auto* other = dynamic_cast<TdvxRadioButton*>(c); other && other->groupIndex_ == groupIndex_)
            group.push_back(other);
    // The group includes this button; stable_sort keeps the child order among equal TabOrder
    // values.
    std::stable_sort(group.begin(), group.end(),
                     [](const TdvxRadioButton* a, const TdvxRadioButton* b) { return a->TabOrder() < b->TabOrder(); });
    const auto self = std::find(group.begin(), group.end(), this);
    if (self == group.end()) return;
    const std::ptrdiff_t n = std::ssize(group), at = self - group.begin();
    for (std::ptrdiff_t step = 1; step < n; ++step) {
        // The index wraps both ways: with n = 3, at = 0, going back by one gives ((-1 % 3) + 3) %
        // 3 = 2.
        TdvxRadioButton* next = group[std::size_t(((at + (forward ? step : -step)) % n + n) % n)];
        // Disabled, hidden or unfocusable buttons are skipped; if none qualify, the focus stays
        // where it is.
        if (!next->Enabled() || !next->Visible() || !next->CanFocus()) continue;
        next->TakeFocus();
        next->Click();
        return;
    }
}

void TdvxRadioButton::Dispatch(TMessage& m) {
    switch (m.Msg) {
        case WM_GETDLGCODE:
            // The arrow keys stay in the group instead of walking the window's controls.
            TdvxCheckBox::Dispatch(m);
            m.Result |= DLGC_WANTARROWS;
            return;
        case WM_KEYDOWN:
            TdvxCheckBox::Dispatch(m);
            if (Focused() && Enabled()) {
                if (m.WParam == VK_DOWN || m.WParam == VK_RIGHT) MoveInGroup(true);
                if (m.WParam == VK_UP || m.WParam == VK_LEFT) MoveInGroup(false);
            }
            return;
        case WM_KEYUP:
            TdvxCheckBox::Dispatch(m);
            // Space on a focused, enabled radio button checks it; a repeated Click on an already
            // checked button changes nothing.
            if (m.WParam == VK_SPACE && Focused() && Enabled()) Click();
            return;
        default: break;
    }
    if (m.Msg == WM_SETFOCUS) {
        TdvxCheckBox::Dispatch(m);
        // Arrow keys inside a radio group move the focus from one of its buttons to the
        // next: the button that gets it is chosen.
        HWND lost = reinterpret_cast<HWND>(m.WParam);
        // WParam holds the window that lost the focus; only focus coming from another window of
        // that class checks this button.
        if (lost && lost != WindowHandle() && GetWindowClassName(lost) == "TdvxRadioGroupButton") Click();
        return;
    }
    TdvxCheckBox::Dispatch(m);
}

}  // namespace skinctrl
