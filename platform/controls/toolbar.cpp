// The tool bar and its buttons.
#include <algorithm>

#include "platform/controls/comctrls.h"
#include "platform/controls/forms.h"
#include "platform/windows/input.h"

namespace platform {

namespace {
// The caption without its "&" marks ("&&" stays one "&").
std::string StripAmpersands(const std::string& s) {
    // Copies the caption while dropping "&" marks: "Sa&ve && Exit" gives "Save & Exit".
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A "&" with a character after it is skipped, and that character is always kept, so "&&"
        // leaves one "&". A lone trailing "&" falls to the next branch and is dropped.
        if (s[i] == '&' && i + 1 < s.size()) ++i;
        else if (s[i] == '&') continue;
        out += s[i];
    }
    return out;
}
// The letter after a single "&", lower case, or 0.
unsigned AcceleratorOf(const std::string& s) {
    // The bound i + 1 < size means a trailing "&" never counts. The first single "&" wins: "Fish
    // && &Chips" skips the "&&" and returns 'c'.
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
        if (s[i] != '&') continue;
        if (s[i + 1] == '&') {
            ++i;
            continue;
        }
        return unsigned(std::tolower(static_cast<unsigned char>(s[i + 1])));
    }
    return 0;
}
// The drop-down arrow's zone at a button's right edge. It is added to the width in ButtonWidthOf,
// tested for presses in ButtonDown, and excluded from the content area in DrawButtonDefault.
constexpr int kArrowWidth = 14;
}  // namespace

// ---------------------------------------------------------------- buttons

TToolButton::TToolButton(TComponent* owner) : TGraphicControl(owner) {
    // The size used until a bar's ArrangeButtons sets the bounds.
    width_ = 23;
    height_ = 22;
}

TToolButton::~TToolButton() {
    // Takes the button out of the bar's list and its hot and pressed marks, so none of them keeps
    // pointing at a destroyed button.
    if (TToolBar* bar = Bar()) bar->RemoveButton(this);
}

TToolBar* TToolButton::Bar() const { return dynamic_cast<TToolBar*>(Parent()); }

// Bar() reads Parent(), so the button must leave the old bar before the parent changes and join
// the new bar after it. AddButton ignores a button already listed.
void TToolButton::SetParent(TWinControl* parent) {
    if (TToolBar* old = Bar()) old->RemoveButton(this);
    TGraphicControl::SetParent(parent);
    if (TToolBar* bar = Bar()) bar->AddButton(this);
}

void TToolButton::SetStyle(TToolButtonStyle value) {
    style_ = value;
    // The style changes the width (separators take 8, drop-downs add the arrow), so the row layout
    // is redone.
    if (TToolBar* bar = Bar()) bar->ArrangeButtons();
}

void TToolButton::SetImageIndex(int value) {
    imageIndex_ = value;
    // The image index affects only drawing, not size, so a repaint is enough.
    Invalidate();
}

void TToolButton::SetDown(bool value) {
    if (down_ == value) return;
    down_ = value;
    // Only a grouped check button going down releases the others, like radio buttons. Their down_
    // is set directly, not through SetDown, so nothing recurses. One repaint of the bar covers
    // them all, since the bar draws every button.
    if (value && grouped_ && style_ == tbsCheck)
        if (TToolBar* bar = Bar())
            for (TToolButton* b : bar->buttons_)
                if (b != this && b->grouped_ && b->style_ == tbsCheck) b->down_ = false;
    if (TToolBar* bar = Bar()) bar->Invalidate();
}

void TToolButton::SetWrap(bool value) {
    wrap_ = value;
    if (TToolBar* bar = Bar()) bar->ArrangeButtons();
}

void TToolButton::SetAutoSize(bool value) {
    autoSize_ = value;
    if (TToolBar* bar = Bar()) bar->ArrangeButtons();
}

void TToolButton::SetDropdownMenu(TPopupMenu* value) {
    // Registers for free notification so that Notification can clear the pointer when the menu is
    // destroyed.
    if (dropdownMenu_) RemoveFreeNotification(dropdownMenu_);
    dropdownMenu_ = value;
    if (value) FreeNotification(value);
}

void TToolButton::SetMenuItem(TMenuItem* value) {
    if (menuItem_) RemoveFreeNotification(menuItem_);
    menuItem_ = value;
    if (!value) return;
    FreeNotification(value);
    // Caption and enabled state are copied once, at assignment. A new caption can change the
    // width, hence the rearrange.
    SetCaption(value->Caption());
    SetEnabled(value->Enabled());
    if (TToolBar* bar = Bar()) bar->ArrangeButtons();
}

void TToolButton::Notification(TComponent* component, TOperation operation) {
    if (operation == opRemove) {
        if (component == dropdownMenu_) dropdownMenu_ = nullptr;
        if (component == menuItem_) menuItem_ = nullptr;
    }
    TGraphicControl::Notification(component, operation);
}

// Hot and pressed state live in the bar, so each bar has at most one hot and one pressed button.
bool TToolButton::Hot() const { return Bar() && Bar()->hot_ == this; }
bool TToolButton::Pressed() const { return Bar() && Bar()->pressed_ == this; }

void TToolButton::Click() {
    // A grouped check button always goes down on a click and is released only when another in its
    // group goes down.
    if (style_ == tbsCheck) SetDown(grouped_ ? true : !down_);
    if (menuItem_) {
        if (menuItem_->Count() > 0) {
            // The item's sub-items as a menu below the button.
            TPopupMenu menu(nullptr);
            // The screen point below the button's lower left corner, computed while the button is
            // still in place.
            TPoint at = ClientToScreen(TPoint(0, Height()));
            // The sub-items move into the menu for the time it shows, then go back.
            std::vector<TMenuItem*> items;
            // The pointers are gathered first because Remove shifts the indices of the items that
            // remain.
            for (int i = 0; i < menuItem_->Count(); ++i) items.push_back(menuItem_->Items(i));
            for (TMenuItem* item : items) {
                menuItem_->Remove(item);
                menu.Items()->Add(item);
            }
            // If the bar's hook or the popup throws, the sub-items go back to the menu item before
            // rethrowing. The item therefore keeps its sub-items before the local menu leaves
            // scope, whichever way the call ends.
            try {
                if (TToolBar* bar = Bar()) bar->ItemMenuShowing(this, &menu);
                menu.Popup(at.x, at.y);
            } catch (...) {
                for (TMenuItem* item : items) {
                    menu.Items()->Remove(item);
                    menuItem_->Add(item);
                }
                throw;
            }
            for (TMenuItem* item : items) {
                menu.Items()->Remove(item);
                menuItem_->Add(item);
            }
        } else {
            menuItem_->Click();
        }
        // A button tied to a menu item never reaches the base Click, so its own click handling is
        // skipped.
        return;
    }
    TGraphicControl::Click();
}

void TToolButton::Dispatch(TMessage& m) {
    TToolBar* bar = Bar();
    switch (m.Msg) {
        case CM_MOUSEENTER:
            if (bar && Enabled()) bar->SetHot(this);
            break;
        case CM_MOUSELEAVE:
            if (bar && bar->hot_ == this) bar->SetHot(nullptr);
            break;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            if (bar && Enabled() && style_ != tbsSeparator && style_ != tbsDivider) {
                // LOWORD is read as a signed 16-bit value, so a position left of the button gives
                // a negative x rather than a large one.
                bar->ButtonDown(this, std::int16_t(LOWORD(m.LParam)));
                if (!Bar()) return;  // a menu ran and the button went
            }
            break;
        case WM_LBUTTONUP:
            // Only the button that received the press handles the release. It clicks only if the
            // release lies inside, so letting go at x = -3 cancels the click. The message is not
            // passed on.
            if (bar && bar->pressed_ == this) {
                int x = std::int16_t(LOWORD(m.LParam)), y = std::int16_t(HIWORD(m.LParam));
                bar->ButtonUp(this, x >= 0 && y >= 0 && x < Width() && y < Height());
                return;
            }
            break;
        default: break;
    }
    TGraphicControl::Dispatch(m);
}

// ---------------------------------------------------------------- the bar

TToolBar::TToolBar(TComponent* owner) : TCustomControl(owner) {
    controlStyle_ = csAcceptsControls | csCaptureMouse | csClickEvents | csDoubleClicks | csOpaque;
    width_ = 150;
    height_ = 29;
    align_ = alTop;
    color_ = clBtnFace;
    brush_->SetColor(color_);
}

TToolBar::~TToolBar() {
    // Iterates over a copy because RemoveButton erases from buttons_ during the loop.
    for (TToolButton* b : std::vector<TToolButton*>(buttons_)) RemoveButton(b);
}

void TToolBar::AddButton(TToolButton* button) {
    // Duplicates are ignored, so a button appears at most once.
    if (std::find(buttons_.begin(), buttons_.end(), button) == buttons_.end()) buttons_.push_back(button);
    ArrangeButtons();
}

void TToolBar::RemoveButton(TToolButton* button) {
    buttons_.erase(std::remove(buttons_.begin(), buttons_.end(), button), buttons_.end());
    // Clearing these keeps hot_ and pressed_ from outliving the button.
    if (hot_ == button) hot_ = nullptr;
    if (pressed_ == button) pressed_ = nullptr;
    ArrangeButtons();
}

void TToolBar::Notification(TComponent* component, TOperation operation) {
    if (operation == opRemove) {
        if (component == images_) images_ = nullptr;
        if (component == hotImages_) hotImages_ = nullptr;
    }
    TCustomControl::Notification(component, operation);
}

// Each setter does nothing when the value is unchanged, and otherwise relays out and repaints.
#define TB_SETTER(Name, Type, field)      \
    void TToolBar::Set##Name(Type value) { \
        if (field == value) return;        \
        field = value;                     \
        ArrangeButtons();                  \
        Invalidate();                      \
    }
TB_SETTER(ShowCaptions, bool, showCaptions_)
TB_SETTER(List, bool, list_)
TB_SETTER(Flat, bool, flat_)
TB_SETTER(Wrapable, bool, wrapable_)
TB_SETTER(AutoSize, bool, autoSize_)
TB_SETTER(Transparent, bool, transparent_)
TB_SETTER(ButtonWidth, int, buttonWidth_)
TB_SETTER(ButtonHeight, int, buttonHeight_)
#undef TB_SETTER

void TToolBar::SetImages(TCustomImageList* value) {
    if (images_) RemoveFreeNotification(images_);
    images_ = value;
    if (value) FreeNotification(value);
    // Image width feeds button widths, so the layout is redone. Hot images below only change
    // drawing, so a repaint is enough there.
    ArrangeButtons();
}

void TToolBar::SetHotImages(TCustomImageList* value) {
    if (hotImages_) RemoveFreeNotification(hotImages_);
    hotImages_ = value;
    if (value) FreeNotification(value);
    Invalidate();
}

int TToolBar::ButtonWidthOf(TToolButton* b) {
    // Separators and dividers are always 8 wide, whatever the captions.
    if (b->style_ == tbsSeparator || b->style_ == tbsDivider) return 8;
    int w = buttonWidth_;
    if (showCaptions_ && !b->Caption().empty()) {
        // The bar's font is put on the canvas before measuring, as Paint does before drawing, so
        // widths match what is drawn.
        Canvas()->Font()->Assign(Font());
        int text = Canvas()->TextWidth(StripAmpersands(b->Caption()));
        int image = images_ ? images_->Width() : 0;
        // For example, a 16-wide image with 40 of text gives 54 with the image above the text. In
        // list mode it gives 16 + 40 + 11 = 67, and with no images 0 + 40 + 16 = 56.
        int wanted = list_ ? image + text + (image ? 11 : 16) : std::max(image, text) + 14;
        // In list or auto-size mode the wanted width replaces buttonWidth_, even when it is
        // smaller. Otherwise buttonWidth_ is the minimum.
        if (b->autoSize_ || list_) w = wanted;
        else w = std::max(w, wanted);
    }
    if (b->style_ == tbsDropDown) w += kArrowWidth;
    return w;
}

void TToolBar::ArrangeButtons() {
    // SetBounds and SetHeight can realign the bar, which calls back here. The flag stops that
    // re-entry.
    if (arranging_) return;
    arranging_ = true;
    int h = buttonHeight_;
    // With captions under the images, a row is at least the image height plus 22: 16-high images
    // give max(buttonHeight_, 38).
    if (showCaptions_ && !list_ && images_) h = std::max(h, images_->Height() + 22);
    // room is at least 1, so a bar without a client width still lays out.
    int x = 0, y = 0, room = std::max(1, ClientWidth());
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        TToolButton* b = buttons_[i];
        // Hidden buttons take no room and do not change the row position.
        if (!b->Visible()) continue;
        int w = ButtonWidthOf(b);
        // The x > 0 test puts a button wider than the bar on its own row instead of leaving an
        // empty one. For example, with room 100 and widths 40, 40, 40, the third starts a new row.
        if (wrapable_ && x > 0 && x + w > room) {
            x = 0;
            y += h;
        }
        b->SetBounds(x, y, w, h);
        x += w;
        // A wrap_ button always ends its row, even on a bar that does not wrap.
        if (b->wrap_) {
            x = 0;
            y += h;
        }
    }
    // The last row counts only if it holds a button: two rows where the second ends with wrap_
    // give y = 2h and x = 0, so the height is 2h. With no buttons the height is left as it is.
    if (autoSize_ && !buttons_.empty()) SetHeight(y + (x > 0 ? h : 0));
    arranging_ = false;
    Invalidate();
}

void TToolBar::AlignControls(TControl* control, TRect& rect) {
    // The buttons place themselves in rows; nothing else aligns here.
    (void)control;
    (void)rect;
    // The rect is ignored; every realignment becomes a full row layout.
    ArrangeButtons();
}

void TToolBar::SetHot(TToolButton* button) {
    // Repaints only when the hot button actually changes.
    if (hot_ == button) return;
    hot_ = button;
    Invalidate();
}

void TToolBar::ButtonDown(TToolButton* button, int x) {
    // Marked pressed first, so the repaint shows it sunken.
    pressed_ = button;
    Invalidate();
    // For example, with width 37 a press at x >= 23 is on the arrow.
    bool onArrow = button->style_ == tbsDropDown && x >= button->Width() - kArrowWidth;
    TPopupMenu* menu = button->dropdownMenu_;
    // The menu opens from the arrow, or from anywhere on a drop-down button that has no click
    // handler.
    if (menu && (onArrow || (button->style_ == tbsDropDown && !button->OnClick))) {
        TPoint at = button->ClientToScreen(TPoint(0, button->Height()));
        // Update paints the sunken state before the popup holds control.
        Update();
        menu->Popup(at.x, at.y);
        // The popup may remove the button; RemoveButton has then already cleared pressed_.
        // Clearing pressed_ also means the coming release finds no pressed button, so no click
        // follows the menu.
        if (std::find(buttons_.begin(), buttons_.end(), button) != buttons_.end() && pressed_ == button) pressed_ = nullptr;
        Invalidate();
        return;
    }
    if (button->menuItem_ && button->menuItem_->Count() > 0) {
        // A menu bar's item opens on the press.
        Update();
        button->Click();
        // Cleared for the same reason: the release after the sub-item menu must not click the
        // button again.
        if (std::find(buttons_.begin(), buttons_.end(), button) != buttons_.end() && pressed_ == button) pressed_ = nullptr;
        Invalidate();
    }
}

void TToolBar::ButtonUp(TToolButton* button, bool inside) {
    // pressed_ is cleared before Click, which may run menus, so the button is already drawn raised
    // and cannot be released twice.
    pressed_ = nullptr;
    Invalidate();
    if (inside) button->Click();
}

bool TToolBar::Accelerator(unsigned ch) {
    // Both sides are compared in lower case. The first visible, enabled button in list order whose
    // caption letter matches is clicked.
    ch = unsigned(std::tolower(int(ch)));
    for (TToolButton* b : buttons_) {
        if (!b->Visible() || !b->Enabled() || AcceleratorOf(b->Caption()) != ch) continue;
        b->Click();
        return true;
    }
    return false;
}

void TToolBar::Dispatch(TMessage& m) {
    switch (m.Msg) {
        case CM_DIALOGCHAR:
            if (Accelerator(unsigned(m.WParam))) {
                // A nonzero Result marks the character as handled, and the message stops here.
                m.Result = 1;
                return;
            }
            break;
        case WM_SIZE:
            // The base handler runs first so that ClientWidth already has the new size when the
            // rows are rebuilt.
            TCustomControl::Dispatch(m);
            ArrangeButtons();
            return;
        default: break;
    }
    TCustomControl::Dispatch(m);
}

void TToolBar::Paint() {
    TCanvas* c = Canvas();
    TRect client(0, 0, Width(), Height());
    // The background is erased before the bar's own drawing, so what OnCustomDraw paints
    // stays under the buttons; clearing DefaultDraw leaves the buttons undrawn.
    if (!transparent_) {
        c->Brush()->SetColor(Color());
        c->Brush()->SetStyle(bsSolid);
        c->FillRect(client);
    }
    bool defaultDraw = true;
    if (OnCustomDraw) OnCustomDraw(this, client, defaultDraw);
    if (!defaultDraw) return;
    // Iterates over a copy so that handlers can change the button list while it is being painted.
    for (TToolButton* b : std::vector<TToolButton*>(buttons_)) {
        if (!b->Visible()) continue;
        TCustomDrawState state = 0;
        if (hot_ == b) state |= cdsHot;
        if (pressed_ == b) state |= cdsSelected;
        if (b->down_) state |= cdsChecked;
        if (!b->Enabled()) state |= cdsDisabled;
        bool buttonDefault = true;
        c->Font()->Assign(Font());
        // Separators and dividers never reach the custom-draw handler but still get the default
        // drawing.
        if (OnCustomDrawButton && b->style_ != tbsSeparator && b->style_ != tbsDivider)
            OnCustomDrawButton(this, b, state, buttonDefault);
        if (buttonDefault) DrawButtonDefault(b, state);
    }
}

void TToolBar::DrawButtonDefault(TToolButton* b, TCustomDrawState state) {
    TCanvas* c = Canvas();
    TRect r = b->BoundsRect();
    if (b->style_ == tbsSeparator || b->style_ == tbsDivider) {
        if (b->style_ == tbsDivider) {
            c->Pen()->SetColor(clBtnShadow);
            c->MoveTo(r.left + 3, r.top + 2);
            c->LineTo(r.left + 3, r.bottom - 2);
        }
        return;
    }
    bool sunken = (state & (cdsSelected | cdsChecked)) != 0;
    // Flat buttons get a border only when hot or sunken. A raised border is light at the top and
    // left and dark at the bottom and right; a sunken one swaps the colours.
    if (sunken || (state & cdsHot) || !flat_) {
        c->Pen()->SetColor(sunken ? clBtnShadow : clBtnHighlight);
        c->MoveTo(r.left, r.bottom - 1);
        c->LineTo(r.left, r.top);
        c->LineTo(r.right - 1, r.top);
        c->Pen()->SetColor(sunken ? clBtnHighlight : clBtnShadow);
        c->LineTo(r.right - 1, r.bottom - 1);
        c->LineTo(r.left, r.bottom - 1);
    }
    // Content is centred in the part left of the arrow zone.
    int right = b->style_ == tbsDropDown ? r.right - kArrowWidth : r.right;
    // Sunken content moves one pixel right and down.
    int shift = sunken ? 1 : 0;
    TCustomImageList* list = (state & cdsHot) && hotImages_ ? hotImages_ : images_;
    int textTop = r.top + 4;
    if (list && b->imageIndex_ >= 0) {
        // Centring example: r.left 0, right 40 and a 16-wide image give ix = 12.
        int ix = list_ ? r.left + 4 : r.left + (right - r.left - list->Width()) / 2;
        list->Draw(c, ix + shift, r.top + 3 + shift, b->imageIndex_, b->Enabled());
        textTop = r.top + list->Height() + 4;
    }
    if (showCaptions_ && !b->Caption().empty()) {
        c->Brush()->SetStyle(bsClear);
        c->Font()->SetColor(b->Enabled() ? Font()->Color() : clGrayText);
        std::string text = StripAmpersands(b->Caption());
        int w = c->TextWidth(text);
        TRect tr = list_ ? TRect(r.left + (list ? list->Width() + 7 : 8), r.top + 4, right, r.bottom)
                         : TRect(r.left + (right - r.left - w) / 2, textTop, right, r.bottom);
        RECT rr{tr.left + shift, tr.top + shift, tr.right + shift, tr.bottom + shift};
        // The raw caption is drawn without DT_NOPREFIX, so DrawText hides the single "&" marks and
        // underlines the letter after each. That matches the stripped width measured above.
        DrawText(c->Handle(), b->Caption().c_str(), -1, &rr, 0);
    }
    if (b->style_ == tbsDropDown) {
        int yc = r.top + r.Height() / 2;
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(b->Enabled() ? clBtnText : clGrayText);
        c->Pen()->SetColor(b->Enabled() ? clBtnText : clGrayText);
        // A 7-wide triangle pointing down, its tip at r.right - 7, inside the arrow zone.
        c->Polygon({TPoint(r.right - 10, yc - 1), TPoint(r.right - 4, yc - 1), TPoint(r.right - 7, yc + 2)});
    }
}

}  // namespace platform
