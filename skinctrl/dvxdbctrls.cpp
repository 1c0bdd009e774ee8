/*
 * Data-aware skinned controls: a check box and a radio group that read and write a dataset field
 * through dataLink_; wrapped edit, image and combo boxes that draw a themed border and drop-down
 * button over the platform's own painting; and a grid that paints its cells in the style's colors
 * and drives two optional skinned scroll bars. The check box and radio group share one pattern:
 * DataChange moves the field into the control, and UpdateData moves the control into the field. A
 * user click first asks dataLink_ to edit, then marks the record modified. The grid copies its
 * native bars' state to the skinned ones after messages that can scroll, and turns a skinned bar's
 * move back into a scroll message or a record move. updatingBars_ and scrollingFromBar_ keep those
 * two directions from feeding each other.
 */
#include "skinctrl/dvxdbctrls.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

#include "platform/core/sysutils.h"
#include "platform/graphics/gdi.h"
#include "platform/graphics/resources.h"
#include "platform/windows/window.h"
#include "skinctrl/dvxpublic.h"

namespace skinctrl {

using namespace platform;

// ---------------------------------------------------------------- ValueMatch

namespace {

// Code points of UTF-8 text; a byte that starts no valid sequence stands for itself
// (0xDC00 + byte), so malformed text compares byte for byte.
std::u32string CodePoints(const std::string& s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte fixes the sequence length: below 0x80 is one byte, 110xxxxx two, 1110xxxx
        // three, 11110xxx four; a continuation byte or any other lead gives 0, which fails below.
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // The lead byte's payload bits. For example, 0xC3 gives 0x03, and with the continuation
        // 0xA9 the loop makes (0x03 << 6) | 0x29 = 0xE9.
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        // A sequence cut off by the end of the string fails as a whole.
        bool ok = len > 0 && i + std::size_t(len) <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            unsigned char d = static_cast<unsigned char>(s[i + std::size_t(k)]);
            if ((d & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // On failure only the lead byte is consumed, so the bytes after it are decoded afresh.
        if (!ok) {
            out += char32_t(0xDC00 + c);
            ++i;
            continue;
        }
        out += cp;
        i += std::size_t(len);
    }
    return out;
}

// Lower case through the C.UTF-8 locale's tables (the whole of Unicode), whatever the
// program's own locale is.
char32_t Fold(char32_t c) {
    // The locale is made once, on the first call. If C.UTF-8 cannot be made, newlocale gives null
    // and non-ASCII characters compare exactly.
    static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    // ASCII is folded by hand and needs no locale.
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
    // Code points made from malformed bytes stay unfolded, so such a byte matches only the same
    // byte.
    if (!utf8 || (c >= 0xDC00 && c <= 0xDCFF)) return c;
    return char32_t(towlower_l(wint_t(c), utf8));
}

// Compares code point by code point after folding; a different count fails at once. For example,
// "Ja" matches "JA" but not "Jaa".
bool SameTextUnicode(const std::string& a, const std::string& b) {
    std::u32string x = CodePoints(a), y = CodePoints(b);
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (Fold(x[i]) != Fold(y[i])) return false;
    return true;
}

// The text before the first ';', trimmed, or the whole trimmed list when there is no ';'. For
// example, "Yes; Y" gives "Yes".
std::string FirstEntry(const std::string& list) { return Trim(list.substr(0, list.find(';'))); }

}  // namespace

// Splits list at each ';' and compares every trimmed entry with text, case-insensitively. An empty
// list matches nothing, but an empty entry, as in "Yes;;No" or after a trailing ';', matches empty
// text.
bool ValueMatch(const std::string& list, const std::string& text) {
    if (list.empty()) return false;
    std::size_t start = 0;
    // start <= size lets the loop see the empty entry after a trailing ';'. For example, with
    // "Yes;" start reaches 4, which is the size, and that empty entry is compared.
    while (start <= list.size()) {
        std::size_t end = list.find(';', start);
        if (end == std::string::npos) end = list.size();
        if (SameTextUnicode(Trim(list.substr(start, end - start)), text)) return true;
        start = end + 1;
    }
    return false;
}

// ---------------------------------------------------------------- TdvxDBCheckBox

TdvxDBCheckBox::TdvxDBCheckBox(TComponent* owner) : TdvxDBChoice(owner) {
    SetControlStyle(ControlStyle() | csReplicatable);
}

// Each setter re-reads the field, so the box shows its state under the new lists at once.
void TdvxDBCheckBox::SetValueCheck(const std::string& value) {
    valueChecked_ = value;
    DataChange();
}

void TdvxDBCheckBox::SetValueUncheck(const std::string& value) {
    valueUnchecked_ = value;
    DataChange();
}

// A missing or null field shows unchecked. A boolean field is read directly; any other field is
// checked only when its text matches an entry of the checked list, and the unchecked list is not
// consulted here.
TCheckBoxState TdvxDBCheckBox::GetFieldState() const {
    TField* f = dataLink_.Field();
    if (!f || f->IsNull()) return cbUnchecked;
    if (f->DataType() == ftBoolean) {
        try {
            return f->AsBoolean() ? cbChecked : cbUnchecked;
        } catch (const EDatabaseError&) {
            return cbUnchecked;  // a stored value that is no boolean shows unchecked
        }
    }
    return ValueMatch(valueChecked_, f->Text()) ? cbChecked : cbUnchecked;
}

// Right-to-left only on a Middle East system, with a right-to-left BiDiMode, and only while a
// field is bound.
bool TdvxDBCheckBox::UseRightToLeftAlignment() const {
    return SysLocale.MiddleEast && BiDiMode() == bdRightToLeft && dataLink_.Field();
}

// SetState goes through SetChecked, which does nothing when the state is unchanged; otherwise it
// stores, repaints and runs CheckStateChanged.
void TdvxDBCheckBox::DataChange() { SetState(GetFieldState()); }

// A boolean field takes Checked directly; any other field gets the first entry of the checked or
// unchecked list. For example, with "Yes;Y" a checked box writes "Yes".
void TdvxDBCheckBox::UpdateData() {
    TField* f = dataLink_.Field();
    if (!f) return;
    if (f->DataType() == ftBoolean)
        f->SetAsBoolean(Checked());
    else
        f->SetText(FirstEntry(Checked() ? valueChecked_ : valueUnchecked_));
}

void TdvxDBCheckBox::DoClick() {
    // The box flips only when the record can be edited; the new state is written later.
    if (!dataLink_.Edit()) return;
    // Toggle is a hook; the flip itself goes through SetChecked, and Modified then tells the link
    // that the record differs.
    Toggle();
    SetChecked(!checked_);
    dataLink_.Modified();
}

// ---------------------------------------------------------------- TdvxDBRadioGroup

TdvxDBRadioGroup::TdvxDBRadioGroup(TComponent* owner)
    : TdvxDBChoice(owner), values_(std::make_unique<TStringList>()) {}

// Both lists change what a field value maps to, so each setter re-reads the field.
void TdvxDBRadioGroup::SetItems(TStrings* value) {
    Items()->Assign(value);
    DataChange();
}

void TdvxDBRadioGroup::SetValues(TStrings* value) {
    values_->Assign(value);
    DataChange();
}

// A button's value is its Values entry when that exists and is not empty, else its caption, else
// empty text. For example, Items A,B,C with Values "1","" give 1, B, C.
std::string TdvxDBRadioGroup::GetButtonValue(int index) const {
    if (index >= 0 && index < values_->Count() && !values_->Get(index).empty()) return values_->Get(index);
    if (index >= 0 && index < Items()->Count()) return Items()->Get(index);
    return std::string();
}

// The first button whose value equals value exactly (here case matters) gets the index; with no
// match, -1 is passed.
void TdvxDBRadioGroup::SetValue(const std::string& value) {
    if (value == value_) return;
    // settingValue_ makes NewClick ignore any click that SetItemIndex causes, so a change coming
    // from the field is not reported back as an edit. The flag is cleared on both exits.
    settingValue_ = true;
    try {
        int index = -1;
        for (int i = 0; i < Items()->Count(); ++i)
            if (GetButtonValue(i) == value) {
                index = i;
                break;
            }
        SetItemIndex(index);
    } catch (...) {
        settingValue_ = false;
        throw;
    }
    settingValue_ = false;
    // Change runs only when the value differed, and also when no button matched it.
    value_ = value;
    Change();
}

void TdvxDBRadioGroup::Change() {
    if (OnChange) OnChange(this);
}

// A missing field reads as empty text, which matches only a button whose value is empty.
void TdvxDBRadioGroup::DataChange() { SetValue(dataLink_.Field() ? dataLink_.Field()->Text() : std::string()); }

void TdvxDBRadioGroup::UpdateData() {
    if (TField* f = dataLink_.Field()) f->SetText(value_);
}

bool TdvxDBRadioGroup::CanModify() const { return dataLink_.Edit(); }

// A user click takes the checked button's value; the link is marked modified only while it is
// already editing.
void TdvxDBRadioGroup::NewClick() {
    if (settingValue_) return;
    if (ItemIndex() >= 0) SetValue(GetButtonValue(ItemIndex()));
    if (dataLink_.Editing()) dataLink_.Modified();
}

void TdvxDBRadioGroup::ExitFailed() {
    // Back to the checked button, else the first; a group without buttons keeps the focus
    // itself.
    int i = ItemIndex();
    // With nothing checked, the first button is tried.
    if (i < 0 && ButtonCount() > 0) i = 0;
    if (i >= 0 && Button(i)->CanFocus())
        Button(i)->SetFocus();
    else if (CanFocus())
        SetFocus();
}

// ---------------------------------------------------------------- TdvxDBEdit, TdvxDBImage

TdvxDBEdit::TdvxDBEdit(TComponent* owner) : TdvxDBWrapper<TDBEdit>(owner) {
    // Opaque, with no native border; the two-pixel border width makes room for the border that
    // DrawControlBorder draws after each paint.
    SetControlStyle(ControlStyle() | csOpaque);
    SetBorderStyle(bsNone);
    SetBorderWidth(2);
    // Sets the colors once at construction, from the style taken from the form.
    UIStyleChanged();
}

void TdvxDBEdit::Dispatch(TMessage& m) {
    TdvxDBWrapper<TDBEdit>::Dispatch(m);
    // Drawn after the base handles the message, so the border lies over what the edit painted.
    if ((m.Msg == WM_PAINT || m.Msg == WM_ERASEBKGND) && HandleAllocated())
        DrawControlBorder(this, borderColor_, Color(), true);
}

TdvxDBImage::TdvxDBImage(TComponent* owner) : TdvxDBWrapper<TDBImage>(owner) {
    SetBorderWidth(2);
    UIStyleChanged();
}

// The same border drawing as the edit, after the base has painted.
void TdvxDBImage::Dispatch(TMessage& m) {
    TdvxDBWrapper<TDBImage>::Dispatch(m);
    if ((m.Msg == WM_PAINT || m.Msg == WM_ERASEBKGND) && HandleAllocated())
        DrawControlBorder(this, borderColor_, Color(), true);
}

// ---------------------------------------------------------------- combo boxes

template <class Base, bool Lookup>
void TdvxDBComboWrapper<Base, Lookup>::UIStyleChanged() {
    // The arrow is set black, the border comes from the style, and the button takes the form color
    // of the file theme or of the built-in style.
    arrowColor_ = clBlack;
    this->SetBorderColor(this->StyleBorderColor());
    TdvxUIStyle style;
    if (this->UsingTheme(style))
        SetButtonColor(this->GetFileTheme()->GetColor(SKIN2_FORMCOLOR));
    else
        SetButtonColor(GetInsideThemeColor(style, DVX_THEME_FORM_COLOR));
}

template <class Base, bool Lookup>
TRect TdvxDBComboWrapper<Base, Lookup>::ButtonArea() const {
    // Without a window there is no button, and an empty rect makes DrawButton return.
    if (!this->HandleAllocated()) return TRect();
    // The lookup box's button is computed as a strip one scroll bar wide at the right edge, or the
    // left in right-to-left layout. For example, a 120-pixel client with cx 17 gives 103..120.
    if (Lookup) {
        int cx = GetSystemMetrics(SM_CXVSCROLL);
        int w = this->ClientWidth(), h = this->ClientHeight();
        if (this->BiDiMode() == bdRightToLeft && SysLocale.MiddleEast) return TRect(0, 0, cx, h);
        return TRect(w - cx, 0, w, h);
    }
    // The plain combo box reports its own button rectangle; a failed query gives an empty rect.
    COMBOBOXINFO info;
    if (!DVXGetComboBoxInfo(this->WindowHandle(), &info)) return TRect();
    return TRect(info.rcButton);
}

template <class Base, bool Lookup>
void TdvxDBComboWrapper<Base, Lookup>::DrawButton(HDC dc) {
    if (!dc || !this->HandleAllocated()) return;
    TRect button = ButtonArea();
    if (button.IsEmpty()) return;
    // The plain combo box redraws its border here; the lookup box does so in PaintWindow.
    if (!Lookup) DrawControlBorder(this, this->borderColor_, this->Color(), true);
    bool rightToLeft = this->BiDiMode() == bdRightToLeft && SysLocale.MiddleEast;
    // The lookup box's arrow sits two pixels higher.
    DrawComboButton(dc, button, this->GetUIStyle(), buttonColor_, this->borderColor_, arrowColor_, this->Enabled(),
                    rightToLeft, Lookup ? 2 : 0);
}

template <class Base, bool Lookup>
void TdvxDBComboWrapper<Base, Lookup>::PaintWindow(HDC dc) {
    TdvxDBWrapper<Base>::PaintWindow(dc);
    if (Lookup && this->HandleAllocated()) DrawControlBorder(this, this->borderColor_, this->Color(), true);
    DrawButton(dc);
}

template <class Base, bool Lookup>
void TdvxDBComboWrapper<Base, Lookup>::Dispatch(TMessage& m) {
    TdvxDBWrapper<Base>::Dispatch(m);
    // On erase, WParam carries the device context, so the button is redrawn on it; a zero WParam
    // is skipped.
    if (m.Msg == WM_ERASEBKGND && m.WParam) DrawButton(reinterpret_cast<HDC>(m.WParam));
    // Redrawn after non-client painting, so the skinned border is the last thing drawn there.
    if (m.Msg == WM_NCPAINT && this->HandleAllocated())
        DrawControlBorder(this, this->borderColor_, this->Color(), true);
}

// The member definitions live in this file, so the two combo types used are instantiated here.
template class TdvxDBComboWrapper<TDBComboBox, false>;
template class TdvxDBComboWrapper<TDBLookupComboBox, true>;

// ---------------------------------------------------------------- TdvxDBGrid

TdvxDBGrid::TdvxDBGrid(TComponent* owner) : TdvxDBWrapper<TDBGrid>(owner) {
    SetControlStyle(ControlStyle() | csOpaque);
    SetBorderStyle(bsNone);
    UIStyleChanged();
    // Set after UIStyleChanged, which does not touch these two colors.
    focusedColor_ = TColor(0x008000);
    selectedColor_ = TColor(0x00FFFF);
}

// The bars' change handlers capture this, so they are cleared when the grid goes.
TdvxDBGrid::~TdvxDBGrid() {
    if (vBar_) vBar_->OnChange() = nullptr;
    if (hBar_) hBar_->OnChange() = nullptr;
}

void TdvxDBGrid::SetFocusedColor(TColor value) {
    if (focusedColor_ == value) return;
    focusedColor_ = value;
    Refreshed();
}

void TdvxDBGrid::SetSelectedColor(TColor value) {
    if (selectedColor_ == value) return;
    selectedColor_ = value;
    Refreshed();
}

// Both branches end by handing the bars the resolved style; under a file theme that is
// FromThemeFile.
void TdvxDBGrid::UIStyleChanged() {
    TdvxUIStyle style;
    if (UsingTheme(style)) {
        TdvxFileTheme* t = GetFileTheme();
        SetBorderColor(t->GetColor(SKIN2_CONTROLBORDERCOLOR));
        SetFixedColor(t->GetColor(SKIN2_SELECTEDMENUCOLOR));
        SetColor(t->GetColor(SKIN2_CONTROLCOLOR));
        Font()->SetColor(t->GetColor(SKIN2_CONTROLFONTCOLOR));
        TitleFont()->SetColor(t->GetColor(SKIN2_SELECTEDMENUFONTCOLOR));
        style = FromThemeFile;
    } else {
        SetBorderColor(GetInsideThemeColor(style, DVX_THEME_CONTROL_BORDER_COLOR));
        SetFixedColor(GetInsideThemeColor(style, DVX_THEME_MENU_SELECTED_COLOR));
        SetColor(GetInsideThemeColor(style, DVX_THEME_CONTROL_COLOR));
        TitleFont()->SetColor(GetInsideThemeColor(style, DVX_THEME_MENU_SELECTED_FONT_COLOR));
        TColor font = GetInsideThemeColor(style, DVX_THEME_MENU_FONT_COLOR);
        // White text on the grid's light cells would not be read.
        Font()->SetColor(ColorToRGB(font) == 0xFFFFFF ? clBlack : font);
    }
    for (TdvxScrollBar* bar : {vBar_, hBar_})
        if (bar) bar->SetUIStyle(style);
}

void TdvxDBGrid::DrawCell(int col, int row, TRect rect, TGridDrawState state) {
    // A column or row of -1 draws nothing.
    if (col == -1 || row == -1) return;
    if (state & gdFixed) {
        TDBGrid::DrawCell(col, row, rect, state);
        return;
    }
    TCanvas* c = Canvas();
    // Focused wins over selected because it is set last; a state of 0 takes the grid color.
    if (state & gdSelected) c->Brush()->SetColor(selectedColor_);
    if (state & gdFocused) c->Brush()->SetColor(focusedColor_);
    if (state == 0) c->Brush()->SetColor(Color());
    try {
        c->FillRect(rect);
    } catch (const Exception&) {
        // The cell still gets its text.
    }
    TDBGrid::DrawCell(col, row, rect, state);
}

void TdvxDBGrid::DrawColumnCell(const TRect& rect, int dataCol, TColumn* column, TGridDrawState state) {
    // A selected cell is first drawn with the grid's font color on the selected color, then the
    // base draws it as well.
    if (state & gdSelected) {
        Canvas()->Font()->SetColor(Font()->Color());
        Canvas()->Brush()->SetColor(selectedColor_);
        DefaultDrawColumnCell(rect, dataCol, column, state);
    }
    TDBGrid::DrawColumnCell(rect, dataCol, column, state);
}

bool TdvxDBGrid::RightToLeftLayout() const {
    return (BiDiMode() == bdRightToLeft || BiDiMode() == bdRightToLeftNoAlign) && SysLocale.MiddleEast;
}

// The old bar is left with no handler, no line button, a max of 100, enabled, and no notification.
// The new bar gets its orientation and handler, is raised above its siblings and laid over the
// grid.
void TdvxDBGrid::Attach(TdvxScrollBar*& field, TdvxScrollBar* bar, bool vertical) {
    if (bar == field) return;
    if (field) {
        field->OnChange() = nullptr;
        field->SetLineButton(0);
        field->SetMax(100);
        field->SetEnabled(true);
        RemoveFreeNotification(field);
    }
    field = bar;
    if (!bar) return;
    FreeNotification(bar);
    bar->SetOrientation(vertical ? dvxVertical : dvxHorizontal);
    if (vertical)
        bar->OnChange() = [this](TObject* s) { OnVScrollBarChange(s); };
    else
        bar->OnChange() = [this](TObject* s) { OnHScrollBarChange(s); };
    bar->BringToFront();
    UpdateScrollBarsPos();
}

void TdvxDBGrid::SetVScrollBar(TdvxScrollBar* bar) { Attach(vBar_, bar, true); }
void TdvxDBGrid::SetHScrollBar(TdvxScrollBar* bar) { Attach(hBar_, bar, false); }

void TdvxDBGrid::Notification(TComponent* component, TOperation operation) {
    TdvxDBWrapper<TDBGrid>::Notification(component, operation);
    if (operation != opRemove) return;
    // A freed bar is forgotten, so later syncs and layout skip it.
    if (component == vBar_) vBar_ = nullptr;
    if (component == hBar_) hBar_ = nullptr;
}

void TdvxDBGrid::Loaded() {
    TdvxDBWrapper<TDBGrid>::Loaded();
    UpdateScrollBarsPos();
}

// A native bar that is missing, hidden or unavailable hides the skinned one; a disabled grid only
// disables it; otherwise the thumb length becomes its line button.
void TdvxDBGrid::SyncBar(TdvxScrollBar* bar, int objectId, int sb) {
    SCROLLBARINFO info;
    bool ok = HandleAllocated() && DVXGetScrollBarInfo(WindowHandle(), objectId, &info);
    if (!ok || (info.rgstate[0] & STATE_SYSTEM_INVISIBLE) || (info.rgstate[0] & STATE_SYSTEM_UNAVAILABLE)) {
        bar->SetLineButton(0);
        bar->SetEnabled(false);
        bar->SetVisible(false);
    } else if (!Enabled()) {
        bar->SetEnabled(false);
    } else {
        bar->SetLineButton(std::abs(info.xyThumbBottom - info.xyThumbTop));
        bar->SetEnabled(true);
        bar->SetVisible(true);
    }
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    if (HandleAllocated() && GetScrollInfo(WindowHandle(), sb, &si)) {
        // Max is the last position the thumb can reach, nMax - nPage + 1. For example, a range of
        // 0..99 with a page of 10 gives 90.
        bar->SetMax(si.nMax - int(si.nPage) + 1);
        bar->SetMin(si.nMin);
        bar->SetPosition(si.nPos);
    }
}

void TdvxDBGrid::UpdateSkinnedBars() {
    // Setting a bar's values can raise its change handler, which returns while updatingBars_ is
    // set; the flag is cleared on both exits.
    if ((ComponentState() & csLoading) || updatingBars_) return;
    updatingBars_ = true;
    try {
        if (vBar_) SyncBar(vBar_, OBJID_VSCROLL, SB_VERT);
        if (hBar_) SyncBar(hBar_, OBJID_HSCROLL, SB_HORZ);
    } catch (...) {
        updatingBars_ = false;
        throw;
    }
    updatingBars_ = false;
}

void TdvxDBGrid::UpdateScrollBars() {
    TDBGrid::UpdateScrollBars();
    // The native bars follow every record move; the skinned ones follow them.
    if (!scrollingFromBar_) UpdateSkinnedBars();
}

// Lays the bars along the grid's bottom edge and its right edge (left in right-to-left), inside
// the one-pixel border, shortening each bar while the other is visible.
void TdvxDBGrid::UpdateScrollBarsPos() {
    if (ComponentState() & csLoading) return;
    UpdateSkinnedBars();
    int L = Left(), T = Top(), W = Width(), H = Height();
    bool rtl = RightToLeftLayout();
    if (hBar_) {
        // A grid lower than the bar only has the bar's top aligned.
        if (H < hBar_->Height()) {
            hBar_->SetTop(T);
        } else {
            // For example, T 10, H 200 and a bar 17 high give top 192.
            int top = T + H - hBar_->Height() - 1;
            bool v = vBar_ && vBar_->Visible();
            if (!rtl) {
                hBar_->SetBounds(L + 1, top, v ? W - vBar_->Width() - 1 : W - 2, hBar_->Height());
            } else if (v) {
                hBar_->SetBounds(L + vBar_->Width() + 1, top, W - vBar_->Width() - 1, hBar_->Height());
            } else {
                hBar_->SetBounds(L + 1, top, W - 1, hBar_->Height());
            }
        }
    }
    if (vBar_) {
        // A grid narrower than the bar only has the bar's left aligned.
        if (W < vBar_->Width()) {
            vBar_->SetLeft(L);
        } else {
            bool h = hBar_ && hBar_->Visible();
            // In right-to-left layout the vertical bar sits at the left edge.
            vBar_->SetBounds(rtl ? L + 1 : L + W - vBar_->Width() - 1, T + 1, vBar_->Width(),
                             h ? H - hBar_->Height() - 1 : H - 1);
        }
    }
}

void TdvxDBGrid::OnVScrollBarChange(TObject*) {
    if (updatingBars_ || !vBar_) return;
    // scrollingFromBar_ stops the grid's own scroll updates from writing back to the bar while
    // this move is applied; Done clears it on every exit.
    scrollingFromBar_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{scrollingFromBar_};
    // Without a dataset, the position is sent as a thumb-position scroll. With one, the position
    // is a record number: 1 or less goes to the first record, the record count or more to the
    // last. For example, 5 of 20 records selects record 5.
    TDataSet* ds = DataSource() ? DataSource()->DataSet() : nullptr;
    if (!ds) {
        Perform(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, WORD(vBar_->Position())), 0);
    } else {
        int p = vBar_->Position();
        if (p <= 1)
            ds->First();
        else if (p < ds->RecordCount())
            ds->SetRecNo(p);
        else
            ds->Last();
    }
    Invalidate();
}

void TdvxDBGrid::OnHScrollBarChange(TObject*) {
    if (updatingBars_ || !hBar_) return;
    scrollingFromBar_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{scrollingFromBar_};
    // The horizontal bar scrolls the grid by a thumb-position scroll message.
    Perform(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, WORD(hBar_->Position())), 0);
    Invalidate();
}

void TdvxDBGrid::Dispatch(TMessage& m) {
    using Base = TdvxDBWrapper<TDBGrid>;
    switch (m.Msg) {
        // The client computed by the base shrinks by one pixel on each side, leaving room for the
        // border drawn on WM_PAINT.
        case WM_NCCALCSIZE:  // a one-pixel border round the cells
            Base::Dispatch(m);
            InflateRect(&reinterpret_cast<NCCALCSIZE_PARAMS*>(m.LParam)->rgrc[0], -1, -1);
            return;
        case WM_ERASEBKGND:  // the cells cover everything: no erasing
            m.Result = 1;
            return;
        case WM_PAINT:
            Base::Dispatch(m);
            if (HandleAllocated()) DrawControlBorder(this, borderColor_, Color(), true);
            return;
        // Messages that can change the scroll range or position are followed by a sync of the
        // bars.
        case CM_ENABLEDCHANGED:
        case WM_SETTEXT:
        case WM_CUT:
        case WM_PASTE:
        case WM_CLEAR:
        case WM_UNDO:
        case WM_KEYDOWN:
        case WM_MOUSEWHEEL:
            Base::Dispatch(m);
            UpdateSkinnedBars();
            return;
        case WM_HSCROLL:
        case WM_VSCROLL:
            Base::Dispatch(m);
            // A scroll started from a skinned bar is not written back to it.
            if (!scrollingFromBar_) UpdateSkinnedBars();
            return;
        // Between button down and up, every mouse move syncs the bars, so a drag inside the grid
        // updates them as it goes.
        case WM_LBUTTONDOWN:
            dragging_ = true;
            Base::Dispatch(m);
            UpdateSkinnedBars();
            return;
        case WM_MOUSEMOVE:
            Base::Dispatch(m);
            if (dragging_) UpdateSkinnedBars();
            return;
        case WM_LBUTTONUP:
            dragging_ = false;
            Base::Dispatch(m);
            return;
        case WM_MOVE:
        case WM_SIZE:
            Base::Dispatch(m);
            UpdateScrollBarsPos();
            return;
        // A hidden grid hides both bars; shown again, the bars are laid out and synced.
        case CM_VISIBLECHANGED:
            Base::Dispatch(m);
            if (Visible()) {
                UpdateScrollBarsPos();
            } else {
                if (vBar_) vBar_->SetVisible(false);
                if (hBar_) hBar_->SetVisible(false);
            }
            return;
        case CM_BIDIMODECHANGED:
            Base::Dispatch(m);
            // In right-to-left layout the horizontal position is mirrored. For example, a max of
            // 90 and a native position of 30 make the bar show 60.
            if (RightToLeftLayout() && hBar_ && HandleAllocated()) {
                SCROLLINFO si;
                si.fMask = SIF_ALL;
                if (GetScrollInfo(WindowHandle(), SB_HORZ, &si)) {
                    hBar_->SetMax(si.nMax - int(si.nPage) + 1);
                    hBar_->SetMin(si.nMin);
                    hBar_->SetPosition(hBar_->Max() - si.nPos);
                }
            }
            return;
        default: Base::Dispatch(m);
    }
}

}  // namespace skinctrl
