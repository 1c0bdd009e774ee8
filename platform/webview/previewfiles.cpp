#include "platform/webview/previewfiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace platform {

namespace fs = std::filesystem;

namespace {

TPreviewFiles::Answer WithStatus(int status) {
    TPreviewFiles::Answer a;
    a.status = status;
    return a;
}

// Percent-decoding; false on a malformed escape or a NUL.
bool PercentDecode(const std::string& in, std::string& out) {
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (c == '%') {
            if (i + 2 >= in.size() || !std::isxdigit(static_cast<unsigned char>(in[i + 1])) ||
                !std::isxdigit(static_cast<unsigned char>(in[i + 2])))
                return false;
            c = static_cast<char>(std::stoi(in.substr(i + 1, 2), nullptr, 16));
            i += 2;
        }
        if (c == '\0') return false;
        out += c;
    }
    return true;
}

}  // namespace

const char* TPreviewFiles::Reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 500: return "Internal Server Error";
        default: return "Error";
    }
}

std::string TPreviewFiles::ContentTypeOf(const std::string& path) {
    std::string ext = fs::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    static const std::pair<const char*, const char*> types[] = {
        {".html", "text/html; charset=utf-8"}, {".htm", "text/html; charset=utf-8"},
        {".js", "text/javascript"},            {".mjs", "text/javascript"},
        {".wasm", "application/wasm"},         {".json", "application/json"},
        {".map", "application/json"},          {".css", "text/css"},
        {".swf", "application/x-shockwave-flash"}, {".flv", "video/x-flv"},
        {".jpg", "image/jpeg"},                {".jpeg", "image/jpeg"},
        {".png", "image/png"},                 {".gif", "image/gif"},
        {".xml", "text/xml"},                  {".txt", "text/plain; charset=utf-8"},
        {".mp3", "audio/mpeg"},
    };
    for (auto& [e, type] : types)
        if (ext == e) return type;
    return "application/octet-stream";
}

TPreviewFiles::Answer TPreviewFiles::Resolve(const std::string& method, const std::string& target) const {
    Answer a;
    if (method != "GET") {
        a.status = 405;
        return a;
    }
    std::string path;
    if (target.empty() || target[0] != '/' || !PercentDecode(target.substr(0, target.find_first_of("?#")), path)) {
        a.status = 400;
        return a;
    }
    // Only the two folders, and no step up anywhere (links are not followed below them).
    if (path.rfind("/temp/", 0) != 0 && path.rfind("/ruffle/", 0) != 0) {
        a.status = 403;
        return a;
    }
    for (const fs::path& part : fs::path(path))
        if (part == "..") {
            a.status = 403;
            return a;
        }
    a.status = 200;
    a.file = path.substr(1);
    a.contentType = ContentTypeOf(a.file);
    return a;
}

int TPreviewFiles::Open(const std::string& file, int& status) const {
    // The root and its temp/ or ruffle/ are the program's own and opened as named; below
    // them each step is opened from the last and none may be a link, so that a folder
    // swapped for a link between two requests (or during one) leads nowhere else.
    std::vector<std::string> parts;
    for (const fs::path& part : fs::path(file))
        if (!part.empty()) parts.push_back(part.string());
    status = 404;
    int at = open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (std::size_t i = 0; at >= 0 && i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        int flags = O_CLOEXEC | (i == 0 ? 0 : O_NOFOLLOW) | (last ? O_RDONLY | O_NONBLOCK | O_NOCTTY : O_PATH | O_DIRECTORY);
        int next = openat(at, parts[i].c_str(), flags);
        if (next < 0) {
            // A link met on the way is refused as such (a missing step or a file used as a
            // folder is simply not found).
            struct stat info {};
            if (i > 0 && fstatat(at, parts[i].c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))
                status = 403;
        }
        close(at);
        at = next;
    }
    struct stat info {};
    if (at >= 0 && (parts.size() < 2 || fstat(at, &info) != 0 || !S_ISREG(info.st_mode))) {
        close(at);
        return -1;
    }
    if (at >= 0 && info.st_size > kMaxFileBytes) {
        close(at);
        status = 403;
        return -1;
    }
    return at;
}

TPreviewFiles::Answer TPreviewFiles::Read(const std::string& method, const std::string& uri) const {
    const std::string origin = kPreviewOrigin;
    Answer a;
    if (uri.compare(0, origin.size(), origin) != 0) {
        a.status = 403;
        return a;
    }
    std::string target = uri.substr(origin.size() - 1);
    a = Resolve(method, target.substr(0, target.find('#')));
    if (a.status != 200) return a;
    int status = 404;
    int fd = Open(a.file, status);
    if (fd < 0) return WithStatus(status);
    // Read whole, up to the bound: a file that grows past it meanwhile is refused too.
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || a.body.size() + std::size_t(n) > std::size_t(kMaxFileBytes)) {
            close(fd);
            return WithStatus(n < 0 ? 404 : 403);
        }
        if (n == 0) break;
        a.body.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return a;
}

}  // namespace platform
