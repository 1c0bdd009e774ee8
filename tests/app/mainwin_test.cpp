// The main window, headless, over a temporary store and program folder: its state before
// the first showing, the item buttons and their pictures, the help menu's place, the
// links and the updater, the profile list, the skin catalogue and re-skinning.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <memory>
#include <sstream>
#include <tuple>
#include <unordered_set>

#include "app/mainfrm.h"
#include "app_support.h"
#include "dialogs/customfrm.h"
#include "dialogs/optionfrm.h"
#include "jobmodel/dvdload.h"
#include "jobmodel/itemtree.h"
#include "jobmodel/joblist.h"
#include "jobmodel/mediaitem.h"
#include "jobmodel/jobrows.h"
#include "jobmodel/profiles.h"
#include "jobmodel/treerows.h"
#include "libs/morvconverter/formats.h"
#include "platform/controls/dialogs.h"
#include "platform/controls/filectrl.h"
#include "platform/core/shell.h"
#include "platform/windows/devicemonitor.h"
#include "platform/graphics/graphics.h"
#include "platform/windows/backend.h"
#include "platform/windows/input.h"
#include "support/picture_bombs.h"
#include "support/pump.h"

namespace {

using namespace apptest;
using namespace platform;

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

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override { UseHeadlessDisplay(); }
    void Make() {
        main = std::make_unique<TfrmMain>(nullptr);
        main->AfterConstruction();
    }
    void TearDown() override {
        main.reset();
        if (frmCustom) delete frmCustom;
        if (frmOption) delete frmOption;
        frmCustom = nullptr;
        frmOption = nullptr;
    }
    // A row of a 10 s clip of 320 x 240 at `path`, selected, in the shown main window.
    jobmodel::Row ShowSelectedClip(const std::string& path) {
        main->FormShow(main.get());
        std::unordered_set<std::string> names;
        MediaInfo* info = jobmodel::NewMediaInfo();
        info->duration = info->durationSeconds = 10;
        info->width = 320;
        info->height = 240;
        jobmodel::Row row = jobmodel::AppendFileRow(*main->Rows, path, info, names);
        main->Rows->SetSelected(row, true);
        main->Show();
        return row;
    }

    Sandbox box;
    std::unique_ptr<TfrmMain> main;
};

struct Named {
    const char* item;
    skinctrl::TdvxImageButton* TfrmMain::*button;
};
const Named kCommandButtons[] = {
    {"edit", &TfrmMain::edit},           {"clip", &TfrmMain::clip},       {"merge", &TfrmMain::merge},
    {"slide", &TfrmMain::slide},         {"customize", &TfrmMain::customize}, {"btnConvert", &TfrmMain::btnConvert},
    {"btnPlay", &TfrmMain::btnPlay},     {"btnStop", &TfrmMain::btnStop}, {"btnPhoto", &TfrmMain::btnPhoto},
};

// The centre pixel of a picture file.
TColor CentrePixel(const std::string& path) {
    TPicture picture;
    picture.LoadFromFile(path);
    return picture.Bitmap()->Canvas()->Pixels(picture.Width() / 2, picture.Height() / 2);
}

TEST_F(MainWindowTest, BeforeTheFirstShowingTheListIsHiddenAndTheCommandsAreDisabledWithTheirPictures) {
    Make();
    EXPECT_FALSE(main->NodeTree->Visible());
    for (const Named& n : kCommandButtons) EXPECT_FALSE((main.get()->*n.button)->Enabled()) << n.item;
    EXPECT_TRUE(main->addFile->Enabled());
    // The skin gives the window its size and the output folder shows in its edit.
    EXPECT_EQ(main->Width(), main->Skin().Width());
    EXPECT_EQ(main->Height(), main->Skin().Height());
    EXPECT_EQ(main->OutputPath->Text(), main->OutputFolder);
    EXPECT_EQ(main->SkinPath, box.DefaultSkin());

    main->Show();
    Application->ProcessMessages();
    for (const Named& n : kCommandButtons) {
        skinctrl::TdvxImageButton* b = main.get()->*n.button;
        TPoint centre = b->ClientToScreen(TPoint(b->Width() / 2, b->Height() / 2));
        TPoint inForm = main->ScreenToClient(centre);
        EXPECT_EQ(GetWindowSurfacePixel(main->Handle(), inForm.x, inForm.y),
                  CentrePixel(main->Skin().PicturePath(n.item, ssDisabled)))
            << n.item;
    }
    SaveWindowImage(main->Handle(), "mainwin-start.png");
}

// The pixels of a control as the window shows them.
std::vector<COLORREF> Pixels(TCustomForm* form, TControl* control) {
    testsupport::PumpWindows();
    const TPoint at = form->ScreenToClient(control->ClientToScreen(TPoint(0, 0)));
    std::vector<COLORREF> out;
    for (int y = 0; y < control->Height(); ++y)
        for (int x = 0; x < control->Width(); ++x) out.push_back(GetWindowSurfacePixel(form->Handle(), at.x + x, at.y + y));
    return out;
}

// In every shipped skin the keyboard starts where the user works, never on a window button,
// and Tab walks the controls with a mark on each one that has the keyboard.
TEST_F(MainWindowTest, TheKeyboardStartsAwayFromTheWindowButtonsAndEveryStopShowsAMark) {
    for (const char* skin : {"DefaultImage", "Graphite", "Ocean"}) {
        SCOPED_TRACE(skin);
        StoreSetting("Skin", box.Folder() + "Images/" + skin + ".xml");
        Make();
        main->Show();
        main->SetFocus();  // the window manager activates the window
        testsupport::PumpWindows();
        EXPECT_EQ(main->ActiveControl(), main->addFile);
        std::set<TWinControl*> reached;
        for (int step = 0; step < 40; ++step) {
            auto* focused = dynamic_cast<skinctrl::TdvxCustomButton*>(main->ActiveControl());
            if (focused) {
                SCOPED_TRACE(focused->Name());
                for (skinctrl::TdvxImageButton* window : {main->close, main->btnMini, main->btnMenu})
                    EXPECT_NE(focused, window);
                const std::vector<COLORREF> marked = Pixels(main.get(), focused);
                main->OutputPath->SetFocus();  // the keyboard elsewhere
                EXPECT_TRUE(Pixels(main.get(), focused) != marked) << "no focus mark";
                focused->SetFocus();
                testsupport::PumpWindows();
                reached.insert(focused);
            }
            InputKey(VK_TAB, true);
            InputKey(VK_TAB, false);
            Application->ProcessMessages();
            testsupport::PumpWindows();
        }
        for (TWinControl* button : std::initializer_list<TWinControl*>{main->addFile, main->btnOpenpath, main->option})
            EXPECT_TRUE(reached.count(button)) << button->Name();
        if (std::string(skin) == "Graphite") {
            main->btnOpenpath->SetFocus();
            testsupport::PumpWindows();
            SaveWindowImage(main->Handle(), "main-focus-graphite.png");
        }
        main.reset();
    }
}

TEST_F(MainWindowTest, ItemButtonsFollowTheSelectedRow) {
    Make();
    treeview::TVastStringTree& tree = *main->NodeTree;
    auto row = [&](treeview::PVastNode parent, int kind, int role) {
        treeview::PVastNode node = tree.AddChild(parent);
        jobmodel::MediaItem* item = jobmodel::ItemOf(tree, node);
        item->kind = kind;
        jobmodel::SetRowRole(*item, jobmodel::RowRole(role));
        return node;
    };
    treeview::PVastNode file = row(nullptr, jobmodel::mkFile, 0);
    treeview::PVastNode group = row(nullptr, jobmodel::mkMerge, 2);
    treeview::PVastNode member = row(group, jobmodel::mkMerge, 0);
    treeview::PVastNode slide = row(nullptr, jobmodel::mkSlide, 3);
    treeview::PVastNode segment = row(file, jobmodel::mkSegment, 1);
    treeview::PVastNode dvd = row(nullptr, jobmodel::mkDvdTitle, 0);

    struct Case {
        const char* name;
        treeview::PVastNode node;
        bool editClip, mergeSlideCustomize;
    };
    for (const Case& c : {Case{"file", file, true, true}, Case{"merge group", group, false, true},
                          Case{"slide group", slide, false, true}, Case{"member", member, false, false},
                          Case{"segment", segment, true, true}, Case{"DVD title", dvd, true, true}}) {
        SCOPED_TRACE(c.name);
        main->DisableItemButtons(true);
        main->UpdateItemButtons(c.node);
        EXPECT_EQ(main->edit->Enabled(), c.editClip);
        EXPECT_EQ(main->clip->Enabled(), c.editClip);
        EXPECT_EQ(main->merge->Enabled(), c.mergeSlideCustomize);
        EXPECT_EQ(main->slide->Enabled(), c.mergeSlideCustomize);
        EXPECT_EQ(main->customize->Enabled(), c.mergeSlideCustomize);
        EXPECT_TRUE(main->btnConvert->Enabled());
        EXPECT_TRUE(main->btnPlay->Enabled());
    }

    // A mouse release over the list, by what is selected.
    auto select = [&](std::initializer_list<treeview::PVastNode> nodes) {
        tree.ClearSelection();
        for (treeview::PVastNode n : nodes) tree.SetSelected(n, true);
        main->UpdateItemButtons(file);  // everything on, Stop and Snapshot aside
        main->btnStop->SetEnabled(true);
        main->NodeTreeMouseUp(&tree, mbLeft, {}, 0, 0);
    };
    select({});
    EXPECT_FALSE(main->edit->Enabled());
    EXPECT_FALSE(main->merge->Enabled());
    EXPECT_FALSE(main->btnPlay->Enabled());
    EXPECT_FALSE(main->btnStop->Enabled());
    EXPECT_TRUE(main->btnConvert->Enabled());
    select({file});
    EXPECT_TRUE(main->edit->Enabled());
    EXPECT_TRUE(main->btnStop->Enabled());
    select({file, dvd});
    EXPECT_FALSE(main->edit->Enabled());
    EXPECT_FALSE(main->clip->Enabled());
    EXPECT_FALSE(main->customize->Enabled());
    EXPECT_TRUE(main->merge->Enabled());
    EXPECT_TRUE(main->slide->Enabled());
    EXPECT_TRUE(main->btnPlay->Enabled());  // keeps its state
    select({file, member});
    EXPECT_FALSE(main->merge->Enabled());
    EXPECT_FALSE(main->btnConvert->Enabled());
    EXPECT_FALSE(main->btnPlay->Enabled());
    // Each change of enabling swaps the picture in the normal slot.
    TPicture dis;
    dis.LoadFromFile(main->Skin().PicturePath("merge", ssDisabled));
    EXPECT_EQ(main->merge->PicNormal()->Bitmap()->Canvas()->Pixels(5, 5), dis.Bitmap()->Canvas()->Pixels(5, 5));
}

TEST_F(MainWindowTest, HelpMenuOpensJustBelowTheMenuButtonWhereverTheWindowStands) {
    Make();
    for (TPoint at : {TPoint(0, 0), TPoint(137, 59)}) {
        main->SetBounds(at.x, at.y, main->Width(), main->Height());
        TPoint menu = main->HelpMenuPoint();
        TPoint button = main->btnMenu->ClientToScreen(TPoint(0, main->btnMenu->Height()));
        EXPECT_EQ(menu, button);
        EXPECT_EQ(menu, TPoint(at.x + 712, at.y + 8 + 22));  // the default skin's btnMenu
    }
    ASSERT_EQ(main->Help_Menu->Items()->Count(), 6);
    const char* captions[] = {"Help", "Support", "-", "Homepage", "Update Product", "About"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(main->Help_Menu->Items()->Items(i)->Caption(), captions[i]);
}

namespace {
int gDriveQueries = 0;
}  // namespace

TEST_F(MainWindowTest, TheDrivesAreListedWhenTheDriveMenuIsFirstNeeded) {
    // One DVD drive and one other drive; each query counted.
    jobmodel::DvdLibrary drives;
    drives.getAllDVDRomInfo = [](DvdDriveList* list) -> std::int32_t {
        ++gDriveQueries;
        *list = DvdDriveList{};
        list->count = 2;
        list->entries[0] = DvdDriveEntry{'D', "Writer", 1, 0};
        list->entries[1] = DvdDriveEntry{'E', "Disk", 0, 0};
        return 0;
    };
    gDriveQueries = 0;
    jobmodel::SetDvdLibrary(&drives);
    Make();
    main->Show();
    Application->ProcessMessages();
    EXPECT_EQ(gDriveQueries, 0) << "the drives were listed at start";
    EXPECT_EQ(main->Downlist_menu->Items()->Count(), 2);
    TSkinPopupMenu* menu = main->DriveMenu();
    EXPECT_EQ(gDriveQueries, 1);
    ASSERT_EQ(menu->Items()->Count(), 3);
    EXPECT_EQ(menu->Items()->Items(2)->Caption(), "D:\\Writer");
    // Listed once; a drive coming lists them again.
    main->DriveMenu();
    EXPECT_EQ(gDriveQueries, 1);
    TMessage arrival{WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0, 0};
    main->Dispatch(arrival);
    EXPECT_EQ(gDriveQueries, 2);
    EXPECT_EQ(main->DriveMenu()->Items()->Count(), 3);
    EXPECT_EQ(gDriveQueries, 2);
    jobmodel::SetDvdLibrary(nullptr);
}

TEST_F(MainWindowTest, LinksAndTheUpdaterGoThroughTheShell) {
    Make();
    std::vector<std::vector<std::string>> launched;
    auto previous = SetProcessLauncher(std::make_unique<Recorder>(&launched));
    main->Help_Menu->Items()->Items(0)->Click();
    main->Help_Menu->Items()->Items(1)->Click();
    main->Help_Menu->Items()->Items(3)->Click();
    main->btnHelp->Click();
    // No updater beside the program: nothing starts.
    main->Help_Menu->Items()->Items(4)->Click();
    std::string web = LUMACAST_WEB_ADDRESS;
    ASSERT_EQ(launched.size(), 4u);
    EXPECT_EQ(launched[0], (std::vector<std::string>{"xdg-open", web + "how-to/lumacast/"}));
    EXPECT_EQ(launched[1], (std::vector<std::string>{"xdg-open", web + "support-center/"}));
    EXPECT_EQ(launched[2], (std::vector<std::string>{"xdg-open", web}));
    EXPECT_EQ(launched[3], launched[0]);

    std::string updater = box.Folder() + "Update/update";
    box.program.Write("Update/update", "#!/bin/sh\n");
    chmod(updater.c_str(), 0755);
    main->Help_Menu->Items()->Items(4)->Click();
    ASSERT_EQ(launched.size(), 5u);
    EXPECT_EQ(launched[4], (std::vector<std::string>{updater, "/SilentCheck", "/Lang:UpdateLang.ini"}));
    SetProcessLauncher(std::move(previous));
}

// The dialog's first entry lists every extension of every format the converter reads
// pictures from (a format added to the converter is offered here by itself), the formats
// follow one by one, and the last entry shows every file, the converter then naming what
// it cannot read.
TEST_F(MainWindowTest, AddFileDialogOffersEveryFormatTheConverterReadsThenAnyFile) {
    Make();
    std::string filter;
    TOpenOptions options = 0;
    DialogHandler = [&](TCommonDialog& dialog) {
        if (auto* open = dynamic_cast<TOpenDialog*>(&dialog)) {
            filter = open->Filter();
            options = open->Options();
        }
        return false;
    };
    main->addFileClick(main.get());
    DialogHandler = nullptr;
    EXPECT_TRUE(options & ofAllowMultiSelect);
    std::vector<std::pair<std::string, std::string>> entries = ParseFilter(filter);
    ASSERT_EQ(entries.size(), 13u) << filter;

    // The converter's formats that hold pictures, each extension once.
    std::vector<std::string> converterReads;
    for (const morvconv::ReadFormat& format : morvconv::kReadFormats) {
        if (format.kind != morvconv::FormatKind::Video) continue;
        std::stringstream extensions(format.extensions);
        for (std::string e; std::getline(extensions, e, ';');)
            if (std::find(converterReads.begin(), converterReads.end(), "*." + e) == converterReads.end())
                converterReads.push_back("*." + e);
    }
    auto patternsOf = [](const std::string& mask) {
        std::vector<std::string> out;
        std::stringstream in(mask);
        for (std::string p; std::getline(in, p, ';');)
            if (!p.empty()) out.push_back(p);
        return out;
    };
    EXPECT_EQ(entries[0].first, "All Supported Video Formats(*.*)");
    EXPECT_EQ(patternsOf(entries[0].second), converterReads);
    for (const std::string& p : {"*.wmv", "*.3gp", "*.mov", "*.vob", "*.mpg", "*.asf", "*.flv", "*.avi", "*.rm", "*.rmvb",
                                 "*.mp4", "*.mkv", "*.mts", "*.m2ts", "*.ts", "*.webm", "*.m4v", "*.mpeg"})
        EXPECT_NE(std::find(converterReads.begin(), converterReads.end(), p), converterReads.end()) << p;

    // Each entry with the names of the folder below that it lists.
    struct Entry {
        std::string description, patterns;
        std::vector<std::string> lists;
    };
    const std::vector<std::string> every = {"a.wmv", "b.3GP", "c.mov", "d.VOB", "e.mpg", "f.asf", "g.flv", "h.AVI",
                                            "i.rm", "j.rmvb", "k.mp4", "l.mkv", "m.mpeg", "n.txt", "o.webm", "p.ts",
                                            "q.avi.part", "r.MTS", "s.m2ts", "t.m4v", "u.mp3", "v.jpg", "noext"};
    const std::vector<Entry> expected = {
        {"All Supported Video Formats(*.*)", entries[0].second,
         {"a.wmv", "b.3GP", "c.mov", "d.VOB", "e.mpg", "f.asf", "g.flv", "h.AVI", "i.rm", "j.rmvb", "k.mp4", "l.mkv",
          "m.mpeg", "o.webm", "p.ts", "r.MTS", "s.m2ts", "t.m4v"}},
        {"Windows Media Video (*.wmv)", "*.wmv", {"a.wmv"}},
        {"Mobile iPhone 3GP files(*.3gp)", "*.3gp", {"b.3GP"}},
        {"Quick Time Files(*.mov)", "*.mov", {"c.mov"}},
        {"DVD VOB Files(*.vob)", "*.vob", {"d.VOB"}},
        {"MPG/MPEG2(*.mpg)", "*.mpg", {"e.mpg"}},
        {"Windows Media Video(*.asf)", "*.asf", {"f.asf"}},
        {"Flash Video Files(*.flv)", "*.flv", {"g.flv"}},
        {"Windows AVI Video Files(*.avi)", "*.avi", {"h.AVI"}},
        {"Real Media Files (*.rm;*.rmvb)", "*.rm;*.rmvb", {"i.rm", "j.rmvb"}},
        {"MPEG4 Files (*.mp4)", "*.mp4", {"k.mp4"}},
        {"MKV files(*.mkv)", "*.mkv", {"l.mkv"}},
        {"All Files(*.*)", "*.*", every},
    };
    testsupport::TempDir folder;
    for (const std::string& name : every) folder.Write(name, "x");
    TFileListBox list(nullptr);
    list.SetDirectory(folder.str());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(entries[i].first, expected[i].description) << i;
        EXPECT_EQ(entries[i].second, expected[i].patterns) << i;
        list.SetMask(entries[i].second);
        std::vector<std::string> names = list.Names(), wanted = expected[i].lists;
        std::sort(names.begin(), names.end());
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(names, wanted) << expected[i].description;
        // An entry of one format names only what the converter reads.
        if (i > 0 && i + 1 < expected.size())
            for (const std::string& p : patternsOf(entries[i].second))
                EXPECT_NE(std::find(converterReads.begin(), converterReads.end(), p), converterReads.end()) << p;
    }

    // The dialog as the user sees it, on the first entry and on the last, for a look
    // (artifacts/addfile-open-*.png).
    for (const auto& [index, shot] : {std::pair{1, "addfile-open-supported.png"}, std::pair{13, "addfile-open-all.png"}}) {
        TOpenDialog open(nullptr);
        open.SetTitle("Open");
        open.SetFilter(filter);
        open.SetOptions(options);
        open.SetFilterIndex(index);
        open.SetInitialDir(folder.str());
        std::vector<std::string> listed;
        HWND shooter = nullptr;
        open.OnShow = [&, shot = shot](TObject*) {
            for (int i = 0; i < open.Form()->ComponentCount(); ++i)
                if (auto* files = dynamic_cast<TFileListBox*>(open.Form()->Components(i))) listed = files->Names();
            // Once the dialog's loop runs and it has painted.
            shooter = AllocateHWnd([&open, shot](HWND self, UINT msg, WPARAM, LPARAM) -> LRESULT {
                if (msg != WM_TIMER) return 0;
                KillTimer(self, 1);
                PaintPendingWindows();
                const char* build = std::getenv("LUMACAST_BUILD_DIR");
                const fs::path shots = fs::path(build ? build : ".") / "artifacts";
                fs::create_directories(shots);
                SaveWindowImage(open.Form()->Handle(), (shots / shot).string());
                open.Form()->SetModalResult(mrCancel);
                return 0;
            });
            SetTimer(shooter, 1, 0);
        };
        EXPECT_FALSE(open.Execute());
        DeallocateHWnd(shooter);
        std::sort(listed.begin(), listed.end());
        std::vector<std::string> wanted = expected[std::size_t(index - 1)].lists;
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(listed, wanted) << shot;
    }
}

TEST_F(MainWindowTest, ProfileListHasOneLinePerEntryThenCustomWithTheDefaultSelected) {
    frmCustom = new TfrmCustom(nullptr);
    Make();
    main->LoadProfiles(box.Folder() + "profile/");
    TStrings* items = frmCustom->comProfile->Items();
    jobmodel::ProfileLines lines = jobmodel::LoadProfileCatalogue(box.Folder() + "profile/");
    ASSERT_GT(items->Count(), 1);
    ASSERT_EQ(items->Count(), int(lines.lines.size()));
    for (int i = 0; i < items->Count(); ++i) EXPECT_EQ(items->Strings(i), lines.lines[std::size_t(i)]);
    EXPECT_EQ(items->Strings(items->Count() - 1), "Custom");
    ASSERT_GE(frmCustom->comProfile->ItemIndex(), 0);
    EXPECT_EQ(items->Strings(frmCustom->comProfile->ItemIndex()), "Normal quality(Flash Video Files)");

    // An empty profile folder leaves the single line "Custom", nothing selected.
    testsupport::TempDir empty;
    main->LoadProfiles(empty.str() + "/");
    ASSERT_EQ(items->Count(), 1);
    EXPECT_EQ(items->Strings(0), "Custom");
}

TEST_F(MainWindowTest, AStoredSkinThatFailsToLoadFallsBackToTheDefaultAndIsRewritten) {
    std::string broken = box.program.Write("Images/Broken.xml", "<skin name=\"Broken\"><section").string();
    StoreSetting("Skin", broken);
    Make();
    EXPECT_EQ(main->SkinPath, box.DefaultSkin());
    EXPECT_EQ(StoredSetting("Skin"), box.DefaultSkin());
    EXPECT_EQ(main->Width(), 820);
    EXPECT_TRUE(main->edit->PicNormal()->Width() > 0);
}

// A skin document whose pictures are small files of huge pictures (RLE8 bitmaps of 4096 x
// 4096, about 150 KB each on disk): together they would decode past the budget of one skin,
// so the skin is refused before any of them is decoded and the program starts on the
// default skin.
TEST_F(MainWindowTest, AnXmlSkinWhosePicturesDecodePastTheBudgetIsRefusedAtStart) {
    const fs::path images = box.program.path() / "Images";
    fs::copy(images / "DefaultImage", images / "HugeImage", fs::copy_options::recursive);
    std::ifstream in(images / "DefaultImage.xml");
    std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string folder = "images=\"DefaultImage\"";
    xml.replace(xml.find(folder), folder.size(), "images=\"HugeImage\"");
    const std::string huge = box.program.Write("Images/Huge.xml", xml).string();
    // Each row: runs of 255 and a last run of 16 pixels, then the end of the line.
    constexpr int kSide = 4096;
    testsupport::PictureBytes rows;
    for (int y = 0; y < kSide; ++y) {
        for (int run = 0; run < kSide / 255; ++run) rows.insert(rows.end(), {255, std::uint8_t(run & 1)});
        rows.insert(rows.end(), {std::uint8_t(kSide % 255), 1, 0, 0});
    }
    rows.back() = 1;  // the last end of line ends the bitmap
    const testsupport::PictureBytes picture = testsupport::RleBmp(kSide, kSide, rows);
    const char* const replaced[] = {"Background", "addFile", "customize", "option", "edit", "clip"};
    for (const char* name : replaced) {
        std::ofstream out(images / "HugeImage" / "main" / (std::string(name) + ".bmp"), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(picture.data()), std::streamsize(picture.size()));
    }
    StoreSetting("Skin", huge);
    std::vector<std::string> reports;
    SetSkinReport([&](const std::string& m) { reports.push_back(m); });
    Make();
    SetSkinReport(nullptr);
    EXPECT_EQ(main->SkinPath, box.DefaultSkin());
    EXPECT_EQ(StoredSetting("Skin"), box.DefaultSkin());
    EXPECT_EQ(main->Width(), 820);
    EXPECT_TRUE(main->edit->PicNormal()->Width() > 0 && main->edit->PicNormal()->Width() < kSide);
    EXPECT_LE(SkinPixelsDecoded(), std::uint64_t(1) << 24);
    EXPECT_EQ(std::count_if(reports.begin(), reports.end(),
                            [&](const std::string& m) {
                                return m.find(huge) != std::string::npos && m.find("16777216 pixels") != std::string::npos;
                            }),
              1)
        << testing::PrintToString(reports);
}

TEST_F(MainWindowTest, CatalogueLeavesOutAMalformedDocumentAndEndsOnTheSkinInUse) {
    box.program.Write("Images/Broken.xml", "<skin name=\"Broken\">");
    frmOption = new TfrmOption(nullptr, nullptr);
    Make();
    main->LoadSkinCatalogue();
    // The documents in the order the folder lists them, the broken one left out.
    std::vector<std::string> expected;
    for (const auto& entry : fs::directory_iterator(box.program.path() / "Images"))
        if (entry.path().extension() == ".xml" && entry.path().filename() != "Broken.xml")
            expected.push_back(entry.path().string());
    std::vector<std::string> listed;
    for (auto& [index, info] : frmOption->SkinList) listed.push_back(info->Path);
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(frmOption->SkinList.size(), 3u);
    EXPECT_EQ(frmOption->SkinList.rbegin()->first, 2);
    EXPECT_EQ(std::string(ActiveSkinReader().GetSkinInfo()->Path), main->SkinPath);
}

TEST_F(MainWindowTest, AReskinKeepsSizeAndRegionAndMovesTheControls) {
    Make();
    TRect before = main->BoundsRect();
    HRGN regionBefore = CreateRectRgn(0, 0, 0, 0);
    GetWindowRgn(main->Handle(), regionBefore);
    std::string error;
    ASSERT_TRUE(OpenSkin(box.Folder() + "Images/Ocean.xml", error)) << error;
    main->ReloadAllSkins();
    EXPECT_EQ(main->BoundsRect(), before);
    HRGN regionAfter = CreateRectRgn(0, 0, 0, 0);
    GetWindowRgn(main->Handle(), regionAfter);
    EXPECT_TRUE(EqualRgn(regionBefore, regionAfter));
    DeleteObject(regionBefore);
    DeleteObject(regionAfter);
    const SkinItem* close = main->Skin().Find("close");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(main->close->Left(), close->Left);
    EXPECT_EQ(main->close->Top(), close->Top);
    // Disabled buttons keep their disabled look in the new skin.
    TPicture dis;
    dis.LoadFromFile(main->Skin().PicturePath("edit", ssDisabled));
    EXPECT_EQ(main->edit->PicNormal()->Bitmap()->Canvas()->Pixels(5, 5), dis.Bitmap()->Canvas()->Pixels(5, 5));
}

}  // namespace

namespace {

TEST_F(MainWindowTest, GalleriesListTheirTemplatesAndAMissingFolderGivesAnEmptyGallery) {
    frmCustom = new TfrmCustom(nullptr);
    Make();
    for (const char* name : {"Players/Blue_h30.bmp", "Players/Blue_h30.swf", "Players/None.bmp",
                             "Players/PlayerMore.bmp", "Players/border.bmp", "Players/Sub.bmp/x.bmp",
                             "Effect/Snow.bmp", "Effect/EffectMore.bmp", "Effect/LoaderMore.bmp"})
        box.program.Write(std::string("templates/") + name, "x");
    // The thumbnails are real pictures (a gallery passes over one that does not decode).
    for (const char* name : {"Players/Blue_h30.bmp", "Effect/Snow.bmp"})
        fs::copy_file(apptest::BuiltProgramFolder() / "Default.bmp", box.program.path() / "templates" / name,
                      fs::copy_options::overwrite_existing);
    main->BuildTemplateGalleries();
    EXPECT_EQ(frmCustom->GalleryTemplates(TfrmCustom::gkPlayers), std::vector<std::string>{"Blue_h30"});
    EXPECT_EQ(frmCustom->GalleryTemplates(TfrmCustom::gkEffects), std::vector<std::string>{"Snow"});
    EXPECT_TRUE(frmCustom->GalleryTemplates(TfrmCustom::gkPreloaders).empty());  // no such folder
}

}  // namespace

// Nobody ever writes to these FIFOs: a reader that opened one the usual way would wait for
// ever, and the test's time limit is the only guard.
TEST_F(MainWindowTest, AFifoWhereASkinFileWasIsRefusedAtOnceAndTheProgramStarts) {
    const fs::path document = box.program.path() / "Images" / "Pipe.xml";
    const fs::path picture = box.program.path() / "Images" / "DefaultImage" / "main" / "btnHelp.bmp";
    ASSERT_EQ(mkfifo(document.c_str(), 0600), 0);
    fs::remove(picture);
    ASSERT_EQ(mkfifo(picture.c_str(), 0600), 0);
    StoreSetting("Skin", document.string());
    std::vector<std::string> reports;
    SetSkinReport([&](const std::string& m) { reports.push_back(m); });
    Make();
    EXPECT_EQ(main->SkinPath, box.DefaultSkin());
    EXPECT_EQ(StoredSetting("Skin"), box.DefaultSkin());
    EXPECT_TRUE(main->edit->PicNormal()->Width() > 0);
    EXPECT_EQ(main->btnHelp->PicNormal()->Width(), 0);
    auto mentioning = [&](const fs::path& p) {
        return std::count_if(reports.begin(), reports.end(),
                             [&](const std::string& m) { return m.find(p.string()) != std::string::npos; });
    };
    EXPECT_EQ(mentioning(document), 1) << testing::PrintToString(reports);
    EXPECT_EQ(mentioning(picture), 1) << testing::PrintToString(reports);
    // The skin catalogue lists the folder: the FIFO is left out and the three skins listed.
    frmOption = new TfrmOption(nullptr, nullptr);
    main->LoadSkinCatalogue();
    EXPECT_EQ(frmOption->SkinList.size(), 3u);
    for (auto& [index, info] : frmOption->SkinList) EXPECT_NE(std::string(info->Path), document.string());
    EXPECT_EQ(std::string(ActiveSkinReader().GetSkinInfo()->Path), box.DefaultSkin());
    SetSkinReport(nullptr);
}

// Rows of the window's pixels in a rectangle that show something other than the face behind
// them: a caption of dots covers a row or two at its foot, "Go" most of the caption's height.
int InkRows(TfrmMain& main, TControl* button) {
    const TPoint origin = main.ScreenToClient(button->ClientToScreen(TPoint(0, 0)));
    auto luminance = [](COLORREF c) { return 0.2126 * GetRValue(c) + 0.7152 * GetGValue(c) + 0.0722 * GetBValue(c); };
    int rows = 0;
    for (int y = 3; y < button->Height() - 3; ++y) {
        const double face = luminance(GetWindowSurfacePixel(main.Handle(), origin.x + 4, origin.y + y));
        bool ink = false;
        for (int x = 6; x < button->Width() - 6 && !ink; ++x)
            ink = std::abs(luminance(GetWindowSurfacePixel(main.Handle(), origin.x + x, origin.y + y)) - face) > 40;
        rows += ink;
    }
    return rows;
}

// "Browse..." (Open_img) asks for a folder and shows "..."; "Find target" (btnOpenpath) opens
// the folder and shows "Go": read on the window itself, under every shipped skin.
TEST_F(MainWindowTest, BrowseAndFindTargetEachShowTheirOwnCaption) {
    Make();
    main->Show();
    int skins = 0;
    for (const auto& document : fs::directory_iterator(box.program.path() / "Images")) {
        if (document.path().extension() != ".xml") continue;
        SCOPED_TRACE(document.path().filename().string());
        std::string error;
        ASSERT_TRUE(OpenSkin(document.path().string(), error)) << error;
        main->ReloadAllSkins();
        main->Repaint();
        Application->ProcessMessages();
        const int browse = InkRows(*main, main->Open_img), find = InkRows(*main, main->btnOpenpath);
        EXPECT_GE(browse, 1) << "a caption on Browse";
        EXPECT_LE(browse, 3) << "Browse shows the dots";
        EXPECT_GE(find, 6) << "Find target shows a word";
        ++skins;
    }
    EXPECT_EQ(skins, 3);
    SaveWindowImage(main->Handle(), "mainwin-output-buttons.png");
}

// Each job-list row shows the picture of its kind between its check box and its name: a
// file (or DVD row, or group member), a clip segment, a merge group, a slide group.
TEST_F(MainWindowTest, JobListRowsShowThePictureOfTheirKind) {
    Make();
    treeview::TVastStringTree& tree = *main->NodeTree;
    auto row = [&](treeview::PVastNode parent, int kind, int role, const char* name) {
        treeview::PVastNode node = tree.AddChild(parent);
        jobmodel::MediaItem* item = jobmodel::ItemOf(tree, node);
        item->kind = kind;
        jobmodel::SetRowRole(*item, jobmodel::RowRole(role));
        jobmodel::SetItemRow(item->row, name, "00:00:10", "00:00:10", "out.flv", 1, 2);
        return node;
    };
    struct Row {
        treeview::PVastNode node;
        int picture;
    };
    treeview::PVastNode file = row(nullptr, jobmodel::mkFile, 0, "movie.mpg");
    treeview::PVastNode segment = row(file, jobmodel::mkSegment, 1, "movie.mpg 1");
    treeview::PVastNode merge = row(nullptr, jobmodel::mkMerge, 2, "Merge1");
    treeview::PVastNode member = row(merge, jobmodel::mkMerge, 0, "movie.mpg");
    treeview::PVastNode slide = row(nullptr, jobmodel::mkSlide, 3, "Slide1");
    const Row rows[] = {{file, 0}, {segment, 1}, {merge, 2}, {member, 0}, {slide, 3}};
    tree.FullExpand();
    tree.SetVisible(true);
    main->Show();
    tree.Repaint();
    Application->ProcessMessages();
    SaveWindowImage(main->Handle(), "mainwin-joblist-rows.png");

    ASSERT_EQ(main->ImageList->Count(), 4);
    // The opaque pixels of each picture: those drawn alike over two different grounds.
    std::vector<std::vector<std::tuple<int, int, COLORREF>>> pictures(4);
    for (int i = 0; i < 4; ++i) {
        TBitmap a, b;
        for (TBitmap* g : {&a, &b}) {
            g->SetSize(16, 16);
            g->Canvas()->Brush()->SetColor(g == &a ? clBlack : clWhite);
            g->Canvas()->FillRect(TRect(0, 0, 16, 16));
            main->ImageList->Draw(g->Canvas(), 0, 0, i);
        }
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                COLORREF p = ColorToRGB(a.Canvas()->Pixels(x, y));
                if (p == ColorToRGB(b.Canvas()->Pixels(x, y))) pictures[std::size_t(i)].emplace_back(x, y, p);
            }
        ASSERT_GE(pictures[std::size_t(i)].size(), 60u) << "picture " << i << " draws something";
        for (int j = 0; j < i; ++j) EXPECT_NE(pictures[std::size_t(i)], pictures[std::size_t(j)]);
    }
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "row " << tree.GetText(r.node, 0));
        const TRect cell = tree.GetDisplayRect(r.node, 0, false);
        const TPoint at = main->ScreenToClient(tree.ClientToScreen(TPoint(cell.left, cell.top)));
        // Where in the row each picture appears whole.
        std::vector<int> found;
        for (int i = 0; i < 4; ++i)
            for (int y = 0; y + 16 <= cell.Height() && std::find(found.begin(), found.end(), i) == found.end(); ++y)
                for (int x = 0; x + 16 <= cell.Width(); ++x) {
                    bool whole = true;
                    for (auto [px, py, c] : pictures[std::size_t(i)])
                        if (GetWindowSurfacePixel(main->Handle(), at.x + x + px, at.y + y + py) != c) {
                            whole = false;
                            break;
                        }
                    if (whole) {
                        found.push_back(i);
                        break;
                    }
                }
        EXPECT_EQ(found, std::vector<int>{r.picture});
    }
}

// The output name renamed in place, as a user does it: a click on the row's destination
// cell opens an editor on the name without its extension; typed letters go to the editor
// (a blank does not tick the row's box, a slash never reaches the name) and Enter commits
// the name with ".flv"; Escape leaves the name as it was. Delete then removes the row.
TEST_F(MainWindowTest, TheOutputNameIsRenamedInPlace) {
    Make();
    std::unordered_set<std::string> names;
    MediaInfo* info = jobmodel::NewMediaInfo();
    info->duration = info->durationSeconds = 10;
    jobmodel::Row row = jobmodel::AppendFileRow(*main->Rows, "/v/movie.avi", info, names);
    treeview::PVastNode node = jobmodel::TreeRows::NodeOf(row);
    treeview::TVastStringTree& tree = *main->NodeTree;
    tree.SetVisible(true);
    main->Show();
    testsupport::PumpWindows();
    auto destination = [&] { return jobmodel::FieldText(jobmodel::ItemOf(tree, node)->row.destination); };
    // The column lies past the list's right edge: scrolled into view first, as a user does.
    tree.SetOffsetX(-300);
    testsupport::PumpWindows();
    const int scrolled = tree.OffsetX();
    // Each click a little further right, so that two are never taken for a double click.
    int clickX = 10;
    auto clickCell = [&] {
        const TRect cell = tree.GetDisplayRect(node, 3, false);
        clickX += 30;
        const TPoint at = main->ScreenToClient(tree.ClientToScreen(TPoint(cell.left + clickX, cell.top + cell.Height() / 2)));
        InputMouseMove(main->Handle(), at.x, at.y);
        testsupport::PumpWindows();
        InputMouseButton(main->Handle(), at.x, at.y, MouseButton::Left, true);
        InputMouseButton(main->Handle(), at.x, at.y, MouseButton::Left, false);
        testsupport::PumpWindows();
    };
    auto key = [](WORD vk) {
        InputKey(vk, true);
        InputKey(vk, false);
        testsupport::PumpWindows();
    };
    auto type = [](const std::string& text) {
        for (char c : text) InputChar(static_cast<unsigned char>(c));
        testsupport::PumpWindows();
    };
    clickCell();
    ASSERT_TRUE(tree.IsEditing()) << "no editor on the destination cell";
    EXPECT_EQ(tree.OffsetX(), scrolled) << "the click scrolled the list back";
    EXPECT_EQ(destination(), "movie");
    SaveWindowImage(main->Handle(), "mainwin-rename-editor.png");
    key(VK_END);
    type(" cut/2");
    EXPECT_TRUE(tree.GetCheckState(node) == treeview::csCheckedNormal) << "a blank ticked the box";
    key(VK_RETURN);
    EXPECT_FALSE(tree.IsEditing());
    EXPECT_EQ(destination(), "movie cut2.flv");

    clickCell();
    ASSERT_TRUE(tree.IsEditing());
    type("x");
    key(VK_ESCAPE);
    EXPECT_FALSE(tree.IsEditing());
    EXPECT_EQ(destination(), "movie cut2.flv");

    // Delete in the list removes the selected row, and the emptied list hides.
    key(VK_DELETE);
    EXPECT_EQ(tree.RootNodeCount(), 0u);
    EXPECT_FALSE(tree.Visible());
}

// Tab goes from the output folder to its two buttons, then to Convert, which uses them;
// Shift+Tab comes back the same way.
TEST_F(MainWindowTest, TabReachesTheOutputFolderAndItsButtonsBeforeConvert) {
    Make();
    ShowSelectedClip("/v/movie.avi");
    main->SetFocus();  // the window manager activates the window
    testsupport::PumpWindows();
    ASSERT_TRUE(main->btnConvert->Enabled());
    main->OutputPath->SetFocus();
    auto walk = [&](bool back) {
        std::vector<std::string> names;
        for (int i = 0; i < 3; ++i) {
            if (back) InputKey(VK_SHIFT, true);
            InputKey(VK_TAB, true);
            InputKey(VK_TAB, false);
            if (back) InputKey(VK_SHIFT, false);
            Application->ProcessMessages();
            names.push_back(main->ActiveControl() ? main->ActiveControl()->Name() : "");
        }
        return names;
    };
    EXPECT_EQ(walk(false), (std::vector<std::string>{"btnOpenpath", "Open_img", "btnConvert"}));
    EXPECT_EQ(walk(true), (std::vector<std::string>{"Open_img", "btnOpenpath", "OutputPath"}));
}

// The list scrolled to show the output name: a click on another column of the row selects
// it and leaves the list where it was, so one click on the output name, where the user saw
// it, renames it. The typed name reaches the row. Each column the row is selected by.
TEST_F(MainWindowTest, OneClickOnTheSelectedRowsOutputNameRenamesIt) {
    Make();
    std::unordered_set<std::string> names;
    MediaInfo* info = jobmodel::NewMediaInfo();
    info->duration = info->durationSeconds = 10;
    treeview::PVastNode node = jobmodel::TreeRows::NodeOf(jobmodel::AppendFileRow(*main->Rows, "/v/movie.avi", info, names));
    treeview::TVastStringTree& tree = *main->NodeTree;
    tree.SetVisible(true);
    main->Show();
    testsupport::PumpWindows();
    auto destination = [&] { return jobmodel::FieldText(jobmodel::ItemOf(tree, node)->row.destination); };
    int nudge = 0;
    // A point in the shown part of the cell, never where the click before was (no double click).
    auto pointIn = [&](int column) {
        const TRect cell = tree.GetDisplayRect(node, column, false);
        const int left = std::max<int>(cell.left, 0), right = std::min<int>(cell.right, tree.ClientWidth());
        nudge = (nudge + 7) % 21;
        return main->ScreenToClient(tree.ClientToScreen(TPoint(left + (right - left) / 3 + nudge, cell.top + cell.Height() / 2)));
    };
    auto click = [&](TPoint at) {
        InputMouseMove(main->Handle(), at.x, at.y);
        testsupport::PumpWindows();
        InputMouseButton(main->Handle(), at.x, at.y, MouseButton::Left, true);
        InputMouseButton(main->Handle(), at.x, at.y, MouseButton::Left, false);
        testsupport::PumpWindows();
    };
    for (int first : {0, 1, 2}) {
        SCOPED_TRACE("selected by a click on column " + std::to_string(first));
        tree.SetOffsetX(-1000);  // as far right as it goes: the output name in view
        testsupport::PumpWindows();
        const int scrolled = tree.OffsetX();
        const TPoint name = pointIn(3);
        click(pointIn(first));
        ASSERT_FALSE(tree.IsEditing());
        ASSERT_EQ(tree.GetFirstSelected(), node);
        EXPECT_EQ(tree.OffsetX(), scrolled) << "the click moved the list";
        click(name);
        ASSERT_TRUE(tree.IsEditing()) << "the click on the output name did not start its rename";
        const std::string typed = "take" + std::to_string(first);
        InputKey(VK_END, true);
        InputKey(VK_END, false);
        for (char c : std::string(20, '\b') + typed) InputChar(static_cast<unsigned char>(c));
        InputKey(VK_RETURN, true);
        InputKey(VK_RETURN, false);
        testsupport::PumpWindows();
        EXPECT_FALSE(tree.IsEditing());
        EXPECT_EQ(destination(), typed + ".flv");
    }
}

// Another profile chosen in the customisation dialog renames the file the row's run
// writes: column 3 follows it.
TEST_F(MainWindowTest, AProfileChosenInTheCustomisationDialogNamesItsFile) {
    Make();
    jobmodel::Row row = ShowSelectedClip("/v/clip43.avi");
    EXPECT_EQ(jobmodel::ItemCellText(*main->Rows, row, 3), "clip43.flv");
    ASSERT_NE(main->CustomDialog(), nullptr);
    frmCustom->OnShow = [&](TObject* s) {
        frmCustom->FormShow(s);
        // The user picks the profile, then OK.
        const int mp4 = frmCustom->comProfile->Items()->IndexOf("MPEG-4 AVC Video(*.mp4)");
        ASSERT_GE(mp4, 0);
        frmCustom->comProfile->SetItemIndex(mp4);
        frmCustom->comProfileChange(frmCustom->comProfile);
        frmCustom->btnOKClick(nullptr);
    };
    main->customizeClick(main.get());
    EXPECT_FALSE(frmCustom->Visible());
    EXPECT_EQ(jobmodel::ItemCellText(*main->Rows, row, 3), "clip43.mp4");
}

// A row fresh from the file dialog opens the customisation dialog on the profile its
// options came from, not on "Custom".
TEST_F(MainWindowTest, ANewRowOpensTheCustomisationDialogOnItsProfile) {
    Make();
    jobmodel::Row row = ShowSelectedClip("/v/movie.avi");
    ASSERT_NE(main->CustomDialog(), nullptr);
    std::string shown;
    frmCustom->OnShow = [&](TObject* s) {
        frmCustom->FormShow(s);
        shown = frmCustom->comProfile->Text();
        frmCustom->SetModalResult(mrCancel);
    };
    main->customizeClick(main.get());
    EXPECT_EQ(shown, "Normal quality(Flash Video Files)");
}

// A rubber band dragged from below the last row up through the right half of the names of
// rows 5 and 6 selects those two rows, as the rows' colours show (the list's selection is
// blended): a row is under the band where its text is, after its check box and picture.
TEST_F(MainWindowTest, ABandThroughTheNamesSelectsTheirRows) {
    Make();
    std::unordered_set<std::string> names;
    std::vector<treeview::PVastNode> nodes;
    for (int i = 1; i <= 6; ++i) {
        MediaInfo* info = jobmodel::NewMediaInfo();
        info->duration = info->durationSeconds = 10;
        const std::string path = "/v/clip_0" + std::to_string(i) + ".avi";
        nodes.push_back(jobmodel::TreeRows::NodeOf(jobmodel::AppendFileRow(*main->Rows, path, info, names)));
    }
    treeview::TVastStringTree& tree = *main->NodeTree;
    tree.SetVisible(true);
    main->Show();
    tree.SetFocus();
    testsupport::PumpWindows();
    tree.ClearSelection();
    testsupport::PumpWindows();
    auto at = [&](int x, int y) { return main->ScreenToClient(tree.ClientToScreen(TPoint(x, y))); };
    // A point of each row's background: in the first column, right of its name.
    auto ground = [&](treeview::PVastNode node) {
        const TRect cell = tree.GetDisplayRect(node, 0, false);
        const TPoint p = at(cell.right - 3, cell.top + cell.Height() / 2);
        return ColorToRGB(GetWindowSurfacePixel(main->Handle(), p.x, p.y)) & 0xFFFFFF;
    };
    const COLORREF plain = ground(nodes[0]);
    for (treeview::PVastNode node : nodes) ASSERT_EQ(ground(node), plain);

    const TRect text5 = tree.GetDisplayRect(nodes[4], 0, true), text6 = tree.GetDisplayRect(nodes[5], 0, true);
    ASSERT_GT(text5.Width(), 20);
    const int right = std::min(text5.right, text6.right) - 2, left = text5.left + text5.Width() / 2 + 2;
    const TPoint from = at(right, text6.bottom + 12), to = at(left, text5.top + text5.Height() / 2);
    InputMouseMove(main->Handle(), from.x, from.y);
    InputMouseButton(main->Handle(), from.x, from.y, MouseButton::Left, true);
    testsupport::PumpWindows();
    for (int step = 1; step <= 4; ++step) {
        InputMouseMove(main->Handle(), from.x + (to.x - from.x) * step / 4, from.y + (to.y - from.y) * step / 4);
        testsupport::PumpWindows();
    }
    InputMouseButton(main->Handle(), to.x, to.y, MouseButton::Left, false);
    testsupport::PumpWindows();
    SaveWindowImage(main->Handle(), "mainwin-band.png");

    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE("row " + std::to_string(i + 1));
        const bool under = i >= 4;
        EXPECT_EQ(tree.GetSelected(nodes[std::size_t(i)]), under);
        if (under) {
            EXPECT_NE(ground(nodes[std::size_t(i)]), plain);
            // Blended: a tint of the selection colour, not the colour itself.
            EXPECT_NE(ground(nodes[std::size_t(i)]), ColorToRGB(clHighlight) & 0xFFFFFF);
        } else
            EXPECT_EQ(ground(nodes[std::size_t(i)]), plain);
    }
}
