#pragma once
// Which files of a disc libdvdread may be let open. It opens a folder's information files
// and video objects by name, and an open of a named pipe waits for a writer that may never
// come, on whatever thread asked (a device may block or never end as well): of a folder
// only regular files are read. An image or a drive it reads whole, by itself. The video
// objects of a folder are read through descriptors of our own (DiscFilePath); the
// information files only libdvdread can parse, and it opens them by name.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace morvdvd {

// Whether what libdvdread is given as the disc may be opened: a folder, an image (a
// regular file) or a drive (a block device).
inline bool DiscRootAllowed(const std::string& root) {
    struct stat st {};
    return !root.empty() && stat(root.c_str(), &st) == 0 &&
           (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode) || S_ISBLK(st.st_mode));
}

// Whether libdvdread may open the disc file `name` ("VIDEO_TS.IFO", "VTS_01_1.VOB", ...)
// of the disc at `root`. For a folder, every entry of that name in any letter case where
// libdvdread looks for it (the folder with a trailing VIDEO_TS taken off, and its VIDEO_TS
// and video_ts folders) must be a regular file; a missing file is libdvdread's to report.
// The folders of a disc folder where libdvdread looks for its files, in its order: the
// folder with a trailing VIDEO_TS taken off, then its VIDEO_TS and video_ts folders.
inline std::vector<std::string> DiscFolders(const std::string& root) {
    char resolved[PATH_MAX];
    std::string base = realpath(root.c_str(), resolved) ? resolved : root;
    if (base.size() > 9 && strcasecmp(base.c_str() + base.size() - 9, "/video_ts") == 0) base.resize(base.size() - 9);
    return {base, base + "/VIDEO_TS", base + "/video_ts"};
}

// The path of the disc file `name` of the disc folder `root` as libdvdread would take it
// (the first entry of that name in any letter case, in the first folder that has one);
// empty when there is none.
inline std::string DiscFilePath(const std::string& root, const std::string& name) {
    for (const std::string& dir : DiscFolders(root)) {
        DIR* d = opendir(dir.c_str());
        if (!d) continue;
        std::string found;
        while (const dirent* e = readdir(d)) {
            if (strcasecmp(e->d_name, name.c_str()) == 0) {
                found = dir + "/" + e->d_name;
                break;
            }
        }
        closedir(d);
        if (!found.empty()) return found;
    }
    return {};
}

inline bool DiscFileAllowed(const std::string& root, const char* name) {
    struct stat st {};
    if (stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return true;
    for (const std::string& dir : DiscFolders(root)) {
        DIR* d = opendir(dir.c_str());
        if (!d) continue;
        bool allowed = true;
        while (const dirent* e = readdir(d)) {
            if (strcasecmp(e->d_name, name) != 0) continue;
            struct stat file {};
            if (stat((dir + "/" + e->d_name).c_str(), &file) == 0 && !S_ISREG(file.st_mode)) allowed = false;
        }
        closedir(d);
        if (!allowed) return false;
    }
    return true;
}

}  // namespace morvdvd
