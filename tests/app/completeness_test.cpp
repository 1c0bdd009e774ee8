// Every (section, item) the built windows ask the skin reader for, collected by a
// recording reader: the default skin answers each, every picture it names is there and
// decodes, and the shipped skins validate against the schema.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>

#include "app/convertwin.h"
#include "app/dvdfrm.h"
#include "app/mainfrm.h"
#include "app_support.h"
#include "dialogs/aboutfrm.h"
#include "dialogs/clipfrm.h"
#include "dialogs/customfrm.h"
#include "dialogs/editfrm.h"
#include "dialogs/optionfrm.h"
#include "dialogs/profrm.h"
#include "libs/morvanalyzeimg/skin_names.h"
#include "platform/core/sysutils.h"
#include "skinctrl/dvxbutton.h"
#include "skinctrl/dvxcheckbox.h"
#include "skinctrl/dvxpublic.h"
#include "treeview/vtheader.h"
#include "support/process.h"

namespace {

using namespace apptest;

std::map<SkinSectionHandle, std::string> gSections;
std::set<std::pair<std::string, std::string>> gAsked;

SkinSectionHandle RecordSection(const char* name) {
    SkinSectionHandle h = ::GetSkinSection(name);
    gSections[h] = name;
    return h;
}
const SkinItem* RecordItem(SkinSectionHandle section, const char* name) {
    gAsked.insert({gSections[section], name});
    return ::GetSkinItem(section, name);
}

TEST(SkinCompleteness, TheDefaultSkinAnswersEveryItemTheWindowsAskForWithItsPictures) {
    UseHeadlessDisplay();
    Sandbox box;
    SkinReader recording;
    recording.GetSkinSection = RecordSection;
    recording.GetSkinItem = RecordItem;
    SetSkinReader(&recording);
    {
        frmEdit = new TfrmEdit(nullptr, nullptr);
        frmClip = new TfrmClip(nullptr, nullptr);
        frmCustom = new TfrmCustom(nullptr);
        frmConvert = new TfrmConvert(nullptr);
        frmPro = new TfrmPro(nullptr);
        frmAbout = new TfrmAbout(nullptr);
        frmOption = new TfrmOption(nullptr, nullptr);
        frmDVD = new TfrmDVD(nullptr);
        TfrmMain main(nullptr);
        main.FormShow(&main);
        main.ReloadAllSkins();
        for (platform::TForm* f : std::initializer_list<platform::TForm*>{frmEdit, frmClip, frmCustom, frmConvert,
                                                                          frmPro, frmAbout, frmOption, frmDVD})
            delete f;
        frmEdit = nullptr, frmClip = nullptr, frmCustom = nullptr, frmConvert = nullptr;
        frmPro = nullptr, frmAbout = nullptr, frmOption = nullptr, frmDVD = nullptr;
    }
    SetSkinReader(nullptr);
    // Every window asked for its size item at least.
    std::set<std::string> sections;
    for (const auto& [section, item] : gAsked) sections.insert(section);
    EXPECT_EQ(sections, (std::set<std::string>{"main", "edit", "clip", "customize", "convert", "properties", "about",
                                               "option", "dvdloader"}));

    ASSERT_EQ(OpenSkinDocument(box.DefaultSkin().c_str()), 0);
    const char* folder = nullptr;
    GetSkinImageFolder(&folder);
    std::vector<std::string> pictures;
    for (const auto& [section, item] : gAsked) {
        SCOPED_TRACE(section + "/" + item);
        const SkinItem* record = GetSkinItem(GetSkinSection(section.c_str()), item.c_str());
        ASSERT_NE(record->Reserved, kSkinItemNotFound);
        // The shared table names it, with the pictures it has.
        const skinnames::Window* window = nullptr;
        for (const skinnames::Window& w : skinnames::Windows())
            if (section == w.section) window = &w;
        ASSERT_NE(window, nullptr);
        if (item == window->sizeItem) continue;
        const skinnames::Item* entry = nullptr;
        for (const skinnames::Item& i : window->items)
            if (item == i.name) entry = &i;
        ASSERT_NE(entry, nullptr) << "not in skin_names.h";
        int states = entry->pictures == skinnames::Pictures::Button ? 4
                     : entry->pictures == skinnames::Pictures::Tab  ? 2
                     : entry->pictures == skinnames::Pictures::None ? 0
                                                                     : 1;
        if (states) {
            ASSERT_TRUE(record->Image && *record->Image);
        }
        for (int s = 0; s < states; ++s) {
            std::string path = JoinSkinPath(JoinSkinPath(folder, window->folder), SkinImageName(record->Image, s));
            EXPECT_TRUE(fs::exists(path)) << path;
            pictures.push_back(path);
        }
    }
    ASSERT_FALSE(pictures.empty());
    if (std::system("command -v identify >/dev/null 2>&1") != 0) GTEST_SKIP() << "identify is not installed";
    std::string command = "identify -format '%w\\n'";
    for (const std::string& p : pictures) command += " " + testsupport::ShellQuote(p);
    int status = -1;
    std::string out = testsupport::Capture(command + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), long(pictures.size())) << out;
}

// Visible within its window (the window itself need not be shown).
bool Showing(platform::TControl* c) {
    for (; c && c->Parent(); c = c->Parent())
        if (!c->Visible()) return false;
    return true;
}

platform::TRect ScreenRect(platform::TControl* c) {
    platform::TPoint p = c->ClientToScreen(platform::TPoint(0, 0));
    return platform::TRect(p.x, p.y, p.x + c->Width(), p.y + c->Height());
}

void Collect(platform::TWinControl* parent, std::vector<platform::TLabel*>& labels,
             std::vector<skinctrl::TdvxImageButton*>& buttons) {
    for (platform::TControl* c : skinctrl::ChildControls(parent)) {
        if (auto* l = dynamic_cast<platform::TLabel*>(c)) labels.push_back(l);
        if (auto* b = dynamic_cast<skinctrl::TdvxImageButton*>(c)) buttons.push_back(b);
        if (auto* w = dynamic_cast<platform::TWinControl*>(c)) Collect(w, labels, buttons);
    }
}

fs::path Artifacts() {
    const char* build = std::getenv("LUMACAST_BUILD_DIR");
    const fs::path artifacts = fs::path(build ? build : ".") / "artifacts";
    fs::create_directories(artifacts);
    return artifacts;
}

// Makes every window under each shipped skin, as the program does at start, and hands them
// to `check` with the skin's name; each window's views (the customisation dialog's three
// pages) are shown in turn by `check` through ShowView.
using WindowsCheck = std::function<void(const std::string& skin, TfrmMain& main, const std::vector<platform::TForm*>& forms)>;

// Every window of the program, made under the skin document at `path`.
void WithTheWindows(Sandbox& box, const fs::path& path, const WindowsCheck& check) {
    StoreSetting("Skin", path.string());
    auto main = std::make_unique<TfrmMain>(nullptr);
    main->AfterConstruction();
    ASSERT_EQ(main->SkinPath, path.string());
    frmEdit = new TfrmEdit(nullptr, nullptr);
    frmClip = new TfrmClip(nullptr, nullptr);
    frmCustom = new TfrmCustom(nullptr);
    frmConvert = new TfrmConvert(nullptr);
    frmPro = new TfrmPro(nullptr);
    frmAbout = new TfrmAbout(nullptr);
    frmOption = new TfrmOption(nullptr, nullptr);
    frmDVD = new TfrmDVD(nullptr);
    main->FormShow(main.get());  // the main window's title comes with its first showing
    check(path.stem().string(), *main, {main.get(), frmEdit, frmClip, frmCustom, frmConvert, frmPro, frmAbout, frmOption, frmDVD});
    for (platform::TForm* f : std::initializer_list<platform::TForm*>{frmEdit, frmClip, frmCustom, frmConvert,
                                                                      frmPro, frmAbout, frmOption, frmDVD})
        delete f;
    frmEdit = nullptr, frmClip = nullptr, frmCustom = nullptr, frmConvert = nullptr;
    frmPro = nullptr, frmAbout = nullptr, frmOption = nullptr, frmDVD = nullptr;
    (void)box;
}

void WithEveryShippedSkin(const WindowsCheck& check) {
    UseHeadlessDisplay();
    Sandbox box;
    int skins = 0;
    for (const auto& document : fs::directory_iterator(box.program.path() / "Images")) {
        if (document.path().extension() != ".xml") continue;
        ++skins;
        SCOPED_TRACE(document.path().filename().string());
        WithTheWindows(box, document.path(), check);
    }
    EXPECT_EQ(skins, 3);
}

// The views of a window: the customisation dialog's pages, the player page with each tab
// of both players' tab sets; one view for the others.
struct CustomView {
    int page;
    bool embedded;
    int tab;
};
constexpr CustomView kCustomViews[] = {{1, false, 0}, {2, false, 0}, {3, false, 0}, {3, false, 1}, {3, false, 2},
                                       {3, false, 3}, {3, false, 6}, {3, true, 3},  {3, true, 4},  {3, true, 5}};
int Views(platform::TForm* form) { return form == frmCustom ? int(std::size(kCustomViews)) : 1; }
void ShowView(platform::TForm* form, int view) {
    if (form != frmCustom) return;
    const CustomView& v = kCustomViews[view];
    (v.embedded ? frmCustom->swfType_1 : frmCustom->swfType_2)->SetChecked(true);
    frmCustom->ShowPage(v.page);
    if (v.page != 3) return;
    if (v.embedded)
        frmCustom->ShowEmbeddedTab(v.tab);
    else
        frmCustom->ShowProgressiveTab(v.tab);
}

// Under every shipped skin each window's title (a label in its top strip) stands clear of
// the window buttons, wherever the skin puts them, on every page.
TEST(SkinTitles, EveryShippedSkinLeavesTheWindowTitlesClearOfTheButtons) {
    const fs::path artifacts = Artifacts();
    WithEveryShippedSkin([&](const std::string& skin, TfrmMain& main, const std::vector<platform::TForm*>& forms) {
        for (platform::TForm* form : forms)
            for (int view = 0; view < Views(form); ++view) {
                SCOPED_TRACE(form->Caption() + " view " + std::to_string(view));
                ShowView(form, view);
                std::vector<platform::TLabel*> labels;
                std::vector<skinctrl::TdvxImageButton*> buttons;
                Collect(form, labels, buttons);
                const platform::TRect window = ScreenRect(form);
                int titles = 0;
                for (platform::TLabel* label : labels) {
                    const platform::TRect l = ScreenRect(label);
                    if (!Showing(label) || label->Caption().empty() || l.top - window.top >= 40) continue;
                    ++titles;
                    for (skinctrl::TdvxImageButton* button : buttons) {
                        const platform::TRect b = ScreenRect(button);
                        if (!Showing(button)) continue;
                        EXPECT_FALSE(l.left < b.right && b.left < l.right && l.top < b.bottom && b.top < l.bottom)
                            << "\"" << label->Caption() << "\" under " << button->Name();
                    }
                }
                EXPECT_GE(titles, 1) << "a title in the top strip";
            }
        ShowView(frmCustom, 0);
        main.Show();
        frmOption->Show();
        platform::Application->ProcessMessages();
        platform::SaveWindowImage(main.Handle(), (artifacts / ("titles-main-" + skin + ".png")).string());
        platform::SaveWindowImage(frmOption->Handle(), (artifacts / ("titles-option-" + skin + ".png")).string());
    });
}

// The contrast of a drawn text: its most distinct pixel against the colour most of its
// rectangle shows.
double DrawnContrast(const std::function<platform::COLORREF(int, int)>& pixel, const platform::TRect& r) {
    std::map<platform::COLORREF, int> counts;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) ++counts[pixel(x, y)];
    if (counts.empty()) return 0;
    auto back = std::max_element(counts.begin(), counts.end(),
                                 [](const auto& a, const auto& b) { return a.second < b.second; })->first;
    double best = 1;
    for (const auto& [colour, n] : counts) best = std::max(best, ContrastRatio(colour, back));
    return best;
}
double DrawnContrast(platform::HWND window, const platform::TRect& r) {
    return DrawnContrast([window](int x, int y) { return platform::GetWindowSurfacePixel(window, x, y); }, r);
}

// The caption of a button: its text's extent, centred in the button as the button draws it.
platform::TRect CaptionRect(skinctrl::TdvxCustomButton* button, const platform::TRect& r) {
    platform::TBitmap scratch;
    scratch.SetSize(1, 1);
    scratch.Canvas()->SetFont(button->Font());
    scratch.Canvas()->Font()->SetStyle(button->Font()->Style() + platform::TFontStyles{platform::fsBold});
    const int w = std::min<int>(r.Width(), scratch.Canvas()->TextWidth(button->GetCaption()) + 2);
    const int h = std::min<int>(r.Height(), scratch.Canvas()->TextHeight(button->GetCaption()));
    const int left = r.left + (r.Width() - w) / 2, top = r.top + (r.Height() - h) / 2;
    return platform::TRect(left, top, left + w, top + h);
}

// Every label, check box and button caption of every window, on every page, under every
// shipped skin stands out from what is drawn behind it: 4.5:1, or 3:1 for large text.
TEST(SkinTexts, EveryTextOfEveryShippedSkinStandsOutFromItsBackground) {
    const fs::path artifacts = Artifacts();
    WithEveryShippedSkin([&](const std::string& skin, TfrmMain&, const std::vector<platform::TForm*>& forms) {
        for (platform::TForm* form : forms)
            for (int view = 0; view < Views(form); ++view) {
                SCOPED_TRACE(form->Caption() + " view " + std::to_string(view));
                ShowView(form, view);
                if (form == frmConvert) frmConvert->OnShow = nullptr;  // its look, without a run
                form->Show();
                platform::Application->ProcessMessages();
                const platform::TPoint origin = form->ClientToScreen(platform::TPoint(0, 0));
                std::vector<platform::TControl*> texts;
                std::function<void(platform::TWinControl*)> collect = [&](platform::TWinControl* parent) {
                    for (platform::TControl* c : skinctrl::ChildControls(parent)) {
                        auto* label = dynamic_cast<platform::TCustomLabel*>(c);
                        auto* box = dynamic_cast<skinctrl::TdvxCheckBox*>(c);
                        auto* button = dynamic_cast<skinctrl::TdvxCustomButton*>(c);
                        if ((label && !label->Caption().empty()) || (box && !box->Caption().empty()) ||
                            (button && !platform::Trim(button->GetCaption()).empty()))
                            texts.push_back(c);
                        if (auto* w = dynamic_cast<platform::TWinControl*>(c)) collect(w);
                    }
                };
                collect(form);
                for (platform::TControl* c : texts) {
                    if (!Showing(c)) continue;
                    platform::TRect r = ScreenRect(c);
                    // A text under another control (a tab page over another) is not seen.
                    auto* own = dynamic_cast<platform::TWinControl*>(c);
                    const platform::HWND expected = own ? own->Handle() : c->Parent()->Handle();
                    if (platform::WindowFromPoint(platform::TPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2)) !=
                        expected)
                        continue;
                    r = platform::TRect(std::max<long>(r.left - origin.x, 0), std::max<long>(r.top - origin.y, 0),
                                        std::min<long>(r.right - origin.x, form->ClientWidth()),
                                        std::min<long>(r.bottom - origin.y, form->ClientHeight()));
                    // A check box's caption stands right of its box, a button's in its middle.
                    if (dynamic_cast<skinctrl::TdvxCheckBox*>(c)) r.left = std::min(r.right, r.left + 20);
                    auto* button = dynamic_cast<skinctrl::TdvxCustomButton*>(c);
                    if (button) r = CaptionRect(button, r);
                    if (r.IsEmpty()) continue;
                    const platform::TFont* font = c->Font();
                    const bool large = font->Size() >= 18 || (font->Size() >= 14 && font->Style().Contains(platform::fsBold));
                    const std::string text = button ? button->GetCaption()
                                             : dynamic_cast<platform::TCustomLabel*>(c)
                                                 ? dynamic_cast<platform::TCustomLabel*>(c)->Caption()
                                                 : dynamic_cast<skinctrl::TdvxCheckBox*>(c)->Caption();
                    EXPECT_GE(DrawnContrast(form->Handle(), r), large ? 3.0 : 4.5) << "\"" << text << "\" in " << skin;
                }
                platform::SaveWindowImage(form->Handle(), (artifacts / ("texts-" + form->Caption() + "-" +
                                                                        std::to_string(view) + "-" + skin + ".png"))
                                                              .string());
                form->Hide();
            }
        ShowView(frmCustom, 0);
    });
}

// No window, on any page or tab, under any shipped skin shows the key colour its pictures
// mark their see-through corners with.
TEST(SkinLook, NoWindowShowsThePicturesKeyColour) {
    const platform::COLORREF key = platform::ColorToRGB(skinctrl::DVX_KEY_COLOR);
    WithEveryShippedSkin([&](const std::string& skin, TfrmMain&, const std::vector<platform::TForm*>& forms) {
        for (platform::TForm* form : forms)
            for (int view = 0; view < Views(form); ++view) {
                ShowView(form, view);
                if (form == frmConvert) frmConvert->OnShow = nullptr;  // its look, without a run
                form->Show();
                platform::Application->ProcessMessages();
                int keyed = 0;
                const int width = form->ClientWidth(), height = form->ClientHeight();
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                        keyed += platform::GetWindowSurfacePixel(form->Handle(), x, y) == key;
                EXPECT_EQ(keyed, 0) << form->Caption() << " view " << view << " in " << skin;
                form->Hide();
            }
        ShowView(frmCustom, 0);
    });
}

// The page of output kinds shows its own background where nothing of it stands: no empty
// panel waits there for the player page's preview.
TEST(SkinLook, ThePageOfOutputKindsShowsNoEmptyPanel) {
    WithEveryShippedSkin([&](const std::string& skin, TfrmMain&, const std::vector<platform::TForm*>&) {
        ShowView(frmCustom, 1);
        frmCustom->Show();
        platform::Application->ProcessMessages();
        // Where the preview stands on the player page; the page's background is the same
        // along each row, so beside the place it shows what the place should show.
        const platform::TRect place = frmCustom->webPanel->BoundsRect();
        const int beside = std::min<int>(place.right + 6, frmCustom->ClientWidth() - 4);
        int other = 0;
        for (int y = place.top; y < place.bottom; ++y)
            for (int x = place.left; x < place.right; ++x)
                other += platform::GetWindowSurfacePixel(frmCustom->Handle(), x, y) !=
                         platform::GetWindowSurfacePixel(frmCustom->Handle(), beside, y);
        EXPECT_EQ(other, 0) << skin;
        frmCustom->Hide();
        ShowView(frmCustom, 0);
    });
}

// A disabled button stands out less from the window than the same button enabled, in
// every shipped skin: its picture is closer to the background it sits on; a selected tab
// is no paler than the others.
TEST(SkinTexts, DisabledButtonsLookDimmerAndSelectedTabsNotFaded) {
    UseHeadlessDisplay();
    Sandbox box;
    int checked = 0;
    for (const char* document : {"DefaultImage", "Graphite", "Ocean"}) {
        SCOPED_TRACE(document);
        std::string error;
        ASSERT_TRUE(OpenSkin(box.Folder() + "Images/" + document + ".xml", error)) << error;
        SkinSectionHandle main = GetSkinSection("main");
        platform::TPicture background;
        background.LoadFromFile(JoinSkinPath(SkinImageFolder, "main/" + std::string(GetSkinItem(main, "Background")->Image) + ".bmp"));
        // The mean colour of a picture, or of the background where a button stands.
        auto mean = [](platform::TBitmap* b, const platform::TRect& r) {
            double red = 0, green = 0, blue = 0, n = 0;
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x) {
                    const platform::COLORREF c = platform::ColorToRGB(b->Canvas()->Pixels(x, y));
                    red += platform::GetRValue(c), green += platform::GetGValue(c), blue += platform::GetBValue(c), ++n;
                }
            return platform::RGB(platform::BYTE(red / n), platform::BYTE(green / n), platform::BYTE(blue / n));
        };
        for (const char* name : {"edit", "clip", "merge", "slide", "btnConvert", "btnStop", "btnPhoto"}) {
            SCOPED_TRACE(name);
            const SkinItem* item = GetSkinItem(main, name);
            const std::string base = JoinSkinPath(SkinImageFolder, "main/" + std::string(item->Image));
            platform::TPicture normal, disabled;
            normal.LoadFromFile(base + ".bmp");
            disabled.LoadFromFile(base + "-dis.bmp");
            const platform::TRect whole(0, 0, normal.Width(), normal.Height());
            const platform::COLORREF under =
                mean(background.Bitmap(), platform::Bounds(item->Left, item->Top, item->Width, item->Height));
            EXPECT_LT(ContrastRatio(mean(disabled.Bitmap(), whole), under),
                      ContrastRatio(mean(normal.Bitmap(), whole), under));
            ++checked;
        }
        // A selected tab (its mouse-over picture) keeps its caption as clear as an unselected
        // one: never faded like a disabled face.
        for (const char* name : {"tabCrop", "tabEffect"}) {
            SCOPED_TRACE(name);
            const std::string base =
                JoinSkinPath(SkinImageFolder, "edit/" + std::string(GetSkinItem(GetSkinSection("edit"), name)->Image));
            platform::TPicture normal, selected;
            normal.LoadFromFile(base + ".bmp");
            selected.LoadFromFile(base + "-move.bmp");
            auto caption = [](platform::TPicture& p) {
                // The middle band, away from the frame.
                const platform::TRect band(4, p.Height() / 4, p.Width() - 4, p.Height() * 3 / 4);
                return DrawnContrast(
                    [&p](int x, int y) { return platform::ColorToRGB(p.Bitmap()->Canvas()->Pixels(x, y)); }, band);
            };
            EXPECT_GE(caption(selected), caption(normal));
        }
    }
    EXPECT_EQ(checked, 21);
}

TEST(SkinCompleteness, TheShippedSkinsValidateAgainstTheSchema) {
    fs::path images = BuiltProgramFolder() / "Images";
    const char* source = std::getenv("LUMACAST_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    int checked = 0;
    for (const auto& entry : fs::directory_iterator(images)) {
        if (entry.path().extension() != ".xml") continue;
        int status = -1;
        std::string out = testsupport::Capture("xmllint --noout --schema " +
                                               testsupport::ShellQuote(std::string(source) + "/docs/skin.xsd") + " " +
                                               testsupport::ShellQuote(entry.path().string()) + " 2>&1",
                                               &status);
        EXPECT_EQ(status, 0) << out;
        ++checked;
    }
    EXPECT_GE(checked, 2);
}

}  // namespace

namespace {

// On one making of every window (the expensive part): every check box wears BlueGlass and
// every radio button WinXP, and the program's three lists carry their options as their
// windows set them. Three are their own (docs/mainwindow.md): the job list's horizontal
// scroll bar, a click that never scrolls it sideways, and a segment list without tree
// lines and root.
TEST(ProgramWindows, ChoiceBoxesAndListsCarryTheirStylesAndOptions) {
    using namespace treeview;
    UseHeadlessDisplay();
    Sandbox box;
    WithTheWindows(box, box.DefaultSkin(), [](const std::string&, TfrmMain& main, const std::vector<platform::TForm*>& forms) {
        int checks = 0, radios = 0;
        std::function<void(platform::TComponent*)> walk = [&](platform::TComponent* owner) {
            for (int i = 0; i < owner->ComponentCount(); ++i) {
                platform::TComponent* c = owner->Components(i);
                if (auto* radio = dynamic_cast<skinctrl::TdvxRadioButton*>(c)) {
                    ++radios;
                    EXPECT_EQ(radio->GetUIStyle(), skinctrl::WinXP) << radio->Name();
                } else if (auto* check = dynamic_cast<skinctrl::TdvxCheckBox*>(c)) {
                    ++checks;
                    EXPECT_EQ(check->GetUIStyle(), skinctrl::BlueGlass) << check->Name();
                }
                walk(c);
            }
        };
        for (platform::TForm* form : forms) walk(form);
        EXPECT_GT(checks, 0);
        EXPECT_GT(radios, 0);

        constexpr TVTPaintOptions kListPaint = DefaultPaintOptions | toHideFocusRect | toUseBlendedSelection;
        struct Expected {
            const char* list;
            TVastStringTree* tree;
            TVTMiscOptions misc;
            TVTPaintOptions paint;
            TVTSelectionOptions selection;
            TVTAutoOptions autos;
            treeview::TScrollStyle bars;
            TVTHeaderStyle header;
        };
        const Expected lists[] = {
            {"job list", main.NodeTree, DefaultMiscOptions | toCheckSupport | toEditable, kListPaint,
             toExtendedFocus | toFullRowSelect | toMultiSelect | toRightClickSelect,
             DefaultAutoOptions | toDisableAutoscrollOnFocus, treeview::ssBoth, hsThickButtons},
            {"segment list", frmClip->ClipNodeTree, DefaultMiscOptions | toCheckSupport,
             kListPaint & ~(toShowRoot | toShowTreeLines),
             toExtendedFocus | toFullRowSelect | toRightClickSelect, DefaultAutoOptions, treeview::ssVertical,
             hsFlatButtons},
            {"title list", frmDVD->NodeTree, DefaultMiscOptions | toCheckSupport, DefaultPaintOptions,
             toExtendedFocus | toFullRowSelect, DefaultAutoOptions, treeview::ssVertical, hsPlates},
        };
        for (const Expected& e : lists) {
            SCOPED_TRACE(e.list);
            auto* options = e.tree->TreeOptions();
            EXPECT_EQ(options->MiscOptions(), e.misc);
            EXPECT_EQ(options->PaintOptions(), e.paint);
            EXPECT_EQ(options->SelectionOptions(), e.selection);
            EXPECT_EQ(options->AutoOptions(), e.autos);
            EXPECT_EQ(options->AnimationOptions(), TVTAnimationOptions(0));
            EXPECT_EQ(options->StringOptions(), DefaultStringOptions);
            EXPECT_EQ(e.tree->ScrollBarOptions()->ScrollBars(), e.bars);
            EXPECT_EQ(e.tree->Header()->Style(), e.header);
            EXPECT_EQ(e.tree->BorderStyle(), platform::bsNone);
            // No frame: the client area starts at the window's left edge.
            EXPECT_EQ(e.tree->ClientToScreen(platform::TPoint(0, 0)).x,
                      e.tree->Parent()->ClientToScreen(platform::TPoint(e.tree->Left(), 0)).x);
        }
    });
}

}  // namespace
