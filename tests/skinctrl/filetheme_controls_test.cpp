// Controls drawn from a skin file: the pictures, colours and flags come from the loaded
// file theme, and a theme that did not load leaves the controls on DeepBlue.
#include <gtest/gtest.h>

#include <string>

#include "../platform/windows/windows_test_support.h"
#include "platform/controls/forms.h"
#include "platform/windows/input.h"
#include "skinctrl/dvxbutton.h"
#include "skinctrl/dvxcheckbox.h"
#include "skinctrl/dvxfiletheme.h"
#include "skinctrl/dvxpublic.h"
#include "skinctrl/dvxscrollbar.h"
#include "skinctrl/dvxtoolbar.h"
#include "theme_support.h"

using namespace platform;
using namespace skinctrl;

namespace {

// RGB puts red in the low byte, so kRed is the integer 255. That is why the skin's font colour
// record of 255 reads back as COLORREF(255). Pure primaries also make a pixel read from the
// surface equal a frame's colour exactly.
constexpr COLORREF kRed = RGB(255, 0, 0), kLime = RGB(0, 255, 0), kBlue = RGB(0, 0, 255);

// Each test gets a borderless white form at 100,100, sized 300 x 200, and a file theme created
// with that form as owner. Controls made with Place draw from that theme.
class FileThemedControls : public skintest::SkinFixture {
protected:
    void SetUp() override {
        SkinFixture::SetUp();
        // The headless backend is chosen before the form is created, so the form's window and
        // surface belong to it.
        test::UseHeadlessBackend();
        form = new TForm(nullptr);
        form->SetBorderStyle(bsNone);
        form->SetBounds(100, 100, 300, 200);
        // White differs from every skin colour, so a pixel still showing the form tells that a
        // picture was not drawn there.
        form->SetColor(clWhite);
        form->AfterConstruction();
        theme = new TdvxFileTheme(form);
    }
    void TearDown() override {
        // The theme and the placed controls were created with the form as owner. Messages left
        // over from the deletion are handled before the base fixture tears down.
        delete form;
        Application->ProcessMessages();
        SkinFixture::TearDown();
    }
    // A horizontal strip of solid frames, `width` pixels each (stacked downwards with "-append").
    std::string Strip(const std::string& name, std::initializer_list<const char*> colours, int width, int height,
                      const char* append = "+append") {
        // For example, colours red, lime and blue at width 30 and height 21 give "convert -size
        // 30x21 xc:red xc:lime xc:blue +append". That makes a 90 x 21 strip; "-append" stacks the
        // frames into a 30 x 21 column instead.
        std::string args;
        for (const char* c : colours) args += " xc:" + std::string(c);
        std::string file = Path(name + ".bmp").string();
        // EXPECT rather than ASSERT: a failed run is reported, but the path is still returned.
        EXPECT_TRUE(skintest::Run("convert -size " + std::to_string(width) + "x" + std::to_string(height) + args +
                                  " " + append + " BMP3:" + skintest::Q(file)));
        return file;
    }
    // Loads a skin of the given records (JSON, each followed by a comma).
    void LoadRecords(const std::string& records) {
        // Each record ends with a comma, so the closing {"name":"E"} record is what keeps the list
        // valid JSON.
        skintest::MakeSk2(Path("skin.sk2"), R"({"records":[)" + records + R"({"name":"E"}]})");
        skintest::MakeVxk(Path("skin.vxk"), Path("skin.sk2"));
        theme->SetThemeFile(Path("skin.vxk").string());
        // ASSERT inside a helper returns only from the helper, so a test that calls it goes on
        // after a failed load.
        ASSERT_TRUE(theme->CanUse());
    }
    // Record type 0 holds a picture file and type 1 an integer (see Colour below). Both end with
    // the comma LoadRecords needs.
    static std::string Picture(const char* name, const std::string& file) {
        return R"({"name":")" + std::string(name) + R"(","type":0,"value":{"file":")" + file + R"("}},)";
    }
    static std::string Colour(const char* name, COLORREF c) {
        return R"({"name":")" + std::string(name) + R"(","type":1,"value":{"int":)" + std::to_string(c) + "}},";
    }
    // Loads a skin of the button strip (red, lime, blue), a six-frame check box strip, the
    // button font colour and the button transparency flag.
    void LoadSkin() {
        // A 90 x 21 strip of three 30-pixel frames.
        std::string button = Strip("button", {"red", "lime", "blue"}, 30, 21);
        // A 78 x 13 strip of six 13-pixel frames.
        std::string box = Strip("box", {"red", "yellow", "lime", "blue", "magenta", "cyan"}, 13, 13);
        // The type 2 record carries a single byte, here 0 for the button transparency flag.
        skintest::MakeSk2(Path("skin.sk2"),
                          R"({"records":[{"name":"SKIN2_BUTTON","type":0,"value":{"file":")" + button +
                              R"("}},{"name":"SKIN2_CHECKBOX","type":0,"value":{"file":")" + box +
                              R"("}},{"name":"SKIN2_BUTTONFONTCOLOR","type":1,"value":{"int":255}},)"
                              R"({"name":"SKIN2_BUTTONTRANS","type":2,"value":{"byte":0}},{"name":"E"}]})");
        skintest::MakeVxk(Path("skin.vxk"), Path("skin.sk2"));
        theme->SetThemeFile(Path("skin.vxk").string());
        ASSERT_TRUE(theme->CanUse());
    }
    template <class T>
    T* Place(int x, int y, int w, int h) {
        auto* c = new T(form);
        c->SetParent(form);
        c->SetBounds(x, y, w, h);
        // The style is switched to the file theme before the theme is given.
        c->SetUIStyle(FromThemeFile);
        c->SetFileTheme(theme);
        return c;
    }
    void Pump() { Application->ProcessMessages(); }
    // Reads in form window coordinates; with no border these equal the coordinates given to Place.
    COLORREF At(int x, int y) { return GetWindowSurfacePixel(form->Handle(), x, y); }
    void Mouse(int x, int y, bool* down = nullptr) {
        InputMouseMove(form->Handle(), x, y);
        // Without down only the move is sent; with it, the left button goes to *down at the same
        // point.
        if (down) InputMouseButton(form->Handle(), x, y, MouseButton::Left, *down);
        Pump();
    }

    TForm* form = nullptr;
    TdvxFileTheme* theme = nullptr;
};

TEST_F(FileThemedControls, ButtonShowsTheSkinsStripFramesAndFontColour) {
    LoadSkin();
    auto* b = Place<TdvxButton>(10, 10, 90, 21);
    b->SetAutoSize2(true);
    // AutoSize2 overrides the 90 from Place with one frame of the strip: 90 / 3 = 30.
    EXPECT_EQ(b->Width(), 30) << "a third of the skin's strip";
    EXPECT_EQ(b->Height(), 21);
    form->Show();
    Pump();
    // Form point (25,20) is (15,10) inside the button at (10,10), well within its 30 x 21.
    EXPECT_EQ(At(25, 20), kRed) << "normal";
    Mouse(25, 20);
    EXPECT_EQ(At(25, 20), kLime) << "under the mouse";
    bool down = true;
    Mouse(25, 20, &down);
    EXPECT_EQ(At(25, 20), kBlue) << "pressed";
    down = false;
    Mouse(25, 20, &down);
    EXPECT_EQ(ColorToRGB(b->Font()->Color()), COLORREF(255)) << "the skin's button font colour";
    SaveWindowImage(form->Handle(), "filetheme_button.png");
}

TEST_F(FileThemedControls, CheckBoxPicksFramesOneThreeFourSixOfTheSkinsStrip) {
    LoadSkin();
    auto* c = Place<TdvxCheckBox>(10, 10, 93, 17);
    c->SetCaption("Box");
    form->Show();
    Pump();
    // The 13-pixel box is centred vertically. With a client height of 17, the box top is 10 + (17
    // - 13) / 2 = 12.
    int by = 10 + (c->ClientHeight() - 13) / 2;
    struct Case {
        bool checked, enabled;
        COLORREF colour;  // frames 1, 3, 4 and 6 of red, yellow, lime, blue, magenta, cyan
    } cases[] = {{true, true, kRed}, {false, true, kLime}, {true, false, kBlue}, {false, false, RGB(0, 255, 255)}};
    for (const Case& k : cases) {
        c->SetChecked(k.checked);
        c->SetEnabled(k.enabled);
        Pump();
        // The box starts one pixel inside the control, at x 11, so 11 + 6 and by + 6 hit the
        // middle of its 13 x 13.
        EXPECT_EQ(At(11 + 6, by + 6), k.colour) << "checked " << k.checked << " enabled " << k.enabled;
    }
}

TEST_F(FileThemedControls, ToolBarFillsItselfWithTheSkinsGradient) {
    LoadRecords(Colour("SKIN2_TOOLBARSTARTCOLOR", kRed) + Colour("SKIN2_TOOLBARENDCOLOR", kBlue));
    auto* bar = Place<TdvxToolBar>(0, 0, 300, 30);
    // Alignment is turned off and the bounds are set again, so the bar keeps 30 rows; the ASSERT
    // below confirms this.
    bar->SetAlign(alNone);
    bar->SetBounds(0, 0, 300, 30);
    form->Show();
    Pump();
    ASSERT_EQ(bar->Height(), 30);
    EXPECT_EQ(At(200, 0), kRed);
    EXPECT_EQ(At(200, 29), kBlue);
    COLORREF middle = At(200, 15);
    // Halfway down, the colour is neither end but a mix, with both red and blue above 100.
    EXPECT_NE(middle, kRed);
    EXPECT_GT(GetBValue(middle), 100);
    EXPECT_GT(GetRValue(middle), 100);
    SaveWindowImage(form->Handle(), "filetheme_toolbar.png");
}

// Thumb pieces red, lime and blue of 14 x 10 (as a vertical bar shows them), a 60-pixel thumb:
// the lime grip keeps its 10 pixels in the middle, the caps stretch up to it. Arrow pictures
// of one colour show whole.
TEST_F(FileThemedControls, ScrollBarThumbKeepsTheGripAndArrowsStayOpaque) {
    // The thumb pieces stacked with "-append" give one 14 x 30 picture. The arrow strips repeat
    // one colour in all three frames, so whichever frame is drawn is all yellow or all cyan.
    LoadRecords(Picture("SKIN2_SCROLLBAR", Strip("thumb", {"red", "lime", "blue"}, 14, 10, "-append")) +
                Picture("SKIN2_SCROLLBARUPBUTTON", Strip("up", {"yellow", "yellow", "yellow"}, 14, 14)) +
                Picture("SKIN2_SCROLLBARDOWNBUTTON", Strip("down", {"cyan", "cyan", "cyan"}, 14, 14)));
    struct Case {
        TdvxProgressBarOrientation orientation;
        int w, h;
    } cases[] = {{dvxVertical, 14, 200}, {dvxHorizontal, 200, 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation == dvxVertical ? "vertical" : "horizontal");
        auto* bar = Place<TdvxScrollBar>(10, 10, c.w, c.h);
        bar->SetOrientation(c.orientation);
        bar->SetBounds(10, 10, c.w, c.h);
        // The line button size is the thumb's length along the bar.
        bar->SetLineButton(60);
        ASSERT_EQ(bar->LineButton(), 60);
        TBitmap* thumb = bar->Track()->Slider()->Picture()->Bitmap();
        const bool vertical = c.orientation == dvxVertical;
        ASSERT_EQ(vertical ? thumb->Height() : thumb->Width(), 60);
        ASSERT_EQ(vertical ? thumb->Width() : thumb->Height(), 14);
        for (int along = 0; along < 60; ++along) {
            // Of 60 pixels, the 10-pixel grip sits at 25..34. The caps fill the rest: (60 - 10) /
            // 2 = 25 rows of red before it, and blue from 35 to 59.
            COLORREF want = along < 25 ? kRed : along < 35 ? kLime : kBlue;
            // Both outer columns across the thumb are checked.
            for (int across : {0, 13}) {
                COLORREF got = ColorToRGB(vertical ? thumb->Canvas()->Pixels(across, along)
                                                   : thumb->Canvas()->Pixels(along, across));
                ASSERT_EQ(got, want) << "at " << along << " across " << across;
            }
        }
        form->Show();
        Pump();
        TdvxImageButton* dec = bar->DecButton();
        TdvxImageButton* inc = bar->IncButton();
        // Three pixels inside the button's top-left corner, moved by the bar's place at (10,10).
        // Yellow there means the picture covers the white form.
        EXPECT_EQ(At(10 + dec->Left() + 3, 10 + dec->Top() + 3), RGB(255, 255, 0)) << "the picture, not the form";
        EXPECT_EQ(At(10 + inc->Left() + 3, 10 + inc->Top() + 3), RGB(0, 255, 255));
        SaveWindowImage(form->Handle(), vertical ? "filetheme_vscrollbar.png" : "filetheme_hscrollbar.png");
        // Each case's bar is deleted before the next one is placed.
        delete bar;
    }
}

TEST_F(FileThemedControls, AThemeThatDidNotLoadLeavesDeepBlue) {
    skintest::MakeSk2(Path("bad.sk2"), R"({"records":[{"name":"SKIN2_BUTTON","type":0,"value":{"raw":"424d0000"}},{"name":"E"}]})");
    skintest::MakeVxk(Path("bad.vxk"), Path("bad.sk2"));
    theme->SetThemeFile(Path("bad.vxk").string());  // its one picture is not a bitmap
    // A theme that did not load reports that it cannot be used.
    ASSERT_FALSE(theme->CanUse());
    Place<TdvxButton>(10, 10, 74, 21);
    form->Show();
    Pump();
    TBitmap deepBlue;
    GetInsideThemeBitmap(DeepBlue, DVX_THEME_BUTTON_IMAGE, &deepBlue, 3, 1);
    // (37,10) is the middle of the 74 x 21 button. The pixel there must match the built-in
    // DeepBlue button picture at the same point.
    EXPECT_EQ(At(10 + 37, 10 + 10), ColorToRGB(deepBlue.Canvas()->Pixels(37, 10)));
    EXPECT_NE(At(10 + 37, 10 + 10), kRed);
}

}  // namespace
