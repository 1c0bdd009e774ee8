// A run that Cancel left behind, with the real worker, converter and player maker: its
// slide show's second member is stuck in the open of its source (tests/app/stall_open.c,
// linked into this test, makes that open wait on a named pipe), Cancel and Yes leave the
// run behind, and a second run of the same show starts. Whenever the stuck open is let go
// (after the second run ended, or while it converts), the first run stays cancelled: no
// file of it appears after the release, the second run's window hears nothing of it, the
// first run's thread ends (it is joined when the window goes, never "abandoned"), and no
// empty folder is left.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "jobmodel/convertfrm.h"
#include "jobmodel/convertstate.h"
#include "platform/core/threads.h"
#include "support/tempdir.h"
#include "tests/jobmodel/itemlists.h"

namespace jobmodel {

namespace {

namespace fs = std::filesystem;
using itemlists::Lists;
using itemlists::Row;

// The files of a folder and of the folders in it, by their paths below `root`.
std::set<std::string> FilesBelow(const fs::path& root) {
    std::set<std::string> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
        if (!it->is_directory(error)) files.insert(fs::relative(it->path(), root).string());
    return files;
}

std::string EmptyFolders(const fs::path& root) {
    std::string empty;
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
        if (it->is_directory(error) && fs::is_empty(it->path(), error)) empty += it->path().string() + "\n";
    return empty;
}

std::vector<fs::path> Folders(const fs::path& root) {
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(root))
        if (entry.is_directory()) folders.push_back(entry.path());
    return folders;
}

// Threads of this process named as the window names a run it left behind that did not end.
int AbandonedThreads() {
    int count = 0;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        if (name == platform::kAbandonedThreadName) ++count;
    }
    return count;
}

class LeftBehindRun : public ::testing::Test {
protected:
    // The stall shim reads its settings from the environment at every open: they are set
    // once, before any thread of the process runs a conversion.
    static void SetUpTestSuite() {
        folder_ = new testsupport::TempDir;
        const std::string root = folder_->str() + "/";
        ASSERT_EQ(mkfifo((root + "stall.fifo").c_str(), 0600), 0);
        for (const char* name : {"a", "b", "c"}) {
            const std::string clip = root + name + ".mp4";
            const std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=160x120:rate=25:"
                                        "duration=1 -f lavfi -i sine=duration=1 -c:v mpeg4 -c:a aac '" + clip + "'";
            ASSERT_EQ(std::system(command.c_str()), 0);
        }
        setenv("STALL_PATH", (root + "b.mp4").c_str(), 1);
        setenv("STALL_FIFO", (root + "stall.fifo").c_str(), 1);
        setenv("STALL_ARMED", (root + "stall.armed").c_str(), 1);
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }

    void SetUp() override {
        const char* programDir = std::getenv("LUMACAST_PROGRAM_DIR");
        ASSERT_NE(programDir, nullptr);
        program = std::string(programDir) + "/";
        setFilePrefixPath(program.c_str());
        root = folder_->str() + "/";
        ConvertOutputDir = temp.str() + "/out/";
        fs::create_directories(ConvertOutputDir);
        CancelState = 0;
    }

    // A slide show of the three clips, checked.
    void AddShow(Lists& lists) {
        Row show = lists.Add(lists.jobs, nullptr, mkSlide, "Show");
        SetRowRole(*show.item, rrSlideGroup);
        itemlists::RealFlvOptions(*show.item, true);
        for (const char* name : {"a", "b", "c"}) {
            Row member = lists.Add(lists.jobs, show.node, mkSlide, name, 0, 1);
            member.item->mediaInfo = NewMediaInfo();
            std::snprintf(member.item->mediaInfo->path, sizeof member.item->mediaInfo->path, "%s%s.mp4",
                          root.c_str(), name);
            member.item->mediaInfo->durationSeconds = 1;
        }
        lists.jobs.SetChecked(show.node, true);
    }

    void Arm() { std::ofstream(root + "stall.armed") << "armed"; }
    void Disarm() { fs::remove(root + "stall.armed"); }
    bool Stalled() { return fs::exists(root + "stall.armed.waiting"); }
    void ForgetStall() { fs::remove(root + "stall.armed.waiting"); }
    // Lets every open waiting on the pipe go on, and any that comes later: the pipe is held
    // open for writing until the test ends (an open that only just marked its wait may not
    // have reached the pipe yet).
    void Release() {
        if (writer_ < 0) writer_ = ::open((root + "stall.fifo").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(writer_, 0);
    }
    void TearDown() override {
        if (writer_ >= 0) ::close(writer_);
    }

    // Handles the window's messages until `done`.
    static void PumpUntil(const std::function<bool()>& done) {
        platform::MSG msg;
        while (!done()) {
            if (platform::PeekMessage(&msg, nullptr, 0, 0, platform::PM_REMOVE))
                platform::DispatchMessage(&msg);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // The whole road: a first run stuck in its second member, left behind by Cancel and Yes,
    // then a second run of the same show; `releaseDuringSecondRun` lets the stuck open go
    // while the second run's own open of that member waits, else after the second run ended.
    void LeaveARunBehindAndRunAgain(bool releaseDuringSecondRun) {
        Lists lists;
        AddShow(lists);
        const fs::path out = ConvertOutputDir;
        std::set<std::string> firstRunFiles;
        fs::path firstFolder;
        {
            TfrmConvert form;
            form.JobList = &lists.jobs;
            form.DvdList = &lists.dvd;
            form.ProgramFolder = program;
            int messagesAfterEnd = 0;  // messages of a run that reached the window after its end
            platform::SetHandleProc(form.Handle(), [&](platform::HWND h, platform::UINT m, platform::WPARAM w,
                                                       platform::LPARAM l) {
                if (form.Finished() && (m == WM_CONVERT_ITEM_DONE || m == WM_CONVERT_ITEM_BAR ||
                                        m == WM_CONVERT_ITEM_REASON || m == WM_CONVERT_ALL_DONE))
                    ++messagesAfterEnd;
                return form.WndProc(h, m, w, l);
            });

            // The first run: "a" converts, the open of "b" waits.
            ForgetStall();
            Arm();
            form.FormShow();
            PumpUntil([&] { return Stalled(); });
            CancelState = cancelByUser;
            form.CancelConfirmed();
            PumpUntil([&] { return form.Finished(); });  // left behind by the window's timer
            EXPECT_EQ(form.ShowResult().Lines(), (std::vector<std::string>{"a --> Convert Successful!"}));
            ASSERT_EQ(Folders(out).size(), 1u);
            firstFolder = Folders(out).front();
            firstRunFiles = FilesBelow(firstFolder);
            EXPECT_EQ(firstRunFiles, (std::set<std::string>{"a.flv", "a.jpg"}));

            // The second run of the same show, as the Convert command starts it.
            form.ShowResult().Clear();
            CancelState = cancelNone;
            ForgetStall();
            if (!releaseDuringSecondRun) Disarm();
            form.FormShow();
            if (releaseDuringSecondRun) {
                PumpUntil([&] { return Stalled(); });  // its own open of "b" waits too
                Disarm();
                Release();
            }
            PumpUntil([&] { return form.Finished(); });
            form.WaitForRun();
            if (!releaseDuringSecondRun) Release();
            platform::MSG msg;
            while (platform::PeekMessage(&msg, nullptr, 0, 0, platform::PM_REMOVE)) platform::DispatchMessage(&msg);

            EXPECT_EQ(form.ShowResult().Lines(),
                      (std::vector<std::string>{"a --> Convert Successful!", "b --> Convert Successful!",
                                                "c --> Convert Successful!"}))
                << "the second run's window took a line of the first";
            EXPECT_EQ(TotalConvertedSeconds.load(), 3) << "the first run counted into the second";
            EXPECT_EQ(messagesAfterEnd, 0);
        }
        // The window is gone: the run it left behind has ended and was joined.
        EXPECT_EQ(AbandonedThreads(), 0) << "the run left behind did not end";
        EXPECT_EQ(FilesBelow(firstFolder), firstRunFiles) << "the run left behind wrote after its cancel";
        EXPECT_EQ(EmptyFolders(out), "");
        std::vector<fs::path> folders = Folders(out);
        ASSERT_EQ(folders.size(), 2u);
        const fs::path second = folders[0] == firstFolder ? folders[1] : folders[0];
        for (const char* file : {"a.flv", "a.jpg", "b.flv", "b.jpg", "c.flv", "c.jpg", "Show.swf", "Show.html"})
            EXPECT_TRUE(fs::exists(second / file)) << file;
    }

    static inline testsupport::TempDir* folder_ = nullptr;
    int writer_ = -1;
    testsupport::TempDir temp;
    std::string program, root;
};

TEST_F(LeftBehindRun, StaysCancelledWhenItsStepIsReleasedAfterTheNextRun) { LeaveARunBehindAndRunAgain(false); }

TEST_F(LeftBehindRun, StaysCancelledWhenItsStepIsReleasedDuringTheNextRun) { LeaveARunBehindAndRunAgain(true); }

// A run whose step is still stuck when its window goes (the program's end) leaves no empty
// job folder; when its open is let go at last, it writes nothing.
TEST_F(LeftBehindRun, StillStuckWhenTheWindowGoesLeavesNoEmptyFolder) {
    Lists lists;
    Row clip = lists.Add(lists.jobs, nullptr, mkFile, "b", 0, 1);
    clip.item->mediaInfo = NewMediaInfo();
    std::snprintf(clip.item->mediaInfo->path, sizeof clip.item->mediaInfo->path, "%sb.mp4", root.c_str());
    clip.item->mediaInfo->durationSeconds = 1;
    itemlists::RealFlvOptions(*clip.item, true);
    lists.jobs.SetChecked(clip.node, true);
    const fs::path out = ConvertOutputDir;
    {
        TfrmConvert form;
        form.JobList = &lists.jobs;
        form.DvdList = &lists.dvd;
        form.ProgramFolder = program;
        ForgetStall();
        Arm();
        form.FormShow();
        PumpUntil([&] { return Stalled(); });
        CancelState = cancelByUser;
        form.CancelConfirmed();
        PumpUntil([&] { return form.Finished(); });
        ASSERT_EQ(Folders(out).size(), 1u) << "the stuck run has its job folder";
    }
    // The window gave the run its time and let it go.
    EXPECT_EQ(AbandonedThreads(), 1);
    EXPECT_EQ(EmptyFolders(out), "");
    EXPECT_TRUE(Folders(out).empty());
    Disarm();
    Release();
    PumpUntil([] { return AbandonedThreads() == 0; });  // the stuck run's thread ends
    EXPECT_TRUE(FilesBelow(out).empty()) << "the run wrote after it was let go";
}

}  // namespace

}  // namespace jobmodel
