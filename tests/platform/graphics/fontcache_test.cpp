// Font matches saved between runs: text drawn from them is the text fontconfig's matches
// give, and a saved file that no longer holds (a font replaced or gone, a damaged or cut
// file, garbage) is passed over for fontconfig and written anew.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/graphics/fontcache.h"
#include "platform/graphics/gdi.h"
#include "platform/graphics/surface.h"
#include "support/tempdir.h"

using namespace platform;
using platform::testing::Surface;

namespace {

constexpr const char* kRegular = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
constexpr const char* kOther = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Text in the faces the windows use, regular, bold and italic.
std::vector<std::uint32_t> DrawSample() {
    struct Face {
        const char* name;
        int height, weight;
        bool italic;
    };
    const Face faces[] = {{"MS Sans Serif", -11, FW_NORMAL, false}, {"MS Sans Serif", -11, FW_BOLD, false},
                          {"Tahoma", -12, FW_NORMAL, false},        {"Courier New", -13, FW_NORMAL, true}};
    Surface s(360, 100);
    SetBkMode(s.dc, TRANSPARENT);
    int y = 2;
    for (const Face& f : faces) {
        HFONT font = CreateFont(f.height, 0, 0, 0, f.weight, f.italic, 0, 0, 0, 0, 0, DEFAULT_QUALITY, 0, f.name);
        HGDIOBJ old = SelectObject(s.dc, font);
        const std::string text = "Lumacast: 0123 AWgjy &%";
        TextOut(s.dc, 2, y, text.c_str(), int(text.size()));
        SelectObject(s.dc, old);
        DeleteObject(font);
        y += 24;
    }
    std::vector<std::uint32_t> pixels(s.bits, s.bits + s.width * s.height);
    EXPECT_LT(std::count(pixels.begin(), pixels.end(), pixels.front()), std::ptrdiff_t(pixels.size())) << "nothing drawn";
    return pixels;
}

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The file's last line sealed again over what precedes it, as the writer seals it.
std::string Reseal(const std::string& text) {
    const std::size_t end = text.rfind("end\t");
    std::uint64_t h = 14695981039346656037ull;
    for (std::size_t i = 0; i < end; ++i) h = (h ^ static_cast<unsigned char>(text[i])) * 1099511628211ull;
    char seal[32];
    std::snprintf(seal, sizeof seal, "end\t%016" PRIx64 "\n", h);
    return text.substr(0, end) + seal;
}

// The line of the file that starts with prefix and mentions what.
std::string LineOf(const std::string& text, const std::string& prefix, const std::string& what) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(prefix, 0) == 0 && line.find(what) != std::string::npos) return line;
    return "";
}

class SavedFontMatchesTest : public ::testing::Test {
protected:
    void SetUp() override {
        file = store / "fontmatches";
        SetFontMatchFile(file);
        ForgetFontMatches();
    }
    void TearDown() override {
        SetFontMatchFile("");
        ForgetFontMatches();
    }
    // Draws as a new run would, from the saved file; counts fontconfig's matches meanwhile.
    std::vector<std::uint32_t> DrawAsNewRun(int* matched) {
        ForgetFontMatches();
        const int before = FontconfigMatchCount();
        std::vector<std::uint32_t> pixels = DrawSample();
        *matched = FontconfigMatchCount() - before;
        return pixels;
    }
    testsupport::TempDir store;
    std::string file;
};

TEST_F(SavedFontMatchesTest, TextFromSavedMatchesIsTheSameWithoutAskingFontconfig) {
    int matched = 0;
    const std::vector<std::uint32_t> fresh = DrawAsNewRun(&matched);
    EXPECT_GT(matched, 0);
    ASSERT_NE(Read(file), "");
    const std::vector<std::uint32_t> saved = DrawAsNewRun(&matched);
    EXPECT_EQ(matched, 0) << "the saved matches were not used";
    EXPECT_TRUE(saved == fresh);
}

TEST_F(SavedFontMatchesTest, AFileThatNoLongerHoldsIsPassedOverAndWrittenAnew) {
    int matched = 0;
    const std::vector<std::uint32_t> fresh = DrawAsNewRun(&matched);
    const std::string good = Read(file);
    const std::string regularLine = LineOf(good, "font\t", kRegular);
    const std::string boldMatch = LineOf(good, "match\tLiberation Sans|10\t", "");
    const std::string folderLine = LineOf(good, "conf\t", "/usr/share/fonts/truetype/liberation");
    ASSERT_NE(regularLine, "");
    ASSERT_NE(boldMatch, "");
    ASSERT_NE(folderLine, "");
    const std::string statOfRegular = regularLine.substr(5, regularLine.find('\t', 5) - 5);
    const std::string boldWeight = "\t" + std::to_string(200) + "\t";
    ASSERT_NE(boldMatch.find(boldWeight), std::string::npos) << boldMatch;

    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        // Another font now where the match's file was: the file's recorded time and size no
        // longer hold (trusted, the regular face would be drawn with the other font).
        {"a font file replaced", Reseal(Replace(good, kRegular, kOther))},
        // The matched file is gone (trusted, the text would fall to another face).
        {"a font file gone", Reseal(Replace(Replace(good, statOfRegular, "-"), kRegular, "/gone/Regular.ttf"))},
        // A font folder changed: fonts were added or removed there.
        {"a font folder changed", Reseal(Replace(good, folderLine, Replace(folderLine, ":", ":1")))},
        // One byte changed after the file was sealed (trusted, bold would be synthesised).
        {"a damaged byte", Replace(good, boldMatch, Replace(boldMatch, boldWeight, "\t20\t"))},
        {"cut short", good.substr(0, good.size() / 2)},
        {"garbage", std::string("\x00\xff\tmatch\t\n\n", 10) + std::string(300, 'x')},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write(file, c.text);
        EXPECT_TRUE(DrawAsNewRun(&matched) == fresh);
        EXPECT_GT(matched, 0) << "the file was trusted";
        // Written anew: the next run draws from it again.
        EXPECT_TRUE(DrawAsNewRun(&matched) == fresh);
        EXPECT_EQ(matched, 0);
    }
}

// A store that cannot be written (here a file stands where its folder would be) costs
// nothing but the saving.
TEST_F(SavedFontMatchesTest, AStoreThatCannotBeWrittenStillDraws) {
    int matched = 0;
    const std::vector<std::uint32_t> fresh = DrawAsNewRun(&matched);
    Write(store / "blocked", "a file, not a folder");
    SetFontMatchFile(store / "blocked/fontmatches");
    EXPECT_TRUE(DrawAsNewRun(&matched) == fresh);
    EXPECT_GT(matched, 0);
    EXPECT_TRUE(DrawAsNewRun(&matched) == fresh);
    EXPECT_GT(matched, 0);
}

}  // namespace
