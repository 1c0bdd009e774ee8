// The store of clips made once a build: the command runs once for every test that asks,
// a failure is not kept, and each test gets a copy of its own.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "support/made_once.h"
#include "support/tempdir.h"

namespace {

std::string Read(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class MadeOnceTest : public testing::Test {
protected:
    void SetUp() override {
        const char* saved = std::getenv("LUMACAST_BUILD_DIR");
        saved_ = saved ? saved : "";
        ::setenv("LUMACAST_BUILD_DIR", (dir_.path() / "build").c_str(), 1);
    }
    void TearDown() override {
        if (saved_.empty()) ::unsetenv("LUMACAST_BUILD_DIR");
        else ::setenv("LUMACAST_BUILD_DIR", saved_.c_str(), 1);
    }
    // A command that counts its runs in `runs` and writes `text` to the file.
    std::string Command(const std::string& text) const {
        return "printf x >> " + testsupport::ShellQuote((dir_.path() / "runs").string()) + " && printf " + text + " > {}";
    }
    testsupport::TempDir dir_;
    std::string saved_;
};

TEST_F(MadeOnceTest, RunsOnceAndGivesEachCallerACopyOfItsOwn) {
    const auto a = dir_.path() / "a.mp4", b = dir_.path() / "b.mp4", c = dir_.path() / "c.mp4";
    EXPECT_EQ(testsupport::MakeOnce(Command("clip"), a).status, 0);
    EXPECT_EQ(testsupport::MakeOnce(Command("clip"), b).status, 0);
    EXPECT_EQ(Read(dir_.path() / "runs"), "x");
    EXPECT_EQ(Read(a), "clip");
    EXPECT_EQ(Read(b), "clip");
    // A test that damages its input leaves the next one's whole.
    std::ofstream(a) << "damaged";
    EXPECT_EQ(testsupport::MakeOnce(Command("clip"), c).status, 0);
    EXPECT_EQ(Read(c), "clip");
    // Another command is another file.
    EXPECT_EQ(testsupport::MakeOnce(Command("other"), c).status, 0);
    EXPECT_EQ(Read(c), "other");
    EXPECT_EQ(Read(dir_.path() / "runs"), "xx");
}

TEST_F(MadeOnceTest, AFailureIsToldAndNotKept) {
    const auto a = dir_.path() / "a.mp4";
    const std::string failing = "printf x >> " + testsupport::ShellQuote((dir_.path() / "runs").string()) +
                                " && echo cannot make it && false {}";
    for (int i = 0; i < 2; ++i) {
        const testsupport::Made made = testsupport::MakeOnce(failing + " 2>&1", a);
        EXPECT_NE(made.status, 0);
        EXPECT_EQ(made.output, "cannot make it\n");
        EXPECT_FALSE(std::filesystem::exists(a));
    }
    EXPECT_EQ(Read(dir_.path() / "runs"), "xx");
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path() / "build" / "fixtures" / "made"));
    const testsupport::Made made = testsupport::MakeOnce("printf clip > out.mp4", a);
    EXPECT_EQ(made.status, -1);
    EXPECT_NE(made.output.find("no {}"), std::string::npos);
}

}  // namespace
