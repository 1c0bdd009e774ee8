// Font matches saved between runs, trusted only while nothing they came from has changed.
#include "platform/graphics/fontcache.h"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string_view>
#include <vector>

#include "platform/core/files.h"

namespace platform {

namespace {

constexpr std::string_view kMatchesHeader = "lumacast font matches 1\n";
constexpr std::uintmax_t kMaxFileSize = 1 << 20;

std::uint64_t Fnv1a(std::string_view s) {
    std::uint64_t h = 14695981039346656037ull;
    for (char c : s) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

std::string Hex(std::uint64_t v) {
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, v);
    return text;
}

bool Storable(std::string_view s) { return s.find_first_of("\t\n") == std::string_view::npos; }

// What a path is now: its inode, size and modification time, or "-" when it is not there.
std::string StatStamp(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "-";
    char text[96];
    std::snprintf(text, sizeof text, "%ju:%jd:%jd.%09ld", std::uintmax_t(st.st_ino), std::intmax_t(st.st_size),
                  std::intmax_t(st.st_mtim.tv_sec), long(st.st_mtim.tv_nsec));
    return text;
}

std::string StampLine(std::string_view tag, const std::string& path) {
    return std::string(tag) + "\t" + StatStamp(path) + "\t" + path + "\n";
}

// The environment that tells fontconfig which configuration and fonts to read.
std::string EnvironmentLine() {
    std::string all;
    for (const char* name :
         {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
        const char* value = std::getenv(name);
        all += std::string(name) + (value ? "=" + std::string(value) : std::string(" unset")) + '\0';
    }
    return "env\t" + Hex(Fnv1a(all)) + "\n";
}

std::string HomePlace(const char* xdg, const char* fallback) {
    if (const char* dir = std::getenv(xdg); dir && *dir == '/') return dir;
    const char* home = std::getenv("HOME");
    return home && *home == '/' ? std::string(home) + fallback : std::string();
}

// Every place a match of the running fontconfig depended on, besides the font files: the
// configuration files it read and their folders, the font folders it lists, and the places a
// user's own configuration and fonts would appear (recorded as missing while they are). Empty
// when a path cannot be written down.
std::string ConfigurationStamps() {
    std::set<std::string> places;
    auto add = [&places](FcStrList* list, bool withFolders) {
        if (!list) return;
        while (FcChar8* name = FcStrListNext(list)) {
            const std::string path = reinterpret_cast<const char*>(name);
            places.insert(path);
            // A file the configuration includes only when it exists (a local one beside the
            // main file) shows in its folder's time when it appears.
            if (withFolders) places.insert(ExtractFileDir(path));
        }
        FcStrListDone(list);
    };
    add(FcConfigGetConfigFiles(nullptr), true);
    add(FcConfigGetFontDirs(nullptr), false);
    const std::string config = HomePlace("XDG_CONFIG_HOME", "/.config");
    const std::string data = HomePlace("XDG_DATA_HOME", "/.local/share");
    const char* home = std::getenv("HOME");
    for (const std::string& place :
         {config + "/fontconfig", config + "/fontconfig/fonts.conf", config + "/fontconfig/conf.d", data + "/fonts",
          std::string(home ? home : "") + "/.fonts", std::string(home ? home : "") + "/.fonts.conf",
          std::string(home ? home : "") + "/.fonts.conf.d"})
        if (place.front() == '/') places.insert(place);
    std::string lines = EnvironmentLine();
    for (const std::string& place : places) {
        if (!Storable(place)) return "";
        lines += StampLine("conf", place);
    }
    return lines;
}

bool ParseNumber(std::string_view s, int& out) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size() && !s.empty();
}

std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> out;
    for (;;) {
        std::size_t tab = line.find('\t');
        out.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) return out;
        line.remove_prefix(tab + 1);
    }
}

bool WriteReplacing(const std::string& path, const std::string& text) {
    static std::atomic<unsigned> counter{0};
    ForceDirectories(ExtractFileDir(path));
    const std::string temp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = true;
    for (std::size_t done = 0; ok && done < text.size();) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += std::size_t(n);
    }
    if (::close(fd) != 0) ok = false;
    if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

}  // namespace

void SavedFontMatches::SetFile(std::string path) {
    path_ = std::move(path);
    Forget();
}

void SavedFontMatches::Forget() {
    loaded_ = false;
    stamps_.clear();
    saved_.clear();
}

// Reads the file whole or not at all: any line out of form, a check sum that does not hold,
// or a dependency that is not as recorded leaves nothing saved.
void SavedFontMatches::Load() {
    loaded_ = true;
    if (path_.empty()) return;
    std::vector<std::uint8_t> bytes;
    if (!ReadRegularFile(path_, bytes, kMaxFileSize)) return;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (text.substr(0, kMatchesHeader.size()) != kMatchesHeader || text.empty() || text.back() != '\n') return;
    const std::size_t endLine = text.rfind('\n', text.size() - 2) + 1;
    if (text.substr(endLine) != "end\t" + Hex(Fnv1a(text.substr(0, endLine))) + "\n") return;

    std::string stamps;
    std::set<std::string> fonts;
    std::map<std::string, FontMatch> saved;
    std::string_view body = text.substr(kMatchesHeader.size(), endLine - kMatchesHeader.size());
    while (!body.empty()) {
        std::size_t nl = body.find('\n');
        const std::string_view line = body.substr(0, nl);
        body.remove_prefix(nl + 1);
        const std::vector<std::string_view> f = Fields(line);
        if (f[0] == "env" && f.size() == 2) {
            if (std::string(line) + "\n" != EnvironmentLine()) return;
            stamps += std::string(line) + "\n";
        } else if ((f[0] == "conf" || f[0] == "font") && f.size() == 3 && !f[2].empty()) {
            const std::string path(f[2]);
            if (StampLine(f[0], path) != std::string(line) + "\n") return;
            if (f[0] == "font") {
                if (f[1] == "-") return;
                fonts.insert(path);
            } else {
                stamps += std::string(line) + "\n";
            }
        } else if (f[0] == "match" && f.size() == 6) {
            FontMatch m;
            if (!ParseNumber(f[2], m.index) || !ParseNumber(f[3], m.weight) || !ParseNumber(f[4], m.slant) || f[5].empty())
                return;
            m.file = std::string(f[5]);
            if (!saved.emplace(std::string(f[1]), m).second) return;
        } else {
            return;
        }
    }
    for (const auto& [key, m] : saved)
        if (!fonts.count(m.file)) return;  // a match whose file is not watched is not trusted
    if (stamps.rfind("env\t", 0) != 0) return;
    stamps_ = std::move(stamps);
    saved_ = std::move(saved);
}

bool SavedFontMatches::Find(const std::string& key, FontMatch& match) {
    if (!loaded_) Load();
    auto it = saved_.find(key);
    if (it == saved_.end()) return false;
    match = it->second;
    return true;
}

void SavedFontMatches::Add(const std::string& key, const FontMatch& match) {
    if (path_.empty()) return;
    if (!loaded_) Load();
    const std::string stamps = ConfigurationStamps();
    if (stamps.empty() || !Storable(key) || !Storable(match.file) || match.file.empty()) return;
    // Matches read under another configuration than the one now running are not kept.
    if (stamps != stamps_) saved_.clear();
    stamps_ = stamps;
    saved_[key] = match;

    std::string text(kMatchesHeader);
    text += stamps_;
    std::set<std::string> fonts;
    for (const auto& [k, m] : saved_) fonts.insert(m.file);
    for (const std::string& file : fonts) text += StampLine("font", file);
    for (const auto& [k, m] : saved_)
        text += "match\t" + k + "\t" + std::to_string(m.index) + "\t" + std::to_string(m.weight) + "\t" +
                std::to_string(m.slant) + "\t" + m.file + "\n";
    text += "end\t" + Hex(Fnv1a(text)) + "\n";
    WriteReplacing(path_, text);
}

}  // namespace platform
