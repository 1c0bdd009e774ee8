#pragma once
// Test inputs made by a command (ffmpeg from its own sources, mostly), made once a build:
// the same command makes the same file, and test programs ask for the same clips again
// and again (a two-second clip two dozen times a run). The build keeps each file made in
// its fixtures folder (which the ThreadSanitizer build starts from) and copies it for the
// next test that asks; a copy, as a test may damage its input.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/process.h"

namespace testsupport {

struct Made {
    int status = -1;     // the command's exit status; 0 when the file came from the store
    std::string output;  // what the command wrote to standard output (its stderr too, with 2>&1)
};

// Makes `file` by `command`, in which "{}" stands for the (quoted) file to write. Without a
// build folder (LUMACAST_BUILD_DIR) the command simply runs.
inline Made MakeOnce(const std::string& command, const std::filesystem::path& file) {
    namespace fs = std::filesystem;
    if (command.find("{}") == std::string::npos) return Made{-1, "no {} in the command: " + command};
    const auto run = [&](const fs::path& to) {
        std::string expanded = command;
        expanded.replace(expanded.find("{}"), 2, ShellQuote(to.string()));
        Made made;
        made.output = Capture(expanded, &made.status);
        return made;
    };
    const char* build = std::getenv("LUMACAST_BUILD_DIR");
    std::error_code ec;
    const fs::path store = build && *build ? fs::path(build) / "fixtures" / "made" : fs::path();
    if (store.empty() || (fs::create_directories(store, ec), ec)) return run(file);
    std::uint64_t hash = 1469598103934665603ull;  // FNV-1a of the command
    for (unsigned char c : command) hash = (hash ^ c) * 1099511628211ull;
    char name[17];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
    // The extension stays last: ffmpeg picks the container by it.
    const fs::path kept = store / (std::string(name) + file.extension().string());
    Made made{0, ""};
    if (!fs::exists(kept)) {
        // Made under a name of its own and moved in whole: a test beside this one that asks
        // for the same file never copies half of it.
        const fs::path part = store / (std::string(name) + "-" + std::to_string(::getpid()) + file.extension().string());
        made = run(part);
        if (made.status != 0 || !fs::exists(part)) {
            fs::remove(part, ec);
            return made;
        }
        fs::rename(part, kept, ec);
        if (ec) return run(file);
    }
    fs::copy_file(kept, file, fs::copy_options::overwrite_existing, ec);
    if (ec) return run(file);
    return made;
}

}  // namespace testsupport
