// What the web view's helper gives its pages under its own address scheme: which files,
// with which type, to which requests.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/webview/previewfiles.h"
#include "support/tempdir.h"

namespace {

using platform::TPreviewFiles;

// Fixture whose members start in declaration order: dir must come before files, so the root handed
// to TPreviewFiles already exists.
class PreviewFiles : public testing::Test {
protected:
    // Lays out a tree where only temp/ and ruffle/ are meant to be served; secret.txt and Images/
    // sit beside them under the same root as files that must stay out of reach.
    void SetUp() override {
        dir.Write("temp/movie.swf", "FWS-movie");
        dir.Write("temp/page name.html", "<p>page</p>");
        dir.Write("ruffle/core.wasm", std::string("\0asm", 4));
        dir.Write("ruffle/ruffle.js", "// player");
        dir.Write("secret.txt", "not for the browser");
        dir.Write("Images/logo.jpg", "jpeg");
        // A link inside temp/ that points at a file outside it; the table expects it refused.
        std::filesystem::create_symlink(dir.path() / "secret.txt", dir.path() / "temp/link.txt");
        std::filesystem::create_directories(dir.path() / "temp/folder");
        dir.Write("temp/real/inner.txt", "inside");
        // This directory link points at temp/real, a folder inside temp/, yet the table expects
        // 403 through it while the same file by its real path gives 200.
        std::filesystem::create_directory_symlink(dir.path() / "temp/real", dir.path() / "temp/alias");
    }
    testsupport::TempDir dir;
    // Built from the root as a string, so every case resolves against the TempDir tree.
    TPreviewFiles files{dir.str()};
};

// Each case states what one request must yield: a status, a body and, for a 200, the content type.
TEST_F(PreviewFiles, GivesOnlyFilesOfTempAndRuffleToGetBelowTheOrigin) {
    const std::string o = platform::kPreviewOrigin;
    struct Case {
        std::string method;
        std::string uri;
        int status;
        std::string type;
        std::string body;
    } cases[] = {
        {"GET", o + "temp/movie.swf", 200, "application/x-shockwave-flash", "FWS-movie"},
        {"GET", o + "temp/movie.swf?v=3", 200, "application/x-shockwave-flash", "FWS-movie"},
        {"GET", o + "temp/movie.swf#frame", 200, "application/x-shockwave-flash", "FWS-movie"},
        {"GET", o + "temp/page%20name.html", 200, "text/html; charset=utf-8", "<p>page</p>"},
        {"GET", o + "ruffle/core.wasm", 200, "application/wasm", std::string("\0asm", 4)},
        {"GET", o + "ruffle/ruffle.js", 200, "text/javascript", "// player"},
        {"POST", o + "temp/movie.swf", 405, "", ""},
        {"HEAD", o + "temp/movie.swf", 405, "", ""},
        {"PUT", o + "temp/new.swf", 405, "", ""},
        {"GET", o + "secret.txt", 403, "", ""},
        {"GET", o + "Images/logo.jpg", 403, "", ""},
        {"GET", o, 403, "", ""},
        {"GET", o + "temp/../secret.txt", 403, "", ""},
        {"GET", o + "temp/%2e%2e/secret.txt", 403, "", ""},
        {"GET", o + "ruffle/..%2fsecret.txt", 403, "", ""},
        {"GET", o + "temp/link.txt", 403, "", ""},
        {"GET", o + "temp/real/inner.txt", 200, "text/plain; charset=utf-8", "inside"},
        {"GET", o + "temp/alias/inner.txt", 403, "", ""},
        {"GET", o + "/temp/movie.swf", 403, "", ""},
        {"GET", o + "temp/missing.swf", 404, "", ""},
        {"GET", o + "temp/folder", 404, "", ""},
        {"GET", o + "temp/%zz", 400, "", ""},
        {"GET", o + "temp/a%00.swf", 400, "", ""},
        // Another origin of the scheme, or another scheme: nothing.
        {"GET", "lumacast://other/temp/movie.swf", 403, "", ""},
        {"GET", "lumacast://preview.example/temp/movie.swf", 403, "", ""},
        {"GET", "http://127.0.0.1/temp/movie.swf", 403, "", ""},
        {"GET", "file://" + dir.str() + "/temp/movie.swf", 403, "", ""},
        {"GET", "", 403, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method + " " + c.uri);
        // Read is given the method and the full URI, origin included, so the method, the origin
        // and the path all decide the answer.
        TPreviewFiles::Answer a = files.Read(c.method, c.uri);
        EXPECT_EQ(a.status, c.status);
        EXPECT_EQ(a.body, c.body);
        // Refusals carry an empty type in the table, so the type is compared only on success.
        if (c.status == 200) {
            EXPECT_EQ(a.contentType, c.type);
        }
    }
}

// A folder of temp/ swapped back and forth with a link to a folder outside while the pages
// ask for a file in it: every answer is the inside file or a refusal, never the outside
// file's bytes.
TEST_F(PreviewFiles, AFolderSwappedForALinkDuringRequestsNeverLeadsOutside) {
    dir.Write("outside/inner.txt", "OUTSIDE");
    dir.Write("temp/swapped/inner.txt", "inside");
    const std::string swapped = dir / "temp/swapped", spare = dir / "temp/spare";
    // spare starts as a link to outside/; swapping it with swapped makes temp/swapped alternate
    // between the real folder and that link.
    std::filesystem::create_directory_symlink(dir.path() / "outside", spare);
    std::atomic<bool> stop{false};
    std::atomic<long> swaps{0};
    // RENAME_EXCHANGE swaps the two names atomically, so at any instant temp/swapped is either the
    // folder or the link, never missing.
    std::thread swapper([&] {
        while (!stop)
            if (renameat2(AT_FDCWD, swapped.c_str(), AT_FDCWD, spare.c_str(), RENAME_EXCHANGE) == 0) ++swaps;
    });
    int inside = 0, refused = 0, outside = 0;
    // Until both answers have come many times (the swaps keep racing the requests).
    for (int i = 0; i < 200000 && (inside < 200 || refused < 200); ++i) {
        TPreviewFiles::Answer a = files.Read("GET", std::string(platform::kPreviewOrigin) + "temp/swapped/inner.txt");
        // The body is checked before the status, so outside bytes count as a leak whatever status
        // came with them.
        if (a.body == "OUTSIDE") ++outside;
        else if (a.status == 200 && a.body == "inside") ++inside;
        else ++refused;
    }
    // The thread is stopped and joined before the checks, since it holds references to these
    // locals.
    stop = true;
    swapper.join();
    EXPECT_EQ(outside, 0) << inside << " inside, " << refused << " refused, " << swaps << " swaps";
    // Seeing both answers shows the swaps really interleaved with the requests rather than the
    // loop seeing only one state.
    EXPECT_GT(inside, 0);
    EXPECT_GT(refused, 0);
}

// A file past the bound (sparse: a terabyte takes no room) is refused, not read into memory.
TEST_F(PreviewFiles, AFilePastTheBoundIsRefusedUnread) {
    // One byte past the bound and 2^40 bytes; both must be refused.
    for (long long size : {TPreviewFiles::kMaxFileBytes + 1, 1LL << 40}) {
        SCOPED_TRACE(size);
        const std::string huge = dir / "temp/huge.flv";
        // Write creates an empty file and returns its path, and truncate extends it without
        // writing data, so the file takes almost no disk space.
        ASSERT_EQ(truncate(dir.Write("temp/huge.flv", "").c_str(), size), 0);
        TPreviewFiles::Answer a = files.Read("GET", std::string(platform::kPreviewOrigin) + "temp/huge.flv");
        EXPECT_EQ(a.status, 403);
        EXPECT_EQ(a.body, "");
    }
}

}  // namespace
