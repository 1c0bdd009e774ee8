/*
 * Loads skin documents, checks them strictly, and answers the C functions below from one
 * process-wide State guarded by a single mutex. A skin document is XML with a <skin> root holding
 * named sections of items; each item gives a place, a size, visibility and an optional picture.
 * OpenSkinDocument reads and parses a file into a Document and makes that path's PathEntry
 * current. GetSkinSection hands out numbered handles tied to a path and a section name, and
 * GetSkinItem resolves them against that path's newest version. Misses answer with hidden records
 * instead of null, and each distinct miss is printed once.
 */
#include "libs/morvanalyzeimg/morvanalyzeimg.h"

#include <pugixml.hpp>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/regularfile.h"

namespace {

namespace fs = std::filesystem;

// Files larger than 1 MiB (1,048,576 bytes) are refused before parsing; OpenSkinDocument reports
// that case as EFBIG.
constexpr std::uintmax_t kMaxDocumentSize = 1u << 20;
// Left and top lie within -100000..100000, and width and height within 0..100000; see Coordinate.
constexpr long kMaxCoordinate = 100000;
// The longest section, item, picture or folder-part name that PlainName accepts.
constexpr std::size_t kMaxNameLength = 128;

// Names and picture names point into the document's parsed text, which lives as long as
// the document: no text is copied per item.
struct Item {
    std::string_view name;
    // GetSkinItem hands out a pointer to this record itself.
    SkinItem record{};
    std::size_t offset = 0;  // in the text, for messages
};

// GetSkinItem looks items up by binary search, so items must stay in the name order Parse leaves
// them. The map's std::less<> lets a string_view find an entry without building a string.
struct Section {
    std::string name;
    std::vector<Item> items;  // sorted by name
    std::map<std::string, SkinItem, std::less<>> missing;  // hidden answers, made on demand
};

// Held through a unique_ptr, so text never moves while item names point into it. Sections are held
// the same way, so each Section keeps one address, which is used both as a report key and for
// returned records.
struct Document {
    std::string path;
    std::string bytes;  // what was parsed, to tell an unchanged document
    std::string text;   // the same, parsed in place: item names and picture names live here
    std::string name;
    std::string folder;
    std::map<std::string, std::unique_ptr<Section>, std::less<>> sections;
    // Its pointers go into this document's own name and path strings.
    SkinInfo info{};
};

// Thrown from anywhere in Parse; offset counts bytes from the start of the document, and
// OpenSkinDocument turns it into a line with LineOf.
class ParseError {
public:
    ParseError(std::size_t offset, std::string message) : offset(offset), message(std::move(message)) {}
    std::size_t offset;
    std::string message;
};

// One document path: its newest parse, and what was handed out for it. A handle names a
// section of a path, so it keeps answering from that document after others were opened,
// and from its newest version after the document changed.
struct PathEntry {
    std::unique_ptr<Document> doc = std::make_unique<Document>();
    // What GetSkinInfo returns for this path; it points at names.back() and at the map key, both
    // of which keep their address.
    SkinInfo info{"", ""};
    std::deque<std::string> names;  // every display name handed out (SkinInfo stays valid)
    // Maps a section name to its handle, so asking twice for one section of one path gives the
    // same number.
    std::map<std::string, SkinSectionHandle, std::less<>> handles;
};

struct Handle {
    // Points at a node of State::paths; map nodes keep their address as more paths are added.
    PathEntry* entry;
    std::string section;
};

struct State {
    std::mutex lock;
    std::map<std::string, PathEntry> paths;  // "" holds the empty document of the start
    // The entry GetSkinSection, GetSkinImageFolder and GetSkinInfo answer from; only a successful
    // OpenSkinDocument changes it.
    PathEntry* current = nullptr;
    std::vector<Handle> handles;  // handle h is handles[h - 1]
    Section nowhere;              // answers for handles never given
    // Keys already printed to stderr, so each distinct problem is printed once.
    std::set<std::string> reported;
    // The newest message from Report or from a failed open; GetSkinLastError hands out its text.
    std::string lastError;

    State() {
        // Starts on an empty document so every query has an answer before any document is opened;
        // the info's path points at the map key, which keeps its address.
        current = &paths[""];
        current->info = SkinInfo{"", paths.begin()->first.c_str()};
    }
};

State& S() {
    static State* state = new State;  // lives to the end of the process, like its records
    return *state;
}

// lastError always takes the newest message, but stderr gets it only the first time its key is
// seen, so a lookup repeated many times prints once.
void Report(State& s, const std::string& key, const std::string& message) {
    s.lastError = message;
    if (s.reported.insert(key).second) std::fprintf(stderr, "morvanalyzeimg: %s\n", message.c_str());
}

long LineOf(const std::string& bytes, std::size_t offset) {
    long line = 1;
    for (std::size_t i = 0; i < offset && i < bytes.size(); ++i)
        if (bytes[i] == '\n') ++line;
    return line;
}

std::size_t Offset(const pugi::xml_node& n) { return std::size_t(std::max<std::ptrdiff_t>(0, n.offset_debug())); }

// Accepts 1 to 128 ASCII letters, digits, '_', '-' and '.', plus spaces only with allowSpace. A
// leading '.' is refused, which also rules out "." and "..". So "btn-OK.bmp" passes, while "../x"
// and "a/b" fail.
bool PlainName(std::string_view s, bool allowSpace) {
    if (s.empty() || s.size() > kMaxNameLength || s[0] == '.') return false;
    for (char c : s) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
                  c == '.' || (allowSpace && c == ' ');
        if (!ok) return false;
    }
    return true;
}

// Takes an optional '-' and then digits only. The loop stops after 8 digits, and an eighth digit
// or any leftover character is an error, so "12px", "+5", " 7" and "12345678" are refused. "-250"
// gives -250 for left but is out of range for width, and a missing attribute is an error, so all
// four coordinates are required.
long Coordinate(const pugi::xml_node& item, const char* attribute, const char* value, bool nonNegative) {
    if (!value) throw ParseError(Offset(item), std::string("item lacks the attribute \"") + attribute + "\"");
    const char* p = value;
    bool negative = *p == '-';
    if (negative) ++p;
    long n = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9' && digits < 8; ++p, ++digits) n = n * 10 + (*p - '0');
    if (digits == 0 || digits > 7 || *p)
        throw ParseError(Offset(item), std::string("\"") + attribute + "\" is not a whole number: \"" + value + "\"");
    if (negative) n = -n;
    if (n < (nonNegative ? 0 : -kMaxCoordinate) || n > kMaxCoordinate)
        throw ParseError(Offset(item), std::string("\"") + attribute + "\" is out of range: " + value);
    return n;
}

// Each attribute is checked against the short allowed list; any other name stops the parse.
void OnlyAttributes(const pugi::xml_node& n, std::initializer_list<const char*> allowed) {
    for (pugi::xml_attribute a : n.attributes()) {
        bool known = false;
        for (const char* name : allowed) known = known || std::strcmp(a.name(), name) == 0;
        if (!known) throw ParseError(Offset(n), std::string("unknown attribute \"") + a.name() + "\"");
    }
}

// Child elements other than `child`, and text or CDATA, stop the parse; other node kinds pass.
// With parse_default, pugixml drops whitespace-only text, so indentation between elements is
// accepted.
void OnlyElements(const pugi::xml_node& n, const char* child) {
    for (pugi::xml_node c : n.children()) {
        if (c.type() == pugi::node_element && std::strcmp(c.name(), child) == 0) continue;
        if (c.type() == pugi::node_element)
            throw ParseError(Offset(c), std::string("unexpected element <") + c.name() + ">");
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            throw ParseError(Offset(c.type() == pugi::node_pcdata ? c : n), "unexpected text");
    }
}

// The picture folder: relative to the document's folder and inside it.
std::string ResolvePictureFolder(const std::string& path, const pugi::xml_node& root, const std::string& images) {
    // An absolute path or a backslash is refused before the file system is asked.
    if (images.empty() || images[0] == '/' || images.find('\\') != std::string::npos)
        throw ParseError(Offset(root), "\"images\" must be a folder relative to the document: \"" + images + "\"");
    // Each part must be "." or a plain name, with spaces allowed; the empty part a trailing slash
    // leaves is accepted, and ".." is refused even where it would stay inside.
    for (const auto& part : fs::path(images))
        if (part == ".." || (part != "." && !PlainName(part.string(), true) && !part.empty()))
            throw ParseError(Offset(root), "\"images\" leaves the skin's folder: \"" + images + "\"");
    // The document's own folder, resolved; then the picture folder, resolved as far as it
    // exists, must lie inside it (a link may not lead out).
    std::error_code ec;
    fs::path base = fs::weakly_canonical(fs::absolute(fs::path(path)).parent_path(), ec);
    fs::path folder = base / images;
    // A folder that exists is resolved with canonical, which follows every link, so a link inside
    // the skin folder that leads elsewhere fails the prefix test below.
    if (!ec && fs::exists(fs::symlink_status(folder, ec))) folder = fs::canonical(folder, ec);
    else folder = fs::weakly_canonical(folder, ec);
    std::string b = base.string(), f = folder.lexically_normal().string();
    // Comparing against base + "/" keeps a sibling such as /skins/ab from passing as inside
    // /skins/a; any file system error refuses too.
    if (ec || (f != b && f.compare(0, b.size() + 1, b + "/") != 0))
        throw ParseError(Offset(root), "\"images\" leaves the skin's folder: \"" + images + "\"");
    // The result always ends with '/'. For a document at /skins/a/skin.xml, "pics" gives
    // "/skins/a/pics/" and "." gives "/skins/a/".
    if (f.empty() || f.back() != '/') f += '/';
    return f;
}

// Resolving folders asks the file system a dozen times: a document path and folder once
// found inside are not looked at again.
std::string PictureFolder(const std::string& path, const pugi::xml_node& root, const std::string& images) {
    // Only Parse calls this, and Parse runs only inside OpenSkinDocument under the state's lock,
    // so two threads never touch this map at once.
    static std::map<std::pair<std::string, std::string>, std::string> resolved;
    auto key = std::make_pair(path, images);
    auto it = resolved.find(key);
    if (it != resolved.end()) return it->second;
    std::string folder = ResolvePictureFolder(path, root, images);
    if (resolved.size() >= 1024) resolved.clear();  // a handful of skins in practice
    resolved.emplace(std::move(key), folder);
    return folder;
}

std::unique_ptr<Document> Parse(const std::string& path, const std::string& bytes) {
    pugi::xml_document xml;
    // Parsed in place: error offsets still count from the start of the bytes.
    auto doc = std::make_unique<Document>();
    // The copy is parsed in place: pugixml writes unescaped names and values into this buffer and
    // leaves pointers to them, which Item::name keeps after xml is gone.
    doc->text = bytes;
    pugi::xml_parse_result r =
        xml.load_buffer_inplace(doc->text.data(), doc->text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!r) throw ParseError(std::size_t(std::max<std::ptrdiff_t>(0, r.offset)), r.description());
    pugi::xml_node root = xml.document_element();
    if (std::string(root.name()) != "skin") throw ParseError(Offset(root), "the root element must be <skin>");
    OnlyAttributes(root, {"name", "images"});
    OnlyElements(root, "section");
    doc->path = path;
    doc->bytes = bytes;
    doc->name = root.attribute("name").value();
    // A skin must have a non-empty name; it becomes the display name in SkinInfo.
    if (doc->name.empty()) throw ParseError(Offset(root), "the skin has no name");
    doc->folder = PictureFolder(path, root, root.attribute("images").value());
    for (pugi::xml_node sec : root.children("section")) {
        OnlyAttributes(sec, {"name"});
        OnlyElements(sec, "item");
        auto section = std::make_unique<Section>();
        section->name = sec.attribute("name").value();
        if (!PlainName(section->name, false)) throw ParseError(Offset(sec), "a section needs a plain name");
        for (pugi::xml_node it : sec.children("item")) {
            // One pass over the attributes.
            const char *name = nullptr, *visible = "1", *left = nullptr, *top = nullptr, *width = nullptr,
                       *height = nullptr, *image = nullptr;
            // Each attribute is routed to its slot by name, and any name outside the seven stops
            // the parse.
            for (pugi::xml_attribute a : it.attributes()) {
                std::string_view n = a.name();
                const char** slot = n == "name"      ? &name
                                    : n == "left"    ? &left
                                    : n == "top"     ? &top
                                    : n == "width"   ? &width
                                    : n == "height"  ? &height
                                    : n == "image"   ? &image
                                    : n == "visible" ? &visible
                                                     : nullptr;
                if (!slot) throw ParseError(Offset(it), "unknown attribute \"" + std::string(n) + "\"");
                *slot = a.value();
            }
            if (!name || !PlainName(name, false)) throw ParseError(Offset(it), "an item needs a plain name");
            Item entry;
            entry.name = name;
            entry.offset = Offset(it);
            SkinItem& item = entry.record;
            item.Image = "";
            // visible defaults to "1", so an item without it is shown; "1" and "true" give 1, and
            // "0" and "false" give 0.
            std::string_view v = visible;
            if (v != "0" && v != "1" && v != "true" && v != "false")
                throw ParseError(Offset(it), "\"visible\" must be 0, 1, true or false: \"" + std::string(v) + "\"");
            item.Visible = (v == "1" || v == "true") ? 1 : 0;
            item.Left = std::int32_t(Coordinate(it, "left", left, false));
            item.Top = std::int32_t(Coordinate(it, "top", top, false));
            item.Width = std::int32_t(Coordinate(it, "width", width, true));
            item.Height = std::int32_t(Coordinate(it, "height", height, true));
            if (image) {
                // Picture names follow the item-name rule with no spaces, so they cannot climb out
                // of the picture folder.
                if (!PlainName(image, false))
                    throw ParseError(Offset(it), std::string("\"image\" must be a plain file name: \"") + image + "\"");
                item.Image = image;
            }
            section->items.push_back(entry);
        }
        // Equal names are ordered by their place in the text, so the duplicate check below points
        // at the later occurrence.
        auto byName = [](const Item& a, const Item& b) { return a.name < b.name || (a.name == b.name && a.offset < b.offset); };
        std::sort(section->items.begin(), section->items.end(), byName);
        // After sorting, duplicates sit side by side, so one pass finds them.
        for (std::size_t i = 1; i < section->items.size(); ++i)
            if (section->items[i].name == section->items[i - 1].name)
                throw ParseError(section->items[i].offset, "item \"" + std::string(section->items[i].name) + "\" appears twice");
        std::string key = section->name;
        if (!doc->sections.emplace(key, std::move(section)).second)
            throw ParseError(Offset(sec), "section \"" + key + "\" appears twice");
    }
    // Set last, from the document's own strings, which live as long as the document.
    doc->info = SkinInfo{doc->name.c_str(), doc->path.c_str()};
    return doc;
}

// Never returns null. A missing section is reported once per document version, since the key holds
// both the path and the Document's address. It is then added empty, so later item lookups answer
// from it with hidden records.
Section* FindSection(State& s, Document* doc, std::string_view name) {
    auto it = doc->sections.find(name);
    if (it == doc->sections.end()) {
        std::string missing(name);
        Report(s, doc->path + "\n" + std::to_string(reinterpret_cast<std::uintptr_t>(doc)) + "\n" + missing,
               (doc->path.empty() ? std::string("no skin document") : doc->path) + ": no section \"" + missing + "\"");
        auto section = std::make_unique<Section>();
        section->name = missing;
        it = doc->sections.emplace(missing, std::move(section)).first;
    }
    return it->second.get();
}

}  // namespace

extern "C" {

// Returns 0 or -1. On -1 the current document stays as it was, and lastError reads "path:line:
// message"; unlike Report, every failure is printed.
int OpenSkinDocument(const char* path) {
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    std::string p = path ? path : "";
    std::string bytes;
    auto fail = [&](long line, const std::string& message) {
        s.lastError = p + ":" + std::to_string(line) + ": " + message;
        std::fprintf(stderr, "morvanalyzeimg: %s\n", s.lastError.c_str());
        return -1;
    };
    // A FIFO or device put where a document was expected is refused at once.
    if (!platform::ReadRegularFile(p, bytes, kMaxDocumentSize)) {
        // Maps ReadRegularFile's errno to a message: EFBIG is the size limit, EINVAL is reported
        // as not a file, EIO as a read error, and anything else as an open failure.
        if (errno == EFBIG) return fail(1, "larger than " + std::to_string(kMaxDocumentSize) + " bytes");
        return fail(1, errno == EINVAL ? "not a file" : errno == EIO ? "cannot read the file" : "cannot open the file");
    }
    auto known = s.paths.find(p);
    // When the bytes match the version already held, that version only becomes current again
    // without parsing, so its records and cached misses stay as they were.
    if (known != s.paths.end() && known->second.doc->bytes == bytes) {
        s.current = &known->second;
        return 0;
    }
    try {
        // Parsing comes before the entry is touched, so a failing parse leaves the path's older
        // version in place.
        auto doc = Parse(p, bytes);
        // try_emplace keeps an existing entry, so handles already given for this path carry over
        // to the new version.
        auto [slot, added] = s.paths.try_emplace(p);
        PathEntry& entry = slot->second;
        // A display name is added only when it differs from the last, so the deque grows only on
        // renames. A deque's push_back keeps existing elements in place, so names in SkinInfo
        // already handed out stay valid.
        if (entry.names.empty() || entry.names.back() != doc->name) entry.names.push_back(doc->name);
        entry.info = SkinInfo{entry.names.back().c_str(), slot->first.c_str()};
        entry.doc = std::move(doc);  // the older version goes: handles now answer from this one
        s.current = &entry;
        return 0;
    } catch (const ParseError& e) {
        return fail(LineOf(bytes, e.offset), e.message);
    } catch (const std::exception& e) {
        return fail(1, e.what());
    }
}

// Handles are numbered from 1 in the order they are first asked for, per path and section name,
// and 0 is never given. A handle keeps answering from its own path after another document has
// become current. A null name counts as "".
SkinSectionHandle GetSkinSection(const char* name) {
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    std::string_view n = name ? name : "";
    auto it = s.current->handles.find(n);
    if (it == s.current->handles.end()) {
        s.handles.push_back(Handle{s.current, std::string(n)});
        it = s.current->handles.emplace(std::string(n), SkinSectionHandle(s.handles.size())).first;
    }
    FindSection(s, s.current->doc.get(), n);  // reports a missing section now
    return it->second;
}

const SkinItem* GetSkinItem(SkinSectionHandle handle, const char* name) {
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    std::string_view n = name ? name : "";
    Section* section = &s.nowhere;
    // Handle 0 and numbers never handed out answer from `nowhere`, and each such number is
    // reported once.
    if (handle >= 1 && handle <= s.handles.size()) {
        const Handle& h = s.handles[handle - 1];
        section = FindSection(s, h.entry->doc.get(), h.section);
    } else
        Report(s, "handle\n" + std::to_string(handle), "no section has the handle " + std::to_string(handle));
    // The binary search relies on the name order Parse sorted the items into.
    auto it = std::lower_bound(section->items.begin(), section->items.end(), n,
                               [](const Item& item, std::string_view key) { return item.name < key; });
    if (it != section->items.end() && it->name == n) return &it->record;
    auto miss = section->missing.find(n);
    // On a first miss the problem is reported, except in `nowhere`, whose handle was already
    // reported. A hidden record is then stored; map nodes keep their address, so every later miss
    // returns the same pointer.
    if (miss == section->missing.end()) {
        std::string missing(n);
        if (section != &s.nowhere)
            Report(s, std::to_string(reinterpret_cast<std::uintptr_t>(section)) + "\n" + missing,
                   "section \"" + section->name + "\" has no item \"" + missing + "\"");
        SkinItem hidden{};
        hidden.Reserved = kSkinItemNotFound;
        hidden.Image = "";
        miss = section->missing.emplace(missing, hidden).first;
    }
    return &miss->second;
}

// Writes the current document's picture folder, which ends with '/', into *folder; a null folder
// is ignored, and the text belongs to the document.
void GetSkinImageFolder(const char** folder) {
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    if (folder) *folder = s.current->doc->folder.c_str();
}

// The current entry's info, which keeps one address for its path across reopenings.
const SkinInfo* GetSkinInfo(void) {
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    return &s.current->info;
}

// The next report or failed open overwrites this text.
const char* GetSkinLastError(void) {
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.lastError.c_str();
}

}
