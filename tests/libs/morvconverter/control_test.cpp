// Bad input, cancel, progress and the preview hand-over.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "libs/morvmessage/morvmessage.h"
#include "morvconverter/media_check.h"
#include "support/bounded.h"
#include "support/fifo.h"
#include "support/tempdir.h"

using namespace convtest;
namespace fs = std::filesystem;

namespace {

class ConverterControl : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new testsupport::TempDir;
        ASSERT_EQ(MakeClip(dir_->path() / "clip.mp4", 2.0), "");
    }
    static void TearDownTestSuite() { delete dir_; }
    static fs::path Clip() { return dir_->path() / "clip.mp4"; }
    fs::path Out(const std::string& name) const { return tmp_.path() / name; }

    static testsupport::TempDir* dir_;
    testsupport::TempDir tmp_;
};
testsupport::TempDir* ConverterControl::dir_ = nullptr;

// Bytes that cannot be written (here past the file size limit, as on a full disk) are told
// as the output folder's fault, with the system's words.
TEST_F(ConverterControl, AnOutputThatCannotBeWrittenBlamesTheFolder) {
    Group g;
    ASSERT_NE(g.AddFile(Clip()), nullptr);
    SetOutput(g.g, Output{}, Out("out.flv"));
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 16 * 1024;  // the tests run with SIGXFSZ ignored: the write fails with EFBIG
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int result = g.Convert();
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(result, crOutputUnwritable);
    char text[256] = {};
    getConvertFailureText(g.g, text, sizeof text);
    EXPECT_NE(std::string(text).find("File too large"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(Out("out.flv")));
    EXPECT_EQ(PartFiles(tmp_.path()), 0);
}

// Every kind of bad input ends with its own code and a text for it, and leaves no file.
TEST_F(ConverterControl, BadInputGivesItsOwnCodeAndNoOutput) {
    // Text is not video, even where a demuxer would show it as a picture of letters.
    fs::path text = tmp_.Write("notes.txt", "Read me first.\nThese are notes, not a film.\n");
    fs::path noise = tmp_.Write("noise.dat", std::string(3000, '\x5a'));
    fs::path sound = dir_->path() / "sound.wav";
    convtest::Run("ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=duration=1 " + Quote(sound.string()));
    // A video stream whose codec no decoder knows: the container's codec name is changed.
    fs::path unknown = dir_->path() / "unknown.mkv";
    convtest::Run("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=64x48:duration=1 -c:v mpeg4 " +
        Quote(unknown.string()));
    {
        std::fstream f(unknown, std::ios::in | std::ios::out | std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        size_t at = bytes.find("V_MPEG4/ISO/ASP");
        ASSERT_NE(at, std::string::npos);
        f.seekp(std::streamoff(at));
        f.write("V_QQQQQ/ISO/ASP", 15);
    }
    fs::path pipe = tmp_.path() / "pipe.mpg";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // A DVD's video object cut before its first picture is whole: the demuxer finds the
    // picture's size, the decoder only a patched-up first picture.
    fs::path cut = dir_->path() / "cut.vob";
    convtest::Run("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=720x480:rate=30000/1001:duration=1 "
                  "-f lavfi -i sine=duration=1:sample_rate=48000 -target ntsc-dvd -threads 2 " +
                  Quote(cut.string()));
    ASSERT_GT(fs::file_size(cut), 100000u);
    fs::resize_file(cut, 6000);
    struct Case {
        const char* name;
        fs::path input;
        std::function<void(GroupMediaUIOption*, MediaUIOption*)> change;
        int code;
        bool refusedWhenAdded = true;  // isSupportFormat turns it away (it decodes no picture)
    } cases[] = {
        {"missing file", tmp_.path() / "none.mp4", {}, crInputUnreadable},
        {"folder", tmp_.path(), {}, crInputUnreadable},
        {"named pipe", pipe, {}, crInputUnreadable},  // no writer: opening it would wait forever
        {"device", "/dev/zero", {}, crInputUnreadable},
        {"text", text, {}, crInputUnknownFormat},
        {"not media", noise, {}, crInputUnknownFormat},
        {"no video", sound, {}, crNoVideo},
        {"unknown codec", unknown, {}, crUnknownCodec},
        {"trim beyond end", Clip(), [](auto*, MediaUIOption* m) { m->trimStart = 5; }, crTrimBeyondEnd},
        {"exact trim beyond end", Clip(), [](auto*, MediaUIOption* m) { m->trimStartExact = 2.5; }, crTrimBeyondEnd},
        {"exact trim that is no number", Clip(),  // the whole seconds hold
         [](auto*, MediaUIOption* m) { m->trimStartExact = NAN, m->trimLengthExact = INFINITY, m->trimStart = 5; },
         crTrimBeyondEnd},
        {"crop too large", Clip(), [](auto*, MediaUIOption* m) { m->cropLeft = 200, m->cropRight = 150; },
         crCropTooLarge},
        {"negative crop", Clip(), [](auto*, MediaUIOption* m) { m->cropTop = -4; }, crCropTooLarge},
        {"unwritable folder", Clip(),
         [](GroupMediaUIOption* g, auto*) { std::snprintf(g->outputPath, 1024, "/proc/lumacast/out.flv"); },
         crOutputUnwritable},
        {"unknown format", Clip(),
         [](GroupMediaUIOption* g, auto*) { free(g->formatName), g->formatName = Dup("nosuchformat"); },
         crUnknownOutputFormat},
        {"unknown encoder", Clip(),
         [](GroupMediaUIOption* g, auto*) { free(g->videoEncoder), g->videoEncoder = Dup("nosuchcodec"); },
         crEncoderMissing},
        {"size the codec refuses", Clip(),
         [](GroupMediaUIOption* g, auto*) {
             free(g->formatName), g->formatName = Dup("3gp");
             free(g->videoEncoder), g->videoEncoder = Dup("h263");
             free(g->audioEncoder), g->audioEncoder = Dup("aac");
         },
         crEncoderRefused},
        {"no output path", Clip(), [](GroupMediaUIOption* g, auto*) { g->outputPath[0] = 0; }, crIncompleteJob},
        {"VOB cut before its first whole picture", cut, {}, crNoWholePicture, false},
        {"thumbnail of that VOB", cut,
         [](GroupMediaUIOption* g, auto*) { free(g->formatName), g->formatName = Dup("image2"), g->thumbnail = 1; },
         crNoWholePicture, false},
    };
    const std::string generic = getErrorInfo(-1, 0, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Group g;
        MediaUIOption* in = g.AddFile(c.input);
        SetOutput(g.g, Output{}, Out("out.flv"));
        if (c.change) c.change(g.g, in);
        EXPECT_EQ(g.Convert(), c.code);
        EXPECT_NE(getErrorInfo(c.code, 0, 1), generic);
        EXPECT_FALSE(fs::exists(Out("out.flv"))) << "output left behind";
        EXPECT_EQ(PartFiles(tmp_.path()), 0);
        if (c.input != Clip() && c.refusedWhenAdded) {
            EXPECT_NE(isSupportFormat(c.input.c_str()), 0);
        }
    }
    EXPECT_EQ(isSupportFormat(Clip().c_str()), 0);
    {
        Group empty;  // a job without input
        SetOutput(empty.g, Output{}, Out("out.flv"));
        EXPECT_EQ(empty.Convert(), crIncompleteJob);
    }
    EXPECT_EQ(converteToMedia(nullptr, "flv", 0), crIncompleteJob);
}

// The exact trim is taken only as a pair of usable times: when either is no number,
// infinite or negative, both fall back and the whole seconds hold. Here those start past
// the clip's end, so a conversion that went on from the exact times (or from 0 s) would
// not end with the trim's own code.
TEST_F(ConverterControl, AnExactTrimWithATimeThatIsNoNumberLeavesTheWholeSecondsInForce) {
    const struct {
        double start, length;
    } cases[] = {
        {NAN, 1.0}, {INFINITY, 1.0}, {-INFINITY, 1.0}, {-0.5, 1.0},  // a bad start beside a good length
        {0.5, NAN}, {0.5, INFINITY}, {0.5, -1.0},                    // a good start beside a bad length
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << ", length " << c.length);
        Group g;
        MediaUIOption* in = g.AddFile(Clip());
        ASSERT_NE(in, nullptr);
        SetOutput(g.g, Output{}, Out("out.flv"));
        in->trimStartExact = c.start;
        in->trimLengthExact = c.length;
        in->trimStart = 5;
        in->trimLength = 1;
        EXPECT_EQ(g.Convert(), crTrimBeyondEnd);
        EXPECT_FALSE(fs::exists(Out("out.flv")));
    }
}

// A text file that names other files: as a list or playlist it would read them into the
// job. Only formats that read their own bytes are taken; the probe and the conversion
// answer as for any file of an unknown format and open nothing else.
TEST_F(ConverterControl, ListsNamingOtherFilesAreNotMedia) {
    fs::create_directories(tmp_.path() / "priv");
    const fs::path secret = tmp_.path() / "priv" / "private.ts";
    ASSERT_EQ(MakeClip(secret, 1.0), "");
    const fs::path pipe = tmp_.path() / "priv" / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    fs::create_directories(tmp_.path() / "downloads");
    auto write = [&](const std::string& name, const std::string& text) {
        return tmp_.Write("downloads/" + name, text);
    };
    fs::create_symlink(secret, tmp_.path() / "downloads" / "part2.ts");
    auto playlist = [](const fs::path& entry) {
        return "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:1,\n" + entry.string() + "\n#EXT-X-ENDLIST\n";
    };
    const struct {
        const char* name;
        fs::path list;
    } cases[] = {
        {"playlist named as a video, naming a file of another folder", write("movie.avi", playlist(secret))},
        {"concat list naming a link beside it", write("joined.avi", "ffconcat version 1.0\nfile part2.ts\n")},
        {"playlist naming a named pipe", write("pipe.avi", playlist(pipe))},
        {"concat list naming itself", write("self.avi", "ffconcat version 1.0\nfile self.avi\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool waited = false;
        EXPECT_EQ(testsupport::RunReleasingPipes({pipe}, waited, [&] { return isSupportFormat(c.list.c_str()); }),
                  crInputUnknownFormat);
        EXPECT_FALSE(waited) << "the probe waited on the pipe";
        Group g;
        g.AddFile(c.list);
        SetOutput(g.g, Output{}, Out("out.flv"));
        EXPECT_EQ(testsupport::RunReleasingPipes({pipe}, waited, [&] { return g.Convert(); }), crInputUnknownFormat);
        EXPECT_FALSE(waited) << "the conversion waited on the pipe";
        EXPECT_FALSE(fs::exists(Out("out.flv")));
        fs::remove(Out("out.flv"));
    }

    // The list naming itself holds no more than a handful of descriptors at once: the fd
    // table is filled up to four free slots below its size, which only grows when a fifth is
    // needed. The limit keeps an unchecked nesting short.
    const fs::path self = tmp_.path() / "downloads" / "self.avi";
    auto tableSize = [] {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("FDSize:", 0) == 0) return std::stoi(line.substr(7));
        return -1;
    };
    const auto run = testsupport::RunBounded(60, [&] {
        const int size = tableSize();
        if (size < 8) return 10;
        rlimit files{};
        if (getrlimit(RLIMIT_NOFILE, &files) != 0) return 11;
        files.rlim_cur = std::min(rlim_t(size) + 64, files.rlim_max);
        if (setrlimit(RLIMIT_NOFILE, &files) != 0) return 11;
        for (int fd = 0; fd >= 0 && fd < size - 5;) fd = open("/dev/null", O_RDONLY);
        const int result = isSupportFormat(self.c_str());
        if (tableSize() != size) return 1;
        return result == crInputUnknownFormat ? 0 : 2;
    });
    EXPECT_TRUE(run.finished && run.exitCode == 0)
        << run.Describe() << " (1: more than four descriptors at once, 2: not refused as an unknown format)";

    // The file itself, given directly, converts.
    Group direct;
    direct.AddFile(secret);
    SetOutput(direct.g, Output{}, Out("out.flv"));
    EXPECT_EQ(direct.Convert(), 0);
    EXPECT_NEAR(Seconds(Probe(Out("out.flv"))), 1.0, 0.5);
}

// A failed library call keeps the library's own text beside the code; a success, and a
// failure found before any library call, leave none.
TEST_F(ConverterControl, FailureKeepsTheLibrarysText) {
    struct Case {
        const char* name;
        std::function<void(GroupMediaUIOption*, MediaUIOption*)> change;
        int code;
        std::string step;  // how the text starts; empty: no text
    } cases[] = {
        {"size the codec refuses",
         [](GroupMediaUIOption* g, auto*) {
             free(g->formatName), g->formatName = Dup("3gp");
             free(g->videoEncoder), g->videoEncoder = Dup("h263");
             free(g->audioEncoder), g->audioEncoder = Dup("aac");
         },
         crEncoderRefused, "opening the video encoder: "},
        {"trim beyond end", [](auto*, MediaUIOption* m) { m->trimStart = 5; }, crTrimBeyondEnd, ""},
        {"success", {}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Group g;
        MediaUIOption* in = g.AddFile(Clip());
        SetOutput(g.g, Output{}, Out("out.flv"));
        if (c.change) c.change(g.g, in);
        EXPECT_EQ(g.Convert(), c.code);
        char text[256] = "x";
        const int length = getConvertFailureText(g.g, text, sizeof text);
        EXPECT_EQ(length, static_cast<int>(std::strlen(text)));
        if (c.step.empty()) {
            EXPECT_STREQ(text, "");
            continue;
        }
        EXPECT_EQ(std::string(text).rfind(c.step, 0), 0u) << text;
        EXPECT_GT(std::strlen(text), c.step.size()) << "the library's own words follow the step";
        char cut[8];
        EXPECT_EQ(getConvertFailureText(g.g, cut, sizeof cut), length);
        EXPECT_EQ(std::string(cut), std::string(text, 7));
    }
    char none[4] = "x";
    EXPECT_EQ(getConvertFailureText(nullptr, none, sizeof none), 0);
    EXPECT_STREQ(none, "");
}

TEST_F(ConverterControl, FileInfoDescribesTheSource) {
    MediaInfo info{};
    std::snprintf(info.path, sizeof info.path, "%s", Clip().c_str());
    ASSERT_EQ(getFileInfo(&info), 0);
    EXPECT_NEAR(info.duration, 2.0, 0.1);
    EXPECT_EQ(info.durationSeconds, 2);
    EXPECT_EQ(info.width, 320);
    EXPECT_EQ(info.height, 240);
    EXPECT_FLOAT_EQ(info.frameRate, 25.0f);
    EXPECT_EQ(info.audioChannels, 2);
    EXPECT_EQ(info.audioSampleRate, 48000);
    EXPECT_GT(info.videoBitrate, 0);
    EXPECT_GT(info.audioBitrate, 0);
    // Whole seconds round up, so that a trim to the whole length keeps the last fraction.
    MediaInfo part{};
    std::snprintf(part.path, sizeof part.path, "%s", (tmp_.path() / "part.mp4").c_str());
    ASSERT_EQ(MakeClip(part.path, 1.5), "");
    ASSERT_EQ(getFileInfo(&part), 0);
    EXPECT_EQ(part.durationSeconds, 2);
    MediaInfo none{};
    std::snprintf(none.path, sizeof none.path, "%s", (tmp_.path() / "none.mp4").c_str());
    EXPECT_EQ(getFileInfo(&none), crInputUnreadable);
    EXPECT_EQ(none.width, 0);
}

// What the progress window receives: the records, in order of arrival.
struct Recorder {
    static inline std::mutex lock;
    static inline std::vector<double> seconds;
    static inline std::atomic<int> cancel{0};
    static inline std::atomic<bool> cancelAtTheEnd{false};  // cancel once the whole length is reported
    static platform::BOOL Post(platform::HWND, platform::UINT msg, platform::WPARAM w, platform::LPARAM) {
        auto* info = reinterpret_cast<ConvertProgressInfo*>(w);
        if (msg == WM_CONVERTER_PROGRESS) {
            std::lock_guard g(lock);
            seconds.push_back(info->convertedSeconds);
            if (cancelAtTheEnd && info->totalSeconds > 0 && info->convertedSeconds >= info->totalSeconds - 1e-6)
                cancel = 1;
        }
        freeConvertProgressInfo(info);  // the receiver owns the record
        return 1;
    }
    static std::int32_t Query() { return cancel.load(); }
    static void Reset() {
        std::lock_guard g(lock);
        seconds.clear();
        cancel = 0;
        cancelAtTheEnd = false;
    }
};

// A preview that takes 10 ms a picture: a job of n pictures lasts n/100 s on any machine.
struct SlowPreview {
    SlowPreview() {
        setPreviewSink([](const std::uint8_t*, std::int32_t, std::int32_t, std::int32_t, double, void*) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }, nullptr);
        setUsingPreview(1);
    }
    ~SlowPreview() {
        setUsingPreview(0);
        setPreviewSink(nullptr, nullptr);
    }
};

class ConverterProgress : public ConverterControl {
protected:
    void SetUp() override {
        Recorder::Reset();
        setMessagePoster(&Recorder::Post);
        handle_.queryCancel = &Recorder::Query;
        handle_.window = reinterpret_cast<platform::HWND>(0x1234);
        setProgressHandle(&handle_);
    }
    void TearDown() override {
        setProgressHandle(nullptr);
        setMessagePoster(nullptr);
    }
    ProgressHandle handle_{};
};

TEST_F(ConverterProgress, ArrivesInOrderAndReachesTheLength) {
    SlowPreview slow;  // 100 pictures: about a second, so several messages
    Group g;
    g.AddFile(Clip());
    g.AddFile(Clip());
    SetOutput(g.g, Output{}, Out("out.flv"));
    ASSERT_EQ(g.Convert(), 0);
    std::lock_guard lock(Recorder::lock);
    ASSERT_GE(Recorder::seconds.size(), 3u);
    for (size_t i = 1; i < Recorder::seconds.size(); ++i) EXPECT_GE(Recorder::seconds[i], Recorder::seconds[i - 1]);
    EXPECT_NEAR(Recorder::seconds.back(), 4.0, 0.1);
}

TEST_F(ConverterProgress, CancelFromAnotherThreadStopsWithItsCodeAndNoOutput) {
    fs::path longClip = tmp_.path() / "long.mp4";
    ASSERT_EQ(MakeClip(longClip, 20.0, "160x120", "25", {440}, 44100, "-q:v 8"), "");
    SlowPreview slow;
    Group g;
    g.AddFile(longClip);
    SetOutput(g.g, Output{}, Out("out.flv"));
    std::atomic<bool> done{false};
    std::chrono::steady_clock::time_point asked;
    std::thread canceller([&] {
        // Once the job is under way, the user cancels.
        while (!done) {
            {
                std::lock_guard lock(Recorder::lock);
                if (Recorder::seconds.size() >= 2) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        asked = std::chrono::steady_clock::now();
        Recorder::cancel = 1;
    });
    int r = g.Convert();
    auto ended = std::chrono::steady_clock::now();
    done = true;
    canceller.join();
    EXPECT_EQ(r, crCancelled);
    EXPECT_LT(std::chrono::duration<double>(ended - asked).count(), 1.0);
    EXPECT_FALSE(fs::exists(Out("out.flv")));
    EXPECT_EQ(PartFiles(tmp_.path()), 0);
}

// A cancel that lands while the job finishes (after its whole length is written, before it
// returns) ends it as cancelled, with no output left.
TEST_F(ConverterProgress, CancelWhileTheJobFinishesIsACancel) {
    fs::path silent = tmp_.path() / "silent.mp4";  // no sound: the pictures end the input
    ASSERT_EQ(MakeClip(silent, 1.0, "160x120", "25", {}), "");
    Recorder::cancelAtTheEnd = true;
    Group g;
    g.AddFile(silent);
    SetOutput(g.g, Output{}, Out("out.flv"));
    EXPECT_EQ(g.Convert(), crCancelled);
    EXPECT_EQ(Recorder::cancel.load(), 1);
    EXPECT_FALSE(fs::exists(Out("out.flv")));
    EXPECT_EQ(PartFiles(tmp_.path()), 0);
}

// A converting child process that, once its temporary output has grown past a size (or,
// holding at the end, once the whole output is written and before it takes its name),
// tells the test through a pipe and hangs in its cancel query until it is killed (or, with
// a resume pipe, until the test writes to it).
struct HangingWriter {
    static inline int tell = -1;
    static inline int resume = -1;  // -1: hangs for good
    static inline bool atTheEnd = false;
    static inline std::atomic<bool> written{false};  // the whole length is reported
    static inline fs::path folder;
    static inline std::string prefix;  // "<output name>."
    static constexpr std::uintmax_t kGrown = 128 * 1024;
    static constexpr unsigned kLongest = 120;  // seconds a child lives at most

    static bool Grown() {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec)) {
            const std::string name = e.path().filename().string();
            if (name.rfind(prefix, 0) == 0 && name.ends_with(".part") && fs::file_size(e.path(), ec) >= kGrown)
                return true;
        }
        return false;
    }
    static platform::BOOL Post(platform::HWND, platform::UINT msg, platform::WPARAM w, platform::LPARAM) {
        auto* info = reinterpret_cast<ConvertProgressInfo*>(w);
        if (msg == WM_CONVERTER_PROGRESS && info->totalSeconds > 0 && info->convertedSeconds >= info->totalSeconds - 1e-6)
            written = true;
        freeConvertProgressInfo(info);
        return 1;
    }
    static std::int32_t Query() {
        if (atTheEnd ? !written.load() : !Grown()) return 0;
        if (::write(tell, "w", 1) != 1) ::_exit(3);
        char c = 0;
        if (resume >= 0 && ::read(resume, &c, 1) == 1) {
            written = false;
            return 0;
        }
        for (;;) ::pause();
    }

    // The child's id once its output has grown (or is written, with holdAtTheEnd); -1 when it
    // never did. With `resumeFrom`, the child goes on when a byte comes on it and ends with
    // 0 when its job succeeded. With `ownPidSpace`, the job runs in a process-id space of its
    // own, with its own /proc, as in a container: this process cannot see it (-2 when the
    // system allows no such space).
    static pid_t Start(const fs::path& source, const fs::path& output, bool holdAtTheEnd = false,
                       int resumeFrom = -1, bool ownPidSpace = false) {
        int fds[2];
        if (::pipe(fds) != 0) return -1;
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Whatever becomes of the test, the child does not outlive it for long.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(4);
            ::alarm(kLongest);
            ::close(fds[0]);
            if (ownPidSpace) {
                if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0) {
                    if (::write(fds[1], "n", 1) != 1) ::_exit(3);
                    ::_exit(5);
                }
                // The job runs as the first process of the new space, with its own /proc;
                // this one waits for it and ends as it ends.
                const pid_t job = ::fork();
                if (job > 0) {
                    int status = 0;
                    ::waitpid(job, &status, 0);
                    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 6);
                }
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                ::alarm(kLongest);
                if (job < 0 || ::getppid() != 0 ||
                    ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                    ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) {
                    if (::write(fds[1], "n", 1) != 1) ::_exit(3);
                    ::_exit(5);
                }
            }
            tell = fds[1];
            resume = resumeFrom;
            atTheEnd = holdAtTheEnd;
            folder = output.parent_path();
            prefix = output.filename().string() + ".";
            setMessagePoster(&HangingWriter::Post);
            ProgressHandle handle{&HangingWriter::Query, reinterpret_cast<platform::HWND>(1)};
            setProgressHandle(&handle);
            Group g;
            g.AddFile(source);
            SetOutput(g.g, Output{}, output);
            const int result = g.Convert();
            ::_exit(resume >= 0 && result == 0 ? 0 : 2);  // finished without hanging
        }
        ::close(fds[1]);
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        const bool grown = pid > 0 && ::poll(&p, 1, int(kLongest) * 1000) == 1 && ::read(fds[0], &c, 1) == 1;
        ::close(fds[0]);
        if (!grown || c != 'w') {
            if (pid > 0) Kill(pid);
            return grown && c == 'n' ? -2 : -1;
        }
        return pid;
    }

    static void Kill(pid_t pid) {
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
};

// A conversion killed half-way leaves its temporary output behind; the next job that starts
// in that folder removes it, and never the temporary output of a writer that still runs.
TEST_F(ConverterControl, NextJobRemovesOnlyTheLeftoversOfKilledWriters) {
    const fs::path source = dir_->path() / "ten.mp4";
    ASSERT_EQ(MakeClip(source, 10.0), "");
    const fs::path folder = tmp_.path() / "job";
    fs::create_directories(folder);
    auto partsOf = [&](const std::string& output) {
        std::vector<fs::path> parts;
        for (const auto& e : fs::directory_iterator(folder)) {
            const std::string name = e.path().filename().string();
            if (name.rfind(output + ".", 0) == 0 && name.ends_with(".part")) parts.push_back(e.path());
        }
        return parts;
    };
    const pid_t killed = HangingWriter::Start(source, folder / "killed.flv");
    ASSERT_GT(killed, 0) << "the first writer never got half-way";
    const pid_t living = HangingWriter::Start(source, folder / "living.flv");
    if (living <= 0) HangingWriter::Kill(killed);
    ASSERT_GT(living, 0) << "the second writer never got half-way";
    HangingWriter::Kill(killed);
    ASSERT_EQ(partsOf("killed.flv").size(), 1u);
    EXPECT_GE(fs::file_size(partsOf("killed.flv")[0]), HangingWriter::kGrown);

    // Files that only look like part files, or that are no plain files, are not the job's.
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ASSERT_GT(ended, 0);
    ::waitpid(ended, nullptr, 0);
    const std::string dead = std::to_string(ended);
    const fs::path victim = tmp_.Write("victim.txt", "not to be touched");
    const std::vector<std::string> strangers = {"odd.flv.part", "odd.flv.abcdefgh.part",
                                                "odd.flv.9999999999999999999-1-abcdefgh.part",
                                                "odd.flv." + dead + "-1-abc.part", "odd.flv." + dead + "-x-abcdefgh.part"};
    for (const std::string& name : strangers) tmp_.Write("job/" + name, "someone's");
    fs::create_directory(folder / ("odd.flv." + dead + "-1-abcdefgh.part"));
    fs::create_symlink(victim, folder / ("odd.flv." + dead + "-2-abcdefgh.part"));

    Group next;
    next.AddFile(Clip());
    SetOutput(next.g, Output{}, folder / "next.flv");
    EXPECT_EQ(next.Convert(), 0);
    EXPECT_TRUE(partsOf("killed.flv").empty()) << "a killed writer's leftover stayed";
    EXPECT_EQ(partsOf("living.flv").size(), 1u) << "a living writer's file was touched";
    EXPECT_EQ(partsOf("odd.flv").size(), strangers.size() + 2);
    std::ifstream kept(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "not to be touched");

    // Once that writer is killed too, the next job (a thumbnail here) removes its leftover.
    HangingWriter::Kill(living);
    Group thumbnail("image2");
    thumbnail.AddFile(folder / "next.flv");
    std::snprintf(thumbnail.g->outputPath, sizeof thumbnail.g->outputPath, "%s", (folder / "next.jpg").c_str());
    thumbnail.g->thumbnail = 1;
    EXPECT_EQ(thumbnail.Convert(), 0);
    EXPECT_TRUE(partsOf("living.flv").empty());
    // The outputs keep their names; the killed jobs left no output under theirs.
    EXPECT_TRUE(fs::is_regular_file(folder / "next.flv"));
    EXPECT_TRUE(fs::is_regular_file(folder / "next.jpg"));
    EXPECT_FALSE(fs::exists(folder / "killed.flv"));
    EXPECT_FALSE(fs::exists(folder / "living.flv"));
}

// A writer whose process cannot be seen from here (another process-id space) and that
// holds between writing its output and giving it its name keeps its file while a second
// job starts in the same folder, and then ends with its output.
TEST_F(ConverterControl, AWriterHoldingBeforeItsRenameKeepsItsOutputBesideAnotherJob) {
    const fs::path folder = tmp_.path() / "shared";
    fs::create_directories(folder);
    // No sound: the pictures end the input, so the whole length is first reported when the
    // output is written.
    const fs::path silent = tmp_.path() / "silent.mp4";
    ASSERT_EQ(MakeClip(silent, 1.0, "160x120", "25", {}), "");
    int resume[2];
    ASSERT_EQ(::pipe(resume), 0);
    const pid_t held = HangingWriter::Start(silent, folder / "held.flv", true, resume[0], true);
    ::close(resume[0]);
    if (held == -2) {
        ::close(resume[1]);
        GTEST_SKIP() << "no process-id space of its own can be made here";
    }
    ASSERT_GT(held, 0) << "the writer never finished writing";
    auto parts = [&] {
        int n = 0;
        for (const auto& e : fs::directory_iterator(folder))
            n += e.path().filename().string().rfind("held.flv.", 0) == 0 && e.path().extension() == ".part";
        return n;
    };
    EXPECT_EQ(parts(), 1);

    Group next;
    next.AddFile(Clip());
    SetOutput(next.g, Output{}, folder / "next.flv");
    EXPECT_EQ(next.Convert(), 0);
    EXPECT_EQ(parts(), 1) << "the held output was taken for a dead writer's";

    ASSERT_EQ(::write(resume[1], "r", 1), 1);
    ::close(resume[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(held, &status, 0), held);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer's job failed: " << status;
    EXPECT_TRUE(fs::is_regular_file(folder / "held.flv"));
    EXPECT_TRUE(fs::is_regular_file(folder / "next.flv"));
    EXPECT_EQ(parts(), 0);
}

struct PreviewRecorder {
    int frames = 0, width = 0, height = 0;
    bool opaque = true;
    static void Sink(const std::uint8_t* bgra, std::int32_t w, std::int32_t h, std::int32_t stride, double, void* ctx) {
        auto* self = static_cast<PreviewRecorder*>(ctx);
        ++self->frames;
        self->width = w, self->height = h;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) self->opaque &= bgra[y * stride + x * 4 + 3] == 255;
    }
};

TEST_F(ConverterControl, PreviewHandsOverTheConvertedFramesOnlyWhenOn) {
    PreviewRecorder rec;
    setPreviewSink(&PreviewRecorder::Sink, &rec);
    for (int on : {1, 0}) {
        SCOPED_TRACE(on);
        rec = PreviewRecorder{};
        setUsingPreview(on);
        Group g;
        g.AddFile(Clip());
        Output o;
        o.size = "160x120";
        SetOutput(g.g, o, Out("out.flv"));
        ASSERT_EQ(g.Convert(), 0);
        if (on) {
            EXPECT_EQ(rec.frames, 50);  // 2 s at 25 frames a second
            EXPECT_EQ(rec.width, 160);
            EXPECT_EQ(rec.height, 120);
            EXPECT_TRUE(rec.opaque);
        } else {
            EXPECT_EQ(rec.frames, 0);
        }
    }
    setUsingPreview(0);
    setPreviewSink(nullptr, nullptr);
}

}  // namespace
