// The tree's window frame: its creation parameters (scroll bars, border, full repaint
// on resize, reading order), the border style, and the bevels and border width painted
// in the non-client area.
#include <algorithm>

#include "platform/graphics/gdi.h"
#include "platform/windows/messages.h"
#include "platform/windows/window.h"
#include "treeview/vasttrees.h"

namespace treeview {

using namespace platform;

void TBaseVastTree::CreateParams(TCreateParams& params) {
    TCustomControl::CreateParams(params);
    // Painting in this window leaves out the areas covered by child and sibling windows.
    params.Style |= WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    switch (scrollBarOptions_->ScrollBars()) {
        case ssHorizontal: params.Style |= WS_HSCROLL; break;
        case ssVertical: params.Style |= WS_VSCROLL; break;
        case ssBoth: params.Style |= WS_HSCROLL | WS_VSCROLL; break;
        case ssNone: break;
    }
    // The class redraw styles are set or cleared explicitly, so the option works in either
    // direction on every window creation.
    if (options_->MiscOptions() & toFullRepaintOnResize)
        params.WindowClass.style |= CS_HREDRAW | CS_VREDRAW;
    else
        params.WindowClass.style &= ~UINT(CS_HREDRAW | CS_VREDRAW);
    // A single border is the sunken client edge with Ctl3D, a flat one-pixel line without.
    params.Style &= ~DWORD(WS_BORDER);
    params.ExStyle &= ~DWORD(WS_EX_CLIENTEDGE);
    if (borderStyle_ == bsSingle) {
        if (ctl3D_)
            params.ExStyle |= WS_EX_CLIENTEDGE;
        else
            params.Style |= WS_BORDER;
    }
    AddBiDiModeExStyle(params.ExStyle);
}

void TBaseVastTree::SetBorderStyle(TBorderStyle value) {
    if (value == borderStyle_) return;
    borderStyle_ = value;
    // The border is fixed when the window is created, so a live window is made again; without a
    // handle the value waits for the next CreateParams.
    if (HandleAllocated()) RecreateWnd();
}

}  // namespace treeview

namespace treeview {

using namespace platform;

// ---- bevels and border width ----

void TBaseVastTree::FrameChanged() {
    if (HandleAllocated()) HeaderChanged();  // the frame is measured and painted again
}

void TBaseVastTree::SetBevelKind(TBevelKind value) {
    if (value == bevelKind_) return;
    bevelKind_ = value;
    FrameChanged();
}

void TBaseVastTree::SetBevelInner(TBevelCut value) {
    if (value == bevelInner_) return;
    bevelInner_ = value;
    FrameChanged();
}

void TBaseVastTree::SetBevelOuter(TBevelCut value) {
    if (value == bevelOuter_) return;
    bevelOuter_ = value;
    FrameChanged();
}

void TBaseVastTree::SetBevelEdges(TBevelEdges value) {
    // Bits other than the four edges are dropped before the comparison, so a change in them alone
    // does nothing.
    value &= beLeft | beTop | beRight | beBottom;
    if (value == bevelEdges_) return;
    bevelEdges_ = value;
    FrameChanged();
}

void TBaseVastTree::SetBevelWidth(int value) {
    // Values are pinned to 1..64; a request of 0 becomes 1.
    value = std::clamp(value, 1, 64);
    if (value == bevelWidth_) return;
    bevelWidth_ = value;
    FrameChanged();
}

void TBaseVastTree::SetBorderWidth(int value) {
    // Values are pinned to 0..256.
    value = std::clamp(value, 0, 256);
    if (value == borderWidth_) return;
    borderWidth_ = value;
    FrameChanged();
}

void TBaseVastTree::SetCtl3D(bool value) {
    if (value == ctl3D_) return;
    ctl3D_ = value;
    // A single border changes its kind with it: the window is made again.
    if (borderStyle_ == bsSingle && HandleAllocated())
        RecreateWnd();
    else
        FrameChanged();
}

// Returns four widths packed as a TRect, not a rectangle. Each side gets BorderWidth, and sides
// listed in the bevel edges add one BevelWidth for each cut that is not bvNone. With border 2,
// bevel width 1, both cuts set and edges left and top, the result is 4, 4, 2, 2.
TRect TBaseVastTree::FrameInsets() const {
    TRect insets{borderWidth_, borderWidth_, borderWidth_, borderWidth_};
    if (bevelKind_ != bkNone) {
        int size = (bevelInner_ != bvNone ? bevelWidth_ : 0) + (bevelOuter_ != bvNone ? bevelWidth_ : 0);
        if (bevelEdges_ & beLeft) insets.left += size;
        if (bevelEdges_ & beTop) insets.top += size;
        if (bevelEdges_ & beRight) insets.right += size;
        if (bevelEdges_ & beBottom) insets.bottom += size;
    }
    return insets;
}

void TBaseVastTree::OriginalWMNCPaint(HDC dc) {
    // Nothing is painted when there is no bevel and no border ring.
    if (!dc || (bevelKind_ == bkNone && borderWidth_ == 0)) return;
    int border = 0;
    if (HandleAllocated()) {
        // The system's own border is skipped: 2 pixels for a client edge, 1 for WS_BORDER, so the
        // bevels are drawn inside it.
        if (GetWindowLongA(Handle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE) border = 2;
        else if (GetWindowLongA(Handle(), GWL_STYLE) & WS_BORDER) border = 1;
    }
    RECT r{border, border, Width() - border, Height() - border};
    if (bevelKind_ != bkNone) {
        // Each cut adds its inner or outer edge flag; bvNone adds nothing, and with neither cut
        // set no edge is drawn.
        UINT edge = (bevelInner_ == bvLowered ? BDR_SUNKENINNER : bevelInner_ == bvRaised ? BDR_RAISEDINNER : 0) |
                    (bevelOuter_ == bvLowered ? BDR_SUNKENOUTER : bevelOuter_ == bvRaised ? BDR_RAISEDOUTER : 0);
        // The bevel edges go straight into DrawEdge as its side flags; without Ctl3D the edge is
        // drawn mono.
        UINT flags = (bevelKind_ == bkSoft ? BF_SOFT : bevelKind_ == bkFlat ? BF_FLAT : 0) | bevelEdges_ |
                     (ctl3D_ ? 0 : BF_MONO);
        if (edge) DrawEdge(dc, &r, edge, flags);
        TRect insets = FrameInsets();
        // The rectangle shrinks by the bevel part of the insets only, leaving room for the
        // BorderWidth ring drawn next.
        r.left += insets.left - borderWidth_;
        r.top += insets.top - borderWidth_;
        r.right -= insets.right - borderWidth_;
        r.bottom -= insets.bottom - borderWidth_;
    }
    if (borderWidth_ > 0 && r.right > r.left && r.bottom > r.top) {
        // The ring of BorderWidth pixels inside the bevels.
        RECT inner{r.left + borderWidth_, r.top + borderWidth_, r.right - borderWidth_, r.bottom - borderWidth_};
        HBRUSH brush = CreateSolidBrush(ColorToRGB(colors_->GetColor(TVTColors::BorderColor)));
        // Top, bottom, left and right strips. The min and max keep each strip inside r when the
        // ring is wider than r, and strips that come out empty are skipped.
        RECT parts[4] = {{r.left, r.top, r.right, std::min(inner.top, r.bottom)},
                         {r.left, std::max(inner.bottom, r.top), r.right, r.bottom},
                         {r.left, inner.top, std::min(inner.left, r.right), inner.bottom},
                         {std::max(inner.right, r.left), inner.top, r.right, inner.bottom}};
        for (RECT& part : parts)
            if (part.right > part.left && part.bottom > part.top) FillRect(dc, &part, brush);
        DeleteObject(brush);
    }
}

}  // namespace treeview
