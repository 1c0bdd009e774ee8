// Libraries the program loads at their first use: a missing library or function gives
// nothing to call and says why; the converter's functions, defined by the program, load
// their library only when first called and then answer as the library does.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "app/libraryloader.h"
#include "libs/morvconverter/morvconverter.h"
#include "libs/morvmessage/morvmessage.h"
#include "support/process.h"
#include "support/tempdir.h"

namespace {

bool Mapped(const std::string& library) {
    std::ifstream in("/proc/self/maps");
    std::string maps((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return maps.find(library) != std::string::npos;
}

TEST(LazyLibrary, AMissingLibraryOrFunctionGivesNothingAndSaysWhy) {
    LazyLibrary missing("libmorvnosuchlibrary.so");
    EXPECT_EQ(missing.Find<decltype(&getErrorInfo)>("getErrorInfo"), nullptr);
    EXPECT_FALSE(missing.Loaded());
    EXPECT_NE(missing.Error().find("libmorvnosuchlibrary.so could not be loaded"), std::string::npos)
        << missing.Error();

    LazyLibrary messages("libmorvmessage.so");
    EXPECT_TRUE(messages.Error().empty());
    EXPECT_EQ(messages.Find<decltype(&getErrorInfo)>("noSuchFunction"), nullptr);
    EXPECT_TRUE(messages.Loaded());
    EXPECT_EQ(messages.Error(), "libmorvmessage.so has no function noSuchFunction");
    auto text = messages.Find<decltype(&getErrorInfo)>("getErrorInfo");
    ASSERT_NE(text, nullptr);
    EXPECT_NE(std::string(text(prNoInput, 0, 0)), "");
}

TEST(ConverterLoader, TheConverterLoadsAtTheFirstCallAndAnswersAsItself) {
    ASSERT_FALSE(Mapped("libmorvconverter.so"));
    ASSERT_FALSE(Mapped("libavformat.so"));
    MediaInfo info{};
    std::string missing = testing::TempDir() + "no-such-clip.mp4";
    missing.copy(info.path, sizeof info.path - 1);
    EXPECT_EQ(getFileInfo(&info), crInputUnreadable);
    EXPECT_TRUE(Mapped("libmorvconverter.so"));
    EXPECT_EQ(getFileInfo(nullptr), crIncompleteJob);
    EXPECT_EQ(getConvertFailureText(nullptr, nullptr, 0), 0);
}

// Everything in the program folder finds its libraries beside itself and in the system's
// folders only. A copy of the folder elsewhere never looks in the folder it was built in,
// where anybody able to make that folder may have put a library by the name of one it
// needs (run at start, before any of the program's own code).
TEST(RunPath, TheProgramFolderLooksForLibrariesOnlyInItselfAndTheSystem) {
    const char* dir = std::getenv("LUMACAST_PROGRAM_DIR");
    ASSERT_NE(dir, nullptr);
    const std::filesystem::path built = std::filesystem::canonical(dir);
    testsupport::TempDir copy;
    int binaries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(built)) {
        char magic[4] = {};
        if (!entry.is_regular_file() || !std::ifstream(entry.path(), std::ios::binary).read(magic, 4) ||
            std::string(magic, 4) != "\x7f" "ELF")
            continue;
        ++binaries;
        std::filesystem::copy_file(entry.path(), copy.path() / entry.path().filename());
        // Each run path (RUNPATH or RPATH) names the binary's own folder and nothing else.
        const std::string dynamic = testsupport::Capture("readelf -d " + testsupport::ShellQuote(entry.path().string()));
        for (std::size_t at = dynamic.find("path: ["); at != std::string::npos; at = dynamic.find("path: [", at + 1)) {
            const std::size_t begin = at + 7;
            EXPECT_EQ(dynamic.substr(begin, dynamic.find(']', begin) - begin), "$ORIGIN") << entry.path();
        }
    }
    ASSERT_GE(binaries, 2);

    // The copy, started where it cannot open a display, loads what it needs and says so;
    // the dynamic linker's trace of every file it tried names none in the build folder.
    const std::filesystem::path trace = copy.path() / "trace";
    int status = -1;
    const std::string said = testsupport::Capture(
        "env -u DISPLAY -u LUMACAST_HEADLESS LD_DEBUG=libs LD_DEBUG_OUTPUT=" + testsupport::ShellQuote(trace.string()) + " " +
            testsupport::ShellQuote((copy.path() / "lumacast").string()) + " 2>&1",
        &status);
    EXPECT_EQ(status, 1) << said;
    EXPECT_NE(said.find("no X display"), std::string::npos) << said;
    std::string tried;
    for (const auto& entry : std::filesystem::directory_iterator(copy.path()))
        if (entry.path().filename().string().rfind("trace", 0) == 0) {
            std::ifstream in(entry.path());
            tried.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    EXPECT_NE(tried.find("trying file=" + std::filesystem::canonical(copy.path()).string()), std::string::npos)
        << "the trace is read";
    const std::size_t outside = tried.find(built.string() + "/");
    EXPECT_EQ(outside, std::string::npos) << tried.substr(tried.rfind('\n', outside) + 1, 200);
}

}  // namespace
