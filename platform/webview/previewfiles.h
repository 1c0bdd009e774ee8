#pragma once
// What the web view's pages may load, and how it is answered. The browser's player refuses
// pages opened from files, so the preview page, the player and the movie are given to the
// view under an address scheme of the helper's own (kPreviewOrigin), which the helper
// answers itself from one root folder: plain files of its temp/ and ruffle/, GET only,
// never cached, nothing that leads elsewhere (.., encoded dots, links) and no file past a
// size bound. No socket is involved, so no other local user and no web page can ask for
// anything.
#include <string>

namespace platform {

// The scheme the helper registers with the browser engine, and the one origin below it.
constexpr const char* kPreviewScheme = "lumacast";
constexpr const char* kPreviewOrigin = "lumacast://preview/";

class TPreviewFiles {
public:
    // root: the folder whose temp/ and ruffle/ are given.
    explicit TPreviewFiles(std::string root) : root_(std::move(root)) {}

    // The most a file given may hold: the player's WebAssembly and the preview's movies
    // are a small part of it; a larger file is refused (403), never read into memory.
    static constexpr long long kMaxFileBytes = 256LL << 20;

    // What a request asks for, and the answer's status, type and file: status 200 with the
    // file's path below the root ("temp/a.swf"), or an error status (400, 403, 404, 405;
    // 500 is the helper's, for a request it could not answer).
    struct Answer {
        int status = 404;
        std::string contentType;
        std::string file;
        std::string body;  // filled by Read
    };
    // target: the path and query of the address below the origin ("/temp/a.swf?x"). Checks
    // the address only: whether the file is there and may be given is for Read to find.
    Answer Resolve(const std::string& method, const std::string& target) const;
    // The whole request: uri is the full address (anything not below kPreviewOrigin is
    // refused with 403); a 200 answer carries the file's bytes, read in one go from one
    // open file, so that a file renamed over meanwhile is given whole, old or new.
    Answer Read(const std::string& method, const std::string& uri) const;
    static std::string ContentTypeOf(const std::string& path);
    static const char* Reason(int status);

private:
    // The regular file at a path Resolve accepted, opened without following a link below
    // temp/ or ruffle/; -1 with the status to answer (403 or 404) otherwise.
    int Open(const std::string& file, int& status) const;

    std::string root_;
};

}  // namespace platform
