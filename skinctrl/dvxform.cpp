// The skinned form frame: construction, the window-procedure hook, style application,
// the frame's painting and the window region.
#include "skinctrl/dvxform.h"

#include <algorithm>
#include <map>

#include "platform/controls/menus.h"
#include "platform/windows/input.h"
#include "platform/windows/window.h"
#include "skinctrl/dvxfiletheme.h"
#include "skinctrl/dvxpublic.h"

namespace skinctrl {

using namespace platform;

namespace {

// The frame a form keeps: a form measures none here (the desktop draws the frames of
// windows), so a measured 0 - like anything outside 0..12 - counts as the classic
// 4-pixel sizing frame the skinned frame takes over.
int FrameSize(int measured) { return measured <= 0 || measured > 12 ? 4 : measured; }

// Copies the from rectangle of source, at the same size, to (x, y) of dest; a null or empty source
// draws nothing.
void BlitAt(TCanvas* dest, int x, int y, TBitmap* source, const TRect& from) {
    if (!source || source->Empty()) return;
    dest->CopyRect(TRect(x, y, x + from.Width(), y + from.Height()), source->Canvas(), from);
}

}  // namespace

// ---------------------------------------------------------------- frame metrics

TdvxFrameMetrics::TdvxFrameMetrics() : bottomBorder(std::make_unique<TBitmap>()) { bottomBorder->SetPixelFormat(pf24bit); }

// Missing bitmaps count as 0 wide or high. L and R are the side border widths and B the height of
// the first bottom piece; they drive ProposeFrameClient, the hit test and PaintSkinFrame.
void TdvxFrameMetrics::ReadTheme(TdvxFileTheme* theme) {
    auto width = [&](Tsk2SkinBitmapElement e) {
        TBitmap* b = theme->GetBitmap(e);
        return b ? b->Width() : 0;
    };
    L = width(SKIN2_FORMLEFTBORDER);
    R = width(SKIN2_FORMRIGHTBORDER);
    TBitmap* bottom = theme->GetBitmap(SKIN2_FORMBOTTOMBORDER1);
    B = bottom ? bottom->Height() : 0;
    transColor = theme->GetColor(SKIN2_TRANSCOLOR);
    titleRegion = theme->GetBool(SKIN2_TITLEBARNEEDREGION);
    bottomRegion = theme->GetBool(SKIN2_BOTTOMBORDERNEEDREGION);
    titleMin = theme->GetInt(SKIN2_TITLEBARREGIONMINY);
    titleMax = theme->GetInt(SKIN2_TITLEBARREGIONMAXY);
    bottomMin = theme->GetInt(SKIN2_BOTTOMREGIONMINY);
    bottomMax = theme->GetInt(SKIN2_BOTTOMREGIONMAXY);
}

void TdvxFrameMetrics::ReadBuiltIn() {
    // Built-in styles draw no skin borders; the region flags and bands are read only through
    // ThemeRegion, which RegionWindow uses with a file theme.
    L = R = B = 0;
    transColor = DVX_KEY_COLOR;
}

// Both rectangles are taken in screen coordinates: the left frame is client left minus window
// left, the bottom one window bottom minus client bottom. A window bottom of 600 with the client
// bottom at 596 gives 4; a measured 0 or anything over 12 also gives 4 through FrameSize.
void TdvxFrameMetrics::MeasureSystemFrame(HWND h) {
    RECT window, client;
    GetWindowRect(h, &window);
    GetClientRect(h, &client);
    POINT bottomRight{client.right, client.bottom}, topLeft{0, 0};
    platform::ClientToScreen(h, &bottomRight);
    platform::ClientToScreen(h, &topLeft);
    sysB = FrameSize(window.bottom - bottomRight.y);
    sysL = FrameSize(topLeft.x - window.left);
}

// Answers the four frame messages itself, returning true with result set; false lets
// NewParentWndProc handle every other message. WM_NCCALCSIZE without a parameter block falls
// through too.
bool TdvxFrameMetrics::Answer(UINT msg, WPARAM wParam, LPARAM lParam, int borderWidth,
                              const std::function<void()>& callPrevious, LRESULT& result) const {
    if (msg == WM_NCCALCSIZE && lParam)
        result = FrameNcCalcSize(wParam, reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam), L, R, B, sysL, sysB,
                                 borderWidth, callPrevious);
    else if (msg == DVXM_TITLEINSET)
        result = FrameTitleInset(L, sysB);
    else if (msg == DVXM_FRAMEBOTTOM)
        result = sysB;
    else if (msg == DVXM_FRAMELEFT)
        result = sysL;
    else
        return false;
    return true;
}

// With neither region flag set, the whole window. Otherwise ForcePaint comes first so the full
// title picture scanned is current; the bottom band scans bottomBorder, the bitmap PaintSkinFrame
// last drew into, and a hidden title bar is not scanned.
HRGN TdvxFrameMetrics::ThemeRegion(TdvxTitleBar* titleBar, int w, int h) const {
    if (!titleRegion && !bottomRegion) return CreateRectRgn(0, 0, w, h);
    titleBar->ForcePaint();
    TdvxRegionSource source;
    source.top = titleBar->GetTitleImage(-1);
    source.bottom = bottomBorder.get();
    source.topWanted = titleRegion && titleBar->Visible();
    source.bottomWanted = bottomRegion;
    source.topMin = titleMin;
    source.topMax = titleMax;
    source.bottomMin = bottomMin;
    source.bottomMax = bottomMax;
    source.transparent = transColor;
    return FrameRegionFromBitmaps(source, w, h);
}

// bottomBorder is lent, not handed over: PaintSkinFrame sizes and draws into the metrics' own
// bitmap, which ThemeRegion later scans.
TdvxSkinFrame TdvxFrameMetrics::SkinFrame(TdvxFileTheme* theme, TdvxTitleBar* titleBar) const {
    TdvxSkinFrame f;
    f.theme = theme;
    f.titleBar = titleBar;
    f.L = L;
    f.R = R;
    f.B = B;
    f.bottomRegion = bottomRegion;
    f.transparent = transColor;
    f.bottomBorder = bottomBorder.get();
    return f;
}

// Fills the 3-pixel band above and beside the built-in title bar from its pictures: 0 the left
// end, 1 the right end, 2 the middle. Nothing is drawn unless all three exist.
void PaintBuiltInTitleStrips(TCanvas* c, TdvxTitleBar* titleBar, int w, int bw, int roundCorner, TColor borderColor) {
    if (!titleBar->CanPaint()) return;
    TBitmap* p0 = titleBar->GetTitleImage(0);
    TBitmap* p1 = titleBar->GetTitleImage(1);
    TBitmap* p2 = titleBar->GetTitleImage(2);
    if (!p0 || !p1 || !p2) return;
    TBitmap strip;
    // A border 3 or more pixels wide leaves no strip beside it.
    if (3 - bw > 0) {
        // The left strip takes the first 3 - bw columns of picture 0 at x = bw; with bw 1 that is
        // 2 columns at x = 1.
        strip.SetSize(3 - bw, p0->Height());
        strip.Canvas()->Draw(0, 0, p0);
        c->Draw(bw, 0, &strip);
        strip.SetSize(3 - bw, p1->Height());
        // A right end at least 3 wide is drawn at 2 - width so only its last columns land in the
        // strip: a 30-wide end goes to x = -28, leaving columns 28 and 29.
        if (p1->Width() < 3)
            strip.Canvas()->StretchDraw(TRect(0, 0, strip.Width(), strip.Height()), p1);
        else
            strip.Canvas()->Draw(2 - p1->Width(), 0, p1);
        c->Draw(w - 3, 0, &strip);
    }
    if (w - 5 > 0) {
        strip.SetSize(w - 5, 3);
        // Width 400 with a 30-wide right end: the 395-wide top strip at x = 2 has the middle
        // stretched from p0's width less 2 up to 368, where the right end starts.
        int rightAt = w - 5 - p1->Width() + 3;
        strip.Canvas()->StretchDraw(TRect(p0->Width() - 2, 0, rightAt, p2->Height()), p2);
        strip.Canvas()->Draw(-2, 0, p0);
        strip.Canvas()->Draw(rightAt, 0, p1);
        c->Draw(2, 0, &strip);
    }
    const int rc = roundCorner;
    // With a 1-pixel border and an 11-pixel round corner, the two upper corner arcs are traced
    // again in the border colour over the strips.
    if (bw == 1 && rc == 11) {
        c->Pen()->SetColor(borderColor);
        c->Arc(w - 2 * rc + 1, -1, w + 1, 2 * rc - 1, w + 1, rc - 1, w - rc + 1, -1);
        c->Arc(-1, -1, 2 * rc - 1, 2 * rc - 1, rc - 1, -1, -1, rc - 1);
    }
}

TShiftState HeldShiftKeys() {
    TShiftState shift = 0;
    // A negative GetKeyState means the key is down as of the message being handled.
    if (GetKeyState(VK_SHIFT) < 0) shift |= ssShift;
    if (GetKeyState(VK_CONTROL) < 0) shift |= ssCtrl;
    if (GetKeyState(VK_MENU) < 0) shift |= ssAlt;
    return shift;
}

// Zoomed forms only. The form is placed 2 pixels beyond the work area on the left, top and right
// and 1 above its bottom: a work area of 0,0,1920,1040 gives -2,-2,1922,1039. Moving only when the
// bounds differ keeps the WM_SIZE this causes from moving it again.
void FitMaximisedToWorkArea(TCustomForm* form) {
    HWND h = form->WindowHandle();
    if (!IsZoomed(h)) return;
    TRect area = GetWorkAreaRect();
    TRect want(area.left - 2, area.top - 2, area.right + 2, area.bottom - 1);
    if (form->BoundsRect() != want)
        SetWindowPos(h, nullptr, want.left, want.top, want.Width(), want.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

// paint gets the window DC, so its coordinates start at the window's outer corner and cover the
// non-client frame; w and h are the window's size. A minimised form is not painted.
void PaintWholeWindow(TCustomForm* form, const std::function<void(TCanvas*, int, int)>& paint) {
    if (!form || !form->HandleAllocated()) return;
    HWND h = form->WindowHandle();
    if (IsIconic(h)) return;
    HDC dc = GetWindowDC(h);
    if (!dc) return;
    RECT window;
    GetWindowRect(h, &window);
    {
        TCanvas canvas;
        canvas.SetHandle(dc);
        paint(&canvas, window.right - window.left, window.bottom - window.top);
        // The canvas lets go of the DC before it is destroyed, so only ReleaseDC frees it.
        canvas.SetHandle(nullptr);
    }
    ReleaseDC(h, dc);
}

// The old menu is unlinked only if it still names this frame, and the component stops watching it;
// menu is left null when value is. A skinned new menu takes the frame, style and theme; any other
// is only watched for removal.
void LinkSkinnedMenu(TComponent* owner, IdvxMenuFrame* frame, TMainMenu*& menu, TMainMenu* value, TdvxUIStyle style,
                     TdvxFileTheme* theme) {
    if (menu) {
        if (auto* skinned = dynamic_cast<TdvxMainMenu*>(menu); skinned && skinned->SkinnedForm() == frame)
            skinned->SetSkinnedForm(nullptr);
        owner->RemoveFreeNotification(menu);
    }
    menu = value;
    if (!value) return;
    owner->FreeNotification(value);
    if (auto* skinned = dynamic_cast<TdvxMainMenu*>(value)) {
        skinned->SetSkinnedForm(frame);
        skinned->SetUIStyle(style);
        skinned->SetFileTheme(theme);
    }
}

void ClearCaptionBits(HWND h) {
    LONG style = GetWindowLongA(h, GWL_STYLE);
    // Writes the style only when a caption bit is set, so repeated calls change nothing.
    if (style & LONG(WS_CAPTION)) SetWindowLongA(h, GWL_STYLE, style & ~LONG(WS_CAPTION));
}

void TakeOverNativeFrame(HWND h) {
    // Does nothing when no caption bit is set; otherwise drops them and has the frame recomputed.
    if (!(GetWindowLongA(h, GWL_STYLE) & LONG(WS_CAPTION))) return;
    ClearCaptionBits(h);
    SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_FRAME_ONLY);
}

void GiveBackNativeFrame(HWND h) {
    SetWindowLongA(h, GWL_STYLE, GetWindowLongA(h, GWL_STYLE) | LONG(WS_CAPTION));
    // Removing the region makes the whole window rectangle show again before the frame is
    // recomputed.
    SetWindowRgn(h, nullptr, TRUE);
    SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_FRAME_ONLY);
}

// The rectangle offered to the previous window procedure in WM_NCCALCSIZE. Window 100,100 sized
// 400x300 with no skin borders, sysL = sysB = 4 and borderWidth 1 gives 100,100 to 500,401; with L
// = R = B = 8 it gives left 105, right 495 and bottom 395. A system frame over 4 pushes each side
// out by the excess.
RECT ProposeFrameClient(const RECT& window, int L, int R, int B, int sysL, int sysB, int borderWidth) {
    const int x = window.left, y = window.top, cx = window.right - window.left, cy = window.bottom - window.top;
    RECT r;
    r.top = y + 4 - std::max(4, sysB);
    if (L != 0) {
        r.right = x + cx - std::max(R, 4) + std::max(4, sysL) - 1;
        r.left = x + std::max(L, 4) - std::max(4, sysL) + 1;
    } else {
        r.right = x + cx + std::max(4, sysL) - 4;
        r.left = x - std::max(4, sysL) + 4;
    }
    if (B != 0)
        r.bottom = y + cy - std::max(B, 4) + std::max(4, sysB) - 1;
    else if (borderWidth == 3)
        r.bottom = y + cy + std::max(4, sysB) - 4;
    else
        r.bottom = y + cy - borderWidth + 2 + std::max(4, sysB) - 4;
    return r;
}

LRESULT FrameNcCalcSize(WPARAM wParam, NCCALCSIZE_PARAMS* p, int L, int R, int B, int sysL, int sysB, int borderWidth,
                        const std::function<void()>& callPrevious) {
    RECT window = p->rgrc[0];
    // With wParam and a position block, the window rectangle comes from the position being applied
    // rather than from rgrc[0].
    if (wParam && p->lppos)
        window = RECT{p->lppos->x, p->lppos->y, p->lppos->x + p->lppos->cx, p->lppos->y + p->lppos->cy};
    p->rgrc[0] = ProposeFrameClient(window, L, R, B, sysL, sysB, borderWidth);
    p->rgrc[1] = p->rgrc[0];
    callPrevious();
    RECT& c = p->rgrc[0];
    // The previous procedure's result is inset by the system frame less one on each side, never
    // inverted: sysL 4 takes 3 off the left and the right.
    int fx = std::max(4, sysL) - 1, fy = std::max(4, sysB) - 1;
    c.left += fx;
    c.top += fy;
    c.right = std::max(c.left, c.right - fx);
    c.bottom = std::max(c.top, c.bottom - fy);
    return wParam ? WVR_VALIDRECTS : 0;
}

// The skin's left border, at least 4 pixels; without one, the system bottom frame less one, 3 for
// the usual 4.
int FrameTitleInset(int L, int sysB) { return L != 0 ? std::max(L, 4) : sysB - 1; }

// Builds the window's region as a list of rectangles: opaque pixel runs of the scanned rows of the
// top and bottom pictures, full-width rows for their unscanned rows, and one block for everything
// between the two pictures.
HRGN FrameRegionFromBitmaps(const TdvxRegionSource& source, int w, int h) {
    w = std::max(0, w);
    h = std::max(0, h);
    std::vector<RECT> rects;
    // The opaque runs of rows first..last of picture, shifted down by dy; whole rows above
    // and below the scanned band. Rows are clamped to the picture.
    auto scan = [&](TBitmap* picture, int minRow, int maxRow, int dy) {
        if (!picture || picture->Empty()) return;
        TBitmap pixels;
        pixels.Assign(picture);
        pixels.SetPixelFormat(pf32bit);
        const int pw = pixels.Width(), ph = pixels.Height();
        // The band minRow..maxRow is clamped to the picture; maxRow not above minRow scans to the
        // last row. A 20-row picture with band 2..5 gives rows 0 and 1 as one full-width
        // rectangle, rows 2 to 5 pixel by pixel and rows 6 to 19 as one more.
        int first = std::clamp(std::max(minRow, 0), 0, ph - 1);
        int last = maxRow > minRow ? std::clamp(maxRow, 0, ph - 1) : ph - 1;
        if (first >= 1) rects.push_back(RECT{0, dy, w, dy + std::min(first, ph)});
        COLORREF key = ColorToRGB(source.transparent);
        for (int y = first; y <= last; ++y) {
            auto* row = static_cast<const std::uint32_t*>(pixels.ScanLine(y));
            int start = -1;
            // x runs one past the last pixel, which counts as transparent, so a run reaching the
            // right edge is still closed and kept.
            for (int x = 0; x <= pw; ++x) {
                bool opaque = false;
                if (x < pw) {
                    std::uint32_t p = row[x];
                    // The 32-bit pixel's red, green and blue bytes are rebuilt as a COLORREF and
                    // compared with the key colour turned to RGB.
                    opaque = RGB(BYTE(p >> 16), BYTE(p >> 8), BYTE(p)) != key;
                }
                if (opaque && start < 0) start = x;
                if (!opaque && start >= 0) {
                    rects.push_back(RECT{start, dy + y, x, dy + y + 1});
                    start = -1;
                }
            }
        }
        if (last + 1 < ph) rects.push_back(RECT{0, dy + last + 1, w, dy + ph});
    };
    int topHeight = 0, bottomHeight = 0;
    if (source.topWanted && source.top && !source.top->Empty()) {
        scan(source.top, source.topMin, source.topMax, 0);
        topHeight = source.top->Height();
    }
    if (source.bottomWanted && source.bottom && !source.bottom->Empty()) {
        bottomHeight = source.bottom->Height();
        // The bottom picture is placed so its last row is the window's last.
        scan(source.bottom, source.bottomMin, source.bottomMax, h - bottomHeight);
    }
    // When the two pictures meet or overlap, no middle block is added.
    if (h - bottomHeight > topHeight) rects.push_back(RECT{0, topHeight, w, h - bottomHeight});
    // Everything stays inside the window.
    for (RECT& r : rects) {
        r.left = std::clamp<LONG>(r.left, 0, w);
        r.right = std::clamp<LONG>(r.right, 0, w);
        r.top = std::clamp<LONG>(r.top, 0, h);
        r.bottom = std::clamp<LONG>(r.bottom, 0, h);
    }
    // Runs beyond a narrow window are clipped to it and rectangles left empty are dropped; with
    // none left the region is empty rather than absent.
    rects.erase(std::remove_if(rects.begin(), rects.end(),
                               [](const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }),
                rects.end());
    return rects.empty() ? CreateRectRgn(0, 0, 0, 0) : CreateRectListRgn(rects.data(), int(rects.size()));
}

// Rounds only the outer corners: the top half is a rounded rectangle whose lower corners are
// squared again, the bottom half one whose upper corners are. With w 400, h 300 and rc 11 the
// squaring block at the top left is 0,128 to 22,150. Negative sizes count as 0.
HRGN FrameRoundRegion(int w, int h, int roundCorner, int roundCornerBottom) {
    w = std::max(0, w);
    h = std::max(0, h);
    int rc = std::max(0, roundCorner), rcb = std::max(0, roundCornerBottom);
    TRect top(0, 0, w, h / 2), bottom(0, h / 2, w, h);
    HRGN region = CreateRoundRectRgn(top.left, top.top, top.right + 1, top.bottom + 1, rc, rc);
    auto unite = [&](HRGN part) {
        CombineRgn(region, region, part, RGN_OR);
        DeleteObject(part);
    };
    // Corners given in either order are sorted, so the squaring blocks can be written from the
    // edge inward.
    auto rect = [](int l, int t, int r, int b) {
        return CreateRectRgn(std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b));
    };
    // Only the upper corners of the top half are round...
    unite(rect(top.left, top.bottom, top.left + 2 * rc, top.bottom - 2 * rc));
    unite(rect(top.right, top.bottom, top.right - 2 * rc, top.bottom - 2 * rc));
    // ...and only the lower ones of the bottom half.
    unite(CreateRoundRectRgn(bottom.left, bottom.top, bottom.right + 1, bottom.bottom + 1, rcb, rcb));
    unite(rect(bottom.left, bottom.top, bottom.left + 2 * rcb, bottom.top + 2 * rcb));
    unite(rect(bottom.right, bottom.top, bottom.right - 2 * rcb, bottom.top + 2 * rcb));
    // Nothing beyond the window itself.
    HRGN window = CreateRectRgn(0, 0, w, h);
    // The rounded rectangles reach one pixel past w and h; this intersection trims that.
    CombineRgn(region, region, window, RGN_AND);
    DeleteObject(window);
    return region;
}

// ---------------------------------------------------------------- construction

TdvxForm::TdvxForm(TComponent* owner) : TdvxControl<TCustomPanel>(owner) {
    SetBevelOuter(bvNone);
    SetBevelInner(bvNone);
    auto* form = dynamic_cast<TCustomForm*>(owner);
    // Only a form owner gets a frame; with any other owner the panel stays unattached.
    if (!form) return;
    // A form may hold one frame; a second one among its child controls stops construction with
    // EInvalidOperation.
    for (TControl* c : ChildControls(form))
        if (IdvxStyled* s = AsStyled(c); s && s->IsFormFrame())
            throw EInvalidOperation("Sorry, You can create only one TdvxForm component in one form!");
    form_ = form;
    createdBorderStyle_ = form->BorderStyle();
    // bsNone, bsSingle and bsToolWindow become bsDialog; the style the form had is kept in
    // createdBorderStyle_, whose bsSingle the hit test still honours for MDI children.
    if (createdBorderStyle_ == bsNone || createdBorderStyle_ == bsSingle || createdBorderStyle_ == bsToolWindow)
        form->SetBorderStyle(bsDialog);
    // The frame sizes the form keeps, measured before the caption goes; an MDI child asks
    // its MDI form, whose frame it matches.
    HWND h = form->Handle();
    if (form->FormStyle() == fsMDIChild) {
        TCustomForm* frame = form->MDIParent();
        HWND fh = frame && frame->HandleAllocated() ? frame->WindowHandle() : nullptr;
        // An MDI child takes its MDI form's frame sizes through DVXM_FRAMEBOTTOM and
        // DVXM_FRAMELEFT, which a hooked frame answers with its sysB and sysL; with no parent
        // window it uses 4, and FrameSize turns any answer outside 1..12 into 4.
        frame_.sysB = FrameSize(fh ? int(SendMessage(fh, DVXM_FRAMEBOTTOM, 0, 0)) : 4);
        frame_.sysL = FrameSize(fh ? int(SendMessage(fh, DVXM_FRAMELEFT, 0, 0)) : 4);
    } else {
        frame_.MeasureSystemFrame(h);
    }
    creationBounds_ = form->BoundsRect();
    // A form made maximised outside MDI keeps its creation bounds; WM_SIZE moves it back to them
    // on its first restore.
    pendingMaximise_ = form->WindowState() == wsMaximized && form->FormStyle() != fsMDIChild;
    mdiStartedMaximised_ = form->WindowState() == wsMaximized && form->FormStyle() == fsMDIChild;

    titleBar_ = new TdvxTitleBar(this);
    SetAlign(alClient);
    SetBorderStyle(bsNone);
    SetParent(form);
    titleBar_->SetParent(this);
    titleBar_->SetCaption(form->Caption());
    TdvxControl<TCustomPanel>::SetText(" ");
    uiStyle_ = DeepBlue;
    UIStyleChanged();

    form->SetAutoScroll(false);
    // The caption bits go only after the measurement above and before the hook is installed.
    ClearCaptionBits(form->Handle());
    InstallHook();
    appEvents_ = std::make_unique<TApplicationEvents>(nullptr);
    appEvents_->OnMessage = [this](MSG& msg, bool& handled) { OnApplicationMessage(msg, handled); };
    // After InstallHook, so the frame recalculation this causes goes through frame_.Answer and the
    // skin's sizes; RegionWindow then shapes the window.
    FrameChanged();
    RegionWindow();
}

TdvxForm::~TdvxForm() {
    // closing_ comes first: the hook, painting and menu paths check it and do nothing while the
    // parts below are torn down.
    closing_ = true;
    // Application messages stop before anything else is freed, so no shortcut reaches a
    // half-destroyed frame.
    appEvents_.reset();
    if (auto* skinned = dynamic_cast<TdvxMainMenu*>(menu_); skinned && skinned->SkinnedForm() == this)
        skinned->SetSkinnedForm(nullptr);
    delete menuBar_;
    menuBar_ = nullptr;
    // Last, so the form regains its own procedure and caption only after every skinned part is
    // gone.
    RemoveHook();
}

void TdvxForm::InstallHook() { hook_.Install(form_->Handle(), this); }

void TdvxForm::RemoveHook() {
    // The form gets its own procedure and its caption back.
    if (HWND h = hook_.Remove()) GiveBackNativeFrame(h);
}

// Runs on CM_RECREATEWND, CN_PARENTNOTIFY and CM_FLOAT: caption bits that are set again are
// cleared and the frame recomputed.
void TdvxForm::ReAssign() {
    if (form_ && form_->HandleAllocated()) TakeOverNativeFrame(form_->WindowHandle());
}

void TdvxForm::Notification(TComponent* component, TOperation operation) {
    TdvxControl<TCustomPanel>::Notification(component, operation);
    if (operation != opRemove || !component) return;
    if (component == formPanel_) formPanel_ = nullptr;
    if (component == menuBar_) menuBar_ = nullptr;
    // Losing the menu also removes the menu bar.
    if (component == menu_) {
        menu_ = nullptr;
        DestroyMenuBar();
    }
    if (component == titleBar_) titleBar_ = nullptr;
}

// ---------------------------------------------------------------- properties

void TdvxForm::SetTitleBarCustom(bool value) {
    if (titleBar_) titleBar_->SetCustom(value);
}

void TdvxForm::SetBorderColor(TColor value) {
    borderColor_ = value;
    PaintFormBorder();
}

void TdvxForm::SetBorderWidth(int value) {
    borderWidth_ = value;
    FrameChanged();
    PaintFormBorder();
}

void TdvxForm::SetTitleBarVisible(bool value) {
    if (!titleBar_ || titleBar_->Visible() == value) return;
    // Only the user's choice is remembered; the hook's own hiding of the bar on an MDI maximise
    // leaves wantedTitleVisible_ alone, so a restore shows the bar only if the user wanted it.
    if (!hookTogglesTitle_) wantedTitleVisible_ = value;
    titleBar_->SetVisible(value);
    // Top 0 keeps the title bar above the menu bar when both are aligned to the top.
    titleBar_->SetTop(0);
    PaintFormBorder();
}

void TdvxForm::SetCaption(const std::string& value) {
    if (titleBar_) titleBar_->SetCaption(value);
    if (form_) form_->SetCaption(value);
}

void TdvxForm::SetFormPanel(TCustomPanel* value) {
    // The frame cannot be its own panel; the choice is refused with a message box and the old
    // panel kept.
    if (value == this) {
        Application->MessageBox("Sorry, you can't select the Form assign to FormPanel property", "Error",
                                MB_OK | MB_ICONERROR);
        return;
    }
    if (formPanel_) RemoveFreeNotification(formPanel_);
    formPanel_ = value;
    if (!value) return;
    FreeNotification(value);
    // The panel fills the client; a plain TPanel loses its bevels, border and caption, a styled
    // panel that publishes no file theme only its caption.
    value->SetAlign(alClient);
    if (dynamic_cast<TPanel*>(value)) {
        value->SetBevelOuter(bvNone);
        value->SetBevelInner(bvNone);
        value->SetBorderStyle(bsNone);
        value->SetCaption("");
    } else if (IdvxStyled* s = AsStyled(value); s && !s->PublishesFileTheme()) {
        value->SetCaption("");
    }
}

void TdvxForm::SetTitleBarDrawAppIcon(bool value) {
    if (titleBar_) titleBar_->SetDrawAppIcon(value);
}

void TdvxForm::SetMenu(TMainMenu* value) {
    if (menu_ == value) return;
    // LinkSkinnedMenu sets menu_ before the menu bar is built or destroyed from it.
    LinkSkinnedMenu(this, this, menu_, value, GetUIStyle(), GetFileTheme());
    if (!value) {
        DestroyMenuBar();
        return;
    }
    CreateMenuBar();
    UpdateMenu();
    // Keeps the title bar above the new menu bar.
    if (titleBar_) titleBar_->SetTop(0);
    PaintFormBorder();
}

void TdvxForm::SetMenuBarColor(TColor value) {
    menuBarColor_ = value;
    if (menuBar_) menuBar_->SetColor(value);
}

void TdvxForm::SetMenuBarToColor(TColor value) {
    menuBarToColor_ = value;
    if (menuBar_) menuBar_->Invalidate();
}

void TdvxForm::SetMenuBarHeight(int value) {
    menuBarHeight_ = value;
    if (!menuBar_) return;
    menuBar_->SetButtonHeight(value);
    menuBar_->SetHeight(value);
}

// ---------------------------------------------------------------- menu bar

void TdvxForm::CreateMenuBar() {
    // One bar at most, and none in an MDI child.
    if (menuBar_ || !form_ || GetMDIChild()) return;
    menuBar_ = new TdvxMenuBar(this, this);
    menuBar_->SetAlign(alTop);
    menuBar_->SetButtonHeight(menuBarHeight_);
    menuBar_->SetHeight(menuBarHeight_);
    menuBar_->SetColor(menuBarColor_);
    // The frame draws the bar and its buttons itself, with the menu's look.
    menuBar_->OnCustomDrawButton = [this](TToolBar* s, TToolButton* b, TCustomDrawState st, bool& d) {
        DrawButton(s, b, st, d);
    };
    menuBar_->OnCustomDraw = [this](TToolBar* s, const TRect& r, bool& d) { DrawMenuBar(s, r, d); };
    menuBar_->SetWrapable(true);
    menuBar_->SetParent(this);
    // Wrapable with AutoSize lets the bar take more rows when its buttons do not fit one.
    menuBar_->SetAutoSize(true);
    // Under the title bar.
    if (titleBar_) titleBar_->SetTop(0);
    Realign();
}

void TdvxForm::DestroyMenuBar() {
    // An MDI child never created a bar, so it deletes none.
    if (!GetMDIChild()) {
        // menuBar_ is cleared before the delete, so the removal notice finds nothing left to
        // clear.
        TdvxMenuBar* bar = menuBar_;
        menuBar_ = nullptr;
        delete bar;
    }
    if (menu_) {
        if (auto* skinned = dynamic_cast<TdvxMainMenu*>(menu_); skinned && skinned->SkinnedForm() == this)
            skinned->SetSkinnedForm(nullptr);
        RemoveFreeNotification(menu_);
        menu_ = nullptr;
    }
    // While closing, no layout or painting happens.
    if (!closing_) {
        Realign();
        PaintFormBorder();
    }
}

void TdvxForm::UpdateMenu() {
    if (!menuBar_ || closing_) return;
    // A bar without a menu is removed rather than refilled.
    if (!menu_) {
        DestroyMenuBar();
        return;
    }
    // Font and buttons are rebuilt from the menu; the frame is repainted because the strip beside
    // the bar follows the bar's height.
    MenuBar_TakeFont(menuBar_, menu_);
    MenuBar_Fill(menuBar_, menu_);
    Realign();
    PaintFormBorder();
}

void TdvxForm::UpdateTopMenu() {
    if (!menuBar_ || closing_) return;
    // Only the buttons are refreshed and rearranged; the form is not laid out again.
    MenuBar_TakeItems(menuBar_);
    menuBar_->ArrangeButtons();
}

void TdvxForm::RepaintMenuBar() {
    if (!menuBar_ || !menu_ || closing_) return;
    MenuBar_TakeFont(menuBar_, menu_);
    menuBar_->Invalidate();
}

void TdvxForm::DrawMenuBar(TToolBar* sender, const TRect& rect, bool& /*defaultDraw*/) {
    if (closing_) return;
    auto* skinned = dynamic_cast<TdvxMainMenu*>(menu_);
    // A skinned menu's own style wins over the frame's.
    MenuBar_DrawBackground(sender, rect, skinned ? skinned->GetUIStyle() : GetUIStyle(), menuBarColor_, menuBarToColor_);
}

void TdvxForm::DrawButton(TToolBar* sender, TToolButton* button, TCustomDrawState state, bool& defaultDraw) {
    // The toolbar's default drawing is suppressed in every case, even while closing.
    defaultDraw = false;
    if (closing_) return;
    auto* skinned = dynamic_cast<TdvxMainMenu*>(menu_);
    MenuBar_DrawButton(sender, button, state, skinned ? skinned->GetUIStyle() : GetUIStyle(),
                       skinned ? skinned->GetFileTheme() : GetFileTheme(), menu_);
}

void TdvxForm::SetRoundCorner(int value) {
    if (!titleBar_) return;
    titleBar_->SetRoundCorner(value);
    // The region is rebuilt because built-in styles cut the window's corners by RoundCorner.
    RegionWindow();
}

void TdvxForm::SetRoundCornerBottom(int value) {
    if (!titleBar_) return;
    titleBar_->SetRoundCornerBottom(value);
    RegionWindow();
}

void TdvxForm::SetInactiveCaptionColor(TColor value) {
    if (titleBar_) titleBar_->SetInactiveCaptionColor(value);
}

void TdvxForm::AddHelpButton() {
    if (titleBar_) titleBar_->AddHelpBtn();
}

void TdvxForm::FrameChanged() {
    if (!form_ || !form_->HandleAllocated()) return;
    SetWindowPos(form_->WindowHandle(), nullptr, 0, 0, 0, 0, SWP_FRAME_ONLY);
    // The client changed size without the window doing so: the controls follow it.
    form_->Realign();
}

// ---------------------------------------------------------------- style

void TdvxForm::UIStyleChanged() {
    if (!form_ || !titleBar_) return;
    TRect bounds = form_->BoundsRect();
    TdvxUIStyle style = GetUIStyle();
    // A file theme gives the face and menu bar colours and the border metrics; a built-in style
    // gives border colour, border width and face, with a flat menu bar in the face colour.
    if (UsingTheme(style)) {
        TdvxFileTheme* theme = GetFileTheme();
        SetColor(theme->GetColor(SKIN2_FORMCOLOR));
        menuBarColor_ = theme->GetColor(SKIN2_MENUBARSTARTCOLOR);
        menuBarToColor_ = theme->GetColor(SKIN2_MENUBARENDCOLOR);
        frame_.ReadTheme(theme);
    } else {
        frame_.ReadBuiltIn();
        borderColor_ = GetInsideThemeColor(style, DVX_THEME_FORM_BORDER_COLOR);
        borderWidth_ = GetInsideThemeInt(style, DVX_THEME_FORM_BORDER_WIDTH);
        SetColor(GetInsideThemeColor(style, DVX_THEME_FORM_COLOR));
        menuBarColor_ = menuBarToColor_ = Color();
    }
    if (menuBar_) menuBar_->SetColor(menuBarColor_);
    if (auto* skinned = dynamic_cast<TdvxMainMenu*>(menu_)) {
        skinned->SetUIStyle(GetUIStyle());
        skinned->SetFileTheme(GetFileTheme());
    }
    titleBar_->SetFileTheme(GetFileTheme());
    titleBar_->SetUIStyle(GetUIStyle());
    titleBar_->ReapplyStyle();  // the bar's sizes depend on sitting in the frame
    // Built-in styles have square bottom corners.
    if (!UsingTheme(style)) titleBar_->SetRoundCornerBottom(0);
    titleBar_->ForcePaint();
    // The full title picture is keyed transparent only when the theme cuts the title bar into a
    // region.
    if (TBitmap* full = titleBar_->GetTitleImage(-1)) {
        full->SetTransparent(UsingTheme(style) && frame_.titleRegion);
        full->SetTransparentColor(frame_.transColor);
    }
    // With autoUpdateSub_, the style and theme also go down to the frame's contained controls.
    if (autoUpdateSub_) ContainerApplyUIStyle(this, GetUIStyle(), GetFileTheme());
    // Never smaller than the title bar, the menu bar and the bottom border.
    form_->Constraints()->SetMinHeight(MenuBarHeight() + titleBar_->Height() + frame_.B + 3);
    (void)bounds;
    // Border widths may have changed, so the frame is recomputed before the repaint and the new
    // region.
    FrameChanged();
    Invalidate();
    PaintFormBorder();
    RegionWindow();
}

void TdvxForm::Resize() {
    TdvxControl<TCustomPanel>::Resize();
    // Each resize puts the title bar back to top alignment.
    if (titleBar_) titleBar_->SetAlign(alTop);
}

// ---------------------------------------------------------------- the hook

LRESULT TdvxForm::CallPrevious(UINT msg, WPARAM wParam, LPARAM lParam) {
    return hook_.CallPrevious(msg, wParam, lParam);
}

// Every message of the hooked form passes here: frame messages are answered by frame_.Answer, most
// others go to the previous procedure first and are then followed up, and non-client painting and
// activation are taken over.
LRESULT TdvxForm::NewParentWndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // While the frame is closing, every message is swallowed with 0.
    if (closing_) return 0;
    HWND h = hook_.Window();
    if (LRESULT answer; frame_.Answer(msg, wParam, lParam, borderWidth_, [&] { CallPrevious(msg, wParam, lParam); }, answer))
        return answer;

    LRESULT result = 0;
    // WM_NCPAINT and WM_NCACTIVATE are not passed on here, so the native frame is not drawn over
    // the skinned one.
    if (msg != WM_NCPAINT && msg != WM_NCACTIVATE) {
        result = CallPrevious(msg, wParam, lParam);
        // The message may have freed the form, and the frame with it.
        if (!Hook::HeldBy(h, this) || closing_) return result;
    }
    switch (msg) {
        // lParam names the child being activated: this child refreshes its MDI menu and lights its
        // title bar, any other dims it.
        case WM_MDIACTIVATE:
            if (reinterpret_cast<HWND>(lParam) == h) {
                if (HWND client = GetAncestor(h, GA_PARENT); IsMDIClientWindow(client))
                    SendMessage(client, WM_MDIREFRESHMENU, reinterpret_cast<WPARAM>(h), 0);
                if (titleBar_) titleBar_->SetActive(true);
            } else if (titleBar_) {
                titleBar_->SetActive(false);
            }
            // A minimised child's strip is repainted to show the new state.
            if (IsIconic(h)) PaintMinimised();
            break;
        case WM_DESTROY:
            // When the last child goes the MDI menu is refreshed, and a zoomed child is restored
            // in the client before it goes.
            if (GetMDIChild() && Application) {
                HWND client = GetAncestor(h, GA_PARENT);
                if (!IsMDIClientWindow(client)) break;
                if (MDIChildWindows(client).size() == 1)
                    SendMessage(client, WM_MDIREFRESHMENU, reinterpret_cast<WPARAM>(h), 0);
                if (IsZoomed(h)) SendMessage(client, WM_MDIRESTORE, reinterpret_cast<WPARAM>(h), 0);
            }
            break;
        case WM_KEYDOWN: {
            TMessage m{msg, wParam, lParam, 0};
            ProcessKeyPress(m);
            break;
        }
        case WM_SHOWWINDOW:
            // Menus show in the skinned frame, never as the form's own.
            form_->SetMenu(nullptr);
            break;
        case WM_ACTIVATE:
            // The title bar shows active for any activation other than WA_INACTIVE.
            if (titleBar_) titleBar_->SetActive(LOWORD(wParam) != WA_INACTIVE);
            PaintFormBorder();
            break;
        case WM_NCACTIVATE:
            // Minimised windows keep the native handling, with an MDI child's strip painted over
            // it afterwards if the hook still holds it.
            if (IsIconic(h)) {
                result = CallPrevious(msg, wParam, lParam);
                if (GetMDIChild() && Hook::HeldBy(h, this)) PaintMinimised();
                return result;
            }
            if (titleBar_) titleBar_->Invalidate();
            PaintFormBorder();
            // Returning 1 lets the activation change go ahead without the native caption being
            // drawn.
            return 1;
        case WM_NCPAINT:
            // A minimised MDI child is a skinned caption strip.
            if (IsIconic(h) && GetMDIChild()) {
                PaintMinimised();
                return 0;
            }
            // A minimised top-level form keeps its native look.
            if (IsIconic(h)) return CallPrevious(msg, wParam, lParam);
            if (titleBar_) titleBar_->Invalidate();
            PaintFormBorder();
            return 0;
        case CM_RECREATEWND:
        case CN_PARENTNOTIFY:
        case CM_FLOAT: ReAssign(); break;
        case WM_NCHITTEST:
            // A fixed-border MDI child cannot be resized.
            if (GetMDIChild() && createdBorderStyle_ == bsSingle && result >= HTLEFT && result <= HTBOTTOMRIGHT)
                return HTBORDER;
            // A fixed-border MDI child keeps its other hit codes as they are; any other window can
            // gain sizing edges from SizingHitTest.
            if (GetMDIChild() && createdBorderStyle_ == bsSingle) return result;
            return SizingHitTest(lParam, result);
        case WM_NCDESTROY:
            // After WM_NCDESTROY the window is gone, so the hook lets go of it.
            hook_.Forget();
            break;
        case WM_SIZE: {
            // A form made maximised keeps its creation bounds for when it is restored.
            if (pendingMaximise_) {
                // The first restored size after a maximised one moves the window back to
                // creationBounds_, once.
                if (IsZoomed(h)) {
                    sawMaximised_ = true;
                } else if (sawMaximised_) {
                    pendingMaximise_ = false;
                    TRect r = creationBounds_;
                    SetWindowPos(h, nullptr, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
                }
            }
            // Only top-level forms are fitted to the work area.
            if (!GetMDIChild()) FitMaximisedToWorkArea(form_);
            if (titleBar_) {
                titleBar_->ProcessMaxBtn();
                titleBar_->Invalidate();
            }
            PaintFormBorder();
            if (GetMDIChild()) MDIChildSized(h);
            // Every size change needs a new region, since the theme pictures and round corners
            // follow the size.
            RegionWindow();
            break;
        }
        default: break;
    }
    return result;
}

void TdvxForm::MDIChildSized(HWND h) {
    HWND client = GetAncestor(h, GA_PARENT);
    if (!titleBar_) return;
    // The title bar's height less 3 is how far the contents move: a 26-pixel bar moves them 23
    // pixels.
    const int inset = titleBar_->Height() - 3;
    if (IsZoomed(h)) {
        // Maximised, the child shows no title bar of its own: the MDI frame's menu bar
        // carries its buttons. The contents move up into the bar's place.
        hookTogglesTitle_ = true;
        SetTitleBarVisible(false);
        hookTogglesTitle_ = false;
        // mdiMaximised_ keeps the repeated WM_SIZE of a maximised child from moving the contents
        // again.
        if (!mdiMaximised_) {
            // Also a child made maximised: its contents were laid out under a title bar,
            // so they move up like any other's and come back down on its first restore.
            ScrollChildren(0, -inset);
            Realign();
            mdiMaximised_ = true;
            // The MDI client is sent WM_MDIMAXIMIZE once per maximise.
            if (IsMDIClientWindow(client)) SendMessage(client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(h), 0);
        }
    } else {
        // The bar comes back only if the user had not hidden it.
        if (wantedTitleVisible_) {
            hookTogglesTitle_ = true;
            SetTitleBarVisible(true);
            hookTogglesTitle_ = false;
        }
        if (mdiMaximised_) {
            // The contents come back down by the same inset and the client is sent WM_MDIRESTORE
            // once.
            ScrollChildren(0, inset);
            Realign();
            mdiRestoredOnce_ = true;
            mdiMaximised_ = false;
            titleBar_->ProcessMaxBtn();
            if (IsMDIClientWindow(client)) SendMessage(client, WM_MDIRESTORE, 0, 0);
        }
    }
}

// Turns HTBORDER into a sizing code for sizeable forms that are not maximised; any other hit comes
// back unchanged.
LRESULT TdvxForm::SizingHitTest(LPARAM lParam, LRESULT hit) const {
    if (hit != HTBORDER) return hit;
    TFormBorderStyle bs = form_->BorderStyle();
    HWND h = hook_.Window();
    if ((bs != bsSizeable && bs != bsSizeToolWin) || IsZoomed(h)) return hit;
    RECT window;
    GetWindowRect(h, &window);
    // Screen coordinates from the signed low and high words, made relative to the window's corner;
    // the cast keeps positions left of or above the primary monitor negative.
    int x = std::int16_t(LOWORD(lParam)) - window.left, y = std::int16_t(HIWORD(lParam)) - window.top;
    int w = window.right - window.left, hgt = window.bottom - window.top;
    const int corner = 12;
    // The edges are the skin's side borders, at least 4 wide, the top 3 rows and the bottom
    // border, at least 3 high.
    bool left = x < std::max(4, frame_.L), right = x >= w - std::max(4, frame_.R);
    bool top = y < 3, bottom = y >= hgt - std::max(3, frame_.B);
    // Along an edge, the 12 pixels nearest a corner size diagonally: on a 400-wide window, x 390
    // in the top rows lies within 12 of the right side and gives HTTOPRIGHT.
    if (!left && !right && (top || bottom)) {
        left = x < corner;
        right = x >= w - corner;
    }
    if (!top && !bottom && (left || right)) {
        top = y < corner;
        bottom = y >= hgt - corner;
    }
    if (top && left) return HTTOPLEFT;
    if (top && right) return HTTOPRIGHT;
    if (bottom && left) return HTBOTTOMLEFT;
    if (bottom && right) return HTBOTTOMRIGHT;
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
    if (top) return HTTOP;
    if (bottom) return HTBOTTOM;
    return hit;
}

void TdvxForm::OnApplicationMessage(MSG& msg, bool& handled) {
    // Handles messages from the application's message loop, so it checks this form first.
    if (closing_ || !form_ || !form_->HandleAllocated()) return;
    if (msg.message == WM_SYSCHAR && msg.wParam == 32) {
        // Only the frame of the form the key was typed in answers, at that form: a menu at
        // another form would let "Close" hit a window the user is not looking at.
        HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
        if (root != form_->WindowHandle() || !titleBar_ || !titleBar_->SystemMenu()) return;
        // Alt+Space opens the title bar's system menu just under the bar at the form's left edge.
        handled = true;
        titleBar_->SystemMenu()->Popup(form_->Left(), form_->Top() + titleBar_->Height());
        return;
    }
    if (msg.message == WM_KEYDOWN) {
        TMessage m{msg.message, msg.wParam, msg.lParam, 0};
        ProcessKeyPress(m);
        // A key is consumed only when it matched a shortcut of the menu.
        handled = m.Result != 0;
    }
}

void TdvxForm::ProcessKeyPress(TMessage& m) {
    m.Result = 0;
    if (closing_ || !form_ || !menu_) return;
    // Shortcuts work only for the active form that holds the focus.
    if (!FormHasFocus(form_) || !form_->Active()) return;
    if (menu_->IsShortCut(WORD(m.WParam), HeldShiftKeys())) m.Result = 1;
}

// ---------------------------------------------------------------- painting

void TdvxForm::PaintBuffer(TCanvas* canvas) {
    if (closing_) return;
    TRect client(0, 0, Width(), Height());
    TdvxUIStyle style = GetUIStyle();
    // MacOS and Protein tile a background picture from resources, loaded again on each paint;
    // other styles fill with the face colour.
    if (style == MacOS || style == Protein) {
        TPicture tile;
        tile.Bitmap()->LoadFromResourceName(nullptr, style == MacOS ? "MACOS_FORM_BACKGROUND" : "PROTEIN_FORM_BACKGROUND");
        TileDraw(canvas, &tile, client);
    } else {
        canvas->Brush()->SetColor(Color());
        canvas->FillRect(client);
    }
    // The frame is painted along with the client.
    PaintFormBorder();
}

void TdvxForm::PaintMenuStrip(TCanvas* c, const TRect& r) {
    // The frame beside the menu bar continues the bar.
    if (r.IsEmpty() || !menuBar_) return;
    // Two different colours give a horizontal gradient; equal ones fill with the menu bar's
    // current colour.
    if (menuBarColor_ != menuBarToColor_) {
        DrawHorizontalGradient(c, r, menuBarColor_, menuBarToColor_);
    } else {
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(menuBar_->Color());
        c->FillRect(r);
    }
}

void TdvxForm::PaintFormBorder() {
    if (closing_ || !titleBar_) return;
    // All frame painting goes through the window DC, choosing the file theme or the built-in
    // drawing each time.
    PaintWholeWindow(form_, [&](TCanvas* c, int w, int h) {
        TdvxUIStyle style = GetUIStyle();
        if (UsingTheme(style))
            PaintSkinBorder(c, w, h);
        else
            PaintBuiltInBorder(c, w, h);
    });
}

void TdvxForm::PaintBuiltInBorder(TCanvas* c, int w, int h) {
    const int bw = borderWidth_;
    const bool titleShown = titleBar_->Visible();
    // th is where the side frames below the title start and mh the menu bar height: a 26-pixel
    // title bar and a 22-pixel menu give 29 and 22.
    const int th = titleShown ? titleBar_->Height() + 3 : 0;
    const int mh = MenuBarHeight();
    if (titleShown) PaintBuiltInTitleStrips(c, titleBar_, w, bw, titleBar_->RoundCorner(), borderColor_);
    // Without a title bar the top gets a one-pixel border line with a face-coloured band under it.
    if (!titleShown) {
        c->Brush()->SetColor(borderColor_);
        c->FillRect(TRect(0, 0, w, 1));
        c->Brush()->SetColor(Color());
        c->FillRect(TRect(bw, 1, w - bw, 3));
    }
    c->Brush()->SetColor(borderColor_);
    c->FillRect(TRect(0, 0, bw, h));
    c->FillRect(TRect(0, h - bw, w, h));
    c->FillRect(TRect(w - bw, 0, w, h));
    // Borders under 4 pixels leave a gutter up to 3 pixels from each edge, filled with the face
    // and with the menu bar's colours beside the bar: with bw 1 and the numbers above, columns 1
    // and 2 show the menu strip from 29 to 51 and the face below.
    if (bw < 4) {
        c->Brush()->SetColor(Color());
        c->FillRect(TRect(bw, h - 2, w - bw, h - bw));
        c->FillRect(TRect(bw, th + mh, 3, h - bw));
        c->FillRect(TRect(w - 3, th + mh, w - bw, h - bw));
        if (mh > 0) {
            PaintMenuStrip(c, TRect(bw, th, 3, th + mh));
            PaintMenuStrip(c, TRect(w - 3, th, w - bw, th + mh));
        }
    }
}

void TdvxForm::PaintSkinBorder(TCanvas* c, int w, int h) {
    TdvxSkinFrame f = frame_.SkinFrame(GetFileTheme(), titleBar_);
    f.menuHeight = MenuBarHeight();
    f.menuBarColor = menuBarColor_;
    f.menuBarToColor = menuBarToColor_;
    // The strip beside the menu uses the bar's current colour when a bar exists, else the stored
    // start colour.
    f.menuBarFace = menuBar_ ? menuBar_->Color() : menuBarColor_;
    PaintSkinFrame(c, w, h, f);
}

// Paints a file theme's frame: the title picture's corners and top band, the side pictures
// stretched down the sides, the bottom border built into f.bottomBorder, and face colour in any
// gap narrower than 4 pixels.
void PaintSkinFrame(TCanvas* c, int w, int h, const TdvxSkinFrame& f) {
    TdvxFileTheme* theme = f.theme;
    if (!c || !theme || !f.titleBar || w <= 0 || h <= 0) return;
    const int L = f.L, R = f.R, B = f.B;
    const bool titleShown = f.titleBar->Visible();
    if (titleShown && f.titleBar->CanPaint()) {
        TBitmap* t = f.titleBar->GetTitleImage(-2);
        if (t && !t->Empty()) {
            const int tw = t->Width(), th = t->Height();
            // The title picture's left part, at least 4 wide, its top 3 rows across its width and
            // its right part, at least 4 wide, are copied to the matching places of the frame.
            BlitAt(c, 0, 0, t, TRect(0, 0, std::max(L, 4), th));
            BlitAt(c, 0, 0, t, TRect(0, 0, tw, 3));
            int rw = std::max(4, R);
            BlitAt(c, w - rw, 0, t, TRect(tw - rw, 0, tw, th));
        }
    }
    // The sides start below the title bar and its 3-pixel band, or at the top when the bar is
    // hidden.
    const int top = titleShown ? f.titleBar->Height() + 3 : 0;
    TColor face = theme->GetColor(SKIN2_FORMCOLOR);
    // The frame beside the menu bar continues the bar.
    auto menuStrip = [&](const TRect& r) {
        if (r.IsEmpty()) return;
        if (f.menuBarColor != f.menuBarToColor) {
            DrawHorizontalGradient(c, r, f.menuBarColor, f.menuBarToColor);
        } else {
            c->Brush()->SetStyle(bsSolid);
            c->Brush()->SetColor(f.menuBarFace);
            c->FillRect(r);
        }
    };
    auto side = [&](Tsk2SkinBitmapElement element, bool left) {
        TBitmap* b = theme->GetBitmap(element);
        int bwid = b ? b->Width() : 0;
        TRect r = left ? TRect(0, top, bwid, h - B) : TRect(w - bwid, top, w, h - B);
        if (b && !b->Empty() && !r.IsEmpty()) c->StretchDraw(r, b);
        // A side picture under 4 wide leaves a gap up to 4 pixels from the edge, filled with the
        // face, and with the menu bar's colours beside the bar.
        if (bwid < 4) {
            c->Brush()->SetStyle(bsSolid);
            c->Brush()->SetColor(face);
            c->FillRect(left ? TRect(bwid, top, 4, h - B) : TRect(w - 4, top, w - bwid, h - B));
            if (f.menuHeight > 0)
                menuStrip(left ? TRect(bwid, top, 4, top + f.menuHeight) : TRect(w - 4, top, w - bwid, top + f.menuHeight));
        }
    };
    side(SKIN2_FORMLEFTBORDER, true);
    side(SKIN2_FORMRIGHTBORDER, false);
    TBitmap* part1 = theme->GetBitmap(SKIN2_FORMBOTTOMBORDER1);
    // The bottom border is composed into f.bottomBorder at the window's width, the bitmap
    // ThemeRegion later scans.
    if (part1 && !part1->Empty() && f.bottomBorder) {
        TBitmap* border = f.bottomBorder;
        border->SetSize(w, part1->Height());
        TCanvas* bc = border->Canvas();
        // Three sections: the left piece as is, the right piece at the right end and the middle
        // stretched between them; otherwise SpitDrawHorizontal2 spreads the one piece across.
        if (theme->GetBool(SKIN2_BOTTOMBORDERTHREESECT)) {
            TBitmap* part2 = theme->GetBitmap(SKIN2_FORMBOTTOMBORDER2);
            TBitmap* part3 = theme->GetBitmap(SKIN2_FORMBOTTOMBORDER3);
            bc->Draw(0, 0, part1);
            int w3 = part3 ? part3->Width() : 0;
            if (part3) bc->Draw(w - w3, 0, part3);
            if (part2 && !part2->Empty())
                bc->StretchDraw(TRect(part1->Width(), 0, w - w3, part1->Height()), part2);
        } else {
            SpitDrawHorizontal2(part1, bc, TRect(0, 0, w, part1->Height()), true, f.transparent);
        }
        if (f.bottomRegion) {
            // Outside the region the key colour never shows: the face stands behind it.
            TBitmap composed;
            composed.SetPixelFormat(pf24bit);
            composed.SetSize(w, part1->Height());
            composed.Canvas()->Brush()->SetColor(face);
            composed.Canvas()->FillRect(TRect(0, 0, w, part1->Height()));
            border->SetTransparent(true);
            border->SetTransparentColor(f.transparent);
            composed.Canvas()->Draw(0, 0, border);
            border->SetTransparent(false);
            BlitAt(c, 0, h - B, &composed, TRect(0, 0, w, part1->Height()));
        } else {
            BlitAt(c, 0, h - B, border, TRect(0, 0, w, part1->Height()));
        }
    }
    // A bottom border under 4 pixels high leaves rows up to 4 from the bottom, filled with the
    // face between the side borders.
    if (B < 4) {
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(face);
        c->FillRect(TRect(L, h - 4, w - R, h - B));
    }
}

// Draws a minimised window's caption strip into a bitmap and copies it to the window DC in one
// step: background, the skin's or title bar's picture, a border line for built-in styles, three
// buttons and the caption.
void TdvxForm::PaintMinimised() {
    if (closing_ || !form_ || !form_->HandleAllocated() || !titleBar_) return;
    HWND h = form_->WindowHandle();
    if (!IsIconic(h)) return;
    RECT window;
    GetWindowRect(h, &window);
    const int w = window.right - window.left, hgt = window.bottom - window.top;
    if (w <= 0 || hgt <= 0) return;
    TBitmap strip;
    strip.SetPixelFormat(pf24bit);
    strip.SetSize(w, hgt);
    TCanvas* c = strip.Canvas();
    const TRect all(0, 0, w, hgt);
    TdvxUIStyle style = GetUIStyle();
    const bool skin = UsingTheme(style);
    TdvxFileTheme* theme = skin ? GetFileTheme() : nullptr;
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Color());
    c->FillRect(all);
    // The skin's own minimised caption, else the title bar's pictures brought to the
    // strip's height: the left and right ends as they are, the middle stretched.
    TBitmap* own = theme ? theme->GetBitmap(SKIN2_MINIMIZEDTITLE) : nullptr;
    if (own && !own->Empty()) {
        c->StretchDraw(all, own);
    } else {
        titleBar_->ForcePaint();
        TBitmap* p0 = titleBar_->GetTitleImage(0);
        TBitmap* p1 = titleBar_->GetTitleImage(1);
        TBitmap* p2 = titleBar_->GetTitleImage(2);
        if (p0 && p1 && p2 && !p0->Empty() && !p1->Empty() && !p2->Empty()) {
            // The ends keep their widths but the left takes at most half the strip and the right
            // the rest; the middle is stretched only if room is left, and the left end is drawn
            // last, on top.
            const int left = std::min(p0->Width(), w / 2), right = std::min(p1->Width(), w - left);
            c->StretchDraw(TRect(w - right, 0, w, hgt), p1);
            if (w - right > left) c->StretchDraw(TRect(left, 0, w - right, hgt), p2);
            c->StretchDraw(TRect(0, 0, left, hgt), p0);
        }
    }
    if (!skin) {
        c->Brush()->SetColor(borderColor_);
        c->FrameRect(all);
    }
    // The buttons: restore, maximise and close, the held one pressed.
    const LRESULT codes[] = {HTMINBUTTON, HTMAXBUTTON, HTCLOSE};
    // Each button has a fixed frame in a strip of 18 glyphs; the held one uses the frame two
    // further on.
    const int frames[] = {10, 7, 16};
    const LRESULT held = MinimizedPressedButton(h);
    // Built-in glyphs are keyed in every case; skin glyphs only when the skin marks its title
    // buttons transparent.
    const bool keyed = skin ? theme->GetBool(SKIN2_TITLEBTNTRANS) : GetInsideThemeBool(style, DVX_THEME_TITLEBUTTON_TRANSPARENT);
    const TColor key = skin ? frame_.transColor : DVX_KEY_COLOR;
    for (int i = 0; i < 3; ++i) {
        TRect box = MinimizedCaptionButton(w, hgt, i);
        TBitmap glyph;
        const int frame = frames[i] + (held == codes[i] ? 2 : 0);
        if (skin)
            theme->GetBitmap2(SKIN2_TITLEBUTTONS, &glyph, 18, frame);
        else
            GetInsideThemeBitmap(style, DVX_THEME_TITLEBUTTON_IMAGE, &glyph, 18, frame);
        if (glyph.Empty()) continue;
        glyph.SetTransparent(keyed || !skin);
        if (keyed || !skin) glyph.SetTransparentColor(key);
        // A glyph larger than the button's place is brought down to it; a smaller one is centred.
        if (glyph.Width() > box.Width() || glyph.Height() > box.Height())
            c->StretchDraw(box, &glyph);
        else
            c->Draw(box.left + (box.Width() - glyph.Width()) / 2, box.top + (box.Height() - glyph.Height()) / 2, &glyph);
    }
    // The caption, shortened to the room left of the buttons.
    c->Font()->Assign(titleBar_->Font());
    if (!titleBar_->FormActive()) c->Font()->SetColor(titleBar_->InactiveCaptionColor());
    c->Brush()->SetStyle(bsClear);
    // The caption runs from 5 pixels in to 3 before the first button, cut with an ellipsis, and is
    // skipped when there is no room.
    RECT text{5, 0, MinimizedCaptionButton(w, hgt, 0).left - 3, hgt};
    if (text.right > text.left)
        DrawText(c->Handle(), form_->Caption(), &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS | DT_NOPREFIX);
    HDC dc = GetWindowDC(h);
    if (!dc) return;
    {
        TCanvas canvas;
        canvas.SetHandle(dc);
        canvas.Draw(0, 0, &strip);
        canvas.SetHandle(nullptr);
    }
    ReleaseDC(h, dc);
}

// ---------------------------------------------------------------- region

void TdvxForm::RegionWindow() {
    if (closing_ || !form_ || !form_->HandleAllocated() || !titleBar_) return;
    HWND h = form_->WindowHandle();
    RECT window;
    GetWindowRect(h, &window);
    const int w = window.right - window.left, hgt = window.bottom - window.top;
    TdvxUIStyle style = GetUIStyle();
    HRGN region;
    // A null region removes any shape, so the strip is the plain window rectangle.
    if (GetMDIChild() && IsIconic(h)) {
        // A minimised child's strip is a plain rectangle.
        region = nullptr;
    } else if (UsingTheme(style)) {
        // A maximised or minimised child is a plain rectangle.
        region = GetMDIChild() && form_->WindowState() != wsNormal ? CreateRectRgn(0, 0, w, hgt)
                                                                    : frame_.ThemeRegion(titleBar_, w, hgt);
    } else {
        region = FrameRoundRegion(w, hgt, RoundCorner(), RoundCornerBottom());
    }
    // The region passes to the system with this call and is not deleted here.
    SetWindowRgn(h, region, TRUE);
}

void TdvxForm::Dispatch(TMessage& m) {
    // Background erasing is reported done without clearing anything, so nothing is wiped before
    // painting.
    if (m.Msg == WM_ERASEBKGND) {
        m.Result = 1;
        return;
    }
    TdvxControl<TCustomPanel>::Dispatch(m);
}

}  // namespace skinctrl
