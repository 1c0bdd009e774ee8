#include "jobmodel/fonts.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/graphics/gdi.h"

namespace jobmodel {

namespace {

struct Fonts {
    std::map<std::string, std::string> files;  // entry name -> file path
    std::vector<std::string> names;            // the entry names, sorted
};

// Read from fontconfig once, by whichever thread asks first.
const Fonts& FontTable() {
    static Fonts fonts;
    static std::once_flag once;
    std::call_once(once, [] {
        auto& table = fonts.files;
        // The process-wide configuration (the graphics layer's, which it frees at exit), held
        // while the table is read: loading one of its own would parse every configuration
        // file and read the font caches a second time at start.
        platform::UseFontconfig();
        FcConfig* config = FcConfigReference(nullptr);
        if (!config) return;
        FcPattern* pattern = FcPatternCreate();
        FcObjectSet* objects = FcObjectSetBuild(FC_FULLNAME, FC_FAMILY, FC_STYLE, FC_FILE, FC_FONTFORMAT, nullptr);
        FcFontSet* set = FcFontList(config, pattern, objects);
        for (int i = 0; set && i < set->nfont; ++i) {
            FcPattern* font = set->fonts[i];
            FcChar8 *file = nullptr, *format = nullptr, *full = nullptr, *family = nullptr, *style = nullptr;
            if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) continue;
            FcPatternGetString(font, FC_FONTFORMAT, 0, &format);
            std::string kind = format ? reinterpret_cast<char*>(format) : "";
            if (kind != "TrueType" && kind != "CFF") continue;  // what the player maker can read
            std::string name;
            if (FcPatternGetString(font, FC_FULLNAME, 0, &full) == FcResultMatch) {
                name = reinterpret_cast<char*>(full);
            } else if (FcPatternGetString(font, FC_FAMILY, 0, &family) == FcResultMatch) {
                name = reinterpret_cast<char*>(family);
                if (FcPatternGetString(font, FC_STYLE, 0, &style) == FcResultMatch &&
                    std::string(reinterpret_cast<char*>(style)) != "Regular")
                    name += std::string(" ") + reinterpret_cast<char*>(style);
            } else {
                continue;
            }
            name += kind == "CFF" ? " (OpenType)" : " (TrueType)";
            table.emplace(name, reinterpret_cast<char*>(file));
        }
        if (set) FcFontSetDestroy(set);
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
        FcConfigDestroy(config);
        for (const auto& [name, file] : table) fonts.names.push_back(name);
    });
    return fonts;
}

}  // namespace

const std::vector<std::string>& InstalledFontNames() { return FontTable().names; }

void ListFontNames(std::vector<std::string>& names) {
    const auto& all = InstalledFontNames();
    names.insert(names.end(), all.begin(), all.end());
}

std::string FontsFolder() { return ""; }

std::string FindFontFile(const std::string& face) {
    if (face.empty()) return "";
    const auto& table = FontTable().files;
    auto exact = table.find(face);
    if (exact != table.end()) return exact->second;
    for (const std::string& name : FontTable().names) {
        if (name.find(face) == std::string::npos) continue;
        auto it = table.find(name);
        return it != table.end() ? it->second : "";
    }
    return "";
}

}  // namespace jobmodel
