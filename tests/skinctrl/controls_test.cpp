// The skinned controls on a headless form: decisive pixels per state, input injected through
// the input queue on a virtual clock, and the event logs the program relies on.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <set>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "../platform/windows/windows_test_support.h"
#include "platform/controls/forms.h"
#include "platform/controls/stdctrls.h"
#include "platform/core/clock.h"
#include "platform/core/exceptions.h"
#include "platform/core/messages.h"
#include "platform/core/shell.h"
#include "platform/core/sysutils.h"
#include "platform/windows/backend.h"
#include "platform/windows/input.h"
#include "platform/windows/window.h"
#include "skinctrl/dvxbutton.h"
#include "skinctrl/dvxcheckbox.h"
#include "skinctrl/dvxgroupbox.h"
#include "skinctrl/dvxpanel.h"
#include "skinctrl/dvxprogressbar.h"
#include "skinctrl/dvxpublic.h"
#include "skinctrl/dvxscrollbar.h"
#include "skinctrl/dvxtrackbar.h"
#include "skinctrl/dvxurllabel.h"

using namespace platform;
using namespace skinctrl;

namespace {

// The solid colours used for the state pictures. Each differs in every state, so one pixel tells
// which picture is shown.
constexpr COLORREF kRed = RGB(200, 0, 0), kGreen = RGB(0, 200, 0), kBlue = RGB(0, 0, 200), kGrey = RGB(90, 90, 90);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// Near compares two colours channel by channel within a tolerance. It is used where text rendering
// or anti-aliasing gives slightly varying ink.
bool Near(COLORREF a, COLORREF b, int tolerance) {
    return std::abs(int(GetRValue(a)) - GetRValue(b)) <= tolerance && std::abs(int(GetGValue(a)) - GetGValue(b)) <= tolerance &&
           std::abs(int(GetBValue(a)) - GetBValue(b)) <= tolerance;
}

// Flat fills a 24-bit bitmap of the given size with one colour and assigns it as the picture's
// graphic. One sampled pixel then identifies the picture.
void Flat(TPicture* picture, int w, int h, COLORREF color) {
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(w, h);
    b.Canvas()->Brush()->SetColor(TColor(color));
    b.Canvas()->FillRect(TRect(0, 0, w, h));
    picture->SetGraphic(&b);
}

// FramePixel reads one pixel of frame number `frame` from a strip of `count` frames that the style
// stores for `entry`. It gives the expected colour for a drawn state.
COLORREF FramePixel(TdvxUIStyle style, int entry, int count, int frame, int x, int y) {
    TBitmap b;
    GetInsideThemeBitmap(style, entry, &b, count, frame);
    return ColorToRGB(b.Canvas()->Pixels(x, y));
}

// Recorder stands in as the process launcher. It records each argument vector and reports success
// without starting anything.
class Recorder : public TProcessLauncher {
public:
    explicit Recorder(std::vector<std::vector<std::string>>* log) : log_(log) {}
    bool Launch(const std::vector<std::string>& argv, std::string&) override {
        log_->push_back(argv);
        return true;
    }

private:
    std::vector<std::vector<std::string>>* log_;
};

class SkinControls : public ::testing::Test {
protected:
    void SetUp() override {
        // The headless backend must be active before the first window is created, so it is chosen
        // before the form is built.
        test::UseHeadlessBackend();
        form = new TForm(nullptr);
        form->SetBorderStyle(bsNone);
        // A borderless form makes window-surface coordinates equal to the coordinates controls are
        // placed at. So At(x, y) reads the point a control placed at (x, y) starts at.
        form->SetBounds(100, 100, 460, 300);
        form->SetColor(clWhite);
        form->AfterConstruction();
    }
    void TearDown() override {
        delete form;
        // Pump after deleting the form lets the messages the destruction posted run before the
        // next test starts.
        Pump();
    }
    void Pump() { Application->ProcessMessages(); }
    HWND Top() { return form->Handle(); }
    // At reads from the form window's surface, so a sample shows what is actually composited,
    // including child controls.
    COLORREF At(int x, int y) { return GetWindowSurfacePixel(Top(), x, y); }
    void Move(int x, int y) {
        InputMouseMove(Top(), x, y);
        Pump();
    }
    // The pointer is moved to the point before the button changes. Controls therefore see the
    // hover before the press, as they would with a real mouse.
    void Button(int x, int y, bool down) {
        InputMouseMove(Top(), x, y);
        InputMouseButton(Top(), x, y, MouseButton::Left, down);
        Pump();
    }
    void Click(int x, int y) {
        Button(x, y, true);
        Button(x, y, false);
    }
    void Key(WORD vk, bool down) {
        InputKey(vk, down);
        Pump();
    }
    // Tick advances the virtual clock, then pumps, so any timer that came due runs before the test
    // checks the result.
    void Tick(std::uint64_t ms) {
        clock.Advance(ms);
        Pump();
    }
    void Shot(const char* name) { SaveWindowImage(Top(), std::string(name) + ".png"); }
    template <class T>
    T* Place(int x, int y, int w, int h) {
        auto* c = new T(form);
        c->SetParent(form);
        c->SetBounds(x, y, w, h);
        return c;
    }
    void Log(const std::string& s) { events.push_back(s); }

    TVirtualClock clock;
    // TScopedClock installs the virtual clock for the life of the fixture. It is declared after
    // `clock`, so it is built after the clock and destroyed before it.
    TScopedClock scoped{clock};
    TForm* form = nullptr;
    std::vector<std::string> events;
};

// ---------------------------------------------------------------- image button

TdvxImageButton* FourPictures(TdvxImageButton* b) {
    // FourPictures gives each state its own 30 by 20 solid colour: red normal, green under the
    // mouse, blue pressed and grey disabled.
    Flat(b->PicNormal(), 30, 20, kRed);
    Flat(b->PicMouseOn(), 30, 20, kGreen);
    Flat(b->PicMouseDown(), 30, 20, kBlue);
    Flat(b->PicDisabled(), 30, 20, kGrey);
    return b;
}

TEST_F(SkinControls, ImageButtonShowsEachStatesPictureAndClicksOnlyInside) {
    auto* b = FourPictures(Place<TdvxImageButton>(10, 10, 30, 20));
    b->OnMouseDown = [&](TObject* s, TMouseButton, TShiftState, int x, int y) {
        // The press at form point (20, 20) must arrive as (10, 10), in the button's own
        // coordinates. A sender other than the button marks the entry with " ?".
        Log("down " + std::to_string(x) + "," + std::to_string(y) + (s == b ? "" : " ?"));
    };
    b->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int, int) { Log("up"); };
    b->OnClick = [&](TObject* s) { Log(s == b ? "click" : "click ?"); };
    form->Show();
    Pump();
    EXPECT_EQ(b->GetUIStyle(), FromThemeFile);
    EXPECT_EQ(At(20, 20), kRed) << "normal";
    Move(20, 20);
    EXPECT_EQ(At(20, 20), kGreen) << "mouse over";
    Button(20, 20, true);
    EXPECT_EQ(At(20, 20), kBlue) << "pressed";
    Shot("imagebutton_pressed");
    Button(20, 20, false);
    // The click must be logged between the mouse-down and the mouse-up events.
    EXPECT_EQ(events, (std::vector<std::string>{"down 10,10", "click", "up"}));

    events.clear();
    Button(20, 20, true);
    Move(100, 100);  // out while pressed: normal again, and no click on release
    EXPECT_EQ(At(20, 20), kRed);
    Button(100, 100, false);
    // After the button was left while pressed, the release must give "up" but no click.
    EXPECT_EQ(events, (std::vector<std::string>{"down 10,10", "up"}));

    b->SetEnabled(false);
    Pump();
    EXPECT_EQ(At(20, 20), kGrey) << "disabled";
}

// A click that opens a dialog leaves the pointer over the button, under the dialog's
// window or beside it: once the dialog took over, the button shows its normal picture, and
// no look under the mouse comes back while the dialog runs.
TEST_F(SkinControls, AClickThatOpensADialogEndsTheLookUnderTheMouse) {
    auto* b = FourPictures(Place<TdvxImageButton>(10, 10, 30, 20));
    auto dialog = std::make_unique<TForm>(nullptr);
    dialog->SetBorderStyle(bsNone);
    dialog->SetBounds(400, 400, 80, 60);  // away from the pointer
    dialog->AfterConstruction();
    struct Seen {
        bool over = true;
        COLORREF shown = 0;
    } during, afterMove;
    // Runs inside the dialog's loop, after what the click posted before opening it.
    HWND probe = AllocateHWnd([&](HWND, UINT msg, WPARAM step, LPARAM) -> LRESULT {
        if (msg != WM_USER) return 0;
        // Pending paints are flushed first, so the sampled pixel shows the state the button is in
        // rather than a stale frame.
        PaintPendingWindows();
        Seen& seen = step == 0 ? during : afterMove;
        seen.over = b->IsMouseOver();
        seen.shown = At(20, 20);
        if (step == 0) {
            // The pointer moves on the button while the dialog runs.
            InputMouseMove(Top(), 22, 22);
            PostMessage(probe, WM_USER, 1, 0);
        } else {
            dialog->SetModalResult(mrOk);
        }
        return 0;
    });
    b->OnClick = [&](TObject*) {
        // The message is posted before ShowModal, so it waits in the queue until the dialog's own
        // loop takes it.
        PostMessage(probe, WM_USER, 0, 0);
        dialog->ShowModal();
    };
    form->Show();
    Pump();
    Move(20, 20);
    ASSERT_EQ(At(20, 20), kGreen) << "mouse over";
    Click(20, 20);
    EXPECT_FALSE(during.over);
    EXPECT_EQ(during.shown, kRed) << "normal once the dialog took over";
    EXPECT_FALSE(afterMove.over);
    EXPECT_EQ(afterMove.shown, kRed);
    // The window takes the mouse again once the dialog went.
    Move(100, 100);
    Move(20, 20);
    EXPECT_EQ(At(20, 20), kGreen);
    DeallocateHWnd(probe);
}

TEST_F(SkinControls, ImageButtonLoadsItsPicturesUnderTheMouseWhenTheyFirstShow) {
    auto* b = Place<TdvxImageButton>(10, 10, 30, 20);
    Flat(b->PicNormal(), 30, 20, kRed);
    // Two loads wait (a skin, then another): they run in that order, once, when first needed.
    b->LoadStatePicturesLater([&](TPicture* on, TPicture* down) {
        Log("first");
        Flat(on, 30, 20, kBlue);
        Flat(down, 30, 20, kBlue);
    });
    b->LoadStatePicturesLater([&](TPicture* on, TPicture*) {
        Log("second");
        Flat(on, 30, 20, kGreen);
    });
    form->Show();
    Pump();
    EXPECT_EQ(At(20, 20), kRed) << "normal";
    // Neither waiting load may run just because the button was shown with its normal picture.
    EXPECT_TRUE(events.empty()) << "loaded before the mouse came";
    Move(20, 20);
    EXPECT_EQ(At(20, 20), kGreen) << "mouse over: the second load's picture";
    Button(20, 20, true);
    // The second load set only the mouse-on picture, so the pressed picture is still the blue one
    // from the first load.
    EXPECT_EQ(At(20, 20), kBlue) << "pressed: the first load's, which the second left";
    Button(20, 20, false);
    Move(100, 100);
    Move(20, 20);
    // Leaving and coming back again does not rerun the loads. Each appears exactly once, in the
    // order they were queued.
    EXPECT_EQ(events, (std::vector<std::string>{"first", "second"}));
    // A picture set outright after a waiting load stays.
    b->LoadStatePicturesLater([&](TPicture* on, TPicture*) { Flat(on, 30, 20, kBlue); });
    TPicture grey;
    Flat(&grey, 30, 20, kGrey);
    // A picture set directly after a load was queued must win over that load when it would
    // otherwise run on the next hover.
    b->SetPicMouseOnF(&grey);
    Move(100, 100);
    Move(20, 20);
    EXPECT_EQ(At(20, 20), kGrey);
}

TEST_F(SkinControls, ImageButtonWithOnlyPicNormalShowsItUndimmedInEveryState) {
    auto* b = Place<TdvxImageButton>(10, 10, 30, 20);
    Flat(b->PicNormal(), 30, 20, kRed);
    form->Show();
    Pump();
    struct Step {
        const char* state;
        std::function<void()> go;
    } steps[] = {
        {"normal", [] {}},
        {"over", [&] { Move(20, 20); }},
        {"pressed", [&] { Button(20, 20, true); }},
        {"disabled", [&] { b->SetEnabled(false); Pump(); }},
    };
    for (auto& s : steps) {
        s.go();
        EXPECT_EQ(At(20, 20), kRed) << s.state;
    }
    Button(20, 20, false);
}

TEST_F(SkinControls, ImageButtonPictureRulesTransparencyStretchAndBadFiles) {
    form->SetColor(TColor(kGreen));
    auto* cut = Place<TdvxImageButton>(10, 10, 20, 10);
    // A 40 by 40 picture on a 20 by 10 button must be cut off. Button pixel (29, 19) is red, and
    // the next pixel diagonally, at (30, 20), is the form's green.
    Flat(cut->PicNormal(), 40, 40, kRed);
    auto* stretched = Place<TdvxImageButton>(60, 10, 20, 10);
    Flat(stretched->PicNormal(), 5, 5, kRed);
    stretched->SetStretch(true);
    auto* see = Place<TdvxImageButton>(100, 10, 20, 20);
    // The keyed picture is blue with a red 10 by 10 centre. When transparent, its corner colour,
    // blue, becomes see-through, so the form's green shows at (102, 12) and the red centre stays.
    TBitmap keyed;
    keyed.SetPixelFormat(pf24bit);
    keyed.SetSize(20, 20);
    keyed.Canvas()->Brush()->SetColor(TColor(kBlue));
    keyed.Canvas()->FillRect(TRect(0, 0, 20, 20));
    keyed.Canvas()->Brush()->SetColor(TColor(kRed));
    keyed.Canvas()->FillRect(TRect(5, 5, 15, 15));
    see->PicNormal()->SetGraphic(&keyed);
    see->SetTransparent(true);
    auto* empty = Place<TdvxImageButton>(140, 10, 20, 20);
    empty->SetColor(TColor(kGrey));
    form->Show();
    Pump();
    EXPECT_EQ(cut->Width(), 20) << "a larger picture is cut, not the button grown";
    EXPECT_EQ(At(29, 19), kRed);
    EXPECT_EQ(At(30, 20), kGreen);
    EXPECT_EQ(At(79, 19), kRed) << "stretched over the button";
    EXPECT_EQ(At(102, 12), kGreen) << "the picture's corner colour is see-through";
    EXPECT_EQ(At(110, 20), kRed);
    EXPECT_EQ(At(150, 20), kGrey) << "no picture: the background only";

    // A failed load must throw EFOpenError and leave the previous picture in place, which the
    // later repaint shows.
    EXPECT_THROW(cut->PicNormal()->LoadFromFile("/nonexistent/pic.bmp"), EFOpenError);
    cut->Repaint();
    Pump();
    EXPECT_EQ(At(15, 15), kRed) << "the old picture stays";

    auto* sized = Place<TdvxImageButton>(200, 10, 1, 1);
    Flat(sized->PicNormal(), 33, 17, kRed);
    // With AutoSize2 the button takes the picture's 33 by 17 size, even though it was placed as 1
    // by 1.
    sized->SetAutoSize2(true);
    EXPECT_EQ(sized->Width(), 33);
    EXPECT_EQ(sized->Height(), 17);
}

TEST_F(SkinControls, ImageButtonCaptionIsGreyWhenDisabledAndShiftedWhenPressed) {
    auto* b = Place<TdvxImageButton>(10, 10, 60, 30);
    Flat(b->PicNormal(), 60, 30, kWhite);
    b->Font()->SetColor(clBlack);
    b->SetCaption2("IIII");
    form->Show();
    Pump();
    // The helper scans the button's area and keeps the pixel with the lowest channel sum. It
    // returns its place as x * 100 + y and puts its colour in `found`.
    auto darkest = [&](COLORREF& found) {
        // The starting best of 1000 is above the largest possible sum of 765, so the first pixel
        // always replaces it.
        int best = 1000, bx = -1;
        for (int x = 10; x < 70; ++x)
            for (int y = 10; y < 40; ++y) {
                COLORREF c = At(x, y);
                int sum = GetRValue(c) + GetGValue(c) + GetBValue(c);
                if (sum < best) best = sum, bx = x * 100 + y, found = c;
            }
        return bx;
    };
    COLORREF normalInk = 0, pressedInk = 0, disabledInk = 0;
    int normalAt = darkest(normalInk);
    EXPECT_TRUE(Near(normalInk, RGB(0, 0, 0), 8)) << std::hex << normalInk;
    Button(12, 12, true);
    int pressedAt = darkest(pressedInk);
    // One pixel right and one pixel down adds 100 for x and 1 for y, so the darkest pixel's code
    // grows by 101.
    EXPECT_EQ(pressedAt, normalAt + 101) << "one pixel right and down";
    Button(12, 12, false);
    b->SetEnabled(false);
    Pump();
    darkest(disabledInk);
    EXPECT_TRUE(Near(disabledInk, RGB(0x80, 0x80, 0x80), 4)) << std::hex << disabledInk;
    Shot("imagebutton_disabled_caption");
}

TEST_F(SkinControls, ButtonHoldRepeatsEvery100msUntilRelease) {
    auto* b = FourPictures(Place<TdvxImageButton>(10, 10, 30, 20));
    int repeats = 0, clicks = 0;
    b->OnMouseContinuouslyDown = [&](TObject*) { ++repeats; };
    b->OnClick = [&](TObject*) { ++clicks; };
    form->Show();
    Pump();
    Button(20, 20, true);
    // The first repeat comes exactly 100 ms after the press. At 99 ms nothing has fired, and the
    // next millisecond fires it.
    Tick(99);
    EXPECT_EQ(repeats, 0);
    Tick(1);
    EXPECT_EQ(repeats, 1);
    Tick(100);
    EXPECT_EQ(repeats, 2);
    Button(20, 20, false);
    Tick(300);
    EXPECT_EQ(repeats, 2) << "the timer ends with the release";
    EXPECT_EQ(clicks, 1);

    // Freed while its timer is due.
    b->SetMouseContinuouslyDownInterval(-5);
    Button(20, 20, true);
    delete b;
    Tick(100);
}

TEST_F(SkinControls, ButtonKeysSpaceReturnEscapeAndAccelerators) {
    auto* ok = FourPictures(Place<TdvxImageButton>(10, 10, 30, 20));
    auto* cancel = FourPictures(Place<TdvxImageButton>(50, 10, 30, 20));
    auto* other = FourPictures(Place<TdvxImageButton>(90, 10, 30, 20));
    auto* go = FourPictures(Place<TdvxImageButton>(130, 10, 30, 20));
    ok->SetDefault(true);
    ok->SetModalResult(mrOk);
    cancel->SetCancel(true);
    cancel->SetModalResult(mrCancel);
    go->SetCaption2("&Go");
    ok->OnClick = [&](TObject*) { Log("ok"); };
    cancel->OnClick = [&](TObject*) { Log("cancel"); };
    other->OnClick = [&](TObject*) { Log("other"); };
    go->OnClick = [&](TObject*) { Log("go"); };
    form->Show();
    Pump();
    other->SetFocus();
    Pump();
    // Space pressed on the focused button shows it pressed, with the blue picture, and clicks only
    // on key up.
    Key(VK_SPACE, true);
    EXPECT_TRUE(other->IsMouseDown()) << "pressed on key down";
    EXPECT_EQ(At(100, 20), kBlue);
    EXPECT_TRUE(events.empty());
    Key(VK_SPACE, false);
    EXPECT_EQ(events, std::vector<std::string>{"other"});

    // Return presses the focused button, which shows as the default meanwhile; from
    // anything but a button it presses the default one, drawn with its edge marked.
    events.clear();
    // While a button has the focus it acts as the default. The real default, ok, loses its marked
    // edge, so its corner pixel at (10, 10) is its plain red face.
    EXPECT_TRUE(other->IsActiveDefault());
    EXPECT_FALSE(ok->IsActiveDefault());
    EXPECT_EQ(At(10, 10), kRed) << "the default's mark went to the focused button";
    Key(VK_RETURN, true);
    Key(VK_RETURN, false);
    EXPECT_EQ(events, std::vector<std::string>{"other"});
    // Return pressed the focused button rather than the default, so the form's modal result stays
    // mrNone.
    EXPECT_EQ(form->ModalResult(), mrNone);
    auto* edit = Place<TEdit>(10, 40, 60, 20);
    edit->SetFocus();
    Pump();
    // With the edit focused, ok is the active default again. Return sets mrOk and Escape triggers
    // cancel's mrCancel.
    EXPECT_TRUE(ok->IsActiveDefault());
    EXPECT_FALSE(other->IsActiveDefault());
    EXPECT_EQ(At(10, 10), kWhite) << "the default's edge stands out from its red face";
    EXPECT_EQ(At(25, 20), kRed);
    Key(VK_RETURN, true);
    Key(VK_RETURN, false);
    EXPECT_EQ(form->ModalResult(), mrOk);
    Key(VK_ESCAPE, true);
    Key(VK_ESCAPE, false);
    EXPECT_EQ(form->ModalResult(), mrCancel);
    // Alt+G is injected as Alt down, G down, the 'g' character, G up and Alt up. This reaches the
    // "&Go" button's accelerator.
    InputKey(VK_MENU, true);
    InputKey('G', true);
    InputChar('g');
    InputKey('G', false);
    InputKey(VK_MENU, false);
    Pump();
    EXPECT_EQ(events, (std::vector<std::string>{"other", "ok", "cancel", "go"}));
    // DVXM_CANPROCESSKEY asks whether the button takes a key; it must answer 1.
    EXPECT_EQ(other->Perform(DVXM_CANPROCESSKEY, 0, 0), 1);
}

// ---------------------------------------------------------------- library buttons

TEST_F(SkinControls, ButtonStripFramesFocusAndBoldCaption) {
    auto* b = Place<TdvxButton>(10, 10, 80, 27);
    b->SetUIStyle(WinXP);
    form->Show();
    Pump();
    // Frames 1..3 of the strip, sampled in the middle of the face.
    int mid = 27 / 2;
    // The face is stretched: the shown pixel is one of the frame's middle column.
    auto column = [](int frame) {
        std::set<COLORREF> c;
        // The expected colours are every pixel of column 9 over the frame's 21 rows. The face is
        // stretched, so the shown pixel must be one of these.
        for (int y = 0; y < 21; ++y) c.insert(FramePixel(WinXP, DVX_THEME_BUTTON_IMAGE, 3, frame, 9, y));
        return c;
    };
    COLORREF normal = At(50, 10 + mid);
    EXPECT_TRUE(column(1).count(normal));
    Move(50, 20);
    COLORREF over = At(50, 10 + mid);
    EXPECT_TRUE(column(2).count(over));
    Button(50, 20, true);
    COLORREF down = At(50, 10 + mid);
    EXPECT_TRUE(column(3).count(down));
    EXPECT_NE(normal, over);
    EXPECT_NE(over, down);
    Button(50, 20, false);
    b->SetFocus();
    // The pointer is moved away so no hover picture hides the focus rectangle. A pixel near the
    // corner must then differ from the normal face.
    Move(300, 200);
    EXPECT_NE(At(12, 12), normal) << "focus rectangle at the margin";

    auto* mac = Place<TdvxButton>(10, 50, 80, 27);
    mac->SetUIStyle(MacOS);
    mac->SetCaption2("IIII");
    // `ink` counts pure black pixels over the MacOS button's area, so a bold caption counts more.
    auto ink = [&] {
        int n = 0;
        for (int x = 10; x < 90; ++x)
            for (int y = 52; y < 75; ++y) n += At(x, y) == RGB(0, 0, 0);
        return n;
    };
    Pump();
    int thin = ink();
    mac->SetFocus();
    Pump();
    EXPECT_GT(ink(), thin) << "MacOS shows focus as a bold caption";
    Shot("button_macos_focused");

    auto* sized = Place<TdvxButton>(10, 90, 5, 5);
    sized->SetUIStyle(DeepBlue);
    sized->SetAutoSize2(true);
    // AutoSize2 in DeepBlue must give 74 by 21, whatever the placed 5 by 5 size was.
    EXPECT_EQ(sized->Width(), 74);
    EXPECT_EQ(sized->Height(), 21);
}

TEST_F(SkinControls, ControlButtonHotFrameStaysInsideTheStrip) {
    auto* b = Place<TdvxControlButton>(10, 10, 5, 5);
    b->SetThemeID(DVX_THEME_BUTTON_IMAGE);
    b->SetPicCount(3);
    b->SetPicIndex(3);
    form->Show();
    Pump();
    // The expected pixel is frame 3 of the 3-frame strip.
    COLORREF last = FramePixel(DeepBlue, DVX_THEME_BUTTON_IMAGE, 3, 3, 30, 10);
    EXPECT_EQ(b->Width(), 74);
    Move(40, 20);
    // Hovering must show the last frame again, never a fourth frame beyond the strip. The control
    // also sizes itself to 74 wide.
    EXPECT_EQ(At(40, 20), last) << "the last frame again, not past the strip";
}

// ---------------------------------------------------------------- check box and radio button

TEST_F(SkinControls, CheckBoxShowsFramesByCheckedAndEnabled) {
    auto* c = Place<TdvxCheckBox>(10, 10, 93, 17);
    c->SetUIStyle(BlueGlass);
    c->SetCaption("Box");
    form->Show();
    Pump();
    // The 13-pixel box is centred vertically in the client area. Its left edge is at x = 11, one
    // pixel inside the control.
    int by = 10 + (c->ClientHeight() - 13) / 2;
    struct Case {
        bool checked, enabled;
        int frame;
    } cases[] = {{true, true, 1}, {false, true, 2}, {true, false, 3}, {false, false, 4}};
    for (const Case& k : cases) {
        c->SetChecked(k.checked);
        c->SetEnabled(k.enabled);
        Pump();
        for (auto [x, y] : {std::pair{6, 6}, std::pair{3, 9}, std::pair{9, 4}})
            EXPECT_EQ(At(11 + x, by + y), FramePixel(BlueGlass, DVX_THEME_CHECKBOX_IMAGE, 4, k.frame, x, y))
                << "frame " << k.frame << " at " << x << "," << y;
    }
    Shot("checkbox_disabled");
}

// Relative luminance and contrast ratio as the web's accessibility guidelines define them.
double Luminance(COLORREF c) {
    auto linear = [](int v) {
        double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(GetRValue(c)) + 0.7152 * linear(GetGValue(c)) + 0.0722 * linear(GetBValue(c));
}
double Contrast(COLORREF a, COLORREF b) {
    double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What a drawn box shows: the contrast of its mark (1 for none) and of its edge against the
// colour that fills it. The box is the frame's square, centred in the frame.
struct BoxReading {
    // `mark` is the strongest contrast inside the box against its fill. `edge` is the weakest of
    // the four side contrasts.
    double mark, edge;
};
// The box is the largest square centred in the frame. Pixels at least 2 inside it are sampled, and
// round boxes keep only those within c - 2.5 of the centre. For example, a 13 by 13 frame gives
// side 13, offsets 0, c = 6.5, samples from 2 to 10 and a radius of 4.
BoxReading ReadBox(const std::function<COLORREF(int, int)>& at, int frameW, int frameH, bool round) {
    const int side = std::min(frameW, frameH);
    const int x0 = (frameW - side) / 2, y0 = (frameH - side) / 2;
    const double c = side / 2.0;
    std::vector<COLORREF> centre;
    for (int y = 2; y < side - 2; ++y)
        for (int x = 2; x < side - 2; ++x) {
            const double dx = x + 0.5 - c, dy = y + 0.5 - c;
            if (!round || dx * dx + dy * dy <= (c - 2.5) * (c - 2.5)) centre.push_back(at(x0 + x, y0 + y));
        }
    std::map<COLORREF, int> counts;
    for (COLORREF p : centre) ++counts[p];
    const COLORREF fill =
        std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    // `mark` starts at 1, so a box with no mark reads as 1, which is exactly the contrast of the
    // fill with itself.
    BoxReading r{1, 0};
    for (COLORREF p : centre) r.mark = std::max(r.mark, Contrast(p, fill));
    // The edge at the middle of each side: its two outermost pixels, the weaker side counts.
    const int m = side / 2;
    double sides[4] = {};
    for (int i = 0; i < 2; ++i) {
        sides[0] = std::max(sides[0], Contrast(at(x0 + i, y0 + m), fill));
        sides[1] = std::max(sides[1], Contrast(at(x0 + side - 1 - i, y0 + m), fill));
        sides[2] = std::max(sides[2], Contrast(at(x0 + m, y0 + i), fill));
        sides[3] = std::max(sides[3], Contrast(at(x0 + m, y0 + side - 1 - i), fill));
    }
    r.edge = *std::min_element(sides, sides + 4);
    return r;
}

// Every state of a check box and a radio button in every built-in style reads at a glance: a
// checked box's mark and every box's edge stand out 3:1 from the box, measured on the
// controls as they are drawn (checked, unchecked, grey, disabled, under the pointer, pressed).
TEST_F(SkinControls, CheckMarksAndBoxEdgesStandOutInEveryStateAndStyle) {
    // A contrast of 3:1 is the threshold for "at a glance". An unchecked box must also stay below
    // 1.5.
    constexpr double kGlance = 3.0;
    form->SetBounds(0, 0, 460, 300);
    struct Kind {
        bool radio;
        int entry;
    } kinds[] = {{false, DVX_THEME_CHECKBOX_IMAGE}, {true, DVX_THEME_RADIOBUTTON_IMAGE}};
    enum Pose { Plain, Grey, Disabled, Hot, Pressed };
    struct Case {
        const char* what;
        bool checked;
        Pose pose;
    } cases[] = {{"checked", true, Plain},         {"unchecked", false, Plain},     {"grey", false, Grey},
                 {"checked disabled", true, Disabled}, {"unchecked disabled", false, Disabled},
                 {"checked hot", true, Hot},       {"unchecked hot", false, Hot},   {"checked pressed", true, Pressed},
                 {"unchecked pressed", false, Pressed}};
    // Five styles times two kinds make ten rows at a 26-pixel pitch. The last row starts at 4 + 26
    // * 9 = 238 and fits in the 300-pixel form.
    const TdvxUIStyle styles[] = {MacOS, WinXP, DeepBlue, Protein, BlueGlass};
    std::vector<TdvxCheckBox*> shown;
    int row = 0;
    for (TdvxUIStyle style : styles)
        for (const Kind& kind : kinds) {
            TdvxCheckBox* box = kind.radio ? Place<TdvxRadioButton>(10, 4 + 26 * row, 120, 22)
                                           : Place<TdvxCheckBox>(10, 4 + 26 * row, 120, 22);
            box->SetUIStyle(style);
            box->SetCaption(UIStyleName(style));
            // Group 4 * row gives each row's radio button its own group, so checking one never
            // unchecks another row's button.
            if (auto* radio = dynamic_cast<TdvxRadioButton*>(box)) radio->SetGroupIndex(4 * row);
            shown.push_back(box);
            ++row;
        }
    form->Show();
    Pump();
    int index = 0;
    for (TdvxUIStyle style : styles)
        for (const Kind& kind : kinds) {
            TdvxCheckBox* box = shown[std::size_t(index++)];
            TBitmap frame;
            // Frame 1 of the 4-frame strip gives the box's drawn width and height.
            GetInsideThemeBitmap(style, kind.entry, &frame, 4, 1);
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message() << UIStyleName(style) << (kind.radio ? " radio " : " check box ")
                                                << c.what);
                box->SetEnabled(c.pose != Disabled);
                box->SetChecked(c.checked);
                if (c.pose == Grey) box->SetState(cbGrayed);
                // The box is drawn one pixel in from the control's left and centred vertically.
                // `over` is 5 pixels in, on the control's middle row.
                const int left = box->Left() + 1, top = box->Top() + (box->ClientHeight() - frame.Height()) / 2;
                const TPoint over(box->Left() + 5, box->Top() + box->Height() / 2);
                if (c.pose == Hot) Move(over.x, over.y);
                if (c.pose == Pressed) Button(over.x, over.y, true);
                box->Repaint();
                Pump();
                BoxReading r = ReadBox([&](int x, int y) { return At(left + x, top + y); }, frame.Width(),
                                       frame.Height(), kind.radio);
                if (c.pose == Pressed) {
                    // Releasing far from the box must not toggle it, so the checked state read
                    // afterwards is still the case's own.
                    Button(400, 290, false);  // released away: no click
                    EXPECT_EQ(box->Checked(), c.checked);
                }
                // The pointer is moved away so the next case starts without the hover look.
                Move(400, 290);
                EXPECT_GE(r.edge, kGlance);
                if (c.checked)
                    EXPECT_GE(r.mark, kGlance);
                else
                    EXPECT_LT(r.mark, 1.5) << "no mark in an unchecked box";
            }
            // For looking at: the row's four pictures side by side.
            box->SetEnabled(true);
            box->SetChecked(true);
            // The extra boxes sit beside the tested one. The first is enabled and unchecked, the
            // second disabled and checked, the third disabled and unchecked. Group 4 * index + i
            // with index 1 to 10 always has a remainder of 1 to 3 when divided by 4, so these
            // groups never meet the row groups, which are multiples of 4.
            for (int i = 1; i < 4; ++i) {
                TdvxCheckBox* more = kind.radio ? Place<TdvxRadioButton>(10 + 110 * i, box->Top(), 105, 22)
                                                : Place<TdvxCheckBox>(10 + 110 * i, box->Top(), 105, 22);
                more->SetUIStyle(style);
                more->SetCaption(UIStyleName(style));
                if (auto* radio = dynamic_cast<TdvxRadioButton*>(more)) radio->SetGroupIndex(4 * index + i);
                more->SetChecked(i == 2);
                more->SetEnabled(i == 1);
            }
        }
    form->Repaint();
    Pump();
    Shot("checkbox_contrast");
}

TEST_F(SkinControls, CheckBoxAutoSizeFocusAndRightToLeft) {
    auto* c = Place<TdvxCheckBox>(10, 10, 93, 17);
    c->SetUIStyle(BlueGlass);
    c->SetCaption("W");
    // Pin a font whose "W" is 13 high.
    TBitmap probe;
    probe.SetSize(4, 4);
    int pinned = 0;
    // The loop tries font heights from -4 down to -30 until a "W" measures 13 high. If none does,
    // `pinned` stays 0 and only the general formula below is checked.
    for (int h = -4; h >= -30 && !pinned; --h) {
        TFont f;
        f.SetHeight(h);
        probe.Canvas()->SetFont(&f);
        if (probe.Canvas()->TextHeight("W") == 13) pinned = h;
    }
    if (pinned) c->Font()->SetHeight(pinned);
    probe.Canvas()->SetFont(c->Font());
    form->Show();
    Pump();
    int w = probe.Canvas()->TextHeight("W");
    if (pinned) {
        // With a 13-high "W", the general formula gives max(13 + 2, 13) + 4 = 19.
        EXPECT_EQ(c->Height(), 19) << "max(13 + 2, 13) + 4";
    }
    EXPECT_EQ(c->Height(), std::max(w + 2, 13) + 4);
    // The auto-sized width is the 13-pixel box, plus the caption width, plus 8.
    EXPECT_EQ(c->Width(), 13 + probe.Canvas()->TextWidth("W") + 8);

    auto* rtl = Place<TdvxCheckBox>(10, 60, 120, 20);
    rtl->SetAutoSize2(false);
    rtl->SetUIStyle(BlueGlass);
    rtl->SetBiDiMode(bdRightToLeft);
    rtl->SetChecked(true);
    // Right-to-left drawing needs both bdRightToLeft and a Middle East locale. The same box drawn
    // again with the locale switched off is laid out left to right.
    SysLocale.MiddleEast = true;
    rtl->Repaint();
    Pump();
    int by = 60 + (20 - 13) / 2;
    // Mirrored, the box starts at 10 + 120 - 13 - 1 = 116. So pixel (6, 6) of frame 1 lands at x =
    // 122.
    EXPECT_EQ(At(10 + 120 - 13 - 1 + 6, by + 6), FramePixel(BlueGlass, DVX_THEME_CHECKBOX_IMAGE, 4, 1, 6, 6))
        << "the box on the right";
    // The global locale flag is reset so later controls and tests draw left to right.
    SysLocale.MiddleEast = false;
    rtl->Repaint();
    Pump();
    EXPECT_EQ(At(11 + 6, by + 6), FramePixel(BlueGlass, DVX_THEME_CHECKBOX_IMAGE, 4, 1, 6, 6))
        << "left to right without a right-to-left locale";

    c->SetFocus();
    Pump();
    // The caption's top row is centred like the box. Pixels between x = 26 and 35 that differ from
    // the control's colour count as dots of the focus rectangle.
    int ty = 10 + (c->ClientHeight() - w) / 2;
    int dots = 0;
    for (int x = 10 + 13 + 3; x < 10 + 13 + 13; ++x) dots += At(x, ty) != COLORREF(ColorToRGB(c->Color()));
    EXPECT_GE(dots, 4) << "dotted focus rectangle beside the box";
}

TEST_F(SkinControls, CheckBoxClickEventFollowsEveryChangeButNotLoading) {
    auto* c = Place<TdvxCheckBox>(10, 10, 93, 17);
    c->SetCaption("Box");
    c->OnClick = [&](TObject*) { Log(std::string("click ") + (c->Checked() ? "on" : "off")); };
    c->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int, int) { Log("up"); };
    form->Show();
    Pump();
    c->SetChecked(true);
    // Setting the same checked state twice fires OnClick only once, so the click follows changes,
    // not calls.
    c->SetChecked(true);
    EXPECT_EQ(events, std::vector<std::string>{"click on"});

    events.clear();
    Click(15, 15);
    EXPECT_EQ(events, (std::vector<std::string>{"click off", "up"})) << "the click runs before OnMouseUp";

    events.clear();
    Key(VK_SPACE, true);
    Key(VK_SPACE, false);
    EXPECT_EQ(events, std::vector<std::string>{"click on"}) << "space toggles on key up, no mouse-up";

    events.clear();
    // Setting the grey state counts as a change: Checked turns false and "click off" is logged.
    // Between BeginLoading and Loaded, a change is applied but not reported.
    c->SetState(cbGrayed);
    EXPECT_FALSE(c->Checked());
    c->BeginLoading();
    c->SetChecked(true);
    c->Loaded();
    EXPECT_EQ(events, std::vector<std::string>{"click off"}) << "nothing while loading";
    EXPECT_TRUE(c->Checked());
}

TEST_F(SkinControls, RadioButtonsUncheckTheirGroupOnTheSameParent) {
    auto* a = Place<TdvxRadioButton>(10, 10, 80, 17);
    auto* b = Place<TdvxRadioButton>(10, 30, 80, 17);
    auto* other = Place<TdvxRadioButton>(10, 50, 80, 17);
    other->SetGroupIndex(1);
    auto* panel = Place<TPanel>(200, 10, 100, 100);
    // `away` is owned by the form but parented to the panel. So the grouping follows the parent,
    // not the owner.
    auto* away = new TdvxRadioButton(form);
    away->SetParent(panel);
    for (auto [r, n] : {std::pair{a, "a"}, std::pair{b, "b"}, std::pair{other, "other"}, std::pair{away, "away"}}) {
        r->SetUIStyle(WinXP);
        std::string name = n;
        r->OnClick = [this, name](TObject*) { Log(name); };
    }
    form->Show();
    Pump();
    a->SetChecked(true);
    other->SetChecked(true);
    away->SetChecked(true);
    events.clear();
    Click(15, 35);
    EXPECT_TRUE(b->Checked());
    EXPECT_FALSE(a->Checked());
    EXPECT_TRUE(other->Checked()) << "another group";
    EXPECT_TRUE(away->Checked()) << "another parent";
    // A second click on the already checked b and a Space press add no event; the log stays at the
    // single "b".
    Click(15, 35);
    EXPECT_EQ(events, std::vector<std::string>{"b"}) << "clicking a checked radio button does nothing";
    Key(VK_SPACE, true);
    Key(VK_SPACE, false);
    EXPECT_EQ(events.size(), 1u);
}

// The keyboard picks in a group as the mouse does: Space checks the focused radio button,
// the arrow keys move to the next or previous enabled button of its group (round the ends,
// past disabled ones, never into another group or onto another parent) and check it.
TEST_F(SkinControls, SpaceAndTheArrowKeysPickInARadioGroup) {
    auto* a = Place<TdvxRadioButton>(10, 10, 80, 17);
    auto* b = Place<TdvxRadioButton>(10, 30, 80, 17);
    auto* off = Place<TdvxRadioButton>(10, 50, 80, 17);
    auto* c = Place<TdvxRadioButton>(10, 70, 80, 17);
    auto* other = Place<TdvxRadioButton>(10, 90, 80, 17);
    auto* edit = Place<TEdit>(10, 120, 80, 20);
    off->SetEnabled(false);
    other->SetGroupIndex(1);
    other->SetChecked(true);
    for (auto [r, n] : {std::pair{a, "a"}, std::pair{b, "b"}, std::pair{off, "off"}, std::pair{c, "c"}}) {
        r->SetCaption(n);
        std::string name = n;
        r->OnClick = [this, name](TObject*) { Log(name); };
    }
    form->Show();
    Pump();
    a->SetFocus();
    Pump();
    ASSERT_FALSE(a->Checked()) << "the focus alone picks nothing";
    Key(VK_SPACE, true);
    Key(VK_SPACE, false);
    EXPECT_TRUE(a->Checked());
    struct Step {
        WORD key;
        TdvxRadioButton* picked;
    } steps[] = {{VK_DOWN, b}, {VK_DOWN, c}, {VK_RIGHT, a}, {VK_UP, c}, {VK_LEFT, b}, {VK_UP, a}};
    for (const Step& step : steps) {
        Key(step.key, true);
        Key(step.key, false);
        EXPECT_TRUE(step.picked->Focused()) << "key " << step.key << " to " << step.picked->Caption();
        EXPECT_TRUE(step.picked->Checked()) << step.picked->Caption();
        for (TdvxRadioButton* r : {a, b, off, c})
            if (r != step.picked) EXPECT_FALSE(r->Checked()) << r->Caption();
    }
    // "a" comes from Space, and each of the six keys adds the button it checked.
    EXPECT_EQ(events, (std::vector<std::string>{"a", "b", "c", "a", "c", "b", "a"}));
    EXPECT_TRUE(other->Checked()) << "another group";
    // The edit never gets the focus, so the arrow keys never leave the radio group.
    EXPECT_FALSE(edit->Focused());
    Shot("radio_keys");
}

// ---------------------------------------------------------------- picture panel

TEST_F(SkinControls, ImagePanelPicturesCaptionAndOwnMouseCoordinates) {
    auto* back = Place<TdvxImagePanel>(0, 0, 460, 300);
    Flat(back->Picture(), 460, 300, kGreen);
    back->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int x, int y) {
        Log(std::to_string(x) + "," + std::to_string(y));
    };
    auto* tiled = new TdvxImagePanel(form);
    tiled->SetParent(back);
    tiled->SetBounds(10, 10, 25, 25);
    TBitmap tile;
    tile.SetPixelFormat(pf24bit);
    tile.SetSize(10, 10);
    tile.Canvas()->Brush()->SetColor(TColor(kBlue));
    tile.Canvas()->FillRect(TRect(0, 0, 10, 10));
    // A red first pixel marks where each 10 by 10 tile starts.
    tile.Canvas()->SetPixels(0, 0, TColor(kRed));
    tiled->Picture()->SetGraphic(&tile);
    tiled->SetDrawStyle(dvxTile);
    auto* clear = new TdvxImagePanel(form);
    clear->SetParent(back);
    clear->SetBounds(100, 10, 40, 20);
    clear->SetTransparent(true);
    auto* holder = Place<TPanel>(300, 100, 100, 100);
    holder->SetBevelOuter(bvNone);
    auto* top = new TdvxImagePanel(form);
    top->SetParent(holder);
    top->SetBounds(0, 200, 50, 10);
    top->SetAutoSize(true);
    top->SetAlign(alTop);
    Flat(top->Picture(), 30, 40, kRed);
    form->Show();
    Pump();
    // With alTop, AutoSize takes the picture's 40-pixel height but keeps the width the alignment
    // gives, ignoring the picture's 30.
    EXPECT_EQ(top->Height(), 40) << "AutoSize with alTop takes the picture's height";
    EXPECT_EQ(top->Width(), holder->ClientWidth()) << "and keeps its width";
    int ty = tiled->Top();
    EXPECT_EQ(At(10, ty), kRed) << "tile at the origin";
    // The tiles repeat every 10 pixels from the panel's origin. The third tile across and down
    // starts at (30, ty + 20), and the pixel next to it diagonally is blue.
    EXPECT_EQ(At(30, ty + 20), kRed) << "third tile across and down";
    EXPECT_EQ(At(31, ty + 21), kBlue);
    EXPECT_EQ(At(120, clear->Top() + 5), kGreen) << "a transparent panel without a picture shows its parent";
    Shot("imagepanel");

    // The back panel sits at (0, 0), so a press at form point (300, 250) must report (300, 250) in
    // the panel's own coordinates.
    Button(300, 250, true);
    Button(300, 250, false);
    EXPECT_EQ(events, std::vector<std::string>{"300,250"});
}

// ---------------------------------------------------------------- track bar

TEST_F(SkinControls, TrackBarSettersKeepTheRangeAndReportOnlyChanges) {
    auto* t = Place<TdvxTrackBar>(10, 10, 200, 20);
    EXPECT_EQ(t->Min(), 0);
    EXPECT_EQ(t->Max(), 10);
    EXPECT_EQ(t->PageSize(), 2);
    EXPECT_EQ(t->LineSize(), 1);
    EXPECT_TRUE(t->ShowTick());
    EXPECT_TRUE(t->TabStop());
    int changes = 0;
    t->OnChange = [&](TObject*) { ++changes; };
    // The steps run in order on one bar, and `changes` is a running total. Only steps that
    // actually move the position add to it.
    struct Step {
        const char* what;
        std::function<void()> act;
        int min, max, position, changes;
    } steps[] = {
        {"position 8", [&] { t->SetPosition(8); }, 0, 10, 8, 1},
        {"max 5 cuts", [&] { t->SetMax(5); }, 0, 5, 5, 2},
        {"same max", [&] { t->SetMax(5); }, 0, 5, 5, 2},
        {"same position", [&] { t->SetPosition(5); }, 0, 5, 5, 2},
        {"beyond max", [&] { t->SetPosition(99); }, 0, 5, 5, 2},
        {"below min", [&] { t->SetPosition(-7); }, 0, 5, 0, 3},
        {"max below min", [&] { t->SetMax(-3); }, 0, 0, 0, 3},
        {"near int limits", [&] { t->SetMin(INT_MIN); t->SetMax(INT_MAX); t->SetPosition(INT_MAX); }, INT_MIN, INT_MAX,
         INT_MAX, 4},
        {"to the other end", [&] { t->SetPosition(INT_MIN); }, INT_MIN, INT_MAX, INT_MIN, 5},
    };
    for (auto& s : steps) {
        s.act();
        EXPECT_EQ(t->Min(), s.min) << s.what;
        EXPECT_EQ(t->Max(), s.max) << s.what;
        EXPECT_EQ(t->Position(), s.position) << s.what;
        EXPECT_EQ(changes, s.changes) << s.what;
    }
    // The real difference from INT_MAX to INT_MIN is -4294967295, which lies below INT_MIN, so the
    // stored change stops at INT_MIN.
    EXPECT_EQ(t->GetLastChange(), INT_MIN) << "the difference saturates";
    EXPECT_EQ(t->Slider()->Left(), 0);
    t->SetPosition(INT_MAX);
    // At Max, the slider sits flush with the right end: 200 minus its width.
    EXPECT_EQ(t->Slider()->Left(), 200 - t->Slider()->Width());

    t->SetMin(0);
    t->SetMax(10);
    t->SetPageSize(20);
    EXPECT_EQ(t->PageSize(), 2) << "page size above Max is ignored";
    t->SetUIStyle(MacOS);
    // Switching to the MacOS look makes the bar transparent.
    EXPECT_TRUE(t->Transparent());
}

TEST_F(SkinControls, TrackBarDragRoundsHalfToEvenAndPagingRepeats) {
    auto* t = Place<TdvxTrackBar>(10, 10, 200, 20);
    std::vector<int> seen;
    t->OnChange = [&](TObject*) { seen.push_back(t->Position()); };
    form->Show();
    Pump();
    // A 10-pixel slider leaves 200 - 10 = 190 pixels of travel, which is the divisor in the sums
    // below.
    Flat(t->GetSliderImage(), 10, 20, kRed);  // what the program does at the first showing
    t->UpdateSlider();
    Pump();
    EXPECT_EQ(t->Slider()->Width(), 10);
    // Grab the slider at its x = 5 and move to x = 100: Round(95 * 10 / 190) = 5.
    Button(15, 20, true);
    EXPECT_TRUE(t->IsDragging());
    Move(110, 20);
    EXPECT_EQ(t->Position(), 5);
    // The slider's left edge follows the new position: 5 * 190 / 10 = 95.
    EXPECT_EQ(t->Slider()->Left(), 5 * 190 / 10);
    // x 62: 57 * 10 / 190 = 3.0; x 91.5 is not a pixel, but 85 * 10 / 190 = 4.47 -> 4.
    Move(72, 20);
    EXPECT_EQ(t->Position(), 3);
    Button(72, 20, false);
    EXPECT_FALSE(t->IsDragging());
    // OnChange fires once for each position the drag reached, 5 and then 3.
    EXPECT_EQ(seen, (std::vector<int>{5, 3}));

    // Paging on a 0..100 bar: 2 at the press, then 6 per 100 ms, stopping at the mouse.
    t->SetMax(100);
    t->SetPosition(0);
    seen.clear();
    // The press lands to the right of the slider, so the bar pages toward the pointer. The first
    // page of 2 happens at the press itself.
    Button(110, 20, true);  // position under x 100 (grab 5): Round(95 * 100 / 190) = 50
    EXPECT_EQ(t->Position(), 2);
    for (int expected : {8, 14, 20})  {
        Tick(100);
        EXPECT_EQ(t->Position(), expected);
    }
    for (int i = 0; i < 10; ++i) Tick(100);
    EXPECT_EQ(t->Position(), 50) << "stops where the slider reaches the mouse";
    Move(300, 20);
    // Moving off the bar ends paging even while the button is still held.
    EXPECT_FALSE(t->IsPaging()) << "leaving the bar stops paging";
    Button(300, 20, false);

    // Half to even: on a 0..3 bar 190 long, x - grab = 95 is 1.5 -> 2; 31.67 * 3... use 0..1.
    t->SetMax(1);
    t->SetPosition(0);
    Button(10 + t->Slider()->Left() + 5, 20, true);
    Move(10 + 95 + 5, 20);  // 95 * 1 / 190 = 0.5 -> 0
    EXPECT_EQ(t->Position(), 0);
    // 96 * 1 / 190 is about 0.505, which rounds to 1.
    Move(10 + 96 + 5, 20);
    EXPECT_EQ(t->Position(), 1);
    Button(10 + 96 + 5, 20, false);
}

TEST_F(SkinControls, TrackBarDrawsBarEndsStretchedMiddleTicksAndParent) {
    form->SetColor(TColor(kGreen));
    auto* t = Place<TdvxTrackBar>(10, 10, 200, 20);
    t->SetColor(TColor(kBlue));
    t->SetFrequency(3);
    form->Show();
    Pump();
    TBitmap bar;
    GetInsideThemeBitmap(DeepBlue, DVX_THEME_TRACKBAR_BAR_IMAGE, &bar, 0, 0);
    // The bar picture holds three equal frames: left end, middle and right end. `fw` is one
    // frame's width.
    int bh = bar.Height(), fw = bar.Width() / 3;
    int barTop = 10 + (t->Height() - bh) / 2;
    int sw = t->Slider()->Width();
    // Sample the bar right of the slider: the left end lies under it at position 0.
    t->SetPosition(5);  // the slider away from the ticks checked below
    Pump();
    for (int y = 0; y < bh; ++y) {
        // The stretched middle shows pixels of the middle frame's row (0xFF00FF as Color).
        std::set<COLORREF> row;
        for (int x = fw; x < 2 * fw; ++x) {
            COLORREF c = ColorToRGB(bar.Canvas()->Pixels(x, y));
            row.insert(c == RGB(255, 0, 255) ? kBlue : c);
        }
        EXPECT_TRUE(row.count(At(10 + 60, barTop + y))) << "middle row " << y;
    }
    EXPECT_EQ(At(10 + 60, barTop - 1), COLORREF(kBlue)) << "opaque: Color beside the bar";
    // Ticks at 0, 3, 6, 9 and 10.
    std::vector<int> ticks;
    // A tick is at (200 - sw) * i / 10 + sw / 2. For a 10-pixel slider, i = 3 gives 190 * 3 / 10 +
    // 5 = 62. Frequency 3 puts ticks at 0, 3, 6 and 9, and Max adds one at 10.
    for (int i : {0, 3, 6, 9, 10}) ticks.push_back((200 - sw) * i / 10 + sw / 2);
    for (int p : ticks) EXPECT_EQ(At(10 + p, 10 + t->Height() - 1), RGB(0, 0, 0)) << "tick at " << p;
    EXPECT_NE(At(10 + (200 - sw) * 1 / 10 + sw / 2, 10 + t->Height() - 1), RGB(0, 0, 0)) << "no tick at 1";

    t->SetShowTick(false);
    t->SetTransparent(true);
    Pump();
    // With ticks off and transparency on, the parent's green shows where the bar's own blue was.
    EXPECT_EQ(At(10 + 60, barTop - 1), kGreen) << "transparent: the parent beside the bar";
    Shot("trackbar");
}

// ---------------------------------------------------------------- progress bar

TEST_F(SkinControls, ProgressBarFillCaptionAndUnclampedPercent) {
    auto* p = new TdvxProgressBar(form);
    // A new bar is 150 by 12 and its caption reads "50%" before it is placed.
    EXPECT_EQ(p->Width(), 150);
    EXPECT_EQ(p->Height(), 12);
    EXPECT_EQ(p->Text(), "50%");
    p->SetParent(form);
    p->SetBounds(10, 10, 416, 18);
    p->SetMax(100);
    p->SetPosition(50);
    p->SetShowCaption(false);
    form->Show();
    Pump();
    COLORREF picture = FramePixel(DeepBlue, DVX_THEME_PROGRESSBAR_IMAGE, 0, 0, 0, 5);
    EXPECT_EQ(At(10, 19), RGB(0, 0, 0)) << "frame";
    // At 50 of 100 on this 416-pixel bar, column 206 is the last filled one. Column 207 shows the
    // bar's E8E8E8 colour.
    EXPECT_EQ(At(10 + 206, 19), picture);
    EXPECT_EQ(At(10 + 207, 19), RGB(0xE8, 0xE8, 0xE8));
    p->SetShowCaption(true);
    Pump();
    int left = 1000, right = -1;
    // Pixels close to black inside the frame bound the caption. Their midpoint must be within 8
    // pixels of the bar's centre, 10 + 208.
    for (int x = 12; x < 424; ++x)
        for (int y = 12; y < 26; ++y)
            if (Near(At(x, y), RGB(0, 0, 0), 40)) left = std::min(left, x), right = std::max(right, x);
    EXPECT_NEAR((left + right) / 2.0, 10 + 208, 8.0) << "caption centred";
    Shot("progressbar");

    struct Case {
        int min, max, position;
        const char* caption;
        // The caption percent is not clamped: 101 and -10 show as they are, but the fill stays
        // within 0 to 415. A reversed range gives "50%" with no fill, an empty range gives "0%",
        // INT_MAX - 1 of INT_MAX truncates to 99% and 414, and the full int range gives 100%.
        int fill;  // GetWidthFromPosition(415)
    } cases[] = {
        {0, 100, 0, "0%", 0},      {0, 100, 100, "100%", 415}, {0, 100, 101, "101%", 415},
        {0, 100, -10, "-10%", 0},  {10, 0, 5, "50%", 0},       {5, 5, 5, "0%", 0},
        {0, INT_MAX, INT_MAX - 1, "99%", 414}, {INT_MIN, INT_MAX, INT_MAX, "100%", 415},
        {0, 1, INT_MAX, "2147483647%", 415},
    };
    for (const Case& k : cases) {
        p->SetMin(k.min);
        p->SetMax(k.max);
        p->SetPosition(k.position);
        EXPECT_EQ(p->Text(), k.caption) << k.min << ".." << k.max << " at " << k.position;
        EXPECT_EQ(p->GetWidthFromPosition(415), k.fill) << k.min << ".." << k.max << " at " << k.position;
    }
    p->SetMin(0);
    p->SetMax(100);
    p->SetPosition(0);
    // With the smart caption on, a bar at 0% draws no text. No dark pixel may appear on its middle
    // row.
    p->SetSmartShowCaption(true);
    Pump();
    for (int x = 12; x < 424; ++x) ASSERT_FALSE(Near(At(x, 19), RGB(0, 0, 0), 40)) << "smart caption hides 0%";
}

// ---------------------------------------------------------------- link label

TEST_F(SkinControls, LinkLabelOpensItsAddressAsOneArgument) {
    std::vector<std::vector<std::string>> launched;
    auto previous = SetProcessLauncher(std::make_unique<Recorder>(&launched));
    auto* l = new TdvxURLLabel(form);
    l->SetParent(form);
    l->SetLeft(10);
    l->SetTop(10);
    // A new label already carries a caption, an underlined blue font and a hand cursor, and sizes
    // itself to its text.
    EXPECT_EQ(l->Caption(), "Welcome to Dravix");
    EXPECT_TRUE(l->Font()->Style().Contains(fsUnderline));
    EXPECT_EQ(l->Font()->Color(), clBlue);
    EXPECT_EQ(l->Cursor(), crHandPoint);
    EXPECT_GT(l->Width(), 10) << "auto-sized";
    int clicks = 0;
    l->OnClick = [&](TObject*) { ++clicks; };
    form->Show();
    Pump();
    Move(12, 12);
    // The font turns red while the pointer is over the label and back to blue when it leaves.
    EXPECT_EQ(l->Font()->Color(), clRed);
    Move(300, 200);
    EXPECT_EQ(l->Font()->Color(), clBlue);

    // The address holds spaces, quotes and a shell substitution. It must reach the launcher as a
    // single argument after "xdg-open", unsplit and unexpanded.
    const std::string odd = "https://example.org/a b\"c'$(touch x)";
    l->SetURL(odd);
    Click(12, 12);
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0], (std::vector<std::string>{"xdg-open", odd}));
    l->SetURL("   ");
    // One second between the clicks keeps the second from counting as a double click.
    Tick(1000);  // not a double click
    Click(12, 12);
    EXPECT_EQ(launched.size(), 1u) << "a blank address opens nothing";
    // The blank address launches nothing, but OnClick still ran for both clicks.
    EXPECT_EQ(clicks, 2);
    SetProcessLauncher(nullptr);
}

// ---------------------------------------------------------------- arrow button

TEST_F(SkinControls, ArrowButtonDrawsItsTriangle) {
    Place<TdvxArrowButton>(10, 10, 20, 15);
    auto* down = Place<TdvxArrowButton>(40, 10, 20, 15);
    down->SetArrow(dvxDown);
    form->Show();
    Pump();
    // The triangle is 6 by 3 and centred: (20 - 6) / 2 = 7 across and (15 - 3) / 2 = 6 down.
    int x0 = (20 - 6) / 2, y0 = (15 - 3) / 2;
    // The apex and the middle of the base of each triangle.
    EXPECT_EQ(At(10 + x0 + 3, 10 + y0), RGB(0, 0, 0));
    EXPECT_EQ(At(10 + x0 + 3, 10 + y0 + 3), RGB(0, 0, 0));
    // The up arrow's top row is only its apex, so the right end of that row is not black. For the
    // down arrow, the bottom row is open at its end instead.
    EXPECT_NE(At(10 + x0 + 6, 10 + y0), RGB(0, 0, 0)) << "up: the top corners stay open";
    EXPECT_EQ(At(40 + x0 + 3, 10 + y0 + 3), RGB(0, 0, 0));
    EXPECT_NE(At(40 + x0 + 6, 10 + y0 + 3), RGB(0, 0, 0)) << "down: the bottom corners stay open";
}

// ---------------------------------------------------------------- collapsible panel

TEST_F(SkinControls, PanelRollsIn15PixelStepsAndIgnoresANestedRoll) {
    auto* p = Place<TdvxPanel>(10, 10, 100, 100);
    p->SetHeight2(100);
    // A closed panel keeps only its 20-pixel strip.
    ASSERT_EQ(p->StripHeight(), 20);
    std::vector<int> heights;
    int pushes = 0, pops = 0;
    bool nest = false;
    p->OnResize = [&](TObject*) {
        heights.push_back(p->Height());
        if (nest) {
            nest = false;
            // Push and Pop called from OnResize during the roll must be ignored. The height
            // sequence shows no second roll mixed in.
            p->Push();  // asked again mid-roll: ignored
            p->Pop();
        }
    };
    p->OnPush = [&](TObject*) { ++pushes; };
    p->OnPop = [&](TObject*) { ++pops; };
    form->Show();
    Pump();
    heights.clear();
    nest = true;
    p->Push();
    // Rolling in from 100 takes 15 pixels per step and stops at the 20-pixel strip: 85, 70, 55,
    // 40, 25, then 20.
    EXPECT_EQ(heights, (std::vector<int>{85, 70, 55, 40, 25, 20}));
    EXPECT_TRUE(p->GetPushed());
    EXPECT_EQ(pushes, 1);
    EXPECT_EQ(pops, 0);

    p->SetHeight2(130);
    // A height set while closed is kept for later. Pop then rolls out from 20 to 130 in 15-pixel
    // steps, ending on the exact height.
    EXPECT_EQ(p->Height(), 20) << "a closed panel stays closed";
    heights.clear();
    p->Pop();
    EXPECT_EQ(heights, (std::vector<int>{35, 50, 65, 80, 95, 110, 125, 130}));
    EXPECT_EQ(pops, 1);

    // The push button in the strip.
    int W = p->Width();
    // The push button's middle is at W - 1 - 13 - 4 + 6 from the panel's left, 8 pixels down in
    // the strip.
    Click(10 + W - 1 - 13 - 4 + 6, 10 + 8);
    EXPECT_TRUE(p->GetPushed());
    Shot("panel_closed");

    auto* docked = Place<TdvxPanel>(200, 10, 100, 100);
    docked->SetAlign(alLeft);
    // A panel docked left, right or filling its parent cannot roll in. Push throws
    // EInvalidOperation with this message and leaves the panel open.
    try {
        docked->Push();
        ADD_FAILURE() << "no error";
    } catch (const EInvalidOperation& e) {
        EXPECT_STREQ(e.what(), "Can't push when Align is alClient, alLeft or alRight.");
    }
    EXPECT_FALSE(docked->GetPushed());
    auto* mac = Place<TdvxPanel>(300, 150, 100, 100);
    mac->SetUIStyle(MacOS);
    // The MacOS look sets the caption font colour to black.
    EXPECT_EQ(mac->CaptionFontColor(), clBlack);
}

// ---------------------------------------------------------------- group boxes

TEST_F(SkinControls, GroupBoxFrameLeavesAGapForItsCaption) {
    auto* g = Place<TdvxGroupBox>(10, 10, 185, 105);
    g->SetColor(clWhite);
    g->SetBorderColor(TColor(kRed));
    g->SetCaption("Group");
    auto* closed = Place<TdvxGroupBox>(210, 10, 185, 105);
    closed->SetColor(clWhite);
    closed->SetBorderColor(TColor(kRed));
    form->Show();
    Pump();
    // The top line runs at half the font's height plus one below the box's top.
    int y = 10 + std::abs(g->Font()->Height()) / 2 + 1;
    TBitmap probe;
    probe.SetSize(4, 4);
    probe.Canvas()->SetFont(g->Font());
    int tw = probe.Canvas()->TextWidth("Group");
    EXPECT_EQ(At(10, y), kRed) << "left edge";
    // Before the caption, x 0 to 1 of the line are drawn. The line is open from x 4 to tw + 4 and
    // resumes at tw + 7.
    EXPECT_EQ(At(11, y), kRed) << "the short piece before the caption";
    EXPECT_NE(At(10 + 4, y), kRed) << "gap";
    EXPECT_NE(At(10 + tw + 4, y), kRed) << "gap";
    EXPECT_EQ(At(10 + tw + 7, y), kRed) << "the line again after the caption";
    EXPECT_EQ(At(10 + 184, y + 20), kRed) << "right edge";
    EXPECT_EQ(At(10 + 90, 10 + 104), kRed) << "bottom edge";
    // Without a caption, the whole top line of the second box is closed.
    for (int x = 211; x < 394; ++x) ASSERT_EQ(At(x, y), kRed) << "no caption: closed top line at " << x;

    SysLocale.MiddleEast = true;
    g->SetBiDiMode(bdRightToLeft);
    g->Repaint();
    Pump();
    // Mirrored, the line starts one pixel in from the left edge, and the gap for the caption moves
    // to the right end.
    EXPECT_EQ(At(10 + 1, y), kRed) << "right to left: the left edge one pixel in";
    EXPECT_EQ(At(10 + 184 - 2, y), kRed);
    EXPECT_NE(At(10 + 184 - 6, y), kRed) << "gap at the right";
    EXPECT_EQ(At(10 + 185 - tw - 8, y), kRed);
    // The locale flag is reset so later tests draw left to right.
    SysLocale.MiddleEast = false;
    Shot("groupbox");
}

TEST_F(SkinControls, CheckGroupArrangesButtonsAndFollowsItsItems) {
    auto* g = Place<TdvxCheckGroup>(10, 10, 200, 120);
    g->SetUIStyle(WinXP);
    g->Items()->Add("a");
    g->Items()->Add("b");
    g->Items()->Add("c");
    g->Items()->Add("d");
    g->Items()->Add("e");
    g->SetColumns(2);
    ASSERT_EQ(g->ButtonCount(), 5);
    TRect r = g->GetClient();
    // Five items in two columns need three rows. The height below the top margin of 8 is split
    // into three rows, and the leftover is split above. Columns are (200 - 10) / 2 = 95 wide.
    // Items fill column by column, so item 4 is in column 1, row 1, at left 95 + 8 = 103.
    int H = r.bottom - (r.top + 8), rowHeight = H / 3, firstTop = (H % 3) / 2 + r.top + 8;
    int columnWidth = (200 - 10) / 2;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(g->Button(i)->Left(), (i / 3) * columnWidth + 8) << i;
        EXPECT_EQ(g->Button(i)->Top(), (i % 3) * rowHeight + firstTop) << i;
        EXPECT_EQ(g->Button(i)->GetUIStyle(), WinXP) << "the group's style reaches its buttons";
    }
    // A column count below 1 is refused and the old count of 2 stays.
    g->SetColumns(0);
    EXPECT_EQ(g->Columns(), 2) << "0 columns refused";
    g->SetColumns(-1);
    EXPECT_EQ(g->Columns(), 2);
    // Indices outside the item range are ignored for both setters. No button is created, and
    // reading them back gives false.
    g->SetChecked(7, true);
    g->SetItemEnabled(-1, false);
    EXPECT_FALSE(g->Checked(7));
    EXPECT_FALSE(g->ItemEnabled(5));
    g->SetChecked(1, true);
    EXPECT_TRUE(g->Checked(1));

    auto* lines = new TStringList;
    lines->Add("first");
    // SetItems takes the list's strings, so deleting the list afterwards still leaves a "first"
    // button.
    g->SetItems(lines);
    delete lines;
    ASSERT_EQ(g->ButtonCount(), 1);
    EXPECT_EQ(g->Button(0)->Caption(), "first");

    // The items changed from inside a click of one of the buttons.
    g->Items()->Add("second");
    int clicks = 0;
    // Clearing the items inside a button's click must not fail. The buttons go away, and adding an
    // item later builds a new button.
    g->OnClick = [&](TObject*) {
        ++clicks;
        g->Items()->Clear();
    };
    form->Show();
    Pump();
    TdvxCheckBox* b = g->Button(1);
    Click(10 + b->Left() + 3, 10 + b->Top() + b->Height() / 2);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(g->ButtonCount(), 0);
    g->Items()->Add("again");
    EXPECT_EQ(g->ButtonCount(), 1);
}

TEST_F(SkinControls, RadioGroupItemIndexRules) {
    auto* g = Place<TdvxRadioGroup>(10, 10, 200, 120);
    for (const char* s : {"x", "y", "z"}) g->Items()->Add(s);
    int clicks = 0;
    g->OnClick = [&](TObject*) { ++clicks; };
    EXPECT_EQ(g->ItemIndex(), -1);
    g->SetItemIndex(1);
    EXPECT_EQ(g->ItemIndex(), 1);
    // Setting the index from code fires the group's OnClick as well.
    EXPECT_EQ(clicks, 1);
    g->SetItemIndex(2);
    EXPECT_FALSE(g->Checked(1)) << "siblings unchecked";
    g->SetItemIndex(5);
    // An index past the last item leaves the selection unchanged, but -1 clears it.
    EXPECT_EQ(g->ItemIndex(), 2) << "out of range: nothing changes";
    g->SetItemIndex(-1);
    EXPECT_EQ(g->ItemIndex(), -1);
    // The run-time type name of a group button must contain TdvxRadioGroupButton.
    EXPECT_EQ(std::string(typeid(*g->Button(0)).name()).find("TdvxRadioGroupButton") != std::string::npos, true);
}

// ---------------------------------------------------------------- scroll bar

TEST_F(SkinControls, ScrollBarThumbLengthsLineButtonAndZeroSize) {
    auto* s = Place<TdvxScrollBar>(10, 10, 200, 16);
    EXPECT_EQ(s->Orientation(), dvxHorizontal);
    // The horizontal bar takes its height from the decrement button. The track is what is left of
    // 200 after both arrow buttons.
    EXPECT_EQ(s->Height(), s->DecButton()->Height()) << "as high as its decrement button";
    EXPECT_EQ(s->Max(), 100);
    EXPECT_EQ(s->SmallChange(), 1);
    EXPECT_EQ(s->LineButton(), 0);
    int track = s->Track()->Width();
    EXPECT_EQ(track, 200 - s->IncButton()->Width() - s->DecButton()->Width());
    struct Case {
        int pageSize, length;
    } cases[] = {{5, track * 10 / 100}, {150, track * 10 / 100}, {50, track * 50 / 100}, {100, track}};
    for (const Case& k : cases) {
        s->SetPageSize(k.pageSize);
        EXPECT_EQ(s->Track()->Slider()->Width(), k.length) << "page size " << k.pageSize;
    }
    s->SetLineButton(8);
    // A line button of 8 is read back as 16 and becomes the thumb's length. A value longer than
    // the track is ignored.
    EXPECT_EQ(s->LineButton(), 16);
    EXPECT_EQ(s->Track()->Slider()->Width(), 16);
    s->SetLineButton(track + 1);
    EXPECT_EQ(s->LineButton(), 16) << "longer than the free length: ignored";

    // A bar with no width is hidden.
    s->SetWidth(0);
    EXPECT_FALSE(s->Visible());
}

TEST_F(SkinControls, ScrollBarArrowStepsAtThePressThenEvery100ms) {
    auto* s = Place<TdvxScrollBar>(10, 10, 200, 16);
    form->Show();
    Pump();
    int x = 10 + s->IncButton()->Left() + 3, y = 10 + 4;
    Button(x, y, true);
    // The step happens at the press itself, so even a click released at once moves the bar by one.
    EXPECT_EQ(s->Position(), 1) << "a click released at once still steps";
    Tick(100);
    EXPECT_EQ(s->Position(), 2);
    Tick(100);
    EXPECT_EQ(s->Position(), 3);
    Button(x, y, false);
    Tick(300);
    EXPECT_EQ(s->Position(), 3);
    // The decrement button sits at the bar's left end, so a click there steps back from 3 to 2.
    Click(10 + 3, y);
    EXPECT_EQ(s->Position(), 2);
    Shot("scrollbar");
}

TEST_F(SkinControls, ScrollBarPicturesTurnWithTheOrientation) {
    auto* s = Place<TdvxScrollBar>(10, 10, 200, 16);
    TBitmap frame;
    GetInsideThemeBitmap(DeepBlue, DVX_THEME_SCROLLBAR_BUTTON_IMAGE, &frame, 6, 1);
    TBitmap* dec = s->DecButton()->PicNormal()->Bitmap();
    ASSERT_EQ(dec->Width(), frame.Height()) << "horizontal: a quarter turn";
    // Counter-clockwise: the frame's top-right pixel lands at the top-left.
    EXPECT_EQ(ColorToRGB(dec->Canvas()->Pixels(0, 0)), ColorToRGB(frame.Canvas()->Pixels(frame.Width() - 1, 0)));
    s->SetOrientation(dvxVertical);
    s->SetHeight(200);
    dec = s->DecButton()->PicNormal()->Bitmap();
    ASSERT_EQ(dec->Width(), frame.Width()) << "vertical: as stored";
    for (auto [px, py] : {std::pair{0, 0}, std::pair{3, 7}, std::pair{frame.Width() - 1, frame.Height() - 1}})
        EXPECT_EQ(ColorToRGB(dec->Canvas()->Pixels(px, py)), ColorToRGB(frame.Canvas()->Pixels(px, py)));
    EXPECT_EQ(s->Width(), s->DecButton()->Width());
    TBitmap piece;
    GetInsideThemeBitmap(DeepBlue, DVX_THEME_SCROLLBAR_TRACK_IMAGE, &piece, 3, 1);
    TBitmap* thumb = s->Track()->Slider()->Picture()->Bitmap();
    // The thumb's pieces are turned a quarter clockwise, so the thumb picture's width equals the
    // piece's height.
    EXPECT_EQ(thumb->Width(), piece.Height()) << "the pieces turned a quarter clockwise";
    // The start cap is the first piece turned by the clockwise helper; key pixels take the
    // bar's colour.
    TBitmap turned;
    turned.Assign(&piece);
    RoundPicture3(&turned);
    for (int y = 0; y < turned.Height(); ++y)
        for (int x = 0; x < turned.Width(); ++x) {
            COLORREF expected = ColorToRGB(turned.Canvas()->Pixels(x, y));
            // Magenta in the piece is the key colour, so the expected pixel there is the bar's
            // Color.
            if (expected == RGB(255, 0, 255)) expected = ColorToRGB(s->Color());
            ASSERT_EQ(ColorToRGB(thumb->Canvas()->Pixels(x, y)), expected) << x << "," << y;
        }
}

TEST_F(SkinControls, GalleryButtonMadeAtRunTimeAndSetCaption2) {
    // What the customisation dialog does with each gallery button.
    auto* b = new TdvxImageButton(form);
    // A button made at run time starts 0 wide, not stretched, not drawing focus and with no
    // picture. It uses no theme, and its style resolves to DeepBlue.
    EXPECT_EQ(b->Width(), 0);
    EXPECT_FALSE(b->Stretch());
    EXPECT_FALSE(b->DrawFocused());
    EXPECT_TRUE(b->PicNormal()->Graphic() == nullptr);
    TdvxUIStyle resolved;
    EXPECT_FALSE(b->UsingTheme(resolved));
    EXPECT_EQ(resolved, DeepBlue);
    b->SetParent(form);
    b->SetBounds(10, 10, 30, 20);
    b->SetTag(7);
    b->SetName("gallery7");
    Flat(b->PicNormal(), 30, 20, kRed);
    b->SetCaption2("Seven");
    b->SetCursor(crHandPoint);
    int clicks = 0;
    b->OnClick = [&](TObject* sender) { clicks += sender == b; };
    form->Show();
    Pump();
    EXPECT_EQ(b->Text(), "Seven");
    EXPECT_EQ(b->GetCaption(), "Seven");
    int paints = 0;
    TWindowProc original = b->WindowProc;
    // The window procedure is wrapped to count WM_PAINT messages, and the original is put back
    // before the click.
    b->WindowProc = [&](TMessage& m) {
        paints += m.Msg == WM_PAINT;
        original(m);
    };
    b->SetCaption2("Seven");
    Pump();
    // Setting the same caption again must still cause at least one repaint.
    EXPECT_GE(paints, 1) << "the same caption still repaints";
    EXPECT_EQ(b->GetCaption(), "Seven");
    b->WindowProc = original;
    Click(20, 20);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(At(12, 12), kRed);
}

TEST_F(SkinControls, ToolBarSpeedButtonGradientAndHoverFrame) {
    auto* b = Place<TdvxToolBarSpeedButton>(10, 10, 18, 18);
    EXPECT_EQ(b->Width(), 18);
    b->SetColor(TColor(RGB(255, 0, 0)));
    b->SetToColor(TColor(RGB(0, 0, 255)));
    TBitmap glyph;
    glyph.SetPixelFormat(pf24bit);
    glyph.SetSize(8, 8);
    glyph.Canvas()->Brush()->SetColor(TColor(kGreen));
    glyph.Canvas()->FillRect(TRect(0, 0, 8, 8));
    glyph.Canvas()->SetPixels(0, 7, TColor(kWhite));  // the bottom-left colour is see-through
    b->SetGlyph(&glyph);
    form->Show();
    Pump();
    // The gradient runs from Color on the button's first row, y 10, to ToColor on its last row, y
    // 27.
    EXPECT_EQ(At(20, 10), RGB(255, 0, 0)) << "the gradient's first row is Color";
    EXPECT_EQ(At(20, 27), RGB(0, 0, 255)) << "its last row ToColor";
    EXPECT_EQ(At(13, 13), kGreen) << "glyph at (1, 1)";
    // The glyph's bottom-left pixel lands at (11, 18). Its key colour lets the gradient through,
    // so it matches the gradient at x 20 on the same row.
    EXPECT_EQ(At(11, 18), At(20, 18)) << "the glyph's transparent colour shows the gradient";
    COLORREF edge = At(10, 20);
    EXPECT_NE(edge, RGB(0, 0, 0));
    Move(15, 15);
    EXPECT_TRUE(b->IsMouseOver());
    // Hovering draws a black frame at the edge. Leaving brings back the edge colour seen before.
    EXPECT_EQ(At(10, 20), RGB(0, 0, 0)) << "black frame while hovered";
    Move(300, 200);
    EXPECT_EQ(At(10, 20), edge);
}

TEST_F(SkinControls, ButtonGlyphOfTwiceItsHeightIsTwoFrames) {
    auto* b = Place<TdvxButton>(10, 10, 80, 27);
    TBitmap glyph;
    glyph.SetPixelFormat(pf24bit);
    glyph.SetSize(32, 16);
    glyph.Canvas()->Brush()->SetColor(TColor(kRed));
    glyph.Canvas()->FillRect(TRect(0, 0, 16, 16));
    glyph.Canvas()->Brush()->SetColor(TColor(kBlue));
    glyph.Canvas()->FillRect(TRect(16, 0, 32, 16));
    glyph.Canvas()->SetPixels(0, 0, TColor(kWhite));  // the mask colour
    // A glyph twice as wide as it is high is used as two 16 by 16 frames: the red one for enabled
    // and the blue one for disabled.
    b->SetGlyph(&glyph);
    form->Show();
    Pump();
    // No caption: blGlyphLeft puts the 16-wide frame at ((80 - 0 - 16 - 4) / 2, (27 - 16) / 2).
    int gx = 10 + (80 - 16 - 4) / 2, gy = 10 + (27 - 16) / 2;
    EXPECT_EQ(At(gx + 8, gy + 8), kRed) << "enabled: frame 1";
    // Only one frame is drawn, so the blue frame never appears to the right of the red one.
    EXPECT_NE(At(gx + 16 + 2, gy + 8), kBlue) << "only one frame wide";
    b->SetEnabled(false);
    Pump();
    EXPECT_EQ(At(gx + 8, gy + 8), kBlue) << "disabled: frame 2";
}

TEST_F(SkinControls, VerticalProgressBarGrowsUpAndDropsItsCaption) {
    auto* p = Place<TdvxProgressBar>(10, 10, 18, 100);
    p->SetOrientation(dvxVertical);
    p->SetPosition(50);
    EXPECT_TRUE(p->ShowCaption());
    form->Show();
    Pump();
    // Switching to vertical turns ShowCaption off, even though it was on when the bar was set up.
    EXPECT_FALSE(p->ShowCaption()) << "a vertical bar stops showing its caption";
    // y = 99 - 49 = 50: filled below, Color above.
    EXPECT_EQ(At(19, 10 + 30), RGB(0xE8, 0xE8, 0xE8));
    EXPECT_NE(At(19, 10 + 80), RGB(0xE8, 0xE8, 0xE8));
    EXPECT_EQ(At(10, 10 + 50), RGB(0, 0, 0)) << "frame";
}

TEST_F(SkinControls, TrackBarKeys) {
    auto* t = Place<TdvxTrackBar>(10, 10, 200, 20);
    t->SetMax(20);
    t->SetPageSize(5);
    form->Show();
    Pump();
    t->SetFocus();
    Pump();
    // DLGC_WANTARROWS asks the dialog code to pass the arrow keys to the bar instead of moving the
    // focus.
    EXPECT_EQ(t->Perform(WM_GETDLGCODE, 0, 0) & DLGC_WANTARROWS, DLGC_WANTARROWS);
    struct Case {
        WORD key;
        int position;
    } cases[] = {{VK_NEXT, 5}, {VK_RIGHT, 6}, {VK_DOWN, 7}, {VK_END, 20}, {VK_NEXT, 20},
                 {VK_PRIOR, 15}, {VK_LEFT, 14}, {VK_UP, 13}, {VK_HOME, 0}, {VK_UP, 0}};
    for (const Case& k : cases) {
        Key(k.key, true);
        Key(k.key, false);
        EXPECT_EQ(t->Position(), k.position) << "key " << k.key;
    }
}

TEST_F(SkinControls, RadioButtonIsChosenWhenTheFocusComesFromARadioGroupButton) {
    auto* g = Place<TdvxRadioGroup>(10, 10, 200, 100);
    for (const char* item : {"x", "y"}) g->Items()->Add(item);
    auto* plain = Place<TdvxCheckBox>(10, 150, 80, 17);
    auto* r = Place<TdvxRadioButton>(10, 200, 80, 17);
    form->Show();
    Pump();
    plain->SetFocus();
    Pump();
    r->SetFocus();
    Pump();
    // Focus that comes from a plain check box only focuses the radio button. Focus from a radio
    // group's button also checks it.
    EXPECT_FALSE(r->Checked()) << "focus from a plain control only focuses";
    g->Button(0)->SetFocus();
    Pump();
    r->SetFocus();
    Pump();
    EXPECT_TRUE(r->Checked()) << "focus from a radio-group button clicks";
}

}  // namespace
