#pragma once
// The converter's exports, from the library a bench is linked with or from another build's
// copy of it (the code before a change), so that a bench measures both side by side on the
// same machine. LUMACAST_BEFORE_LIBRARY names the other copies, separated by ':'
// (scripts/bench-before-after builds them from commits).
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

#include "libs/morvconverter/morvconverter.h"

namespace before_library {

struct Converter {
    decltype(&createGroupMediaUIOptionForDVD) createGroup = createGroupMediaUIOptionForDVD;
    decltype(&createMediaUIOptionForDVD) createInput = createMediaUIOptionForDVD;
    decltype(&createGroupMediaUIOption) createFileGroup = createGroupMediaUIOption;
    decltype(&createMediaUIOption) createFileInput = createMediaUIOption;
    decltype(&converteToMedia) convert = converteToMedia;
    decltype(&freeGroupMediaUIOption) freeGroup = freeGroupMediaUIOption;
};

// The other libraries named in LUMACAST_BEFORE_LIBRARY, in their order.
inline const std::vector<std::string>& Paths() {
    static const std::vector<std::string> paths = [] {
        std::vector<std::string> list;
        const char* named = std::getenv("LUMACAST_BEFORE_LIBRARY");
        for (std::string rest = named ? named : ""; !rest.empty();) {
            const std::size_t colon = rest.find(':');
            if (colon) list.push_back(rest.substr(0, colon));
            rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
        }
        return list;
    }();
    return paths;
}

// A short name for library `index` of Paths(): the folder scripts/bench-before-after builds
// it in ("before-<commit>"), else "before<index>".
inline std::string Label(std::size_t index) {
    for (std::filesystem::path p = Paths()[index]; p.has_parent_path() && p != p.parent_path(); p = p.parent_path())
        if (p.filename().string().rfind("before-", 0) == 0) return p.filename().string().substr(7, 7);
    return "before" + std::to_string(index);
}

// Only in a child: the library stays loaded until the child ends. Its own symbols come
// first (RTLD_DEEPBIND), so that its code does not call into the linked library's.
inline bool Load(const std::string& path, Converter& c) {
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
    if (!lib) return std::fprintf(stderr, "%s\n", dlerror()), false;
    auto get = [lib](auto& f, const char* name) {
        f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(dlsym(lib, name));
        return f != nullptr;
    };
    return get(c.createGroup, "createGroupMediaUIOptionForDVD") && get(c.createInput, "createMediaUIOptionForDVD") &&
           get(c.createFileGroup, "createGroupMediaUIOption") && get(c.createFileInput, "createMediaUIOption") &&
           get(c.convert, "converteToMedia") && get(c.freeGroup, "freeGroupMediaUIOption");
}

}  // namespace before_library
