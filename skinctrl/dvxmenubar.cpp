// The skinned menu bar and the drawing both skinned frames give it.
#include "skinctrl/dvxmenubar.h"

#include "platform/graphics/resources.h"

#include "skinctrl/dvxcontrol.h"
#include "skinctrl/dvxfiletheme.h"
#include "skinctrl/dvxmenu.h"
#include "skinctrl/dvxpublic.h"

namespace skinctrl {

using namespace platform;

// The bar is flat, shows captions and has no edges, so its look comes only from
// MenuBar_DrawBackground and MenuBar_DrawButton. frame_ may be null, and ItemMenuShowing checks
// for that.
TdvxMenuBar::TdvxMenuBar(TComponent* owner, IdvxMenuBarFrame* frame) : TToolBar(owner), frame_(frame) {
    SetFlat(true);
    SetShowCaptions(true);
    SetEdgeInner(esNone);
    SetEdgeOuter(esNone);
}

// This reads the tags that MenuBar_DrawButton sets, so the answer reflects the last paint of each
// button rather than the live mouse state.
bool TdvxMenuBar::ItemHighlighted() const {
    for (int i = 0; i < ButtonCount(); ++i)
        if (Buttons(i)->Tag() == DVX_MENUBAR_HIGHLIGHT_TAG) return true;
    return false;
}

void TdvxMenuBar::Dispatch(TMessage& m) {
    if (m.Msg == CM_DIALOGCHAR) {
        // Letters typed with Alt reach the accelerators; plain ones only while an item of
        // the bar is highlighted, so typing in the form's controls never opens a menu.
        bool alt = (m.LParam & (LPARAM(1) << 29)) != 0 || GetKeyState(VK_MENU) < 0;
        if (!alt && !ItemHighlighted()) {
            // A result of 0 marks the character as not consumed, so no menu accelerator fires for
            // it.
            m.Result = 0;
            return;
        }
    }
    TToolBar::Dispatch(m);
}

void TdvxMenuBar::ItemMenuShowing(TToolButton* /*button*/, TPopupMenu* menu) {
    // The shown menu may be the active MDI child's rather than the frame's own. The drop-down
    // therefore copies owner drawing, images and bidi mode from whichever menu is shown; with no
    // frame or no shown menu, the popup keeps its own settings.
    TMainMenu* shown = frame_ ? frame_->ShownMenu() : nullptr;
    if (!shown || !menu) return;
    menu->SetOwnerDraw(shown->OwnerDraw());
    menu->SetImages(shown->Images());
    menu->SetBiDiMode(shown->BiDiMode());
}

// ---------------------------------------------------------------- drawing

void MenuBar_DrawBackground(TToolBar* bar, const TRect& rect, TdvxUIStyle style, TColor from, TColor to) {
    TCanvas* c = bar->Canvas();
    // If the MacOS bar picture cannot be loaded, the background is left undrawn and the exception
    // does not escape the paint.
    if (style == MacOS) {
        EnsureStyleResources();
        TBitmap picture;
        try {
            picture.LoadFromResourceName(HInstance, "MACOS_MENU_BAR");
        } catch (const std::exception&) {
            return;
        }
        c->StretchDraw(rect, &picture);
    } else if (from != to) {
        DrawHorizontalGradient(c, rect, from, to);
    }
}

namespace {
// A menu that is not a TdvxMainMenu leaves the font untouched.
void TakeMenuFont(TFont* font, TMainMenu* menu) {
    auto* skinned = dynamic_cast<TdvxMainMenu*>(menu);
    if (!skinned) return;
    if (skinned->UseSystemFont()) {
        Menu_GetSystemFont(font);
    } else {
        font->SetName(skinned->FontName());
        font->SetSize(skinned->FontSize());
        font->SetCharset(skinned->FontCharset());
    }
}
}  // namespace

void MenuBar_TakeFont(TToolBar* bar, TMainMenu* menu) { TakeMenuFont(bar->Font(), menu); }

void MenuBar_TakeItems(TToolBar* bar) {
    // Buttons keep their link to a menu item, so captions and enabled states can follow item
    // changes without rebuilding the bar. Buttons with no item are skipped.
    for (int i = 0; i < bar->ButtonCount(); ++i) {
        TToolButton* b = bar->Buttons(i);
        if (TMenuItem* item = b->MenuItem()) {
            b->SetCaption(item->Caption());
            b->SetEnabled(item->Enabled());
        }
    }
}

void MenuBar_DrawButton(TToolBar* bar, TToolButton* button, TCustomDrawState state, TdvxUIStyle uiStyle,
                        TdvxFileTheme* theme, TMainMenu* menu) {
    TCanvas* c = bar->Canvas();
    // Clearing the tag first means a button that is no longer hot loses its highlight mark at its
    // next paint.
    button->SetTag(0);
    TRect r = button->BoundsRect();
    TdvxUIStyle style = uiStyle;
    const bool file = UsingFileTheme(theme, uiStyle, style);
    if (auto* skinned = dynamic_cast<TdvxMainMenu*>(menu)) {
        TakeMenuFont(c->Font(), menu);
        if (!skinned->UseSystemFont()) c->Font()->SetColor(skinned->FontColor());
    }
    const UINT flags = DT_SINGLELINE | DT_VCENTER | DT_CENTER;
    const std::string caption = button->Caption();
    auto text = [&](TCanvas* canvas, TRect at, TColor color) {
        canvas->Brush()->SetStyle(bsClear);
        canvas->Font()->SetColor(color);
        RECT rr = at;
        DrawText(canvas->Handle(), caption.c_str(), -1, &rr, flags);
    };
    if (state & (cdsHot | cdsSelected)) {
        button->SetTag(DVX_MENUBAR_HIGHLIGHT_TAG);
        // The MacOS highlight is composed in an off-screen bitmap the size of the button and
        // copied in one Draw. If the picture fails to load, the face stays blank but the caption
        // is still drawn. The text rectangle is two pixels taller, which moves the centred caption
        // down one pixel.
        if (!file && style == MacOS) {
            EnsureStyleResources();
            TBitmap face;
            face.SetSize(r.Width(), r.Height());
            try {
                TBitmap picture;
                picture.LoadFromResourceName(HInstance, "MACOS_MENU_SELECT");
                face.Canvas()->StretchDraw(TRect(0, 0, r.Width(), r.Height()), &picture);
            } catch (const std::exception&) {
            }
            face.Canvas()->Font()->Assign(c->Font());
            text(face.Canvas(), TRect(0, 0, r.Width(), r.Height() + 2),
                 GetInsideThemeColor(MacOS, DVX_THEME_MENU_SELECTED_FONT_COLOR));
            c->Draw(r.left, r.top, &face);
            return;
        }
        TColor fill = file ? theme->GetColor(SKIN2_TOPSELECTEDMENUCOLOR)
                           : GetInsideThemeColor(style, DVX_THEME_MENU_SELECTED_COLOR);
        TColor frame = file ? theme->GetColor(SKIN2_TOPSELECTEDMENUBORDERCOLOR)
                            : GetInsideThemeColor(style, DVX_THEME_MENU_SELECTED_BORDER_COLOR);
        TColor ink = file ? theme->GetColor(SKIN2_TOPSELECTEDMENUFONTCOLOR)
                          : GetInsideThemeColor(style, DVX_THEME_MENU_SELECTED_FONT_COLOR);
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(fill);
        c->FillRect(r);
        c->Brush()->SetColor(frame);
        c->FrameRect(r);
        // Raising the top by two pixels moves the vertically centred caption down one pixel, the
        // same shift the MacOS path gets from its taller rectangle.
        r.top += 2;
        text(c, r, ink);
        return;
    }
    r.top += 2;
    TColor ink = file ? theme->GetColor(SKIN2_TOPMENUFONTCOLOR) : GetInsideThemeColor(style, DVX_THEME_MENU_FONT_COLOR);
    // Disabled items use a fixed grey whatever the theme.
    text(c, r, button->Enabled() ? ink : TColor(0x808080));
}

void MenuBar_Fill(TToolBar* bar, TMainMenu* menu) {
    // AutoSize stays off while buttons are deleted and added, so the bar resizes once at the end.
    // Deleting from the last index keeps the remaining indices valid.
    bar->SetAutoSize(false);
    while (bar->ButtonCount() > 0) delete bar->Buttons(bar->ButtonCount() - 1);
    if (menu) {
        TMenuItem* items = menu->Items();
        for (int i = 0; i < items->Count(); ++i) {
            auto* b = new TToolButton(bar);
            b->SetGrouped(true);
            b->SetAutoSize(true);
            b->SetParent(bar);
            b->SetMenuItem(items->Items(i));
            // A hidden item still gets a hidden button, so each top-level item has exactly one
            // button, in menu order.
            if (!items->Items(i)->Visible()) b->SetVisible(false);
        }
    }
    bar->SetAutoSize(true);
}

}  // namespace skinctrl
