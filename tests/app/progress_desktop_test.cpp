// The progress window on the desktop, under a window manager (openbox): lumacast on its own
// virtual X display converts a clip long enough to act during the run. The window manager's
// close of the progress window asks "Cancel Conversion?"; the question is left open until
// the run has written its last file, then answered Yes. The run's end waits for the answer
// (no second message over the question), the progress window closes and the main window
// answers again: its close button ends the program with 0. Screenshots go to
// artifacts/progress-*.png.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app_support.h"
#include "support/desktop.h"
#include "support/process.h"

namespace {

using namespace apptest;

std::string Shell(const std::string& command) { return testsupport::Capture(command + " 2>/dev/null"); }

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

int Ended(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// Every visible message box of the program, one id a line.
std::string MessageBoxes() { return Shell("xdotool search --onlyvisible --class '^TMessageForm$'"); }

// The window manager's close (WM_DELETE_WINDOW), as its title bar's button sends it.
void CloseThroughTheWindowManager(const std::string& id) {
    Shell("/usr/bin/python3 -c \"from Xlib import display, X\nfrom Xlib.protocol import event\nd = display.Display()\n"
          "w = d.create_resource_object('window', " + id + ")\n"
          "w.send_event(event.ClientMessage(window=w, client_type=d.intern_atom('WM_PROTOCOLS'), "
          "data=(32, [d.intern_atom('WM_DELETE_WINDOW'), X.CurrentTime, 0, 0, 0])))\nd.flush()\"");
}

// Whether a job folder under the output folder holds the page, the run's last file.
bool PageWritten(const fs::path& output) {
    std::error_code error;
    for (fs::recursive_directory_iterator it(output, error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == ".html") return true;
    return false;
}

TEST(ProgressDesktop, ACancelQuestionLeftOpenPastTheRunsEndStrandsNothing) {
    for (const char* tool : {"Xvfb", "xdotool", "import", "compare", "ffmpeg", "openbox"})
        if (!desktop::OnPath(tool)) GTEST_SKIP() << tool << " is not installed";
    if (std::system("/usr/bin/python3 -c 'import Xlib' 2>/dev/null") != 0) GTEST_SKIP() << "python3-xlib is not installed";
    testsupport::TempDir home;
    setenv("HOME", home.str().c_str(), 1);
    setenv("LUMACAST_REGISTRY_DIR", (home.path() / "store").c_str(), 1);
    desktop::QuietSound(home.str());
    const char* build = std::getenv("LUMACAST_BUILD_DIR");
    const fs::path artifacts = fs::path(build ? build : ".") / "artifacts";
    fs::create_directories(artifacts);
    // Three minutes of a small picture, converted on one processor (a clip that long is cut
    // into pieces encoded at once on several): the run lasts while the test acts.
    const std::string clip = (home.path() / "clip.mp4").string();
    ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=s=320x240:r=25:d=180 -f lavfi -i "
                           "sine=frequency=600:duration=180 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac "
                           "-shortest " + clip).c_str()),
              0);

    desktop::Xvfb display;
    ASSERT_TRUE(display.Start());
    pid_t manager = desktop::Spawn({"openbox", "--sm-disable"}, "/dev/null", "/dev/null", "/dev/null");
    ASSERT_TRUE(desktop::WaitLong(
        [] { return Shell("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos; }));
    const std::string err = (home.path() / "err.txt").string();
    pid_t pid = desktop::Spawn({"taskset", "-c", "0", (BuiltProgramFolder() / "lumacast").string()}, "/dev/null",
                               (home.path() / "out.txt").string(), err);
    ASSERT_GT(pid, 0);
    const std::string main = desktop::WaitForWindow("^Velmorasoft Lumacast$");
    ASSERT_FALSE(main.empty()) << desktop::ReadFile(err);
    auto shot = [&](const std::string& id, const std::string& name) {
        const std::string path = (artifacts / name).string();
        Shell("import -window " + id + " " + path);
        return path;
    };
    // The window maps before it first paints: the empty list is taken once the disabled
    // Convert button (660, 524, 140 x 56) shows.
    std::string empty;
    ASSERT_TRUE(desktop::WaitShots([&] {
        empty = shot(main, "progress-empty.png");
        return desktop::Deviation(empty, "140x56+660+524") > 0.02;
    })) << "the main window did not paint";

    // addFile (16, 40): the open dialog takes the clip's path in its name field.
    Shell("xdotool mousemove --window " + main + " 52 68 click 1");
    const std::string dialog = desktop::WaitForWindow("^Open$");
    ASSERT_FALSE(dialog.empty()) << "the open dialog did not come";
    Shell("xdotool mousemove --window " + dialog + " 250 262 click 1");
    Shell("xdotool type --delay 5 '" + clip + "'");
    Shell("xdotool key Return");
    // Convert turns enabled once the adding ended.
    ASSERT_TRUE(desktop::WaitShots([&] {
        return desktop::DifferentPixels(empty, shot(main, "progress-added.png"), "140x56+660+524") > 500;
    })) << "the clip was not added";

    std::string progress;
    auto progressShown = [&] {
        progress = FirstLine(Shell("xdotool search --onlyvisible --name '^Converting$'"));
        return !progress.empty();
    };
    for (int attempt = 0; attempt < 20 && !progressShown(); ++attempt) {
        Shell("xdotool mousemove --window " + main + " 730 552 click 1");
        desktop::WaitFor([&] { return progressShown(); });
    }
    ASSERT_FALSE(progress.empty()) << "the progress window did not come";

    // The window manager's close during the run asks the question.
    const fs::path output = home.path() / "VelmoraSoft Product OutPut";
    CloseThroughTheWindowManager(progress);
    std::string question;
    ASSERT_TRUE(desktop::WaitLong([&] {
        question = FirstLine(Shell("xdotool search --onlyvisible --name '^Information$'"));
        return !question.empty() || PageWritten(output);
    })) << desktop::ReadFile(err);
    ASSERT_FALSE(PageWritten(output)) << "the run ended before the question: a longer clip is needed";
    shot(question, "progress-question.png");
    Shell("import -window root " + (artifacts / "progress-question-screen.png").string());

    // The question stays open until the run has written its last file.
    if (!desktop::WaitLong([&] { return PageWritten(output); }, 30)) {
        Shell("import -window root " + (artifacts / "progress-run-unended.png").string());
        FAIL() << "the run did not end";
    }
    Shell("import -window root " + (artifacts / "progress-question-after-run.png").string());
    // One message at a time: the end does not stand over the question.
    EXPECT_EQ(MessageBoxes(), FirstLine(MessageBoxes()) + "\n") << "a second message box over the question";

    // Yes; whatever message comes next is answered too.
    Shell("xdotool windowactivate --sync " + question + " key Return");
    for (int i = 0; i < 5; ++i) {
        const std::string box = FirstLine(MessageBoxes());
        if (box.empty()) break;
        Shell("xdotool windowactivate --sync " + box + " key Return");
        desktop::WaitFor([&] { return FirstLine(MessageBoxes()) != box; });
    }
    EXPECT_TRUE(desktop::WaitLong([&] { return Shell("xdotool search --onlyvisible --name '^Converting$'").empty(); }))
        << "the progress window stayed";
    Shell("import -window root " + (artifacts / "progress-after-answer.png").string());

    // The main window answers again: close (790, 8) ends the program with 0.
    Shell("xdotool mousemove --window " + main + " 801 19 click 1");
    int status = -1;
    if (!desktop::WaitLong([&] { return (status = Ended(pid)) != -1; })) desktop::Stop(pid);
    EXPECT_EQ(status, 0) << "the main window did not answer\n" << desktop::ReadFile(err);
    desktop::Stop(manager);
}

}  // namespace
