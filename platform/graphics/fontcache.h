// Font matches kept between runs, so that a start can draw its text without starting
// fontconfig (whose start, reading every configuration file and font cache, was about half
// of the program's work before its first picture).
#pragma once

#include <map>
#include <string>

namespace platform {

// What a face name and style resolve to: everything the drawing takes from fontconfig.
struct FontMatch {
    std::string file;
    int index = 0;
    int weight = 0;  // fontconfig's weight and slant of the face found: whether bold and
    int slant = 0;   // italic must be synthesised
};

// The matches saved in one file. An entry is trusted only while the file is whole (its
// check sum holds) and every file and folder the match depended on (the font files, the font
// folders and configuration files fontconfig read, the user's configuration places, the
// environment that chooses them) is as recorded; otherwise the whole file is ignored and
// rewritten after the next real match.
class SavedFontMatches {
public:
    // path empty: nothing is read or written.
    void SetFile(std::string path);
    const std::string& File() const { return path_; }
    // The saved match for key, when the file holds one that can be trusted.
    bool Find(const std::string& key, FontMatch& match);
    // Adds a match fontconfig has just made (its configuration is started) and rewrites the
    // file through a temporary one; a folder that cannot be written is passed over.
    void Add(const std::string& key, const FontMatch& match);
    // Reads the file again at the next Find.
    void Forget();

private:
    void Load();
    std::string path_;
    bool loaded_ = false;
    std::string stamps_;                      // the dependencies' lines as read, when valid
    std::map<std::string, FontMatch> saved_;  // key -> match, as read or added
};

// The text layer's saved matches, kept in the file a program names (RegistryStoreDir() +
// "/fontmatches" for lumacast); without a file every match goes to fontconfig.
void SetFontMatchFile(const std::string& path);
// How many matches fontconfig has made in this process (tests: whether the saved ones served).
int FontconfigMatchCount();
// Forgets every match and opened face of this process, so that the fonts made next are
// matched again, from the saved file first (tests).
void ForgetFontMatches();

}  // namespace platform
