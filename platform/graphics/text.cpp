// Fonts (fontconfig matching, FreeType rendering) and the text calls.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "platform/graphics/fontcache.h"
#include "platform/graphics/gdi_objects.h"

namespace platform {
using namespace gdi;

// A drawn glyph in pixels: left and top place the bitmap from the pen and the baseline, with top
// counted upward, and coverage holds width * height values row by row. Coverage is empty when the
// glyph is blank or could not be rendered, but the advance is still kept.
struct Glyph {
    int advance = 0;
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<BYTE> coverage;  // width * height, 0..255
};

// One opened face at one pixel size, with metrics already scaled to pixels. Fonts share it through
// shared_ptr while OpenFaces holds only weak references, so the destructor releases the FreeType
// face once the last font holding it is gone.
struct FontFace {
    FT_Face face = nullptr;
    std::string file;
    std::string family;
    int em = 0;
    int ascent = 0, descent = 0, internalLeading = 0;
    int underlinePos = 1, underlineThickness = 1, strikePos = 0;
    bool bold = false, italic = false, synthBold = false, synthItalic = false, mono = false;
    int weight = FW_NORMAL;
    int aveCharWidth = 0, maxCharWidth = 0;
    std::unordered_map<char32_t, Glyph> glyphs;
    std::unordered_map<char32_t, int> advances;  // of characters measured, not drawn
    ~FontFace() {
        if (face) FT_Done_Face(face);
    }
};

namespace {

// Serialises the face caches, the FreeType objects and the fontconfig state; the public calls take
// it before FontFaceOf or any helper that touches a FontFace.
std::mutex& TextLock() {
    static std::mutex m;
    return m;
}

FT_Library Library() {
    // Created once on first use and shared by every face opened afterwards.
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        FT_Init_FreeType(&l);
        return l;
    }();
    return lib;
}

// Lower-cased face name to font file path; a face found here skips fontconfig and is never
// synthesised bold or italic.
std::map<std::string, std::string>& Overrides() {
    static std::map<std::string, std::string> m;
    return m;
}

std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Windows face names the program asks for, mapped to the free faces installed with it.
std::string MappedFamily(const std::string& face) {
    // Keys are lower-case, and the empty name maps too, so a font with no face name still gets a
    // family.
    static const std::map<std::string, std::string> map = {
        {"", "Liberation Sans"},           {"ms sans serif", "Liberation Sans"},
        {"microsoft sans serif", "Liberation Sans"}, {"ms shell dlg", "Liberation Sans"},
        {"ms shell dlg 2", "Liberation Sans"}, {"tahoma", "DejaVu Sans"},
        {"verdana", "DejaVu Sans"},         {"segoe ui", "DejaVu Sans"},
        {"arial", "Liberation Sans"},       {"helvetica", "Liberation Sans"},
        {"system", "Liberation Sans"},      {"ms serif", "Liberation Serif"},
        {"times new roman", "Liberation Serif"}, {"courier new", "Liberation Mono"},
        {"courier", "Liberation Mono"},     {"fixedsys", "Liberation Mono"},
        {"lucida console", "Liberation Mono"}};
    auto it = map.find(Lower(face));
    // For example "Tahoma" becomes "tahoma" and maps to "DejaVu Sans", while a name missing from
    // the table is passed on unchanged.
    return it != map.end() ? it->second : face;
}

using Match = FontMatch;

SavedFontMatches& Saved() {
    static SavedFontMatches saved;
    return saved;
}

// A match depends only on the family and style, not on the size: each is asked once,
// however many sizes of it the windows use.
std::map<std::string, Match>& CachedMatches() {
    // Keyed by the requested name and style, for example "arial|10" for bold, upright Arial.
    static std::map<std::string, Match> matches;
    return matches;
}

std::map<std::string, std::weak_ptr<FontFace>>& OpenFaces() {
    // An expired entry stays until ForgetFontMatches clears the map; OpenFace treats it as a miss
    // and replaces it.
    static std::map<std::string, std::weak_ptr<FontFace>> faces;
    return faces;
}

// Counts only real fontconfig queries, not cache or saved hits; FontconfigMatchCount reports it.
int fontconfigMatches = 0;

Match FindFont(const std::string& family, bool bold, bool italic) {
    // Tried in order: override, in-memory match, saved match and then fontconfig; an override
    // returns its file with index 0 and regular roman style, and it is not cached.
    Match m{std::string(), 0, FC_WEIGHT_REGULAR, FC_SLANT_ROMAN};
    auto ov = Overrides().find(Lower(family));
    if (ov != Overrides().end()) {
        m.file = ov->second;
        return m;
    }
    // std::to_string of a bool gives "1" or "0", so the key ends in two digits for bold and
    // italic.
    const std::string key = Lower(family) + "|" + std::to_string(bold) + std::to_string(italic);
    if (auto hit = CachedMatches().find(key); hit != CachedMatches().end()) return hit->second;
    // Saved by the name fontconfig is asked for, so that a changed mapping asks again.
    const std::string asked = MappedFamily(family);
    const std::string savedKey = asked + "|" + std::to_string(bold) + std::to_string(italic);
    // A saved hit is copied into the in-memory cache so later asks skip the store.
    if (Saved().Find(savedKey, m)) return CachedMatches().emplace(key, m).first->second;
    UseFontconfig();
    ++fontconfigMatches;
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(asked.c_str()));
    FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    // Config and default substitution must run before FcFontMatch so that the pattern carries the
    // user's aliases and defaults.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res;
    FcPattern* found = FcFontMatch(nullptr, pat, &res);
    if (found) {
        FcChar8* file = nullptr;
        // A missing file leaves m.file empty, and the other fields keep their defaults when the
        // match lacks them.
        if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch) m.file = reinterpret_cast<char*>(file);
        FcPatternGetInteger(found, FC_INDEX, 0, &m.index);
        FcPatternGetInteger(found, FC_WEIGHT, 0, &m.weight);
        FcPatternGetInteger(found, FC_SLANT, 0, &m.slant);
        FcPatternDestroy(found);
    }
    FcPatternDestroy(pat);
    // An empty result is not saved, but it is cached for this run, so fontconfig is asked again
    // only after ForgetFontMatches.
    if (!m.file.empty()) Saved().Add(savedKey, m);
    CachedMatches().emplace(key, m);
    return m;
}

std::shared_ptr<FontFace> OpenFace(const LOGFONT& lf) {
    auto& cache = OpenFaces();
    // lfFaceName need not be NUL-terminated, so at most LF_FACESIZE bytes are read.
    std::string family(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
    bool bold = lf.lfWeight >= FW_SEMIBOLD, italic = lf.lfItalic != 0;
    bool mono = lf.lfQuality == NONANTIALIASED_QUALITY;
    // Height and mono are part of the key because the FT_Face is set to one pixel size and one
    // render mode; for example "arial|-13|100".
    std::string key = Lower(family) + "|" + std::to_string(lf.lfHeight) + "|" + std::to_string(bold) +
                      std::to_string(italic) + std::to_string(mono);
    // operator[] inserts an empty weak_ptr on a miss, and lock() yields null for that or for an
    // expired face.
    if (auto hit = cache[key].lock()) return hit;

    auto f = std::make_shared<FontFace>();
    Match m = FindFont(family, bold, italic);
    FT_Face face = nullptr;
    // A failed match or an unreadable file falls back to fontconfig's "sans-serif"; null is
    // returned only when that fails too.
    if (m.file.empty() || FT_New_Face(Library(), m.file.c_str(), m.index, &face) != 0) {
        Match fallback = FindFont("sans-serif", bold, italic);
        if (fallback.file.empty() || FT_New_Face(Library(), fallback.file.c_str(), fallback.index, &face) != 0)
            return nullptr;
        // The fallback's weight and slant then decide the synthesis below.
        m = fallback;
    }
    f->face = face;
    f->file = m.file;
    f->family = family;
    f->bold = bold;
    f->italic = italic;
    f->mono = mono;
    f->weight = lf.lfWeight ? lf.lfWeight : FW_NORMAL;
    // Bold is synthesised when the matched file is lighter than demibold, and italic when it is
    // upright; override files are taken as they are.
    f->synthBold = bold && m.weight < FC_WEIGHT_DEMIBOLD && Overrides().find(Lower(family)) == Overrides().end();
    f->synthItalic = italic && m.slant == FC_SLANT_ROMAN && Overrides().find(Lower(family)) == Overrides().end();

    // Windows measures cells by the font's Windows ascent and descent.
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // A units_per_EM of zero is treated as 1000 so that the scaling below never divides by zero.
    double upem = face->units_per_EM ? face->units_per_EM : 1000;
    double asc = os2 && os2->usWinAscent ? os2->usWinAscent : face->ascender;
    // FreeType's descender is negative, hence the minus when the OS/2 Windows descent is absent.
    double desc = os2 && os2->usWinDescent ? os2->usWinDescent : -face->descender;
    if (asc + desc <= 0) {
        // Fallback split of 80/20 when the font gives no usable vertical extent.
        asc = upem * 0.8;
        desc = upem * 0.2;
    }
    long h = lf.lfHeight;
    // A height of zero is taken as an 11-pixel em.
    if (h == 0) h = -11;
    // A negative height is the em itself, and a positive one is the cell height; with upem 1000,
    // ascent 900 and descent 300, a height of 12 gives an em of 12 * 1000 / 1200 = 10.
    double em = h < 0 ? double(-h) : h * upem / (asc + desc);
    f->em = std::clamp(int(std::lround(em)), 1, 2000);
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(f->em));
    f->ascent = int(std::lround(asc * f->em / upem));
    // Continuing that example, the ascent is 9 and the descent 3; a height of -12 instead gives
    // 10.8 and 3.6, which round to 11 and 4.
    f->descent = int(std::lround(desc * f->em / upem));
    // Rounding can make the cell differ from a requested positive height, and the descent takes up
    // the difference so the cell equals it exactly.
    if (h > 0 && f->ascent + f->descent != h) f->descent = int(h) - f->ascent;
    // The leading is the part of the cell above the em, for example 11 + 4 - 12 = 3 for a height
    // of -12.
    f->internalLeading = std::max(0, f->ascent + f->descent - f->em);
    f->underlineThickness = std::max(1, int(std::lround(face->underline_thickness * f->em / upem)));
    // FreeType puts the underline position below the baseline as a negative value, so it is
    // negated into a downward offset of at least one pixel.
    f->underlinePos = std::max(1, int(std::lround(-face->underline_position * f->em / upem)));
    // Strikeout sits 28% of the em above the baseline, at least one pixel.
    f->strikePos = std::max(1, int(std::lround(f->em * 0.28)));
    cache[key] = f;
    return f;
}

// The character's glyph loaded into the face's slot, slanted and emboldened as the face is
// synthesised, not yet drawn; null when the face cannot load it.
FT_GlyphSlot LoadGlyph(FontFace& f, char32_t ch) {
    // A character the face lacks gets index 0, so its missing-glyph shape is loaded and measured.
    FT_UInt index = FT_Get_Char_Index(f.face, ch);
    // Mono faces are hinted for one-bit output and the others with light hinting, matching the
    // render mode GlyphOf uses.
    FT_Int32 flags = f.mono ? (FT_LOAD_TARGET_MONO) : (FT_LOAD_TARGET_LIGHT);
    if (FT_Load_Glyph(f.face, index, flags) != 0) return nullptr;
    // The slot belongs to the face and is overwritten by the next load, so callers read it before
    // loading again.
    FT_GlyphSlot slot = f.face->glyph;
    if (f.synthItalic) FT_GlyphSlot_Oblique(slot);
    if (f.synthBold) FT_GlyphSlot_Embolden(slot);
    return slot;
}

// Converts 26.6 fixed point to whole pixels, rounding half up: an advance of 480 (7.5 px) becomes
// (480 + 32) >> 6 = 8.
int AdvanceOf(FT_GlyphSlot slot) { return int((slot->advance.x + 32) >> 6); }

const Glyph& GlyphOf(FontFace& f, char32_t ch) {
    // A glyph is rendered once per face and character; a failed one is cached too, so it is not
    // retried.
    auto it = f.glyphs.find(ch);
    if (it != f.glyphs.end()) return it->second;
    Glyph g;
    if (FT_GlyphSlot slot = LoadGlyph(f, ch)) {
        g.advance = AdvanceOf(slot);
        // If rendering fails the advance is kept and the coverage stays empty.
        if (FT_Render_Glyph(slot, f.mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) == 0) {
            const FT_Bitmap& b = slot->bitmap;
            g.left = slot->bitmap_left;
            g.top = slot->bitmap_top;
            g.width = int(b.width);
            g.height = int(b.rows);
            g.coverage.resize(std::size_t(g.width) * std::size_t(g.height));
            for (int y = 0; y < g.height; ++y) {
                // Rows are stepped by the bitmap's pitch, which can be larger than its width.
                const unsigned char* row = b.buffer + std::ptrdiff_t(y) * b.pitch;
                for (int x = 0; x < g.width; ++x) {
                    // One-bit bitmaps pack eight pixels per byte with the most significant bit
                    // first, and each bit is expanded to 0 or 255.
                    BYTE v = b.pixel_mode == FT_PIXEL_MODE_MONO ? BYTE((row[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0)
                                                                : BYTE(row[x]);
                    g.coverage[std::size_t(y) * std::size_t(g.width) + std::size_t(x)] = v;
                }
            }
        }
    }
    return f.glyphs.emplace(ch, std::move(g)).first->second;
}

// The characters of UTF-8 text with the byte offset each starts at; a malformed byte is
// taken as U+FFFD and a character cut by the end of the text is dropped.
struct Char {
    char32_t code;
    int offset;
};
// Lead bytes are classified by their high bits; for "é" (C3 A9), C3 >> 5 is 6, so it is two bytes
// long and decodes as (0x03 << 6) | 0x29 = 0xE9.
std::vector<Char> DecodeChars(std::string_view s) {
    std::vector<Char> out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        // A stray continuation byte or a byte of 0xF8 and above gets length 0 and becomes U+FFFD.
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0) {
            out.push_back({0xFFFD, int(i)});
            ++i;
            continue;
        }
        // A sequence cut short by the end of the text ends decoding without a replacement.
        if (i + std::size_t(len) > s.size()) break;
        char32_t code = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            auto cc = static_cast<unsigned char>(s[i + std::size_t(k)]);
            if ((cc & 0xC0) != 0x80) ok = false;
            code = (code << 6) | (cc & 0x3F);
        }
        if (!ok) {
            // Only the lead byte is replaced, and decoding resumes at the next byte, so a
            // following ASCII character is still kept.
            out.push_back({0xFFFD, int(i)});
            ++i;
            continue;
        }
        out.push_back({code, int(i)});
        i += std::size_t(len);
    }
    return out;
}

FontFace* FontFaceOf(HDC dc) {
    // The face is opened on first use and kept on the font, so every DC that selects the font
    // shares it; when no face could be opened the field stays null and the next call tries again.
    HFONT f = dc->state.font;
    if (!f) return nullptr;
    if (!f->face) f->face = OpenFace(f->log);
    return f->face.get();
}

// A character measured without drawing its glyph (measuring a font's widest character
// would otherwise draw ninety-five glyphs): the same advance as its drawn glyph has.
int Advance(FontFace& f, char32_t c) {
    // A drawn glyph already knows its advance, so it is reused rather than loading the outline
    // again.
    if (auto drawn = f.glyphs.find(c); drawn != f.glyphs.end()) return drawn->second.advance;
    auto measured = f.advances.find(c);
    if (measured != f.advances.end()) return measured->second;
    FT_GlyphSlot slot = LoadGlyph(f, c);
    // A character that fails to load is cached with an advance of 0.
    return f.advances.emplace(c, slot ? AdvanceOf(slot) : 0).first->second;
}

int Width(FontFace& f, std::string_view s) {
    // The advances are summed in 64 bits before Pin turns the total into an int.
    std::int64_t w = 0;
    for (const Char& c : DecodeChars(s)) w += Advance(f, c.code);
    return Pin(w);
}

// Blends one glyph's coverage in the colour at its pen position (device coordinates).
void BlendGlyph(const Target& t, const Region& clip, const Glyph& g, int penX, int baseline, Pixel color) {
    if (g.coverage.empty()) return;
    // top counts upward from the baseline, so the bitmap starts that far above it.
    int x0 = penX + g.left, y0 = baseline - g.top;
    RECT box{x0, y0, x0 + g.width, y0 + g.height};
    // Each clip rectangle is intersected with the glyph box, so only covered pixels inside the
    // clip are written.
    for (const RECT& c : clip.rects()) {
        RECT a;
        if (!IntersectRect(&a, &c, &box)) continue;
        for (int y = a.top; y < a.bottom; ++y) {
            const BYTE* cov = g.coverage.data() + std::size_t(y - y0) * std::size_t(g.width);
            if (t.bm->bpp == 32) {
                // The common case straight on the row: blend each channel by the coverage.
                Pixel* row = t.bm->row32(y);
                for (int x = a.left; x < a.right; ++x) {
                    // Pixels with zero coverage are left untouched.
                    std::uint32_t c = cov[x - x0];
                    if (!c) continue;
                    Pixel d = row[x], r = 0;
                    // Only the three low bytes are blended, so the top byte of the written pixel
                    // is always 0.
                    for (int k = 0; k < 24; k += 8) {
                        // Rounded division by 255 without dividing: exact for sums up to 255 * 255.
                        std::uint32_t v = ((color >> k) & 0xFF) * c + ((d >> k) & 0xFF) * (255 - c) + 128;
                        // For example, colour 255 over 0 at coverage 128 gives v = 32768, and
                        // (32768 + 128) >> 8 = 128, the same as 32640 / 255 rounded.
                        r |= ((v + (v >> 8)) >> 8) << k;
                    }
                    row[x] = r;
                }
                continue;
            }
            for (int x = a.left; x < a.right; ++x) {
                std::uint32_t c = cov[x - x0];
                if (!c) continue;
                // Full coverage, or a one-bit target, writes the colour when coverage is at least
                // 128 and skips the pixel otherwise, without blending.
                if (c == 255 || t.bm->mono()) {
                    if (c >= 128) t.bm->set(x, y, color);
                    continue;
                }
                Pixel d = t.bm->get(x, y) & 0xFFFFFF, r = 0;
                for (int k = 0; k < 24; k += 8)
                    r |= ((((color >> k) & 0xFF) * c + ((d >> k) & 0xFF) * (255 - c) + 127) / 255) << k;
                t.bm->set(x, y, r);
            }
        }
    }
}

struct DrawOptions {
    // Indexed by decoded character, not by byte, so it needs an entry for each character of the
    // run.
    const int* dx = nullptr;   // advances in place of the font's
    int underlineChar = -1;    // character index to underline ("&" prefix)
    bool prefixOnly = false;   // draw only that underline
};

// Draws a run with its top-left cell corner at device (x, y); returns its width.
int DrawRun(HDC dc, const Target& t, const Region& clip, FontFace& f, int x, int y, std::string_view text,
            const DrawOptions& o = {}) {
    Pixel color = DeviceColor(t.bm, dc->state.textColor);
    // The baseline lies one ascent below the top of the cell.
    int baseline = y + f.ascent;
    int pen = x, i = 0;
    auto chars = DecodeChars(text);
    for (const Char& c : chars) {
        const Glyph& g = GlyphOf(f, c.code);
        int adv = o.dx ? o.dx[i] : g.advance;
        if (!o.prefixOnly) BlendGlyph(t, clip, g, pen, baseline, color);
        // The prefix underline spans just that character's advance, clipped like the glyphs.
        if (i == o.underlineChar) {
            RECT u{pen, baseline + f.underlinePos, pen + adv, baseline + f.underlinePos + f.underlineThickness};
            Region line = Region::Combine(Region(u), clip, Region::Op::And);
            FillRegion(t, line, ColorPaint(color));
        }
        pen += adv;
        ++i;
    }
    HFONT hf = dc->state.font;
    // Whole-run underline and strikeout are drawn after the glyphs, from the start to the final
    // pen position, and are skipped when only the prefix underline is wanted.
    if (!o.prefixOnly && hf->log.lfUnderline) {
        RECT u{x, baseline + f.underlinePos, pen, baseline + f.underlinePos + f.underlineThickness};
        FillRegion(t, Region::Combine(Region(u), clip, Region::Op::And), ColorPaint(color));
    }
    if (!o.prefixOnly && hf->log.lfStrikeOut) {
        RECT u{x, baseline - f.strikePos, pen, baseline - f.strikePos + f.underlineThickness};
        FillRegion(t, Region::Combine(Region(u), clip, Region::Op::And), ColorPaint(color));
    }
    return pen - x;
}

std::string_view View(const char* text, int count) {
    if (!text) return {};
    // A negative count means the text runs to its terminating NUL, and null text is empty.
    std::size_t n = count < 0 ? std::strlen(text) : std::size_t(count);
    return std::string_view(text, n);
}

}  // namespace

// ---- fonts ----
HFONT CreateFontIndirect(const LOGFONT* lf) {
    if (!lf) return nullptr;
    // The face is not opened here but on first measure or draw.
    auto* f = new HFONT__;
    f->log = *lf;
    // The face name is forced to end within the array, which is why CreateFont copies at most
    // LF_FACESIZE - 1 bytes.
    f->log.lfFaceName[LF_FACESIZE - 1] = 0;
    Register(f);
    return f;
}

HFONT CreateFont(int height, int width, int esc, int orient, int weight, DWORD italic, DWORD underline, DWORD strike,
                 DWORD charSet, DWORD outPrec, DWORD clipPrec, DWORD quality, DWORD pitch, const char* face) {
    LOGFONT lf;
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = esc;
    lf.lfOrientation = orient;
    lf.lfWeight = weight;
    lf.lfItalic = BYTE(italic != 0);
    lf.lfUnderline = BYTE(underline != 0);
    lf.lfStrikeOut = BYTE(strike != 0);
    lf.lfCharSet = BYTE(charSet);
    lf.lfOutPrecision = BYTE(outPrec);
    lf.lfClipPrecision = BYTE(clipPrec);
    lf.lfQuality = BYTE(quality);
    lf.lfPitchAndFamily = BYTE(pitch);
    if (face) std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirect(&lf);
}

std::string GetFontFile(HFONT font) {
    // Returns the file actually opened, which may be the sans-serif fallback, or an empty string
    // when the font is dead or no face opens.
    if (!Live(font)) return {};
    std::lock_guard lock(TextLock());
    if (!font->face) font->face = OpenFace(font->log);
    return font->face ? font->face->file : std::string();
}

void UseFontconfig() {
    // fontconfig is initialised once, before FindFont's first query, and FcFini is registered to
    // run at exit.
    static const bool ready = [] {
        FcInit();
        std::atexit([] { FcFini(); });
        return true;
    }();
    (void)ready;
}

std::string GetFontFamily(HFONT font) {
    if (!Live(font)) return {};
    std::lock_guard lock(TextLock());
    if (!font->face) font->face = OpenFace(font->log);
    // The family is the name stored in the opened file, not the one requested, and it is empty
    // when no face could be opened.
    return font->face && font->face->face && font->face->face->family_name ? font->face->face->family_name : "";
}

void SetFontMatchFile(const std::string& path) {
    std::lock_guard lock(TextLock());
    Saved().SetFile(path);
}

int FontconfigMatchCount() {
    std::lock_guard lock(TextLock());
    return fontconfigMatches;
}

void ForgetFontMatches() {
    std::lock_guard lock(TextLock());
    // Only later lookups match again: fonts that already hold a face keep it through their
    // shared_ptr.
    CachedMatches().clear();
    OpenFaces().clear();
    Saved().Forget();
}

void SetFontFileOverride(const std::string& face, const std::string& file) {
    std::lock_guard lock(TextLock());
    // An empty path removes the override; neither way clears the caches, so a face already open
    // keeps its file while any font holds it.
    if (file.empty()) Overrides().erase(Lower(face));
    else Overrides()[Lower(face)] = file;
}

// ---- metrics ----
BOOL GetTextMetrics(HDC dc, TEXTMETRIC* tm) {
    if (!IsLiveDc(dc) || !tm) return FALSE;
    std::lock_guard lock(TextLock());
    FontFace* f = FontFaceOf(dc);
    if (!f) return FALSE;
    // Average and maximum widths are measured once per face, over printable ASCII 32 to 126,
    // without drawing glyphs.
    if (!f->aveCharWidth) {
        // Windows' average width is that of the lower-case x for most faces.
        f->aveCharWidth = Advance(*f, U'x');
        for (char32_t c = 32; c < 127; ++c) f->maxCharWidth = std::max(f->maxCharWidth, Advance(*f, c));
    }
    *tm = TEXTMETRIC{};
    tm->tmAscent = f->ascent;
    tm->tmDescent = f->descent;
    // The height is the whole cell, which includes the internal leading.
    tm->tmHeight = f->ascent + f->descent;
    tm->tmInternalLeading = f->internalLeading;
    tm->tmAveCharWidth = f->aveCharWidth;
    tm->tmMaxCharWidth = f->maxCharWidth;
    tm->tmWeight = f->weight;
    tm->tmItalic = f->italic;
    tm->tmUnderlined = dc->state.font->log.lfUnderline;
    tm->tmStruckOut = dc->state.font->log.lfStrikeOut;
    tm->tmCharSet = dc->state.font->log.lfCharSet;
    return TRUE;
}

int GetTextFace(HDC dc, int size, char* out) {
    if (!IsLiveDc(dc) || !dc->state.font) return 0;
    // The name reported is the one the font asked for, not the matched family.
    std::string name(dc->state.font->log.lfFaceName);
    // With no buffer it returns the size needed, terminator included; otherwise the name is cut to
    // fit, so "Arial" with size 4 gives "Ari" and returns 4.
    if (!out) return int(name.size()) + 1;
    if (size <= 0) return 0;
    std::size_t n = std::min(name.size(), std::size_t(size - 1));
    std::memcpy(out, name.data(), n);
    out[n] = 0;
    return int(n) + 1;
}

BOOL GetTextExtentExPoint(HDC dc, const char* text, int count, int maxExtent, int* fit, int* widths, SIZE* out) {
    if (!IsLiveDc(dc) || (!text && count > 0)) return FALSE;
    std::lock_guard lock(TextLock());
    FontFace* f = FontFaceOf(dc);
    if (!f) return FALSE;
    int w = 0, n = 0, i = 0;
    // widths receives the running total after each character, and fit counts the leading
    // characters whose total is no more than maxExtent.
    for (const Char& c : DecodeChars(View(text, count))) {
        w += Advance(*f, c.code);
        if (widths) widths[i] = w;
        if (w <= maxExtent) n = i + 1;
        ++i;
    }
    if (fit) *fit = n;
    // The height is the font's cell height whatever the text is.
    if (out) *out = SIZE{w, f->ascent + f->descent};
    return TRUE;
}

BOOL GetTextExtentPoint32(HDC dc, const char* text, int count, SIZE* out) {
    // With maxExtent 0 and no fit or widths output, only the total size matters.
    return GetTextExtentExPoint(dc, text, count, 0, nullptr, nullptr, out);
}

// ---- drawing ----
BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* r, const char* text, UINT count, const int* dx) {
    if (!IsLiveDc(dc)) return FALSE;
    Target t = TargetOf(dc);
    if (!t.bm) return FALSE;
    std::lock_guard lock(TextLock());
    FontFace* f = FontFaceOf(dc);
    if (!f) return FALSE;
    std::string_view s = View(text, int(count));
    DcState& st = dc->state;
    RECT dr{};
    // The rectangle is moved from logical to device coordinates by the target's offset.
    if (r)
        dr = RECT{Pin(std::int64_t(r->left) + t.offset.x), Pin(std::int64_t(r->top) + t.offset.y),
                  Pin(std::int64_t(r->right) + t.offset.x), Pin(std::int64_t(r->bottom) + t.offset.y)};
    if (r && (options & ETO_OPAQUE)) FillDevice(t, dr, ColorPaint(DeviceColor(t.bm, st.bkColor)));
    Region clip = t.clip;
    // With ETO_CLIPPED the glyphs are clipped to the rectangle as well as to the DC's clip.
    if (r && (options & ETO_CLIPPED)) clip = Region::Combine(clip, Region(dr), Region::Op::And);

    auto chars = DecodeChars(s);
    std::int64_t sum = 0;
    // The width comes from dx when given, so alignment and the current position follow the
    // caller's spacing.
    for (std::size_t i = 0; i < chars.size(); ++i) sum += dx ? dx[i] : Advance(*f, chars[i].code);
    int width = Pin(sum);
    // With TA_UPDATECP the given point is ignored and the current position is used instead.
    if (st.textAlign & TA_UPDATECP) {
        x = st.position.x;
        y = st.position.y;
    }
    x = Pin(x);
    y = Pin(y);
    int left = x;
    UINT h = st.textAlign & TA_CENTER;
    // For example, a width of 40 centred on x = 100 starts at 80.
    if (h == TA_CENTER) left = x - width / 2;
    else if (h == TA_RIGHT) left = x - width;
    int top = y;
    UINT v = st.textAlign & TA_BASELINE;
    // Baseline alignment raises the cell by the ascent, and bottom alignment by the whole cell
    // height.
    if (v == TA_BASELINE) top = y - f->ascent;
    else if (v == TA_BOTTOM) top = y - (f->ascent + f->descent);
    // The current position moves past the text for left alignment, back by the width for right
    // alignment, and stays put when centred.
    if (st.textAlign & TA_UPDATECP) st.position.x = h == TA_RIGHT ? x - width : h == TA_CENTER ? x : x + width;
    int dxl = Pin(std::int64_t(left) + t.offset.x), dyt = Pin(std::int64_t(top) + t.offset.y);
    // The background cell is painted only in opaque mode, and not when ETO_OPAQUE has already
    // filled the rectangle.
    if (st.bkMode == OPAQUE && !(r && (options & ETO_OPAQUE))) {
        RECT cell{dxl, dyt, dxl + width, dyt + f->ascent + f->descent};
        FillRegion(t, Region::Combine(Region(cell), clip, Region::Op::And), ColorPaint(DeviceColor(t.bm, st.bkColor)));
    }
    DrawOptions o;
    o.dx = dx;
    DrawRun(dc, t, clip, *f, dxl, dyt, s, o);
    return TRUE;
}

BOOL TextOut(HDC dc, int x, int y, const char* text, int count) {
    // A negative count is passed as 0 and draws nothing, rather than running to a NUL.
    return ExtTextOut(dc, x, y, 0, nullptr, text, UINT(std::max(count, 0)), nullptr);
}

namespace {

struct Line {
    std::string text;
    // Counted in decoded characters of the stripped text.
    int underline = -1;  // character index of the "&" prefix, or -1
    int width = 0;
};

// Removes "&" prefixes: "&&" is one "&", "&x" marks x; the last marked character counts.
std::string StripPrefix(std::string_view s, int* marked) {
    std::string out;
    *marked = -1;
    int chars = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '&') {
            if (i + 1 < s.size() && s[i + 1] == '&') {
                out += '&';
                ++i;
                ++chars;
                continue;
            }
            // A lone "&" at the end is dropped without marking anything; for example "&File" gives
            // "File" with 0 marked, and "A&&B" gives "A&B" with nothing marked.
            if (i + 1 < s.size()) *marked = chars;
            continue;
        }
        // Characters are counted at each byte that is not a UTF-8 continuation byte.
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) ++chars;
        out += s[i];
    }
    return out;
}

std::string ExpandTabs(FontFace& f, const std::string& s, int tabWidth) {
    if (s.find('\t') == std::string::npos) return s;
    std::string out;
    int w = 0;
    for (const Char& c : DecodeChars(s)) {
        if (c.code == '\t') {
            // A tab moves to the next multiple of tabWidth pixels; with tabWidth 56, a space of 4
            // and w at 10, twelve spaces are added and w ends at 58.
            int next = tabWidth > 0 ? (w / tabWidth + 1) * tabWidth : w;
            // The space is taken as at least one pixel wide so the loop always advances.
            int space = std::max(1, Advance(f, U' '));
            while (w < next) {
                out += ' ';
                w += space;
            }
            continue;
        }
        std::size_t len = 1;
        while (c.offset + len < s.size() && (static_cast<unsigned char>(s[c.offset + len]) & 0xC0) == 0x80) ++len;
        // The character's original bytes are copied, found from its offset and continuation bytes.
        out.append(s, std::size_t(c.offset), len);
        w += Advance(f, c.code);
    }
    return out;
}

// Byte length of the longest prefix of s (whole characters) no wider than width.
std::size_t FitBytes(FontFace& f, std::string_view s, int width, int* used) {
    int w = 0;
    std::size_t end = 0;
    auto chars = DecodeChars(s);
    for (std::size_t i = 0; i < chars.size(); ++i) {
        int a = Advance(f, chars[i].code);
        // Stops at the first character that would overflow, so the result is 0 when even the first
        // one is too wide.
        if (w + a > width) break;
        w += a;
        // The end is the next character's byte offset, or the whole length after the last
        // character.
        end = i + 1 < chars.size() ? std::size_t(chars[i + 1].offset) : s.size();
    }
    if (used) *used = w;
    return end;
}

// Breaks one paragraph into lines no wider than width at spaces; a word wider than the
// line is broken between characters only for edit-control layout, else it overflows.
std::vector<std::string> Wrap(FontFace& f, const std::string& para, int width, bool breakWords) {
    std::vector<std::string> lines;
    std::string_view rest = para;
    // An empty paragraph still makes one empty line, so blank lines keep their height.
    if (rest.empty()) return {std::string()};
    while (!rest.empty()) {
        if (Width(f, rest) <= width) {
            lines.emplace_back(rest);
            break;
        }
        std::size_t fit = FitBytes(f, rest, width, nullptr);
        std::size_t cut = std::string_view::npos;
        // The last space inside what fits, or the space just past it.
        if (fit < rest.size() && rest[fit] == ' ') cut = fit;
        else if (fit > 0) {
            std::size_t sp = rest.substr(0, fit).rfind(' ');
            if (sp != std::string_view::npos) cut = sp;
        }
        std::size_t next;
        // A break at byte 0 would make no progress, so it is treated as if no space had been
        // found.
        if (cut != std::string_view::npos && cut > 0) {
            next = cut;
        } else if (breakWords) {
            // A word is split after at least one character and never inside a UTF-8 sequence.
            next = std::max<std::size_t>(fit, 1);
            while (next < rest.size() && (static_cast<unsigned char>(rest[next]) & 0xC0) == 0x80) ++next;
        } else {
            // Without word breaking the line overflows to the next space, or to the end of the
            // paragraph when there is none.
            next = rest.find(' ', cut == 0 ? 1 : 0);
            if (next == std::string_view::npos) next = rest.size();
        }
        std::string_view line = rest.substr(0, next);
        while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
        lines.emplace_back(line);
        rest.remove_prefix(next);
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    }
    return lines;
}

std::string EndEllipsis(FontFace& f, const std::string& s, int width) {
    // For example, text too wide for 50 pixels with "..." taking 9 keeps the characters that fit
    // in 41 pixels and then adds the dots.
    if (Width(f, s) <= width) return s;
    int dots = Width(f, "...");
    std::size_t keep = FitBytes(f, s, std::max(0, width - dots), nullptr);
    return s.substr(0, keep) + "...";
}

std::string PathEllipsis(FontFace& f, const std::string& s, int width) {
    if (Width(f, s) <= width) return s;
    // The last path component, separator included, is kept whole, and the part before it is
    // shortened to fit.
    std::size_t slash = s.find_last_of("/\\");
    if (slash == std::string::npos) return EndEllipsis(f, s, width);
    std::string tail = s.substr(slash);
    int room = width - Width(f, "...") - Width(f, tail);
    // When the tail alone leaves no room, the result is "..." and the tail, even if it is still
    // too wide.
    if (room <= 0) return "..." + tail;
    return s.substr(0, FitBytes(f, s.substr(0, slash), room, nullptr)) + "..." + tail;
}

}  // namespace

int DrawText(HDC dc, const std::string& text, RECT* r, UINT format) {
    return DrawText(dc, text.c_str(), int(text.size()), r, format);
}

int DrawText(HDC dc, const char* text, int count, RECT* r, UINT fmt) {
    if (!IsLiveDc(dc) || !r) return 0;
    // The lock is held through wrapping and drawing, so faces and glyph caches do not change part
    // way through.
    std::unique_lock lock(TextLock());
    FontFace* f = FontFaceOf(dc);
    if (!f) return 0;
    std::string_view src = View(text, count);
    int width = Pin(std::int64_t(r->right) - r->left);
    int lineHeight = f->ascent + f->descent;

    // Paragraphs.
    std::vector<std::string> paras;
    // A single line drops every CR and LF instead of breaking on them.
    if (fmt & DT_SINGLELINE) {
        std::string one;
        for (char c : src)
            if (c != '\r' && c != '\n') one += c;
        paras.push_back(one);
    } else {
        std::string cur;
        for (std::size_t i = 0; i < src.size(); ++i) {
            if (src[i] == '\r' || src[i] == '\n') {
                paras.push_back(cur);
                cur.clear();
                // CRLF counts as one break; a lone CR or LF is one break each.
                if (src[i] == '\r' && i + 1 < src.size() && src[i + 1] == '\n') ++i;
            } else {
                cur += src[i];
            }
        }
        paras.push_back(cur);
    }

    // Tab stops are eight widths of "x" apart, at least eight pixels.
    int tabWidth = 8 * std::max(1, Advance(*f, U'x'));
    std::vector<Line> lines;
    for (std::string& p : paras) {
        int marked = -1;
        std::string plain = (fmt & DT_NOPREFIX) ? p : StripPrefix(p, &marked);
        if (fmt & DT_EXPANDTABS) plain = ExpandTabs(*f, plain, tabWidth);
        std::vector<std::string> parts;
        // Only multi-line text with DT_WORDBREAK is wrapped; other paragraphs stay as single lines
        // that may overflow.
        if ((fmt & DT_WORDBREAK) && !(fmt & DT_SINGLELINE))
            parts = Wrap(*f, plain, width, fmt & DT_EDITCONTROL);
        else
            parts.push_back(plain);
        std::size_t pos = 0;
        for (std::string& part : parts) {
            Line l;
            l.text = part;
            // Wrapping drops spaces at breaks: find where the part starts in the paragraph.
            pos = plain.find(part, pos);
            // The search starts past the previous part, so a part that repeats is found at its own
            // place.
            if (pos == std::string::npos) pos = 0;
            int charBase = int(DecodeChars(std::string_view(plain).substr(0, pos)).size());
            int n = int(DecodeChars(part).size());
            // The marked index counts from the paragraph's start, and here it is moved to count
            // from the start of this part.
            if (marked >= charBase && marked < charBase + n) l.underline = marked - charBase;
            pos += part.size();
            lines.push_back(std::move(l));
        }
    }
    // The ellipsis shortens lines that do not fit.
    for (Line& l : lines) {
        std::string before = l.text;
        if (fmt & DT_END_ELLIPSIS) l.text = EndEllipsis(*f, l.text, width);
        else if (fmt & DT_PATH_ELLIPSIS) l.text = PathEllipsis(*f, l.text, width);
        else if (fmt & DT_WORD_ELLIPSIS) l.text = EndEllipsis(*f, l.text, width);
        // If the ellipsis changed the line and the marked character now lies among the three dots
        // or beyond them, its underline is dropped.
        if (l.text != before && l.underline >= int(DecodeChars(l.text).size()) - 3) l.underline = -1;
        l.width = Width(*f, l.text);
    }

    // The total height is lines times cell height, counted in 64 bits.
    int total = Pin(std::int64_t(lineHeight) * std::int64_t(lines.size()));
    // DT_CALCRECT only measures: the rectangle is resized to the widest line and all the lines,
    // and nothing is drawn.
    if (fmt & DT_CALCRECT) {
        int maxw = 0;
        for (Line& l : lines) maxw = std::max(maxw, l.width);
        r->right = Pin(std::int64_t(r->left) + maxw);
        r->bottom = Pin(std::int64_t(r->top) + total);
        return total;
    }
    Target t = TargetOf(dc);
    if (!t.bm) return 0;
    RECT dr{Pin(std::int64_t(r->left) + t.offset.x), Pin(std::int64_t(r->top) + t.offset.y),
            Pin(std::int64_t(r->right) + t.offset.x), Pin(std::int64_t(r->bottom) + t.offset.y)};
    // DT_NOCLIP lets the text run outside the rectangle but still keeps it inside the DC's clip.
    Region clip = (fmt & DT_NOCLIP) ? t.clip : Region::Combine(t.clip, Region(dr), Region::Op::And);
    int y = dr.top;
    if (fmt & DT_SINGLELINE) {
        // Vertical centring and bottom alignment apply to single lines only; multi-line text
        // always starts at the top.
        if (fmt & DT_VCENTER) y = dr.top + (dr.bottom - dr.top - lineHeight) / 2;
        else if (fmt & DT_BOTTOM) y = dr.bottom - lineHeight;
    }
    const DcState& st = dc->state;
    const int first = y;
    for (Line& l : lines) {
        // An edit control does not show a line cut by the bottom edge; nothing shows below the clip.
        if ((fmt & DT_EDITCONTROL) && y + lineHeight > dr.bottom && &l != &lines.front()) break;
        // Lines that start below the clip cannot show anything, so the loop stops there.
        if (y >= clip.box().bottom) break;
        int x = dr.left;
        if (fmt & DT_CENTER) x = dr.left + (width - l.width) / 2;
        else if (fmt & DT_RIGHT) x = dr.right - l.width;
        if (st.bkMode == OPAQUE) {
            RECT cell{x, y, x + l.width, y + lineHeight};
            FillRegion(t, Region::Combine(Region(cell), clip, Region::Op::And), ColorPaint(DeviceColor(t.bm, st.bkColor)));
        }
        DrawOptions o;
        // DT_HIDEPREFIX still removes the "&" but draws no underline, while DT_PREFIXONLY draws
        // only the underline.
        o.underlineChar = (fmt & DT_HIDEPREFIX) ? -1 : l.underline;
        o.prefixOnly = fmt & DT_PREFIXONLY;
        DrawRun(dc, t, clip, *f, x, y, l.text, o);
        y += lineHeight;
    }
    // Centred and bottom-aligned single lines report how far down from the top they end.
    if ((fmt & DT_SINGLELINE) && (fmt & (DT_VCENTER | DT_BOTTOM))) return first - dr.top + total;
    return total;
}

}  // namespace platform
