// DVD titles of several chapters, segments of them and merges of clips long enough to be
// cut into pieces, converted to FLV by the real worker and converter on one processor, on
// two and on every one: each output must be one stream whose video time stamps increase,
// as long as its row, its sound unbroken and in step with its pictures at every chapter
// boundary, and every sub-picture event burned in at its middle. Encoding in pieces once let
// a piece of a later chapter reach the muxer before the last pictures of the chapter before
// it, so a title failed on most runs; each case is run several times for that.
#include <sched.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "jobmodel/convertstate.h"
#include "morvconverter/media_check.h"
#include "support/tempdir.h"
#include "tests/jobmodel/itemlists.h"

namespace jobmodel {

namespace {

namespace fs = std::filesystem;
using convtest::Quote;
using convtest::Run;
using itemlists::Lists;
using itemlists::Row;

// Rows cut into pieces (on two and on every processor) come so many times in one run (the
// subtitled ones and the plain one they are compared with): on the code that let a piece
// overtake, 7 to 10 of 10 such title rows failed, and every segment of the five-chapter
// title, so each case failed on its first run already.
constexpr int kRepeats = 3;
constexpr double kRate = 25;  // the output's pictures a second

// A chapters fixture (tests/fixtures/make_chapters_dvd.sh, make_fraction_dvd.sh) as its
// description file tells it, with the reader's records of the disc.
struct FixtureTitle {
    int set = 1;              // title set
    double rate = 30000.0 / 1001;  // the source's pictures a second
    int bars = 10;            // bars that show a picture's number
    DvdTitle* record = nullptr;
    double length = 0;                                 // what the pictures last, seconds
    std::vector<double> starts;                        // chapter starts, seconds
    std::vector<double> lengths;                       // chapter lengths, seconds (when told)
    std::vector<int> tones;                            // each chapter's tone, Hz
    std::vector<std::pair<double, double>> events;     // sub-picture events, seconds
    struct Piece {
        int first = 0, count = 0, tone = 0;  // pictures of the source, and their tone
        double still = 0;  // seconds its last picture stays on the screen after it, in silence
    };
    std::vector<Piece> pieces;  // what the title plays, in its order (when told)
};

struct ChaptersDisc {
    std::string root;
    DvdDisc* disc = nullptr;
    std::vector<FixtureTitle> titles;

    explicit ChaptersDisc(const std::string& folder = "dvd_chapters", const std::string& description = "chapters.txt") {
        const char* build = std::getenv("LUMACAST_BUILD_DIR");
        if (!build) throw std::runtime_error("LUMACAST_BUILD_DIR is not set");
        root = std::string(build) + "/fixtures/" + folder;
        std::ifstream in(root + "/" + description);
        if (!in) throw std::runtime_error("chapters DVD fixture missing: " + root);
        auto numbers = [](const std::string& list) {
            std::vector<double> v;
            std::istringstream items(list);
            for (std::string item; std::getline(items, item, ',');) v.push_back(std::stod(item));
            return v;
        };
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("title=", 0) != 0) continue;
            FixtureTitle t;
            std::istringstream words(line);
            for (std::string word; words >> word;) {
                const std::string key = word.substr(0, word.find('=')), value = word.substr(word.find('=') + 1);
                if (key == "length") t.length = std::stod(value);
                else if (key == "set") t.set = std::stoi(value);
                else if (key == "bars") t.bars = std::stoi(value);
                else if (key == "chapter_lengths") t.lengths = numbers(value);
                else if (key == "rate") t.rate = std::stod(value) / std::stod(value.substr(value.find('/') + 1));
                else if (key == "chapters") t.starts = numbers(value);
                else if (key == "tones")
                    for (double tone : numbers(value)) t.tones.push_back(int(tone));
                else if (key == "pieces") {
                    std::istringstream list(value);
                    for (std::string piece; std::getline(list, piece, ',');)
                        t.pieces.push_back({std::stoi(piece), std::stoi(piece.substr(piece.find('+') + 1)),
                                            std::stoi(piece.substr(piece.find(':') + 1)),
                                            piece.find('/') == std::string::npos ? 0.0 : std::stod(piece.substr(piece.find('/') + 1))});
                } else if (key == "events") {
                    std::istringstream list(value);
                    for (std::string event; std::getline(list, event, ',');)
                        t.events.emplace_back(std::stod(event.substr(0, event.find('-'))),
                                              std::stod(event.substr(event.find('-') + 1)));
                }
            }
            titles.push_back(t);
        }
        if (parseDVD(&disc, root.c_str(), 0) != 0) throw std::runtime_error("the DVD fixture cannot be read: " + root);
        std::map<int, int> inSet;  // titles of each set so far
        for (FixtureTitle& t : titles) {
            const int n = inSet[t.set]++;
            if (t.set > disc->titleSetCount || n >= disc->titleSets[t.set - 1].titleCount)
                throw std::runtime_error("the DVD fixture does not hold its titles: " + root);
            t.record = &disc->titleSets[t.set - 1].titles[n];
        }
    }
    DvdTitle& Title(int i) const { return *titles[i].record; }
};

// The processors the run may use: one, two, or every one this process may use.
enum class Cpus { One, Two, Every };

// One, two and every processor; every one only where that is more than two.
std::vector<Cpus> ProcessorCases() {
    cpu_set_t set;
    CPU_ZERO(&set);
    const bool many = sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 2;
    return many ? std::vector<Cpus>{Cpus::One, Cpus::Two, Cpus::Every} : std::vector<Cpus>{Cpus::One, Cpus::Two};
}

const char* CpusName(Cpus c) { return c == Cpus::One ? "one processor" : c == Cpus::Two ? "two processors" : "every processor"; }

// Narrows the calling thread (and the threads it starts, the worker among them) to some
// of the processors for its lifetime.
class Affinity {
public:
    explicit Affinity(Cpus cpus) {
        sched_getaffinity(0, sizeof all_, &all_);
        if (cpus == Cpus::Every) return;
        cpu_set_t some;
        CPU_ZERO(&some);
        for (int cpu = 0, n = 0; cpu < CPU_SETSIZE && n < (cpus == Cpus::One ? 1 : 2); ++cpu)
            if (CPU_ISSET(cpu, &all_)) CPU_SET(cpu, &some), ++n;
        sched_setaffinity(0, sizeof some, &some);
    }
    ~Affinity() { sched_setaffinity(0, sizeof all_, &all_); }
    Affinity(const Affinity&) = delete;
    Affinity& operator=(const Affinity&) = delete;

private:
    cpu_set_t all_;
};

// What a row's output should be: its length, and its parts with their tones (each part
// from the previous boundary, or 0, to the next, or the end).
struct Expected {
    double rate = kRate;  // pictures a second
    double length = 0;
    std::vector<double> boundaries;  // output seconds where one part ends and the next starts
    std::vector<int> tones;          // one per part
    std::vector<std::pair<double, double>> events;  // sub-picture events, output seconds
};

// The expected output of a title (or its part from `from` to `to` seconds).
Expected OfTitle(const FixtureTitle& t, double from = 0, double to = 0) {
    if (to <= 0) to = t.length;
    Expected e;
    e.length = to - from;
    for (std::size_t c = 0; c < t.starts.size(); ++c) {
        const double start = t.starts[c], end = c + 1 < t.starts.size() ? t.starts[c + 1] : t.length;
        if (end <= from || start >= to) continue;
        if (!e.tones.empty()) e.boundaries.push_back(start - from);
        e.tones.push_back(t.tones[c]);
    }
    for (const auto& [a, b] : t.events)
        if (a >= from && b <= to) e.events.emplace_back(a - from, b - from);
    return e;
}

// What the checks read of an output, taken by one run of ffmpeg (each start of it costs more
// than decoding a short output): its whole sound as mono 16-bit samples at 8 kHz, from its
// start (no search: the command line's search of an FLV file may drop its first seconds of
// sound), and the same where its stamps place it, as a player plays it (where its breaks
// are judged); and of every picture, each as the file stamps it, taken at 320x240 in gray:
// the bottom, where the sub-pictures show (rows 150 to 210 of a 16:9 title's picture in a
// 4:3 output), at half the size, and row 80, where the bars that number it are read. Each
// output is read once; the files land beside it.
struct Look {
    std::vector<std::int16_t> sound, stamped;
    std::string strips;  // 160x30 a picture
    std::string rows;    // 320 a picture
};
const Look& LookAt(const fs::path& path) {
    static std::map<fs::path, Look> looks;
    if (const auto it = looks.find(path); it != looks.end()) return it->second;
    const std::string base = path.string() + ".look";
    const std::string sound = " -map 0:a:0? -ac 1 -ar 8000 -f s16le ",
                      stamped = " -map 0:a:0? -af aresample=async=1:first_pts=0 -ac 1 -ar 8000 -f s16le ",
                      pictures = " -map 0:v:0? -fps_mode passthrough -f rawvideo -vf scale=320:240,";
    Run("ffmpeg -nostdin -loglevel error -y -i " + Quote(path.string()) + sound + Quote(base + ".sound") + stamped +
        Quote(base + ".stamped") + pictures + "crop=320:60:0:150,scale=160:30,format=gray " + Quote(base + ".strips") +
        pictures + "crop=320:1:0:80,format=gray " + Quote(base + ".rows") + " 2>/dev/null");
    const auto read = [&](const char* part) {
        std::ifstream in(base + part, std::ios::binary | std::ios::ate);
        std::string bytes(in ? std::size_t(in.tellg()) : 0, '\0');
        in.seekg(0);
        in.read(bytes.data(), std::streamsize(bytes.size()));
        return bytes;
    };
    const auto samples = [&](const char* part) {
        const std::string raw = read(part);
        std::vector<std::int16_t> s(raw.size() / 2);
        std::memcpy(s.data(), raw.data(), s.size() * 2);
        return s;
    };
    Look& look = looks[path];
    look.sound = samples(".sound");
    look.stamped = samples(".stamped");
    look.strips = read(".strips");
    look.rows = read(".rows");
    return look;
}

std::vector<std::int16_t> Sound(const fs::path& path) { return LookAt(path).sound; }

// The main frequency of a stretch of 8 kHz samples, from its zero crossings.
double ToneAt(const std::vector<std::int16_t>& s, double from, double seconds) {
    const std::size_t a = std::size_t(std::max(0.0, from) * 8000), b = std::min(s.size(), std::size_t((from + seconds) * 8000));
    if (b <= a + 1) return 0;
    int crossings = 0;
    for (std::size_t i = a + 1; i < b; ++i) crossings += (s[i - 1] < 0) != (s[i] < 0);
    return crossings / 2.0 / (double(b - a) / 8000);
}

// An output's sound never drops out and never clicks, but where the source's own tone
// steps: the fixtures' tones jump in phase at each chapter's (or clip's) start, a click of
// their own, heard up to the sound encoder's delay (MP3: some 50 ms) later. Where the source
// as ffmpeg plays it is given (its sound `shift` seconds before the output's), its own
// breaks do not count either. Nor do the sound's onset after the encoder's own delay (WMA
// in ASF: some 90 ms), where it starts from silence, and its last 0.1 s, where it stops.
void ExpectUnbroken(const fs::path& output, const std::vector<double>& steps, const fs::path& source = {},
                    double shift = 0) {
    convtest::SoundBreaks breaks = convtest::Breaks(output, source, shift);
    const std::vector<std::int16_t>& sound = LookAt(output).stamped;
    const auto loud = std::find_if(sound.begin(), sound.end(), [](std::int16_t v) { return std::abs(v) > 3000; });
    const double onset = double(loud - sound.begin()) / 8000 + 0.03, end = double(sound.size()) / 8000 - 0.1;
    const auto edge = [&](double at) { return at < onset || at > end; };
    std::erase_if(breaks.dropouts, edge);
    std::erase_if(breaks.clicks, [&](double at) {
        return edge(at) ||
               std::any_of(steps.begin(), steps.end(), [&](double step) { return at > step - 0.04 && at < step + 0.1; });
    });
    EXPECT_TRUE(breaks.dropouts.empty() && breaks.clicks.empty()) << breaks.Describe();
}

// Checks one output from outside: ffprobe's packets, ffmpeg's sound.
void CheckOutput(const fs::path& flv, const Expected& e) {
    SCOPED_TRACE(flv.filename().string());
    ASSERT_TRUE(fs::exists(flv));
    std::istringstream lines(Run("ffprobe -v error -show_entries packet=codec_type,dts_time,duration_time -of csv=p=0 " +
                                 Quote(flv.string()) + " 2>/dev/null"));
    std::vector<double> video;
    double audioEnd = 0;
    for (std::string line; std::getline(lines, line);) {
        char type[16] = {};
        double dts = 0, duration = 0;
        if (std::sscanf(line.c_str(), "%15[^,],%lf,%lf", type, &dts, &duration) < 2) continue;
        if (std::string(type) == "video") video.push_back(dts);
        else audioEnd = std::max(audioEnd, dts + duration);
    }
    ASSERT_FALSE(video.empty());
    for (std::size_t i = 1; i < video.size(); ++i)
        if (video[i] <= video[i - 1]) {
            ADD_FAILURE() << "picture " << i << " at " << video[i] << " s after one at " << video[i - 1] << " s";
            break;
        }
    EXPECT_NEAR(double(video.size()) / e.rate, e.length, 0.1) << "pictures";
    EXPECT_NEAR(video.back() - video.front() + 1 / e.rate, e.length, 0.1) << "last picture's end";
    EXPECT_NEAR(audioEnd, e.length, 0.1) << "sound's end";
    // The sound of each part is its chapter's (or clip's) tone, up to 0.1 s from the
    // picture where the part begins.
    const auto sound = Sound(flv);
    for (std::size_t p = 0; p < e.tones.size(); ++p) {
        const double from = p == 0 ? 0 : e.boundaries[p - 1], to = p < e.boundaries.size() ? e.boundaries[p] : e.length;
        EXPECT_NEAR(ToneAt(sound, (from + to) / 2 - 0.1, 0.2), e.tones[p], 40) << "part " << p + 1 << "'s middle";
        if (p > 0) EXPECT_NEAR(ToneAt(sound, from + 0.1, 0.15), e.tones[p], 40) << "just after " << from << " s";
        if (p + 1 < e.tones.size()) EXPECT_NEAR(ToneAt(sound, to - 0.25, 0.15), e.tones[p], 40) << "just before " << to << " s";
    }
    ExpectUnbroken(flv, e.boundaries);
}

// The bottom of every picture, where the sub-pictures show (see Look).
std::vector<std::string> Strips(const fs::path& flv) {
    const std::string& raw = LookAt(flv).strips;
    std::vector<std::string> strips;
    for (std::size_t at = 0; at + 160 * 30 <= raw.size(); at += 160 * 30) strips.push_back(raw.substr(at, 160 * 30));
    return strips;
}

// Whether a sub-picture shows at an output second: the row converted with its subtitle
// (`with`) differs there from the same row converted without it.
class SubPictureShows {
public:
    SubPictureShows(const fs::path& with, const fs::path& without) : a_(Strips(with)), b_(Strips(without)) {}
    bool Comparable() const { return !a_.empty() && a_.size() == b_.size(); }
    bool operator()(double at) const {
        const auto i = std::size_t(std::llround(at * kRate));
        if (i >= a_.size() || i >= b_.size()) return false;
        const std::vector<std::uint8_t> x(a_[i].begin(), a_[i].end()), y(b_[i].begin(), b_[i].end());
        return convtest::Psnr(x, y) < 33;
    }

private:
    std::vector<std::string> a_, b_;
};

// With the sub-picture burned in, every event shows at its middle, and nothing shows
// halfway between two events, as the same row converted without its subtitle tells.
void CheckEvents(const fs::path& with, const fs::path& without, const Expected& e) {
    SCOPED_TRACE(with.filename().string() + " against " + without.filename().string());
    const SubPictureShows shows(with, without);
    ASSERT_TRUE(shows.Comparable());
    for (std::size_t i = 0; i < e.events.size(); ++i) {
        const double middle = (e.events[i].first + e.events[i].second) / 2;
        EXPECT_TRUE(shows(middle)) << "event " << i + 1 << " is not shown at " << middle << " s";
        if (i + 1 < e.events.size()) {
            const double between = (e.events[i].second + e.events[i + 1].first) / 2;
            EXPECT_FALSE(shows(between)) << "a sub-picture shows at " << between << " s, between events";
        }
    }
}

// The source picture each output picture shows, by the number its bars carry (the
// fractional-chapters fixture: ten bars across a 16:9 picture, the NTSC time-code one:
// twelve across a 4:3 one; read at 320x240 in the middle of its upper half).
std::vector<int> PictureNumbers(const fs::path& video, int bars = 10) {
    const std::string& raw = LookAt(video).rows;
    std::vector<int> numbers;
    for (std::size_t at = 0; at + 320 <= raw.size(); at += 320) {
        int n = 0;
        for (int bar = 0; bar < bars; ++bar) n |= (std::uint8_t(raw[at + (2 * bar + 1) * 160 / bars]) > 128) << bar;
        numbers.push_back(n);
    }
    return numbers;
}

// Every output picture shows the source picture of its time, to one output picture: so
// the output starts and ends within one picture of the asked seconds of the title,
// whatever its chapters' lengths, and each chapter's first picture comes at its start.
// `to` 0 is the title's end: the output is as long as the title's pictures last, whatever
// the disc lists, and its pictures run to the title's last.
void CheckPictures(const fs::path& video, const FixtureTitle& t, double from, double to, double rate) {
    SCOPED_TRACE(video.filename().string());
    const std::vector<int> numbers = PictureNumbers(video, t.bars);
    ASSERT_FALSE(numbers.empty());
    const double frame = 1 / rate, slack = 0.002, end = to > 0 ? to : t.length;
    EXPECT_NEAR(numbers.size() * frame, end - from, frame + slack) << "the output's length";
    EXPECT_NEAR(numbers.front() / t.rate, from, frame + slack) << "the first picture";
    // Where the source has pictures (a disc may state a title a little longer).
    for (std::size_t k = 0; k < numbers.size() && from + k * frame < end - 1 / t.rate; ++k) {
        const double shown = numbers[k] / t.rate, place = from + k * frame;
        if (std::abs(shown - place) > frame + slack) {
            ADD_FAILURE() << "picture " << k << " (" << place << " s of the title) shows the title at " << shown << " s";
            break;
        }
    }
    const auto last = std::max_element(numbers.begin(), numbers.end());
    EXPECT_NEAR(*last / t.rate + 1 / t.rate, end, frame + slack) << "the last picture";
}

class ChapterRuns : public ::testing::Test {
protected:
    static void SetUpTestSuite() { disc_ = new ChaptersDisc; }
    static void TearDownTestSuite() { delete disc_; }

    // The disc the lists are made of: the suite's, unless a test names another.
    const ChaptersDisc& Disc() const { return other_ ? *other_ : *disc_; }

    // The DVD list as the DVD window holds it: the disc row, its titles and their chapters.
    void AddDvdList() {
        const Row discRow = lists_.Add(lists_.dvd, nullptr, mkFile, "disc");
        for (int i = 0; i < int(Disc().titles.size()); ++i) {
            DvdTitle& t = Disc().Title(i);
            const Row title = lists_.Add(lists_.dvd, discRow.node, mkDvdTitle, TitleName(i), 0, t.lengthSeconds);
            title.item->dvdKind = mkDvdTitle;
            for (int c = 0; c < t.chapterCount; ++c) {
                const Row chapter = lists_.Add(lists_.dvd, title.node, mkDvdChapter,
                                               TitleName(i) + "_c" + std::to_string(c), 0, t.chapters[c].lengthSeconds);
                chapter.item->dvdKind = mkDvdChapter;
                chapter.item->dvdChapter = &t.chapters[c];
            }
        }
    }
    static std::string TitleName(int i) { return "title_01_0" + std::to_string(i + 1); }

    // A checked chapter row of the job list: chapter `c` of title `i`, with its subtitle
    // (or none).
    Row AddChapterRow(int i, int c, const std::string& name, bool subtitle) {
        DvdTitle& t = Disc().Title(i);
        const Row r = lists_.Add(lists_.jobs, nullptr, mkDvdChapter, name, 0, t.chapters[c].lengthSeconds);
        SetItemRow(r.item->row, (TitleName(i) + "_c" + std::to_string(c)).c_str(), nullptr, nullptr, (name + ".flv").c_str(),
                   2, 2);
        r.item->dvdDisc = Disc().disc;
        r.item->dvdKind = mkDvdChapter;
        r.item->dvdChapter = &t.chapters[c];
        r.item->audioId = 0;
        r.item->subtitleId = subtitle ? 0 : -1;
        r.item->mediaInfo = NewMediaInfo();
        r.item->mediaInfo->durationSeconds = t.chapters[c].lengthSeconds;
        Flv(*r.item);
        lists_.jobs.SetChecked(r.node, true);
        return r;
    }

    // A checked title row of the job list, named `name`, for title `i` with its first audio
    // stream and its subtitle (or none); below `parent` (a segment) when given.
    Row AddTitleRow(int i, const std::string& name, bool subtitle, Row* parent = nullptr, int start = 0, int end = 0) {
        DvdTitle& t = Disc().Title(i);
        const Row r = lists_.Add(lists_.jobs, parent ? parent->node : nullptr, parent ? mkSegment : mkDvdTitle, name,
                                 start, end > 0 ? end : t.lengthSeconds);
        SetItemRow(r.item->row, TitleName(i).c_str(), nullptr, nullptr, (name + ".flv").c_str(), 2, 2);
        if (parent) SetRowRole(*r.item, rrSegment);
        r.item->dvdDisc = Disc().disc;
        r.item->dvdKind = mkDvdTitle;
        r.item->audioId = 0;
        r.item->subtitleId = subtitle ? 0 : -1;
        r.item->mediaInfo = NewMediaInfo();
        r.item->mediaInfo->durationSeconds = t.lengthSeconds;
        Flv(*r.item);
        lists_.jobs.SetChecked(r.node, true);
        return r;
    }

    // FLV as the shipped profile makes it (Sorenson video, MP3 sound, 320x240, 25 pictures a
    // second), at a video rate that keeps the burned text apart from coding noise.
    static void Flv(MediaItem& item) {
        itemlists::RealFlvOptions(item, false);
        item.customSetting->VideoBitRate = 2000;
        item.customSetting->IsGeneralThumbnail = 0;
    }

    // Runs the worker over the checked rows on the given processors; every row must
    // succeed. Returns each row's video by the row's name.
    std::map<std::string, fs::path> Convert(Cpus cpus, const std::string& extension = "flv") {
        ConvertOutputDir = tmp_.str() + "/out" + std::to_string(++runs_) + "/";
        fs::create_directories(ConvertOutputDir);
        CancelState = 0;
        std::vector<std::string> lines;
        {
            Affinity affinity(cpus);
            TfrmConvert form;
            form.JobList = &lists_.jobs;
            form.DvdList = &lists_.dvd;
            itemlists::PumpRun(form);
            lines = form.ShowResult().Lines();
        }
        for (const std::string& line : lines)
            EXPECT_NE(line.find(" --> Convert Successful!"), std::string::npos) << line;
        std::map<std::string, fs::path> outputs;
        for (const auto& entry : fs::directory_iterator(ConvertOutputDir)) {
            const std::string folder = entry.path().filename().string();
            const std::string name = folder.substr(0, folder.find('-'));
            outputs[name] = entry.path() / (name + "." + extension);
        }
        return outputs;
    }

    static ChaptersDisc* disc_;
    const ChaptersDisc* other_ = nullptr;
    testsupport::TempDir tmp_;
    Lists lists_;
    int runs_ = 0;
};
ChaptersDisc* ChapterRuns::disc_ = nullptr;

// The three-chapter title and the five-chapter one of unequal chapters, converted whole
// with and without their subtitle, on one processor (no pieces), two and every one.
TEST_F(ChapterRuns, TitlesConvertWholeOnAnyNumberOfProcessors) {
    AddDvdList();
    for (int i = 0; i < int(disc_->titles.size()); ++i)
        for (Cpus cpus : ProcessorCases()) {
            SCOPED_TRACE(TitleName(i) + " on " + CpusName(cpus));
            ClearItemTree(lists_.jobs);
            const int subtitled = cpus == Cpus::One ? 1 : kRepeats - 1;
            for (int n = 0; n < subtitled; ++n) AddTitleRow(i, "sub" + std::to_string(n), true);
            AddTitleRow(i, "plain", false);
            const auto outputs = Convert(cpus);
            ASSERT_EQ(outputs.size(), std::size_t(subtitled + 1));
            const Expected e = OfTitle(disc_->titles[i]);
            for (const auto& [name, flv] : outputs) CheckOutput(flv, e);
            for (int n = 0; n < subtitled; ++n) CheckEvents(outputs.at("sub" + std::to_string(n)), outputs.at("plain"), e);
        }
}

// Segments across chapter boundaries: 8 to 23 s of the three-chapter title (its middle
// chapter, a little under 10 s on the disc, is too short to be cut into pieces), and 1 to
// 20 s of the five-chapter one, whose middle chapter of 12 s is cut into pieces between
// parts of short chapters encoded whole.
TEST_F(ChapterRuns, SegmentsAcrossChapterBoundaries) {
    AddDvdList();
    const struct {
        int title, from, to;
    } segments[] = {{0, 8, 23}, {1, 1, 20}};
    for (const auto& segment : segments)
        for (Cpus cpus : {Cpus::One, Cpus::Every}) {
            SCOPED_TRACE(TitleName(segment.title) + " from " + std::to_string(segment.from) + " to " +
                         std::to_string(segment.to) + " s on " + CpusName(cpus));
            ClearItemTree(lists_.jobs);
            const int subtitled = cpus == Cpus::One ? 1 : kRepeats - 1;
            for (int n = 0; n <= subtitled; ++n) {
                const bool subtitle = n < subtitled;
                Row title = AddTitleRow(segment.title, "title" + std::to_string(n), subtitle);
                lists_.jobs.SetChecked(title.node, false);
                AddTitleRow(segment.title, subtitle ? "sub" + std::to_string(n) : "plain", subtitle, &title, segment.from,
                            segment.to);
            }
            const auto outputs = Convert(cpus);
            ASSERT_EQ(outputs.size(), std::size_t(subtitled + 1));
            const Expected e = OfTitle(disc_->titles[segment.title], segment.from, segment.to);
            for (const auto& [name, flv] : outputs) CheckOutput(flv, e);
            for (int n = 0; n < subtitled; ++n) CheckEvents(outputs.at("sub" + std::to_string(n)), outputs.at("plain"), e);
        }
}

// The other shipped profiles whose picture encoder uses one processor, so that a title's
// long chapters are cut into pieces between short ones encoded whole: 3GP (H.263 and AAC)
// and WMV (Windows Media 8 and its audio in ASF). 1 to 20 s of the five-chapter title holds
// such a join both ways: the end of a short chapter, one of 12 s in pieces, and a part of a
// short one.
TEST_F(ChapterRuns, OtherProfilesCutIntoPieces) {
    AddDvdList();
    const struct {
        const char* format;
        const char* video;
        const char* audio;
        int width, height, rate, kbit, audioKbit, sampleRate, channels;
    } profiles[] = {
        {"3gp", "h263", "aac", 352, 288, 15, 128, 32, 22050, 1},
        {"asf", "wmv2", "wmav2", 640, 480, 25, 768, 128, 44100, 2},
    };
    for (const auto& p : profiles) {
        SCOPED_TRACE(p.video);
        ClearItemTree(lists_.jobs);
        const std::string extension = std::string(p.format) == "asf" ? "wmv" : p.format;
        for (int n = 0; n < kRepeats; ++n) {
            Row title = AddTitleRow(1, "title" + std::to_string(n), false);
            lists_.jobs.SetChecked(title.node, false);
            CustomSetting& cs = *AddTitleRow(1, "take" + std::to_string(n), false, &title, 1, 20).item->customSetting;
            std::snprintf(cs.FormatName, sizeof cs.FormatName, "%s", p.format);
            std::snprintf(cs.FileExtension, sizeof cs.FileExtension, "%s", extension.c_str());
            std::snprintf(cs.VideoEncoder, sizeof cs.VideoEncoder, "%s", p.video);
            std::snprintf(cs.AudioEncoder, sizeof cs.AudioEncoder, "%s", p.audio);
            cs.Width = p.width, cs.Height = p.height, cs.FrameRate = float(p.rate);
            cs.VideoBitRate = p.kbit, cs.AudioBitrate = p.audioKbit, cs.SimpleRate = p.sampleRate, cs.Channel = p.channels;
        }
        const auto outputs = Convert(Cpus::Every, extension);
        ASSERT_EQ(outputs.size(), std::size_t(kRepeats));
        Expected e = OfTitle(disc_->titles[1], 1, 20);
        e.rate = p.rate;
        for (const auto& [name, video] : outputs) CheckOutput(video, e);
    }
}

// A merge of three clips of 12 s, each long enough to be cut into pieces.
TEST_F(ChapterRuns, MergeOfLongClipsOnEveryProcessor) {
    const std::vector<int> tones{400, 600, 800};
    std::vector<std::string> clips;
    for (int tone : tones) {
        clips.push_back(tmp_.str() + "/clip" + std::to_string(tone) + ".mp4");
        convtest::MakeClip(clips.back(), 12, "640x480", "25", {tone});
        ASSERT_TRUE(fs::exists(clips.back()));
    }
    for (int n = 0; n < kRepeats; ++n) {
        const Row merge = lists_.Add(lists_.jobs, nullptr, mkMerge, "merge" + std::to_string(n));
        SetRowRole(*merge.item, rrMergeGroup);
        Flv(*merge.item);
        for (const std::string& clip : clips) {
            const Row member = lists_.Add(lists_.jobs, merge.node, mkMerge, fs::path(clip).stem().string(), 0, 12);
            member.item->mediaInfo = NewMediaInfo();
            member.item->mediaInfo->durationSeconds = 12;
            std::snprintf(member.item->mediaInfo->path, sizeof member.item->mediaInfo->path, "%s", clip.c_str());
        }
        lists_.jobs.SetChecked(merge.node, true);
    }
    const auto outputs = Convert(Cpus::Every);
    ASSERT_EQ(outputs.size(), std::size_t(kRepeats));
    Expected e;
    e.length = 36;
    e.boundaries = {12, 24};
    e.tones = tones;
    for (const auto& [name, flv] : outputs) CheckOutput(flv, e);
}

// The fractional-chapters fixture (tests/fixtures/make_fraction_dvd.sh): an NTSC title of
// chapters of 1.5015, 6.4731, 11.011 and 2.2022 s and a PAL one of 5.24, 3.44 and 14.24 s.
class FractionRuns : public ChapterRuns {
protected:
    static void SetUpTestSuite() { disc_ = new ChaptersDisc("dvd_fractions", "fractions.txt"); }
};

// Whole titles and segments across two chapter joins follow the disc's chapter times to
// the picture: FLV (its long chapters cut into pieces on several processors) and MP4
// (H.264, encoded whole), on one processor and on every one. Placed by whole-second chapter
// lengths, a title lost the tail of each chapter that rounds down and a segment was cut
// from the wrong second. The sub-pictures are burned in before the picture encoder: they
// are judged in FLV, whole and in pieces, against one plain output of each title.
TEST_F(FractionRuns, TitlesAndSegmentsFollowTheDiscsChapterTimes) {
    AddDvdList();
    const struct {
        int title, from, to;
    } segments[] = {{0, 1, 9}, {1, 4, 10}};
    const struct {
        const char* format;
        const char* extension;
        const char* video;
        const char* audio;
    } profiles[] = {{"flv", "flv", "flv", "libmp3lame"}, {"mp4", "mp4", "libx264", "aac"}};
    std::vector<fs::path> plain;  // each title's, in FLV on one processor
    for (const auto& p : profiles)
        for (Cpus cpus : {Cpus::One, Cpus::Every}) {
            SCOPED_TRACE(std::string(p.format) + " on " + CpusName(cpus));
            const bool flv = p.format == std::string("flv"), reference = flv && cpus == Cpus::One;
            ClearItemTree(lists_.jobs);
            std::vector<Row> rows;
            for (int i = 0; i < int(disc_->titles.size()); ++i) {
                rows.push_back(AddTitleRow(i, "sub" + std::to_string(i), true));
                if (reference) rows.push_back(AddTitleRow(i, "plain" + std::to_string(i), false));
            }
            for (std::size_t n = 0; n < std::size(segments); ++n) {
                Row title = AddTitleRow(segments[n].title, "title" + std::to_string(n), false);
                lists_.jobs.SetChecked(title.node, false);
                rows.push_back(AddTitleRow(segments[n].title, "seg" + std::to_string(n), false, &title,
                                           segments[n].from, segments[n].to));
            }
            for (const Row& row : rows) {
                CustomSetting& cs = *row.item->customSetting;
                std::snprintf(cs.FormatName, sizeof cs.FormatName, "%s", p.format);
                std::snprintf(cs.FileExtension, sizeof cs.FileExtension, "%s", p.extension);
                std::snprintf(cs.VideoEncoder, sizeof cs.VideoEncoder, "%s", p.video);
                std::snprintf(cs.AudioEncoder, sizeof cs.AudioEncoder, "%s", p.audio);
            }
            const auto outputs = Convert(cpus, p.extension);
            ASSERT_EQ(outputs.size(), rows.size());
            for (int i = 0; i < int(disc_->titles.size()); ++i) {
                const FixtureTitle& t = disc_->titles[i];
                const Expected e = OfTitle(t);
                const fs::path with = outputs.at("sub" + std::to_string(i));
                if (reference) {
                    plain.push_back(outputs.at("plain" + std::to_string(i)));
                    CheckOutput(plain.back(), e);
                }
                // The sub-pictures show below the rows the picture numbers are read from.
                CheckOutput(with, e);
                CheckPictures(with, t, 0, 0, kRate);
                if (flv) CheckEvents(with, plain.at(std::size_t(i)), e);
            }
            for (std::size_t n = 0; n < std::size(segments); ++n) {
                const FixtureTitle& t = disc_->titles[segments[n].title];
                const fs::path video = outputs.at("seg" + std::to_string(n));
                CheckOutput(video, OfTitle(t, segments[n].from, segments[n].to));
                CheckPictures(video, t, segments[n].from, segments[n].to, kRate);
            }
        }
}

// The NTSC time-code fixture (tests/fixtures/make_ntsc_dvd.sh): a title of chapters of
// 43.043, 50.05 and 38.038 s, whose disc lists them in time code (30 frames to its second)
// as 43, 50 and 38 s; the same pictures as a title of one chapter; and a copy of the disc
// whose listed times are all 0.
class NtscRuns : public ChapterRuns {
protected:
    static void SetUpTestSuite() {
        disc_ = new ChaptersDisc("dvd_ntsc", "ntsc.txt");
        zero_ = new ChaptersDisc("dvd_ntsc/zero", "../ntsc.txt");
    }
    static void TearDownTestSuite() {
        delete zero_;
        ChapterRuns::TearDownTestSuite();
    }

    static ChaptersDisc* zero_;
};
ChaptersDisc* NtscRuns::zero_ = nullptr;

// The disc lists each chapter 0.1 % short of its pictures (43 s for 1290 pictures of
// 1001/30000 s): the records tell the pictures' time, and every row converts to its last
// picture at its true place. Read as real seconds, a title lost 43 to 50 ms at every
// chapter, and its later chapters came early; a disc that lists nothing (0 s) still
// converts whole. The kinds of row in FLV (cut into pieces on every processor) and MP4 (on
// one), so that each kind, format and number of processors comes in.
TEST_F(NtscRuns, RowsRunToTheirLastPictureWhateverTheDiscLists) {
    const FixtureTitle& t = disc_->titles[0];
    ASSERT_EQ(t.lengths.size(), 3u);
    for (const ChaptersDisc* d : {disc_, zero_}) {
        SCOPED_TRACE(d->root);
        for (int i = 0; i < 2; ++i) {
            const DvdTitle& title = d->Title(i);
            double start = 0;
            for (int c = 0; c < title.chapterCount; ++c) {
                const double length = d == zero_ ? 0 : i == 0 ? t.lengths[std::size_t(c)] : t.length;
                EXPECT_NEAR(title.chapters[c].lengthMs / 1000.0, length, 0.001) << "title " << i + 1 << " chapter " << c + 1;
                EXPECT_NEAR(title.chapters[c].startMs / 1000.0, start, 0.001) << "title " << i + 1 << " chapter " << c + 1;
                start += length;
            }
            EXPECT_EQ(title.lengthSeconds, std::lround(start)) << "title " << i + 1;
        }
    }

    enum What { kTitle, kChapter, kOneChapterTitle, kSegment, kListedZero };
    const struct Profile {
        const char* format;
        const char* video;
        const char* audio;
    } flv{"flv", "flv", "libmp3lame"}, mp4{"mp4", "libx264", "aac"};
    const double chapterFrom = t.starts[1], chapterTo = t.starts[2];
    const int segmentFrom = 80, segmentTo = 120;  // across the join at 93.093 s
    const struct {
        What what;
        const Profile* profile;
        Cpus cpus;
    } cases[] = {
        {kTitle, &flv, Cpus::Every},          {kTitle, &mp4, Cpus::One},
        {kChapter, &flv, Cpus::One},          {kChapter, &mp4, Cpus::Every},
        {kOneChapterTitle, &mp4, Cpus::One},  {kSegment, &flv, Cpus::Every},
        {kSegment, &mp4, Cpus::One},          {kListedZero, &flv, Cpus::Every},
    };
    for (const bool zero : {false, true})
        for (Cpus cpus : {Cpus::One, Cpus::Every}) {
            SCOPED_TRACE(std::string(zero ? "the disc listed as 0 s" : "the disc") + " on " + CpusName(cpus));
            other_ = zero ? zero_ : nullptr;
            ClearItemTree(lists_.jobs);
            ClearItemTree(lists_.dvd);
            AddDvdList();
            struct Output {
                std::string name;
                double from, to;  // of the title's pictures
            };
            std::vector<Output> outputs;
            for (std::size_t n = 0; n < std::size(cases); ++n) {
                if (cases[n].cpus != cpus || (cases[n].what == kListedZero) != zero) continue;
                const std::string name = "case" + std::to_string(n);
                Row row{};
                switch (cases[n].what) {
                case kTitle:
                case kListedZero:
                    row = AddTitleRow(0, name, false);
                    outputs.push_back({name, 0, t.length});
                    break;
                case kChapter:
                    row = AddChapterRow(0, 1, name, false);
                    outputs.push_back({name, chapterFrom, chapterTo});
                    break;
                case kOneChapterTitle:
                    row = AddTitleRow(1, name, false);
                    outputs.push_back({name, 0, t.length});
                    break;
                case kSegment: {
                    Row title = AddTitleRow(0, "title" + std::to_string(n), false);
                    lists_.jobs.SetChecked(title.node, false);
                    row = AddTitleRow(0, name, false, &title, segmentFrom, segmentTo);
                    outputs.push_back({name, double(segmentFrom), double(segmentTo)});
                    break;
                }
                }
                CustomSetting& cs = *row.item->customSetting;
                std::snprintf(cs.FormatName, sizeof cs.FormatName, "%s", cases[n].profile->format);
                std::snprintf(cs.FileExtension, sizeof cs.FileExtension, "%s", cases[n].profile->format);
                std::snprintf(cs.VideoEncoder, sizeof cs.VideoEncoder, "%s", cases[n].profile->video);
                std::snprintf(cs.AudioEncoder, sizeof cs.AudioEncoder, "%s", cases[n].profile->audio);
                cs.VideoBitRate = 300;
            }
            if (outputs.empty()) continue;
            const auto folders = Convert(cpus);
            ASSERT_EQ(folders.size(), outputs.size());
            for (const Output& o : outputs) {
                SCOPED_TRACE(o.name);
                ASSERT_EQ(folders.count(o.name), 1u);
                fs::path video = folders.at(o.name);
                if (!fs::exists(video)) video.replace_extension(".mp4");
                // The output's pictures are the title's from `from` to `to`, each at its
                // place to one picture, and each chapter's tone comes with its first picture.
                const bool toEnd = o.to >= t.length;
                CheckPictures(video, t, o.from, toEnd ? 0 : o.to, kRate);
                CheckOutput(video, OfTitle(t, o.from, toEnd ? 0 : o.to));
            }
        }
    other_ = nullptr;
}

// The soft-pulldown fixture (tests/fixtures/make_pulldown_dvd.sh): 240 film pictures at
// 23.976 flagged to repeat a field every other picture, in chapters of 75, 90 and 75.
class PulldownRuns : public ChapterRuns {
protected:
    static void SetUpTestSuite() { disc_ = new ChaptersDisc("dvd_pulldown", "pulldown.txt"); }
};

// Each film picture from the title's `from` to `to` seconds shows, in order, to the last
// one: none is left out, and only as many show twice as the output's rate adds
// (`rate` pictures a second against the film's 23.976).
void CheckFilmPictures(const fs::path& video, const FixtureTitle& t, double from, double to, double rate) {
    SCOPED_TRACE(video.filename().string());
    const std::vector<int> numbers = PictureNumbers(video, t.bars);
    const int first = int(std::lround(from * t.rate)), last = int(std::lround(to * t.rate)) - 1;
    ASSERT_EQ(numbers.size(), std::size_t(std::llround((to - from) * rate)));
    EXPECT_EQ(numbers.front(), first);
    EXPECT_EQ(numbers.back(), last) << "the last picture";
    int leftOut = 0, twice = 0;
    for (std::size_t k = 1; k < numbers.size(); ++k) {
        ASSERT_GE(numbers[k], numbers[k - 1]) << "picture " << k;
        twice += numbers[k] == numbers[k - 1];
        leftOut += std::max(0, numbers[k] - numbers[k - 1] - 1);
    }
    EXPECT_EQ(leftOut, 0) << "film pictures never shown";
    EXPECT_EQ(twice, int(numbers.size()) - (last - first + 1)) << "film pictures shown twice";
}

// The title and its chapters to FLV and MP4 at the profiles' 25 pictures a second (the
// title's FLV cut into pieces on every processor) and at the film's own rate (as the MP4
// profile with its rate set to 23.976 asks it). Timed by their fields (50 and 33 ms in
// turn), the rate change left pictures out and showed others twice where it need not; the
// stream's last picture, which the multiplexer left without a time stamp, was lost; a
// chapter that ends half-way through a picture's time (75 film pictures, 93.5 of the
// video format) was measured in whole pictures of the video format, and lost its last film
// picture at the film's rate (the title 239 of 240, its last chapter 74 of 75).
TEST_F(PulldownRuns, EveryFilmPictureShowsToTheLast) {
    AddDvdList();
    const FixtureTitle& t = disc_->titles[0];
    ASSERT_EQ(t.starts.size(), 3u);
    const double film = 24000.0 / 1001;
    const struct Case {
        const char* name;
        int chapter;  // -1: the title
        const char* format;
        double rate;
    } cases[] = {{"title", -1, "flv", kRate},       {"second", 1, "mp4", kRate},     {"firstfilm", 0, "flv", film},
                 {"titlefilm", -1, "mp4", 23.976}, {"thirdfilm", 2, "mp4", 23.976}};
    for (Cpus cpus : {Cpus::One, Cpus::Every}) {
        SCOPED_TRACE(CpusName(cpus));
        ClearItemTree(lists_.jobs);
        for (const Case& c : cases) {
            const Row row = c.chapter < 0 ? AddTitleRow(0, c.name, false) : AddChapterRow(0, c.chapter, c.name, false);
            CustomSetting& cs = *row.item->customSetting;
            if (std::string(c.format) == "mp4") {
                std::snprintf(cs.FormatName, sizeof cs.FormatName, "mp4");
                std::snprintf(cs.FileExtension, sizeof cs.FileExtension, "mp4");
                std::snprintf(cs.VideoEncoder, sizeof cs.VideoEncoder, "libx264");
                std::snprintf(cs.AudioEncoder, sizeof cs.AudioEncoder, "aac");
            }
            cs.FrameRate = float(c.rate);
            cs.VideoBitRate = 300;
        }
        const auto folders = Convert(cpus);
        ASSERT_EQ(folders.size(), std::size(cases));
        for (const Case& c : cases) {
            fs::path video = folders.at(c.name);
            video.replace_extension(c.format);
            const double from = c.chapter < 0 ? 0 : t.starts[std::size_t(c.chapter)];
            const double to = c.chapter < 0 || c.chapter + 1 == int(t.starts.size()) ? t.length : t.starts[std::size_t(c.chapter) + 1];
            CheckFilmPictures(video, t, from, to, c.rate);
            Expected e = OfTitle(t, from, to);
            e.rate = c.rate;
            // Across the join of cells multiplexed by mplex the sound runs late, a fault of
            // its own: the title's sound is checked for its length alone.
            if (c.chapter < 0) e.tones.clear();
            CheckOutput(video, e);
        }
    }
}

// The chapter-joins fixture (tests/fixtures/make_join_dvd.sh): chapters at 0, 2, 16 and 19 s,
// a sub-picture event from 1 to 17 s and one from 20 to 21 s.
class JoinRuns : public ChapterRuns {
protected:
    static void SetUpTestSuite() { disc_ = new ChaptersDisc("dvd_joins", "joins.txt"); }
};

// An event that began in the first chapter runs on over the second (cut into pieces on
// several processors) and past the join into the third, 15 s after it began, both in the
// title's output and in the third chapter's converted alone; one that ended before the
// fourth chapter is not carried into it. A chapter's own sectors do not carry again what
// began before it, and a look back of 10 s did not reach the event's start.
TEST_F(JoinRuns, AnEventShowsOnAfterEachJoinItRunsOver) {
    AddDvdList();
    const FixtureTitle& t = disc_->titles[0];
    ASSERT_EQ(t.starts.size(), 4u);
    ASSERT_EQ(t.events.size(), 2u);
    const double begins = t.events[0].first, ends = t.events[0].second;
    ASSERT_GT(t.starts[2] - begins, 10.0) << "the event begins well before the third chapter";
    AddTitleRow(0, "title", true);
    AddTitleRow(0, "plain", false);
    AddChapterRow(0, 2, "third", true);
    AddChapterRow(0, 2, "alone", false);
    const auto outputs = Convert(Cpus::Every);
    ASSERT_EQ(outputs.size(), 4u);
    struct Case {
        const char* with;
        const char* without;
        double from;  // where the output starts in the title
        std::vector<double> shown, hidden;  // title seconds
    } cases[] = {
        {"title", "plain", 0,
         {t.starts[1] + 0.3, (begins + ends) / 2, t.starts[2] + 0.3, ends - 0.3, (t.events[1].first + t.events[1].second) / 2},
         {begins - 0.4, ends + 0.4, t.starts[3] + 0.4}},
        {"third", "alone", t.starts[2], {t.starts[2] + 0.1, ends - 0.3}, {ends + 0.4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.with);
        const SubPictureShows shows(outputs.at(c.with), outputs.at(c.without));
        ASSERT_TRUE(shows.Comparable());
        for (double at : c.shown) EXPECT_TRUE(shows(at - c.from)) << "nothing shows at " << at << " s of the title";
        for (double at : c.hidden) EXPECT_FALSE(shows(at - c.from)) << "a sub-picture shows at " << at << " s of the title";
    }
}

// The authored-disc fixture (tests/fixtures/make_authored_dvd.sh): mplex stores a cell's
// first sound in the cell before it (title set 1, two titles of one program stream: in disc
// order, and as cells 3, 1, 4, 2), and multiplexes clips each on its own (title set 2).
class AuthoredRuns : public ChapterRuns {
protected:
    static void SetUpTestSuite() { disc_ = new ChaptersDisc("dvd_authored", "authored.txt"); }
};

// The stretch of a title's pieces that plays at title second `at`, with where it starts.
struct PlacedPiece {
    const FixtureTitle::Piece* piece = nullptr;
    double start = 0;
};
PlacedPiece PieceAt(const FixtureTitle& t, double at) {
    double start = 0;
    for (const FixtureTitle::Piece& p : t.pieces) {
        const double end = start + p.count / t.rate;
        if (at >= start && at < end) return {&p, start};
        start = end;
    }
    return {};
}

// Where the sound changes from tone `before` to tone `after` near `at` (output seconds), to a
// few milliseconds: the middle of the first 20 ms stretch from 0.1 s before it whose tone is
// nearer `after`; -1 when none is within 0.15 s after it.
double ToneChange(const std::vector<std::int16_t>& s, double at, int before, int after) {
    for (double from = std::max(0.0, at - 0.1); from < at + 0.15; from += 0.0025) {
        const double tone = ToneAt(s, from, 0.02);
        if (std::abs(tone - after) < std::abs(tone - before)) return from + 0.01;
    }
    return -1;
}

// An output of title seconds `from` to `to` of a title that plays pieces of its source,
// in their order or not: every output picture shows the source picture of its time, to one
// output picture, in the piece that plays then (or, a picture from a join, in the piece
// beside it); the sound is never silent for 0.05 s once it began, it begins with the
// output's first picture (but for the sound encoder's own delay: MP3 in FLV has some 50
// ms), never drops out or clicks (but where `source`, the title's sound as ffmpeg plays it
// when given, does), and each piece's tone starts within 20 ms of the piece's first picture.
void CheckPieces(const fs::path& video, const FixtureTitle& t, double from, double to, double joinSlack,
                 const fs::path& source) {
    SCOPED_TRACE(video.filename().string());
    const std::vector<int> numbers = PictureNumbers(video, t.bars);
    const double frame = 1 / kRate, slack = 0.002;
    EXPECT_NEAR(numbers.size() * frame, to - from, frame + slack) << "the output's length";
    for (std::size_t k = 0; k < numbers.size(); ++k) {
        const double at = from + k * frame;
        bool placed = false;
        for (double near : {at, at - frame, at + frame}) {
            const PlacedPiece p = PieceAt(t, near);
            if (p.piece && numbers[k] >= p.piece->first && numbers[k] < p.piece->first + p.piece->count &&
                std::abs(p.start + (numbers[k] - p.piece->first) / t.rate - at) <= frame + slack)
                placed = true;
        }
        if (!placed) {
            std::string around;
            for (std::size_t i = k < 5 ? 0 : k - 5; i < std::min(numbers.size(), k + 4); ++i) around += " " + std::to_string(numbers[i]);
            ADD_FAILURE() << "picture " << k << " (" << at << " s of the title) shows source picture " << numbers[k]
                          << "; pictures around it:" << around;
            break;
        }
    }
    const auto sound = Sound(video);
    EXPECT_NEAR(sound.size() / 8000.0, to - from, 0.1) << "the sound's length";
    const auto begins = std::find_if(sound.begin(), sound.end(), [](std::int16_t v) { return std::abs(v) > 3000; });
    const double delay = double(begins - sound.begin()) / 8000;
    EXPECT_LT(delay, 0.08) << "the sound begins late";
    for (std::size_t a = std::size_t(begins - sound.begin()); a + 400 <= sound.size(); a += 200) {
        double power = 0;
        for (std::size_t i = a; i < a + 400; ++i) power += double(sound[i]) * sound[i];
        if (std::sqrt(power / 400) < 2000) {
            ADD_FAILURE() << "silent at " << a / 8000.0 << " s";
            break;
        }
    }
    double start = 0;
    int previous = 0;
    std::vector<double> joins;
    for (const FixtureTitle::Piece& p : t.pieces) {
        const double end = start + p.count / t.rate, a = std::max(start, from) - from, b = std::min(end, to) - from;
        start = end;
        if (b - a < 0.5 / t.rate) continue;
        if (a > 0) joins.push_back(a);
        EXPECT_NEAR(ToneAt(sound, (a + b) / 2 - 0.1, 0.2), p.tone, 30) << "the middle of the piece at " << a << " s";
        // A chapter's output ends at the output picture nearest its end, and so the sound of a
        // join of chapters comes there.
        const double change = ToneChange(sound, a + delay, previous, p.tone) - delay, nearest = std::round(a * kRate) / kRate;
        if (a > 0 && std::abs(change - a) > joinSlack && std::abs(change - nearest) > joinSlack)
            ADD_FAILURE() << "the tone of the join at " << a << " s (" << nearest << " s in whole output pictures) changes at "
                          << change << " s";
        previous = p.tone;
    }
    ExpectUnbroken(video, joins, source, delay - from);
}

// Matroska with the sound as it is (16-bit PCM, 48 kHz) and MPEG-4 pictures: no sound
// encoder shifts or blurs a join.
void Exact(CustomSetting& cs) {
    std::snprintf(cs.FormatName, sizeof cs.FormatName, "matroska");
    std::snprintf(cs.FileExtension, sizeof cs.FileExtension, "mkv");
    std::snprintf(cs.VideoEncoder, sizeof cs.VideoEncoder, "mpeg4");
    std::snprintf(cs.AudioEncoder, sizeof cs.AudioEncoder, "pcm_s16le");
    cs.SimpleRate = 48000;
}

// Whole titles and chapters alone, on one processor and on every one: the first sound of a
// cell stored in the cell before it, cells played out of the disc's order (a chapter of
// cell 3 and then one of cell 1, a chapter of cells 4 and 2), and clips multiplexed each on
// its own, a chapter each or several in one chapter (by mplex, and as ffmpeg makes home
// discs, each clip's sound 5 ms before its first picture to 18 ms after its last). A chapter
// read from its own sectors alone began silent for the sound stored before it; one followed
// by what the chain plays next, not what follows on the disc, took sound of cells it does not
// play; a chapter of a clip showed the next clip's first picture; in a chapter of five home
// clips the sound came 7.5, 50, 90 and 130 ms early after its joins, silent at each.
TEST_F(AuthoredRuns, SoundAndPicturesFollowTheCellsPlayed) {
    AddDvdList();
    // Title 1 plays the cells in disc order, title 2 out of it, title 3 is of clips, title 4
    // the same clips in one chapter, title 5 home clips in one chapter. The joins of clips
    // come within 30 ms (the MPEG audio decoder's own delay of 10 ms starts each clip).
    const struct {
        int title, chapter;  // chapter -1: the whole title
        Cpus cpus;
        double joinSlack;
    } cases[] = {
        {0, -1, Cpus::One, 0.02},   {0, 1, Cpus::One, 0.02},    {0, 2, Cpus::One, 0.02},
        {1, -1, Cpus::One, 0.02},   {1, 0, Cpus::One, 0.02},    {1, 1, Cpus::One, 0.02},
        {1, 2, Cpus::One, 0.02},    {2, -1, Cpus::One, 0.03},   {2, 1, Cpus::One, 0.03},
        {3, -1, Cpus::One, 0.03},   {4, -1, Cpus::One, 0.02},
        {0, -1, Cpus::Every, 0.02}, {1, -1, Cpus::Every, 0.02}, {2, -1, Cpus::Every, 0.03},
        {3, -1, Cpus::Every, 0.03}, {4, -1, Cpus::Every, 0.02},
    };
    for (Cpus cpus : {Cpus::One, Cpus::Every}) {
        SCOPED_TRACE(CpusName(cpus));
        ClearItemTree(lists_.jobs);
        std::vector<std::size_t> runs;
        for (std::size_t n = 0; n < std::size(cases); ++n) {
            if (cases[n].cpus != cpus) continue;
            const std::string name = "case" + std::to_string(n);
            const Row row = cases[n].chapter < 0 ? AddTitleRow(cases[n].title, name, false)
                                                 : AddChapterRow(cases[n].title, cases[n].chapter, name, false);
            if (cpus == Cpus::One) Exact(*row.item->customSetting);
            runs.push_back(n);
        }
        const auto outputs = Convert(cpus, cpus == Cpus::One ? "mkv" : "flv");
        ASSERT_EQ(outputs.size(), runs.size());
        for (std::size_t n : runs) {
            const FixtureTitle& t = disc_->titles[std::size_t(cases[n].title)];
            const int c = cases[n].chapter;
            SCOPED_TRACE("title " + std::to_string(cases[n].title + 1) + (c < 0 ? "" : " chapter " + std::to_string(c + 1)));
            const double from = c < 0 ? 0 : t.starts[std::size_t(c)];
            const double to = c < 0 || std::size_t(c) + 1 == t.starts.size() ? t.length : t.starts[std::size_t(c) + 1];
            // A title that plays its title set's pictures in the disc's order from its start is
            // played from the set's program stream as it is: clips multiplexed each on its own
            // drop out at each join there too, where the next clip's own sound starts.
            bool inOrder = true;
            for (std::size_t p = 0; p < t.pieces.size(); ++p)
                inOrder &= t.pieces[p].first == (p == 0 ? 0 : t.pieces[p - 1].first + t.pieces[p - 1].count);
            const fs::path source = inOrder ? fs::path(disc_->root) / "VIDEO_TS" / ("VTS_0" + std::to_string(t.set) + "_1.VOB")
                                            : fs::path();
            CheckPieces(outputs.at("case" + std::to_string(n)), t, from, to, cases[n].joinSlack, source);
        }
    }
}

// A slide show (title 6: five cells of 3 pictures, each still for 3 s) and a cell still
// until the viewer goes on (title 7, shown for 5 s), as dvdauthor's pause writes them: the
// DVD window lists each as long as a player plays it, and the output shows every slide's
// pictures at their times and then its last picture for its still time, in silence, with
// each slide's tone within 20 ms of its first picture; on one processor (Matroska, the
// sound as it is) and on every one (FLV). The slide show listed as 00:00:01 and converted
// to 15 pictures in half a second.
TEST_F(AuthoredRuns, StillsHoldTheirLastPictureInSilence) {
    AddDvdList();
    for (Cpus cpus : {Cpus::One, Cpus::Every}) {
        SCOPED_TRACE(CpusName(cpus));
        ClearItemTree(lists_.jobs);
        for (int title : {5, 6}) {
            const Row row = AddTitleRow(title, "still" + std::to_string(title), false);
            if (cpus == Cpus::One) Exact(*row.item->customSetting);
        }
        const auto outputs = Convert(cpus, cpus == Cpus::One ? "mkv" : "flv");
        ASSERT_EQ(outputs.size(), 2u);
        for (int title : {5, 6}) {
            const FixtureTitle& t = disc_->titles[std::size_t(title)];
            SCOPED_TRACE("title " + std::to_string(title + 1));
            ASSERT_EQ(t.record->chapterCount, 1);
            // dvdauthor lists a cell of 3 pictures as 4.
            EXPECT_NEAR(t.record->chapters[0].lengthMs / 1000.0, t.length, 0.2) << "the listed length";
            EXPECT_EQ(t.record->lengthSeconds, int(std::lround(t.length)));
            const fs::path video = outputs.at("still" + std::to_string(title));
            const std::vector<int> numbers = PictureNumbers(video, t.bars);
            const double frame = 1 / kRate;
            EXPECT_NEAR(numbers.size() * frame, t.length, frame + 0.002) << "the output's length";
            // Where each slide shows: its pictures at their times, then its last picture.
            struct Span {
                double from, to;
                int first, last;
            };
            std::vector<Span> spans;
            double at = 0;
            for (const FixtureTitle::Piece& p : t.pieces) {
                for (int k = 0; k < p.count; ++k, at += 1 / t.rate) spans.push_back({at, at + 1 / t.rate, p.first + k, p.first + k});
                spans.push_back({at, at + p.still, p.first + p.count - 1, p.first + p.count - 1});
                at += p.still;
            }
            for (std::size_t k = 0; k < numbers.size(); ++k) {
                const double when = k * frame;
                bool placed = false;
                for (const Span& span : spans)
                    placed |= numbers[k] >= span.first && numbers[k] <= span.last && when >= span.from - frame - 0.002 &&
                              when < span.to + frame + 0.002;
                if (!placed) {
                    ADD_FAILURE() << "picture " << k << " (" << when << " s) shows source picture " << numbers[k];
                    break;
                }
            }
            const auto sound = Sound(video);
            EXPECT_NEAR(sound.size() / 8000.0, t.length, 0.1) << "the sound's length";
            auto loud = [&](double from, double seconds) {
                const std::size_t a = std::size_t(std::max(0.0, from) * 8000), b = std::min(sound.size(), std::size_t((from + seconds) * 8000));
                double power = 0;
                for (std::size_t i = a; i < b; ++i) power += double(sound[i]) * sound[i];
                return b > a ? std::sqrt(power / double(b - a)) : 0.0;
            };
            // The sound encoder's own delay (MP3 in FLV: some 50 ms) moves all of it alike.
            const auto begins = std::find_if(sound.begin(), sound.end(), [](std::int16_t v) { return std::abs(v) > 3000; });
            const double delay = double(begins - sound.begin()) / 8000;
            EXPECT_LT(delay, 0.08) << "the sound begins late";
            at = 0;
            for (const FixtureTitle::Piece& p : t.pieces) {
                SCOPED_TRACE("the slide at " + std::to_string(at) + " s");
                const double shown = p.count / t.rate;
                // Its tone starts with its first picture.
                double starts = -1;
                for (double from = std::max(0.0, at - 0.1); from < at + 0.1 && starts < 0; from += 0.0025)
                    if (loud(from + delay, 0.005) > 2000) starts = from;
                EXPECT_NEAR(starts, at, 0.02) << "where its tone starts";
                const double edge = shown > 0.06 ? 0.02 : 0.005;  // a slide of one picture shows 33 ms
                EXPECT_NEAR(ToneAt(sound, at + delay + edge, shown - 2 * edge), p.tone, 60) << "its tone";
                EXPECT_LT(loud(at + delay + shown + 0.05, p.still - 0.1), 300) << "its still is silent";
                at += shown + p.still;
            }
        }
    }
}

}  // namespace

}  // namespace jobmodel
