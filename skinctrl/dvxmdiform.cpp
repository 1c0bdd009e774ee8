// The skinned MDI frame: construction and teardown of the two hooks, the menu bar with the
// menu swap and the child's control buttons, the Window menu, tiling and cascading, the
// frame's painting and region.
#include "skinctrl/dvxmdiform.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/controls/mdi.h"
#include "platform/controls/menus.h"
#include "platform/graphics/resources.h"
#include "platform/windows/input.h"
#include "platform/windows/window.h"
#include "skinctrl/dvxfiletheme.h"
#include "skinctrl/dvxpublic.h"

namespace skinctrl {

using namespace platform;

namespace {

constexpr UINT WM_MDI_CLIENT_RECALC = 0x003F;

TdvxForm* FrameOf(TCustomForm* form) {
    if (!form) return nullptr;
    for (TControl* c : ChildControls(form))
        if (auto* frame = dynamic_cast<TdvxForm*>(c); frame && frame->IsFormFrame()) return frame;
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- Window-menu items

TdvxWindowMenuItem::TdvxWindowMenuItem(TComponent* owner, TCustomForm* child) : TMenuItem(owner), child_(child) {
    // Asks to hear when the child is freed; Notification then clears child_, so a Window-menu
    // click after the child has gone finds no child and does nothing.
    if (child_) FreeNotification(child_);
}

void TdvxWindowMenuItem::Notification(TComponent* component, TOperation operation) {
    if (operation == opRemove && component == child_) child_ = nullptr;
    TMenuItem::Notification(component, operation);
}

// ---------------------------------------------------------------- construction

TdvxMDIForm::TdvxMDIForm(TComponent* owner) : TComponent(owner) {
    // Only a form can hold the MDI frame; any other owner throws before anything on it is touched.
    auto* form = dynamic_cast<TCustomForm*>(owner);
    if (!form) throw EInvalidOperation("Sorry, TdvxMDIForm must be placed on a form");
    form_ = form;
    // The form's own menu is taken away; the skinned menu bar shows the menu instead.
    form->SetMenu(nullptr);
    HWND h = form->Handle();
    // The desktop's frame is measured on the window as it is now, before the border style below
    // can change it.
    frame_.MeasureSystemFrame(h);
    TFormBorderStyle bs = form->BorderStyle();
    // Single, toolless and tool-window borders become a dialog border, while sizeable ones are
    // kept; changing the style may recreate the window, so the handle is read again on the next
    // line.
    if (bs == bsNone || bs == bsSingle || bs == bsToolWindow) form->SetBorderStyle(bsDialog);
    h = form->Handle();

    // The title bar is made before the menu bar, so the panel the menu bar makes lands below it
    // among the top-aligned controls.
    titleBar_ = new TdvxTitleBar(this);
    titleBar_->SetParent(form);
    titleBar_->SetAlign(alTop);
    titleBar_->SetCaption(form->Caption());
    CreateMenuBar();
    form->SetAutoScroll(false);

    // The caption bits are cleared before the hook goes in. The client window is hooked only when
    // the form has an MDI client.
    ClearCaptionBits(h);
    formHook_.Install(h, this);
    if (HWND client = form->ClientHandle()) clientHook_.Install(client, this);
    // The application events have no owner; the destructor resets them early, so no key message
    // reaches a frame that is being torn down.
    appEvents_ = std::make_unique<TApplicationEvents>(nullptr);
    appEvents_->OnMessage = [this](MSG& msg, bool& handled) { OnApplicationMessage(msg, handled); };
    // The style is applied first and the menu filled next. FrameChanged then makes the window
    // measure its frame again, now through the hook.
    SetUIStyle(DeepBlue);
    UpdateMenu();
    FrameChanged();
}

TdvxMDIForm::~TdvxMDIForm() {
    // The Window-menu items are freed while the menu still exists, and closing_ is set before
    // anything else goes, so both hooks and the bar's draw handlers do nothing from here on.
    FreeWindowMenuItems();
    closing_ = true;
    appEvents_.reset();
    if (auto* skinned = dynamic_cast<TdvxMainMenu*>(menu_); skinned && skinned->SkinnedForm() == this)
        skinned->SetSkinnedForm(nullptr);
    // Destroyed before its form: both windows get their own procedures back, so the client
    // never calls into a frame that is gone.
    Unhook();
    // The menu bar goes only after unhooking, so painting can no longer reach it.
    DestroyMenuBar();
    delete titleBar_;
    titleBar_ = nullptr;
}

void TdvxMDIForm::Unhook() {
    clientHook_.Remove();
    if (HWND h = formHook_.Remove()) GiveBackNativeFrame(h);
}

void TdvxMDIForm::Loaded() {
    TComponent::Loaded();
    // Properties set while loading may have changed the menu, so the bar is filled again.
    UpdateMenu();
}

void TdvxMDIForm::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (!component) return;
    if (operation == opRemove) {
        if (addedTo_ && component == addedTo_) {
            // The Window menu goes, and with it the items added to it.
            addedTo_ = nullptr;
            added_.clear();
        }
        // The freed item is dropped from added_, so FreeWindowMenuItems never deletes it a second
        // time. Each build pushes an item once, so the first match is the only one.
        for (auto it = added_.begin(); it != added_.end(); ++it)
            if (*it == component) {
                added_.erase(it);
                break;
            }
        if (component == menu_) {
            menu_ = nullptr;
            UpdateMenu();
        }
        if (component == shown_) shown_ = nullptr;
        if (component == menuBar_) menuBar_ = nullptr;
        if (component == titleBar_) titleBar_ = nullptr;
        if (component == topPanel_) topPanel_ = nullptr;
        for (auto*& b : controlButtons_)
            if (component == b) b = nullptr;
        // When the theme in use is freed, the frame falls back to the DeepBlue built-in style.
        if (fileTheme_ && detail::IsTheme(component, fileTheme_)) {
            fileTheme_ = nullptr;
            SetUIStyle(DeepBlue);
        }
    }
}

// ---------------------------------------------------------------- properties

void TdvxMDIForm::SetUIStyle(TdvxUIStyle value) {
    uiStyle_ = value;
    // uiStyle_ keeps the style that was asked for. The local style is what UsingFileTheme leaves
    // in it, and it is compared with FromThemeFile below.
    TdvxUIStyle style = value;
    if (UsingFileTheme(fileTheme_, uiStyle_, style)) {
        TdvxFileTheme* theme = fileTheme_;
        menuBarColor_ = theme->GetColor(SKIN2_MENUBARSTARTCOLOR);
        menuBarToColor_ = theme->GetColor(SKIN2_MENUBARENDCOLOR);
        frame_.ReadTheme(theme);
    } else {
        // A built-in style takes its border colour, width and upper corner from the style's table.
        // The bottom corner is reset to 0, and the skin borders are zeroed by ReadBuiltIn. The
        // file-theme branch leaves the border colour and width as they were.
        borderColor_ = GetInsideThemeColor(style, DVX_THEME_FORM_BORDER_COLOR);
        menuBarColor_ = menuBarToColor_ = GetInsideThemeColor(style, DVX_THEME_FORM_COLOR);
        borderWidth_ = GetInsideThemeInt(style, DVX_THEME_FORM_BORDER_WIDTH);
        roundCorner_ = GetInsideThemeInt(style, DVX_THEME_FORM_ROUND_CORNER);
        roundCornerBottom_ = 0;
        frame_.ReadBuiltIn();
    }
    if (menuBar_) menuBar_->SetColor(menuBarColor_);
    if (topPanel_) topPanel_->SetColor(menuBarColor_);
    for (TdvxToolBarSpeedButton* b : controlButtons_)
        if (b) {
            b->SetColor(menuBarColor_);
            b->SetToColor(menuBarToColor_);
        }
    if (auto* skinned = dynamic_cast<TdvxMainMenu*>(menu_)) {
        skinned->SetUIStyle(uiStyle_);
        skinned->SetFileTheme(fileTheme_);
    }
    // With no title bar, only the minimum size is applied; the frame is not repainted or reshaped.
    if (!titleBar_) {
        ApplyMinimumSize();
        return;
    }
    titleBar_->SetFileTheme(fileTheme_);
    titleBar_->SetUIStyle(uiStyle_);
    titleBar_->ReapplyStyle();
    // The frame keeps the corners; the bar's own stay square.
    titleBar_->SetRoundCorner(0);
    titleBar_->SetRoundCornerBottom(0);
    titleBar_->ForcePaint();
    // The full title image is made transparent only under a file theme whose title region is cut,
    // so the region code can tell its key colour from the rest.
    if (TBitmap* full = titleBar_->GetTitleImage(-1)) {
        full->SetTransparent(style == FromThemeFile && frame_.titleRegion);
        full->SetTransparentColor(frame_.transColor);
    }
    // The size limits come first, then the new frame sizes, the painting, and last the shape that
    // matches the new size.
    ApplyMinimumSize();
    FrameChanged();
    PaintBorder();
    RegionWindow();
}

void TdvxMDIForm::ApplyMinimumSize() {
    TdvxUIStyle style = uiStyle_;
    if (!form_ || !UsingFileTheme(fileTheme_, uiStyle_, style)) return;
    // Under a skin the form stays wide enough for the title pictures and the buttons, and
    // high enough for the title bar, the menu bar and the bottom border.
    TdvxFileTheme* theme = fileTheme_;
    auto width = [&](Tsk2SkinBitmapElement e) {
        TBitmap* b = theme->GetBitmap(e);
        return b ? b->Width() : 0;
    };
    // k is 15 per title button beyond the first; with 3 buttons that is 30, and with no title bar
    // it is 35. The button width is a sixth of the buttons picture.
    const int k = titleBar_ ? titleBar_->Buttons()->Count() * 15 - 15 : 35;
    const int left = width(SKIN2_TITLEBAR1), right = width(SKIN2_TITLEBAR3), button = width(SKIN2_TITLEBUTTONS) / 6;
    // For example, with left 40, right 60 and a buttons picture 90 wide (so 15 per button) and
    // k=30: five sections give 40+60+15+30=145, and the other layout gives 40+max(60,45)=100.
    const int minWidth = theme->GetBool(SKIN2_TITLEFIVESECT) ? left + right + button + k
                                                              : left + std::max(right, button + k);
    const int bar = topPanel_ && topPanel_->Visible() && menuBar_ ? menuBar_->Height() : 0;
    // For example, a title bar of 24, a menu bar of 22 and a bottom border of 4 give 24+22+4+3=53.
    const int minHeight = (titleBar_ ? titleBar_->Height() : 0) + bar + frame_.B + 3;
    form_->Constraints()->SetMinWidth(minWidth);
    form_->Constraints()->SetMinHeight(minHeight);
}

void TdvxMDIForm::SetFileTheme(TdvxFileTheme* value) {
    if (value == fileTheme_) return;
    // After the theme is swapped, the current style is applied again, so the frame reads the new
    // skin, or a built-in style when none is left.
    detail::LinkFileTheme(this, fileTheme_, value);
    SetUIStyle(uiStyle_);
}

void TdvxMDIForm::SetMenu(TMainMenu* value) {
    if (menu_ == value) return;
    // The old skinned menu forgets this frame, the new one learns it, and then the bar is filled
    // from it.
    LinkSkinnedMenu(this, this, menu_, value, uiStyle_, fileTheme_);
    UpdateMenu();
}

void TdvxMDIForm::SetMenuBarColor(TColor value) {
    menuBarColor_ = value;
    if (menuBar_) menuBar_->SetColor(value);
    if (topPanel_) topPanel_->SetColor(value);
}

void TdvxMDIForm::SetMenuBarToColor(TColor value) {
    menuBarToColor_ = value;
    // Only the bar repaints here; the frame strips take the colour at their next PaintBorder, and
    // the control buttons take it at their next SetUIStyle.
    if (menuBar_) menuBar_->Invalidate();
}

void TdvxMDIForm::SetBorderColor(TColor value) {
    borderColor_ = value;
    PaintBorder();
}

std::string TdvxMDIForm::Caption() const { return form_ ? form_->Caption() : std::string(); }

void TdvxMDIForm::SetCaption(const std::string& value) {
    // The form's caption is set only when it differs; the title bar and the painted frame follow
    // either way.
    if (form_ && form_->Caption() != value) form_->SetCaption(value);
    if (titleBar_) titleBar_->SetCaption(value);
    PaintBorder();
}

void TdvxMDIForm::SetTitleBarVisible(bool value) {
    if (!titleBar_ || titleBar_->Visible() == value) return;
    titleBar_->SetVisible(value);
    // Top 0 puts the title bar back above the menu panel when it shows again.
    titleBar_->SetTop(0);
    FrameChanged();
    PaintBorder();
    RegionWindow();
}

void TdvxMDIForm::SetRoundCorner(int value) {
    roundCorner_ = value;
    RegionWindow();
}

void TdvxMDIForm::SetRoundCornerBottom(int value) {
    roundCornerBottom_ = value;
    RegionWindow();
}

void TdvxMDIForm::FrameChanged() {
    if (!form_ || !form_->HandleAllocated() || closing_) return;
    // The zero position and size leave the window where it is; the frame is measured again through
    // the hook. Realign then lays out the aligned controls inside the new client area.
    SetWindowPos(form_->WindowHandle(), nullptr, 0, 0, 0, 0, SWP_FRAME_ONLY);
    form_->Realign();
}

// ---------------------------------------------------------------- menu bar

void TdvxMDIForm::CreateMenuBar() {
    // A second call keeps the bar that exists.
    if (menuBar_) return;
    topPanel_ = new TPanel(this);
    topPanel_->SetBevelOuter(bvNone);
    topPanel_->SetBevelInner(bvNone);
    topPanel_->SetCaption("");
    topPanel_->SetAlign(alTop);
    // The panel stays hidden until UpdateMenu has a menu to show.
    topPanel_->SetVisible(false);
    topPanel_->SetParent(form_);
    menuBar_ = new TdvxMenuBar(this, this);
    menuBar_->SetAlign(alTop);
    // The bar sizes itself to its buttons; UpdateMenu gives the panel at least 20 rows around it.
    menuBar_->SetAutoSize(true);
    menuBar_->OnCustomDrawButton = [this](TToolBar* s, TToolButton* b, TCustomDrawState st, bool& d) {
        // defaultDraw is turned off, so the toolbar never draws over the skinned look, even while
        // closing.
        d = false;
        if (!closing_) MenuBar_DrawButton(s, b, st, uiStyle_, fileTheme_, shown_);
    };
    menuBar_->OnCustomDraw = [this](TToolBar* s, const TRect& r, bool&) {
        if (!closing_) MenuBar_DrawBackground(s, r, uiStyle_, menuBarColor_, menuBarToColor_);
    };
    menuBar_->SetParent(topPanel_);
    // The child's control buttons: three frames of one picture (minimise, restore, close).
    EnsureStyleResources();
    TBitmap strip;
    // A picture that fails to load leaves the strip empty, and the buttons then get no glyph.
    try {
        strip.LoadFromResourceName(HInstance, "MDI_CONTROL_BUTTON");
    } catch (const std::exception&) {
    }
    const std::intptr_t tags[3] = {DVX_MDI_CLOSE_TAG, DVX_MDI_RESTORE_TAG, DVX_MDI_MINIMIZE_TAG};
    // Close uses frame 3 at right-20, restore frame 2 at right-38 and minimise frame 1 at
    // right-56. Each button is 18 wide, so they sit 18 apart. The top row is 4 when the measured
    // frame is at least 5, else 2.
    const int frames[3] = {3, 2, 1}, offsets[3] = {20, 38, 56};
    for (int i = 0; i < 3; ++i) {
        auto* b = new TdvxToolBarSpeedButton(this);
        b->SetTag(tags[i]);
        b->SetBounds(0, frame_.sysL >= 5 ? 4 : 2, 18, 16);
        if (!strip.Empty()) {
            TBitmap glyph;
            SpitBitmap(&strip, &glyph, 3, frames[i]);
            glyph.SetTransparentColor(DVX_KEY_COLOR);
            b->SetGlyph(&glyph);
        }
        b->SetVisible(false);
        b->SetParent(topPanel_);
        b->SetLeft(topPanel_->Width() - offsets[i]);
        // The buttons are anchored to the right, so they follow the panel's width.
        b->SetAnchors(akTop | akRight);
        b->BringToFront();
        b->OnClick = [this](TObject* sender) { OnControlButtonClick(sender); };
        b->SetColor(menuBarColor_);
        b->SetToColor(menuBarToColor_);
        controlButtons_[i] = b;
    }
    // This keeps the title bar above the panel just added.
    if (titleBar_) titleBar_->SetTop(0);
}

void TdvxMDIForm::DestroyMenuBar() {
    // Each field is cleared before its control is deleted, so a removal notice raised by the
    // delete finds nothing of ours to clear. The frame also forgets its menu and the shown menu.
    for (auto*& b : controlButtons_) {
        delete b;
        b = nullptr;
    }
    TdvxMenuBar* bar = menuBar_;
    menuBar_ = nullptr;
    delete bar;
    TPanel* panel = topPanel_;
    topPanel_ = nullptr;
    delete panel;
    if (menu_) {
        RemoveFreeNotification(menu_);
        menu_ = nullptr;
    }
    shown_ = nullptr;
}

TdvxToolBarSpeedButton* TdvxMDIForm::ControlButton(std::intptr_t tag) const {
    // This is the first control button with the tag, or nullptr.
    for (TdvxToolBarSpeedButton* b : controlButtons_)
        if (b && b->Tag() == tag) return b;
    return nullptr;
}

TdvxForm* TdvxMDIForm::GetActiveChildZURForm() const {
    // This is the frame of the active MDI child, or nullptr when no child is active or that child
    // has no frame.
    return form_ ? FrameOf(form_->ActiveMDIChild()) : nullptr;
}

TMainMenu* TdvxMDIForm::GetMainMenu() const {
    // When child menus are shown, the active child's own menu comes first, then its frame's menu,
    // and otherwise the frame's own menu.
    if (drawChildMenus_ && titleBar_ && form_)
        if (TCustomForm* child = form_->ActiveMDIChild()) {
            if (child->Menu()) return child->Menu();
            if (TdvxForm* frame = FrameOf(child); frame && frame->Menu()) return frame->Menu();
        }
    return menu_;
}

void TdvxMDIForm::ShowMenuBar() {
    if (topPanel_ && !topPanel_->Visible()) topPanel_->SetVisible(true);
}

void TdvxMDIForm::HideMenuBar() {
    if (topPanel_ && topPanel_->Visible()) topPanel_->SetVisible(false);
}

void TdvxMDIForm::UpdateMenu() {
    if (closing_ || !menuBar_) return;
    TMainMenu* shown = GetMainMenu();
    // Only the menu on show is watched, so its removal clears shown_.
    if (shown_ != shown) {
        if (shown_) RemoveFreeNotification(shown_);
        shown_ = shown;
        if (shown_) FreeNotification(shown_);
    }
    // With no menu, the bar is emptied and the panel hidden, and the frame is measured again for
    // the lost height.
    if (!shown) {
        MenuBar_Fill(menuBar_, nullptr);
        HideMenuBar();
        FrameChanged();
        return;
    }
    if (titleBar_) titleBar_->SetTop(0);
    if (menu_) MenuBar_TakeFont(menuBar_, menu_);
    MenuBar_Fill(menuBar_, shown);
    ShowMenuBar();
    // The panel is at least 20 high, even when the bar is lower.
    topPanel_->SetHeight(std::max(menuBar_->Height(), 20));
    UpdateWindowMenu();
    FrameChanged();
    PaintBorder();
}

void TdvxMDIForm::UpdateTopMenu() {
    if (closing_ || !menuBar_) return;
    // The bar takes the menu's top items anew and lays its buttons out again, without refilling.
    MenuBar_TakeItems(menuBar_);
    menuBar_->ArrangeButtons();
}

void TdvxMDIForm::RepaintMenuBar() {
    if (closing_ || !menuBar_ || !menu_) return;
    MenuBar_TakeFont(menuBar_, menu_);
    menuBar_->Invalidate();
}

void TdvxMDIForm::ShowControlButtons() {
    TdvxForm* frame = GetActiveChildZURForm();
    if (!frame || !frame->TitleBar()) return;
    TdvxTitleBarButtons* buttons = frame->TitleBar()->Buttons();
    for (int i = 0; i < buttons->Count(); ++i) {
        TdvxToolBarSpeedButton* b = nullptr;
        // Each title button of the child maps to a control button. Max shows restore, since the
        // child is maximised when this runs.
        switch (buttons->Items(i)->ButtonType()) {
            case dvxMin: b = ControlButton(DVX_MDI_MINIMIZE_TAG); break;
            case dvxMax: b = ControlButton(DVX_MDI_RESTORE_TAG); break;
            case dvxClose: b = ControlButton(DVX_MDI_CLOSE_TAG); break;
            default: break;
        }
        if (b) {
            b->SetVisible(true);
            b->BringToFront();
        }
    }
}

void TdvxMDIForm::HideControlButtons() {
    for (TdvxToolBarSpeedButton* b : controlButtons_)
        if (b) b->SetVisible(false);
}

void TdvxMDIForm::OnControlButtonClick(TObject* sender) {
    auto* b = dynamic_cast<TComponent*>(sender);
    TCustomForm* child = form_ ? form_->ActiveMDIChild() : nullptr;
    if (!b || !child) return;
    switch (b->Tag()) {
        // Minimise goes through the window, while restore and close go through the form. The queue
        // is then drained, so the child's change takes effect before the click returns.
        case DVX_MDI_MINIMIZE_TAG: ShowWindow(child->Handle(), SW_SHOWMINIMIZED); break;
        case DVX_MDI_RESTORE_TAG: child->SetWindowState(wsNormal); break;
        case DVX_MDI_CLOSE_TAG: child->Close(); break;
        default: return;
    }
    Application->ProcessMessages();
}

// ---------------------------------------------------------------- Window menu

void TdvxMDIForm::FreeWindowMenuItems() {
    std::vector<TMenuItem*> items;
    // added_ is emptied before any delete, so removal notices raised by the deletes find nothing
    // to erase.
    items.swap(added_);
    addedTo_ = nullptr;
    for (TMenuItem* item : items) delete item;
}

void TdvxMDIForm::UpdateWindowMenu() {
    if (closing_ || updatingWindowMenu_ || !form_ || !menu_ || (form_->ComponentState() & csDestroying)) return;
    TMenuItem* windowMenu = form_->WindowMenu();
    // The items are added only while the bar shows the frame's own menu.
    if (!windowMenu || shown_ != menu_) return;
    // The skinned menu rebuilds the bar on MenuAdded, which lands here again.
    updatingWindowMenu_ = true;
    // The guard resets the flag however the build leaves, an exception included.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{updatingWindowMenu_};
    FreeWindowMenuItems();
    addedTo_ = windowMenu;
    FreeNotification(windowMenu);
    // The separator is recorded with the rest, so rebuilding never leaves one behind.
    auto* line = new TMenuItem(nullptr);
    line->SetCaption("-");
    windowMenu->Add(line);
    added_.push_back(line);
    FreeNotification(line);
    // Children go in from the last index to the first, and any that are being destroyed are
    // skipped.
    for (int i = form_->MDIChildCount() - 1; i >= 0; --i) {
        TCustomForm* child = form_->MDIChildren(i);
        if (child->ComponentState() & csDestroying) continue;
        auto* item = new TdvxWindowMenuItem(nullptr, child);
        item->SetCaption(child->Caption());
        item->OnClick = [this](TObject* sender) { OnWindowMenuClick(sender); };
        windowMenu->Add(item);
        added_.push_back(item);
        FreeNotification(item);
    }
    if (auto* skinned = dynamic_cast<TdvxMainMenu*>(menu_)) skinned->MenuAdded();
}

void TdvxMDIForm::OnWindowMenuClick(TObject* sender) {
    auto* item = dynamic_cast<TdvxWindowMenuItem*>(sender);
    TCustomForm* child = item ? item->Child() : nullptr;
    // The child may have gone since the menu was built.
    if (!child || !child->HandleAllocated()) return;
    // An iconic child is restored through its window, and one only marked minimised through its
    // state. Then it is raised and made the active MDI child.
    if (IsIconic(child->WindowHandle()))
        ShowWindow(child->WindowHandle(), SW_RESTORE);
    else if (child->WindowState() == wsMinimized)
        child->SetWindowState(wsNormal);
    child->BringToFront();
    if (HWND client = form_->ClientHandle())
        SendMessage(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(child->WindowHandle()), 0);
}

// ---------------------------------------------------------------- tiling and cascading

int TdvxMDIForm::ReservedHeight() const {
    int reserved = 0;
    // This sums the heights of the visible top- and bottom-aligned controls, such as the title bar
    // and the menu panel, which the children cannot cover.
    for (TControl* c : ChildControls(form_))
        if (c->Visible() && (c->Align() == alTop || c->Align() == alBottom)) reserved += c->Height();
    return reserved;
}

void TdvxMDIForm::Tile() {
    if (!form_) return;
    std::vector<TCustomForm*> normal;
    bool someMinimised = false;
    for (int i = 0; i < form_->MDIChildCount(); ++i) {
        TCustomForm* c = form_->MDIChildren(i);
        // Minimised children are left where they are; when any exist, 25 rows at the bottom are
        // kept for them.
        if (c->WindowState() == wsMinimized || IsIconic(c->WindowHandle()))
            someMinimised = true;
        else
            normal.push_back(c);
    }
    const int n = int(normal.size());
    if (n == 0) return;
    // For example, a client 400 high with 50 reserved and a minimised child leaves 325. Three
    // children tiled horizontally get h=108, height 106, at rows 0, 106 and 212.
    int avail = form_->ClientHeight() - ReservedHeight() - (someMinimised ? 25 : 0);
    const int cw = form_->ClientWidth();
    int at = 0;
    // From the last child to the first.
    for (auto it = normal.rbegin(); it != normal.rend(); ++it) {
        if (form_->TileMode() == tbVertical) {
            // For example, a client 600 wide with three children gives w=200, width 198, at
            // columns 0, 198 and 396.
            int w = cw / n;
            (*it)->SetBounds(at, 0, w - 2, avail - 4);
            at += w - 2;
        } else {
            int h = avail / n;
            (*it)->SetBounds(0, at, cw - 4, h - 2);
            at += h - 2;
        }
    }
}

void TdvxMDIForm::Cascade() {
    if (!form_) return;
    // A client of 500 x 400 gives children of 400 x 240. Each one is placed 22 pixels further
    // right and down, from the last index to the first, and minimised ones are skipped without
    // moving the offset.
    const int w = int(std::trunc(form_->ClientWidth() * 0.8)), h = int(std::trunc(form_->ClientHeight() * 0.6));
    int at = 0;
    for (int i = form_->MDIChildCount() - 1; i >= 0; --i) {
        TCustomForm* c = form_->MDIChildren(i);
        if (c->WindowState() == wsMinimized || IsIconic(c->WindowHandle())) continue;
        c->SetBounds(at, at, w, h);
        at += 22;
    }
}

// ---------------------------------------------------------------- the hooks

LRESULT TdvxMDIForm::NewParentWndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // While closing, the message is swallowed and the previous procedure is not called.
    if (closing_) return 0;
    HWND h = formHook_.Window();
    auto previous = [&](UINT m, WPARAM w, LPARAM l) { return formHook_.CallPrevious(m, w, l); };
    // The frame's own questions (client size, title inset and frame sizes) are answered first, and
    // nothing else runs for them.
    if (LRESULT answer; frame_.Answer(msg, wParam, lParam, borderWidth_, [&] { previous(msg, wParam, lParam); }, answer))
        return answer;
    LRESULT result = 0;
    // The native frame is never painted for NCPAINT and NCACTIVATE. Every other message goes to
    // the previous procedure first, and handling stops when that call unhooked or closed the
    // frame.
    if (msg != WM_NCPAINT && msg != WM_NCACTIVATE) {
        result = previous(msg, wParam, lParam);
        if (!FormHook::HeldBy(h, this) || closing_) return result;
    }
    switch (msg) {
        case WM_KEYDOWN: {
            TMessage m{msg, wParam, lParam, 0};
            // For a key, the result is replaced by whether the shown menu knows it as a shortcut.
            ProcessKeyPress(m);
            return m.Result;
        }
        case WM_NCPAINT:
            if (titleBar_) titleBar_->Invalidate();
            PaintBorder();
            // A minimised form keeps its native look, so the previous procedure paints it after
            // our border.
            if (IsIconic(h)) return previous(msg, wParam, lParam);
            return 0;
        case CM_RECREATEWND: TakeOverNativeFrame(h); break;
        case WM_ACTIVATE:
            if (titleBar_) titleBar_->SetActive(LOWORD(wParam) != WA_INACTIVE);
            PaintBorder();
            break;
        case WM_NCACTIVATE:
            if (IsIconic(h)) return previous(msg, wParam, lParam);
            if (titleBar_) titleBar_->Invalidate();
            PaintBorder();
            // Returning 1 lets the activation change go ahead without the native caption being
            // drawn.
            return 1;
        case WM_NCDESTROY:
            // The window is going, so the hook is forgotten and nothing is given back.
            formHook_.Forget();
            break;
        case WM_SIZE:
            // A maximised form is fitted to the work area. The maximise button's look follows the
            // state, and the frame is repainted and reshaped for the new size.
            FitMaximisedToWorkArea(form_);
            if (titleBar_) {
                titleBar_->ProcessMaxBtn();
                titleBar_->Invalidate();
            }
            PaintBorder();
            RegionWindow();
            break;
        default: break;
    }
    return result;
}

LRESULT TdvxMDIForm::NewClientWndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (closing_) return 0;
    HWND c = clientHook_.Window();
    // The client's own procedure always runs first; the frame only reacts afterwards.
    LRESULT result = clientHook_.CallPrevious(msg, wParam, lParam);
    if (!ClientHook::HeldBy(c, this) || closing_) return result;
    switch (msg) {
        case WM_MDI_CLIENT_RECALC:
        case WM_PAINT:
            if (titleBar_) titleBar_->Invalidate();
            PaintBorder();
            break;
        case WM_MDIREFRESHMENU:
            // The menu swap follows the active child, and the title bar takes the caption the MDI
            // client may have changed.
            UpdateMenu();
            if (titleBar_) titleBar_->SetCaption(form_->Caption());
            break;
        case WM_MDIMAXIMIZE:
            // A maximised child's controls move into the menu bar, and a restored one gives them
            // back.
            ShowControlButtons();
            if (titleBar_) titleBar_->SetCaption(form_->Caption());
            break;
        case WM_MDIRESTORE:
            HideControlButtons();
            if (titleBar_) titleBar_->SetCaption(form_->Caption());
            break;
        // Tiling and cascading run after the client's own arrangement and override it.
        case WM_MDITILE: Tile(); break;
        case WM_MDICASCADE: Cascade(); break;
        case WM_NCDESTROY:
            clientHook_.Forget();
            break;
        default: break;
    }
    return result;
}

void TdvxMDIForm::OnApplicationMessage(MSG& msg, bool& handled) {
    if (closing_ || msg.message != WM_KEYDOWN || !form_ || !form_->HandleAllocated()) return;
    // Only keys typed in this form's windows (its own or its children's) reach its menus.
    if (!msg.hwnd || GetAncestor(msg.hwnd, GA_ROOT) != form_->WindowHandle()) return;
    TMessage m{msg.message, msg.wParam, msg.lParam, 0};
    ProcessKeyPress(m);
    // The message is marked handled only when the shown menu claims the key.
    handled = m.Result != 0;
}

void TdvxMDIForm::ProcessKeyPress(TMessage& m) {
    m.Result = 0;
    if (closing_ || !shown_) return;
    // The key code is in WParam, and the held shift keys complete the shortcut that is matched.
    if (shown_->IsShortCut(WORD(m.WParam), HeldShiftKeys())) m.Result = 1;
}

// ---------------------------------------------------------------- painting and region

void TdvxMDIForm::PaintBorder() {
    if (closing_ || !titleBar_) return;
    // Painting happens only when the form has a window and is not minimised.
    PaintWholeWindow(form_, [&](TCanvas* c, int w, int hgt) { PaintBorderOn(c, w, hgt); });
}

void TdvxMDIForm::PaintBorderOn(TCanvas* c, int w, int hgt) {
    const bool titleShown = titleBar_->Visible();
    const bool barShown = topPanel_ && topPanel_->Visible() && menuBar_ && menuBar_->Visible();
    // The menu bar starts 3 rows below the title bar, under the strip painted above the bar.
    const int barTop = titleShown ? titleBar_->Height() + 3 : 0;
    const int barHeight = barShown ? topPanel_->Height() : 0;
    auto strip = [&](const TRect& r) {
        if (r.IsEmpty()) return;
        // Two different menu colours give a gradient, and one colour gives a solid fill.
        if (menuBarColor_ != menuBarToColor_) {
            DrawHorizontalGradient(c, r, menuBarColor_, menuBarToColor_);
        } else {
            c->Brush()->SetStyle(bsSolid);
            c->Brush()->SetColor(menuBar_ ? menuBar_->Color() : menuBarColor_);
            c->FillRect(r);
        }
    };
    TdvxUIStyle style = uiStyle_;
    if (UsingFileTheme(fileTheme_, uiStyle_, style)) {
        TdvxSkinFrame f = frame_.SkinFrame(fileTheme_, titleBar_);
        f.menuHeight = barHeight;
        f.menuBarColor = menuBarColor_;
        f.menuBarToColor = menuBarToColor_;
        f.menuBarFace = menuBar_ ? menuBar_->Color() : menuBarColor_;
        PaintSkinFrame(c, w, hgt, f);
    } else {
        const int bw = borderWidth_;
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(borderColor_);
        c->FillRect(TRect(0, 0, bw, hgt));
        c->FillRect(TRect(0, hgt - bw, w, hgt));
        c->FillRect(TRect(w - bw, 0, w, hgt));
        // Thin borders leave a 3-pixel margin that is filled in menu colour. With bw=1, the fills
        // are columns 1..3 on the left, rows hgt-3..hgt-1 at the bottom and columns w-3..w-1 on
        // the right, below the bar. Beside the bar, the margin takes the bar's gradient.
        if (bw < 4) {
            const int top = barTop + barHeight;
            c->Brush()->SetColor(menuBarColor_);
            c->FillRect(TRect(bw, top, 3, hgt - bw));
            c->FillRect(TRect(bw, hgt - 3, w - bw, hgt - bw));
            c->FillRect(TRect(w - 3, top, w - bw, hgt - bw));
            if (barShown) {
                strip(TRect(bw, barTop, 3, barTop + barHeight));
                strip(TRect(w - 3, barTop, w - bw, barTop + barHeight));
            }
        }
        if (titleShown && bw < 4) PaintBuiltInTitleStrips(c, titleBar_, w, bw, roundCorner_, borderColor_);
        // With no title bar, the top row is border colour and rows 1 and 2 are menu colour.
        if (!titleShown) {
            c->Brush()->SetColor(borderColor_);
            c->FillRect(TRect(0, 0, w, 1));
            c->Brush()->SetColor(menuBarColor_);
            c->FillRect(TRect(bw, 1, w - bw, 3));
        }
    }
}

void TdvxMDIForm::RegionWindow() {
    if (closing_ || !form_ || !form_->HandleAllocated() || !titleBar_) return;
    HWND h = form_->WindowHandle();
    RECT window;
    GetWindowRect(h, &window);
    // The size comes from the whole window, frame included, since the region is in window
    // coordinates.
    const int w = window.right - window.left, hgt = window.bottom - window.top;
    TdvxUIStyle style = uiStyle_;
    HRGN region;
    if (UsingFileTheme(fileTheme_, uiStyle_, style)) {
        region = frame_.ThemeRegion(titleBar_, w, hgt);
    } else {
        bool titled = titleBar_->Visible();
        // Without a title bar, the built-in shape keeps square corners.
        region = FrameRoundRegion(w, hgt, titled ? roundCorner_ : 0, titled ? roundCornerBottom_ : 0);
    }
    // The window takes the region and redraws at once.
    SetWindowRgn(h, region, TRUE);
}

}  // namespace skinctrl
