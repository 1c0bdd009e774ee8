// Header painting: the layout of image, caption and sort glyph in a header cell, the
// whole row painted into one bitmap and copied in one step, the edges of the classic
// styles, the XP look without themes, captions, and the header's utility images.
#include <algorithm>
#include <memory>
#include <mutex>

#include "platform/graphics/gdi.h"
#include "platform/graphics/imglist.h"
#include "treeview/vasttrees.h"
#include "treeview/vststrings.h"
#include "treeview/vtheader.h"
#include "treeview/vtinternal.h"

namespace treeview {

using namespace platform;

namespace {

constexpr TColor kTransparentColor = 0xFF00FF;

// 16 x 16 pictures drawn by code: 0 and 1 the drop marks (left, right), 2 and 3 the
// sort glyphs (descending, ascending), 4 and 5 the same for themed headers, 6, 7 and 8
// the left end, middle and right end of the XP hot-tracking bar.
std::unique_ptr<TBitmap> MakeUtilityStrip() {
    auto strip = std::make_unique<TBitmap>();
    strip->SetPixelFormat(pf32bit);
    // One 144 x 16 bitmap holds the nine images side by side; image n occupies columns n*16 to
    // n*16+15, and anything left in the key colour becomes transparent when the strip is added to
    // the list.
    strip->SetSize(16 * 9, 16);
    TCanvas* c = strip->Canvas();
    c->Brush()->SetColor(kTransparentColor);
    c->FillRect(TRect{0, 0, 16 * 9, 16});
    // Draws a four-row triangle inside image `image`: row 0 spans x 4..11 (8 pixels), and each
    // further row loses one pixel at each end, down to 7..8 (2 pixels). With up the widest row is
    // at y 6 and the tip at y 9; otherwise the widest row is at y 9 and the tip at y 6.
    auto triangle = [&](int image, bool up, TColor color) {
        int x0 = image * 16;
        for (int row = 0; row < 4; ++row) {
            int y = up ? 6 + row : 9 - row;
            for (int x = 4 + row; x <= 11 - row; ++x) c->SetPixels(x0 + x, y, color);
        }
    };
    // Images 2 and 3 use the button shadow colour; 4 and 5 use a fixed colour so they do not
    // follow the system scheme.
    triangle(2, false, clBtnShadow);
    triangle(3, true, clBtnShadow);
    triangle(4, false, 0x808080);
    triangle(5, true, 0x808080);
    // Drop marks: an arrow pointing into the cell from its left or right edge.
    for (int row = 0; row < 5; ++row)
        for (int x = 0; x <= row; ++x) {
            // Row r sets r+1 pixels, mirrored about y 8. At y 3 and 13 only column 4 (image 0) or
            // 11 (image 1) is set; at y 7 and 9 columns 0..4 or 11..15 are set. Each mark is
            // therefore widest against its own outer edge near the vertical middle, and y 8 stays
            // transparent.
            c->SetPixels(0 * 16 + 4 - x, 3 + row, clBlack);
            c->SetPixels(0 * 16 + 4 - x, 13 - row, clBlack);
            c->SetPixels(1 * 16 + 11 + x, 3 + row, clBlack);
            c->SetPixels(1 * 16 + 11 + x, 13 - row, clBlack);
        }
    // The hot bar: three orange rows, rounded at both ends.
    const TColor bar[3] = {0x3CC7F8, 0x31B2F9, 0x1C96E5};
    // Only the top three rows of images 6 to 8 are painted, one colour per row. Image 6 leaves
    // column 0 and image 8 leaves column 15 unpainted at y 0 and y 2. DrawXPButton copies just
    // these three rows.
    for (int image = 6; image <= 8; ++image)
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 16; ++x) {
                bool corner = (image == 6 && x == 0 && y != 1) || (image == 8 && x == 15 && y != 1);
                if (!corner) c->SetPixels(image * 16 + x, y, bar[y]);
            }
    return strip;
}

// Builds the shared list on the first call, under a function-local mutex so concurrent first calls
// create only one list. Every later call returns the same pointer, which stays valid until the
// statics are destroyed at exit.
TCustomImageList* UtilityImages() {
    static std::mutex lock;
    static std::unique_ptr<TCustomImageList> list;
    std::lock_guard<std::mutex> guard(lock);
    if (!list) {
        list = std::make_unique<TCustomImageList>(16, 16);
        std::unique_ptr<TBitmap> strip = MakeUtilityStrip();
        // AddMasked splits the 144-pixel-wide strip into nine 16 x 16 images, indices 0 to 8, in
        // the order they were drawn above.
        list->AddMasked(strip.get(), kTransparentColor);
    }
    return list.get();
}

// Draws a polyline through the points with a new 1-pixel pen, then reselects the old pen and
// deletes the new one. At least one point is required, because the first point is read
// unconditionally. As with GDI's LineTo, the final point itself is not painted.
void Line(HDC dc, TColor color, std::initializer_list<POINT> points) {
    HPEN pen = CreatePen(PS_SOLID, 1, ColorToRGB(color));
    HGDIOBJ old = SelectObject(dc, pen);
    std::vector<POINT> list(points);
    MoveToEx(dc, list[0].x, list[0].y, nullptr);
    for (std::size_t i = 1; i < list.size(); ++i) LineTo(dc, list[i].x, list[i].y);
    SelectObject(dc, old);
    DeleteObject(pen);
}

// Puts red in the low byte, green in the next byte and blue in bits 16 to 23, the layout
// ColorToRGB passes on. For example, Rgb(1, 2, 3) is 0x030201.
TColor Rgb(int r, int g, int b) { return TColor(r | g << 8 | b << 16); }

}  // namespace

TCustomImageList* HeaderUtilityImages() { return UtilityImages(); }

void DrawXPButton(HDC dc, const TRect& r, bool drawSplitter, bool down, bool hover) {
    // The whole rect is filled in one of three colours; the pressed colour takes precedence over
    // the hover colour.
    HBRUSH brush = CreateSolidBrush(ColorToRGB(down ? Rgb(222, 223, 216) : hover ? Rgb(250, 248, 243) : Rgb(235, 234, 219)));
    RECT fill = r;
    FillRect(dc, &fill, brush);
    DeleteObject(brush);
    // The splitter is two lines on the last two columns, a darker one and then a white one, from 3
    // pixels below the top to 5 above the bottom. Only resting cells get it.
    if (drawSplitter && !down && !hover) {
        Line(dc, Rgb(199, 197, 178), {{r.right - 2, r.top + 3}, {r.right - 2, r.bottom - 5}});
        Line(dc, clWhite, {{r.right - 1, r.top + 3}, {r.right - 1, r.bottom - 5}});
    }
    if (down) {
        // A pressed cell gets a dark frame on its left, bottom and right, plus two lighter inner
        // lines along the left and top.
        Line(dc, Rgb(165, 165, 151), {{r.left, r.top}, {r.left, r.bottom - 1}, {r.right - 1, r.bottom - 1}, {r.right - 1, r.top - 1}});
        Line(dc, Rgb(193, 194, 184), {{r.left + 1, r.bottom - 2}, {r.left + 1, r.top}, {r.right - 1, r.top}});
        Line(dc, Rgb(208, 209, 201), {{r.left + 2, r.bottom - 2}, {r.left + 2, r.top + 1}, {r.right - 1, r.top + 1}});
    } else if (hover) {
        TCustomImageList* images = UtilityImages();
        auto piece = [&](int index, int x, int width) {
            TBitmap picture;
            images->GetBitmap(index, &picture);
            BitBlt(dc, x, r.bottom - 3, width, 3, picture.Canvas()->Handle(), 0, 0, SRCCOPY);
        };
        int width = r.right - r.left;
        // The hover bar is pieced from images 6 to 8 along the bottom three rows. Narrow cells get
        // a right end at right-16 and a left end half the width wide. Wider cells get a left end,
        // middle pieces every 16 pixels, then a right end that overdraws any middle piece running
        // past right-16. For width 50 from left 0: left end at 0, middle pieces at 16 and 32 (the
        // loop stops because 48+16 is not below 50), right end at 34.
        if (width <= 32) {
            piece(8, r.right - 16, 16);
            piece(6, r.left, width / 2);
        } else {
            piece(6, r.left, 16);
            int x = r.left + 16;
            do {
                piece(7, x, 16);
                x += 16;
            } while (x + 16 < r.right);
            piece(8, r.right - 16, 16);
        }
    } else {
        // A resting cell gets three bottom lines whose colour values fall row by row toward the
        // bottom edge.
        Line(dc, Rgb(224, 222, 207), {{r.left, r.bottom - 3}, {r.right, r.bottom - 3}});
        Line(dc, Rgb(213, 210, 195), {{r.left, r.bottom - 2}, {r.right, r.bottom - 2}});
        Line(dc, Rgb(203, 199, 184), {{r.left, r.bottom - 1}, {r.right, r.bottom - 1}});
    }
}

// Places the header image, sort glyph and caption inside client. Each output is written only when
// its part is used, and nothing is written when there is nothing to show. Positions are first
// worked out relative to the cell's left and top, then clamped into margin_ .. w-margin_, then
// shifted by client.left and client.top.
void TVastTreeColumn::ComputeHeaderLayout(HDC dc, const TRect& client, bool useHeaderGlyph, bool useSortGlyph,
                                          TPoint& headerGlyphPos, TPoint& sortGlyphPos, TRect& textBounds) {
    bool hasText = !text_.empty();
    if (!hasText && !useHeaderGlyph && !useSortGlyph) return;
    TVTHeader* header = Owner() ? Owner()->Header() : nullptr;
    bool rtl = biDiMode_ != bdLeftToRight;
    TAlignment alignment = alignment_;
    // Right-to-left reading swaps left and right alignment; centre alignment stays as it is.
    if (rtl && alignment != taCenter) alignment = alignment == taLeftJustify ? taRightJustify : taLeftJustify;
    const int w = client.Width(), h = client.Height();
    TPoint glyphSize{0, 0}, sortSize{0, 0};
    TCustomImageList* images = header ? header->Images() : nullptr;
    // With no image list the glyph size stays 0 x 0, so a requested header image takes no room.
    if (useHeaderGlyph && images) glyphSize = TPoint{images->Width(), images->Height()};
    if (useSortGlyph) {
        sortSize = TPoint{UtilityImages()->Width(), UtilityImages()->Height()};
        sortGlyphPos.y = (h - sortSize.y) / 2;
    }
    int tw = 0, th = 0, ts = 0;
    if (hasText) {
        SIZE size{};
        std::string caption = ValidUtf8(text_);
        GetTextExtentPoint32(dc, caption.data(), int(caption.size()), &size);
        // The measured width gets 2 pixels added. textBounds starts at the origin and is moved
        // into place at the end. ts, the gap after the text, stays 0 when there is no caption.
        tw = size.cx + 2;
        th = size.cy;
        textBounds = TRect{0, 0, tw, th};
        ts = spacing_;
    }
    int tx = 0, ty = 0;
    bool glyph = useHeaderGlyph;
    bool sideGlyph = layout_ == blGlyphLeft || layout_ == blGlyphRight;
    // A sort glyph with no image and no caption is centred both ways.
    if (useSortGlyph && !hasText && !useHeaderGlyph) {
        sortGlyphPos = TPoint{(w - sortSize.x) / 2, (h - sortSize.y) / 2};
    } else {
        // With a side glyph or no glyph, the image and the text are each centred vertically on
        // their own. With blGlyphTop the image sits above the text, ts apart, and the pair is
        // centred as one block; any other layout puts the image below. Example: h 40, image 16
        // high, text 13, ts 4 gives image y (40-16-13-4)/2 = 3 and text y 3+16+4 = 23.
        if (sideGlyph || !glyph) {
            headerGlyphPos.y = (h - glyphSize.y) / 2;
            ty = (h - th) / 2;
        } else if (layout_ == blGlyphTop) {
            headerGlyphPos.y = (h - glyphSize.y - th - ts) / 2;
            ty = headerGlyphPos.y + glyphSize.y + ts;
        } else {
            ty = (h - glyphSize.y - th - ts) / 2;
            headerGlyphPos.y = ty + th + ts;
        }
        // Left alignment moves a cursor x rightward from margin_. In right-to-left the sort glyph
        // is placed first; the image and text follow by layout. In left-to-right the sort glyph
        // takes the position after them.
        if (alignment == taLeftJustify) {
            int x = margin_;
            if (useSortGlyph && rtl) {
                sortGlyphPos.x = x;
                x += sortSize.x + spacing_;
            }
            if (!sideGlyph) {
                tx = x;
                if (glyph) {
                    // An image above or below the text is centred in the cell but never placed
                    // left of the text start. x then moves past whichever of the image and the
                    // text ends further right.
                    headerGlyphPos.x = std::max((w - glyphSize.x) / 2, x);
                    x = std::max(headerGlyphPos.x + glyphSize.x + spacing_, tx + tw + ts);
                } else {
                    x = tx + tw + ts;
                }
            } else {
                if (glyph && layout_ == blGlyphLeft) {
                    headerGlyphPos.x = x;
                    x += glyphSize.x + spacing_;
                }
                tx = x;
                x += tw + ts;
                if (glyph && layout_ == blGlyphRight) {
                    headerGlyphPos.x = x;
                    x += glyphSize.x + spacing_;
                }
            }
            if (useSortGlyph && !rtl) sortGlyphPos.x = x;
        } else if (alignment == taCenter) {
            if (!sideGlyph) {
                headerGlyphPos.x = (w - glyphSize.x) / 2;
                tx = (w - tw) / 2 - (useSortGlyph ? sortSize.x / 2 : 0);
            } else {
                int x = (w - glyphSize.x - ts - tw) / 2;
                if (glyph && layout_ == blGlyphLeft) {
                    headerGlyphPos.x = x;
                    x += glyphSize.x + ts;
                }
                tx = x;
                x += tw + ts;
                if (glyph && layout_ == blGlyphRight) headerGlyphPos.x = x;
            }
            int minLeft = glyph ? std::min(headerGlyphPos.x, tx) : tx;
            int maxRight = glyph ? std::max(headerGlyphPos.x + glyphSize.x, tx + tw) : tx + tw;
            if (useSortGlyph) sortGlyphPos.x = rtl ? minLeft - spacing_ - sortSize.x : maxRight + spacing_;
        } else {
            // Right alignment mirrors the left case, moving x leftward from w-margin_. In
            // left-to-right the sort glyph is placed first at the right edge; in right-to-left it
            // is placed last, on the far left.
            int x = w - margin_;
            if (useSortGlyph && !rtl) {
                x -= sortSize.x;
                sortGlyphPos.x = x;
                x -= spacing_;
            }
            if (!sideGlyph) {
                tx = x - tw;
                if (glyph) {
                    headerGlyphPos.x = (w - glyphSize.x) / 2;
                    // The centred image is pushed left so that it ends at least spacing_ before x.
                    if (headerGlyphPos.x + glyphSize.x + spacing_ > x) headerGlyphPos.x = x - glyphSize.x - spacing_;
                    x = std::min(tx - ts, headerGlyphPos.x - spacing_);
                } else {
                    x = tx - ts;
                }
            } else {
                if (glyph && layout_ == blGlyphRight) {
                    headerGlyphPos.x = x - glyphSize.x;
                    x = headerGlyphPos.x - spacing_;
                }
                tx = x - tw;
                x = tx - ts;
                if (glyph && layout_ == blGlyphLeft) {
                    headerGlyphPos.x = x - glyphSize.x;
                    x = headerGlyphPos.x - spacing_;
                }
            }
            if (useSortGlyph && rtl) sortGlyphPos.x = x - sortSize.x;
        }
    }
    // The sort glyph is kept inside margin_ .. w-margin_ and then narrows the room left for the
    // others: its left side limits them in left-to-right, its right side in right-to-left. The
    // header image does the same for blGlyphRight and blGlyphLeft. Example: w 100, margin 4, sort
    // glyph 16 wide, spacing 4, and a computed x of 110 gives x 80, leaving the caption 76 as its
    // right limit.
    int minLeft = margin_, maxRight = w - margin_;
    if (useSortGlyph) {
        if (!rtl) {
            if (sortGlyphPos.x + sortSize.x > maxRight) sortGlyphPos.x = maxRight - sortSize.x;
            maxRight = sortGlyphPos.x - spacing_;
        }
        if (sortGlyphPos.x < minLeft) sortGlyphPos.x = minLeft;
        if (rtl) minLeft = sortGlyphPos.x + sortSize.x + spacing_;
        sortGlyphPos.x += client.left;
        sortGlyphPos.y += client.top;
    }
    if (useHeaderGlyph) {
        // The right clamp runs before the left clamp, so when the room is too small the image ends
        // up at minLeft.
        if (headerGlyphPos.x + glyphSize.x > maxRight) headerGlyphPos.x = maxRight - glyphSize.x;
        if (layout_ == blGlyphRight) maxRight = headerGlyphPos.x - spacing_;
        if (headerGlyphPos.x < minLeft) headerGlyphPos.x = minLeft;
        if (layout_ == blGlyphLeft) minLeft = headerGlyphPos.x + glyphSize.x + spacing_;
        headerGlyphPos.x += client.left;
        headerGlyphPos.y += client.top;
    }
    if (hasText) {
        if (tx < minLeft) tx = minLeft;
        // textBounds still holds (0, 0, tw, th) from the measurement, so this moves it to (tx,
        // ty). A caption too long for the room is then cut at maxRight rather than overlapping the
        // glyphs.
        textBounds = TRect{textBounds.left + tx, textBounds.top + ty, textBounds.right + tx, textBounds.bottom + ty};
        if (textBounds.right > maxRight) textBounds.right = maxRight;
        textBounds = TRect{textBounds.left + client.left, textBounds.top + client.top, textBounds.right + client.left,
                           textBounds.bottom + client.top};
    }
}

void TVastTreeColumns::DrawButtonText(HDC dc, const std::string& caption, TRect bounds, bool enabled, bool hot,
                                      unsigned drawFormat) {
    std::string text = ValidUtf8(caption);
    SIZE size{};
    GetTextExtentPoint32(dc, text.data(), int(text.size()), &size);
    // Text wider than bounds is shortened by ShortenString, using a width measure taken on the
    // same DC and font.
    if (size.cx > bounds.Width())
        text = ShortenString(text, bounds.Width(), 0, [dc](const std::string& s) {
            SIZE extent{};
            GetTextExtentPoint32(dc, s.data(), int(s.size()), &extent);
            return int(extent.cx);
        });
    // A transparent background keeps the edge and fill painted beneath visible.
    SetBkMode(dc, TRANSPARENT);
    TBaseVastTree* tree = Tree();
    if (enabled) {
        // The hot colour needs a tree to read it from; otherwise the header font colour is used.
        TColor color = hot && tree ? tree->Colors()->GetColor(TVTColors::HeaderHotColor) : header_->Font()->Color();
        SetTextColor(dc, ColorToRGB(color));
        DrawText(dc, text, reinterpret_cast<RECT*>(&bounds), drawFormat);
    } else {
        // Disabled text is drawn twice, first in the highlight colour one pixel down and right,
        // then in the shadow colour in place, giving an engraved look.
        TRect moved{bounds.left + 1, bounds.top + 1, bounds.right + 1, bounds.bottom + 1};
        SetTextColor(dc, ColorToRGB(clBtnHighlight));
        DrawText(dc, text, reinterpret_cast<RECT*>(&moved), drawFormat);
        SetTextColor(dc, ColorToRGB(clBtnShadow));
        DrawText(dc, text, reinterpret_cast<RECT*>(&bounds), drawFormat);
    }
}

// Every cell is painted into headerBitmap_, and only r is copied to dc at the end. hOffset, the
// horizontal scroll, is applied once, at the first non-fixed column in display order, so fixed
// columns before it keep their place.
void TVastTreeColumns::PaintHeader(HDC dc, const TRect& r, int hOffset) {
    TBaseVastTree* tree = Tree();
    if (!tree || !header_) return;
    TRect headerRect = tree->HeaderRect();
    headerBitmap_->SetPixelFormat(pf32bit);
    // The bitmap is sized on each call to cover both the header rect and r's width.
    headerBitmap_->SetSize(std::max(headerRect.right, r.right - r.left), headerRect.bottom);
    TCanvas* canvas = headerBitmap_->Canvas();
    canvas->SetFont(header_->Font());
    HDC target = canvas->Handle();

    // Each header style gets an edge and flag pair for DrawEdge: normal, pressed, and the raised
    // look used for hot plates. The flag values are passed as they stand, with BF_RIGHT or-ed in
    // for the right border.
    struct EdgeStyle {
        UINT edge, flags;
    };
    EdgeStyle normal, pressed, raised{BDR_RAISEDINNER, 0x280B};
    switch (header_->Style()) {
        case hsThickButtons:
            normal = {BDR_RAISEDINNER | BDR_RAISEDOUTER, 0x380B};
            pressed = {BDR_RAISEDINNER | BDR_RAISEDOUTER, 0x780F};
            break;
        case hsFlatButtons:
            normal = {BDR_RAISEDINNER, 0x280B};
            pressed = {BDR_SUNKENOUTER, 0x280F};
            break;
        default:
            normal = {BDR_RAISEDINNER, 0x380F};
            pressed = {BDR_SUNKENOUTER, 0x280F};
            break;
    }

    // XP style first paints one resting button across the whole header rect, which covers the
    // space past the last column. Other styles fill r with the header background.
    if (header_->Style() == hsXPStyle) {
        DrawXPButton(target, headerRect, false, false, false);
    } else {
        canvas->Brush()->SetColor(header_->Background());
        canvas->FillRect(r);
    }

    // x is the left edge of the next cell; in right-to-left it starts at the tree's RTL offset.
    // Each clip span starts where the previous one ended, so a scrolled cell sliding under an
    // earlier fixed cell is clipped to the part right of it and cannot paint over it.
    int x = r.left + (tree->UseRightToLeftAlignment() ? tree->ComputeRTLOffset(false) : 0);
    TRect clip{headerRect.left, r.top, x, r.bottom};
    bool showRightBorder = true;
    // Cells are visited in display order through positionToIndex_; hidden columns are skipped.
    for (std::size_t position = 0; position < positionToIndex_.size(); ++position) {
        TColumnIndex index = positionToIndex_[position];
        TVastTreeColumn* column = Items(index);
        if (!(column->options_ & coVisible)) continue;
        if (!(column->options_ & coFixed)) {
            x += hOffset;
            hOffset = 0;
        }
        clip = TRect{clip.right, r.top, std::max(clip.right, x + column->width_), r.bottom};
        TRect cell{x, r.top, x + column->width_, r.bottom};
        x += column->width_;
        // A cell ending at or left of r, or wholly covered by earlier cells, is skipped. The first
        // cell starting right of r ends the loop.
        if (x <= r.left || x <= clip.left) continue;
        if (cell.left > r.right) break;
        TRect limited{std::max(clip.left, r.left), clip.top, std::min(clip.right, r.right), clip.bottom};
        // Drawing for this cell is clipped to its visible span within r. The region can be deleted
        // at once because SelectClipRgn keeps its own copy.
        HRGN region = CreateRectRgn(limited.left, limited.top, limited.right, limited.bottom);
        SelectClipRgn(target, region);
        DeleteObject(region);

        // The hot look needs hoHotTrack and an enabled column. Being enabled also requires the
        // tree itself to be enabled.
        bool hover = index == hoverIndex_ && (header_->Options() & hoHotTrack) && (column->options_ & coEnabled);
        bool down = index == downIndex_;
        bool enabled = (column->options_ & coEnabled) && tree->Enabled();
        bool showGlyph = (header_->Options() & hoShowImages) && header_->Images() && column->imageIndex_ > -1;
        bool showSort = index == header_->SortColumn() && (header_->Options() & hoShowSortGlyphs);
        // dropMark 1 means the mark goes at the left edge (drop before) and 2 at the right edge.
        // The mark is never shown on the column being dragged.
        int dropMark = (column->options_ & coShowDropMark) && index == dropTarget_ && index != dragIndex_
                           ? (dropBefore_ ? 1 : 2)
                           : 0;
        UINT rightBorder = showRightBorder || int(position) < Count() - 1 ? BF_RIGHT : 0;
        RECT edge = cell;
        if (header_->Style() == hsXPStyle)
            DrawXPButton(target, cell, rightBorder != 0, down, hover);
        else if (down)
            DrawEdge(target, &edge, pressed.edge, pressed.flags);
        else if (header_->Style() == hsPlates && hover &&
                 (column->options_ & (coAllowClick | coEnabled)) == (coAllowClick | coEnabled))
            DrawEdge(target, &edge, raised.edge, raised.flags | rightBorder);
        else
            DrawEdge(target, &edge, normal.edge, normal.flags | rightBorder);

        // The content rect sits 2 pixels in from each cell edge, inside the edge drawn above.
        TRect content{cell.left + 2, cell.top + 2, cell.right - 2, cell.bottom - 2};
        unsigned format = DT_LEFT | DT_NOPREFIX;
        if (column->UseRightToLeftReading()) format |= DT_RTLREADING;
        TPoint glyphPos{}, sortPos{};
        TRect textRect{};
        column->ComputeHeaderLayout(target, content, showGlyph, showSort, glyphPos, sortPos, textRect);
        // A pressed cell shifts all its content one pixel down and right.
        if (down) {
            textRect = TRect{textRect.left + 1, textRect.top + 1, textRect.right + 1, textRect.bottom + 1};
            glyphPos = TPoint{glyphPos.x + 1, glyphPos.y + 1};
            sortPos = TPoint{sortPos.x + 1, sortPos.y + 1};
        }
        // In left-to-right, the header image is left out when it would run into the sort glyph, so
        // the sort glyph keeps its space.
        if (showGlyph &&
            !(showSort && !column->UseRightToLeftReading() && glyphPos.x + header_->Images()->Width() > sortPos.x))
            header_->Images()->Draw(canvas, glyphPos.x, glyphPos.y, column->imageIndex_, enabled);
        if (!column->text_.empty())
            DrawButtonText(target, column->text_, textRect, enabled, hover && (header_->Options() & hoHotTrack), format);
        if (showSort)
            UtilityImages()->Draw(canvas, sortPos.x, sortPos.y, header_->SortDirection() == sdAscending ? 3 : 2);
        if (dropMark) {
            // Drop marks are centred vertically in the content rect, flush with its left edge or
            // its right edge.
            int y = (content.top + content.bottom - UtilityImages()->Height()) / 2;
            if (dropMark == 1)
                UtilityImages()->Draw(canvas, content.left, y, 0);
            else
                UtilityImages()->Draw(canvas, content.right - 16, y, 1);
        }
        // Clipping is reset before the next cell selects its own region.
        SelectClipRgn(target, nullptr);
    }
    // Only r is copied to the screen, from the same coordinates in the bitmap.
    BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, target, r.left, r.top, SRCCOPY);
}

}  // namespace treeview
