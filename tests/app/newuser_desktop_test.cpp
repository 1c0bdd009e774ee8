// What a new user meets, with the real program on its own virtual X display and no window
// manager (keys go to the window under the pointer): a file that is not a video is named
// in a message, loading a DVD over rows of files asks first, in words that say the files
// go, and No keeps the rows, Escape closes every dialog, the folder browser's Enter takes
// the entry typed after an earlier Enter, a double click in the open dialog's list opens the
// chosen files, a typed list of names adds each file, the keyboard reaches the added rows,
// and Return takes the edit dialog's typed values; after a run the Returns that close its
// messages start no other run, one click on a selected row's output name renames it, and an
// Alt release the program never saw leaves no Alt held.
// Screenshots go to artifacts/newuser-*.png.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <string>

#include "app_support.h"
#include "support/desktop.h"
#include "support/made_once.h"
#include "support/process.h"

namespace {

// The progress window by any of its titles: "Converting" while its run goes on, then
// what the run's end says.
constexpr const char* kProgressWindow = "Conver(ting|sion finished|sion cancelled)";

using namespace apptest;

// Every tesseract reading here runs with one thread (OMP_THREAD_LIMIT=1): its OpenMP
// threads wait spinning, and beside other work one reading took minutes of processor time.
std::string Shell(const std::string& command) { return testsupport::Capture(command + " 2>/dev/null"); }

const std::string kMain = "Velmorasoft Lumacast";

class NewUserDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto tool = desktop::Missing({"Xvfb", "xdotool", "import", "compare", "convert", "ffmpeg"}); !tool.empty())
            GTEST_SKIP() << tool << " is not installed";
        desktop::Session::Options options;
        options.quietSound = true;
        ASSERT_TRUE(session.Start(options)) << session.Errors();
        artifacts = desktop::Artifacts();
        clip = session.Home("clip.mp4");
        ASSERT_EQ(testsupport::MakeOnce("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=s=320x240:r=25:d=4 "
                                        "-c:v libx264 -preset ultrafast -pix_fmt yuv420p {}",
                                        clip)
                      .status,
                  0);
        Launch();
    }

    void Launch() {
        // The folder browsers start in the program's working folder: the temporary home.
        char here[4096] = {};
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        const std::string back = here, program = fs::absolute(BuiltProgramFolder() / "lumacast").string();
        ASSERT_EQ(chdir(session.home().str().c_str()), 0);
        pid = session.Launch({program});
        ASSERT_EQ(chdir(back.c_str()), 0);
        ASSERT_GT(pid, 0);
        main = session.Window(kMain);
        ASSERT_FALSE(main.empty()) << session.Errors();
        ASSERT_TRUE(desktop::WaitShots([&] { return desktop::Deviation(Shot(main, "main.png"), "72x56+16+40") > 0.02; }))
            << "the main window did not draw its buttons\n" << session.Errors();
    }

    // Closes the program and starts it again under another shipped skin ("Graphite", "Ocean").
    void Relaunch(const std::string& skin) {
        Close();
        StoreSetting("Skin", (BuiltProgramFolder() / "Images" / (skin + ".xml")).string());
        skin_ = skin;
        Launch();
    }

    void Close() {
        if (pid <= 0 || main.empty()) return;
        session.Click(main, skin_ == "Ocean" ? 19 : 801, 19);  // close (790, 8; Ocean's 8, 8)
        EXPECT_EQ(session.WaitEnded(pid), 0) << session.Errors();
        pid = -1;
    }

    void TearDown() override { Close(); }

    std::string Shot(const std::string& window, const std::string& name) {
        return session.Shot(window, (artifacts / ("newuser-" + name)).string());
    }

    // Acts until the check holds, up to four times about ten seconds apart: on a loaded
    // machine a click may reach a window before it is ready for it.
    bool Until(const std::function<void()>& act, const std::function<bool()>& check) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            act();
            if (desktop::WaitFor(check)) return true;
        }
        return false;
    }

    // A message box of the program: a second window with the main window's title.
    std::string MessageBox() const {
        const std::string ids = desktop::SearchWindows("--onlyvisible --name '^" + kMain + "$'");
        std::size_t at = 0;
        for (std::size_t end; (end = ids.find('\n', at)) != std::string::npos; at = end + 1)
            if (std::string id = ids.substr(at, end - at); id != main) return id;
        return "";
    }

    // Keys for a window: the pointer goes over it first.
    void KeysTo(const std::string& window, const std::string& keys) {
        Shell("xdotool mousemove --window " + window + " 5 5 key --delay 60 " + keys);
    }
    void TypeTo(const std::string& window, const std::string& text) {
        Shell("xdotool mousemove --window " + window + " 5 5");
        session.Type(text);
    }

    // addFile (16, 40): the open dialog takes the path.
    void AddThroughOpen(const std::string& path) {
        std::string open;
        ASSERT_TRUE(Until([&] { session.Click(main, 52, 68); }, [&] { return !(open = session.WindowNow("Open")).empty(); }))
            << "the open dialog did not come";
        session.Click(open, 250, 262);  // the name field
        session.Type(path);
        session.Keys("Return");
        ASSERT_TRUE(session.Gone("Open")) << "Return did not take the open dialog's name";
    }

    // The clip as the job list's only row, selected; gives the main window's picture then.
    std::string AddClip() {
        const std::string before = Shot(main, "before-clip.png");
        AddThroughOpen(clip);
        std::string added;
        // Convert (660, 524), disabled on an empty list, shows its enabled face once the adding ended.
        EXPECT_TRUE(desktop::WaitShots([&] {
            added = Shot(main, "clip-added.png");
            return desktop::DifferentPixels(before, added, "400x40+20+112") > 1000 &&
                   desktop::DifferentPixels(before, added, "140x56+660+524") > 500;
        })) << "the clip was not added\n" << session.Errors();
        // The row selected, in the list that has the keyboard: blue.
        std::string selected;
        session.Click(main, 100, 140);
        EXPECT_TRUE(desktop::WaitShots([&] {
            return desktop::MeanSaturation(selected = Shot(main, "clip-selected.png"), "300x10+60+132") > 0.5;
        })) << "the row was not selected";
        return selected;
    }

    desktop::Session session;
    fs::path artifacts;
    std::string clip;
    pid_t pid = -1;
    std::string main;
    std::string skin_ = "DefaultImage";
};

// The main window's buttons that follow the job list's selection, where the skins put them.
const struct {
    const char* name;
    const char* place;
} kItemButtons[] = {{"customize", "72x56+250+40"}, {"edit", "72x56+406+40"},  {"clip", "72x56+484+40"},
                    {"merge", "72x56+562+40"},     {"slide", "72x56+640+40"}, {"btnPlay", "36x36+440+390"}};


// A double click on a file in the open dialog's list opens it; after a click on the first
// file, a Shift double click on the third opens all three, as Return would: each is a row.
TEST_F(NewUserDesktop, ADoubleClickInTheOpenDialogsListOpensTheChosenFiles) {
    for (const char* name : {"a.mp4", "b.mp4", "c.mp4"}) fs::copy_file(clip, session.Home(name));
    // The files' list (200, 10) lists a.mp4, b.mp4, c.mp4, clip.mp4, 16 high under its edge.
    auto row = [](int i) { return " 300 " + std::to_string(12 + 16 * i + 8); };
    // A row of the job list (18 high under its heading) holds a file: its text, not the
    // list's plain white.
    auto listed = [](const std::string& shot, int i) {
        return desktop::Deviation(shot, "300x10+60+" + std::to_string(132 + 18 * i)) > 0.02;
    };
    auto openDialog = [&](const std::string& name) {
        std::string open;
        EXPECT_TRUE(Until([&] { session.Click(main, 52, 68); }, [&] { return !(open = session.WindowNow("Open")).empty(); }))
            << "the open dialog did not come";
        // Clicked once its list shows the files, as a user would.
        EXPECT_TRUE(desktop::WaitShots([&] { return desktop::Deviation(Shot(open, name), "300x60+205+12") > 0.05; }))
            << "the open dialog's list did not show the files";
        return open;
    };

    std::string open = openDialog("dblclick-open.png");
    if (open.empty()) return;
    Shell("xdotool mousemove --window " + open + row(1) + " click --repeat 2 --delay 80 1");
    ASSERT_TRUE(session.Gone("Open")) << "a double click on a file left the dialog open";
    std::string one;
    EXPECT_TRUE(desktop::WaitShots([&] {
        one = Shot(main, "dblclick-one.png");
        return listed(one, 0) && !listed(one, 1);
    })) << "the double-clicked file is not the one row\n" << session.Errors();

    open = openDialog("dblclick-open-again.png");
    if (open.empty()) return;
    Shell("xdotool mousemove --window " + open + row(0) + " click 1 mousemove --window " + open + row(2) +
          " keydown shift click --repeat 2 --delay 80 1 keyup shift");
    ASSERT_TRUE(session.Gone("Open")) << "a Shift double click left the dialog open";
    EXPECT_TRUE(desktop::WaitShots([&] {
        const std::string four = Shot(main, "dblclick-four.png");
        return listed(four, 3) && !listed(four, 4);
    })) << "the three chosen files did not come as three more rows\n" << session.Errors();
}

// A text file named .mp4 added through Add File: a message names the file and says why,
// and the list stays empty.
TEST_F(NewUserDesktop, AFileThatIsNotAVideoIsNamedInAMessage) {
    const std::string notes = session.Home("notes.mp4");
    std::ofstream(notes) << "Shopping list: bread, milk, tea.\n";
    AddThroughOpen(notes);
    std::string box;
    ASSERT_TRUE(desktop::WaitLong([&] { return !(box = MessageBox()).empty(); }))
        << "nothing told the file was refused\n" << session.Errors();
    // The text, read from the picture, names the file.
    const std::string shot = Shot(box, "refused.png");
    const std::string big = shot + ".big.png";
    Shell("convert '" + shot + "' -scale 300% -colorspace gray '" + big + "'");
    std::string text = Shell("OMP_THREAD_LIMIT=1 tesseract '" + big + "' -");
    if (desktop::OnPath("tesseract")) {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        EXPECT_NE(text.find("notes"), std::string::npos) << "the message reads: " << text;
    }
    KeysTo(box, "Return");
    EXPECT_TRUE(desktop::WaitLong([&] { return MessageBox().empty(); }));
}

// Loading a DVD while the list holds a file row and no DVD was loaded: the question comes
// first, titled as a question and naming the file, and Return (No) keeps the row (and
// loads nothing).
TEST_F(NewUserDesktop, LoadingADvdOverFileRowsAsksFirstAndNoKeepsThem) {
    AddClip();
    if (HasFatalFailure()) return;
    // addDVD (94, 40): the folder browser, accepted as it opens (the home: no DVD there).
    std::string browser;
    ASSERT_TRUE(Until([&] { session.Click(main, 130, 68); },
                      [&] { return !(browser = session.WindowNow("Please Select DVD Folder.")).empty(); }))
        << "the folder browser did not come";
    // The list as it stands, the keyboard on Add DVD: the row is grey.
    std::string added;
    ASSERT_TRUE(desktop::WaitShots([&] {
        return desktop::MeanSaturation(added = Shot(main, "dvd-asked.png"), "300x10+60+132") < 0.2;
    })) << "the list kept showing the keyboard";
    KeysTo(browser, "Return");
    // A title that asks.
    const std::string title = "Replace the job list\\?";  // a pattern: the question mark is its own
    std::string question;
    ASSERT_TRUE(desktop::WaitLong([&] { return !(question = session.WindowNow(title)).empty(); }))
        << "no question titled as one; windows: " << Shell("xdotool search --onlyvisible --name .")
        << session.Errors();
    // No DVD was loaded: the question says that the file goes, not that a DVD is replaced,
    // and names it.
    ASSERT_TRUE(desktop::OnPath("tesseract")) << "the question is read with tesseract";
    std::string text;
    EXPECT_TRUE(desktop::WaitShots([&] {
        const std::string shot = Shot(question, "dvd-question.png"), big = shot + ".big.png";
        Shell("convert '" + shot + "' -scale 300% -colorspace gray '" + big + "'");
        text = Shell("OMP_THREAD_LIMIT=1 tesseract '" + big + "' -");
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return c == '\n' ? ' ' : std::tolower(c); });
        return text.find("files in the job list") != std::string::npos;
    })) << "the question reads: " << text;
    EXPECT_NE(text.find("row"), std::string::npos) << text;
    EXPECT_NE(text.find("clip.mp4"), std::string::npos) << text;
    EXPECT_EQ(text.find("last one"), std::string::npos) << text;
    KeysTo(question, "Return");  // the default answer: No
    ASSERT_TRUE(session.Gone(title));
    std::string kept;
    EXPECT_TRUE(desktop::WaitShots([&] {
        kept = Shot(main, "dvd-no.png");
        return desktop::DifferentPixels(added, kept, "400x40+20+112") < 200;
    })) << "the file row did not stay";
}

// Two rows, nothing selected (a click below them): the item buttons and Play show their
// disabled faces. Ctrl+A selects both: Merge, Slide and Play come on as when one row is
// selected (Edit, Clip and Customize stay off: they act on one row). A click on one of the
// selected rows leaves it selected alone, and every button looks as it did when that row
// was selected by a click of its own. In every shipped skin.
TEST_F(NewUserDesktop, TheItemButtonsFollowSelectAllAndAClickOnASelectedRow) {
    fs::copy_file(clip, session.Home("clip 2.mp4"));
    for (const std::string skin : {"DefaultImage", "Graphite", "Ocean"}) {
        SCOPED_TRACE(skin);
        if (skin != skin_) Relaunch(skin);
        if (HasFatalFailure()) return;
        auto shot = [&](const std::string& name) { return Shot(main, "select-" + skin + "-" + name + ".png"); };
        const std::string empty = shot("empty");
        AddThroughOpen("\"clip.mp4\" \"clip 2.mp4\"");
        if (HasFatalFailure()) return;
        // Both rows in (the second under the first) once Convert shows its enabled face.
        ASSERT_TRUE(desktop::WaitShots([&] {
            const std::string added = shot("added");
            return desktop::DifferentPixels(empty, added, "300x10+60+150") > 300 &&
                   desktop::DifferentPixels(empty, added, "140x56+660+524") > 500;
        })) << "the clips were not added\n" << session.Errors();
        auto blue = [](const std::string& picture, int row) {
            return desktop::MeanSaturation(picture, "300x10+60+" + std::to_string(132 + 18 * row)) > 0.5;
        };
        auto same = [](const std::string& a, const std::string& b, const char* place) {
            return desktop::DifferentPixels(a, b, place) < 50;
        };
        // The first row by a click of its own: every button on.
        std::string one, none, all, clicked;
        session.Click(main, 100, 140);
        ASSERT_TRUE(desktop::WaitShots([&] { return blue(one = shot("one"), 0) && !blue(one, 1); }));
        // Below the rows: nothing selected, every item button and Play off.
        session.Click(main, 200, 400);
        ASSERT_TRUE(desktop::WaitShots([&] {
            none = shot("none");
            return !blue(none, 0) && !blue(none, 1) && !same(one, none, "72x56+562+40");
        })) << "a click below the rows did not clear the selection";
        for (const auto& button : kItemButtons)
            EXPECT_FALSE(same(one, none, button.place)) << button.name << " looks on with nothing selected";
        KeysTo(main, "ctrl+a");
        EXPECT_TRUE(desktop::WaitShots([&] {
            all = shot("all");
            return blue(all, 0) && blue(all, 1) && same(one, all, "72x56+562+40");
        })) << "Merge did not come on with both rows selected";
        for (const auto& button : kItemButtons) {
            const bool several = std::string(button.name) == "merge" || std::string(button.name) == "slide" ||
                                 std::string(button.name) == "btnPlay";
            EXPECT_TRUE(same(several ? one : none, all, button.place))
                << button.name << (several ? " is off" : " is on") << " with both rows selected";
        }
        // A click on the first row, selected: it alone stays selected, every button on.
        session.Click(main, 100, 140);
        const bool followed = desktop::WaitShots([&] {
            clicked = shot("clicked");
            if (!blue(clicked, 0) || blue(clicked, 1)) return false;
            for (const auto& button : kItemButtons)
                if (!same(one, clicked, button.place)) return false;
            return true;
        });
        EXPECT_TRUE(followed) << "the buttons did not follow the click on a selected row";
        // Which of them did not (the wait above already compared them all when it held).
        if (!followed)
            for (const auto& button : kItemButtons)
                EXPECT_TRUE(same(one, clicked, button.place)) << button.name << " is off with one row selected";
    }
}

// A DVD over a row of a file: the question says the file goes when OK is pressed in the DVD
// window; Yes, then Cancel there: the row stays, as it was. The same DVD again (now the
// loaded one): its question says the same, and Yes, Cancel keeps the row again. (The
// question is the platform's message box, the same in every skin.)
TEST_F(NewUserDesktop, CancelInTheDvdWindowKeepsTheJobList) {
    const std::string dvd = std::string(std::getenv("LUMACAST_BUILD_DIR") ? std::getenv("LUMACAST_BUILD_DIR") : "") +
                            "/fixtures/dvd";
    ASSERT_TRUE(fs::exists(dvd + "/VIDEO_TS")) << "the DVD fixture is not built: " << dvd;
    // In the home, where the folder browser starts.
    fs::create_directory_symlink(dvd, session.Home("disc"));
    ASSERT_TRUE(desktop::OnPath("tesseract")) << "the question is read with tesseract";
    const std::string added = AddClip();
    if (HasFatalFailure()) return;
    for (const std::string time : {"first", "again"}) {
        SCOPED_TRACE(time);
        // addDVD (94, 40): the folder browser takes the fixture's folder.
        std::string browser;
        ASSERT_TRUE(Until([&] { session.Click(main, 130, 68); },
                          [&] { return !(browser = session.WindowNow("Please Select DVD Folder.")).empty(); }))
            << "the folder browser did not come";
        // The first time "disc" typed and Return open the folder; the browser opens there
        // again the second time. OK (140, 296, 80 x 24) takes it.
        if (time == "first") {
            TypeTo(browser, "disc");
            KeysTo(browser, "Return");
        }
        session.Click(browser, 180, 306);
        const std::string title = "Replace the job list\\?";
        std::string question;
        ASSERT_TRUE(desktop::WaitLong([&] { return !(question = session.WindowNow(title)).empty(); }))
            << "no question; windows: " << Shell("xdotool search --onlyvisible --name .") << session.Errors()
            << Shell(desktop::ShotCommand("root", (artifacts / "newuser-dvd-screen.png").string()));
        std::string text;
        EXPECT_TRUE(desktop::WaitShots([&] {
            const std::string shot = Shot(question, "dvd-question-" + time + ".png"),
                              big = shot + ".big.png";
            Shell("convert '" + shot + "' -scale 300% -colorspace gray '" + big + "'");
            text = Shell("OMP_THREAD_LIMIT=1 tesseract '" + big + "' -");
            std::transform(text.begin(), text.end(), text.begin(),
                           [](unsigned char c) { return c == '\n' ? ' ' : std::tolower(c); });
            return text.find("clip.mp4") != std::string::npos;
        })) << "the question reads: " << text;
        EXPECT_NE(text.find("when you press ok"), std::string::npos) << text;
        EXPECT_NE(text.find(time == "first" ? "loading a dvd" : "this dvd again"), std::string::npos) << text;
        KeysTo(question, "shift+Tab Return");  // Yes (No is the default)
        ASSERT_TRUE(session.Gone(title));
        std::string window;
        ASSERT_TRUE(desktop::WaitLong([&] { return !(window = session.WindowNow("DVD Loader")).empty(); }))
            << Shell(desktop::ShotCommand("root", (artifacts / "newuser-dvd-screen.png").string()))
            << "the DVD window did not come; windows: " << Shell("xdotool search --onlyvisible --name .")
            << session.Errors();
        // Cancel (Escape).
        EXPECT_TRUE(Until([&] { KeysTo(window, "Escape"); }, [&] { return session.WindowNow("DVD Loader").empty(); }))
            << "Escape did not close the DVD window";
        std::string kept;
        EXPECT_TRUE(desktop::WaitShots([&] {
            kept = Shot(main, "dvd-cancelled-" + time + ".png");
            return desktop::DifferentPixels(added, kept, "400x40+20+112") < 200;
        })) << "the file row did not stay";
    }
}

// Two files typed as the open dialog writes several chosen ones; then the keyboard alone:
// the added rows have it (Up moves the selection), Tab leaves them and comes back, and in
// the edit dialog a typed crop and Return close the dialog with the value kept.
TEST_F(NewUserDesktop, TheKeyboardReachesTheAddedRowsAndReturnTakesTheEditDialogsValues) {
    fs::copy_file(clip, session.Home("clip 2.mp4"));
    AddThroughOpen("\"clip.mp4\" \"clip 2.mp4\"");
    if (HasFatalFailure()) return;
    // Row 1 and row 2 (18 pixels each under the list's heading): their blue while selected
    // in the list that has the keyboard, grey while the keyboard is elsewhere.
    auto blue = [](const std::string& shot, int row) {
        return desktop::MeanSaturation(shot, "300x10+60+" + std::to_string(132 + 18 * row)) > 0.5;
    };
    auto rows = [&](const std::string& name, bool first, bool second) {
        return desktop::WaitShots([&] {
            const std::string shot = Shot(main, name);
            return blue(shot, 0) == first && blue(shot, 1) == second;
        });
    };
    EXPECT_TRUE(rows("typed-list.png", false, true)) << "both files are not in, the last selected, with the keyboard\n"
                                                     << session.Errors();
    KeysTo(main, "Up");
    EXPECT_TRUE(rows("keys-up.png", true, false)) << "Up did not reach the rows";
    KeysTo(main, "shift+Tab");
    EXPECT_TRUE(rows("keys-away.png", false, false)) << "the keyboard did not leave the rows";
    KeysTo(main, "Tab Down");
    EXPECT_TRUE(rows("keys-back.png", false, true)) << "Tab did not come back to the rows";

    // The edit dialog (edit: 406, 40) on the second row; Left (the Crop tab's first spin).
    auto openEdit = [&] {
        std::string id;
        EXPECT_TRUE(Until([&] { session.Click(main, 442, 68); }, [&] { return !(id = session.WindowNow("Edit")).empty(); }))
            << "the edit dialog did not open";
        return id;
    };
    // The Left field's number, read from the picture: a shot taken while the dialog is still
    // being drawn, or while typed keys wait in the queue, reads otherwise.
    ASSERT_TRUE(desktop::OnPath("tesseract")) << "the crop is read with tesseract";
    std::string edit, read;
    auto left = [&](const std::string& name) {
        const std::string shot = Shot(edit, name), big = shot + ".left.png";
        Shell("convert '" + shot + "[80x20+112+142]' +repage -scale 300% -colorspace gray '" + big + "'");
        std::string text = Shell("OMP_THREAD_LIMIT=1 tesseract '" + big + "' - --psm 7 -c tessedit_char_whitelist=0123456789");
        text.erase(std::remove_if(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); }), text.end());
        return text;
    };
    edit = openEdit();
    ASSERT_FALSE(edit.empty());
    ASSERT_TRUE(desktop::WaitShots([&] { return (read = left("edit-opened.png")) == "0"; })) << "Left reads " << read;
    session.Click(edit, 140, 152);
    KeysTo(edit, "End BackSpace 2 4");
    ASSERT_TRUE(desktop::WaitShots([&] { return (read = left("edit-typed.png")) == "24"; })) << "Left reads " << read;
    KeysTo(edit, "Return");
    ASSERT_TRUE(session.Gone("Edit")) << "Return did not close the edit dialog";
    edit = openEdit();
    ASSERT_FALSE(edit.empty());
    EXPECT_TRUE(desktop::WaitShots([&] { return (read = left("edit-again.png")) == "24"; }))
        << "the typed crop was not kept: Left reads " << read;
    KeysTo(edit, "Escape");
    EXPECT_TRUE(session.Gone("Edit"));
}

// Escape is Cancel (OK in the about box) in every dialog the main window opens.
TEST_F(NewUserDesktop, EscapeClosesEveryDialog) {
    AddClip();
    if (HasFatalFailure()) return;
    // The row's menu (a right click) and the help menu (btnMenu), their keys once they show.
    auto fromMenu = [&](int x, int y, int button, const std::string& keys) {
        return [=, this] {
            const int shown = session.ShownWindows();
            session.Click(main, x, y, button);
            if (desktop::WaitLong([&] { return session.ShownWindows() > shown; })) session.Keys(keys);
        };
    };
    const struct {
        std::string title;
        std::function<void()> open;
    } dialogs[] = {
        {"Edit", [&] { session.Click(main, 442, 68); }},
        {"Clip", [&] { session.Click(main, 520, 68); }},
        {"Customize", [&] { session.Click(main, 286, 68); }},
        {"Option", [&] { session.Click(main, 364, 68); }},
        {"Properties", fromMenu(100, 140, 3, "Up Up Up Return")},
        {"About", fromMenu(723, 19, 1, "Up Return")},
    };
    for (const auto& dialog : dialogs) {
        SCOPED_TRACE(dialog.title);
        std::string id;
        ASSERT_TRUE(Until(dialog.open, [&] { return !(id = session.WindowNow(dialog.title)).empty(); }))
            << "it did not open\n" << session.Errors();
        EXPECT_TRUE(desktop::WaitShots([&] {
            return desktop::Deviation(Shot(id, "escape-" + dialog.title + ".png"), "100x100+0+0") > 0.02;
        })) << "it did not draw itself";
        // A dialog that maps before it takes keys (the clip dialog readies its preview) gets
        // the key again.
        EXPECT_TRUE(Until([&] { KeysTo(id, "Escape"); }, [&] { return session.WindowNow(dialog.title).empty(); }))
            << "Escape did not close it";
        if (!session.WindowNow(dialog.title).empty()) return;
    }
}

// The output folder's browser, started in the home: "tmp", Enter opens /tmp; the home's
// name typed then, Enter opens it, and Enter takes it (not /tmp).
TEST_F(NewUserDesktop, TheFolderBrowsersSecondEnterTakesTheEntryTypedAfterTheFirst) {
    // The destination field (110, 540, 420 x 22): the width of its text's ink.
    auto inkWidth = [](const std::string& shot) {
        const std::string box = Shell("convert '" + shot +
                                      "[410x18+112+542]' +repage -colorspace gray -threshold 50% -negate -trim "
                                      "-format '%@' info:");
        return std::atoi(box.c_str());
    };
    const int before = inkWidth(Shot(main, "browser-before.png"));
    // Open_img (570, 538) beside the field.
    std::string browser;
    ASSERT_TRUE(Until([&] { session.Click(main, 584, 551); },
                      [&] { return !(browser = session.WindowNow("Please Select Output folder.")).empty(); }))
        << "the folder browser did not come";
    const std::string home = session.home().str(), name = home.substr(home.rfind('/') + 1);
    ASSERT_EQ(home, "/tmp/" + name) << "the test needs its home in /tmp";
    TypeTo(browser, "tmp");
    KeysTo(browser, "Return");
    TypeTo(browser, name);
    Shot(browser, "browser-typed.png");
    KeysTo(browser, "Return Return");
    ASSERT_TRUE(session.Gone("Please Select Output folder."));
    // The field shows the home's path: shorter than the default folder inside it, much
    // longer than "/tmp".
    int chosen = -1;
    EXPECT_TRUE(desktop::WaitShots([&] {
        chosen = inkWidth(Shot(main, "browser-chosen.png"));
        return chosen > 80 && chosen < before - 40;
    })) << "the destination's text is " << chosen << " pixels wide, the default's " << before;
}

// The job folders the runs made in the output folder.
int JobFolders(const fs::path& output) {
    int folders = 0;
    std::error_code error;
    for (fs::directory_iterator it(output, error), end; !error && it != end; it.increment(error))
        folders += it->is_directory(error) ? 1 : 0;
    return folders;
}

// One Convert, then Return pressed four times as the run ends: the first takes the
// completion message, the second closes the progress window (whose lines stayed to be
// read), the others land in the job list. One run, one job folder.
TEST_F(NewUserDesktop, ReturnsAfterARunStartNoOtherRun) {
    AddClip();
    if (HasFatalFailure()) return;
    const fs::path output = session.home().path() / "VelmoraSoft Product OutPut";
    std::string progress;
    // Convert (660, 524). A short run may have ended before the window is looked for: it
    // shows under any of its titles.
    ASSERT_TRUE(Until([&] { session.Click(main, 730, 552); },
                      [&] { return !(progress = session.WindowNow(kProgressWindow)).empty(); }))
        << "the progress window did not come\n" << session.Errors();
    std::string box;
    ASSERT_TRUE(desktop::WaitLong([&] { return !(box = MessageBox()).empty(); }, 6))
        << "the run did not end\n" << session.Errors();
    ASSERT_EQ(JobFolders(output), 1);
    KeysTo(box, "Return");
    ASSERT_TRUE(desktop::WaitLong([&] { return MessageBox().empty(); })) << "Return did not take the message";
    // The run's lines stay to be read: the window is still there to be pictured.
    std::string lines;
    EXPECT_TRUE(desktop::WaitShots([&] {
        if (session.WindowNow(kProgressWindow).empty()) return false;
        lines = Shot(progress, "run-ended.png");
        return desktop::Deviation(lines, "100x100+0+0") > 0.02;
    })) << "the progress window went with the message";
    KeysTo(session.WindowNow(kProgressWindow).empty() ? main : progress, "Return");
    EXPECT_TRUE(session.Gone(kProgressWindow)) << "Return did not close the ended run's window";
    // The keyboard is on the job list: its selected row is blue.
    EXPECT_TRUE(desktop::WaitShots([&] {
        return desktop::MeanSaturation(Shot(main, "run-closed.png"), "300x10+60+132") > 0.5;
    })) << "the job list does not have the keyboard";
    KeysTo(main, "Return Return");
    // The help menu (btnMenu, 712, 8) opens only while no run's window is open: once it has,
    // every Return before it was handled.
    const int shown = session.ShownWindows();
    EXPECT_TRUE(Until([&] { session.Click(main, 723, 19); }, [&] { return session.ShownWindows() > shown; }))
        << "the main window does not answer: another run started?";
    KeysTo(main, "Escape");
    EXPECT_EQ(JobFolders(output), 1) << "a Return started another run";
    EXPECT_TRUE(session.WindowNow("Converting").empty());
    for (int i = 0; i < 3 && !MessageBox().empty(); ++i) KeysTo(MessageBox(), "Return");  // a second run's end
}

// The list scrolled to show the output name (column 3), the row selected again by a click on
// its second column: the list stays where it was, and one click on the output name starts
// the rename; the typed name is the row's.
TEST_F(NewUserDesktop, OneClickOnTheSelectedRowsOutputNameRenamesIt) {
    AddClip();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(desktop::OnPath("tesseract")) << "the name is read with tesseract";
    // The list (16, 110, 410 x 410): its horizontal bar's track right of the thumb pages
    // right, bringing the last column in.
    const std::string before = Shot(main, "rename-before.png");
    session.Click(main, 400, 512);
    std::string scrolled;
    ASSERT_TRUE(desktop::WaitShots([&] {
        return desktop::DifferentPixels(before, scrolled = Shot(main, "rename-scrolled.png"), "400x20+20+112") > 300;
    })) << "the list did not scroll";
    // Original Length, then the output name where it shows (the list's right end).
    session.Click(main, 120, 140);
    session.Click(main, 350, 140);
    KeysTo(main, "End");
    TypeTo(main, "renamed");
    KeysTo(main, "Return");
    std::string text;
    EXPECT_TRUE(desktop::WaitShots([&] {
        const std::string shot = Shot(main, "rename-done.png"), big = shot + ".cell.png";
        Shell("convert '" + shot + "[140x18+286+131]' +repage -scale 300% -colorspace gray -negate '" + big + "'");
        text = Shell("OMP_THREAD_LIMIT=1 tesseract '" + big + "' - --psm 7");
        return text.find("renamed") != std::string::npos;
    })) << "the output name reads: " << text;
}

// Releases Alt while a window of another program has the keyboard, so that the release
// never reaches lumacast (as an Alt released at once after Alt+F4 can go to the window being
// closed); the keyboard then goes back to the window under the pointer.
void ReleaseAltElsewhere() {
    Shell("/usr/bin/python3 -c \"from Xlib import display, X, XK\nfrom Xlib.ext import xtest\n"
          "d = display.Display()\ns = d.screen()\n"
          "w = s.root.create_window(0, 0, 10, 10, 0, s.root_depth, event_mask=X.StructureNotifyMask)\n"
          "w.map()\nwhile d.next_event().type != X.MapNotify: pass\n"
          "w.set_input_focus(X.RevertToPointerRoot, X.CurrentTime)\nd.sync()\n"
          "xtest.fake_input(d, X.KeyRelease, d.keysym_to_keycode(XK.string_to_keysym('Alt_L')))\nd.sync()\n"
          "w.destroy()\nd.sync()\"");
}

// Alt+F4 closes the options dialog, and Alt goes up where the program does not see it: the
// next dialogs still take Return (the open dialog, then the message that refuses the file)
// and Escape (the options dialog). Then Alt+F4 with Alt released at once, the same.
TEST_F(NewUserDesktop, AnAltReleaseTheProgramNeverSawLeavesNoAltHeld) {
    if (!desktop::Session::CanAskToClose()) GTEST_SKIP() << "python3-xlib is not installed";
    const std::string notes = session.Home("notes.mp4");
    std::ofstream(notes) << "Shopping list: bread, milk, tea.\n";
    auto openOptions = [&] {
        std::string id;
        EXPECT_TRUE(Until([&] { session.Click(main, 364, 68); }, [&] { return !(id = session.WindowNow("Option")).empty(); }))
            << "the options dialog did not open\n" << session.Errors();
        return id;
    };
    for (bool elsewhere : {true, false}) {
        SCOPED_TRACE(elsewhere ? "Alt released elsewhere" : "Alt released at once");
        std::string options = openOptions();
        ASSERT_FALSE(options.empty());
        Shell("xdotool mousemove --window " + options + " 5 5 keydown alt key F4" + (elsewhere ? "" : " keyup alt"));
        ASSERT_TRUE(session.Gone("Option")) << "Alt+F4 did not close the dialog";
        if (elsewhere) ReleaseAltElsewhere();
        AddThroughOpen(notes);  // Return in the open dialog
        if (HasFatalFailure()) return;
        std::string box;
        ASSERT_TRUE(desktop::WaitLong([&] { return !(box = MessageBox()).empty(); })) << session.Errors();
        KeysTo(box, "Return");
        EXPECT_TRUE(desktop::WaitLong([&] { return MessageBox().empty(); })) << "Return did not take the message";
        options = openOptions();
        ASSERT_FALSE(options.empty());
        // A dialog that maps before it takes keys gets the key again.
        EXPECT_TRUE(Until([&] { KeysTo(options, "Escape"); }, [&] { return session.WindowNow("Option").empty(); }))
            << "Escape did not close the options dialog";
        if (!session.WindowNow("Option").empty()) return;
    }
}

}  // namespace
