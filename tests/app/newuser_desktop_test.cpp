// What a new user meets, with the real program on its own virtual X display and no window
// manager (keys go to the window under the pointer): a file that is not a video is named
// in a message, loading a DVD over rows of files asks first, in words that say the files
// go, and No keeps the rows, Escape closes every dialog, the folder browser's Enter takes
// the entry typed after an earlier Enter, a typed list of names adds each file, the
// keyboard reaches the added rows, and Return takes the edit dialog's typed values.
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
#include "support/process.h"

namespace {

using namespace apptest;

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
        ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=s=320x240:r=25:d=4 -c:v "
                               "libx264 -preset ultrafast -pix_fmt yuv420p " + clip).c_str()),
                  0);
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

    void TearDown() override {
        if (pid <= 0 || main.empty()) return;
        session.Click(main, 801, 19);  // close (790, 8)
        EXPECT_EQ(session.WaitEnded(pid), 0) << session.Errors();
    }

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
        const std::string ids = desktop::Capture("xdotool search --onlyvisible --name '^" + kMain + "$'");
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
        ASSERT_TRUE(session.Gone("Open"));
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
};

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
    std::string text = Shell("tesseract '" + big + "' -");
    if (desktop::OnPath("tesseract")) {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        EXPECT_NE(text.find("notes"), std::string::npos) << "the message reads: " << text;
    }
    KeysTo(box, "Return");
    EXPECT_TRUE(desktop::WaitLong([&] { return MessageBox().empty(); }));
}

// Loading a DVD while the list holds a file row and no DVD was loaded: the question comes
// first, and No keeps the row (and loads nothing).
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
    std::string question;
    ASSERT_TRUE(desktop::WaitLong([&] { return !(question = session.WindowNow("Information")).empty(); }))
        << "the rows went without a question\n" << session.Errors();
    // No DVD was loaded: the question says that the file goes, not that a DVD is replaced.
    ASSERT_TRUE(desktop::OnPath("tesseract")) << "the question is read with tesseract";
    std::string text;
    EXPECT_TRUE(desktop::WaitShots([&] {
        const std::string shot = Shot(question, "dvd-question.png"), big = shot + ".big.png";
        Shell("convert '" + shot + "' -scale 300% -colorspace gray '" + big + "'");
        text = Shell("tesseract '" + big + "' -");
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return c == '\n' ? ' ' : std::tolower(c); });
        return text.find("files in the job list") != std::string::npos;
    })) << "the question reads: " << text;
    EXPECT_NE(text.find("row"), std::string::npos) << text;
    EXPECT_EQ(text.find("last one"), std::string::npos) << text;
    KeysTo(question, "Escape");  // the last answer, No
    ASSERT_TRUE(session.Gone("Information"));
    std::string kept;
    EXPECT_TRUE(desktop::WaitShots([&] {
        kept = Shot(main, "dvd-no.png");
        return desktop::DifferentPixels(added, kept, "400x40+20+112") < 200;
    })) << "the file row did not stay";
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

}  // namespace
