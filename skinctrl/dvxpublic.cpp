/*
 * Drawing, geometry and window helpers shared by the skinned controls. Most picture drawing ends
 * in BlitKeyed, which uses TransparentBlt to leave out a key colour or StretchBlt to copy. Above
 * it sit frame slicing, a nine-part stretch with unscaled corners and a three-frame stretch with
 * unscaled ends. Other helpers fill gradients, swap key colours, turn bitmaps by remapping pixels
 * and build window regions from a bitmap's non-key pixels. The rest draws combo buttons, tests
 * focus including MDI children, shortens text with an ellipsis and pushes a UI style and file
 * theme to a container's children.
 */
#include "skinctrl/dvxpublic.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/graphics/resources.h"
#include "platform/windows/window.h"
#include "skinctrl/dvxcontrol.h"
#include "skinctrl/dvxfiletheme.h"

namespace skinctrl {

using namespace platform;

namespace {

// The device context of the bitmap's canvas, used as the GDI blit source or target.
HDC DcOf(TBitmap* bitmap) { return bitmap->Canvas()->Handle(); }

// Copies (x, y, w, h) of the source bitmap to (dx, dy) of the canvas, skipping key pixels
// when keyed; with a different destination size the source is stretched (nearest pixel).
void BlitKeyed(TCanvas* canvas, const TRect& dst, TBitmap* source, const TRect& src, bool keyed, TColor key) {
    // An empty rectangle on either side draws nothing.
    if (dst.Width() <= 0 || dst.Height() <= 0 || src.Width() <= 0 || src.Height() <= 0) return;
    HDC d = canvas->Handle();
    HDC s = DcOf(source);
    if (keyed)
        TransparentBlt(d, dst.left, dst.top, dst.Width(), dst.Height(), s, src.left, src.top, src.Width(),
                       src.Height(), UINT(ColorToRGB(key)));
    else
        StretchBlt(d, dst.left, dst.top, dst.Width(), dst.Height(), s, src.left, src.top, src.Width(), src.Height(),
                   SRCCOPY);
}

// Each edge is clamped separately into 0..w and 0..h, so a rectangle wholly outside collapses to
// zero width or height.
TRect ClampTo(TRect r, int w, int h) {
    r.left = std::clamp(r.left, 0, w);
    r.right = std::clamp(r.right, 0, w);
    r.top = std::clamp(r.top, 0, h);
    r.bottom = std::clamp(r.bottom, 0, h);
    return r;
}

}  // namespace

// ---------------------------------------------------------------- pictures

void SpitBitmap(TBitmap* source, TBitmap* dest, int count, int index) {
    // Source frames lie side by side; index counts from 1. Width 100 with 3 frames gives frames 33
    // wide at 0, 33 and 67: the last is taken from the right edge, so the spare column from the
    // division falls before it. Any bad argument leaves dest sized 0 by 0.
    if (!dest) return;
    int frameWidth = (source && count > 0) ? source->Width() / count : 0;
    if (!source || count < 1 || index < 1 || index > count || frameWidth <= 0 || source->Height() <= 0) {
        dest->SetSize(0, 0);
        return;
    }
    int height = source->Height();
    int left = index == count ? source->Width() - frameWidth : frameWidth * (index - 1);
    TBitmap frame;
    frame.SetPixelFormat(pf32bit);
    frame.SetSize(frameWidth, height);
    // The frame goes through a 32-bit intermediate bitmap before reaching dest.
    BitBlt(DcOf(&frame), 0, 0, frameWidth, height, DcOf(source), left, 0, SRCCOPY);
    dest->SetHeight(height);
    dest->SetWidth(frameWidth);
    BitBlt(DcOf(dest), 0, 0, frameWidth, height, DcOf(&frame), 0, 0, SRCCOPY);
}

void SpitDraw(TBitmap* bitmap, TCanvas* canvas, const TRect& rect, bool transparent) {
    // Nine-part drawing: each corner comes from a half of the picture, unscaled and clipped to its
    // quarter of rect. The edges and centre are stretched between whatever the corners covered.
    if (!bitmap || !canvas || bitmap->Empty()) return;
    const int W = bitmap->Width(), H = bitmap->Height();
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;

    // A corner: the part of its source rectangle that fits its quarter of the destination,
    // taken from the picture's outer corner, drawn unscaled; returns the rectangle covered.
    auto corner = [&](TRect src, TRect quarter, bool right, bool bottom) {
        // Corner size is the smaller of the clamped source and the destination quarter. A
        // destination smaller than the picture therefore shows less of each corner instead of
        // shrinking it.
        src = ClampTo(src, W, H);
        int cw = std::max(0, std::min(src.Width(), quarter.Width()));
        int ch = std::max(0, std::min(src.Height(), quarter.Height()));
        int x = right ? rect.right - cw : 0;
        int y = bottom ? rect.bottom - ch : 0;
        TRect covered(x, y, x + cw, y + ch);
        if (cw > 0 && ch > 0) {
            int sx = right ? src.right - cw : src.left;
            int sy = bottom ? src.bottom - ch : src.top;
            BlitKeyed(canvas, covered, bitmap, TRect(sx, sy, sx + cw, sy + ch), transparent, DVX_KEY_COLOR);
        }
        return covered;
    };
    enum Cut { Left, Right, Top, Bottom };
    // An edge or the centre: the source stretched over dst, key pixels left out; a source
    // thicker than dst across the edge is first cut to its outer part.
    auto stretch = [&](TRect src, const TRect& dst, int cut) {
        if (dst.Width() <= 0 || dst.Height() <= 0) return;
        src = ClampTo(src, W, H);
        // Left keeps the source's leftmost columns, Right its rightmost, Top its top rows and
        // Bottom its bottom rows. The centre passes -1 and is never cut.
        if (cut == Left && dst.Width() < src.Width()) src.right = src.left + dst.Width();
        if (cut == Right && dst.Width() < src.Width()) src.left = src.right - dst.Width();
        if (cut == Top && dst.Height() < src.Height()) src.bottom = src.top + dst.Height();
        if (cut == Bottom && dst.Height() < src.Height()) src.top = src.bottom - dst.Height();
        BlitKeyed(canvas, dst, bitmap, src, true, DVX_KEY_COLOR);
    };

    // Example: a 20 by 20 picture gives halves of 10. Its top-left corner is then a 10 by 10 block
    // drawn unscaled into any destination quarter at least that large.
    const int W2 = W / 2, H2 = H / 2, w2 = w / 2, h2 = h / 2;
    TRect tl = corner(TRect(0, 0, W2, H2), TRect(0, 0, w2, h2), false, false);
    TRect bl = corner(TRect(0, H - H2 + 1, W2, H), TRect(0, h - h2 + 1, w2, h), false, true);
    stretch(TRect(0, H2, W2, H - H2), TRect(0, tl.bottom, tl.right, bl.top), Left);
    TRect tr = corner(TRect(W - W2 + 1, 0, W, H2), TRect(w - w2 + 1, 0, w, h2), true, false);
    TRect br = corner(TRect(W - W2 + 1, H - H2 + 1, W, H), TRect(w - w2 + 1, h - h2 + 1, w, h), true, true);
    stretch(TRect(W - W2 + 1, H - H2, W, H2 + 2), TRect(tr.left, tr.bottom, tr.right, br.top), Right);
    stretch(TRect(W2, 0, W - W2 + 1, H2), TRect(tl.right, 0, tr.left, tl.bottom), Top);
    stretch(TRect(W2, H2, W - W2 + 1, H - H2), TRect(tl.right, tl.bottom, tr.left, br.top - 1), -1);
    stretch(TRect(W2, H - H2, W - W2 + 1, H), TRect(tl.right - 1, bl.top - 1, br.left, br.bottom), Bottom);
}

namespace {

// The three-frame stretches share this: ends unscaled, the middle stretched.
void ThreeFrames(TBitmap* bitmap, TCanvas* canvas, const TRect& rect, bool masked, TColor mask, bool fill,
                 TColor fillColor, int middleBottom) {
    if (!bitmap || !canvas || bitmap->Empty()) return;
    // The bitmap holds three equal frames: left end, middle, right end.
    const int fw = bitmap->Width() / 3, H = bitmap->Height();
    if (fw <= 0) return;
    // Narrower than one frame: only the first columns of the left frame are drawn, and nothing
    // else.
    if (rect.Width() < fw) {
        int cut = std::max(0, rect.Width());
        BlitKeyed(canvas, TRect(rect.left, rect.top, rect.left + cut, rect.top + H), bitmap, TRect(0, 0, cut, H), masked,
             mask);
        return;
    }
    // The end frames are always drawn at the bitmap's own height, whatever rect's height is.
    BlitKeyed(canvas, TRect(rect.left, rect.top, rect.left + fw, rect.top + H), bitmap, TRect(0, 0, fw, H), masked, mask);
    BlitKeyed(canvas, TRect(rect.right - fw, rect.top, rect.right, rect.top + H), bitmap, TRect(2 * fw, 0, 3 * fw, H),
         masked, mask);
    // The middle's bottom comes from the caller: rect.bottom for SpitDrawHorizontal, and the
    // bitmap's height below rect.top for SpitDrawHorizontal2.
    TRect middle(rect.left + fw, rect.top, rect.right - fw, middleBottom);
    if (!fill) {
        BlitKeyed(canvas, middle, bitmap, TRect(fw, 0, 2 * fw, H), masked, mask);
        return;
    }
    // In fill mode the middle frame is keyed onto a piece filled with fillColor, so its key pixels
    // show that colour. The piece is then stretched over the middle without a key.
    TBitmap piece;
    piece.SetPixelFormat(pf32bit);
    piece.SetSize(fw, H);
    piece.Canvas()->Brush()->SetColor(fillColor);
    piece.Canvas()->FillRect(TRect(0, 0, fw, H));
    BlitKeyed(piece.Canvas(), TRect(0, 0, fw, H), bitmap, TRect(fw, 0, 2 * fw, H), masked, mask);
    BlitKeyed(canvas, middle, &piece, TRect(0, 0, fw, H), false, 0);
}

}  // namespace

void SpitDrawHorizontal(TBitmap* bitmap, TCanvas* canvas, const TRect& rect, bool usePixelAsMask, TColor fillColor,
                        bool maskPixelFromTop) {
    if (!bitmap || bitmap->Empty()) return;
    TColor mask = DVX_KEY_COLOR;
    // The key colour is either the fixed key or the bitmap's own pixel in column 0 of its top or
    // bottom row.
    if (usePixelAsMask) mask = bitmap->Canvas()->Pixels(0, maskPixelFromTop ? 0 : bitmap->Height() - 1);
    ThreeFrames(bitmap, canvas, rect, true, mask, true, fillColor, rect.bottom);
}

void SpitDrawHorizontal2(TBitmap* bitmap, TCanvas* canvas, const TRect& rect, bool masked, TColor maskColor) {
    if (!bitmap || bitmap->Empty()) return;
    ThreeFrames(bitmap, canvas, rect, masked, maskColor, false, 0, rect.top + bitmap->Height());
}

void ResizeImage(TBitmap* bitmap, TCanvas* canvas, const TRect& rect) {
    if (!bitmap || !canvas || bitmap->Empty()) return;
    HDC dc = canvas->Handle();
    // HALFTONE gives averaged pixels when scaling. The previous mode is restored afterwards.
    int old = SetStretchBltMode(dc, HALFTONE);
    StretchBlt(dc, rect.left, rect.top, rect.Width(), rect.Height(), DcOf(bitmap), 0, 0, bitmap->Width(),
               bitmap->Height(), SRCCOPY);
    SetStretchBltMode(dc, old);
}

// Tiles start at the canvas origin; rect gives only the extent. With 32-pixel tiles and width 100,
// columns are drawn at 0, 32, 64, 96 and 128.
void TileDraw(TCanvas* canvas, TPicture* picture, const TRect& rect) {
    if (!canvas || !picture || !picture->Graphic() || picture->Width() <= 0 || picture->Height() <= 0) return;
    const int pw = picture->Width(), ph = picture->Height();
    for (int x = 0; x < pw + rect.Width(); x += pw)
        for (int y = 0; y < ph + rect.Height(); y += ph) canvas->Draw(x, y, picture->Graphic());
}

void ScanColor(TBitmap* bitmap, TColor oldColor, TColor newColor) {
    if (!bitmap) return;
    // Forces 24-bit so each pixel is three bytes in blue, green, red order.
    bitmap->SetPixelFormat(pf24bit);
    COLORREF from = ColorToRGB(oldColor), to = ColorToRGB(newColor);
    for (int y = 0; y < bitmap->Height(); ++y) {
        auto* row = static_cast<BYTE*>(bitmap->ScanLine(y));
        for (int x = 0; x < bitmap->Width(); ++x) {
            BYTE* p = row + 3 * x;
            // Only exact matches of the old colour are replaced.
            if (RGB(p[2], p[1], p[0]) == from) {
                p[0] = GetBValue(to);
                p[1] = GetGValue(to);
                p[2] = GetRValue(to);
            }
        }
    }
    bitmap->Canvas()->Refresh();
}

namespace {

// Each channel is a + trunc((b − a) / span × step). Red 0 to 255 over span 10 at step 4 gives 102.
TColor GradientColor(COLORREF c1, COLORREF c2, int span, int step) {
    auto part = [&](int a, int b) { return int(std::trunc(double(b - a) / span * step)) + a; };
    return RGB(BYTE(part(GetRValue(c1), GetRValue(c2))), BYTE(part(GetGValue(c1), GetGValue(c2))),
               BYTE(part(GetBValue(c1), GetBValue(c2))));
}

}  // namespace

void DrawHorizontalGradient(TCanvas* canvas, const TRect& rect, TColor fromColor, TColor toColor) {
    if (!canvas || rect.bottom == rect.top) return;
    COLORREF c1 = ColorToRGB(fromColor), c2 = ColorToRGB(toColor);
    int span = rect.bottom - rect.top;
    auto row = [&](int y, TColor c) {
        canvas->Pen()->SetColor(c);
        canvas->MoveTo(rect.left, y);
        canvas->LineTo(rect.right, y);
    };
    // The first row is fromColor and the last is toColor. Interior rows use steps 0 upwards, so
    // with height 10, rows 1..8 get steps 0..7.
    row(rect.top, fromColor);
    for (int y = rect.top + 1; y <= rect.bottom - 2; ++y) row(y, GradientColor(c1, c2, span, y - rect.top - 1));
    row(rect.bottom - 1, toColor);
}

void DrawVerticalGradient(TCanvas* canvas, const TRect& rect, TColor fromColor, TColor toColor) {
    if (!canvas || rect.right == rect.left) return;
    COLORREF c1 = ColorToRGB(fromColor), c2 = ColorToRGB(toColor);
    int span = rect.right - rect.left;
    auto column = [&](int x, TColor c) {
        canvas->Pen()->SetColor(c);
        canvas->MoveTo(x, rect.top);
        canvas->LineTo(x, rect.bottom);
    };
    column(rect.left, fromColor);
    // Same scheme as the horizontal gradient, one column at a time from left to right.
    for (int x = rect.left + 1; x <= rect.right - 2; ++x) column(x, GradientColor(c1, c2, span, x - rect.left - 1));
    column(rect.right - 1, toColor);
}

namespace {

// Rebuilds the bitmap from a mapping of new pixel positions to old ones.
template <class Map>
void Rotate(TBitmap* bitmap, bool swapSides, Map oldOf) {
    // Every pixel is read into a vector first because the bitmap is replaced only at the end.
    // oldOf maps each new position, with the old width and height, to its old position.
    if (!bitmap || bitmap->Empty()) return;
    const int W = bitmap->Width(), H = bitmap->Height();
    const int nw = swapSides ? H : W, nh = swapSides ? W : H;
    bitmap->SetPixelFormat(pf32bit);
    std::vector<std::uint32_t> old(std::size_t(W) * std::size_t(H));
    for (int y = 0; y < H; ++y) {
        auto* row = static_cast<std::uint32_t*>(bitmap->ScanLine(y));
        std::copy(row, row + W, old.begin() + std::ptrdiff_t(y) * W);
    }
    TBitmap turned;
    turned.SetPixelFormat(pf32bit);
    turned.SetSize(nw, nh);
    for (int y = 0; y < nh; ++y) {
        auto* row = static_cast<std::uint32_t*>(turned.ScanLine(y));
        for (int x = 0; x < nw; ++x) {
            auto [ox, oy] = oldOf(x, y, W, H);
            row[x] = old[std::size_t(oy) * std::size_t(W) + std::size_t(ox)];
        }
    }
    bitmap->Assign(&turned);
}

}  // namespace

void RoundPicture(TBitmap* bitmap) {
    // A quarter turn anticlockwise: width and height swap, and the old top-right pixel becomes the
    // new top-left.
    Rotate(bitmap, true, [](int x, int y, int W, int) { return std::pair{W - 1 - y, x}; });
}

void RoundPicture2(TBitmap* bitmap) {
    // A half turn: each pixel moves to the mirrored position in both directions, and the size
    // stays the same.
    Rotate(bitmap, false, [](int x, int y, int W, int H) { return std::pair{W - 1 - x, H - 1 - y}; });
}

void RoundPicture3(TBitmap* bitmap) {
    // A quarter turn clockwise: the old top-left pixel becomes the new top-right.
    Rotate(bitmap, true, [](int x, int y, int, int H) { return std::pair{y, H - 1 - x}; });
}

void DoTrans(TCanvas* canvas, TControl* control) {
    // Without a parent there is nothing behind the control to paint.
    if (!canvas || !control || !control->Parent()) return;
    DrawParentImage(control, canvas->Handle());
}

void DrawControlBorder(TWinControl* control, TColor borderColor, TColor innerColor, bool drawInner) {
    if (!control) return;
    HWND hwnd = control->Handle();
    // The window DC covers the non-client area too. The rectangle is moved to origin 0,0 so the
    // frame sits on the window's outer pixels.
    HDC dc = GetWindowDC(hwnd);
    if (!dc) return;
    RECT r;
    GetWindowRect(hwnd, &r);
    OffsetRect(&r, -r.left, -r.top);
    HBRUSH border = CreateSolidBrush(ColorToRGB(borderColor));
    FrameRect(dc, &r, border);
    DeleteObject(border);
    if (drawInner) {
        // The inner frame is one pixel inside the outer one.
        InflateRect(&r, -1, -1);
        HBRUSH inner = CreateSolidBrush(ColorToRGB(innerColor));
        FrameRect(dc, &r, inner);
        DeleteObject(inner);
    }
    ReleaseDC(hwnd, dc);
}

// Builds one rectangle per horizontal run of non-key pixels in each row, then combines them into a
// region.
HRGN BitmapRegion(TBitmap* bitmap, TColor transparentColor) {
    std::vector<RECT> runs;
    if (bitmap && !bitmap->Empty()) {
        const int W = bitmap->Width(), H = bitmap->Height();
        TBitmap pixels;
        pixels.Assign(bitmap);
        pixels.SetPixelFormat(pf32bit);
        COLORREF key = ColorToRGB(transparentColor);
        for (int y = 0; y < H; ++y) {
            auto* row = static_cast<std::uint32_t*>(pixels.ScanLine(y));
            bool open = false;
            int start = 0, end = 0;
            for (int x = 0; x < W; ++x) {
                std::uint32_t p = row[x];
                // A 32-bit pixel holds red in bits 16-23, green in 8-15 and blue in 0-7. It is
                // rebuilt as a colour value to compare with the key.
                bool clear = RGB(BYTE(p >> 16), BYTE(p >> 8), BYTE(p)) == key;
                if (!clear && x != W - 1) {
                    if (!open) start = x;
                    open = true;
                    end = x;
                } else if (open) {
                    runs.push_back(RECT{start, y, end + 1, y + 1});
                    open = false;
                }
            }
        }
    }
    // No runs gives an empty region.
    return runs.empty() ? CreateRectRgn(0, 0, 0, 0) : CreateRectListRgn(runs.data(), int(runs.size()));
}

void DrawComboButton(HDC dc, const TRect& button, TdvxUIStyle style, TColor buttonColor, TColor borderColor,
                     TColor arrowColor, bool enabled, bool rightToLeft, int arrowRaise) {
    // Null DCs and empty buttons draw nothing. The temporary canvas is bound to the caller's DC
    // and unbound before returning.
    if (!dc || button.IsEmpty()) return;
    TCanvas canvas;
    canvas.SetHandle(dc);
    if (style == MacOS || style == WinXP) {
        EnsureStyleResources();
        TBitmap picture;
        try {
            picture.LoadFromResourceName(HInstance, style == MacOS ? "MACOS_COMBOBOX_BUTTON" : "WINXP_COMBOBOX_BUTTON");
            canvas.StretchDraw(button, &picture);
        } catch (const Exception&) {
            // A missing picture leaves the platform's button showing.
        }
    } else {
        canvas.Brush()->SetStyle(bsSolid);
        canvas.Brush()->SetColor(buttonColor);
        canvas.FillRect(button);
        // A one-pixel separator line runs down the button's left edge, or its right edge for
        // right-to-left. It extends one pixel past the top and bottom.
        int x = rightToLeft ? button.right - 1 : button.left;
        canvas.Pen()->SetStyle(psSolid);
        canvas.Pen()->SetWidth(1);
        canvas.Pen()->SetColor(borderColor);
        canvas.MoveTo(x, button.top - 1);
        canvas.LineTo(x, button.bottom + 1);
    }
    // The WinXP style draws no arrow here.
    if (style != WinXP) {
        // The arrow is a downward triangle 6 pixels wide starting 3 left of the centre. ay is half
        // the button's height, raised by arrowRaise, and does not add button.top.
        int ax = (button.right - button.left) / 2 + button.left - 3;
        int ay = (button.bottom - button.top) / 2 - arrowRaise;
        auto triangle = [&](int d, TColor color) {
            canvas.Brush()->SetStyle(bsSolid);
            canvas.Brush()->SetColor(color);
            canvas.Pen()->SetStyle(psSolid);
            canvas.Pen()->SetWidth(1);
            canvas.Pen()->SetColor(color);
            canvas.Polygon({TPoint(ax + d, ay + d), TPoint(ax + d + 6, ay + d), TPoint(ax + d + 3, ay + d + 3)});
        };
        if (enabled) {
            triangle(0, arrowColor);
        } else {
            // A disabled arrow is a white triangle offset one pixel down and right, with a grey
            // one over it.
            triangle(1, clWhite);
            triangle(0, TColor(RGB(128, 128, 128)));
        }
    }
    canvas.SetHandle(nullptr);
}

void SetBitmapWindow(HWND window, TBitmap* bitmap, TColor transparentColor) {
    // The window takes the region built from the bitmap's non-key pixels, and TRUE redraws it.
    SetWindowRgn(window, BitmapRegion(bitmap, transparentColor), TRUE);
}

void SetWinControlTransparent(TWinControl* control) {
    if (!control) return;
    // Clears csOpaque and adds the extended transparent style to the window.
    control->SetControlStyle(control->ControlStyle() & ~csOpaque);
    HWND hwnd = control->Handle();
    SetWindowLongA(hwnd, GWL_EXSTYLE, GetWindowLongA(hwnd, GWL_EXSTYLE) | LONG(WS_EX_TRANSPARENT));
}

// ---------------------------------------------------------------- geometry and windows

bool InRect(const TPoint& point, const TRect& rect) { return InRect(point.x, point.y, rect); }

// Inclusive of the right and bottom edges: (10, 5) lies in (0, 0, 10, 10).
bool InRect(int x, int y, const TRect& rect) {
    return rect.left <= x && x <= rect.right && rect.top <= y && y <= rect.bottom;
}

void PlaceControl(TControl* control, const TPoint& point) {
    control->SetLeft(point.x);
    control->SetTop(point.y);
}

// Width and height are taken from the rectangle's edges.
void PlaceControl(TControl* control, const TRect& rect) {
    control->SetLeft(rect.left);
    control->SetTop(rect.top);
    control->SetWidth(rect.right - rect.left);
    control->SetHeight(rect.bottom - rect.top);
}

TRect GetWorkAreaRect() {
    // One screen: the main form's screen is the primary one.
    if (Application && Application->MainForm()) return GetWorkArea();
    // Without a main form, the system work area is asked for directly.
    RECT r{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &r, 0);
    return TRect(r.left, r.top, r.right, r.bottom);
}

bool FormHasFocus(TCustomForm* form) {
    TCustomForm* main = Application ? Application->MainForm() : nullptr;
    // Without a main form, only the form's own Active flag counts.
    if (!main) return form && form->Active();
    // An MDI main form always counts as focused.
    if (main->FormStyle() == fsMDIForm && form == main) return true;
    // No active window means the application is not in front, so nothing counts as focused.
    if (!GetActiveWindow()) return false;
    if (!form || form == main) return true;
    // An MDI child is the focused form when it is the active child of the main form's
    // client window.
    if (main->FormStyle() == fsMDIForm && form->HandleAllocated())
        if (HWND client = main->ClientHandle();
            client && reinterpret_cast<HWND>(SendMessage(client, WM_MDIGETACTIVE, 0, 0)) == form->WindowHandle())
            return true;
    // Otherwise the form's own Active flag decides.
    return form->Active();
}

// ---------------------------------------------------------------- texts and fonts

namespace {

// Byte lengths of the UTF-8 text's first 1, 2, ... characters.
std::vector<std::size_t> CharacterEnds(const std::string& text) {
    std::vector<std::size_t> ends;
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3, 11110xxx is
        // 4. Any other byte counts as one character of one byte.
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        // A sequence cut off at the end of the text is capped at its size.
        i = std::min(text.size(), i + n);
        ends.push_back(i);
    }
    return ends;
}

}  // namespace

// Text that fits is returned unchanged. Otherwise the longest whole-character prefix is returned
// with "...", measured with the ellipsis included.
std::string FormatStringWithWidth(TCanvas* canvas, const std::string& text, int width) {
    if (!canvas || canvas->TextWidth(text) <= width) return text;
    std::vector<std::size_t> ends = CharacterEnds(text);
    // A one-character text is returned whole even when it is too wide.
    if (ends.size() < 2) return text;
    // Candidates grow wider with each character: find the longest that fits.
    std::size_t lo = 1, hi = ends.size() - 1, best = 1;
    // Binary search over prefix counts 1..n−1; the full text is never a candidate because it
    // already failed. The result keeps at least one character even if that still does not fit.
    while (lo <= hi) {
        std::size_t mid = (lo + hi) / 2;
        if (canvas->TextWidth(text.substr(0, ends[mid - 1]) + "...") <= width) {
            best = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return text.substr(0, ends[best - 1]) + "...";
}

// Null or empty input gives an empty string.
std::string PCharToStr(const char* p) { return (p && *p) ? std::string(p) : std::string(); }

// Fixed English captions; & marks the accelerator letter. Values not listed give an empty string.
std::string GetLocaleButtonCaption(TMsgDlgBtn button) {
    switch (button) {
        case mbYes: return "&Yes";
        case mbNo: return "&No";
        case mbOK: return "OK";
        case mbCancel: return "Cancel";
        case mbAbort: return "&Abort";
        case mbRetry: return "&Retry";
        case mbIgnore: return "&Ignore";
        case mbHelp: return "&Help";
        case mbAll: return "All";
        case mbNoToAll: return "No to All";
        case mbYesToAll: return "Yes to All";
    }
    return "";
}

void GetCaptionFont(TFont*) {}

// ---------------------------------------------------------------- properties and styles

std::vector<TControl*> ChildControls(const TWinControl* container) {
    // A null container gives an empty list.
    std::vector<TControl*> children;
    if (!container) return children;
    // ControlCount counts the graphic children only, while Controls indexes the windowed
    // ones after them: walk the list to its end.
    for (int i = 0;; ++i) {
        // The loop ends only when Controls throws EListError past the last index.
        try {
            children.push_back(container->Controls(i));
        } catch (const EListError&) {
            break;
        }
    }
    return children;
}

// False for components that AsStyled cannot turn into a styled control.
bool IsHasProperty(TComponent* component, const std::string& name) {
    IdvxStyled* styled = AsStyled(component);
    return styled && styled->PublishesProperty(name);
}

// Only direct children with both properties are changed. The file theme is set before the UI
// style, so the style change runs with the new theme in place.
void ContainerApplyUIStyle(TWinControl* container, TdvxUIStyle uiStyle, TdvxFileTheme* fileTheme) {
    if (!container) return;
    for (TControl* child : ChildControls(container)) {
        if (!IsHasProperty(child, "FileTheme") || !IsHasProperty(child, "UIStyle")) continue;
        IdvxStyled* styled = AsStyled(child);
        styled->SetFileTheme(fileTheme);
        styled->SetUIStyle(uiStyle);
    }
}

// ---------------------------------------------------------------- platform

bool IsWinXP() { return true; }
// Fixed answers: XP-level features are reported present and Vista-level ones absent.
bool IsWinVista() { return false; }

// A null info returns false without calling the system. The caller sets info's size field, as the
// system call requires.
bool DVXGetScrollBarInfo(HWND window, int objectId, SCROLLBARINFO* info) {
    return info && GetScrollBarInfo(window, objectId, info);
}

bool DVXGetComboBoxInfo(HWND window, COMBOBOXINFO* info) { return info && GetComboBoxInfo(window, info); }

// time is the animation length in milliseconds; flags are passed through unchanged.
bool DVXAnimateWindow(HWND window, int time, int flags) {
    return AnimateWindow(window, DWORD(time), DWORD(flags));
}

}  // namespace skinctrl
