// The skinned popup menu: the style rule and the values a window resource sets over it, item
// measuring, what the open menu shows (highlight, separator, disabled and checked items) and
// the popup loop (hover, click, Escape, items added at run time).
#include <functional>
#include <string>
#include <vector>

#include "formbase/uikinds.h"
#include "platform/controls/controls_fixture.h"
#include "platform/graphics/resources.h"
#include "skinctrl/dvxfiletheme.h"
#include "skinctrl/dvxmenu.h"
#include "skinctrl/dvxtheme.h"

using namespace platform;
using namespace skinctrl;

namespace {

// Item rows and the bar begin this many pixels in from the popup window's corner, so every sampled
// or hovered coordinate adds it.
constexpr int kBorder = 3;  // the platform menu window's frame
// This equals the 0xA04A44 that ProgramLook sets. A COLORREF keeps red in the low byte, so
// 0xA04A44 is red 0x44 = 68, green 0x4A = 74 and blue 0xA0 = 160.
constexpr COLORREF kProgramBlue = RGB(68, 74, 160);

// Formats a colour as six hex digits so a failed comparison prints a readable value. Because
// COLORREF is laid out 0x00BBGGRR, the digits read blue, green, red; kProgramBlue prints as
// A04A44.
std::string Hex(COLORREF c) {
    char b[16];
    std::snprintf(b, sizeof b, "%06X", unsigned(c));
    return b;
}

// Owns a skinned popup menu on the fixture's form and a hidden message window. That window runs
// test steps from inside the menu's modal loop, where the test body itself is blocked.
class SkinMenu : public test::ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        // WM_USER runs the callback stored by During, and timer 2 runs the one stored by Later.
        // Each callback is moved out and cleared before it runs, so it can store the next callback
        // without overwriting itself mid-call.
        driver_ = AllocateHWnd([this](HWND h, UINT msg, WPARAM wParam, LPARAM) -> LRESULT {
            if (msg == WM_USER && inside_) {
                auto run = std::move(inside_);
                inside_ = nullptr;
                run();
            }
            if (msg == WM_TIMER && wParam == 2 && later_) {
                // Killing the timer first makes each Later fire only once; a step that calls Later
                // again re-arms it.
                KillTimer(h, 2);
                auto run = std::move(later_);
                later_ = nullptr;
                run();
            }
            return 0;
        });
        // The menu is made anew for each test, so every test starts from the style the menu takes
        // from the form.
        menu = new TdvxPopupMenu(form);
    }
    void TearDown() override {
        DeallocateHWnd(driver_);
        ControlsFixture::TearDown();
    }
    // Adds the item under parent, or at the menu's top level when parent is null. Its click
    // handler appends the caption to ran, so tests can see which item ran, and an empty ran shows
    // that none did.
    TMenuItem* Add(const std::string& caption, TMenuItem* parent = nullptr) {
        auto* item = new TMenuItem(form);
        item->SetCaption(caption);
        item->OnClick = [this, caption](TObject*) { ran.push_back(caption); };
        (parent ? parent : menu->Items())->Add(item);
        return item;
    }
    // What the window resource of the program's menus sets after construction.
    void ProgramLook() {
        // A zero bar width removes the strip down the left edge; the drawing tests then expect
        // white where the bar would be.
        menu->SetBarWidth(0);
        menu->SetColor(clWhite);
        menu->SetFontColor(clBlack);
        menu->SetSelectedColor(0xA04A44);
        menu->SetSelectedBorderColor(0xA04A44);
        menu->SetSelectedFontColor(clWhite);
        menu->SetUseSystemFont(true);
    }
    // Posts WM_USER to the hidden window. The menu's own message loop picks it up once Popup has
    // entered that loop, which lets a step run before Popup returns.
    void During(std::function<void()> inside) {
        inside_ = std::move(inside);
        PostMessage(driver_, WM_USER, 0, 0);
    }
    // The 40 ms delay lets the menu loop handle and repaint the input a step just gave before the
    // next step samples the window.
    void Later(std::function<void()> f) {
        later_ = std::move(f);
        SetTimer(driver_, 2, 40);
    }
    // Opens the menu, runs steps inside its loop, one after another once the input given by
    // the step before has been handled; the menu is ended after the last.
    void Run(std::vector<std::function<void(HWND popup)>> steps) {
        // next captures steps and itself by reference. Every call of next happens while Run is
        // still on the stack, inside Popup or Pump.
        std::function<void(std::size_t)> next = [&, this](std::size_t i) {
            HWND popup = ActiveMenuWindow();
            // The chain stops when every step has run or the menu has already closed itself after
            // a click or Escape. EndMenu is sent only while a popup exists, so an empty step list
            // just opens and closes the menu.
            if (i == steps.size() || !popup) {
                if (popup) EndMenu();
                return;
            }
            // Flushing pending paints makes a step sample what the menu currently shows rather
            // than a surface that is not yet repainted.
            PaintPendingWindows();
            steps[i](popup);
            // Each step after the first runs from the timer, one 40 ms tick after the step before
            // it.
            Later([&next, i] { next(i + 1); });
        };
        During([&] { next(0); });
        // Popup enters the modal loop; the WM_USER posted just above starts step 0 inside it.
        menu->Popup(120, 110);
        // Handles messages still queued when Popup returns, before the test body checks its
        // results.
        Pump();
    }
    // Coordinates are relative to the popup window, as the tests' pixel samples are, so a row
    // found at kBorder plus an offset is hovered at those same numbers.
    static void Hover(HWND popup, int x, int y) { InputMouseMove(popup, x, y); }

    TdvxPopupMenu* menu = nullptr;
    std::vector<std::string> ran;

private:
    HWND driver_ = nullptr;
    std::function<void()> inside_;
    std::function<void()> later_;
};

// Covers the DeepBlue defaults, the refused owner-draw switch, resource values overriding the
// style, the per-style height rules and the fallback when the file theme is deleted.
TEST_F(SkinMenu, StyleSetsHeightsBarAndColoursAndResourceValuesOverrideIt) {
    // A new menu takes its owner's style: DeepBlue without a form frame.
    EXPECT_EQ(menu->GetUIStyle(), DeepBlue);
    EXPECT_TRUE(menu->OwnerDraw());
    EXPECT_EQ(menu->BarWidth(), 26);
    EXPECT_EQ(menu->MenuItemHeight(), 21);
    EXPECT_EQ(menu->SeparatorHeight(), 5);
    EXPECT_EQ(menu->SeparatorColor(), TColor(0x848284));
    EXPECT_EQ(menu->SelectedColor(), GetInsideThemeColor(DeepBlue, DVX_THEME_MENU_SELECTED_COLOR));
    EXPECT_EQ(menu->BarColor(), GetInsideThemeColor(DeepBlue, DVX_THEME_MENU_BAR_COLOR));
    // The setter has no effect: the menu stays owner-drawn.
    menu->SetOwnerDraw(false);
    EXPECT_TRUE(menu->OwnerDraw());
    ProgramLook();
    EXPECT_EQ(menu->BarWidth(), 0);
    EXPECT_EQ(menu->SelectedColor(), TColor(0xA04A44));
    // MacOS: its own heights and a black separator; the height setters are refused there.
    menu->SetUIStyle(MacOS);
    EXPECT_EQ(menu->MenuItemHeight(), 20);
    EXPECT_EQ(menu->SeparatorHeight(), 12);
    EXPECT_EQ(menu->SeparatorColor(), clBlack);
    menu->SetHeight(30);
    menu->SetSeparatorHeight(9);
    EXPECT_EQ(menu->MenuItemHeight(), 20);
    EXPECT_EQ(menu->SeparatorHeight(), 12);
    // Unlike MacOS, Protein accepts both height setters.
    menu->SetUIStyle(Protein);
    menu->SetHeight(30);
    menu->SetSeparatorHeight(9);
    EXPECT_EQ(menu->MenuItemHeight(), 30);
    EXPECT_EQ(menu->SeparatorHeight(), 9);
    // Removing the file theme falls back to DeepBlue.
    auto* theme = new TdvxFileTheme(form);
    menu->SetUIStyle(FromThemeFile);
    menu->SetFileTheme(theme);
    // Deleting the theme clears the menu's reference to it, and the style falls back to DeepBlue
    // instead of staying FromThemeFile.
    delete theme;
    EXPECT_EQ(menu->GetFileTheme(), nullptr);
    EXPECT_EQ(menu->GetUIStyle(), DeepBlue);
}

// A separator measures 5 high whatever the font. An item is at least 21 high and as wide as
// caption text plus shortcut text plus bar plus 40; with bar 26 that is both text widths plus 66.
TEST_F(SkinMenu, MeasuresSeparatorsItemsAndTallFonts) {
    TMenuItem* line = Add("-");
    TMenuItem* open = Add("&Open");
    open->SetShortCut(ShortCut('O', ssCtrl));
    TBitmap b;
    b.SetSize(10, 10);
    TCanvas* canvas = b.Canvas();
    canvas->Font()->SetName("DejaVu Sans");
    canvas->Font()->SetHeight(-11);
    struct Case {
        const char* what;
        TMenuItem* item;
        int fontHeight;
        int barWidth;
    } cases[] = {{"separator", line, -11, 26}, {"item", open, -11, 26}, {"item, no bar", open, -11, 0}, {"tall font", open, -40, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        canvas->Font()->SetHeight(c.fontHeight);
        menu->SetBarWidth(c.barWidth);
        int w = 0, h = 0;
        c.item->OnMeasureItem(c.item, canvas, w, h);
        if (c.item == line) {
            EXPECT_EQ(h, 5);
        } else {
            // The expected size is measured on the raw caption, ampersand included, so the item
            // must measure that same string.
            EXPECT_EQ(h, std::max(21, canvas->TextHeight("&Open")));
            EXPECT_EQ(w, canvas->TextWidth("&Open") + canvas->TextWidth("Ctrl+O") + c.barWidth + 40);
        }
    }
    canvas->Font()->SetHeight(-40);
    int w = 0, h = 0;
    open->OnMeasureItem(open, canvas, w, h);
    EXPECT_GT(h, 21) << "a caption taller than MenuItemHeight measures at its text height";
}

TEST_F(SkinMenu, TheProgramsMenuHighlightsInItsBlueAndDrawsSeparatorDisabledAndCheckedItems) {
    ProgramLook();
    Add("&Open");
    Add("-");
    Add("&Save")->SetEnabled(false);
    Add("E&xit")->SetChecked(true);
    // Rows: 21, 5, 21, 21 inside the frame.
    const int open = kBorder, line = open + 21, save = line + 5, exitTop = save + 21;
    struct Seen {
        COLORREF fill = 0, frame = 0, otherFill = 0, barPlace = 0, line = 0, beforeLine = 0, disabledFill = 0;
        bool whiteText = false, greyText = false, mark = false;
        int width = 0;
    } seen;
    // Step one hovers Open. Step two samples the menu, then hovers the disabled Save. Step three
    // checks that Save did not take the highlight.
    Run({[&](HWND popup) { Hover(popup, 60, open + 10); },
         [&](HWND popup) {
             RECT wr;
             GetWindowRect(popup, &wr);
             seen.width = wr.right - wr.left;
             // right is the inner edge of the right frame; the fill is sampled 4 pixels left of
             // it, clear of caption and shortcut text.
             int right = seen.width - kBorder;
             seen.fill = GetWindowSurfacePixel(popup, right - 4, open + 3);
             // Sampling at x = kBorder checks that the highlight, drawn in the same blue, reaches
             // the left edge of the row.
             seen.frame = GetWindowSurfacePixel(popup, kBorder, open + 10);
             // Any pure white pixel in the hot row's caption area shows the caption was drawn in
             // SelectedFontColor.
             for (int x = kBorder + 4; x < kBorder + 40; ++x)
                 for (int y = open + 4; y < open + 17; ++y)
                     if (GetWindowSurfacePixel(popup, x, y) == RGB(255, 255, 255)) seen.whiteText = true;
             seen.otherFill = GetWindowSurfacePixel(popup, right - 4, exitTop + 10);
             seen.barPlace = GetWindowSurfacePixel(popup, kBorder + 1, exitTop + 1);
             // The separator is expected 2 rows below its top and 4 pixels in; the pixel just
             // before it, at kBorder + 3, must still be white background.
             seen.line = GetWindowSurfacePixel(popup, kBorder + 4, line + 2);
             seen.beforeLine = GetWindowSurfacePixel(popup, kBorder + 3, line + 2);
             // Black pixels in the 16x16 square at Left + 4 of the checked Exit row show the check
             // mark.
             for (int x = kBorder + 4; x < kBorder + 20; ++x)
                 for (int y = exitTop + 3; y < exitTop + 19; ++y)
                     if (GetWindowSurfacePixel(popup, x, y) == RGB(0, 0, 0)) seen.mark = true;
             test::Shot(popup, "skinmenu_program.png");
             Hover(popup, 60, save + 10);
         },
         [&](HWND popup) {
             // Same spot as the fill sample, but on the hovered, disabled Save row.
             seen.disabledFill = GetWindowSurfacePixel(popup, seen.width - kBorder - 4, save + 3);
             for (int x = kBorder + 4; x < kBorder + 40; ++x)
                 for (int y = save + 4; y < save + 17; ++y)
                     if (GetWindowSurfacePixel(popup, x, y) == RGB(128, 128, 128)) seen.greyText = true;
             test::Shot(popup, "skinmenu_disabled_hot.png");
         }});
    EXPECT_EQ(Hex(seen.fill), Hex(kProgramBlue)) << "the item under the mouse";
    EXPECT_EQ(Hex(seen.frame), Hex(kProgramBlue));
    EXPECT_TRUE(seen.whiteText);
    EXPECT_EQ(Hex(seen.otherFill), Hex(RGB(255, 255, 255)));
    EXPECT_EQ(Hex(seen.barPlace), Hex(RGB(255, 255, 255))) << "no bar";
    EXPECT_EQ(Hex(seen.line), Hex(RGB(0x84, 0x82, 0x84))) << "the separator 2 below its top, 4 after the bar";
    EXPECT_EQ(Hex(seen.beforeLine), Hex(RGB(255, 255, 255)));
    EXPECT_TRUE(seen.mark) << "the check mark at Left + 4";
    EXPECT_EQ(Hex(seen.disabledFill), Hex(RGB(255, 255, 255))) << "a disabled item is never highlighted";
    EXPECT_TRUE(seen.greyText);
    // No click was given, so no OnClick ran.
    EXPECT_TRUE(ran.empty());
}

// The program's menus (the job list's, the help button's): no bar down the left edge, the
// items white from their left edge, the caption 4 pixels in, the highlight in the program's
// blue, whatever the owner's style.
TEST_F(SkinMenu, TheProgramsMenusDrawNoBar) {
    // The pointer type accepts a TSkinPopupMenu, so it derives from TdvxPopupMenu; its bar width
    // is 0 without calling ProgramLook.
    delete menu;
    menu = new TSkinPopupMenu(form);
    EXPECT_EQ(menu->BarWidth(), 0);
    Add("CheckAll");
    Add("-");
    Add("Properties");
    Add("About");
    const int first = kBorder, separator = first + 21, properties = separator + 5, about = properties + 21;
    int notWhite = 0, darkNearLeft = 0;
    COLORREF hot = 0;
    Run({[&](HWND popup) { Hover(popup, 60, about + 10); },
         [&](HWND popup) {
             // The strip a bar would cover, in the rows of the items not under the pointer.
             for (int y : {first + 1, first + 19, separator + 1, properties + 1, properties + 19})
                 for (int x = kBorder; x < kBorder + 26; ++x) {
                     const COLORREF c = GetWindowSurfacePixel(popup, x, y);
                     notWhite += c != RGB(255, 255, 255);
                 }
             // The caption starts 4 pixels after the edge, where a bar would have been.
             for (int y = properties + 4; y < properties + 17; ++y)
                 for (int x = kBorder + 4; x < kBorder + 12; ++x) {
                     const COLORREF c = GetWindowSurfacePixel(popup, x, y);
                     // A pixel counts as caption ink only when all three channels are below 96, so
                     // light anti-aliased edges do not count.
                     darkNearLeft += GetRValue(c) < 96 && GetGValue(c) < 96 && GetBValue(c) < 96;
                 }
             // kBorder + 2 lies in the strip a bar would cover, so blue there means the highlight
             // starts at the window's left edge.
             hot = GetWindowSurfacePixel(popup, kBorder + 2, about + 10);
             test::Shot(popup, "skinmenu_program_nobar.png");
         }});
    EXPECT_EQ(notWhite, 0) << "no bar";
    EXPECT_GT(darkNearLeft, 0) << "the caption starts at the left";
    EXPECT_EQ(Hex(hot), Hex(kProgramBlue)) << "the highlight reaches the left edge";
}

// With DeepBlue's 26-pixel bar, the check is still drawn at Left + 4, inside the bar, and no black
// reaches the 4 columns just past the bar.
TEST_F(SkinMenu, TheCheckMarkLiesAtLeftPlusFourEvenOnABar) {
    Add("E&xit")->SetChecked(true);
    ASSERT_EQ(menu->BarWidth(), 26);
    COLORREF bar = 0;
    int black = 0, blackPastBar = 0;
    Run({[&](HWND popup) {
        // This pixel sits near the corner of the only row, away from the check, so it reads the
        // bar colour.
        bar = GetWindowSurfacePixel(popup, kBorder + 1, kBorder + 1);
        for (int y = kBorder + 3; y < kBorder + 19; ++y) {
            for (int x = kBorder + 4; x < kBorder + 20; ++x) black += GetWindowSurfacePixel(popup, x, y) == RGB(0, 0, 0);
            for (int x = kBorder + 26; x < kBorder + 30; ++x) blackPastBar += GetWindowSurfacePixel(popup, x, y) == RGB(0, 0, 0);
        }
        test::Shot(popup, "skinmenu_deepblue_checked.png");
    }});
    EXPECT_EQ(Hex(bar), Hex(ColorToRGB(GetInsideThemeColor(DeepBlue, DVX_THEME_MENU_BAR_COLOR))));
    EXPECT_GT(black, 5);
    EXPECT_EQ(blackPastBar, 0);
}

// Negative offsets are resolved against the window size: x = -2 on a 150-pixel-wide window samples
// column 148, inside the outermost shaded column.
TEST_F(SkinMenu, AFlatMenuFramesItsWholeWindowAndKeepsTheFrameAfterRepaints) {
    menu->SetFlatMenu(true);
    Add("&Open");
    Add("&Close");
    const COLORREF shade = ColorToRGB(GetInsideThemeColor(DeepBlue, DVX_THEME_FORM_COLOR));
    struct Edge {
        const char* what;
        int x, y;  // negative: from the right or bottom edge
        COLORREF expected;
    } edges[] = {
        {"top shade", 8, 0, shade},           {"left frame", 0, 8, RGB(0, 0, 0)},
        {"inner white", 1, 8, RGB(255, 255, 255)}, {"right shade", -1, 8, shade},
        {"right frame", -2, 8, RGB(0, 0, 0)}, {"bottom shade", 8, -1, shade},
        {"bottom frame", 8, -2, RGB(0, 0, 0)},
    };
    auto check = [&](HWND popup, const char* when) {
        RECT wr;
        GetWindowRect(popup, &wr);
        int w = wr.right - wr.left, h = wr.bottom - wr.top;
        for (const auto& e : edges) {
            int x = e.x < 0 ? w + e.x : e.x, y = e.y < 0 ? h + e.y : e.y;
            EXPECT_EQ(Hex(GetWindowSurfacePixel(popup, x, y)), Hex(e.expected)) << when << ": " << e.what;
        }
    };
    Run({[&](HWND popup) {
             check(popup, "first showing");
             // Hovering repaints the first row, so the second check catches a frame that is drawn
             // only on the first full paint.
             Hover(popup, 60, kBorder + 10);
         },
         [&](HWND popup) {
             check(popup, "after the hover repaint");
             test::Shot(popup, "skinmenu_flat.png");
         }});
}

// Under MacOS each row is a slice of a style picture: MACOS_MENU_SELECT for a selected enabled
// item and MACOS_MENU_BAR otherwise. Only the top 20 rows are used for items and 12 for
// separators.
TEST_F(SkinMenu, MacOSItemsAndSeparatorsAreTheirPicturesCutToTwentyAndTwelveRows) {
    menu->SetUIStyle(MacOS);
    TMenuItem* item = Add("A");
    TMenuItem* off = Add("B");
    off->SetEnabled(false);
    TMenuItem* line = Add("-");
    // Called before LoadFromResourceName so the named style pictures can be found.
    EnsureStyleResources();
    TBitmap bar, select;
    bar.LoadFromResourceName(HInstance, "MACOS_MENU_BAR");
    select.LoadFromResourceName(HInstance, "MACOS_MENU_SELECT");
    // Both pictures need at least the 20 rows compared below.
    ASSERT_GE(bar.Height(), 20);
    ASSERT_GE(select.Height(), 20);
    struct Case {
        const char* what;
        TMenuItem* item;
        bool selected;
        TBitmap* picture;
        int rows;
    } cases[] = {
        {"item", item, false, &bar, 20},          {"selected item", item, true, &select, 20},
        {"disabled under the mouse", off, true, &bar, 20}, {"separator", line, false, &bar, 12},
        {"separator under the mouse", line, true, &bar, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TBitmap b;
        b.SetPixelFormat(pf24bit);
        b.SetSize(120, c.rows);
        // Drawing into a rect exactly as tall as the case's rows shows whether the item cuts the
        // picture at that height.
        c.item->OnDrawItem(c.item, b.Canvas(), TRect(0, 0, 120, c.rows), c.selected);
        // Clear of the caption: row by row the picture, the rows below the cut left out.
        for (int y = 0; y < c.rows; ++y)
            EXPECT_EQ(Hex(ColorToRGB(b.Canvas()->Pixels(110, y))), Hex(ColorToRGB(c.picture->Canvas()->Pixels(10, y))))
                << "row " << y;
    }
}

TEST_F(SkinMenu, AClickRunsItsItemItemsAddedLaterAreSkinnedAndEscapeCloses) {
    ProgramLook();
    Add("&Open");
    Add("&Close");
    // Added after the menu was set up, also under a sub-item built beforehand.
    TMenuItem* late = Add("&Late");
    EXPECT_TRUE(late->OnDrawItem != nullptr);
    auto* sub = new TMenuItem(form);
    sub->SetCaption("Sub");
    auto* inner = new TMenuItem(form);
    inner->SetCaption("Inner");
    sub->Add(inner);
    menu->Items()->Add(sub);
    // The child is hooked too, although it was added to sub before sub joined the menu.
    EXPECT_TRUE(inner->OnDrawItem != nullptr && inner->OnMeasureItem != nullptr);
    COLORREF lateFill = 0;
    // Late is the third row, 42 (21 + 21) below the frame, and Close is the second, at kBorder +
    // 21; each is touched 10 pixels into the row.
    Run({[&](HWND popup) { Hover(popup, 60, kBorder + 42 + 10); },
         [&](HWND popup) {
             lateFill = GetWindowSurfacePixel(popup, 50, kBorder + 42 + 3);
             InputMouseButton(popup, 60, kBorder + 21 + 10, MouseButton::Left, true);
             // The release completes the click. The menu then closes itself, so Run's next call
             // finds no popup and stops.
             InputMouseButton(popup, 60, kBorder + 21 + 10, MouseButton::Left, false);
         }});
    EXPECT_EQ(Hex(lateFill), Hex(kProgramBlue));
    // Only Close ran; hovering Late ran nothing.
    EXPECT_EQ(ran, std::vector<std::string>{"&Close"});
    // Escape: the menu goes, nothing runs.
    ran.clear();
    bool shown = false;
    Run({[&](HWND) {
        shown = true;
        InputKey(VK_ESCAPE, true);
        InputKey(VK_ESCAPE, false);
    }});
    EXPECT_TRUE(shown);
    EXPECT_TRUE(ran.empty());
    // After Escape, both the menu window and the mouse capture are gone.
    EXPECT_EQ(ActiveMenuWindow(), nullptr);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(SkinMenu, EmptyMenusAmpersandsAndLongCaptionsDoNotHurt) {
    bool opened = false;
    // With no items yet, opening and closing must still work.
    Run({[&](HWND) { opened = true; }});
    Add("&&Fish && Chips &");
    Add(std::string(3000, 'W'));
    Add("-")->SetChecked(true);
    Run({[&](HWND popup) { test::Shot(popup, "skinmenu_odd.png"); }});
    EXPECT_TRUE(ran.empty());
    (void)opened;
}

// ---------------------------------------------------------------- main menu

class RecordingFrame : public IdvxMenuFrame {
public:
    // Each notification is logged by name so the test can check which calls came and in what
    // order.
    void UpdateMenu() override { calls.push_back("UpdateMenu"); }
    void UpdateTopMenu() override { calls.push_back("UpdateTopMenu"); }
    void RepaintMenuBar() override { calls.push_back("RepaintMenuBar"); }
    std::vector<std::string> calls;
};

TEST_F(SkinMenu, MainMenuLeavesTheNativeBarEmptyAndTellsItsFrame) {
    auto* plain = new TMainMenu(form);
    form->SetMenu(plain);
    auto* main = new TdvxMainMenu(form);
    // Creating the skinned main menu leaves form->Menu() empty, even though a plain TMainMenu was
    // set just before.
    EXPECT_EQ(form->Menu(), nullptr);
    EXPECT_TRUE(main->OwnerDraw());
    // Images: none shows while the check-mark list is installed.
    EXPECT_EQ(main->Images(), nullptr);
    main->SetImages(nullptr);
    // Through the TMenu pointer, Images yields the check-mark list that the skinned menu's own
    // Images reports as none.
    EXPECT_EQ(static_cast<TMenu*>(main)->Images(), main->CheckImages());
    TCustomImageList user(16, 16);
    main->SetImages(&user);
    EXPECT_EQ(main->Images(), &user);
    main->SetImages(nullptr);
    // MacOS: the item height can still change, the separator height cannot.
    main->SetUIStyle(MacOS);
    main->SetHeight(33);
    main->SetSeparatorHeight(9);
    EXPECT_EQ(main->MenuItemHeight(), 33);
    EXPECT_EQ(main->SeparatorHeight(), 12);
    // Without a skinned frame a caption change goes nowhere; with one the frame hears of it.
    auto* file = new TMenuItem(form);
    file->SetCaption("&File");
    main->Items()->Add(file);
    // This rename happens before any frame is set, so nothing records it.
    file->SetCaption("&Datei");
    RecordingFrame frame;
    main->SetSkinnedForm(&frame);
    file->SetCaption("&Fichier");
    main->SetUseSystemFont(false);
    main->Loaded();
    // The list holds exactly these three calls in this order, and none comes from the earlier
    // rename.
    EXPECT_EQ(frame.calls, (std::vector<std::string>{"UpdateTopMenu", "RepaintMenuBar", "UpdateMenu"}));
    EXPECT_TRUE(file->OnDrawItem != nullptr);
    // The frame is a local, so the menu's reference to it is cleared before the frame goes out of
    // scope.
    main->SetSkinnedForm(nullptr);
}

TEST_F(SkinMenu, MainMenuDrawsItsOwnCheckMarkForCheckedItemsWithoutAPicture) {
    auto* main = new TdvxMainMenu(form);
    main->SetUIStyle(DeepBlue);
    auto* item = new TMenuItem(form);
    item->SetCaption("Loop");
    item->SetChecked(true);
    main->Items()->Add(item);
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(120, 21);
    // Drawn unselected into a 120x21 bitmap, the 16x16 square at Left + 4, starting 3 rows down,
    // must hold black check pixels.
    item->OnDrawItem(item, b.Canvas(), TRect(0, 0, 120, 21), false);
    int black = 0;
    for (int y = 3; y < 19; ++y)
        for (int x = 4; x < 20; ++x) black += ColorToRGB(b.Canvas()->Pixels(x, y)) == RGB(0, 0, 0);
    EXPECT_GT(black, 5);
    // With a picture of its own: the black frame and SelectedColor fill behind it.
    TCustomImageList user(16, 16);
    TBitmap pic;
    pic.SetPixelFormat(pf24bit);
    pic.SetSize(16, 16);
    pic.Canvas()->Brush()->SetColor(clLime);
    pic.Canvas()->FillRect(TRect(0, 0, 16, 16));
    user.Add(&pic, nullptr);
    main->SetImages(&user);
    item->SetImageIndex(0);
    // With an image set, the picture replaces the check: a black frame at x = 2, SelectedColor
    // fill at x = 3, and the lime picture itself at (10, 10).
    item->OnDrawItem(item, b.Canvas(), TRect(0, 0, 120, 21), false);
    EXPECT_EQ(Hex(ColorToRGB(b.Canvas()->Pixels(4 - 2, 1))), Hex(RGB(0, 0, 0)));
    EXPECT_EQ(Hex(ColorToRGB(b.Canvas()->Pixels(4 - 1, 2))), Hex(ColorToRGB(main->SelectedColor())));
    EXPECT_EQ(Hex(ColorToRGB(b.Canvas()->Pixels(10, 10))), Hex(RGB(0, 255, 0)));
    // Resetting Images keeps the menu from holding the local image list after the test ends.
    main->SetImages(nullptr);
}

}  // namespace
