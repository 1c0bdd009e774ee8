// Fills, lines, shapes, edges and the system colour table, with Windows' pixel rules.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cwchar>

#include "platform/graphics/gdi_objects.h"

namespace platform {
using namespace gdi;

// ---- system colours and metrics ----
namespace {
// The standard colour scheme; the 3D colours are distinct so that edges can be told apart.
constexpr std::array<COLORREF, SYS_COLOR_COUNT> kSysColors = {
    RGB(200, 200, 200), RGB(0, 0, 0),       RGB(153, 180, 209), RGB(191, 205, 219), RGB(240, 240, 240),
    RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(180, 180, 180), RGB(244, 247, 252), RGB(171, 171, 171), RGB(51, 153, 255),  RGB(255, 255, 255),
    RGB(240, 240, 240), RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0),       RGB(67, 78, 84),
    RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0),       RGB(255, 255, 225),
    RGB(0, 0, 0),       RGB(0, 102, 204),   RGB(185, 209, 234), RGB(215, 228, 242), RGB(51, 153, 255),
    RGB(240, 240, 240)};
std::atomic<int> gScreenWidth{1920}, gScreenHeight{1080};
}  // namespace

// Indices outside the table, including negatives, return 0 instead of reading past the array.
DWORD GetSysColor(int index) {
    return index >= 0 && index < SYS_COLOR_COUNT ? kSysColors[std::size_t(index)] : 0;
}

// Hands out one shared brush per system colour. Each brush carries its colour index in sysColor,
// so BrushPaint reads the colour through GetSysColor and not from the stored copy.
HBRUSH GetSysColorBrush(int index) {
    // The range check comes before the table is touched, so brushes[index] is never read out of
    // bounds. An invalid index also does not build the table.
    if (index < 0 || index >= SYS_COLOR_COUNT) return nullptr;
    // Built on the first valid call by a function-local static, which C++ initialises once even
    // under concurrent calls. The same handles are returned afterwards.
    static const std::array<HBRUSH, SYS_COLOR_COUNT> brushes = [] {
        std::array<HBRUSH, SYS_COLOR_COUNT> a{};
        for (int i = 0; i < SYS_COLOR_COUNT; ++i) {
            auto* b = new HBRUSH__;
            b->color = kSysColors[std::size_t(i)];
            b->sysColor = i;
            b->stock = true;
            Register(b);
            a[std::size_t(i)] = b;
        }
        return a;
    }();
    return brushes[std::size_t(index)];
}

// A non-positive width or height leaves both stored values unchanged. For example,
// SetScreenSize(0, 768) changes nothing.
void SetScreenSize(int w, int h) {
    if (w > 0 && h > 0) {
        gScreenWidth = w;
        gScreenHeight = h;
    }
}

// Fixed metric values, except the screen size, which comes from the atomics set by SetScreenSize.
// Indices not listed return 0.
int GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXSCREEN: case SM_CXFULLSCREEN: return gScreenWidth;
    case SM_CYSCREEN: return gScreenHeight;
    // The full-screen height is the screen height less the caption height returned for
    // SM_CYCAPTION. With the default height, 1080 - 19 gives 1061.
    case SM_CYFULLSCREEN: return gScreenHeight - 19;
    case SM_CXVSCROLL: case SM_CYHSCROLL: case SM_CYVSCROLL: case SM_CXHSCROLL:
    case SM_CYVTHUMB: case SM_CXHTHUMB: case SM_CXSMICON: case SM_CYSMICON: return 16;
    case SM_CYCAPTION: case SM_CYMENU: return 19;
    case SM_CXBORDER: case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME: case SM_CYDLGFRAME: return 3;
    case SM_CXICON: case SM_CYICON: case SM_CXCURSOR: case SM_CYCURSOR: return 32;
    case SM_CXMIN: return 112;
    case SM_CYMIN: return 27;
    case SM_CXSIZE: case SM_CYSIZE: return 18;
    case SM_CXFRAME: case SM_CYFRAME: case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: case SM_CXDRAG: case SM_CYDRAG:
        return 4;
    case SM_CXEDGE: case SM_CYEDGE: return 2;
    case SM_CYSMCAPTION: return 15;
    }
    return 0;
}

// ---- paints ----
namespace gdi {

// Combines pen pixel p with destination pixel d by a binary raster operation. The final mask keeps
// 24 bits, because ~ also sets the top byte; R2_NOT of 0x000000 gives 0xFFFFFF. R2_COPYPEN and any
// unknown code fall to the default and return the pen. For example, R2_XORPEN with p = 0xFF0000
// and d = 0x00FF00 gives 0xFFFF00.
Pixel Rop2(int rop2, Pixel p, Pixel d) {
    Pixel r;
    switch (rop2) {
    case R2_BLACK: r = 0; break;
    case R2_NOTMERGEPEN: r = ~(p | d); break;
    case R2_MASKNOTPEN: r = ~p & d; break;
    case R2_NOTCOPYPEN: r = ~p; break;
    case R2_MASKPENNOT: r = p & ~d; break;
    case R2_NOT: r = ~d; break;
    case R2_XORPEN: r = p ^ d; break;
    case R2_NOTMASKPEN: r = ~(p & d); break;
    case R2_MASKPEN: r = p & d; break;
    case R2_NOTXORPEN: r = ~(p ^ d); break;
    case R2_NOP: return d;
    case R2_MERGENOTPEN: r = ~p | d; break;
    case R2_MERGEPENNOT: r = p | ~d; break;
    case R2_MERGEPEN: r = p | d; break;
    case R2_WHITE: r = 0xFFFFFF; break;
    default: r = p; break;
    }
    return r & 0xFFFFFF;
}

// Turns a COLORREF into the value the target bitmap stores. For bitmaps of 8 bits per pixel or
// fewer, the result is the colour of the palette entry chosen by nearestIndex, packed with red in
// bits 16 to 23. The top byte of c is dropped first, and a null bitmap gets the plain conversion.
Pixel DeviceColor(HBITMAP bm, COLORREF c) {
    Pixel p = ToPixel(c & 0xFFFFFF);
    if (bm && bm->bpp <= 8) {
        std::size_t i = std::size_t(bm->nearestIndex(p));
        const RGBQUAD& q = bm->palette[i];
        return (Pixel(q.rgbRed) << 16) | (Pixel(q.rgbGreen) << 8) | q.rgbBlue;
    }
    return p;
}

// A solid paint returns its colour everywhere. A patterned paint tiles its pattern from origin,
// and *paints becomes false where the mask is 0, which is how transparent hatch gaps are skipped.
// Non-solid paints need pw and ph above 0.
Pixel Paint::at(int x, int y, bool* paints) const {
    *paints = true;
    if (solid) return color;
    // The double modulo keeps the tile index non-negative left of or above the origin. For
    // example, pw = 8, origin.x = 3 and x = 1 give (-2 % 8 + 8) % 8 = 6.
    int px = ((x - origin.x) % pw + pw) % pw, py = ((y - origin.y) % ph + ph) % ph;
    std::size_t i = std::size_t(py) * std::size_t(pw) + std::size_t(px);
    *paints = patternMask[i] != 0;
    return pattern[i];
}

// A single-colour paint with the given raster operation. Every other field keeps Paint's defaults.
Paint ColorPaint(Pixel color, int rop2) {
    Paint p;
    p.color = color & 0xFFFFFF;
    p.rop2 = rop2;
    return p;
}

namespace {
// One 8x8 hatch cell: true where the hatch line crosses cell (x, y). For example, HS_BDIAGONAL is
// on at (2, 5) because 2 + 5 = 7. An unknown hatch style has no pixels on.
bool HatchBit(int hatch, int x, int y) {
    switch (hatch) {
    case HS_HORIZONTAL: return y == 7;
    case HS_VERTICAL: return x == 7;
    case HS_FDIAGONAL: return x == y;
    case HS_BDIAGONAL: return x + y == 7;
    case HS_CROSS: return x == 7 || y == 7;
    case HS_DIAGCROSS: return x == y || x + y == 7;
    }
    return false;
}
}  // namespace

// Handle values 1 to SYS_COLOR_COUNT are read as a system colour index plus one, so the value 6
// gives the brush for colour 5. Every other handle goes through Live.
HBRUSH ResolveBrush(HBRUSH b) {
    auto v = reinterpret_cast<std::uintptr_t>(b);
    if (v >= 1 && v <= std::uintptr_t(SYS_COLOR_COUNT)) return GetSysColorBrush(int(v) - 1);
    return Live(b);
}

// Builds the Paint for a brush under the DC's current state. A missing or BS_NULL brush gives a
// paint marked none, which the fill functions ignore. Solid, hatched and pattern brushes each take
// their colours from different parts of the DC state, and all colours pass through DeviceColor for
// the DC's bitmap.
Paint BrushPaint(HDC dc, HBRUSH b, int rop2) {
    Paint p;
    p.rop2 = rop2;
    b = ResolveBrush(b);
    if (!b || b->style == BS_NULL) {
        p.none = true;
        return p;
    }
    const DcState& s = dc->state;
    HBITMAP target = s.bitmap;
    // Patterns are tiled from the DC's brush origin, so neighbouring fills line up.
    p.origin = s.brushOrg;
    if (b->style == BS_SOLID) {
        // The DC brush takes the DC's current brush colour, and a system brush reads the colour
        // table now. Only other solid brushes use the colour stored in the brush.
        COLORREF c = b->dcBrush ? s.dcBrushColor : b->sysColor >= 0 ? GetSysColor(b->sysColor) : b->color;
        p.color = DeviceColor(target, c);
        return p;
    }
    p.solid = false;
    // The hatch colour is the brush colour and the gaps take the DC background colour. Gaps are
    // painted only when the background mode is OPAQUE.
    if (b->style == BS_HATCHED) {
        p.pw = p.ph = 8;
        Pixel fg = DeviceColor(target, b->color), bg = DeviceColor(target, s.bkColor);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                bool on = HatchBit(b->hatch, x, y);
                p.pattern.push_back(on ? fg : bg);
                p.patternMask.push_back(on || s.bkMode == OPAQUE);
            }
        return p;
    }
    // Any other style is handled as a pattern brush, so such a brush must carry a pattern bitmap.
    const HBITMAP__& pat = *b->pattern;
    p.pw = pat.width;
    p.ph = pat.height;
    Pixel fg = DeviceColor(target, s.textColor), bg = DeviceColor(target, s.bkColor);
    for (int y = 0; y < pat.height; ++y)
        for (int x = 0; x < pat.width; ++x) {
            Pixel c = pat.get(x, y) & 0xFFFFFF;
            // In a monochrome pattern, a pixel of 0 takes the DC text colour and any other value
            // takes the background colour.
            if (pat.mono()) c = (c == 0) ? fg : bg;
            p.pattern.push_back(DeviceColor(target, ToColorRef(c)));
            // Every pattern pixel paints, unlike the transparent gaps of a hatch.
            p.patternMask.push_back(1);
        }
    return p;
}

// Fills r, in device coordinates, with the paint, one clip rectangle at a time. Each pixel is
// combined with the destination by the paint's raster operation. A paint marked none, or a target
// without a bitmap, draws nothing.
void FillDevice(const Target& t, const RECT& r, const Paint& p) {
    if (p.none || !t.bm) return;
    HBITMAP bm = t.bm;
    for (const RECT& c : t.clip.rects()) {
        RECT a;
        // An empty overlap skips this clip rectangle. That includes an r whose right or bottom is
        // not past its left or top.
        if (!IntersectRect(&a, &c, &r)) continue;
        for (int y = a.top; y < a.bottom; ++y) {
            // Fast path: on a 32-bit bitmap, a solid copy needs no read of the destination, so the
            // whole row span is written at once.
            if (bm->bpp == 32 && p.solid && p.rop2 == R2_COPYPEN) {
                // The C library's wide-character fill is a tuned 32-bit fill (wchar_t is 32 bits here).
                static_assert(sizeof(wchar_t) == sizeof(Pixel));
                Pixel* row = bm->row32(y);
                // The count is positive because the intersection is non-empty.
                std::wmemset(reinterpret_cast<wchar_t*>(row + a.left), static_cast<wchar_t>(p.color),
                             std::size_t(a.right - a.left));
                continue;
            }
            for (int x = a.left; x < a.right; ++x) {
                bool paints;
                Pixel c2 = p.at(x, y, &paints);
                if (!paints) continue;
                // The destination is masked to 24 bits so its top byte cannot reach the raster
                // operation.
                bm->set(x, y, Rop2(p.rop2, c2, bm->get(x, y) & 0xFFFFFF));
            }
        }
    }
}

void FillRegion(const Target& t, const Region& r, const Paint& p) {
    // Each rectangle of the region is clipped on its own by FillDevice.
    for (const RECT& rc : r.rects()) FillDevice(t, rc, p);
}

}  // namespace gdi

// ---- shapes as pixel masks ----
namespace {

// A shape over a box of device pixels.
struct ShapeMask {
    // Device rectangle covered by the mask; on[0] is its top-left pixel.
    RECT box{};
    int w = 0, h = 0;
    // One flag per pixel, row by row, w * h entries.
    std::vector<std::uint8_t> on;
    // Negative extents clamp to 0. An area above kMaxBitmapPixels makes the mask empty but keeps
    // box, so region() then yields an empty region.
    ShapeMask(const RECT& b) : box(b), w(std::max(0L, long(b.right - b.left))), h(std::max(0L, long(b.bottom - b.top))) {
        // Shapes larger than a bitmap could ever be are cut to the bound.
        if (std::int64_t(w) * h > kMaxBitmapPixels) w = h = 0;
        on.assign(std::size_t(w) * std::size_t(h), 0);
    }
    // Positions outside the box read as off. Pixels on the box's own edge therefore count as
    // having an outside neighbour.
    bool get(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h && on[std::size_t(y) * w + x]; }
    // Pixels of the shape with a 4-neighbour outside it, repeated for thicker pens.
    ShapeMask border(int width) const {
        ShapeMask inner = *this;
        for (int i = 0; i < width; ++i) {
            // Each pass writes into a copy, so a pass reads only the previous pass and removes
            // exactly one layer.
            ShapeMask next = inner;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (inner.get(x, y) &&
                        !(inner.get(x - 1, y) && inner.get(x + 1, y) && inner.get(x, y - 1) && inner.get(x, y + 1)))
                        next.on[std::size_t(y) * w + x] = 0;
            inner = std::move(next);
        }
        ShapeMask b = *this;
        for (std::size_t i = 0; i < b.on.size(); ++i) b.on[i] = on[i] && !inner.on[i];
        return b;
    }
    // Both masks must share the same box, because flags are matched by index.
    ShapeMask minus(const ShapeMask& o) const {
        ShapeMask r = *this;
        for (std::size_t i = 0; i < r.on.size(); ++i) r.on[i] = on[i] && !o.on[i];
        return r;
    }
    // Turns each row's runs of set pixels into half-open spans in device x. For example, a row 0 1
    // 1 0 1 with box.left = 10 gives spans [11, 13) and [14, 15).
    Region region() const {
        std::vector<std::vector<std::pair<int, int>>> rows(static_cast<std::size_t>(h));
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* row = on.data() + std::size_t(y) * std::size_t(w);
            const std::uint8_t* end = row + w;
            for (const std::uint8_t* p = row; p < end;) {
                // s is the first set pixel at or after p, and p then moves to the first clear
                // pixel after s, which ends the run.
                const std::uint8_t* s = std::find_if(p, end, [](std::uint8_t v) { return v != 0; });
                p = std::find(s, end, std::uint8_t(0));
                if (p > s) rows[std::size_t(y)].emplace_back(box.left + int(s - row), box.left + int(p - row));
            }
        }
        return Region::FromRows(box.top, rows);
    }
};

// The part of a shape's box that is worth computing: the window (a clip box grown by the
// pen) or, for regions, the whole box.
RECT Area(const RECT& box, const RECT& window) {
    RECT a;
    // No overlap gives an empty rectangle, so the mask built on it is 0x0 and costs nothing.
    if (!IntersectRect(&a, &box, &window)) return RECT{};
    return a;
}

// Pixel centres inside the ellipse inscribed in the box.
ShapeMask EllipseMask(const RECT& b, const RECT& window) {
    // The mask covers only the part of b inside the window, but the ellipse geometry uses the
    // whole of b.
    ShapeMask m(Area(b, window));
    // The radii are halves of the whole box size. A zero-size box gives a 0x0 mask, so the
    // division below is never reached.
    double rx = (double(b.right) - b.left) / 2.0, ry = (double(b.bottom) - b.top) / 2.0;
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x) {
            double px = double(m.box.left) + x - b.left, py = double(m.box.top) + y - b.top;
            // The normalised offset of the pixel centre from the ellipse centre. With a box 4
            // wide, rx = 2, and pixel 0 gives dx = (0.5 - 2) / 2 = -0.75.
            double dx = (px + 0.5 - rx) / rx, dy = (py + 0.5 - ry) / ry;
            m.on[std::size_t(y) * m.w + x] = dx * dx + dy * dy <= 1.0;
        }
    return m;
}

// A rounded rectangle of size W x H with corner radii rx, ry: whether the pixel centre at
// distances xm, ym from the nearer sides is inside. Rows clear of the corners are whole.
struct RoundRect {
    // The box size and the corner radii. Each radius is half the corner ellipse size, taken as an
    // absolute value and capped at the box size; ew = 20 on a box 10 wide gives rx = 5.
    double W, H, rx, ry;
    RoundRect(const RECT& b, int ew, int eh)
        : W(double(b.right) - b.left), H(double(b.bottom) - b.top), rx(std::min(std::abs(double(ew)), W) / 2.0),
          ry(std::min(std::abs(double(eh)), H) / 2.0) {}
    // Distance of pixel p's centre from the nearer of two sides `size` apart.
    static double Margin(double p, double size) { return std::min(p + 0.5, size - (p + 0.5)); }
    // A zero radius, or a row at least ry away from the top and bottom, leaves the whole row
    // inside.
    bool WholeRow(double ym) const { return !(rx > 0 && ry > 0 && ym < ry); }
    bool Inside(double xm, double ym) const {
        // Pixels past the corner radius lie on the straight part. Nearer ones are tested against
        // the corner ellipse centred at (rx, ry) from the corner. For example, rx = ry = 4 with xm
        // = ym = 0.5 gives 0.875² + 0.875², about 1.53, so the pixel is outside.
        if (xm >= rx) return true;
        double dx = (xm - rx) / rx, dy = (ym - ry) / ry;
        return dx * dx + dy * dy <= 1.0;
    }
};

// The mask follows the window like EllipseMask does. The margins are measured against the whole
// box b, so a cropped mask has the same corners.
ShapeMask RoundRectMask(const RECT& b, int ew, int eh, const RECT& window) {
    ShapeMask m(Area(b, window));
    RoundRect rr(b, ew, eh);
    for (int y = 0; y < m.h; ++y) {
        double ym = RoundRect::Margin(double(m.box.top) + y - b.top, rr.H);
        if (rr.WholeRow(ym)) {
            // A whole row needs no per-pixel test.
            std::fill_n(m.on.begin() + std::ptrdiff_t(std::size_t(y) * m.w), m.w, std::uint8_t(1));
            continue;
        }
        for (int x = 0; x < m.w; ++x)
            m.on[std::size_t(y) * m.w + x] = rr.Inside(RoundRect::Margin(double(m.box.left) + x - b.left, rr.W), ym);
    }
    return m;
}

// The same shape as a region, a span a row: a row is inside from its first inside pixel to
// the mirror of that pixel (the test is symmetric and grows toward the middle).
Region RoundRectRegion(const RECT& b, int ew, int eh) {
    int w = int(std::max(0L, long(b.right - b.left))), h = int(std::max(0L, long(b.bottom - b.top)));
    if (std::int64_t(w) * h > kMaxBitmapPixels) w = h = 0;  // as a mask of that size would be
    RoundRect rr(b, ew, eh);
    std::vector<std::vector<std::pair<int, int>>> rows(static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        // y is already relative to the box top here.
        double ym = RoundRect::Margin(y, rr.H);
        int first = 0;
        if (!rr.WholeRow(ym))
            while (first < w - first && !rr.Inside(RoundRect::Margin(first, rr.W), ym)) ++first;
        // The span runs from the first inside pixel to its mirror. For example, w = 10 and first =
        // 2 give [left + 2, left + 8). A row with nothing inside gets no span.
        if (first < w - first) rows[std::size_t(y)].emplace_back(b.left + first, b.left + w - first);
    }
    return Region::FromRows(b.top, rows);
}

// Pixels inside the polygon (device points), by the fill mode. A region takes the pixels
// whose centres lie inside; a drawn polygon, those whose own point (the pixel's top-left
// corner) lies inside, left and top edges included: the points its outline passes through,
// so that fill and outline meet without a gap on slanted edges.
ShapeMask PolygonMask(const std::vector<POINT>& pts, int mode, const RECT* window = nullptr, bool atPoints = false) {
    // A region samples pixel centres at +0.5. A drawn polygon samples at the pixel's own point.
    const double sample = atPoints ? 0.0 : 0.5;
    // The box is the extent of the points, with right and bottom exclusive, so the column and row
    // at the largest coordinates lie outside it.
    RECT b{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (auto& p : pts) {
        b.left = std::min(b.left, p.x);
        b.top = std::min(b.top, p.y);
        b.right = std::max(b.right, p.x);
        b.bottom = std::max(b.bottom, p.y);
    }
    // No points would leave the extreme start values, so the box is made empty.
    if (pts.empty()) b = RECT{};
    if (window) b = Area(b, *window);
    ShapeMask m(b);
    std::size_t n = pts.size();
    for (int y = 0; y < m.h; ++y) {
        double cy = b.top + y + sample;
        std::vector<std::pair<double, int>> xs;  // crossing x, direction
        for (std::size_t i = 0; i < n; ++i) {
            const POINT &a = pts[i], &c = pts[(i + 1) % n];
            // An edge counts only when its ends are on opposite sides of the scanline, with <= on
            // both ends. Horizontal edges are skipped, and a shared vertex is counted once.
            if ((a.y <= cy) == (c.y <= cy)) continue;
            double x = a.x + (cy - a.y) * double(c.x - a.x) / double(c.y - a.y);
            // Downward edges add +1 to the winding number and upward edges add -1.
            xs.emplace_back(x, c.y > a.y ? 1 : -1);
        }
        std::sort(xs.begin(), xs.end());
        int wind = 0;
        for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
            wind += xs[i].second;
            // In WINDING mode, the span after crossing i is inside when the running sum is
            // non-zero. In the other mode, every even-indexed span is inside.
            bool inside = mode == WINDING ? wind != 0 : (i % 2) == 0;
            if (!inside) continue;
            // Takes the pixels whose sample point lies in [xs[i], xs[i+1]). With sample 0.5,
            // crossings at 2.3 and 6.7 give ceil(1.8) = 2 and ceil(6.2) = 7, so pixels 2 to 6 are
            // set, with centres 2.5 to 6.5.
            int x0 = int(std::ceil(xs[i].first - sample)), x1 = int(std::ceil(xs[i + 1].first - sample));
            // Clamped to the box, which may have been cut down by the window.
            for (int x = std::max(x0, int(b.left)); x < std::min(x1, int(b.right)); ++x)
                m.on[std::size_t(y) * m.w + (x - b.left)] = 1;
        }
    }
    return m;
}

void PaintMask(const Target& t, const ShapeMask& m, const Paint& p) {
    // A none paint skips building the region.
    if (!p.none) FillRegion(t, m.region(), p);
}

}  // namespace

HRGN CreateRoundRectRgn(int l, int t, int r, int b, int ew, int eh) {
    HRGN h = CreateRectRgn(0, 0, 0, 0);
    // The corners are normalised, so reversed coordinates give the same region.
    RECT box{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
    h->region = RoundRectRegion(box, ew, eh);
    return h;
}

HRGN CreateEllipticRgn(int l, int t, int r, int b) {
    HRGN h = CreateRectRgn(0, 0, 0, 0);
    RECT box{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
    // The window is the box itself, so the whole ellipse is computed.
    h->region = EllipseMask(box, box).region();
    return h;
}

HRGN CreatePolygonRgn(const POINT* pts, int count, int mode) {
    // A null or too-short point list gives an empty region, not a failure.
    if (!pts || count < 3) return CreateRectRgn(0, 0, 0, 0);
    HRGN h = CreateRectRgn(0, 0, 0, 0);
    h->region = PolygonMask(std::vector<POINT>(pts, pts + count), mode).region();
    return h;
}

// ---- pens and lines ----
namespace {

// The DC's pen state, captured once per drawing call.
struct PenState {
    // Starts as "no pen", which PenOf keeps for a null or PS_NULL pen.
    bool none = true;
    int width = 1;
    int style = PS_SOLID;
    Pixel color = 0;
    // The colour of gaps in a styled line, used only when gapOpaque is set.
    Pixel gap = 0;
    bool gapOpaque = false;
    int rop2 = R2_COPYPEN;
    // Carries across every segment drawn with this PenState, so the dash pattern continues around
    // corners.
    int step = 0;  // position in the dash pattern
};

PenState PenOf(HDC dc) {
    PenState ps;
    HPEN p = dc->state.pen;
    if (!p || p->style == PS_NULL) return ps;
    ps.none = false;
    ps.width = p->width;
    ps.style = p->style;
    // The DC pen takes the DC's current pen colour, and other pens use their own colour.
    ps.color = DeviceColor(dc->state.bitmap, p->dcPen ? dc->state.dcPenColor : p->color);
    ps.gap = DeviceColor(dc->state.bitmap, dc->state.bkColor);
    ps.gapOpaque = dc->state.bkMode == OPAQUE;
    ps.rop2 = dc->state.rop2;
    return ps;
}

// Whether a pixel at this step of a styled cosmetic pen is a dash (true) or a gap.
bool DashOn(int style, int step) {
    // Dash and gap lengths in pixels, alternating and starting with a dash.
    static const int dash[] = {18, 6}, dot[] = {3, 3}, dashdot[] = {9, 6, 3, 6}, dashdotdot[] = {9, 3, 3, 3, 3, 3};
    const int* pat;
    int n;
    switch (style) {
    case PS_DASH: pat = dash; n = 2; break;
    case PS_DOT: pat = dot; n = 2; break;
    case PS_DASHDOT: pat = dashdot; n = 4; break;
    case PS_DASHDOTDOT: pat = dashdotdot; n = 6; break;
    // PS_ALTERNATE lights every other pixel.
    case PS_ALTERNATE: return step % 2 == 0;
    default: return true;
    }
    int total = 0;
    for (int i = 0; i < n; ++i) total += pat[i];
    // Finds the position within the repeat. For example, PS_DASHDOT at step 20: the total is 24
    // and pos = 20, which passes 9, 6 and 3 to leave 2 in the fourth entry, a gap.
    int pos = step % total;
    for (int i = 0; i < n; ++i) {
        if (pos < pat[i]) return i % 2 == 0;
        pos -= pat[i];
    }
    return true;
}

// Draws one pen point and advances the dash step, whether the point is drawn or not.
void Plot(const Target& t, PenState& pen, int x, int y) {
    // Only width-1 pens are styled. Wider pens and the solid and inside-frame styles are always
    // on.
    bool styled = pen.width == 1 && pen.style != PS_SOLID && pen.style != PS_INSIDEFRAME;
    bool on = !styled || DashOn(pen.style, pen.step);
    ++pen.step;
    if (!on && !pen.gapOpaque) return;
    Pixel c = on ? pen.color : pen.gap;
    // A thin pen sets one clipped pixel directly.
    if (pen.width <= 1) {
        if (!t.clip.contains(x, y)) return;
        t.bm->set(x, y, Rop2(pen.rop2, c, t.bm->get(x, y) & 0xFFFFFF));
        return;
    }
    // A wider pen paints a square width pixels wide, shifted up and left for even widths. Width 4
    // covers x-2 to x+1, and width 3 covers x-1 to x+1.
    int h = pen.width / 2;
    FillDevice(t, RECT{x - h, y - h, x - h + pen.width, y - h + pen.width}, ColorPaint(c, pen.rop2));
}

// Bresenham from a to b in device coordinates, without the end point.
void DeviceLine(const Target& t, PenState& pen, POINT a, POINT b) {
    // dy is kept negative, so err = dx + dy drives both axis steps.
    long dx = std::labs(long(b.x) - a.x), dy = -std::labs(long(b.y) - a.y);
    int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    long err = dx + dy;
    long x = a.x, y = a.y;
    // Lines are walked pixel by pixel; one longer than 2^24 pixels is not drawn.
    long steps = std::max(dx, -dy);
    if (steps > (1L << 24)) return;
    // Points outside the clip box grown by the pen width are skipped. A wide pen centred just
    // outside the box can still reach into it.
    RECT near = t.clip.box();
    InflateRect(&near, pen.width, pen.width);
    bool styled = pen.width == 1 && pen.style != PS_SOLID && pen.style != PS_INSIDEFRAME;
    // The loop stops on reaching b, so b is not plotted. The vertex shared by consecutive segments
    // is drawn once, which matters for XOR.
    while (x != b.x || y != b.y) {
        if (x >= near.left && x < near.right && y >= near.top && y < near.bottom) Plot(t, pen, int(x), int(y));
        else if (styled) ++pen.step;  // the dash pattern runs on outside the clip
        // When both tests pass, the step is diagonal.
        long e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

POINT Dev(const Target& t, int x, int y) {
    // The offset is added in 64 bits so the sum cannot overflow before Pin.
    return POINT{Pin(std::int64_t(x) + t.offset.x), Pin(std::int64_t(y) + t.offset.y)};
}

RECT DevBox(const Target& t, int l, int tp, int r, int b) {
    // The corners are ordered first, so reversed rectangles map to the same box.
    POINT a = Dev(t, std::min(l, r), std::min(tp, b)), c = Dev(t, std::max(l, r), std::max(tp, b));
    return RECT{a.x, a.y, c.x, c.y};
}

// The device area a shape needs computing in: the clip box grown by more than the pen.
RECT Window(const Target& t, int penWidth) {
    RECT w = t.clip.box();
    InflateRect(&w, penWidth + 2, penWidth + 2);
    return w;
}

// Fills the mask with the brush and draws its border with the pen; without a pen the
// shape loses its right and bottom pixel row, as on Windows.
BOOL DrawShape(HDC dc, RECT box, const std::function<ShapeMask(const RECT&, const RECT&)>& make) {
    Target t = TargetOf(dc);
    if (!t.bm) return FALSE;
    PenState pen = PenOf(dc);
    if (pen.none) {
        box.right -= 1;
        box.bottom -= 1;
    }
    // A shape that is empty after the shrink draws nothing but still succeeds.
    if (box.right <= box.left || box.bottom <= box.top) return TRUE;
    ShapeMask m = make(box, Window(t, pen.width));
    Paint brush = BrushPaint(dc, dc->state.brush, dc->state.rop2);
    if (pen.none) {
        PaintMask(t, m, brush);
        return TRUE;
    }
    // The pen border lies inside the shape's outline, pen.width pixels thick.
    ShapeMask edge = m.border(pen.width);
    // The brush covers only the pixels the pen does not, so no pixel gets two raster operations.
    PaintMask(t, m.minus(edge), brush);
    PaintMask(t, edge, ColorPaint(pen.color, pen.rop2));
    return TRUE;
}

}  // namespace

BOOL MoveToEx(HDC dc, int x, int y, POINT* old) {
    if (!IsLiveDc(dc)) return FALSE;
    // Positions are kept in logical coordinates.
    if (old) *old = dc->state.position;
    dc->state.position = POINT{x, y};
    return TRUE;
}

BOOL GetCurrentPositionEx(HDC dc, POINT* out) {
    if (!IsLiveDc(dc) || !out) return FALSE;
    *out = dc->state.position;
    return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
    if (!IsLiveDc(dc)) return FALSE;
    Target t = TargetOf(dc);
    PenState pen = PenOf(dc);
    POINT from = dc->state.position;
    // The position moves even when nothing is drawn because there is no pen or bitmap.
    dc->state.position = POINT{x, y};
    // The end point is left out by DeviceLine.
    if (!pen.none && t.bm) DeviceLine(t, pen, Dev(t, from.x, from.y), Dev(t, x, y));
    return TRUE;
}

// Leaves the current position untouched. One PenState serves every segment, so dashes carry across
// vertices.
BOOL Polyline(HDC dc, const POINT* pts, int count) {
    if (!IsLiveDc(dc) || !pts || count < 2) return FALSE;
    Target t = TargetOf(dc);
    PenState pen = PenOf(dc);
    if (pen.none || !t.bm) return TRUE;
    for (int i = 0; i + 1 < count; ++i) DeviceLine(t, pen, Dev(t, pts[i].x, pts[i].y), Dev(t, pts[i + 1].x, pts[i + 1].y));
    return TRUE;
}

BOOL Polygon(HDC dc, const POINT* pts, int count) {
    if (!IsLiveDc(dc) || !pts || count < 2) return FALSE;
    Target t = TargetOf(dc);
    if (!t.bm) return FALSE;
    std::vector<POINT> dev;
    for (int i = 0; i < count; ++i) dev.push_back(Dev(t, pts[i].x, pts[i].y));
    RECT window = Window(t, 1);
    // The fill uses the polygon fill mode and samples the pixel's own point, matching the outline
    // below. It is drawn even when there is no pen.
    PaintMask(t, PolygonMask(dev, dc->state.polyFillMode, &window, true), BrushPaint(dc, dc->state.brush, dc->state.rop2));
    PenState pen = PenOf(dc);
    if (pen.none) return TRUE;
    // The wrap to index 0 closes the outline from the last point back to the first.
    for (int i = 0; i < count; ++i) DeviceLine(t, pen, dev[std::size_t(i)], dev[std::size_t((i + 1) % count)]);
    return TRUE;
}

BOOL Rectangle(HDC dc, int l, int tp, int r, int b) {
    if (!IsLiveDc(dc)) return FALSE;
    Target t = TargetOf(dc);
    if (!t.bm) return FALSE;
    RECT box = DevBox(t, l, tp, r, b);
    PenState pen = PenOf(dc);
    Paint brush = BrushPaint(dc, dc->state.brush, dc->state.rop2);
    if (pen.none) {
        // Without a pen, the right column and bottom row are left unfilled.
        FillDevice(t, RECT{box.left, box.top, box.right - 1, box.bottom - 1}, brush);
        return TRUE;
    }
    int w = pen.width;
    // The interior is inset by the pen width on every side. For example, the box 0,0,10,10 with
    // width 1 fills 1 to 9.
    FillDevice(t, RECT{box.left + w, box.top + w, box.right - w, box.bottom - w}, brush);
    // A styled thin pen is drawn as four lines along the box's inner edge. Each line leaves out
    // its end point, which the next line starts from, so each corner is drawn once.
    if (pen.width == 1 && pen.style != PS_SOLID && pen.style != PS_INSIDEFRAME) {
        POINT c[] = {{box.left, box.top}, {box.right - 1, box.top}, {box.right - 1, box.bottom - 1},
                     {box.left, box.bottom - 1}};
        for (int i = 0; i < 4; ++i) DeviceLine(t, pen, c[i], c[(i + 1) % 4]);
        return TRUE;
    }
    Paint p = ColorPaint(pen.color, pen.rop2);
    // Caps the pen width at half the smaller side, rounded up and at least 1. A box 5 wide with
    // width 10 gives (5 + 1) / 2 = 3.
    w = std::min<int>(w, std::max(1L, long(std::min(box.right - box.left, box.bottom - box.top) + 1) / 2));
    FillDevice(t, RECT{box.left, box.top, box.right, box.top + w}, p);
    FillDevice(t, RECT{box.left, box.bottom - w, box.right, box.bottom}, p);
    // The side bands fit between the top and bottom bands, so no pixel is painted twice.
    FillDevice(t, RECT{box.left, box.top + w, box.left + w, box.bottom - w}, p);
    FillDevice(t, RECT{box.right - w, box.top + w, box.right, box.bottom - w}, p);
    return TRUE;
}

BOOL RoundRect(HDC dc, int l, int tp, int r, int b, int ew, int eh) {
    if (!IsLiveDc(dc)) return FALSE;
    Target t = TargetOf(dc);
    return DrawShape(dc, DevBox(t, l, tp, r, b),
                     [&](const RECT& box, const RECT& window) { return RoundRectMask(box, ew, eh, window); });
}

BOOL Ellipse(HDC dc, int l, int tp, int r, int b) {
    if (!IsLiveDc(dc)) return FALSE;
    Target t = TargetOf(dc);
    // EllipseMask already matches the shape builder's signature.
    return DrawShape(dc, DevBox(t, l, tp, r, b), EllipseMask);
}

namespace {
// Keeps the pixels of the mask whose angle from the box centre lies on the arc from the
// start radial to the end radial in the DC's arc direction.
void KeepSector(ShapeMask& m, const RECT& shape, HDC dc, int xs, int ys, int xe, int ye) {
    Target t = TargetOf(dc);
    POINT s = Dev(t, xs, ys), e = Dev(t, xe, ye);
    double cx = (double(shape.left) + shape.right) / 2.0, cy = (double(shape.top) + shape.bottom) / 2.0;
    const double kTwoPi = 2 * M_PI;
    // y is flipped (cy - y) so that counter-clockwise on screen is a positive angle.
    double a0 = std::atan2(cy - s.y, s.x - cx), a1 = std::atan2(cy - e.y, e.x - cx);
    bool ccw = dc->state.arcDirection == AD_COUNTERCLOCKWISE;
    // Adding 4π before fmod makes the difference, which lies within (-2π, 2π), non-negative. For
    // example, counter-clockwise with a0 = 0 and a1 = π/2 gives a span of π/2, the quarter from
    // the right to the top.
    double span = std::fmod((ccw ? a1 - a0 : a0 - a1) + 2 * kTwoPi, kTwoPi);
    if (span == 0) return;  // equal radials: the whole ellipse
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x) {
            double a = std::atan2(cy - (m.box.top + y + 0.5), (m.box.left + x + 0.5) - cx);
            // Each pixel's angle past the start radial, measured in the same direction.
            double d = std::fmod((ccw ? a - a0 : a0 - a) + 2 * kTwoPi, kTwoPi);
            if (d > span) m.on[std::size_t(y) * m.w + x] = 0;
        }
}
}  // namespace

// Draws only the pen's ellipse border within the sector, with no brush. Unlike the closed shapes,
// the box is not shrunk.
BOOL Arc(HDC dc, int l, int tp, int r, int b, int xs, int ys, int xe, int ye) {
    if (!IsLiveDc(dc)) return FALSE;
    Target t = TargetOf(dc);
    PenState pen = PenOf(dc);
    if (pen.none || !t.bm) return TRUE;
    RECT box = DevBox(t, l, tp, r, b);
    ShapeMask edge = EllipseMask(box, Window(t, pen.width)).border(pen.width);
    KeepSector(edge, box, dc, xs, ys, xe, ye);
    PaintMask(t, edge, ColorPaint(pen.color, pen.rop2));
    return TRUE;
}

// ---- rectangles with brushes ----
int FillRect(HDC dc, const RECT* r, HBRUSH brush) {
    // FALSE comes back for a dead DC, a null rectangle, a missing bitmap, or a brush that does not
    // resolve.
    if (!IsLiveDc(dc) || !r) return FALSE;
    Target t = TargetOf(dc);
    if (!t.bm || !ResolveBrush(brush)) return FALSE;
    // No raster operation is passed, so the fill uses BrushPaint's default and not the DC's.
    FillDevice(t, DevBox(t, r->left, r->top, r->right, r->bottom), BrushPaint(dc, brush));
    return TRUE;
}

// Draws a one-pixel frame with the brush. The side lines fit between the top and bottom rows, so
// corners are not painted twice.
int FrameRect(HDC dc, const RECT* r, HBRUSH brush) {
    if (!IsLiveDc(dc) || !r) return FALSE;
    Target t = TargetOf(dc);
    if (!t.bm || !ResolveBrush(brush)) return FALSE;
    RECT b = DevBox(t, r->left, r->top, r->right, r->bottom);
    if (b.right <= b.left || b.bottom <= b.top) return TRUE;
    Paint p = BrushPaint(dc, brush);
    FillDevice(t, RECT{b.left, b.top, b.right, b.top + 1}, p);
    FillDevice(t, RECT{b.left, b.bottom - 1, b.right, b.bottom}, p);
    FillDevice(t, RECT{b.left, b.top + 1, b.left + 1, b.bottom - 1}, p);
    FillDevice(t, RECT{b.right - 1, b.top + 1, b.right, b.bottom - 1}, p);
    return TRUE;
}

BOOL InvertRect(HDC dc, const RECT* r) {
    if (!IsLiveDc(dc) || !r) return FALSE;
    Target t = TargetOf(dc);
    if (!t.bm) return FALSE;
    // R2_NOT ignores the paint colour and inverts the destination.
    FillDevice(t, DevBox(t, r->left, r->top, r->right, r->bottom), ColorPaint(0, R2_NOT));
    return TRUE;
}

BOOL DrawFocusRect(HDC dc, const RECT* r) {
    if (!IsLiveDc(dc) || !r) return FALSE;
    Target t = TargetOf(dc);
    if (!t.bm) return FALSE;
    RECT b = DevBox(t, r->left, r->top, r->right, r->bottom);
    if (b.right <= b.left || b.bottom <= b.top) return TRUE;
    // Every other pixel of the frame (by device position) is inverted, so drawing the same
    // rectangle twice restores it.
    auto dot = [&](int x, int y) {
        // Uses the parity of x + y in device coordinates.
        if (((x + y) & 1) == 0 && t.clip.contains(x, y)) t.bm->set(x, y, Rop2(R2_NOT, 0, t.bm->get(x, y) & 0xFFFFFF));
    };
    // Only the part of the frame inside the clip box is walked.
    RECT cb = t.clip.box();
    for (int x = std::max(b.left, cb.left); x < std::min(b.right, cb.right); ++x) {
        dot(x, b.top);
        // A rectangle one pixel tall has only one row to draw.
        if (b.bottom - 1 > b.top) dot(x, b.bottom - 1);
    }
    // The sides leave out the top and bottom rows, which were walked above.
    for (int y = std::max(b.top + 1, cb.top); y < std::min(b.bottom - 1, cb.bottom); ++y) {
        dot(b.left, y);
        if (b.right - 1 > b.left) dot(b.right - 1, y);
    }
    return TRUE;
}

// Returns CLR_INVALID for a point outside the clip or a DC without a bitmap.
COLORREF GetPixel(HDC dc, int x, int y) {
    if (!IsLiveDc(dc)) return CLR_INVALID;
    Target t = TargetOf(dc);
    POINT p = Dev(t, x, y);
    if (!t.bm || !t.clip.contains(p.x, p.y)) return CLR_INVALID;
    return ToColorRef(t.bm->get(p.x, p.y) & 0xFFFFFF);
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF c) {
    if (!IsLiveDc(dc)) return CLR_INVALID;
    Target t = TargetOf(dc);
    POINT p = Dev(t, x, y);
    if (!t.bm || !t.clip.contains(p.x, p.y)) return CLR_INVALID;
    t.bm->set(p.x, p.y, ToPixel(c & 0xFFFFFF));
    // Reads the pixel back, so the result is the colour actually stored.
    return ToColorRef(t.bm->get(p.x, p.y) & 0xFFFFFF);
}

BOOL SetPixelV(HDC dc, int x, int y, COLORREF c) { return SetPixel(dc, x, y, c) != CLR_INVALID; }

// ---- regions painted ----
BOOL FillRgn(HDC dc, HRGN rgn, HBRUSH brush) {
    if (!IsLiveDc(dc) || !Live(rgn) || !ResolveBrush(brush)) return FALSE;
    Target t = TargetOf(dc);
    // Works on a copy, so offsetting into device coordinates leaves the region handle unchanged.
    Region r = rgn->region;
    r.offset(t.offset.x, t.offset.y);
    FillRegion(t, r, BrushPaint(dc, brush));
    return TRUE;
}

BOOL FrameRgn(HDC dc, HRGN rgn, HBRUSH brush, int w, int h) {
    if (!IsLiveDc(dc) || !Live(rgn) || !ResolveBrush(brush) || w < 0 || h < 0) return FALSE;
    Region inner = rgn->region;
    // Intersects the region with copies of itself shifted by w both ways across and by h both ways
    // down. Pixels closer than that to the outside drop out.
    for (auto [dx, dy] : {std::pair{w, 0}, {-w, 0}, {0, h}, {0, -h}}) {
        Region moved = rgn->region;
        moved.offset(dx, dy);
        inner = Region::Combine(inner, moved, Region::Op::And);
    }
    // The frame is the region minus that core. For example, a 10x10 rectangle with w = h = 1
    // leaves a one-pixel ring.
    Region frame = Region::Combine(rgn->region, inner, Region::Op::Diff);
    Target t = TargetOf(dc);
    frame.offset(t.offset.x, t.offset.y);
    FillRegion(t, frame, BrushPaint(dc, brush));
    return TRUE;
}

// ---- edges ----
namespace {
// The system colours of one ring of an edge (top-left, bottom-right): raised and sunken
// rings, soft ones swapping the highlight tones, flat and mono ones drawn in one colour.
struct EdgeColors {
    int lt, rb;
};
// Mono and flat ignore whether the edge is sunken.
EdgeColors EdgeColor(bool inner, bool sunken, UINT flags) {
    if (flags & BF_MONO) return inner ? EdgeColors{COLOR_WINDOW, COLOR_WINDOW} : EdgeColors{COLOR_WINDOWFRAME, COLOR_WINDOWFRAME};
    if (flags & BF_FLAT) return inner ? EdgeColors{COLOR_BTNFACE, COLOR_BTNFACE} : EdgeColors{COLOR_BTNSHADOW, COLOR_BTNSHADOW};
    bool soft = flags & BF_SOFT;
    if (!sunken) {
        if (!inner) return {soft ? COLOR_BTNHIGHLIGHT : COLOR_3DLIGHT, COLOR_3DDKSHADOW};
        return {soft ? COLOR_3DLIGHT : COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW};
    }
    if (!inner) return {soft ? COLOR_3DDKSHADOW : COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT};
    return {soft ? COLOR_BTNSHADOW : COLOR_3DDKSHADOW, COLOR_3DLIGHT};
}

// One ring of an edge: left and top lines first, then right and bottom, which own the
// top-right and bottom-left corner pixels when they are drawn.
void EdgeRing(const Target& t, const RECT& b, EdgeColors c, UINT flags) {
    Paint lt = ColorPaint(DeviceColor(t.bm, GetSysColor(c.lt))), rb = ColorPaint(DeviceColor(t.bm, GetSysColor(c.rb)));
    // The left line stops short of the bottom row when that row is drawn, and the top line stops
    // short of the right column. Those corners take the bottom-right colour; with BF_RECT on
    // 0,0,10,10, the left line covers y 0 to 8.
    int leftEnd = (flags & BF_BOTTOM) ? b.bottom - 1 : b.bottom, topEnd = (flags & BF_RIGHT) ? b.right - 1 : b.right;
    if (flags & BF_LEFT) FillDevice(t, RECT{b.left, b.top, b.left + 1, leftEnd}, lt);
    if (flags & BF_TOP) FillDevice(t, RECT{b.left, b.top, topEnd, b.top + 1}, lt);
    if (flags & BF_RIGHT) FillDevice(t, RECT{b.right - 1, b.top, b.right, b.bottom}, rb);
    if (flags & BF_BOTTOM) FillDevice(t, RECT{b.left, b.bottom - 1, b.right, b.bottom}, rb);
}
}  // namespace

BOOL DrawEdge(HDC dc, RECT* r, UINT edge, UINT flags) {
    if (!IsLiveDc(dc) || !r) return FALSE;
    Target t = TargetOf(dc);
    if (!t.bm) return FALSE;
    RECT b = DevBox(t, r->left, r->top, r->right, r->bottom);
    // Each ring has a raised bit and a sunken bit.
    UINT outer = edge & BDR_OUTER, inner = edge & BDR_INNER;
    // Both raised and sunken for one ring draws nothing in that ring.
    if (outer == BDR_OUTER) outer = 0;
    if (inner == BDR_INNER) inner = 0;
    RECT cur = b;
    // Only the sides that were drawn move inward.
    auto shrink = [&](RECT& x) {
        if (flags & BF_LEFT) ++x.left;
        if (flags & BF_TOP) ++x.top;
        if (flags & BF_RIGHT) --x.right;
        if (flags & BF_BOTTOM) --x.bottom;
    };
    // The outer ring is drawn on the box edge and the inner ring inside it.
    if (outer) {
        EdgeRing(t, cur, EdgeColor(false, outer == BDR_SUNKENOUTER, flags), flags);
        shrink(cur);
    }
    if (inner) {
        EdgeRing(t, cur, EdgeColor(true, inner == BDR_SUNKENINNER, flags), flags);
        shrink(cur);
    }
    if (flags & BF_MIDDLE) {
        int c = (flags & BF_MONO) ? COLOR_WINDOW : COLOR_BTNFACE;
        // The middle fills what is left after the rings.
        FillDevice(t, cur, ColorPaint(DeviceColor(t.bm, GetSysColor(c))));
    }
    if (flags & BF_ADJUST) {
        *r = cur;
        OffsetRect(r, -t.offset.x, -t.offset.y);
    }
    return TRUE;
}

// Works in logical coordinates through the public drawing calls, which add the DC offset
// themselves.
BOOL DrawFrameControl(HDC dc, RECT* r, UINT type, UINT state) {
    if (!IsLiveDc(dc) || !r) return FALSE;
    Target t = TargetOf(dc);
    if (!t.bm) return FALSE;
    RECT box = *r;
    bool pushed = state & DFCS_PUSHED, flat = state & DFCS_FLAT, mono = state & DFCS_MONO;
    UINT edgeFlags = BF_RECT | BF_MIDDLE | BF_ADJUST | (flat ? BF_FLAT : 0) | (mono ? BF_MONO : 0);
    COLORREF mark = GetSysColor((state & DFCS_INACTIVE) ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
    // A temporary brush for the glyph, deleted before returning.
    HBRUSH markBrush = CreateSolidBrush(mark);
    switch (type) {
    case DFC_BUTTON: {
        // The low 5 bits select the kind of button.
        UINT kind = state & 0x1F;
        if (kind == DFCS_BUTTONPUSH) {
            DrawEdge(dc, &box, pushed ? EDGE_SUNKEN : EDGE_RAISED, edgeFlags);
        } else if (kind == DFCS_BUTTONRADIO || (kind & 0xF) == DFCS_BUTTONRADIO) {
            HRGN rgn = CreateEllipticRgn(box.left, box.top, box.right, box.bottom);
            FillRgn(dc, rgn, GetSysColorBrush(pushed ? COLOR_BTNFACE : COLOR_WINDOW));
            FrameRgn(dc, rgn, GetSysColorBrush(COLOR_BTNSHADOW), 1, 1);
            if (state & DFCS_CHECKED) {
                // The check dot is inset by a quarter of each side plus 1. A 16x16 box gives w =
                // 4, so a dot 6 pixels across.
                int w = (box.right - box.left) / 4, h = (box.bottom - box.top) / 4;
                HRGN dot = CreateEllipticRgn(box.left + w + 1, box.top + h + 1, box.right - w - 1, box.bottom - h - 1);
                FillRgn(dc, dot, markBrush);
                DeleteObject(dot);
            }
            DeleteObject(rgn);
        } else {
            // A check box gets a sunken edge, and the box shrunk by that edge is filled.
            DrawEdge(dc, &box, EDGE_SUNKEN, BF_RECT | BF_ADJUST | (flat ? BF_FLAT : 0) | (mono ? BF_MONO : 0));
            FillRect(dc, &box, GetSysColorBrush(pushed ? COLOR_BTNFACE : COLOR_WINDOW));
            if (state & DFCS_CHECKED) {
                // A tick three pixels thick: down-right then up-right.
                int w = box.right - box.left, h = box.bottom - box.top;
                // The tick starts a fifth in, turns at two fifths and ends a fifth from the right.
                int x0 = box.left + w / 5, y0 = box.top + h / 2 - 1, mid = box.left + w * 2 / 5;
                for (int x = x0; x < box.right - w / 5; ++x) {
                    // y runs down by one per column up to mid and then back up. With w = 20 at
                    // left 0: x0 = 4, mid = 8, and the tick reaches y0 + 4 at x = 8.
                    int y = x <= mid ? y0 + (x - x0) : y0 + (mid - x0) - (x - mid);
                    RECT dot{x, y, x + 1, y + 3};
                    FillRect(dc, &dot, markBrush);
                }
            }
        }
        break;
    }
    case DFC_SCROLL:
    case DFC_CAPTION: {
        DrawEdge(dc, &box, pushed ? EDGE_SUNKEN : EDGE_RAISED, edgeFlags);
        // The glyph shifts one pixel right and down when pushed.
        int cx = (box.left + box.right) / 2 + (pushed ? 1 : 0), cy = (box.top + box.bottom) / 2 + (pushed ? 1 : 0);
        // The glyph's half-size is a quarter of the smaller side, at least 1.
        int n = std::max(1, int(std::min(box.right - box.left, box.bottom - box.top)) / 4);
        UINT kind = state & 0x1F;
        for (int i = 0; i < n; ++i) {
            RECT line{};
            if (type == DFC_CAPTION) {
                if (kind == DFCS_CAPTIONCLOSE) {
                    // The close glyph sets four 2-pixel dots per step, which form the two
                    // diagonals of an X.
                    RECT a{cx - n + i * 2 / 2, cy - n + i, cx - n + i + 2, cy - n + i + 1};
                    RECT b2{cx + n - i - 2, cy - n + i, cx + n - i, cy - n + i + 1};
                    RECT c{cx - n + i, cy + n - i - 1, cx - n + i + 2, cy + n - i};
                    RECT d{cx + n - i - 2, cy + n - i - 1, cx + n - i, cy + n - i};
                    for (RECT* q : {&a, &b2, &c, &d}) FillRect(dc, q, markBrush);
                    continue;
                }
                // The minimise bar sits at the bottom and every other caption bar at the top. It
                // is drawn once, and the break ends the loop.
                line = kind == DFCS_CAPTIONMIN ? RECT{cx - n, cy + n - 2, cx + n, cy + n}
                                               : RECT{cx - n, cy - n, cx + n, cy - n + 2};
                FillRect(dc, &line, markBrush);
                break;
            }
            // Arrow triangles: row i of the triangle is 2i+1 pixels long.
            int lo = -i, hi = i + 1, off = i - n / 2;
            switch (kind) {
            case DFCS_SCROLLUP: line = RECT{cx + lo, cy + off, cx + hi, cy + off + 1}; break;
            // An unlisted kind leaves line empty, so FillRect paints nothing.
            case DFCS_SCROLLDOWN: case DFCS_SCROLLCOMBOBOX: line = RECT{cx + lo, cy - off, cx + hi, cy - off + 1}; break;
            case DFCS_SCROLLLEFT: line = RECT{cx + off, cy + lo, cx + off + 1, cy + hi}; break;
            case DFCS_SCROLLRIGHT: line = RECT{cx - off, cy + lo, cx - off + 1, cy + hi}; break;
            }
            FillRect(dc, &line, markBrush);
        }
        break;
    }
    default:
        // Other control types get only the edge and its middle fill.
        DrawEdge(dc, &box, pushed ? EDGE_SUNKEN : EDGE_RAISED, edgeFlags);
        break;
    }
    DeleteObject(markBrush);
    return TRUE;
}

}  // namespace platform
