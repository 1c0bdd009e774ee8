// The skinned combo box: what it paints over the platform box in each look and state, the
// frame of the dropped list, and when its change event runs.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "edits_support.h"
#include "platform/graphics/resources.h"
#include "platform/controls/dialogs.h"
#include "skinctrl/dvxcolorbox.h"
#include "skinctrl/dvxcombobox.h"
#include "skinctrl/dvxfiletheme.h"

using namespace platform;
using namespace skinctrl;
using namespace skintest;

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0), kWhite = RGB(255, 255, 255), kButton = RGB(232, 232, 232),
                   kGrey = RGB(128, 128, 128);

class SkinCombo : public SkinForm {
protected:
    // Combo places a 140 by 24 box at (20, 20) in the form, so the box's middle is at (90, 32),
    // the point the tests click to drop the list. It sets the box style before the look and fills
    // in four items. The returned box has its window and first paint done, because Pump runs
    // before it returns.
    TdvxComboBox* Combo(TdvxUIStyle style, TComboBoxStyle kind = csDropDownList) {
        auto* c = Place<TdvxComboBox>(20, 20, 140, 24);
        c->SetStyle(kind);
        c->SetUIStyle(style);
        for (const char* s : {"Apple", "Banana", "Cherry", "Damson"}) c->Items()->Add(s);
        // The handler logs "change" followed by the item index, for example "change 2". A sender
        // other than this box adds a "? " prefix, so a wrong sender makes the logged event list
        // fail to match.
        c->OnChange = [this, c](TObject* sender) { Log(std::string(sender == c ? "" : "? ") + "change " + std::to_string(c->ItemIndex())); };
        Pump();
        return c;
    }
    // The button rectangle in window coordinates (the client starts 2 pixels in).
    static TRect ButtonInWindow(TdvxComboBox* c) {
        // GetComboBoxInfo reports rcButton in client coordinates. The pixels are read in window
        // coordinates, so the rectangle is shifted by the 2-pixel client inset on both axes.
        COMBOBOXINFO info;
        EXPECT_TRUE(GetComboBoxInfo(c->Handle(), &info));
        TRect b(info.rcButton);
        OffsetRect(&b, 2, 2);
        return b;
    }
    // The arrow's origin in window coordinates.
    static TPoint Arrow(TdvxComboBox* c) {
        COMBOBOXINFO info;
        GetComboBoxInfo(c->Handle(), &info);
        TRect b(info.rcButton);
        // The arrow is 7 pixels wide, so its left end is the button's centre column minus 3, plus
        // the 2-pixel inset. The row is half the button's height plus 2 and does not add the
        // button's top. For example, a button from x 118 to 136 that is 20 high gives (9 + 118 - 3
        // + 2, 10 + 2) = (126, 12).
        return TPoint((b.right - b.left) / 2 + b.left - 3 + 2, (b.bottom - b.top) / 2 + 2);
    }
};

TEST_F(SkinCombo, DeepBlueDrawsFrameButtonSeparatorAndArrow) {
    auto* c = Combo(DeepBlue);
    HWND h = c->Handle();
    TRect b = ButtonInWindow(c);
    TPoint a = Arrow(c);
    Shot(h, "combo_deepblue");
    // Each entry pairs a window-coordinate pixel with the colour it must have. The text goes into
    // the failure message.
    struct Pixel {
        const char* what;
        int x, y;
        COLORREF want;
    } pixels[] = {
        {"outer line, top left", 0, 0, kBlack},
        {"outer line, bottom right", c->Width() - 1, c->Height() - 1, kBlack},
        {"inner line in the box colour", 1, 1, ColorToRGB(c->Color())},
        {"inner line at the bottom", 30, c->Height() - 2, ColorToRGB(c->Color())},
        {"button face", b.left + 2, b.top + 2, kButton},
        {"button face, lower right", b.right - 2, b.bottom - 2, kButton},
        {"separator at the button's left edge", b.left, b.top + 5, kBlack},
        {"arrow, left end of the top row", a.x, a.y, kBlack},
        {"arrow, right end of the top row", a.x + 6, a.y, kBlack},
        {"arrow tip", a.x + 3, a.y + 3, kBlack},
        {"left of the arrow", a.x - 1, a.y, kButton},
        {"right of the arrow", a.x + 7, a.y, kButton},
        {"below the tip", a.x + 3, a.y + 4, kButton},
    };
    // Both sides go through Hex, so a mismatch prints readable colour values instead of raw
    // integers.
    for (const auto& p : pixels) EXPECT_EQ(Hex(Px(h, p.x, p.y)), Hex(p.want)) << p.what;
    // A filled triangle: each of its rows black from end to end, 7, 5, 3 and 1 wide.
    for (int row = 0; row < 4; ++row)
        for (int x = a.x + row; x <= a.x + 6 - row; ++x)
            EXPECT_EQ(Hex(Px(h, x, a.y + row)), Hex(kBlack)) << "arrow row " << row << ", pixel " << x - a.x;
}

// Only Pump runs after each SetEnabled call. So both the disabled paint and the enabled paint must
// happen from the state change alone, without an explicit repaint.
TEST_F(SkinCombo, DisabledArrowIsEmbossedAndEnablingRepaintsAtOnce) {
    auto* c = Combo(DeepBlue);
    HWND h = c->Handle();
    TPoint a = Arrow(c);
    c->SetEnabled(false);
    Pump();
    Shot(h, "combo_disabled");
    EXPECT_EQ(Hex(Px(h, a.x, a.y)), Hex(kGrey));
    EXPECT_EQ(Hex(Px(h, a.x + 3, a.y + 3)), Hex(kGrey));
    // The white shadow is the grey triangle shifted one pixel right and one down. Its top row
    // therefore ends at a.x + 7 on row a.y + 1, and its tip sits at (a.x + 4, a.y + 4).
    EXPECT_EQ(Hex(Px(h, a.x + 7, a.y + 1)), Hex(kWhite)) << "shadow's right end";
    EXPECT_EQ(Hex(Px(h, a.x + 4, a.y + 4)), Hex(kWhite)) << "shadow's tip";
    c->SetEnabled(true);
    Pump();
    // After re-enabling, the pixel that held the shadow's tip shows the button face again. So the
    // shadow is gone and not merely painted over.
    EXPECT_EQ(Hex(Px(h, a.x, a.y)), Hex(kBlack));
    EXPECT_EQ(Hex(Px(h, a.x + 4, a.y + 4)), Hex(kButton));
}

TEST_F(SkinCombo, PictureLooksStretchTheirButtonAndOnlyMacOSAddsTheArrow) {
    for (TdvxUIStyle style : {MacOS, WinXP}) {
        SCOPED_TRACE(style == MacOS ? "MacOS" : "WinXP");
        auto* c = Combo(style);
        HWND h = c->Handle();
        TRect b = ButtonInWindow(c);
        TPoint a = Arrow(c);
        Shot(h, style == MacOS ? "combo_macos" : "combo_winxp");
        // The expected button: the picture stretched to the button's size.
        EnsureStyleResources();
        TBitmap picture, want;
        picture.LoadFromResourceName(HInstance, style == MacOS ? "MACOS_COMBOBOX_BUTTON" : "WINXP_COMBOBOX_BUTTON");
        want.SetPixelFormat(pf24bit);
        want.SetSize(b.Width(), b.Height());
        // StretchDraw into a 24-bit bitmap the size of the button reproduces the scaling the
        // control is expected to do. The four sample points stay off the outer rows and columns.
        want.Canvas()->StretchDraw(TRect(0, 0, b.Width(), b.Height()), &picture);
        for (TPoint p : {TPoint(1, 1), TPoint(b.Width() / 2, 2), TPoint(2, b.Height() - 3), TPoint(b.Width() - 2, b.Height() / 2)})
            EXPECT_EQ(Hex(Px(h, b.left + p.x, b.top + p.y)), Hex(ColorToRGB(want.Canvas()->Pixels(p.x, p.y))))
                << p.x << "," << p.y;
        // The arrow tip's position is also checked in the WinXP look. There the pixel must match
        // the stretched picture at that spot, translated into button coordinates, which shows that
        // no arrow is drawn over it.
        COLORREF tip = Px(h, a.x + 3, a.y + 3);
        if (style == MacOS)
            EXPECT_EQ(Hex(tip), Hex(kBlack));
        else
            EXPECT_EQ(Hex(tip), Hex(ColorToRGB(want.Canvas()->Pixels(a.x + 3 - b.left, a.y + 3 - b.top))));
        // Both keep the frame.
        EXPECT_EQ(Hex(Px(h, 0, 0)), Hex(ColorToRGB(c->BorderColor())));
        // Deleting the box before the next iteration keeps the second style's box from sitting on
        // top of the first at the same place.
        delete c;
    }
}

TEST_F(SkinCombo, SimpleStyleGetsNoFrameOrButton) {
    auto* c = Combo(DeepBlue, csSimple);
    // The box is made 80 high so the always-open list of a simple box has room. The two probes
    // then land where a frame and a button face would be in the other styles.
    c->SetHeight(80);
    Pump();
    HWND h = c->Handle();
    EXPECT_NE(Hex(Px(h, 0, 0)), Hex(kBlack));
    EXPECT_NE(Hex(Px(h, c->Width() - 8, 8)), Hex(kButton));
}

TEST_F(SkinCombo, TheDroppedListHasAOnePixelFrameInBorderColor) {
    auto* c = Combo(DeepBlue);
    c->SetBorderColor(RGB(200, 0, 0));
    Pump();
    // A click on the middle of the closed box drops its list. The ASSERT stops the test if it did
    // not, because every later probe reads the list window.
    Click(20 + 70, 20 + 12);
    ASSERT_TRUE(c->DroppedDown());
    HWND list = c->ListControl()->Handle();
    RECT wr;
    GetWindowRect(list, &wr);
    int w = wr.right - wr.left, hgt = wr.bottom - wr.top;
    Shot(list, "combo_dropped_list");
    // One sample lies on each of the list's four edges: top left, right middle, bottom middle and
    // bottom left. So every side of the one-pixel frame must carry the border colour.
    for (TPoint p : {TPoint(0, 0), TPoint(w - 1, hgt / 2), TPoint(w / 2, hgt - 1), TPoint(0, hgt - 1)})
        EXPECT_EQ(Hex(Px(list, p.x, p.y)), Hex(RGB(200, 0, 0))) << p.x << "," << p.y;
    // The box's own frame took the new colour too.
    EXPECT_EQ(Hex(Px(c->Handle(), 0, 0)), Hex(RGB(200, 0, 0)));
    Key(VK_ESCAPE);
    EXPECT_FALSE(c->DroppedDown());
}

TEST_F(SkinCombo, ChangeRunsOncePerUserPickAndNeverForCode) {
    auto* c = Combo(DeepBlue);
    // Code: items and index set by the program.
    c->SetItemIndex(2);
    c->Items()->Add("Elder");
    // After four items plus "Elder", index 4 is "Elder", so this removes the item that was just
    // added.
    c->Items()->Delete(4);
    c->SetItemIndex(-1);
    c->SetItemIndex(0);
    Pump();
    EXPECT_TRUE(events.empty());
    // Mouse: drop the list, click the third row.
    Click(20 + 70, 20 + 12);
    ASSERT_TRUE(c->DroppedDown());
    RECT wr;
    GetWindowRect(c->ListControl()->Handle(), &wr);
    RECT fr;
    GetWindowRect(Top(), &fr);
    // The row position is the list's top relative to the form window, plus 1 for the list frame,
    // plus two full rows, plus half a row. That is the middle of the third row, index 2. For
    // example, with a list top 45 pixels below the form and 15-pixel rows, this gives 45 + 1 + 30
    // + 7 = 83.
    int rowY = wr.top - fr.top + 1 + c->ItemHeight() * 2 + c->ItemHeight() / 2;
    Click(wr.left - fr.left + 20, rowY);
    EXPECT_FALSE(c->DroppedDown());
    EXPECT_EQ(c->ItemIndex(), 2);
    // Picking the same entry again changes nothing.
    Click(20 + 70, 20 + 12);
    Click(wr.left - fr.left + 20, rowY);
    // Keys on the closed box, then down the open list and Enter.
    Key(VK_DOWN);
    InputKey(VK_MENU, true);
    Key(VK_DOWN);
    InputKey(VK_MENU, false);
    Pump();
    ASSERT_TRUE(c->DroppedDown());
    Key(VK_UP);
    Key(VK_UP);
    Key(VK_RETURN);
    // Escape on an open list keeps the old entry.
    Click(20 + 70, 20 + 12);
    Key(VK_DOWN);
    Key(VK_ESCAPE);
    EXPECT_EQ(events, (std::vector<std::string>{"change 2", "change 3", "change 1"}));
    EXPECT_EQ(c->ItemIndex(), 1);
}

TEST_F(SkinCombo, StyleChangeResetsArrowAndRemovingTheThemeFallsBackToDeepBlue) {
    auto* c = Combo(Protein);
    // A custom arrow colour set under one look must not survive a look change. MacOS brings back a
    // black arrow and its own border colour.
    c->SetArrowColor(RGB(0, 0, 255));
    c->SetUIStyle(MacOS);
    EXPECT_EQ(c->ArrowColor(), clBlack);
    EXPECT_EQ(c->BorderColor(), GetInsideThemeColor(MacOS, DVX_THEME_CONTROL_BORDER_COLOR));
    // The theme is owned by the form but freed at once after being assigned. The box must then
    // drop its pointer to it, go back to DeepBlue and take DeepBlue's form colour for its button.
    auto* theme = new TdvxFileTheme(form);
    c->SetUIStyle(FromThemeFile);
    c->SetFileTheme(theme);
    delete theme;
    EXPECT_EQ(c->GetFileTheme(), nullptr);
    EXPECT_EQ(c->GetUIStyle(), DeepBlue);
    EXPECT_EQ(c->ButtonColor(), GetInsideThemeColor(DeepBlue, DVX_THEME_FORM_COLOR));
    EXPECT_EQ(ColorToRGB(c->ButtonColor()), kButton);
}

// ---------------------------------------------------------------- colour box

class SkinColorBox : public SkinCombo {
protected:
    void TearDown() override {
        // DialogHandler is shared beyond this fixture. Clearing it before the base tear-down keeps
        // an answer set in one test from answering dialogs in a later one.
        DialogHandler = nullptr;
        SkinCombo::TearDown();
    }
    // With no argument, Box places a 160 by 22 colour box with the standard, extended and system
    // groups. OnSelect is cleared so every pick reports through OnChange, which logs just
    // "change".
    TdvxColorBox* Box(TColorBoxStyles style = {cbStandardColors, cbExtendedColors, cbSystemColors}) {
        auto* c = Place<TdvxColorBox>(20, 20, 160, 22);
        c->SetStyle(style);
        c->OnChange = [this](TObject*) { Log("change"); };
        c->OnSelect = nullptr;
        Pump();
        return c;
    }
    // Answers the colour dialog: OK with color, or Cancel.
    void AnswerDialog(bool ok, TColor color) {
        // The handler logs the colour the dialog opened with in hex, and the first line of its
        // custom colour list. COLORREF keeps blue in its high byte, so RGB(0x12, 0x34, 0x56)
        // prints as 563412. It sets the colour only when answering OK and returns ok as the
        // dialog's result.
        DialogHandler = [this, ok, color](TCommonDialog& d) {
            auto& dialog = dynamic_cast<TColorDialog&>(d);
            Log("dialog " + Hex(COLORREF(dialog.Color())) + " " + dialog.CustomColors()->Get(0));
            if (ok) dialog.SetColor(color);
            return ok;
        };
    }
};

TEST_F(SkinColorBox, DefaultListHoldsFiftyColoursInTheTablesOrder) {
    auto* c = Box();
    ASSERT_EQ(c->Items()->Count(), 50);
    EXPECT_EQ(c->GetColorName(0), "clBlack");
    EXPECT_EQ(c->GetColorName(15), "clWhite");
    EXPECT_EQ(c->GetColorName(16), "clMoneyGreen");
    EXPECT_EQ(c->GetColorName(49), "clWindowText");
    EXPECT_EQ(c->GetColor(12), clBlue);
    EXPECT_EQ(c->Items()->IndexOf("Custom..."), -1);
    // The default list has 50 entries, each 15 pixels high. The swatch test below relies on that
    // height for its row arithmetic.
    EXPECT_EQ(c->ItemHeight(), 15);
    // Pretty names, the two special values and the custom entry.
    c->SetStyle({cbStandardColors, cbExtendedColors, cbIncludeNone, cbIncludeDefault, cbCustomColor, cbPrettyNames});
    EXPECT_EQ(c->Items()->Count(), 1 + 20 + 0);
    c->SetStyle({cbStandardColors, cbExtendedColors, cbSystemColors, cbIncludeNone, cbIncludeDefault, cbCustomColor, cbPrettyNames});
    // The 50 colours plus None, Default and the custom entry give 53. With the custom entry first,
    // every pretty name moves down one place, so Money Green is at 17 rather than 16.
    EXPECT_EQ(c->Items()->Count(), 53);
    EXPECT_EQ(c->GetColorName(0), "Custom...");
    EXPECT_EQ(c->GetColorName(17), "Money Green");
    EXPECT_NE(c->Items()->IndexOf("3 D Dk Shadow"), -1);
    EXPECT_NE(c->Items()->IndexOf("None"), -1);
    EXPECT_TRUE(c->Enabled());
    // A style with no colour group leaves nothing to pick, and the box becomes disabled.
    c->SetStyle({cbIncludeNone, cbPrettyNames});
    EXPECT_FALSE(c->Enabled());
    // Neither restyling nor the list rebuilds it causes may fire OnChange.
    EXPECT_TRUE(events.empty());
}

TEST_F(SkinColorBox, SelectedBeforeAndAfterTheWindowAndTheCustomEntry) {
    auto* c = new TdvxColorBox(form);
    // Before a window exists, the selection is only stored, as HandleAllocated confirms. It is
    // applied to an item once HandleNeeded builds the list.
    c->SetSelected(clBlue);
    EXPECT_EQ(c->GetSelected(), clBlue);
    EXPECT_FALSE(c->HandleAllocated());
    c->SetParent(form);
    c->HandleNeeded();
    EXPECT_EQ(c->Items()->Count(), 50);
    EXPECT_EQ(c->GetColorName(c->ItemIndex()), "clBlue");
    // clBlue as a TColor is 0x00FF0000, because the low byte holds red and the third byte holds
    // blue.
    EXPECT_EQ(c->GetSelected(), TColor(0x00FF0000));
    // A colour no entry has.
    c->SetSelected(TColor(RGB(1, 2, 3)));
    // A colour that no entry holds clears the item index to -1. GetSelected then returns
    // kNoColorSelected rather than the colour that was asked for.
    EXPECT_EQ(c->ItemIndex(), -1);
    EXPECT_EQ(c->GetSelected(), kNoColorSelected);
    // With the custom entry it goes there; kNoColorSelected clears the selection.
    c->SetStyle({cbStandardColors, cbCustomColor});
    c->SetSelected(TColor(RGB(1, 2, 3)));
    // With cbCustomColor the custom entry sits at index 0. An unmatched colour is stored in it and
    // selected.
    EXPECT_EQ(c->ItemIndex(), 0);
    EXPECT_EQ(c->GetSelected(), TColor(RGB(1, 2, 3)));
    c->SetSelected(kNoColorSelected);
    EXPECT_EQ(c->ItemIndex(), -1);
    // Clearing the selection leaves the custom entry's stored colour untouched.
    EXPECT_EQ(c->GetColor(0), TColor(RGB(1, 2, 3)));
    EXPECT_TRUE(events.empty());
}

TEST_F(SkinColorBox, SwatchFramesFollowTheColourAndTheSelection) {
    auto* c = Box();
    // A drop-down count of 20 shows rows 0 to 19 at once, so row 15 is visible without scrolling.
    c->SetDropDownCount(20);
    c->SetSelected(clNavy);
    Click(20 + 80, 20 + 11);
    ASSERT_TRUE(c->DroppedDown());
    HWND list = c->ListControl()->Handle();
    Shot(list, "colorbox_list");
    // Row i starts at 15 i in the list window; the swatch's frame at (1, row + 1), its inside
    // at (5, row + 7).
    auto frame = [&](int row) { return Px(list, 1, 15 * row + 1); };
    auto inside = [&](int row) { return Px(list, 5, 15 * row + 7); };
    // A white swatch gets a black frame so it shows on a white row. A dark swatch on an unselected
    // row is framed in its own colour. On the selected row, the row of clNavy, the frame turns
    // white.
    EXPECT_EQ(Hex(frame(15)), Hex(kBlack)) << "white swatch: black frame";
    EXPECT_EQ(Hex(inside(15)), Hex(kWhite));
    EXPECT_EQ(Hex(frame(1)), Hex(RGB(128, 0, 0))) << "dark swatch, not selected: its own colour";
    EXPECT_EQ(Hex(frame(4)), Hex(kWhite)) << "dark swatch on the selected row";
    EXPECT_EQ(Hex(inside(4)), Hex(RGB(0, 0, 128)));
    Key(VK_ESCAPE);
    EXPECT_TRUE(events.empty());
}

TEST_F(SkinColorBox, ChoosingCustomAfterTheListClosedAsksTheDialog) {
    auto* c = Box({cbStandardColors, cbCustomColor});
    c->SetSelected(TColor(RGB(0x12, 0x34, 0x56)));
    // Second in the list, so the dropped list starts at the custom entry.
    c->SetSelected(clBlack);
    int rowY = 0;
    auto pickCustom = [&] {
        Click(20 + 80, 20 + 11);
        RECT wr, fr;
        GetWindowRect(c->ListControl()->Handle(), &wr);
        GetWindowRect(Top(), &fr);
        // The row position is the list's top relative to the form, plus 1 for the frame, plus 7.
        // That is the middle of the first 15-pixel row, the custom entry.
        rowY = wr.top - fr.top + 1 + 7;
        Click(wr.left - fr.left + 40, rowY);
    };
    // Cancel: no change, no select, the entry keeps its colour.
    AnswerDialog(false, clNone);
    c->OnSelect = nullptr;
    pickCustom();
    // After Cancel the log holds only the dialog line. It shows the dialog opened with the entry's
    // colour and the same colour as the first custom colour.
    EXPECT_EQ(events, std::vector<std::string>{"dialog 563412 ColorA=00563412"});
    EXPECT_EQ(c->GetColor(0), TColor(RGB(0x12, 0x34, 0x56)));
    // OK: the entry takes the dialog's colour and the change runs once.
    events.clear();
    c->SetSelected(clBlack);
    AnswerDialog(true, TColor(RGB(9, 8, 7)));
    pickCustom();
    // The dialog still opens with the old custom colour. On OK exactly one "change" follows, and
    // the selection becomes RGB(9, 8, 7).
    EXPECT_EQ(events, (std::vector<std::string>{"dialog 563412 ColorA=00563412", "change"}));
    EXPECT_EQ(c->GetSelected(), TColor(RGB(9, 8, 7)));
    // With OnSelect assigned it runs instead of OnChange.
    events.clear();
    c->SetSelected(clBlack);
    c->OnSelect = [this](TObject*) { Log("select"); };
    pickCustom();
    // The custom entry now holds RGB(9, 8, 7), so the dialog opens with 070809. With OnSelect
    // assigned, "select" is logged instead of "change".
    EXPECT_EQ(events, (std::vector<std::string>{"dialog 070809 ColorA=00070809", "select"}));
    // Keys on the closed box: a pick goes straight to the event; Return on the custom entry
    // asks the dialog.
    events.clear();
    c->OnSelect = nullptr;
    c->SetSelected(clBlack);
    c->SetFocus();
    // Up moves the closed box from clBlack at index 1 to the custom entry at index 0. That logs
    // "change" at once and opens no dialog.
    Key(VK_UP);
    EXPECT_EQ(c->ItemIndex(), 0);
    // Return is injected as key down, character and key up, so the character path sees '\r'. Only
    // that Return opens the dialog, which AnswerDialog still answers with OK and RGB(9, 8, 7).
    InputKey(VK_RETURN, true);
    InputChar('\r');
    InputKey(VK_RETURN, false);
    Pump();
    EXPECT_EQ(events, (std::vector<std::string>{"change", "dialog 070809 ColorA=00070809"}));
}

// ---------------------------------------------------------------- drive and filter twins

TEST_F(SkinCombo, MountPointsSkipPseudoFileSystemsAndDecodeEscapes) {
    namespace fs = std::filesystem;
    // The process id in the temporary file name keeps tests run in parallel from sharing the same
    // mount file.
    fs::path mounts = fs::temp_directory_path() / ("skin_mounts_" + std::to_string(::getpid()));
    // The expected result keeps only /, /media/My Disk and /tmp. The \040 escape is decoded to a
    // space. The line without fields, the relative mount point, the repeated root and the line of
    // 100000 characters leave nothing else in the list.
    std::ofstream(mounts) << "sysfs /sys sysfs rw 0 0\n"
                             "proc /proc proc rw 0 0\n"
                             "/dev/sda1 / ext4 rw 0 0\n"
                             "tmpfs /run tmpfs rw 0 0\n"
                             "devpts /dev/pts devpts rw 0 0\n"
                             "/dev/sdb1 /media/My\\040Disk vfat rw 0 0\n"
                             "tmpfs /tmp tmpfs rw 0 0\n"
                             "cgroup2 /sys/fs/cgroup cgroup2 rw 0 0\n"
                             "broken-line\n"
                             "/dev/sdc1 relative ext4 rw 0 0\n"
                             "/dev/sda1 / ext4 rw 0 0\n"
                          << std::string(100000, 'x') << " /huge ext4";
    EXPECT_EQ(MountPoints(mounts.string()), (std::vector<std::string>{"/", "/media/My Disk", "/tmp"}));
    // A mount file that cannot be opened still yields the root, so the drive box is never empty.
    EXPECT_EQ(MountPoints((mounts / "missing").string()), std::vector<std::string>{"/"});
    TDriveComboBox drives(nullptr, mounts.string());
    drives.SetDrive("/media/My Disk/films/a.vob");
    // SetDrive maps a path to the mount point that contains it: a file under /media/My Disk yields
    // that mount, and a path under no other mount yields /.
    EXPECT_EQ(drives.Drive(), "/media/My Disk");
    drives.SetDrive("/home/someone");
    EXPECT_EQ(drives.Drive(), "/");
    std::error_code ec;
    // The error_code overload keeps clean-up from throwing if the file is already gone.
    fs::remove(mounts, ec);
}

TEST_F(SkinCombo, DriveAndFilterTwinsPaintLikeTheComboBox) {
    auto* drive = Place<TdvxDriveComboBox>(20, 20, 140, 24);
    auto* filter = Place<TdvxFilterComboBox>(20, 60, 140, 24);
    // The filter string alternates descriptions and masks separated by '|'. Mask returns the mask
    // of the entry shown, which here is the first one, *.vob;*.mpg.
    filter->SetFilter("Video (*.vob;*.mpg)|*.vob;*.mpg|All files|*.*");
    Pump();
    EXPECT_EQ(drive->ItemHeight(), 15);
    EXPECT_GE(drive->Items()->Count(), 1);
    EXPECT_EQ(filter->Mask(), "*.vob;*.mpg");
    for (TWinControl* c : {static_cast<TWinControl*>(drive), static_cast<TWinControl*>(filter)}) {
        HWND h = c->Handle();
        COMBOBOXINFO info;
        ASSERT_TRUE(GetComboBoxInfo(h, &info));
        EXPECT_EQ(Hex(Px(h, 0, 0)), Hex(kBlack));
        // The button face probe is rcButton plus the 2-pixel client inset plus 2 more pixels
        // inside the button, so it misses the separator and the button's edge.
        EXPECT_EQ(Hex(Px(h, info.rcButton.left + 2 + 2, info.rcButton.top + 2 + 2)), Hex(kButton));
    }
    // The list is dropped and closed through the combo box messages themselves rather than a
    // click. CB_GETDROPPEDSTATE confirms that the drive box passes them on.
    drive->Perform(CB_SHOWDROPDOWN, 1, 0);
    Pump();
    EXPECT_TRUE(drive->Perform(CB_GETDROPPEDSTATE, 0, 0));
    drive->Perform(CB_SHOWDROPDOWN, 0, 0);
    Shot(Top(), "drive_filter_twins");
}

}  // namespace
