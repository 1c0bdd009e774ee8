// A whole conversion run with the real converter, DVD reader and player maker over the
// DVD fixture and a generated clip: per checked row a job folder whose video, thumbnail
// and (when the player templates are built) player and page are checked from outside.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fixtures/dvd_fixture.h"
#include "harness/ruffle.h"
#include "playermaker/swf_walk.h"
#include "jobmodel/convertfrm.h"
#include "jobmodel/convertstate.h"
#include "jobmodel/playerbridge.h"
#include "libs/morvconverter/media_check.h"
#include "libs/morvmessage/morvmessage.h"
#include "support/display_matrix.h"
#include "support/subpicture_bombs.h"
#include "support/tempdir.h"
#include "tests/jobmodel/itemlists.h"

namespace jobmodel {

namespace {

namespace fs = std::filesystem;
using itemlists::Lists;
using itemlists::Row;
using treeview::PVastNode;

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string Capture(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        std::array<char, 512> buffer;
        while (std::fgets(buffer.data(), buffer.size(), p)) out += buffer.data();
        ::pclose(p);
    }
    return out;
}

// ffprobe's view of a file's first stream and its duration: "codec,width,height,duration".
struct Probe {
    std::string codec;
    int width = 0, height = 0;
    double duration = -1;
};

Probe ProbeFile(const fs::path& path) {
    std::string out = Capture("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height"
                              ":format=duration -of csv=p=0:nk=1 " + Quote(path.string()) + " 2>/dev/null");
    Probe p;
    char codec[64] = {};
    // Stream line "codec,width,height", then the format line with the duration.
    if (std::sscanf(out.c_str(), "%63[^,],%d,%d", codec, &p.width, &p.height) == 3) p.codec = codec;
    size_t nl = out.find('\n');
    if (nl != std::string::npos) p.duration = std::atof(out.c_str() + nl + 1);
    return p;
}

// The player templates and the page script are built into the program folder by their
// own targets; without them the run makes no players.
bool TemplatesBuilt(const std::string& program) {
    std::error_code ec;
    return fs::exists(program + "templates/AC_RunActiveContent.js", ec) && !fs::is_empty(program + "templates/Players", ec);
}

TEST(ConvertEndToEnd, DvdTitleSegmentMergeAndFile) {
    const auto fx = lumacast::fixtures::LoadDvdFixture();
    const char* programDir = std::getenv("LUMACAST_PROGRAM_DIR");
    ASSERT_NE(programDir, nullptr);
    const std::string program = std::string(programDir) + "/";
    const bool swf = TemplatesBuilt(program);
    setFilePrefixPath(program.c_str());
    if (!swf) std::printf("note: player templates not built in %s: players, pages and Ruffle not checked\n", programDir);

    testsupport::TempDir temp;
    const std::string clip = temp.str() + "/clip.mp4";
    Capture("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i "
            "sine=duration=2 -c:v mpeg4 -c:a aac " + Quote(clip) + " 2>&1");
    ASSERT_TRUE(fs::exists(clip));

    DvdDisc* disc = nullptr;
    ASSERT_EQ(parseDVD(&disc, fx.root.c_str(), 0), 0);
    ASSERT_GE(disc->titleSetCount, 1);
    DvdTitle& t0 = disc->titleSets[0].titles[0];  // 4 s, two chapters of 2 s
    DvdTitle& t1 = disc->titleSets[0].titles[1];  // 3 s, one chapter

    Lists lists;
    jobmodel::Row discRow = lists.Add(lists.dvd, nullptr, mkFile, "disc").node;
    for (DvdTitle* t : {&t0, &t1}) {
        const std::string name = "Title " + std::to_string(t->titleNumber);
        Row tr = lists.Add(lists.dvd, discRow, mkDvdTitle, name, 0, t->lengthSeconds);
        tr.item->dvdKind = mkDvdTitle;
        for (int c = 0; c < t->chapterCount; ++c) {
            Row cr = lists.Add(lists.dvd, tr.node, mkDvdChapter, name + " c" + std::to_string(c), 0,
                               t->chapters[c].lengthSeconds);
            cr.item->dvdKind = mkDvdChapter;
            cr.item->dvdChapter = &t->chapters[c];
        }
    }
    auto dvdRow = [&](jobmodel::Row parent, MediaItemKind kind, const std::string& name, int end, DvdChapter* chapter) {
        Row r = lists.Add(lists.jobs, parent, kind, name, 0, end);
        r.item->dvdDisc = disc;
        r.item->dvdKind = chapter ? mkDvdChapter : mkDvdTitle;
        r.item->dvdChapter = chapter;
        r.item->audioId = 0;
        r.item->subtitleId = -1;
        r.item->mediaInfo = NewMediaInfo();
        r.item->mediaInfo->durationSeconds = end;
        return r;
    };
    auto check = [&](jobmodel::Row node) { lists.jobs.SetChecked(node, true); };

    Row title = dvdRow(nullptr, mkDvdTitle, "Title 0", t0.lengthSeconds, nullptr);
    itemlists::RealFlvOptions(*title.item, swf);
    check(title.node);
    Row chapter = dvdRow(nullptr, mkDvdChapter, "Chapter", t0.chapters[1].lengthSeconds, &t0.chapters[1]);
    itemlists::RealFlvOptions(*chapter.item, swf);
    Row segment = dvdRow(chapter.node, mkSegment, "Cut", 1, &t0.chapters[1]);
    SetRowRole(*segment.item, rrSegment);
    itemlists::RealFlvOptions(*segment.item, swf);
    check(segment.node);
    Row merge = lists.Add(lists.jobs, nullptr, mkMerge, "Merged");
    SetRowRole(*merge.item, rrMergeGroup);
    itemlists::RealFlvOptions(*merge.item, swf);
    dvdRow(merge.node, mkMerge, "Title 1 c0", t1.chapters[0].lengthSeconds, &t1.chapters[0]);
    Row file = lists.Add(lists.jobs, nullptr, mkFile, "clip", 0, 2);
    file.item->mediaInfo = NewMediaInfo();
    std::snprintf(file.item->mediaInfo->path, sizeof file.item->mediaInfo->path, "%s", clip.c_str());
    itemlists::RealFlvOptions(*file.item, swf);
    Row member = lists.Add(lists.jobs, merge.node, mkMerge, "clip member", 0, 2);
    member.item->mediaInfo = Share(file.item->mediaInfo);
    check(merge.node);
    check(file.node);

    ConvertOutputDir = temp.str() + "/out/";
    fs::create_directories(ConvertOutputDir);
    CancelState = 0;
    std::vector<std::string> lines;
    {
        TfrmConvert form;
        form.JobList = &lists.jobs;
        form.DvdList = &lists.dvd;
        form.ProgramFolder = program;
        itemlists::PumpRun(form);
        lines = form.ShowResult().Lines();
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"Title 0 --> Convert Successful!", "Cut --> Convert Successful!",
                                               "Merged --> Convert Successful!", "clip --> Convert Successful!"}));

    // One folder per row, named after the row; the video's length is the row's.
    const std::map<std::string, double> lengths{
        {"Title 0", 4}, {"Cut", 1}, {"Merged", 3 + 2}, {"clip", 2}};
    int folders = 0;
    fs::path clipFolder;
    for (const auto& entry : fs::directory_iterator(ConvertOutputDir)) {
        ++folders;
        const std::string folder = entry.path().filename().string();
        const std::string name = folder.substr(0, folder.find('-'));
        std::string files;
        for (const auto& f : fs::directory_iterator(entry.path())) files += " " + f.path().filename().string();
        SCOPED_TRACE(folder + ":" + files);
        ASSERT_TRUE(lengths.count(name));
        if (name == "clip") clipFolder = entry.path();
        Probe video = ProbeFile(entry.path() / (name + ".flv"));
        EXPECT_EQ(video.codec, "flv1");
        EXPECT_EQ(video.width, 320);
        EXPECT_EQ(video.height, 240);
        EXPECT_NEAR(video.duration, lengths.at(name), 0.5);
        // The sound unbroken; the merge's but where the clip's own tone begins after the
        // title's chapter.
        convtest::SoundBreaks breaks = convtest::Breaks(entry.path() / (name + ".flv"));
        for (auto* list : {&breaks.dropouts, &breaks.clicks})
            std::erase_if(*list, [&](double t) { return name == "Merged" && t > 2.95 && t < 3.1; });
        EXPECT_TRUE(breaks.None()) << breaks.Describe();
        Probe picture = ProbeFile(entry.path() / (name + ".jpg"));
        EXPECT_EQ(picture.codec, "mjpeg");
        EXPECT_GT(picture.width, 0);
        if (swf) {
            EXPECT_GT(fs::file_size(entry.path() / (name + ".swf")), 0u);
            EXPECT_TRUE(fs::exists(entry.path() / (name + ".html")));
            EXPECT_TRUE(fs::exists(entry.path() / "AC_RunActiveContent.js"));
            EXPECT_TRUE(fs::exists(entry.path() / "ruffle" / "ruffle.js"));
        }
    }
    EXPECT_EQ(folders, 4);

    // The plain file's page as written, served from its job folder and opened in a browser
    // of today (no plug-in, nothing added to the page): it loads the Flash player copied
    // beside it, and shows the player playing the video, in a box of the player's own stage
    // (the embedded player's bar below its video).
    if (!swf) return;
    std::uintmax_t playerBytes = 0;
    for (const auto& f : fs::directory_iterator(clipFolder / "ruffle")) playerBytes += f.file_size();
    std::printf("the Flash player beside the page: %ju bytes\n", playerBytes);
    RecordProperty("PagePlayerBytes", std::to_string(playerBytes));
    if (auto why = harness::RuffleUnavailable()) {
        std::printf("note: page not played: %s\n", why->c_str());
        return;
    }
    harness::RuffleJob job;
    job.root = clipFolder.string();
    job.page = "/clip.html";
    job.width = 320, job.height = 240;
    // The picture is kept with the build's other screenshots.
    const char* build = std::getenv("LUMACAST_BUILD_DIR");
    const fs::path artifacts = fs::path(build ? build : temp.str()) / "artifacts";
    fs::create_directories(artifacts);
    const std::string picture = (artifacts / "convert-e2e-page.png").string();
    job.shots = {{1500, picture, {harness::Until::Varied(41)}}};
    harness::RuffleResult r = harness::RunRuffle(job);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.errors.empty()) << r.errors.front();
    std::string asked;
    for (const std::string& request : r.requests) asked += " " + request;
    EXPECT_NE(asked.find(" /ruffle/ruffle.js"), std::string::npos) << asked;
    EXPECT_NE(asked.find(".wasm"), std::string::npos) << asked;
    EXPECT_EQ(asked.find("__ruffle"), std::string::npos) << asked;
    harness::Image shot = harness::ReadPng(picture);
    const pmtest::SwfMovie player = pmtest::ReadSwf((clipFolder / "clip.swf").string());
    ASSERT_TRUE(player.ok) << player.error;
    EXPECT_GT(player.height, 240) << "no control bar below the video";
    EXPECT_EQ(shot.width, static_cast<int>(player.width));
    EXPECT_EQ(shot.height, static_cast<int>(player.height));
    std::set<int> colours;
    for (int y = 0; y < shot.height; y += 4)
        for (int x = 0; x < shot.width; x += 4) {
            harness::Rgb c = shot.At(x, y);
            colours.insert(c.r << 16 | c.g << 8 | c.b);
        }
    EXPECT_GT(colours.size(), 40u) << "the player shows no picture";
}

// A file row holds subtitle 0 without anyone having chosen it: its file's sub-picture
// stream (one opaque white sub-picture over the whole picture for its first second) is not
// burned in.
TEST(ConvertEndToEnd, AFileRowBurnsNoSubtitle) {
    const char* programDir = std::getenv("LUMACAST_PROGRAM_DIR");
    ASSERT_NE(programDir, nullptr);
    setFilePrefixPath((std::string(programDir) + "/").c_str());
    testsupport::TempDir temp;
    const std::string clip = temp.str() + "/subs.mkv";
    ASSERT_EQ(testsupport::MakeSubPictureFile(clip, 2, {1, 4096, 0.03, false}), "");

    Lists lists;
    Row file = lists.Add(lists.jobs, nullptr, mkFile, "subs", 0, 2);
    file.item->subtitleId = 0;
    file.item->mediaInfo = NewMediaInfo();
    std::snprintf(file.item->mediaInfo->path, sizeof file.item->mediaInfo->path, "%s", clip.c_str());
    itemlists::RealFlvOptions(*file.item, false);
    lists.jobs.SetChecked(file.node, true);
    ConvertOutputDir = temp.str() + "/out/";
    fs::create_directories(ConvertOutputDir);
    CancelState = 0;
    {
        TfrmConvert form;
        form.JobList = &lists.jobs;
        form.DvdList = &lists.dvd;
        form.ProgramFolder = std::string(programDir) + "/";
        itemlists::PumpRun(form);
        EXPECT_EQ(form.ShowResult().Lines(), std::vector<std::string>{"subs --> Convert Successful!"});
    }
    fs::path video;
    for (const auto& folder : fs::directory_iterator(ConvertOutputDir)) video = folder.path() / "subs.flv";
    ASSERT_TRUE(fs::exists(video));
    // The picture half a second in, as grey: the test picture's colours, not the white.
    const std::string grey = Capture("ffmpeg -nostdin -loglevel error -ss 0.5 -i " + Quote(video.string()) +
                                     " -frames:v 1 -vf scale=32:24,format=gray -f rawvideo - 2>/dev/null");
    ASSERT_EQ(grey.size(), 32u * 24u);
    long sum = 0;
    for (unsigned char c : grey) sum += c;
    EXPECT_LT(sum / long(grey.size()), 200) << "the file's sub-picture was burned in";
}

// A stored option record whose values are each within their bounds but together ask for
// a player longer than a Flash movie holds (255 frames a second, head and tail credits of
// 300 s each): the video converts, and the row's line says why its player was not built in
// the customisation dialog's own words, for a row converted on its own and for a slide show.
// Credits that fit but leave no room for the video tell that in the player maker's words.
TEST(ConvertEndToEnd, APlayerTooLongForItsFrameRateIsNamedInTheRowsLine) {
    const char* programDir = std::getenv("LUMACAST_PROGRAM_DIR");
    ASSERT_NE(programDir, nullptr);
    const std::string program = std::string(programDir) + "/";
    setFilePrefixPath(program.c_str());
    testsupport::TempDir temp;
    const std::string clip = temp.str() + "/clip.mp4";
    Capture("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=160x120:rate=25:duration=1 -f lavfi -i "
            "sine=duration=1 -c:v mpeg4 -c:a aac " + Quote(clip) + " 2>&1");
    ASSERT_TRUE(fs::exists(clip));
    auto longCredits = [](MediaItem& item, int head = KBN_MAX_CREDIT_SECONDS, int tail = KBN_MAX_CREDIT_SECONDS) {
        itemlists::RealFlvOptions(item, true);
        CustomSetting& cs = *item.customSetting;
        cs.FrameRate = 255;
        cs.IsCreditHead = head > 0, cs.IsCreditTail = tail > 0;
        std::strcpy(cs.Head_textContent, "Head");
        std::strcpy(cs.Tail_textContent, "Tail");
        cs.Head_duration = head, cs.Tail_duration = tail;
    };
    auto source = [&](MediaItem& item) {
        item.mediaInfo = NewMediaInfo();
        std::snprintf(item.mediaInfo->path, sizeof item.mediaInfo->path, "%s", clip.c_str());
        item.mediaInfo->durationSeconds = 1;
    };

    Lists lists;
    Row file = lists.Add(lists.jobs, nullptr, mkFile, "clip", 0, 1);
    source(*file.item);
    longCredits(*file.item);
    lists.jobs.SetChecked(file.node, true);
    Row show = lists.Add(lists.jobs, nullptr, mkSlide, "Show");
    SetRowRole(*show.item, rrSlideGroup);
    longCredits(*show.item);
    source(*lists.Add(lists.jobs, show.node, mkSlide, "member", 0, 1).item);
    lists.jobs.SetChecked(show.node, true);
    // 256 s of credits at 255 frames a second fit (65,280 frames and the player's own), the
    // second of video does not.
    Row full = lists.Add(lists.jobs, nullptr, mkFile, "full", 0, 1);
    source(*full.item);
    longCredits(*full.item, 256, 0);
    lists.jobs.SetChecked(full.node, true);
    EXPECT_EQ(PlayerLengthProblem(*full.item->customSetting), "");
    const std::string words = PlayerLengthProblem(*file.item->customSetting);
    ASSERT_NE(words.find("credits are too long for the frame rate"), std::string::npos) << words;

    ConvertOutputDir = temp.str() + "/out/";
    fs::create_directories(ConvertOutputDir);
    CancelState = 0;
    std::vector<std::string> lines;
    {
        TfrmConvert form;
        form.JobList = &lists.jobs;
        form.DvdList = &lists.dvd;
        form.ProgramFolder = program;
        itemlists::PumpRun(form);
        lines = form.ShowResult().Lines();
    }
    ASSERT_EQ(lines.size(), 3u);
    for (const auto& [line, name] : {std::pair{lines[0], "clip"}, std::pair{lines[1], "member"}}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(line.rfind(std::string(name) + " --> ", 0), 0u);
        EXPECT_NE(line.find(words), std::string::npos) << "the line does not give the dialog's words";
    }
    EXPECT_EQ(lines[2], std::string("full --> ") + getErrorInfo(kbnErrVideoTooLong, 0, 1));
    // Each video was converted; no player and no page were made.
    int folders = 0;
    for (const auto& folder : fs::directory_iterator(ConvertOutputDir)) {
        ++folders;
        const std::string folderName = folder.path().filename().string();
        const std::string name = folderName.rfind("Show", 0) == 0 ? "member" : folderName.substr(0, 4);
        EXPECT_EQ(ProbeFile(folder.path() / (name + ".flv")).codec, "flv1") << folder.path();
        for (const auto& entry : fs::directory_iterator(folder.path()))
            EXPECT_NE(entry.path().extension(), ".swf") << entry.path();
    }
    EXPECT_EQ(folders, 3);
}

// A phone stores a clip filmed upright as landscape pictures and a turn in the track's
// display matrix. Such clips (turned 90, 270 and 180 degrees, an iPhone's MOV among them)
// and one stored upright without a matrix go through the real worker into FLV and MP4:
// each output and its thumbnail show the picture as a player shows the clip (the red band
// at the top, the green block at the left), at the upright aspect, and carry no matrix of
// their own that would turn them once more. ffmpeg's own turning of each clip is the
// reference that the clip is what players show upright.
constexpr const char* kUprightPicture =  // 180 x 320: blue, a red band at its top, a green block at its left
    "color=c=blue:s=180x320:r=25:d=1,drawbox=x=0:y=0:w=180:h=40:color=red:t=fill,"
    "drawbox=x=0:y=70:w=54:h=70:color=lime:t=fill";

struct Picture {
    int width = 0, height = 0;
    std::string rgb;  // rgb24, width * height * 3 bytes
};

// What a command writes, bytes as they are (pictures hold zeros).
std::string CaptureBytes(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        std::array<char, 65536> buffer;
        for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), p)) > 0;) out.append(buffer.data(), n);
        ::pclose(p);
    }
    return out;
}

// The picture of a file at `seconds` (a still picture: its one picture, at 0) as a player shows
// it: ffmpeg turns it by any display matrix the file has.
Picture Shown(const fs::path& file, double seconds) {
    Picture p;
    const std::string seek = seconds > 0 ? "-ss " + std::to_string(seconds) + " " : "";
    const std::string ppm = CaptureBytes("ffmpeg -nostdin -loglevel error " + seek + "-i " + Quote(file.string()) +
                                         " -frames:v 1 -f image2pipe -c:v ppm - 2>/dev/null");
    int header = 0;
    if (std::sscanf(ppm.c_str(), "P6 %d %d 255%n", &p.width, &p.height, &header) == 2 && header > 0)
        p.rgb = ppm.substr(std::size_t(header) + 1);
    return p;
}

// The colours at four places of the upright picture, shown in the largest centred area of
// its aspect ("rgbb": red band, green block, blue beside it, blue low down), then "k" for
// black beside the picture when the frame is wider than it.
std::string Marks(const Picture& p) {
    if (p.width <= 0 || p.height <= 0 || p.rgb.size() != std::size_t(p.width) * p.height * 3) return "no picture";
    const double areaWidth = std::min<double>(p.width, p.height * 180.0 / 320.0);
    const double areaHeight = std::min<double>(p.height, p.width * 320.0 / 180.0);
    auto at = [&](double x, double y) {
        const std::size_t i = (std::size_t(y) * p.width + std::size_t(x)) * 3;
        const int r = static_cast<unsigned char>(p.rgb[i]), g = static_cast<unsigned char>(p.rgb[i + 1]),
                  b = static_cast<unsigned char>(p.rgb[i + 2]);
        if (std::max({r, g, b}) < 60) return 'k';
        if (r > 150 && g < 100 && b < 100) return 'r';
        if (g > 150 && r < 100 && b < 100) return 'g';
        if (b > 150 && r < 100 && g < 100) return 'b';
        return '?';
    };
    auto upright = [&](double u, double v) {
        return at((p.width - areaWidth) / 2 + u * areaWidth, (p.height - areaHeight) / 2 + v * areaHeight);
    };
    std::string marks{upright(0.5, 0.06), upright(0.15, 0.33), upright(0.85, 0.33), upright(0.5, 0.8)};
    if (p.width - areaWidth > 16) marks += at(2, p.height / 2);
    return marks;
}

TEST(ConvertEndToEnd, APhoneClipStoredSidewaysComesOutUpright) {
    const char* programDir = std::getenv("LUMACAST_PROGRAM_DIR");
    ASSERT_NE(programDir, nullptr);
    setFilePrefixPath((std::string(programDir) + "/").c_str());
    testsupport::TempDir temp;
    struct Case {
        const char* name;
        int turn;             // clockwise, as the phone's matrix says; 0: no matrix
        const char* format;   // "flv" or "mp4"
        int width, height;    // the job's frame; 0: the source's
        bool mirrored = false;  // the matrix mirrors after its turn (a front camera's)
    };
    const Case cases[] = {
        {"upright90", 90, "flv", 0, 0},  // a phone held upright, stored as a MOV
        {"upright90mp4", 90, "mp4", 0, 0},
        {"upright270", 270, "flv", 320, 240},  // into the profile's landscape frame: bars beside
        {"upside180", 180, "mp4", 0, 0},
        {"plain", 0, "flv", 0, 0},
        // Read as turns alone, a mirror came out upside down and a transposing matrix
        // portrait but mirrored.
        {"mirror", 0, "flv", 0, 0, true},
        {"mirror90", 90, "mp4", 0, 0, true},  // a transposing matrix
    };
    Lists lists;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stored turned back against the matrix, as the phone's sensor delivered it.
        const std::string stored = std::string(c.mirrored ? ",hflip" : "") +
                                   (c.turn == 90 ? ",transpose=cclock" : c.turn == 270 ? ",transpose=clock" : c.turn == 180 ? ",hflip,vflip" : "");
        const std::string clip = temp.str() + "/" + c.name + (c.turn == 90 && std::string(c.format) == "flv" ? ".mov" : ".mp4");
        const std::string raw = temp.str() + "/raw.mp4";
        Capture("ffmpeg -nostdin -loglevel error -y -f lavfi -i '" + std::string(kUprightPicture) + stored +
                "' -f lavfi -i sine=duration=1 -c:v libx264 -preset ultrafast -b:v 150k -pix_fmt yuv420p -c:a aac -b:a 32k " +
                Quote(raw) + " 2>&1");
        // ffmpeg 5.1 writes this tag's angle counter-clockwise when it copies a stream.
        Capture("ffmpeg -nostdin -loglevel error -y -i " + Quote(raw) + " -c copy" +
                (c.turn ? " -metadata:s:v:0 rotate=" + std::to_string(360 - c.turn) : std::string()) + " " + Quote(clip) +
                " 2>&1");
        if (c.mirrored) {
            // ffmpeg 5.1 itself takes a mirror for a half turn: the matrix is checked as
            // ffprobe reads it (a, b / c, d: a mirror's determinant is negative).
            ASSERT_TRUE(testsupport::MirrorDisplayMatrix(clip));
            const std::string matrix = Capture("ffprobe -v error -select_streams v:0 -show_entries "
                                               "stream_side_data=displaymatrix -of default=nw=1 " + Quote(clip));
            long m[6] = {};
            ASSERT_EQ(std::sscanf(matrix.c_str(), "displaymatrix=\n%*[0-9]: %ld %ld %ld\n%*[0-9]: %ld %ld %ld", &m[0],
                                  &m[1], &m[2], &m[3], &m[4], &m[5]), 6) << matrix;
            EXPECT_LT(double(m[0]) * double(m[4]) - double(m[1]) * double(m[3]), 0) << matrix;
        } else {
            const std::string matrix = Capture("ffprobe -v error -select_streams v:0 -show_entries stream_side_data=rotation "
                                               "-of csv=p=0 " + Quote(clip));
            EXPECT_EQ(matrix.empty() ? 0 : (360 - std::atoi(matrix.c_str())) % 360, c.turn) << matrix;
            ASSERT_EQ(Marks(Shown(clip, 0.5)), "rgbb") << "players do not show the clip upright";
        }

        // The rows, the crop fields and the aspect work with the upright size.
        Row row = lists.Add(lists.jobs, nullptr, mkFile, c.name, 0, 1);
        MediaInfo* info = row.item->mediaInfo = NewMediaInfo();
        std::snprintf(info->path, sizeof info->path, "%s", clip.c_str());
        ASSERT_EQ(getFileInfo(info), 0);
        EXPECT_EQ(info->width, 180);
        EXPECT_EQ(info->height, 320);
        itemlists::RealFlvOptions(*row.item, false);
        CustomSetting& cs = *row.item->customSetting;
        if (std::string(c.format) == "mp4") {
            std::strcpy(cs.FormatName, "mp4");
            std::strcpy(cs.FileExtension, "mp4");
            std::strcpy(cs.VideoEncoder, "libx264");
            std::strcpy(cs.AudioEncoder, "aac");
        }
        cs.Width = c.width, cs.Height = c.height;
        lists.jobs.SetChecked(row.node, true);
    }
    ConvertOutputDir = temp.str() + "/out/";
    fs::create_directories(ConvertOutputDir);
    CancelState = 0;
    std::vector<std::string> lines;
    {
        TfrmConvert form;
        form.JobList = &lists.jobs;
        form.DvdList = &lists.dvd;
        form.ProgramFolder = std::string(programDir) + "/";
        itemlists::PumpRun(form);
        lines = form.ShowResult().Lines();
    }
    ASSERT_EQ(lines.size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path folder;
        for (const auto& entry : fs::directory_iterator(ConvertOutputDir))
            if (entry.path().filename().string().rfind(std::string(c.name) + "-", 0) == 0) folder = entry.path();
        const fs::path video = folder / (std::string(c.name) + "." + c.format);
        ASSERT_TRUE(fs::exists(video)) << video;
        const std::string turn = Capture("ffprobe -v error -select_streams v:0 -show_entries stream_side_data=rotation "
                                         "-of csv=p=0 " + Quote(video.string()));
        EXPECT_EQ(turn.find_first_of("0123456789"), std::string::npos) << "the output carries a turn of its own: " << turn;
        const int width = c.width ? c.width : 180, height = c.height ? c.height : 320;
        for (const auto& [picture, at] : {std::pair{video, 0.5}, std::pair{folder / (std::string(c.name) + ".jpg"), 0.0}}) {
            SCOPED_TRACE(picture.filename().string());
            const Picture shown = Shown(picture, at);
            EXPECT_EQ(shown.width, width);
            EXPECT_EQ(shown.height, height);
            EXPECT_EQ(Marks(shown), c.width ? "rgbbk" : "rgbb");
        }
    }
}

}  // namespace

}  // namespace jobmodel
