// Reads the profile folder into the catalogue records with pugixml.
#include "libs/morvprofile/morvprofile.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "platform/core/regularfile.h"

namespace {

namespace fs = std::filesystem;

// Copies `text` into a fixed field, cut at a UTF-8 character boundary, zero-terminated.
template <size_t N>
void CopyField(char (&field)[N], const std::string& text) {
    // Keeps at most N-1 bytes, then backs off past UTF-8 continuation bytes (10xxxxxx) so no
    // character is split; for N=4 and "ab" plus a two-byte character, n starts at 3, lands on a
    // continuation byte and drops to 2, giving "ab". Text that fits whole is never trimmed.
    size_t n = std::min(text.size(), N - 1);
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

// One parsed catalogue; everything the records point into lives here.
struct Catalogue {
    // Resized once in Fill before any pointer into it is handed out, so the entries never move
    // afterwards.
    std::vector<ProfileEntry> entries;
    // Deques, because growing one never relocates the elements already in it, so the Params,
    // Options and text pointers taken earlier stay valid.
    std::deque<std::vector<ProfileParam>> params;
    std::deque<std::vector<ProfileOption>> options;
    std::deque<std::string> texts;

    // Returns a pointer into the stored string, which stays put because the deque does not move
    // existing strings when it grows.
    char* Keep(std::string s) {
        texts.push_back(std::move(s));
        return texts.back().data();
    }
};

std::mutex g_lock;
// Every successful call adds one catalogue and none is freed, so the pointers a caller got from
// any earlier call stay usable.
std::deque<std::unique_ptr<Catalogue>> g_catalogues;  // kept until the process ends
// Holds one "file: reason" line per failure of the latest call only, since each call clears it
// first.
std::string g_errors;

bool IsInteger(const std::string& s) {
    long long v = 0;
    const char* b = s.data();
    const char* e = b + s.size();
    // The minus sign is stepped over by hand, so the limit is checked against the magnitude.
    if (b != e && *b == '-') ++b;
    auto r = std::from_chars(b, e, v);
    return b != e && r.ec == std::errc() && r.ptr == e && v <= INT32_MAX;
}

bool IsDecimal(const std::string& s) {
    double v = 0;
    // The fixed format accepts no exponent, so "1e3" fails here while "1000" and "0.5" pass.
    auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
    return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
}

struct ParsedOption {
    std::string label, value;
};
struct ParsedParam {
    std::string name;
    int kind = 0;
    std::vector<ParsedOption> options;
    int defaultIndex = 0;
};
struct ParsedProfile {
    std::string file, name, display, format, extension;
    int number = 0;
    std::vector<ParsedParam> params;
};

// A profile is a few kilobytes of XML; nothing near this is one.
constexpr std::uintmax_t kMaxProfileFile = 16u << 20;

// Reads one profile file; on failure returns false with the reason.
bool ReadProfile(const fs::path& path, ParsedProfile& out, std::string& why) {
    // Read by the rule for named files (a named pipe is refused, not waited on), then parsed.
    std::vector<std::uint8_t> bytes;
    if (!platform::ReadRegularFile(path.string(), bytes, kMaxProfileFile)) {
        // EINVAL and EFBIG from the read get their own wording; any other errno is reported
        // through strerror.
        why = errno == EINVAL ? "not a regular file" : errno == EFBIG ? "too large for a profile" : std::strerror(errno);
        return false;
    }
    pugi::xml_document doc;
    pugi::xml_parse_result r = doc.load_buffer(bytes.data(), bytes.size());
    if (!r) {
        why = std::string("not well-formed XML (") + r.description() + " at byte " + std::to_string(r.offset) + ")";
        return false;
    }
    pugi::xml_node p = doc.child("profile");
    if (!p) {
        why = "the root element is not <profile>";
        return false;
    }
    out.file = path.filename().string();
    // Presence is checked, not content: an attribute written as empty passes, while a missing one
    // rejects the whole file.
    for (const char* a : {"name", "display", "format", "extension", "number"}) {
        if (!p.attribute(a)) {
            why = std::string("<profile> lacks the attribute \"") + a + "\"";
            return false;
        }
    }
    out.name = p.attribute("name").value();
    out.display = p.attribute("display").value();
    out.format = p.attribute("format").value();
    out.extension = p.attribute("extension").value();
    std::string number = p.attribute("number").value();
    if (!IsInteger(number)) {
        why = "the format number \"" + number + "\" is not a whole number";
        return false;
    }
    // IsInteger has already limited the digits to the int range, so this conversion gets only
    // checked text.
    out.number = std::stoi(number);
    for (pugi::xml_node n : p.children("param")) {
        ParsedParam pp;
        pp.name = n.attribute("name").value();
        std::string kind = n.attribute("kind").value();
        // Any other kind, or none at all, maps to 0, which the next check turns into a rejection.
        pp.kind = kind == "integer" ? ProfileKindInteger : kind == "text" ? ProfileKindText
                : kind == "decimal" ? ProfileKindDecimal : 0;
        if (pp.name.empty() || pp.kind == 0) {
            why = "a <param> needs a name and a kind of integer, text or decimal";
            return false;
        }
        // A missing default attribute reads as the empty string, so it can then match only an
        // option whose value is empty.
        std::string def = n.attribute("default").value();
        int found = -1;
        for (pugi::xml_node o : n.children("option")) {
            ParsedOption po;
            po.value = o.attribute("value").value();
            // Without a label the value doubles as the text shown.
            po.label = o.attribute("label") ? o.attribute("label").value() : po.value;
            bool ok = pp.kind == ProfileKindInteger ? IsInteger(po.value)
                    : pp.kind == ProfileKindDecimal ? IsDecimal(po.value) : true;
            if (!ok) {
                why = "parameter \"" + pp.name + "\": \"" + po.value + "\" is not a " + kind + " value";
                return false;
            }
            // Only the first matching option counts: with options "1", "2", "1" and default "1"
            // the default index is 0.
            if (found < 0 && po.value == def) found = static_cast<int>(pp.options.size());
            pp.options.push_back(std::move(po));
        }
        // A parameter with no options always fails, because nothing can match its default.
        if (pp.options.empty() || found < 0) {
            why = "parameter \"" + pp.name + "\": the default \"" + def + "\" is not one of its options";
            return false;
        }
        pp.defaultIndex = found;
        out.params.push_back(std::move(pp));
    }
    return true;
}

void Fill(Catalogue& c, const std::vector<ParsedProfile>& profiles) {
    c.entries.resize(profiles.size());
    for (size_t i = 0; i < profiles.size(); ++i) {
        const ParsedProfile& p = profiles[i];
        ProfileEntry& e = c.entries[i];
        // Zeroing first leaves every unset byte and pointer at zero before the fields are filled.
        std::memset(&e, 0, sizeof e);
        CopyField(e.SourceFile, p.file);
        CopyField(e.ProfileName, p.name);
        e.DisplayName = c.Keep(p.display);
        CopyField(e.FormatName, p.format);
        CopyField(e.FileExtension, p.extension);
        e.FormatNumber = p.number;
        // Each profile's parameter array is built in place inside the catalogue, and its pointer
        // is taken only after it reaches its final size.
        auto& params = c.params.emplace_back(p.params.size());
        for (size_t k = 0; k < p.params.size(); ++k) {
            const ParsedParam& pp = p.params[k];
            ProfileParam& rec = params[k];
            std::memset(&rec, 0, sizeof rec);
            CopyField(rec.Name, pp.name);
            rec.Kind = pp.kind;
            auto& options = c.options.emplace_back(pp.options.size());
            for (size_t j = 0; j < pp.options.size(); ++j) {
                // Options are never empty after ReadProfile, so each parameter's Options pointer
                // is always non-null.
                std::memset(&options[j], 0, sizeof options[j]);
                options[j].DisplayText = c.Keep(pp.options[j].label);
                CopyField(options[j].Value, pp.options[j].value);
            }
            rec.Options = options.data();
            rec.OptionCount = static_cast<std::int32_t>(options.size());
            rec.DefaultIndex = pp.defaultIndex;
        }
        // A profile without parameters gets a null Params rather than a pointer to an empty
        // buffer.
        e.Params = params.empty() ? nullptr : params.data();
        e.ParamCount = static_cast<std::int32_t>(params.size());
    }
}

}  // namespace

// Returns -1 when the list or folder is missing, the folder cannot be opened, or the catalogue
// cannot be built; otherwise it returns how many XML files were skipped, with reasons readable
// through getProfileErrors.
extern "C" int praseXMLFolder(const char* folder, ProfileList* list) {
    if (!list) return -1;
    // The list is emptied before any check, so a caller never keeps stale pointers after a
    // failure.
    list->Entries = nullptr;
    list->Count = 0;
    std::lock_guard<std::mutex> guard(g_lock);
    g_errors.clear();
    if (!folder) {
        g_errors = "no folder given\n";
        return -1;
    }
    std::vector<fs::path> files;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        g_errors = std::string(folder) + ": " + ec.message() + "\n";
        return -1;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        // A failure partway through the listing ends it quietly; the files gathered so far are
        // still read.
        if (ec) break;
        const fs::path& p = it->path();
        std::string ext = p.extension().string();
        // The extension is compared in lower case, so "A.XML" is picked up as well.
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char ch) { return std::tolower(ch); });
        if (ext == ".xml" && it->is_regular_file(ec)) files.push_back(p);
    }
    // Sorting by file name gives the entries a fixed order whatever order the folder is listed in.
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        return a.filename().string() < b.filename().string();
    });

    std::vector<ParsedProfile> profiles;
    int skipped = 0;
    for (const fs::path& f : files) {
        ParsedProfile p;
        std::string why;
        try {
            if (ReadProfile(f, p, why)) {
                profiles.push_back(std::move(p));
                continue;
            }
        } catch (const std::exception& e) {
            // A throw while reading one file counts as that file's failure and does not stop the
            // others.
            why = e.what();
        }
        ++skipped;
        g_errors += f.filename().string() + ": " + why + "\n";
    }
    try {
        // The catalogue is stored globally only after Fill succeeds, and moving the unique_ptr
        // leaves the data it owns where it is.
        auto c = std::make_unique<Catalogue>();
        Fill(*c, profiles);
        list->Entries = c->entries.empty() ? nullptr : c->entries.data();
        list->Count = static_cast<std::int32_t>(c->entries.size());
        g_catalogues.push_back(std::move(c));
    } catch (const std::exception& e) {
        g_errors += std::string("out of memory: ") + e.what() + "\n";
        list->Entries = nullptr;
        list->Count = 0;
        return -1;
    }
    return skipped;
}

// The pointer is good until the next praseXMLFolder call rewrites the text.
extern "C" const char* getProfileErrors() { return g_errors.c_str(); }
