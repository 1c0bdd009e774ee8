// List boxes: items, selection, owner drawing, virtual data, scrolling and type-ahead.
#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/controls/stdctrls.h"
#include "platform/core/clock.h"
#include "platform/core/sysutils.h"

namespace platform {

namespace {

// Control ids come from one counter shared by every list box; the first call returns 0x7001, and
// after 0xFFF0 the count starts again at 0x7001.
int NextControlId() {
    static int next = 0x7000;
    if (++next > 0xFFF0) next = 0x7001;
    return next;
}

// The whole thumb position of a scroll message whose word holds its low 16 bits.
int WholeThumb(HWND h, int bar, WORD word, int current) {
    // Only the mask is set here; GetScrollInfo fills in the range, page, position and track
    // position.
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    if (!h || !GetScrollInfo(h, bar, &si)) return word;
    // When the live track position ends in the same 16 bits as the message, it is the whole value.
    if (WORD(si.nTrackPos) == word) return si.nTrackPos;
    // Otherwise the 16 bits go into the 64K block of the current position or a block next to it,
    // whichever lands nearest. Example: current 70000 and word 4608 give base 65536, so the result
    // is 70144; 4608 and 135680 are farther away.
    int base = current - (current & 0xFFFF);
    int best = base + word;
    for (int candidate : {base - 0x10000 + word, base + 0x10000 + word})
        if (std::abs(candidate - current) < std::abs(best - current)) best = candidate;
    return best;
}

}  // namespace

// The list's items: strings with objects, kept in step with the selection and the heights.
class TCustomListBox::TListBoxStrings : public TStrings {
public:
    // The strings hold a back pointer to their list box, so each edit can keep the box's selection
    // flags, row heights and current index in step.
    explicit TListBoxStrings(TCustomListBox* box) : box_(box) {}
    int Count() const override { return int(items_.size()); }
    std::string Get(int index) const override {
        Check(index);
        return items_[std::size_t(index)].first;
    }
    TObject* GetObject(int index) const override {
        Check(index);
        return items_[std::size_t(index)].second;
    }
    void PutObject(int index, TObject* object) override {
        Check(index);
        items_[std::size_t(index)].second = object;
    }
    // Replacing text keeps the item's object and selection and only repaints its row.
    void Put(int index, const std::string& s) override {
        Check(index);
        items_[std::size_t(index)].first = s;
        box_->InvalidateItem(index);
    }
    void Insert(int index, const std::string& s) override { InsertObject(index, s, nullptr); }
    // An index equal to Count() appends. The selection flag and the row height are inserted at the
    // same position, so every per-item vector keeps one entry per item.
    void InsertObject(int index, const std::string& s, TObject* object) override {
        if (index < 0 || index > Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
        items_.insert(items_.begin() + index, {s, object});
        box_->selected_.insert(box_->selected_.begin() + index, false);
        // The current item keeps pointing at the same string. Example: inserting at 2 while item 4
        // is current makes item 5 current. A current index of -1 never moves.
        if (box_->itemIndex_ >= index) ++box_->itemIndex_;
        // The height is measured after the string is stored, so the measure handler can already
        // read the new item.
        if (box_->style_ == lbOwnerDrawVariable) box_->heights_.insert(box_->heights_.begin() + index, box_->RequestHeight(index));
        box_->ItemsChanged();
    }
    // Returns the new item's index, which is always the last one.
    int Add(const std::string& s) override {
        InsertObject(Count(), s, nullptr);
        return Count() - 1;
    }
    // Removes the item's selection flag, and its row height when the heights are kept.
    void Delete(int index) override {
        Check(index);
        items_.erase(items_.begin() + index);
        box_->selected_.erase(box_->selected_.begin() + index);
        // Heights exist only in the variable owner-draw style; in other styles the vector is empty
        // and nothing is erased.
        if (index < int(box_->heights_.size())) box_->heights_.erase(box_->heights_.begin() + index);
        // Deleting the current item leaves no current item; deleting one above it shifts the index
        // down by one.
        if (box_->itemIndex_ == index)
            box_->itemIndex_ = -1;
        else if (box_->itemIndex_ > index)
            --box_->itemIndex_;
        box_->ItemsChanged();
    }
    // Scrolls back to the top as well, since there are no rows left to show.
    void Clear() override {
        items_.clear();
        box_->selected_.clear();
        box_->heights_.clear();
        box_->itemIndex_ = -1;
        box_->topIndex_ = 0;
        box_->ItemsChanged();
    }
    void Exchange(int a, int b) override {
        Check(a);
        Check(b);
        std::swap(items_[std::size_t(a)], items_[std::size_t(b)]);
        bool sa = box_->selected_[std::size_t(a)];
        box_->selected_[std::size_t(a)] = box_->selected_[std::size_t(b)];
        box_->selected_[std::size_t(b)] = sa;
        box_->ItemsChanged();
    }

private:
    // Every indexed access throws EListError for an index outside 0 to Count()-1.
    void Check(int index) const {
        if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    }
    TCustomListBox* box_;
    std::vector<std::pair<std::string, TObject*>> items_;
};

// Sets the default size, colours and style. The list gets its own strings object and a fresh
// control id, which goes into the notifications it sends.
TCustomListBox::TCustomListBox(TComponent* owner) : TCustomControl(owner) {
    width_ = 121;
    height_ = 97;
    tabStop_ = true;
    color_ = clWindow;
    brush_->SetColor(color_);
    controlStyle_ = csSetCaption | csDoubleClicks | csCaptureMouse;
    items_ = new TListBoxStrings(this);
    controlId_ = NextControlId();
}

// The window is destroyed while the item strings still exist; the strings are deleted after it.
TCustomListBox::~TCustomListBox() {
    DestroyHandle();
    delete items_;
}

void TCustomListBox::CreateParams(TCreateParams& params) {
    TCustomControl::CreateParams(params);
    params.Style |= WS_VSCROLL;
    if (borderStyle_ == bsSingle) params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TCustomListBox::CreateWnd() {
    TCustomControl::CreateWnd();
    // Stores the control id in the window, so notifications that come from this handle carry the
    // same id as controlId_.
    SetWindowLongA(handle_, GWL_ID, controlId_);
    // Heights measured before a handle existed were answered by the control itself; once there is
    // a window, every row is asked again, so that a parent window can answer.
    if (style_ == lbOwnerDrawVariable) {
        heights_.clear();
        for (int i = 0; i < Count(); ++i) heights_.push_back(RequestHeight(i));
    }
    UpdateScrollBar();
}

// Switching styles throws away the heights, and builds them again only for the variable style.
// RowTop, ItemRect and VisibleCount use heights_ only in that style.
void TCustomListBox::SetStyle(TListBoxStyle value) {
    if (style_ == value) return;
    style_ = value;
    heights_.clear();
    if (style_ == lbOwnerDrawVariable)
        for (int i = 0; i < Count(); ++i) heights_.push_back(RequestHeight(i));
    ItemsChanged();
}

int TCustomListBox::Count() const { return IsVirtual() ? virtualCount_ : items_->Count(); }

// Only virtual lists take a count. A negative value becomes 0, and every selection flag is cleared
// because the old flags no longer name the same items.
void TCustomListBox::SetCount(int value) {
    if (!IsVirtual()) return;
    virtualCount_ = std::max(0, value);
    selected_.assign(std::size_t(virtualCount_), false);
    if (itemIndex_ >= virtualCount_) itemIndex_ = -1;
    ItemsChanged();
}

// Zero and negative heights are ignored; ItemAtPos divides by itemHeight_.
void TCustomListBox::SetItemHeight(int value) {
    if (value <= 0 || itemHeight_ == value) return;
    itemHeight_ = value;
    ItemsChanged();
}

// Changing the mode drops every selection. In single mode that also drops the current item.
void TCustomListBox::SetMultiSelect(bool value) {
    if (multiSelect_ == value) return;
    multiSelect_ = value;
    ClearSelection();
}

void TCustomListBox::SetBorderStyle(TBorderStyle value) {
    if (borderStyle_ == value) return;
    borderStyle_ = value;
    if (handle_) RecreateWnd();
}

// A virtual list asks OnData for each item's text and gets an empty string when there is no
// handler. Out-of-range indexes also give an empty string.
std::string TCustomListBox::ItemText(int index) const {
    if (index < 0 || index >= Count()) return std::string();
    if (IsVirtual()) {
        std::string data;
        if (OnData) OnData(const_cast<TCustomListBox*>(this), index, data);
        return data;
    }
    return items_->Get(index);
}

// Called after every change to the items. It grows or shrinks the selection flags to the item
// count, pulls the current index back inside the list (-1 when the list is empty) and puts the top
// row back inside the valid range.
void TCustomListBox::ItemsChanged() {
    if (int(selected_.size()) != Count()) selected_.resize(std::size_t(Count()), false);
    if (itemIndex_ >= Count()) itemIndex_ = Count() - 1;
    SetTopIndex(topIndex_);
    UpdateScrollBar();
    if (handle_) Invalidate();
}

// Gives the row's top in client pixels relative to the top row, which is negative for rows
// scrolled above. Example with fixed 16-pixel rows: top 5 and index 8 give 48, index 3 gives -32.
int TCustomListBox::RowTop(int index) const {
    if (style_ != lbOwnerDrawVariable) return (index - topIndex_) * itemHeight_;
    int y = 0;
    if (index >= topIndex_)
        for (int i = topIndex_; i < index && i < int(heights_.size()); ++i) y += heights_[std::size_t(i)];
    else
        for (int i = index; i < topIndex_ && i < int(heights_.size()); ++i) y -= heights_[std::size_t(i)];
    return y;
}

TRect TCustomListBox::ItemRect(int index) const {
    int h = style_ == lbOwnerDrawVariable && index >= 0 && index < int(heights_.size()) ? heights_[std::size_t(index)]
                                                                                        : itemHeight_;
    int top = RowTop(index);
    return TRect(0, top, ClientWidth(), top + h);
}

// Counts only the rows that fit completely. Example: a client height of 93 and 16-pixel rows give
// 5. The count is never below 1, so paging and EnsureVisible always move.
int TCustomListBox::VisibleCount() const {
    int ch = ClientHeight();
    if (style_ != lbOwnerDrawVariable) return std::max(1, ch / std::max(1, itemHeight_));
    int n = 0, y = 0;
    for (int i = topIndex_; i < Count() && i < int(heights_.size()); ++i) {
        y += heights_[std::size_t(i)];
        if (y > ch) break;
        ++n;
    }
    return std::max(1, n);
}

// With existing set, a point that is off every item gives -1. Without it, the point snaps to the
// nearest item, which lets a drag above or below the list keep selecting.
int TCustomListBox::ItemAtPos(TPoint pos, bool existing) const {
    int count = Count();
    int index;
    if (style_ != lbOwnerDrawVariable) {
        // Rounds downward for points above the client area. With 16-pixel rows, y = -1 and y = -16
        // give topIndex_-1, and y = -17 gives topIndex_-2.
        index = pos.y >= 0 ? topIndex_ + pos.y / itemHeight_ : topIndex_ - 1 - (-pos.y - 1) / itemHeight_;
    } else {
        index = topIndex_;
        int y = 0;
        while (index < count && index < int(heights_.size()) && y + heights_[std::size_t(index)] <= pos.y) {
            y += heights_[std::size_t(index)];
            ++index;
        }
        // In the variable style the walk only goes downward; a point above the client area is
        // taken as the row just above the top one.
        if (pos.y < 0) index = topIndex_ - 1;
    }
    if (index >= 0 && index < count && pos.x >= 0 && pos.x < ClientWidth()) return index;
    // A point right of or left of the client area is not on an item, even when its row would
    // match.
    if (existing) return -1;
    return std::clamp(index, 0, std::max(0, count - 1));
}

// Clamps to a valid item. In the fixed styles it also limits the top row so that the last page is
// full. Example: 20 items and 5 visible rows allow a top row of at most 15.
void TCustomListBox::SetTopIndex(int value) {
    int top = std::clamp(value, 0, std::max(0, Count() - 1));
    // The last page stays full.
    if (style_ != lbOwnerDrawVariable) top = std::min(top, std::max(0, Count() - VisibleCount()));
    if (top == topIndex_) return;
    topIndex_ = top;
    UpdateScrollBar();
    if (handle_) Invalidate();
}

void TCustomListBox::UpdateScrollBar() {
    if (!handle_) return;
    SCROLLINFO si;
    // With SIF_DISABLENOSCROLL the bar is shown disabled when every item fits, instead of being
    // hidden.
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    si.nMin = 0;
    si.nMax = std::max(0, Count() - 1);
    si.nPage = UINT(VisibleCount());
    si.nPos = topIndex_;
    SetScrollInfo(handle_, SB_VERT, &si, TRUE);
}

// Scrolls as little as possible. An item above the view becomes the top row, and one below it
// becomes the bottom row. Example: top 0, 5 visible rows, index 7 gives top 3.
void TCustomListBox::EnsureVisible(int index) {
    if (index < 0) return;
    if (index < topIndex_)
        SetTopIndex(index);
    else if (index >= topIndex_ + VisibleCount())
        SetTopIndex(index - VisibleCount() + 1);
}

void TCustomListBox::InvalidateItem(int index) {
    if (!handle_ || index < 0) return;
    RECT r = ItemRect(index);
    InvalidateRect(handle_, &r, TRUE);
}

// Throws for an index out of range. In single mode the only selected item is the current one.
bool TCustomListBox::Selected(int index) const {
    if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return multiSelect_ ? bool(selected_[std::size_t(index)]) : index == itemIndex_;
}

// In single mode, selecting an item moves the current item to it, and deselecting the current item
// leaves no current item.
void TCustomListBox::SetSelected(int index, bool value) {
    if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    if (!multiSelect_) {
        if (value)
            SetItemIndex(index);
        else if (itemIndex_ == index)
            SetItemIndex(-1);
        return;
    }
    if (selected_[std::size_t(index)] == value) return;
    selected_[std::size_t(index)] = value;
    InvalidateItem(index);
}

int TCustomListBox::SelCount() const {
    if (!multiSelect_) return itemIndex_ >= 0 ? 1 : 0;
    return int(std::count(selected_.begin(), selected_.end(), true));
}

// In single mode, clearing the selection also removes the current item.
void TCustomListBox::ClearSelection() {
    std::fill(selected_.begin(), selected_.end(), false);
    if (!multiSelect_) itemIndex_ = -1;
    if (handle_) Invalidate();
}

void TCustomListBox::SelectAll() {
    if (!multiSelect_) return;
    std::fill(selected_.begin(), selected_.end(), true);
    if (handle_) Invalidate();
}

// Any value outside -1 to Count()-1 becomes -1.
void TCustomListBox::SetItemIndex(int value) {
    if (value < -1 || value >= Count()) value = -1;
    if (itemIndex_ == value) return;
    // Repaints the row that showed the focus before, which is the top row when there was no
    // current item.
    InvalidateItem(FocusRow());
    itemIndex_ = value;
    // In multi-select mode each new current item becomes the anchor for Shift ranges; UserSelect
    // puts the old anchor back when it extends a range.
    if (multiSelect_ && value >= 0) anchor_ = value;
    EnsureVisible(value);
    InvalidateItem(value);
}

// A parent window that FindControl knows gets LBN_SELCHANGE as WM_COMMAND. Otherwise the list box
// sends itself CN_COMMAND, which Dispatch turns into Click.
void TCustomListBox::NotifySelChange() {
    HWND parent = handle_ ? GetParent(handle_) : nullptr;
    if (parent && FindControl(parent))
        SendMessage(parent, WM_COMMAND, MAKEWPARAM(WORD(controlId_), LBN_SELCHANGE), reinterpret_cast<LPARAM>(handle_));
    else
        Perform(CN_COMMAND, MAKEWPARAM(WORD(controlId_), LBN_SELCHANGE), reinterpret_cast<LPARAM>(handle_));
}

// Carries out a selection made with the mouse or the keyboard. The index is clamped into the list
// first; toggle is set only for presses and the space bar, never for drags or arrow keys.
void TCustomListBox::UserSelect(int index, TShiftState shift, bool toggle) {
    int count = Count();
    if (count == 0) return;
    index = std::clamp(index, 0, count - 1);
    // The state before the change is copied, so a notification goes out only when the current item
    // or a flag really changed.
    std::vector<bool> before = selected_;
    int oldIndex = itemIndex_;
    if (!multiSelect_) {
        SetItemIndex(index);
    } else if (!extendedSelect_) {
        // Plain multiple selection: a click (or space) toggles the item.
        SetItemIndex(index);
        if (toggle) SetSelected(index, !selected_[std::size_t(index)]);
    } else {
        // Shift selects from the anchor to the index; without Ctrl the earlier selection is
        // cleared first. Example: anchor 2, Shift+click on 5 selects 2 to 5; a later Shift+click
        // on 0 selects 0 to 2.
        if ((shift & ssShift) && anchor_ >= 0) {
            if (!(shift & ssCtrl)) std::fill(selected_.begin(), selected_.end(), false);
            int a = std::min(anchor_, index), b = std::max(anchor_, index);
            for (int i = a; i <= b; ++i) selected_[std::size_t(i)] = true;
            // SetItemIndex would move the anchor to the clicked item, so it is saved and put back.
            int keep = anchor_;
            SetItemIndex(index);
            anchor_ = keep;
        } else if (shift & ssCtrl) {
            SetItemIndex(index);
            if (toggle) selected_[std::size_t(index)] = !selected_[std::size_t(index)];
        } else {
            std::fill(selected_.begin(), selected_.end(), false);
            selected_[std::size_t(index)] = true;
            SetItemIndex(index);
        }
        if (handle_) Invalidate();
    }
    // Repeating a click on an item that is already selected sends nothing.
    if (itemIndex_ != oldIndex || selected_ != before) NotifySelChange();
}

void TCustomListBox::MeasureItem(int index, int& height) {
    if (OnMeasureItem) OnMeasureItem(this, index, height);
}

// The default height goes in as itemHeight_. The request goes to a known parent window as
// WM_MEASUREITEM, or to the control itself as CN_MEASUREITEM. The answer is at least 1 pixel.
int TCustomListBox::RequestHeight(int index) {
    MEASUREITEMSTRUCT mis;
    mis.CtlType = ODT_LISTBOX;
    mis.CtlID = UINT(controlId_);
    mis.itemID = UINT(index);
    mis.itemHeight = UINT(itemHeight_);
    HWND parent = handle_ ? GetParent(handle_) : nullptr;
    if (parent && FindControl(parent))
        SendMessage(parent, WM_MEASUREITEM, WPARAM(controlId_), reinterpret_cast<LPARAM>(&mis));
    else
        Perform(CN_MEASUREITEM, WPARAM(controlId_), reinterpret_cast<LPARAM>(&mis));
    return std::max(1, int(mis.itemHeight));
}

// Builds a DRAWITEMSTRUCT from the row's state flags and routes it the same way as RequestHeight;
// the CN_DRAWITEM case of Dispatch turns the flags back into a draw state.
void TCustomListBox::RequestDraw(HDC dc, int index, const TRect& rect, TOwnerDrawState state) {
    DRAWITEMSTRUCT dis;
    dis.CtlType = ODT_LISTBOX;
    dis.CtlID = UINT(controlId_);
    dis.itemID = UINT(index);
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = ((state & odSelected) ? ODS_SELECTED : 0) | ((state & odFocused) ? ODS_FOCUS : 0) |
                    ((state & odDisabled) ? ODS_DISABLED : 0);
    dis.hwndItem = handle_;
    dis.hDC = dc;
    dis.rcItem = rect;
    HWND parent = handle_ ? GetParent(handle_) : nullptr;
    if (parent && FindControl(parent))
        SendMessage(parent, WM_DRAWITEM, WPARAM(controlId_), reinterpret_cast<LPARAM>(&dis));
    else
        Perform(CN_DRAWITEM, WPARAM(controlId_), reinterpret_cast<LPARAM>(&dis));
}

// An OnDrawItem handler replaces the default drawing completely.
void TCustomListBox::DrawItem(int index, TRect rect, TOwnerDrawState state) {
    if (OnDrawItem) {
        OnDrawItem(this, index, rect, state);
        return;
    }
    TCanvas* canvas = Canvas();
    // Uses the brush and font colours that Paint set for this row, so a selected row fills with
    // the highlight colour.
    canvas->FillRect(rect);
    if (index >= 0 && index < Count()) {
        HDC dc = TextDC(canvas);
        RECT r{rect.left + 2, rect.top, rect.right, rect.bottom};
        // The text is indented 2 pixels and centred vertically; "&" is drawn as itself.
        DrawText(dc, ItemText(index), &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
}

// Paints the background, then each row from topIndex_ down until a row starts below the client
// area, then the focus mark.
void TCustomListBox::Paint() {
    TCanvas* canvas = Canvas();
    TRect client = ClientRect();
    canvas->Brush()->SetColor(Color());
    canvas->Brush()->SetStyle(bsSolid);
    canvas->FillRect(client);
    int count = Count();
    bool focused = handle_ && GetFocus() == handle_;
    // The font once (a new font is a new face to look up); per row only its colour.
    canvas->Font()->Assign(Font());
    for (int i = topIndex_; i < count; ++i) {
        TRect r = ItemRect(i);
        if (r.top >= client.bottom) break;
        // Uses the same rule as Selected(), inlined because the index is already known to be
        // valid.
        bool sel = multiSelect_ ? bool(selected_[std::size_t(i)]) : i == itemIndex_;
        TOwnerDrawState state = (sel ? odSelected : 0u) | (focused && i == itemIndex_ ? odFocused : 0u) |
                                (Enabled() ? 0u : odDisabled);
        // The colours are set again for every row, because an owner-draw handler may have changed
        // the canvas for the row before.
        canvas->Font()->SetColor(Font()->Color());
        canvas->Brush()->SetStyle(bsSolid);
        canvas->Brush()->SetColor(sel ? clHighlight : Color());
        if (sel) canvas->Font()->SetColor(clHighlightText);
        if (!Enabled()) canvas->Font()->SetColor(clGrayText);
        // When OwnerDraw() is set, the row goes through RequestDraw, so a parent window can draw
        // it; otherwise it goes straight to DrawItem.
        if (OwnerDraw())
            RequestDraw(canvas->Handle(), i, r, state);
        else
            DrawItem(i, r, state);
        if (state & odFocused) {
            RECT fr = r;
            DrawFocusRect(canvas->Handle(), &fr);
        }
    }
    // A list that has the keyboard but no current item still shows it has it: the mark
    // stands on the first row in view (in an empty list, where its first row would be),
    // the row that Down or a typed letter starts from.
    if (focused && (itemIndex_ < 0 || itemIndex_ >= count)) {
        RECT fr = ItemRect(FocusRow());
        DrawFocusRect(canvas->Handle(), &fr);
    }
}

// Gives the row that shows the focus. It is the current item, or the top row when there is none;
// an empty list gives 0.
int TCustomListBox::FocusRow() const {
    return itemIndex_ >= 0 ? itemIndex_ : std::clamp(topIndex_, 0, std::max(0, Count() - 1));
}

void TCustomListBox::Dispatch(TMessage& m) {
    switch (m.Msg) {
        case CN_DRAWITEM: {
            auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam);
            TOwnerDrawState state = 0;
            if (dis->itemState & ODS_SELECTED) state |= odSelected;
            if (dis->itemState & ODS_FOCUS) state |= odFocused;
            if (dis->itemState & ODS_DISABLED) state |= odDisabled;
            DrawItem(int(dis->itemID), TRect(dis->rcItem), state);
            m.Result = 1;
            return;
        }
        case CN_MEASUREITEM: {
            auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(m.LParam);
            int h = int(mis->itemHeight);
            MeasureItem(int(mis->itemID), h);
            mis->itemHeight = UINT(std::max(1, h));
            m.Result = 1;
            return;
        }
        case CN_COMMAND:
            if (HIWORD(m.WParam) == LBN_SELCHANGE) Click();
            m.Result = 0;
            return;
        // Arrow keys and characters stay with the list box instead of going to dialog navigation.
        case WM_GETDLGCODE: m.Result = DLGC_WANTARROWS | DLGC_WANTCHARS; return;
        // A new size changes VisibleCount, so the top row is clamped again and the scroll bar page
        // is updated.
        case WM_SIZE:
            TCustomControl::Dispatch(m);
            SetTopIndex(topIndex_);
            UpdateScrollBar();
            return;
        // Only the focus row is repainted; Paint draws the focus rectangle only while the list has
        // the focus.
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            TCustomControl::Dispatch(m);
            InvalidateItem(FocusRow());
            return;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            // A click takes the focus first, so the next Paint already shows the focus mark.
            if (handle_ && CanFocus() && GetFocus() != handle_) SetFocus();
            int index = ItemAtPos(TPoint(m.XPos(), m.YPos()), true);
            if (index >= 0 && m.Msg == WM_LBUTTONDOWN) {
                UserSelect(index, KeysToShiftState(m.WParam), true);
                // Dragging with the button down moves the selection only in single-select mode.
                tracking_ = !multiSelect_;
            }
            TCustomControl::Dispatch(m);
            // A list box has no click events of its own (its clicks are selection changes):
            // a double click on an item is told as the list box notifies it (LBN_DBLCLK).
            // The second press leaves the selection the first one made.
            if (index >= 0 && m.Msg == WM_LBUTTONDBLCLK) DblClick();
            return;
        }
        case WM_MOUSEMOVE:
            if (tracking_ && (m.WParam & MK_LBUTTON)) {
                // The position is not limited to existing items, so dragging past an edge snaps to
                // the first or last item and scrolls it into view.
                int index = ItemAtPos(TPoint(m.XPos(), m.YPos()), false);
                EnsureVisible(index);
                UserSelect(index, 0, false);
            }
            TCustomControl::Dispatch(m);
            return;
        case WM_LBUTTONUP:
            tracking_ = false;
            TCustomControl::Dispatch(m);
            return;
        case WM_MOUSEWHEEL:
            // The wheel delta is signed and divided by WHEEL_DELTA in whole notches. Example: +120
            // with 3 lines per notch moves the top row up 3. A delta under one notch rounds to no
            // scroll.
            SetTopIndex(topIndex_ - std::int16_t(HIWORD(m.WParam)) / WHEEL_DELTA * Mouse->WheelScrollLines());
            m.Result = 0;
            return;
        case WM_VSCROLL: {
            int page = VisibleCount();
            switch (LOWORD(m.WParam)) {
                case SB_LINEUP: SetTopIndex(topIndex_ - 1); break;
                case SB_LINEDOWN: SetTopIndex(topIndex_ + 1); break;
                case SB_PAGEUP: SetTopIndex(topIndex_ - page); break;
                case SB_PAGEDOWN: SetTopIndex(topIndex_ + page); break;
                case SB_TOP: SetTopIndex(0); break;
                // Count() is past the end; SetTopIndex clamps it to the last valid top row.
                case SB_BOTTOM: SetTopIndex(Count()); break;
                // The whole position, not the message's 16 bits.
                case SB_THUMBTRACK:
                case SB_THUMBPOSITION: SetTopIndex(WholeThumb(handle_, SB_VERT, HIWORD(m.WParam), topIndex_)); break;
                default: break;
            }
            m.Result = 0;
            return;
        }
        case WM_KEYDOWN: {
            // A key that moves or answers ends the typed prefix: what is typed after it
            // starts a new search (Enter may just have opened another folder's list).
            switch (m.WParam) {
                case VK_RETURN: case VK_ESCAPE: case VK_TAB: case VK_BACK: case VK_DELETE:
                case VK_UP: case VK_DOWN: case VK_LEFT: case VK_RIGHT:
                case VK_PRIOR: case VK_NEXT: case VK_HOME: case VK_END:
                    typed_.clear();
                    break;
                default: break;
            }
            TShiftState shift = KeyDataToShiftState(m.LParam);
            // A page keeps one row of overlap. Example: 6 visible rows give a step of 5, so PgDn
            // from item 10 goes to 15.
            int page = std::max(1, VisibleCount() - 1);
            // -2 marks "no movement key", because -1 is already a valid "no item" value.
            int target = -2;
            int cur = std::max(0, itemIndex_);
            switch (m.WParam) {
                // When there is no current item, Up and Down both go to the first item. UserSelect
                // clamps every target into range.
                case VK_UP: target = itemIndex_ < 0 ? 0 : cur - 1; break;
                case VK_DOWN: target = itemIndex_ < 0 ? 0 : cur + 1; break;
                case VK_PRIOR: target = cur - page; break;
                case VK_NEXT: target = cur + page; break;
                case VK_HOME: target = 0; break;
                case VK_END: target = Count() - 1; break;
                case VK_SPACE:
                    if (multiSelect_ && itemIndex_ >= 0) {
                        // In an extended list, space acts like a Ctrl+click, so it toggles the
                        // current item and leaves the others alone.
                        UserSelect(itemIndex_, extendedSelect_ ? TShiftState(ssCtrl) : TShiftState(0), true);
                        m.Result = 0;
                        return;
                    }
                    break;
                default: break;
            }
            if (target != -2) {
                // Moving with Ctrl in an extended list moves the focus only.
                if (multiSelect_ && extendedSelect_ && (shift & ssCtrl) && !(shift & ssShift)) {
                    SetItemIndex(std::clamp(target, 0, std::max(0, Count() - 1)));
                } else {
                    // Only the Shift bit is passed on, so Ctrl+Shift with an arrow extends the
                    // range and clears the earlier selection.
                    UserSelect(target, shift & ssShift, false);
                }
                m.Result = 0;
            }
            TCustomControl::Dispatch(m);
            return;
        }
        case WM_CHAR: {
            TCustomControl::Dispatch(m);
            // Control characters and DEL are not part of a search.
            if (m.WParam < 32 || m.WParam == 127) return;
            // Type-ahead: letters typed within a second of each other build the prefix.
            DWORD now = DWORD(CurrentClock().TickMs());
            // Only 7-bit characters take part in type-ahead.
            std::string ch = m.WParam < 0x80 ? std::string(1, char(m.WParam)) : std::string();
            if (ch.empty()) return;
            // The time is unsigned, so the difference stays correct when the tick count wraps.
            bool fresh = typed_.empty() || now - typedAt_ > 1000;
            typed_ = fresh ? ch : typed_ + ch;
            typedAt_ = now;
            int count = Count();
            // A new prefix starts searching after the current item, so typing the same letter
            // again moves to the next match. A longer prefix starts at the current item, so the
            // item can stay selected. Example: items Apple, Avocado and Banana with Apple current:
            // "a" finds Avocado, then "av" keeps Avocado.
            int start = fresh || typed_.size() == 1 ? itemIndex_ + 1 : std::max(0, itemIndex_);
            for (int k = 0; k < count; ++k) {
                int i = (start + k) % count;
                std::string text = ItemText(i);
                if (text.size() >= typed_.size() && SameText(text.substr(0, typed_.size()), typed_)) {
                    UserSelect(i, 0, false);
                    break;
                }
            }
            return;
        }
        default: TCustomControl::Dispatch(m); return;
    }
}

}  // namespace platform
