// Interlaced sources on the interlaced fixture (tests/fixtures/make_interlaced.sh): a
// white bar moves a step each field, so a frame shown whole shows it twice (a step apart),
// and a picture made of two fields blended or woven shows a half-bright ghost beside it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "libs/morvdvdread/morvdvdread.h"
#include "morvconverter/media_check.h"
#include "support/tempdir.h"

using namespace convtest;
namespace fs = std::filesystem;

namespace {

// The middle third (in height) of each picture of a file scaled to a size, as 8-bit gray,
// taken by ffmpeg (through `filter` first): where the bar is measured.
struct Band {
    int width = 0, height = 0;  // the picture's
    int Rows() const { return height / 3; }
    std::size_t Size() const { return std::size_t(width) * std::size_t(Rows()); }
};

// `asStored`: each picture once as the file stores it (ffmpeg shows some twice by their times).
std::vector<std::string> BandPictures(const fs::path& file, const Band& band, const std::string& filter = "",
                                      bool asStored = false) {
    const std::string raw =
        Run("ffmpeg -nostdin -loglevel error -i " + Quote(file.string()) + (asStored ? " -vsync passthrough" : "") +
            " -vf " +
            Quote((filter.empty() ? "" : filter + ",") + "scale=" + std::to_string(band.width) + ":" +
                  std::to_string(band.height) + ",crop=iw:" + std::to_string(band.Rows()) + ":0:" +
                  std::to_string(band.Rows()) + ",format=gray") +
            " -f rawvideo - 2>/dev/null");
    std::vector<std::string> pictures;
    for (std::size_t at = 0; at + band.Size() <= raw.size(); at += band.Size())
        pictures.push_back(raw.substr(at, band.Size()));
    return pictures;
}

// What one picture shows across the band, column by column (the mean of its rows): bright
// columns (the bar) and columns between bright and dark (a ghost of a second field, or an
// edge).
struct BarPicture {
    int bright = 0, ghost = 0;
};

std::vector<BarPicture> BarPictures(const std::vector<std::string>& bands, const Band& band) {
    std::vector<BarPicture> pictures;
    for (const std::string& picture : bands) {
        BarPicture p;
        for (int x = 0; x < band.width; ++x) {
            long sum = 0;
            for (int y = 0; y < band.Rows(); ++y)
                sum += static_cast<unsigned char>(picture[std::size_t(y) * band.width + std::size_t(x)]);
            const double mean = double(sum) / band.Rows();
            p.bright += mean > 180;
            p.ghost += mean > 60 && mean <= 180;
        }
        pictures.push_back(p);
    }
    return pictures;
}

std::vector<BarPicture> BarPictures(const fs::path& file, const Band& band) {
    return BarPictures(BandPictures(file, band), band);
}

double GrayPsnr(const std::string& a, const std::string& b) {
    return Psnr(std::vector<std::uint8_t>(a.begin(), a.end()), std::vector<std::uint8_t>(b.begin(), b.end()));
}

std::string Describe(const std::vector<BarPicture>& pictures) {
    std::string s;
    for (const BarPicture& p : pictures) s += std::to_string(p.bright) + "/" + std::to_string(p.ghost) + " ";
    return s;
}

// The number each picture of a file shows in its top quarter (ten bars, bit i the i-th
// from the left), read as ffmpeg decodes the file.
std::vector<int> PictureNumbers(const fs::path& file) {
    constexpr int kColumns = 80, kBars = 10, kBar = kColumns / kBars;
    const std::string raw = Run("ffmpeg -nostdin -loglevel error -i " + Quote(file.string()) +
                                " -vsync passthrough -vf crop=iw:ih/4:0:0,scale=" + std::to_string(kColumns) +
                                ":1:flags=area,format=gray -f rawvideo - 2>/dev/null");
    std::vector<int> numbers;
    for (std::size_t at = 0; at + kColumns <= raw.size(); at += kColumns) {
        int n = 0;
        for (int b = 0; b < kBars; ++b) {
            int sum = 0;
            for (int x = b * kBar + 2; x < (b + 1) * kBar - 2; ++x) sum += static_cast<unsigned char>(raw[at + x]);
            if (sum > 128 * (kBar - 4)) n |= 1 << b;
        }
        numbers.push_back(n);
    }
    return numbers;
}

// Where the moving bar of a numbered source begins in each picture (the middle third of
// a band), in units of its strip of 80 from the left; -1 where no bar shows.
std::vector<double> BarStarts(const std::vector<std::string>& bands, const Band& band) {
    std::vector<double> starts;
    for (const std::string& picture : bands) {
        std::vector<bool> bright(std::size_t(band.width));
        for (int x = 0; x < band.width; ++x) {
            long sum = 0;
            for (int y = 0; y < band.Rows(); ++y)
                sum += static_cast<unsigned char>(picture[std::size_t(y) * band.width + std::size_t(x)]);
            bright[std::size_t(x)] = double(sum) / band.Rows() > 180;
        }
        double start = -1;
        for (int x = 0; x < band.width && start < 0; ++x)
            if (bright[std::size_t(x)] && !bright[std::size_t((x + band.width - 1) % band.width)])
                start = 80.0 * x / band.width;
        starts.push_back(start);
    }
    return starts;
}

class Interlaced : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* build = std::getenv("LUMACAST_BUILD_DIR");
        ASSERT_NE(build, nullptr);
        root_ = new std::string(std::string(build) + "/fixtures/interlaced");
        ASSERT_EQ(parseDVD(&disc_, root_->c_str(), 0), DVD_OK);
    }
    static void TearDownTestSuite() { delete root_; }

    static std::string* root_;
    static DvdDisc* disc_;
    testsupport::TempDir tmp_;
};
std::string* Interlaced::root_ = nullptr;
DvdDisc* Interlaced::disc_ = nullptr;

// Every output picture shows the bar once, whole and without a ghost; the source scaled
// as it is shows the ghost in every picture (so the measure sees the fault). The DVD
// chapter goes to the FLV profile's frame (and its lower rate), the 1080i stream to H.264
// in MP4 at its own rate, and a thumbnail is taken of the 1080i stream itself.
TEST_F(Interlaced, EveryPictureShowsOneMoment) {
    const DvdTitle& title = disc_->titleSets[0].titles[0];
    ASSERT_EQ(title.chapterCount, 1);
    struct Case {
        const char* name;
        std::string source;  // what ffmpeg reads for the comparison
        bool dvd;
        Output output;
        int barWidth;  // in the output's pixels
    };
    Output flv;  // the FLV profile's: 320x240, 25 fps
    Output flvShipped = flv;  // the normal FLV profile's shipped size: more lines than a field
    flvShipped.size = "400x300";
    Output mp4;
    mp4.format = "mp4", mp4.video = "libx264", mp4.audio = "aac", mp4.size = "640x360", mp4.videoBitrate = 800;
    mp4.frameRate = 0, mp4.sampleRate = 48000;
    Output jpeg;
    jpeg.format = "image2", jpeg.size = "640x360";
    const Case cases[] = {
        {"DVD chapter to FLV", *root_ + "/VIDEO_TS/VTS_01_1.VOB", true, flv, 64 * 320 / 720},
        {"DVD chapter to FLV at 400x300", *root_ + "/VIDEO_TS/VTS_01_1.VOB", true, flvShipped, 64 * 400 / 720},
        {"1080i to MP4", *root_ + "/tff1080i.ts", false, mp4, 128 * 640 / 1920},
        {"1080i thumbnail", *root_ + "/tff1080i.ts", false, jpeg, 128 * 640 / 1920},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Band band;
        ASSERT_EQ(std::sscanf(c.output.size.c_str(), "%dx%d", &band.width, &band.height), 2);
        GroupMediaUIOption* g = nullptr;
        createGroupMediaUIOptionForDVD(&g, c.dvd ? disc_ : nullptr, c.output.format.c_str(), 0);
        MediaUIOption* m = c.dvd ? createMediaUIOptionForDVD(g, &title.chapters[0])
                                 : createMediaUIOption(g, c.source.c_str());
        ASSERT_NE(m, nullptr);
        m->audioId = 0;
        m->subtitleId = -1;
        const fs::path out = tmp_.path() / (std::string("out.") + (c.output.format == "image2" ? "jpg" : "media"));
        SetOutput(g, c.output, out);
        g->thumbnail = c.output.format == "image2";
        ASSERT_EQ(converteToMedia(g, c.output.format.c_str(), 0), 0);
        freeGroupMediaUIOption(&g);

        if (c.output.format != "image2") {
            const std::vector<BarPicture> blended = BarPictures(c.source, band);
            ASSERT_GE(blended.size(), 50u);
            for (const BarPicture& p : blended)
                ASSERT_GT(p.ghost, c.barWidth / 3) << "the fixture: " << Describe(blended);
        }

        const std::vector<BarPicture> pictures = BarPictures(out, band);
        ASSERT_GE(pictures.size(), c.output.format == "image2" ? 1u : 45u);
        for (const BarPicture& p : pictures) {
            EXPECT_LE(p.ghost, 3) << Describe(pictures);
            EXPECT_NEAR(p.bright, c.barWidth, 3) << Describe(pictures);
        }
        fs::remove(out);
    }
}

// A source that says its pictures are whole is left as it is, also when its lines look
// woven: the output keeps every line of every picture (a deinterlacer would have redrawn
// half of them).
TEST_F(Interlaced, ProgressiveSourceIsLeftAsItIs) {
    const fs::path source = *root_ + "/woven.mpg";
    Group g;
    MediaUIOption* m = g.AddFile(source);
    m->subtitleId = -1;
    free(m->aspect);
    m->aspect = strdup("full");  // every source line stays an output line
    Output o;
    o.format = "matroska", o.video = "mpeg4", o.audio = "pcm_s16le", o.videoBitrate = 8000, o.size = "720x480";
    o.frameRate = 0, o.sampleRate = 48000;
    const fs::path out = tmp_.path() / "woven.mkv";
    SetOutput(g.g, o, out);
    ASSERT_EQ(g.Convert(), 0);

    const Band band{720, 480};
    const std::vector<std::string> output = BandPictures(out, band), original = BandPictures(source, band),
                                   redrawn = BandPictures(source, band, "bwdif=mode=send_frame");
    ASSERT_GE(output.size(), 55u);
    ASSERT_GE(original.size(), output.size());
    ASSERT_GE(redrawn.size(), output.size());
    const std::vector<BarPicture> pictures = BarPictures(output, band);
    for (std::size_t n = 0; n < output.size(); ++n) {
        SCOPED_TRACE("picture " + std::to_string(n));
        EXPECT_GE(pictures[n].ghost, 40);
        EXPECT_GT(GrayPsnr(output[n], original[n]), 35.0);
        EXPECT_LT(GrayPsnr(redrawn[n], original[n]), 25.0) << "the fixture's lines are not woven";
    }
}

// Every picture of a chapter once, to its last, and made whole whenever its fields show two
// moments, through chapter ends and the ends of the pieces a long input is encoded in: the
// deinterlacer holds each picture until the next one comes, and what it holds at an end is
// drained. The numbered title's two chapters are converted together as the worker converts
// a title, and so is a segment of the second chapter; the 10 s stream (split into
// pieces on two processors or more) is whole for its first 120 frames and woven after
// them, and is made whole from there on. At the source's rate the pictures show
// consecutive frame numbers from `first`; at 25 a second the numbers only rise. Each
// picture shows the moment of its frame's first field (the bar where the source drew it
// then, three units short of the second field's place), in either field order, whether
// the output keeps every line (the stream at its size), more than one in two (the title at
// the normal FLV profile's 400x300) or one in two (the title at 320x240, and the stream at
// half its height).
TEST_F(Interlaced, EveryPictureOnceToTheLast) {
    const DvdTitle& title = disc_->titleSets[0].titles[1];
    ASSERT_EQ(title.chapterCount, 2);
    Output flv;  // the FLV profile's codecs at the source's rate
    flv.frameRate = 0;
    Output halfHeight = flv;
    halfHeight.size = "160x120";
    Output shipped = flv;  // the normal FLV profile's size, taller than a field
    shipped.size = "400x300";
    Output mp4;
    mp4.format = "mp4", mp4.video = "libx264", mp4.audio = "aac", mp4.videoBitrate = 800, mp4.sampleRate = 48000;
    struct Case {
        const char* name;
        const char* file;  // or the DVD title's chapters
        int chapter;       // -1: all
        double trimStart, trimLength;
        Output output;
        int first, frames;  // at the source's rate; frames 0: at 25 a second
    };
    const Case cases[] = {
        {"DVD title of two chapters", nullptr, -1, 0, 0, flv, 0, 72},
        {"DVD title of two chapters at 400x300", nullptr, -1, 0, 0, shipped, 0, 72},
        {"DVD title at 25 a second", nullptr, -1, 0, 0, mp4, 0, 0},
        {"segment of a chapter", nullptr, 1, 0.5, 0.8, flv, 45, 24},
        {"stream that turns interlaced, in pieces", "turning.ts", -1, 0, 0, flv, 0, 306},
        {"stream that turns interlaced, at half its height", "turning.ts", -1, 0, 0, halfHeight, 0, 306},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Group g(c.output.format);
        std::vector<MediaUIOption*> inputs;
        if (c.file)
            inputs.push_back(g.AddFile(*root_ + "/" + c.file));
        else
            for (int i = 0; i < title.chapterCount; ++i)
                if (c.chapter < 0 || c.chapter == i) inputs.push_back(createMediaUIOptionForDVD(g.g, &title.chapters[i]));
        for (MediaUIOption* m : inputs) {
            ASSERT_NE(m, nullptr);
            m->audioId = 0;
            m->subtitleId = -1;
            m->trimStartExact = c.trimStart;
            m->trimLengthExact = c.trimLength;
        }
        const fs::path out = tmp_.path() / "out.media";
        SetOutput(g.g, c.output, out);
        ASSERT_EQ(g.Convert(), 0);

        const std::vector<int> numbers = PictureNumbers(out);
        if (c.frames > 0) {
            ASSERT_EQ(int(numbers.size()), c.frames) << Joined(numbers);
            for (int k = 0; k < c.frames; ++k) ASSERT_EQ(numbers[std::size_t(k)], c.first + k) << Joined(numbers);
        } else {
            ASSERT_EQ(numbers.size(), 60u) << Joined(numbers);
            for (std::size_t k = 1; k < numbers.size(); ++k)
                ASSERT_GT(numbers[k], numbers[k - 1]) << Joined(numbers);
            EXPECT_GE(numbers.back(), 70) << Joined(numbers);
        }
        Band band;
        ASSERT_EQ(std::sscanf(c.output.size.c_str(), "%dx%d", &band.width, &band.height), 2);
        const std::vector<std::string> bands = BandPictures(out, band, "", true);
        const std::vector<BarPicture> bars = BarPictures(bands, band);
        const std::vector<double> starts = BarStarts(bands, band);
        ASSERT_EQ(bands.size(), numbers.size());
        for (std::size_t k = 0; k < bars.size(); ++k) {
            SCOPED_TRACE("picture " + std::to_string(k));
            EXPECT_LE(bars[k].ghost, 3) << Describe(bars);
            EXPECT_NEAR(bars[k].bright, 8 * band.width / 80, 3) << Describe(bars);
            // Frame n's first field is picture 2n, whose bar begins at 3 * 2n.
            const double off = std::fmod(starts[k] - 6.0 * numbers[k] + 80 * 100, 80.0);
            EXPECT_LT(std::min(off, 80 - off), 1.5)
                << "frame " << numbers[k] << ": the bar at " << starts[k] << " of 80";
        }
        fs::remove(out);
    }
}

// Whole pictures that the stream marks interlaced (as discs of film and much television
// mark them) keep every line: converted at their size, and as a thumbnail, they come out
// as close to the source as the coding allows, where a deinterlacer redrawing half their
// lines loses the fine detail.
TEST_F(Interlaced, WholePicturesMarkedInterlacedKeepTheirLines) {
    const fs::path source = *root_ + "/flagged.mpg";
    ASSERT_EQ(convtest::Run("ffprobe -v error -select_streams v -show_entries stream=field_order -of default=nw=1:nk=1 " +
                  Quote(source.string())),
              "tt\n");
    Output mkv;
    mkv.format = "matroska", mkv.video = "mpeg4", mkv.audio = "pcm_s16le", mkv.videoBitrate = 8000;
    mkv.frameRate = 0, mkv.sampleRate = 48000;
    Output jpeg;
    jpeg.format = "image2";
    const Band band{320, 240};
    const std::vector<std::string> original = BandPictures(source, band),
                                   redrawn = BandPictures(source, band, "bwdif=mode=send_frame");
    ASSERT_GE(original.size(), 29u);
    for (const Output& o : {mkv, jpeg}) {
        SCOPED_TRACE(o.format);
        Group g(o.format);
        MediaUIOption* m = g.AddFile(source);
        ASSERT_NE(m, nullptr);
        m->subtitleId = -1;
        free(m->aspect);
        m->aspect = strdup("full");  // every source line stays an output line
        const fs::path out = tmp_.path() / (o.format == "image2" ? "out.jpg" : "out.mkv");
        SetOutput(g.g, o, out);
        g.g->thumbnail = o.format == "image2";
        ASSERT_EQ(g.Convert(), 0);
        const std::vector<std::string> output = BandPictures(out, band);
        if (o.format == "image2") {
            // The thumbnail is one of the source's pictures: the one it matches best.
            ASSERT_EQ(output.size(), 1u);
            double best = 0;
            for (const std::string& picture : original) best = std::max(best, GrayPsnr(output[0], picture));
            EXPECT_GT(best, 40.0);
            continue;
        }
        ASSERT_GE(output.size(), 29u);
        ASSERT_GE(original.size(), output.size());
        for (std::size_t n = 0; n < output.size(); ++n) {
            SCOPED_TRACE("picture " + std::to_string(n));
            EXPECT_GT(GrayPsnr(output[n], original[n]), 42.0);
            EXPECT_LT(GrayPsnr(redrawn[n], original[n]), 38.0) << "the fixture has no fine detail";
        }
    }
}

}  // namespace
