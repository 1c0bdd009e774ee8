// The pictures the shipped skins draw, as the windows show them. Every caption and sign on
// their buttons and tabs stands out from the face behind it, in every state a button shows
// it in: normal, under the mouse, pressed, the window's default button and the button with
// the keyboard (a disabled caption is faint on purpose); measured on the button as drawn,
// the colour most of the face around the caption shows against the caption's own colour.
// And every window's border follows the rounded corners of the region the window gets.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

#include "app/app_support.h"
#include "formbase/skinlayout.h"
#include "libs/morvanalyzeimg/skin_names.h"
#include "platform/controls/forms.h"
#include "platform/controls/stdctrls.h"
#include "platform/graphics/gdi.h"
#include "platform/graphics/graphics.h"
#include "platform/windows/backend.h"
#include "platform/windows/input.h"
#include "skinctrl/dvxbutton.h"
#include "support/pump.h"

namespace {

using namespace apptest;
using namespace platform;

// The contrast of a drawn caption: the colour most of the face around the caption shows
// (inside the button's frame and edges, in the caption's rows and two more above and
// below), against the caption's most distinct pixel.
double CaptionContrast(const std::function<COLORREF(int, int)>& pixel, const TRect& button) {
    constexpr int kInset = 4;  // past the frame, the default edge and the focus mark
    const TRect inner(button.left + kInset, button.top + kInset, button.right - kInset, button.bottom - kInset);
    auto modeOf = [&](const TRect& r) {
        std::map<COLORREF, int> counts;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) ++counts[pixel(x, y)];
        return std::max_element(counts.begin(), counts.end(),
                                [](const auto& a, const auto& b) { return a.second < b.second; })
            ->first;
    };
    if (inner.IsEmpty()) return 0;
    // The caption's rows: those with a pixel that stands apart from the face.
    const COLORREF face = modeOf(inner);
    int top = inner.bottom, bottom = inner.top;
    for (int y = inner.top; y < inner.bottom; ++y)
        for (int x = inner.left; x < inner.right; ++x)
            if (ContrastRatio(pixel(x, y), face) >= 1.5) top = std::min(top, y), bottom = std::max(bottom, y + 1);
    if (top >= bottom) return 1;  // nothing drawn on the face
    const TRect around(inner.left, std::max<int>(inner.top, top - 2), inner.right,
                       std::min<int>(inner.bottom, bottom + 2));
    const COLORREF behind = modeOf(around);
    double caption = 1;
    for (int y = around.top; y < around.bottom; ++y)
        for (int x = around.left; x < around.right; ++x)
            caption = std::max(caption, ContrastRatio(pixel(x, y), behind));
    return caption;
}

// Opens each shipped skin in turn, from a copy of the program folder's, and runs `check`
// with the skin's document name.
void WithEachShippedSkin(const std::function<void(const char* document)>& check) {
    UseHeadlessDisplay();
    Sandbox box;
    for (const char* document : {"DefaultImage", "Graphite", "Ocean"}) {
        SCOPED_TRACE(document);
        std::string error;
        ASSERT_TRUE(OpenSkin(box.Folder() + "Images/" + document + ".xml", error)) << error;
        check(document);
    }
}

enum class Look { Normal, Hover, Pressed, Default, Focused, Selected };
const char* Name(Look look) {
    switch (look) {
        case Look::Normal:
            return "normal";
        case Look::Hover:
            return "hover";
        case Look::Pressed:
            return "pressed";
        case Look::Default:
            return "default";
        case Look::Focused:
            return "focused";
        default:
            return "selected tab";
    }
}

TEST(SkinCaptions, EveryCaptionOfEveryShippedSkinStandsOutFromItsFaceInEveryState) {
    int measured = 0;
    WithEachShippedSkin([&](const char* document) {
        for (const skinnames::Window& window : skinnames::Windows())
            for (const skinnames::Item& entry : window.items) {
                if (entry.pictures != skinnames::Pictures::Button && entry.pictures != skinnames::Pictures::Tab)
                    continue;
                const SkinItem* item = GetSkinItem(GetSkinSection(window.section), entry.name);
                const std::string base =
                    JoinSkinPath(SkinImageFolder, std::string(window.folder) + "/" + std::string(item->Image));
                const bool tab = entry.pictures == skinnames::Pictures::Tab;
                std::vector<Look> looks =
                    tab ? std::vector<Look>{Look::Normal, Look::Selected}
                        : std::vector<Look>{Look::Normal, Look::Hover, Look::Pressed, Look::Default, Look::Focused};
                for (Look look : looks) {
                    SCOPED_TRACE(std::string(window.section) + "/" + entry.name + " " + Name(look));
                    // The button as a window shows it: its pictures, the focus mark, on a form
                    // whose default button it may be.
                    auto form = std::make_unique<TForm>(nullptr);
                    form->SetBorderStyle(bsNone);
                    form->SetBounds(0, 0, item->Width + 40, item->Height + 40);
                    form->AfterConstruction();
                    // The keyboard elsewhere: on a control that is no button.
                    auto* other = new TEdit(form.get());
                    other->SetParent(form.get());
                    other->SetBounds(0, 0, 10, 10);
                    auto* button = new skinctrl::TdvxImageButton(form.get());
                    button->SetParent(form.get());
                    button->SetBounds(20, 20, item->Width, item->Height);
                    button->SetDrawFocused(true);
                    button->PicNormal()->LoadFromFile(base + (look == Look::Selected ? "-move.bmp" : ".bmp"));
                    button->PicMouseOn()->LoadFromFile(base + (tab ? ".bmp" : "-move.bmp"));
                    button->PicMouseDown()->LoadFromFile(base + (tab ? ".bmp" : "-down.bmp"));
                    button->SetDefault(look == Look::Default);
                    form->Show();
                    testsupport::PumpWindows();
                    if (look == Look::Focused)
                        button->SetFocus();
                    else
                        other->SetFocus();
                    testsupport::PumpWindows();
                    const int cx = 20 + item->Width / 2, cy = 20 + item->Height / 2;
                    if (look == Look::Hover || look == Look::Pressed) {
                        // From beside the button onto it: the application tells the
                        // controls the pointer came and went.
                        for (TPoint at : {TPoint(2, 2), TPoint(cx, cy)}) {
                            InputMouseMove(form->Handle(), at.x, at.y);
                            Application->ProcessMessages();
                        }
                        testsupport::PumpWindows();
                    }
                    if (look == Look::Pressed) {
                        InputMouseButton(form->Handle(), cx, cy, MouseButton::Left, true);
                        testsupport::PumpWindows();
                    }
                    EXPECT_EQ(button->IsMouseOver(), look == Look::Hover || look == Look::Pressed);
                    EXPECT_EQ(button->IsMouseDown(), look == Look::Pressed);
                    EXPECT_EQ(button->IsActiveDefault(), look == Look::Default);
                    EXPECT_EQ(button->Focused(), look == Look::Focused || look == Look::Pressed);
                    const double contrast =
                        CaptionContrast([&](int x, int y) { return GetWindowSurfacePixel(form->Handle(), x, y); },
                                        Bounds(20, 20, item->Width, item->Height));
                    EXPECT_GE(contrast, 4.5);
                    if (std::string(document) == "Ocean" && std::string(window.section) == "about")
                        SaveWindowImage(form->Handle(), std::string("captions-about-ok-ocean-") + Name(look) + ".png");
                    if (look == Look::Pressed) {
                        InputMouseButton(form->Handle(), cx, cy, MouseButton::Left, false);
                        testsupport::PumpWindows();
                    }
                    ++measured;
                }
            }
    });
    EXPECT_GT(measured, 300);
}

// Along the whole outline of the region a window gets from its size item, corners
// included, its background picture shows the border's colour (the colour of the middle of
// its bottom edge): no corner where the region cuts through the face instead.
TEST(SkinBorders, EveryWindowsBorderFollowsItsRoundedCorners) {
    int windows = 0;
    WithEachShippedSkin([&](const char*) {
        for (const skinnames::Window& window : skinnames::Windows()) {
            SCOPED_TRACE(window.section);
            const SkinSectionHandle section = GetSkinSection(window.section);
            const SkinItem size = *GetSkinItem(section, window.sizeItem);
            // The background: the first item with a picture of its own, as large as the window.
            const SkinItem* back = GetSkinItem(section, window.items.front().name);
            TPicture picture;
            picture.LoadFromFile(
                JoinSkinPath(SkinImageFolder, std::string(window.folder) + "/" + std::string(back->Image) + ".bmp"));
            ASSERT_EQ(picture.Width(), size.Width);
            ASSERT_EQ(picture.Height(), size.Height);
            TBitmap* bitmap = picture.Bitmap();
            const COLORREF border = ColorToRGB(bitmap->Canvas()->Pixels(size.Width / 2, size.Height - 1));
            HRGN region = CreateRoundRectRgn(0, 0, size.Width, size.Height, size.Left, size.Top);
            auto in = [&](int x, int y) { return PtInRegion(region, x, y) != 0; };
            int outline = 0, other = 0;
            for (int y = 0; y < size.Height; ++y)
                for (int x = 0; x < size.Width; ++x) {
                    if (!in(x, y) || (in(x - 1, y) && in(x + 1, y) && in(x, y - 1) && in(x, y + 1))) continue;
                    ++outline;
                    other += ColorToRGB(bitmap->Canvas()->Pixels(x, y)) != border;
                }
            DeleteObject(region);
            EXPECT_GT(outline, size.Width + size.Height);
            EXPECT_EQ(other, 0) << "outline pixels that are not the border";
            ++windows;
        }
    });
    EXPECT_EQ(windows, 27);
}

}  // namespace
