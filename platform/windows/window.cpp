// The window tree: creation and destruction, long values, z-order, geometry, visibility,
// enabling, regions, focus, activation and capture.
#include "platform/windows/window.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>

#include "platform/core/sysutils.h"
#include "platform/graphics/gdi_objects.h"
#include "platform/windows/backend.h"
#include "platform/windows/input.h"
#include "platform/windows/queue.h"
#include "platform/windows/wininternal.h"

namespace platform {
namespace win {
namespace {

// Every window of the program by its handle, the window classes, and which windows have the
// focus, the activation and the mouse capture.
struct WindowTree {
    // Owns every Window record: erasing an entry frees it, so a Window* kept across a Send may
    // dangle. That is why the code here calls Find again after each message before touching the
    // window.
    std::unordered_map<HWND, std::unique_ptr<Window>> windows;
    // The front is the topmost window. Link keeps WS_EX_TOPMOST windows ahead of the rest, and
    // WindowFromPoint walks front to back so that the first hit wins.
    std::vector<Window*> topLevels;  // topmost first
    // The std::less<> comparator lets GetClassInfoA look a class up by string_view without
    // building a std::string.
    std::map<std::string, WNDCLASSA, std::less<>> classes;
    // Keeps a copy of each class name so that the stored WNDCLASSA's lpszClassName points into
    // memory of the tree and not the caller's. std::map nodes do not move when other classes are
    // added.
    std::map<std::string, std::string, std::less<>> classNames;  // storage for lpszClassName
    // Focus, activation and capture are held as handles, not pointers, so a window that went away
    // is noticed through Find. DestroyTree clears the focus and the activation and releases the
    // capture.
    HWND focus = nullptr;
    HWND active = nullptr;
    HWND capture = nullptr;
};

// Never destroyed: forms freed during the program's exit still find their windows.
WindowTree& Tree() {
    // Allocated and never deleted, so no static destructor runs at exit.
    static WindowTree* tree = new WindowTree;
    return *tree;
}

// Children of a parent, or the top-level list for a window without one. Link, Unlink and GetWindow
// share it, so both kinds of sibling list keep the same front-is-top order.
std::vector<Window*>& SiblingsOf(Window* w) { return w->parent ? w->parent->children : Tree().topLevels; }

// Removes every occurrence of w. It does nothing when w is not in the list, so unlinking twice is
// harmless.
void Unlink(Window* w) {
    auto& list = SiblingsOf(w);
    list.erase(std::remove(list.begin(), list.end(), w), list.end());
}

// Inserts w among its siblings: at the top, at the bottom or below after.
void Link(Window* w, HWND after) {
    auto& list = SiblingsOf(w);
    // HWND_BOTTOM appends at the end, the bottom of the z-order, whatever the window's topmost
    // bit.
    if (after == HWND_BOTTOM) {
        list.push_back(w);
        return;
    }
    // A null insertAfter is treated as HWND_TOP.
    if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST || after == nullptr) {
        // Topmost windows stay above the others.
        auto pos = list.begin();
        // A topmost window goes to the very front; any other one goes just past the run of topmost
        // windows. Example: [T1 (topmost), A, B] with C inserted gives [T1, C, A, B].
        if (!(w->exStyle & WS_EX_TOPMOST))
            while (pos != list.end() && ((*pos)->exStyle & WS_EX_TOPMOST)) ++pos;
        list.insert(pos, w);
        return;
    }
    // Otherwise w goes just below the named sibling. An unknown handle puts w at the end, the
    // bottom.
    auto it = std::find_if(list.begin(), list.end(), [&](Window* s) { return s->handle == after; });
    list.insert(it == list.end() ? list.end() : it + 1, w);
}

// WM_NCCALCSIZE receives the bounds, in parent coordinates, and the procedure shrinks them to the
// client. The result is made window-relative. Example: bounds (10,20,110,120), answer
// (13,43,107,117), client (3,23,97,97).
TRect ComputeClient(Window* w) {
    NCCALCSIZE_PARAMS params{};
    params.rgrc[0] = w->bounds;
    Send(w->handle, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&params));
    // The procedure may destroy the window while handling the message; then the client is empty.
    if (!Find(w->handle)) return TRect();
    // A minimised child is all caption: nothing of it is client.
    if (!w->IsTopLevel() && (w->style & WS_MINIMIZE)) return TRect();
    TRect r = params.rgrc[0];
    r = TRect(r.left - w->bounds.left, r.top - w->bounds.top, r.right - w->bounds.left, r.bottom - w->bounds.top);
    // A frame wider than the window would give a negative width; the rectangle is collapsed to
    // zero instead.
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

}  // namespace

// A 32-bit top-down bitmap with direct access to its pixels.
HBITMAP NewPixels(int width, int height, void** bits) {
    // The negative height makes the bitmap top-down: row 0 is the top, so pixel (x, y) sits at y *
    // width + x, as GetWindowSurfacePixel reads it.
    BITMAPINFO info{};
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biBitCount = 32;
    return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

namespace {

// Gives a top-level window a surface of its size, keeping what was drawn. False (and the
// old surface kept) when no bitmap of that size can be made.
bool AllocateSurface(Window* w) {
    // Child windows have no surface of their own; they draw into their top-level window's surface.
    if (!w->IsTopLevel()) return true;
    // At least 1 by 1, so a window of zero size still gets a bitmap.
    int width = std::max<LONG>(1, w->Width());
    int height = std::max<LONG>(1, w->Height());
    // An unchanged size keeps the existing bitmap and what was drawn on it.
    if (w->surface && w->surfaceWidth == width && w->surfaceHeight == height) return true;
    void* bits = nullptr;
    HBITMAP surface = NewPixels(width, height, &bits);
    if (!surface) return false;
    surface->sharedSurface = true;
    if (w->surface) {
        // Copies the top-left area the old and new surfaces share, so a resize keeps the picture.
        // The newly added area holds whatever the new bitmap starts with until it is painted.
        HDC from = CreateCompatibleDC(nullptr);
        HDC to = CreateCompatibleDC(nullptr);
        HGDIOBJ oldFrom = SelectObject(from, AsGdiObject(w->surface));
        HGDIOBJ oldTo = SelectObject(to, AsGdiObject(surface));
        BitBlt(to, 0, 0, std::min(width, w->surfaceWidth), std::min(height, w->surfaceHeight), from, 0, 0, SRCCOPY);
        SelectObject(from, oldFrom);
        SelectObject(to, oldTo);
        DeleteDC(from);
        DeleteDC(to);
        // The old bitmap is deleted only after both DCs have given their bitmaps back.
        DeleteObject(AsGdiObject(w->surface));
    }
    w->surface = surface;
    w->pixels = static_cast<std::uint32_t*>(bits);
    w->surfaceWidth = width;
    w->surfaceHeight = height;
    // The whole surface is dirty, so the next PresentDirty sends all of it to the display.
    w->dirty = TRect(0, 0, width, height);
    return true;
}

// Frees the GDI objects the window owns and nulls the pointers, so a second call deletes nothing
// twice.
void ReleaseResources(Window* w) {
    if (w->region) DeleteObject(AsGdiObject(w->region));
    if (w->update) DeleteObject(AsGdiObject(w->update));
    if (w->surface) DeleteObject(AsGdiObject(w->surface));
    w->region = w->update = nullptr;
    w->surface = nullptr;
    w->pixels = nullptr;
    w->surfaceWidth = w->surfaceHeight = 0;
}

// Invalidates a rectangle of the parent's client area (or, for a top-level window, nothing:
// the screen behind it belongs to the display) with its children, so that what a moved or
// hidden window uncovered is painted again.
void InvalidateInParent(Window* w, const TRect& rectInParent) {
    // For a top-level window, or an empty rectangle, nothing is done.
    if (!w->parent || rectInParent.IsEmpty()) return;
    // The rectangle is in the parent's client coordinates. RDW_ALLCHILDREN makes siblings lying in
    // that area paint again as well.
    RedrawWindow(w->parent->handle, &rectInParent, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// The destroying flag makes DestroyWindow refuse this window while the messages below run. Capture
// goes before WM_DESTROY, children after it, and the record is erased last.
void DestroyTree(Window* w) {
    w->destroying = true;
    if (Tree().capture == w->handle) ReleaseCapture();
    Send(w->handle, WM_DESTROY, 0, 0);
    // Children go after the parent heard WM_DESTROY, deepest last-created first.
    std::vector<Window*> children = w->children;
    for (Window* c : children)
        if (Find(c->handle)) DestroyTree(c);
    // Focus and activation are dropped without WM_KILLFOCUS or WM_ACTIVATE: the window is already
    // past WM_DESTROY.
    if (Tree().focus == w->handle) Tree().focus = nullptr;
    if (Tree().active == w->handle) Tree().active = nullptr;
    Send(w->handle, WM_NCDESTROY, 0, 0);
    // The input code forgets this handle as the tracked, dragged, thumb-tracked or last-clicked
    // window.
    InputWindowDestroyed(w->handle);
    if (w->IsTopLevel()) Backend().WindowDestroyed(w->handle);
    Unlink(w);
    ReleaseResources(w);
    // Messages still queued for the handle are dropped from now on.
    DeallocateHWnd(w->handle);
    // Erasing the map entry frees the Window; w must not be used after this line.
    Tree().windows.erase(w->handle);
}

}  // namespace

// A direct, synchronous call of the current procedure. An unknown handle or a window without a
// procedure answers 0.
LRESULT Send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(hwnd);
    if (!w || !w->proc) return 0;
    return w->proc(hwnd, msg, wParam, lParam);
}

// Null is answered at once, without a lookup in the map.
Window* Find(HWND hwnd) {
    if (!hwnd) return nullptr;
    auto& windows = Tree().windows;
    auto it = windows.find(hwnd);
    return it == windows.end() ? nullptr : it->second.get();
}

const std::vector<Window*>& TopLevels() { return Tree().topLevels; }

// Follows parents only, never owners; null gives null.
Window* TopLevelOf(Window* w) {
    while (w && w->parent) w = w->parent;
    return w;
}

// Sums each ancestor level: the window's bounds within the parent's client plus the client's
// offset in the parent. Example: a child at (5,5) in a top-level window whose client starts at
// (3,23) lies at (8,28).
TPoint OriginInTop(const Window* w) {
    TPoint p(0, 0);
    while (w && w->parent) {
        p.x += w->bounds.left + w->parent->client.left;
        p.y += w->bounds.top + w->parent->client.top;
        w = w->parent;
    }
    return p;
}

TPoint ClientOriginInTop(const Window* w) {
    TPoint p = OriginInTop(w);
    return TPoint(p.x + w->client.left, p.y + w->client.top);
}

// Top-level bounds are screen coordinates, so adding them to OriginInTop gives the window's screen
// position.
TPoint ScreenOrigin(const Window* w) {
    TPoint p = OriginInTop(w);
    const Window* top = w;
    while (top->parent) top = top->parent;
    return TPoint(p.x + top->bounds.left, p.y + top->bounds.top);
}

// Each window up the chain needs WS_VISIBLE; a minimised ancestor hides w, and so does w's own
// minimisation when w is top-level.
bool IsShowing(const Window* w) {
    for (const Window* a = w; a; a = a->parent) {
        if (!(a->style & WS_VISIBLE)) return false;
        // A minimised top-level window is off the screen; a minimised child shows its
        // caption strip, but nothing inside it.
        if ((a->style & WS_MINIMIZE) && (a != w || a->IsTopLevel())) return false;
    }
    return true;
}

// The region is in the top-level surface's coordinates and belongs to the caller, who must delete
// it. wholeWindow picks the window or the client; clipChildren removes visible children.
HRGN VisibleRegion(const Window* w, bool wholeWindow, bool clipChildren) {
    TPoint origin = OriginInTop(w);
    TRect own = wholeWindow ? TRect(0, 0, w->Width(), w->Height()) : w->client;
    HRGN result = CreateRectRgn(origin.x + own.left, origin.y + own.top, origin.x + own.right, origin.y + own.bottom);
    HRGN scratch = CreateRectRgn(0, 0, 0, 0);
    // A window's shape is window-relative: it is moved to the window's origin and intersected with
    // its box, then combined into the result with mode (RGN_AND clips, RGN_DIFF removes).
    auto cut = [&](const Window* other, int mode) {
        TPoint o = OriginInTop(other);
        if (other->region) {
            CombineRgn(scratch, other->region, nullptr, RGN_COPY);
            OffsetRgn(scratch, o.x, o.y);
            HRGN box = CreateRectRgn(o.x, o.y, o.x + other->Width(), o.y + other->Height());
            CombineRgn(scratch, scratch, box, RGN_AND);
            DeleteObject(AsGdiObject(box));
        } else {
            SetRectRgn(scratch, o.x, o.y, o.x + other->Width(), o.y + other->Height());
        }
        CombineRgn(result, result, scratch, mode);
    };
    // Windows that hide this one: shaped ones are cut one by one, plain rectangles are
    // gathered and cut as one region, which keeps a form of many controls linear.
    std::vector<RECT> hiding;
    auto hide = [&](const Window* other) {
        if (!(other->style & WS_VISIBLE)) return;
        if (other->region) {
            cut(other, RGN_DIFF);
            return;
        }
        TPoint o = OriginInTop(other);
        hiding.push_back(RECT{o.x, o.y, o.x + other->Width(), o.y + other->Height()});
    };
    auto cutHiding = [&] {
        if (hiding.empty()) return;
        // One region built from all gathered rectangles, removed with a single combine instead of
        // one per window.
        HRGN all = CreateRectListRgn(hiding.data(), int(hiding.size()));
        CombineRgn(result, result, all, RGN_DIFF);
        DeleteObject(AsGdiObject(all));
        hiding.clear();
    };
    // The window's own shape clips first.
    if (w->region) cut(w, RGN_AND);
    // A minimised window's children do not show.
    if (clipChildren && !(w->style & WS_MINIMIZE))
        for (const Window* c : w->children) hide(c);
    cutHiding();
    // Each level up clips to the parent's client and shape and removes the siblings that stand
    // above the child in the parent's list.
    for (const Window* child = w; child->parent; child = child->parent) {
        const Window* parent = child->parent;
        TPoint po = ClientOriginInTop(parent);
        SetRectRgn(scratch, po.x, po.y, po.x + parent->client.Width(), po.y + parent->client.Height());
        CombineRgn(result, result, scratch, RGN_AND);
        if (parent->region) cut(parent, RGN_AND);
        // Siblings above the window hide it.
        for (const Window* s : parent->children) {
            // Siblings after the child lie below it and hide nothing.
            if (s == child) break;
            hide(s);
        }
        cutHiding();
    }
    DeleteObject(AsGdiObject(scratch));
    return result;
}

// The area is clipped to the window and united into dirty; an empty dirty means nothing waits.
// Example: window 200x100, area (150,50,300,80) adds (150,50,200,80).
void MarkDirty(Window* top, const TRect& area) {
    TRect r;
    TRect whole(0, 0, top->Width(), top->Height());
    if (!IntersectRect(&r, &area, &whole)) return;
    if (top->dirty.IsEmpty())
        top->dirty = r;
    else
        UnionRect(&top->dirty, &top->dirty, &r);
}

void PresentDirty() {
    // The loop runs over a copy, so it stays valid if the top-level list changes while a window is
    // presented.
    for (Window* top : std::vector<Window*>(Tree().topLevels)) {
        if (top->dirty.IsEmpty() || !top->pixels) continue;
        TRect area = top->dirty;
        // Dirty is cleared before presenting. A hidden window's dirty area is dropped without
        // being sent.
        top->dirty = TRect();
        TRect surface(0, 0, top->surfaceWidth, top->surfaceHeight);
        if (!IntersectRect(&area, &area, &surface)) continue;
        // The stride is surfaceWidth * 4 bytes: one 32-bit pixel per column.
        if (top->style & WS_VISIBLE) Backend().Present(top->handle, area, top->pixels, top->surfaceWidth * 4);
    }
}

}  // namespace win

using win::Find;
using win::AsGdiObject;
using win::Tree;
using win::Window;

// Registering a name again replaces the stored class; a null or empty name fails.
bool RegisterClassA(const WNDCLASSA& cls) {
    if (!cls.lpszClassName || !*cls.lpszClassName) return false;
    std::string name = cls.lpszClassName;
    WNDCLASSA copy = cls;
    // operator[] creates the entry; the copy's name pointer is taken from this string.
    auto& stored = Tree().classNames[name];
    stored = name;
    copy.lpszClassName = stored.c_str();
    Tree().classes[name] = copy;
    return true;
}

// out may be null: then the call only reports whether the class exists.
bool GetClassInfoA(const char* className, WNDCLASSA* out) {
    if (!className) return false;
    auto it = Tree().classes.find(std::string_view(className));
    if (it == Tree().classes.end()) return false;
    if (out) *out = it->second;
    return true;
}

HWND CreateWindowExA(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x, int y,
                     int width, int height, HWND parentHandle, HMENU menu, HINSTANCE instance, void* param) {
    Window* parent = nullptr;
    HWND owner = nullptr;
    // A window with a parent handle but without WS_CHILD is owned by that window's top-level one,
    // not parented. A child without a parent fails.
    if (parentHandle) {
        Window* p = Find(parentHandle);
        if (!p) return nullptr;
        if (style & WS_CHILD)
            parent = p;
        else
            owner = win::TopLevelOf(p)->handle;
    } else if (style & WS_CHILD) {
        return nullptr;  // a child needs a parent
    }
    auto record = std::make_unique<Window>();
    Window* w = record.get();
    // The core's handle table gives the handle (never reused) and routes queued and
    // cross-thread messages to the window's current procedure.
    w->handle = AllocateHWnd([](HWND h, UINT m, WPARAM wp, LPARAM lp) { return win::Send(h, m, wp, lp); });
    w->className = className ? className : "";
    w->text = windowName ? windowName : "";
    // WS_VISIBLE is held back until the end, where ShowWindow does the showing with its messages
    // and backend calls.
    w->style = style & ~WS_VISIBLE;
    w->exStyle = exStyle;
    w->owner = owner;
    w->parent = parent;
    // The menu argument is a child's id; top-level windows get 0.
    w->id = parent ? reinterpret_cast<LONG_PTR>(menu) : 0;
    WNDCLASSA cls;
    if (GetClassInfoA(w->className.c_str(), &cls)) {
        w->proc = cls.lpfnWndProc;
        w->classStyle = cls.style;
    }
    // A class that is not registered, or has no procedure, falls back to DefWindowProcA.
    if (!w->proc) w->proc = DefWindowProcA;
    w->bounds = Bounds(x, y, std::max(0, width), std::max(0, height));
    // The surface is made before the window enters the tree, so on failure only the handle needs
    // freeing.
    if (w->IsTopLevel() && !win::AllocateSurface(w)) {
        // No surface of that size can be made: the window cannot be created.
        DeallocateHWnd(w->handle);
        return nullptr;
    }
    Tree().windows.emplace(w->handle, std::move(record));
    win::Link(w, HWND_TOP);
    if (w->IsTopLevel()) {
        Backend().WindowCreated(w->handle, w->bounds, w->style, w->exStyle);
        if (!w->text.empty()) Backend().WindowTitled(w->handle, w->text);
    }
    HWND h = w->handle;
    CREATESTRUCTA cs;
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menu;
    cs.hwndParent = parentHandle;
    cs.cx = width;
    cs.cy = height;
    cs.x = x;
    cs.y = y;
    cs.style = LONG(style);
    cs.lpszName = windowName;
    cs.lpszClass = className;
    cs.dwExStyle = exStyle;
    // A zero answer to WM_NCCREATE aborts creation through DestroyWindow, which still sends
    // WM_DESTROY and WM_NCDESTROY.
    if (!win::Send(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        DestroyWindow(h);
        return nullptr;
    }
    if (!Find(h)) return nullptr;
    // Computed between WM_NCCREATE and WM_CREATE, so WM_CREATE already sees the client rectangle.
    w->client = win::ComputeClient(w);
    if (win::Send(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(h);
        return nullptr;
    }
    if (!Find(h)) return nullptr;
    // Sizes and positions travel as 16-bit words. A negative position keeps its two's-complement
    // low word, which a signed read of the word recovers.
    win::Send(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(WORD(w->client.Width()), WORD(w->client.Height())));
    win::Send(h, WM_MOVE, 0, MAKELPARAM(WORD(w->bounds.left), WORD(w->bounds.top)));
    if (!Find(h)) return nullptr;
    // Shown only after every creation message has been handled.
    if (style & WS_VISIBLE) ShowWindow(h, SW_SHOW);
    return h;
}

BOOL DestroyWindow(HWND hwnd) {
    Window* w = Find(hwnd);
    // FALSE during the window's own destruction, so a procedure calling DestroyWindow from
    // WM_DESTROY does not start it again.
    if (!w || w->destroying) return FALSE;
    // Taken now, because the record is gone once DestroyTree returns.
    bool wasShowing = win::IsShowing(w);
    TRect oldBounds = w->bounds;
    Window* parent = w->parent;
    // Owned top-level windows go with their owner.
    std::vector<HWND> owned;
    // Collected first: destroying an owned window changes the top-level list.
    for (Window* t : Tree().topLevels)
        if (t->owner == hwnd) owned.push_back(t->handle);
    for (HWND o : owned) DestroyWindow(o);
    // An owned window's destruction may have destroyed this window as well.
    if (!Find(hwnd)) return TRUE;
    win::DestroyTree(w);
    // oldBounds is in the parent's client coordinates: the area the window uncovered paints again.
    if (parent && wasShowing && Find(parent->handle))
        RedrawWindow(parent->handle, &oldBounds, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    return TRUE;
}

// Any thread may ask (a worker checks the window it reports to): the core's handle table
// answers, and it holds every live window.
BOOL IsWindow(HWND hwnd) { return hwnd && IsHandleAllocated(hwnd) ? TRUE : FALSE; }

void* GetWindowObject(HWND hwnd) {
    Window* w = Find(hwnd);
    return w ? w->object : nullptr;
}

void SetWindowObject(HWND hwnd, void* object) {
    if (Window* w = Find(hwnd)) w->object = object;
}

// Calls proc directly; a null proc answers 0.
LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!proc) return 0;
    return proc(hwnd, msg, wParam, lParam);
}

LRESULT CallWindowProcOf(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return win::Send(hwnd, msg, wParam, lParam); }

// An unknown window or index gives 0. GWLP_HWNDPARENT answers the parent of a child and the owner
// of a top-level window.
LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
    Window* w = Find(hwnd);
    if (!w) return 0;
    switch (index) {
        case GWL_STYLE: return LONG_PTR(w->style);
        case GWL_EXSTYLE: return LONG_PTR(w->exStyle);
        case GWL_ID: return w->id;
        case GWLP_USERDATA: return w->userData;
        case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
        case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->parent ? w->parent->handle : w->owner);
        default: return 0;
    }
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
    Window* w = Find(hwnd);
    if (!w) return 0;
    // The old value is read first, to be returned.
    LONG_PTR old = GetWindowLongPtrA(hwnd, index);
    switch (index) {
        case GWL_STYLE: {
            DWORD style = DWORD(value);
            // Visibility and enabling change through their own calls; the bits follow.
            bool visible = style & WS_VISIBLE;
            bool disabled = style & WS_DISABLED;
            DWORD oldCaption = w->style & WS_CAPTION;
            // The stored style keeps the current WS_VISIBLE and WS_DISABLED bits; EnableWindow and
            // ShowWindow below change them. Example: a hidden window given WS_VISIBLE is shown
            // with SW_SHOWNA, so it is not activated.
            w->style = (style & ~(WS_VISIBLE | WS_DISABLED)) | (w->style & (WS_VISIBLE | WS_DISABLED));
            // The backend hears about a style change only when a top-level window's caption bits
            // change.
            if (w->IsTopLevel() && (w->style & WS_CAPTION) != oldCaption)
                Backend().WindowRestyled(hwnd, w->style, w->exStyle);
            if (disabled != bool(w->style & WS_DISABLED)) EnableWindow(hwnd, !disabled);
            // EnableWindow sends WM_ENABLE, whose handler may destroy the window; hence the Find.
            if (Find(hwnd) && visible != bool(w->style & WS_VISIBLE)) ShowWindow(hwnd, visible ? SW_SHOWNA : SW_HIDE);
            break;
        }
        // Stored as given: setting WS_EX_TOPMOST here does not reorder the window.
        case GWL_EXSTYLE: w->exStyle = DWORD(value); break;
        case GWL_ID: w->id = value; break;
        case GWLP_USERDATA: w->userData = value; break;
        case GWLP_WNDPROC:
            // A null procedure is ignored; the old one stays.
            if (value) w->proc = reinterpret_cast<WNDPROC>(value);
            break;
        case GWLP_HWNDPARENT:
            // Only a top-level window's owner changes; for a child the value is ignored and
            // nothing is reparented.
            if (w->IsTopLevel()) w->owner = reinterpret_cast<HWND>(value);
            break;
        // An unknown index changes nothing and answers 0.
        default: return 0;
    }
    return old;
}

LONG GetWindowLongA(HWND hwnd, int index) { return LONG(GetWindowLongPtrA(hwnd, index)); }
LONG SetWindowLongA(HWND hwnd, int index, LONG value) {
    // Style values are zero-extended and the others sign-extended. Example: WS_POPUP passes as
    // 0x80000000, not as a negative 64-bit number.
    LONG_PTR v = (index == GWL_STYLE || index == GWL_EXSTYLE) ? LONG_PTR(DWORD(value)) : LONG_PTR(value);
    return LONG(SetWindowLongPtrA(hwnd, index, v));
}

std::string GetWindowClassName(HWND hwnd) {
    Window* w = Find(hwnd);
    return w ? w->className : std::string();
}

// Copies at most size - 1 characters plus a terminator and answers the count. Example: size 4 and
// class "Button" give "But" and 3.
int GetClassNameA(HWND hwnd, char* buffer, int size) {
    Window* w = Find(hwnd);
    if (!w || !buffer || size <= 0) return 0;
    int n = std::min<int>(size - 1, int(w->className.size()));
    std::memcpy(buffer, w->className.data(), std::size_t(n));
    buffer[n] = 0;
    return n;
}

BOOL SetWindowTextA(HWND hwnd, const char* text) {
    if (!Find(hwnd)) return FALSE;
    // The procedure's WM_SETTEXT answer decides the result; a null text is sent as an empty
    // string.
    return win::Send(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE : FALSE;
}

int GetWindowTextA(HWND hwnd, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    // The buffer is terminated first, so a procedure that writes nothing leaves an empty string.
    buffer[0] = 0;
    return int(win::Send(hwnd, WM_GETTEXT, WPARAM(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthA(HWND hwnd) { return int(win::Send(hwnd, WM_GETTEXTLENGTH, 0, 0)); }

// Gives the owner for a top-level window, the parent otherwise.
HWND GetParent(HWND hwnd) {
    Window* w = Find(hwnd);
    if (!w) return nullptr;
    return w->parent ? w->parent->handle : w->owner;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
    Window* w = Find(hwnd);
    if (!w) return nullptr;
    // GA_PARENT gives null for a top-level window; any other flag gives the root.
    if (flags == GA_PARENT) return w->parent ? w->parent->handle : nullptr;
    return win::TopLevelOf(w)->handle;
}

HWND SetParent(HWND child, HWND newParent) {
    Window* w = Find(child);
    Window* p = newParent ? Find(newParent) : nullptr;
    if (!w || (newParent && !p)) return nullptr;
    // Moving a window below itself or its own descendant is refused.
    for (Window* a = p; a; a = a->parent)
        if (a == w) return nullptr;  // a window cannot move below itself
    HWND old = w->parent ? w->parent->handle : nullptr;
    if (w->parent == p) return old;
    bool visible = w->style & WS_VISIBLE;
    // The old place is invalidated while the bounds still refer to the old parent.
    if (visible) win::InvalidateInParent(w, w->bounds);
    // Capture held by the window or anything inside it is released before the move.
    if (Tree().capture == child || IsChild(child, Tree().capture)) ReleaseCapture();
    win::Unlink(w);
    bool wasTop = w->IsTopLevel();
    w->parent = p;
    if (p) {
        // Becoming a child drops the top-level surface and the backend's record. The bounds keep
        // their numbers, now read in the new parent's client.
        w->style = (w->style & ~WS_POPUP) | WS_CHILD;
        if (wasTop) {
            Backend().WindowDestroyed(child);
            if (w->surface) DeleteObject(AsGdiObject(w->surface));
            w->surface = nullptr;
            w->pixels = nullptr;
        }
    } else {
        // Becoming top-level gives a popup with a new surface; the same bounds numbers are now
        // screen coordinates.
        w->style = (w->style & ~WS_CHILD) | WS_POPUP;
    }
    // The window goes to the top of its new siblings.
    win::Link(w, HWND_TOP);
    if (!p) {
        win::AllocateSurface(w);
        Backend().WindowCreated(child, w->bounds, w->style, w->exStyle);
        if (visible) Backend().WindowShown(child, true);
    }
    if (visible) RedrawWindow(child, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    return old;
}

HWND GetWindow(HWND hwnd, UINT cmd) {
    Window* w = Find(hwnd);
    if (!w) return nullptr;
    // GW_CHILD gives the front child, the topmost.
    if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front()->handle;
    if (cmd == GW_OWNER) return w->owner;
    auto& list = win::SiblingsOf(w);
    auto it = std::find(list.begin(), list.end(), w);
    switch (cmd) {
        // The list contains w, so it is never empty here.
        case GW_HWNDFIRST: return list.front()->handle;
        case GW_HWNDLAST: return list.back()->handle;
        case GW_HWNDNEXT: return (it + 1) == list.end() ? nullptr : (*(it + 1))->handle;
        case GW_HWNDPREV: return it == list.begin() ? nullptr : (*(it - 1))->handle;
        default: return nullptr;
    }
}

HWND GetTopWindow(HWND hwnd) {
    // A null handle asks for the topmost top-level window.
    if (!hwnd) return Tree().topLevels.empty() ? nullptr : Tree().topLevels.front()->handle;
    return GetWindow(hwnd, GW_CHILD);
}

// Follows parents, not owners, and a window is not its own child.
BOOL IsChild(HWND parent, HWND hwnd) {
    Window* w = Find(hwnd);
    if (!w || !parent) return FALSE;
    for (Window* a = w->parent; a; a = a->parent)
        if (a->handle == parent) return TRUE;
    return FALSE;
}

// The first top-level window in z-order that matches; a null criterion matches any.
HWND FindWindowA(const char* className, const char* windowName) {
    for (Window* t : Tree().topLevels) {
        if (className && t->className != className) continue;
        if (windowName && t->text != windowName) continue;
        return t->handle;
    }
    return nullptr;
}

HWND GetDesktopWindow() { return nullptr; }

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    WINDOWPOS pos;
    pos.hwnd = hwnd;
    pos.hwndInsertAfter = insertAfter;
    // SWP_NOMOVE and SWP_NOSIZE keep the current values; sizes below zero become zero.
    pos.x = (flags & SWP_NOMOVE) ? w->bounds.left : x;
    pos.y = (flags & SWP_NOMOVE) ? w->bounds.top : y;
    pos.cx = (flags & SWP_NOSIZE) ? w->Width() : std::max(0, cx);
    pos.cy = (flags & SWP_NOSIZE) ? w->Height() : std::max(0, cy);
    pos.flags = flags;
    // WM_WINDOWPOSCHANGING may rewrite pos, so the sizes are clamped again afterwards.
    if (!(flags & SWP_NOSENDCHANGING)) {
        win::Send(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
        if (!Find(hwnd)) return FALSE;
        pos.cx = std::max(0, pos.cx);
        pos.cy = std::max(0, pos.cy);
    }
    TRect oldBounds = w->bounds;
    bool wasVisible = w->style & WS_VISIBLE;
    TRect newBounds = Bounds(pos.x, pos.y, pos.cx, pos.cy);
    bool moved = newBounds.left != oldBounds.left || newBounds.top != oldBounds.top;
    bool sized = newBounds.Width() != oldBounds.Width() || newBounds.Height() != oldBounds.Height();
    bool zorder = !(pos.flags & SWP_NOZORDER) && insertAfter != reinterpret_cast<HWND>(-100);
    // The topmost bit is set or cleared before relinking, so that Link places the window on the
    // right side of the topmost run.
    if (insertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
    if (insertAfter == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
    if (zorder) {
        win::Unlink(w);
        win::Link(w, pos.hwndInsertAfter);
    }
    w->bounds = newBounds;
    // When no surface of the new size can be made the bounds go back, but a z-order change already
    // made stays.
    if (sized && !win::AllocateSurface(w)) {
        w->bounds = oldBounds;  // a size no surface can have: the window keeps its own
        return FALSE;
    }
    // The client is recomputed only when the size or the frame changes.
    if (sized || (pos.flags & SWP_FRAMECHANGED)) w->client = win::ComputeClient(w);
    if (!Find(hwnd)) return FALSE;
    if (pos.flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
    if (pos.flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
    bool visible = w->style & WS_VISIBLE;
    // The backend hears only about top-level windows.
    if (w->IsTopLevel()) {
        if (moved || sized) Backend().WindowMoved(hwnd, w->bounds);
        if (visible != wasVisible) Backend().WindowShown(hwnd, visible);
    }
    // Repaint what changed: the uncovered parent area and the window itself.
    if (!(pos.flags & SWP_NOREDRAW)) {
        // Anything that changed looks repaints the old area, if the window was visible, and the
        // new one, if it is.
        bool changed = moved || sized || zorder || visible != wasVisible || (pos.flags & SWP_FRAMECHANGED);
        if (changed && wasVisible) win::InvalidateInParent(w, oldBounds);
        if (changed && visible) {
            if (!w->IsTopLevel()) win::InvalidateInParent(w, w->bounds);
            RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
        }
    }
    // Hiding drops the focus without WM_KILLFOCUS and releases the capture; the input code then
    // checks whether the pointer left a tracked window.
    if (visible != wasVisible) {
        if (!visible) {
            // Hidden windows give up the focus and the capture.
            if (Tree().focus && (Tree().focus == hwnd || IsChild(hwnd, Tree().focus))) Tree().focus = nullptr;
            if (Tree().capture && (Tree().capture == hwnd || IsChild(hwnd, Tree().capture))) ReleaseCapture();
        }
        InputWindowsChanged();
    }
    // WM_WINDOWPOSCHANGED carries the final geometry, with SWP_NOMOVE or SWP_NOSIZE added for what
    // did not change.
    if (moved || sized || (pos.flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW))) {
        pos.x = w->bounds.left;
        pos.y = w->bounds.top;
        pos.cx = w->Width();
        pos.cy = w->Height();
        if (!moved) pos.flags |= SWP_NOMOVE;
        if (!sized) pos.flags |= SWP_NOSIZE;
        win::Send(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    }
    // TRUE only if the window survived the messages.
    return Find(hwnd) ? TRUE : FALSE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    // Keeps the z-order and activation; repaint false suppresses all invalidation.
    return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// Raises the window among its siblings only; position and size stay.
BOOL BringWindowToTop(HWND hwnd) { return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    Window* w = Find(hwnd);
    if (!w || !rect) return FALSE;
    TPoint o = win::ScreenOrigin(w);
    *rect = Bounds(o.x, o.y, w->Width(), w->Height());
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
    Window* w = Find(hwnd);
    if (!w || !rect) return FALSE;
    *rect = TRect(0, 0, w->client.Width(), w->client.Height());
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
    Window* w = Find(hwnd);
    if (!w || !point) return FALSE;
    TPoint o = win::ScreenOrigin(w);
    // Adds the window's screen origin and the client's offset within the window.
    point->x += o.x + w->client.left;
    point->y += o.y + w->client.top;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
    Window* w = Find(hwnd);
    if (!w || !point) return FALSE;
    TPoint o = win::ScreenOrigin(w);
    point->x -= o.x + w->client.left;
    point->y -= o.y + w->client.top;
    return TRUE;
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
    // A null handle stands for the screen, whose offset is (0,0). Example: from's client at screen
    // (100,50), to's at (30,20): each point moves by (70,30).
    POINT delta{0, 0};
    if (from) ClientToScreen(from, &delta);
    POINT back{0, 0};
    if (to) ClientToScreen(to, &back);
    for (UINT i = 0; i < count; ++i) {
        points[i].x += delta.x - back.x;
        points[i].y += delta.y - back.y;
    }
    // Answers the offset packed as two 16-bit words.
    return MAKELONG(WORD(delta.x - back.x), WORD(delta.y - back.y));
}

namespace win {
namespace {
bool ContainsWindowPoint(const Window* w, TPoint pInParent) {
    if (!w->bounds.Contains(pInParent)) return false;
    // The shape is window-relative, so the point is moved by the window's position before the
    // test.
    if (w->region && !PtInRegion(w->region, pInParent.x - w->bounds.left, pInParent.y - w->bounds.top)) return false;
    return true;
}
}  // namespace

// The deepest window at a point of the parent's client area, following CWP_* flags.
Window* ChildAt(Window* parent, TPoint pInClient, UINT flags) {
    // Answers the first qualifying child in list order, front first, that contains the point; null
    // when none does.
    for (Window* c : parent->children) {
        if ((flags & CWP_SKIPINVISIBLE) && !(c->style & WS_VISIBLE)) continue;
        if ((flags & CWP_SKIPDISABLED) && (c->style & WS_DISABLED)) continue;
        if ((flags & CWP_SKIPTRANSPARENT) && (c->exStyle & WS_EX_TRANSPARENT)) continue;
        if (ContainsWindowPoint(c, pInClient)) return c;
    }
    return nullptr;
}

// Walks down from top: stops where the point falls outside w's client (the frame belongs to w) or
// on no child, else descends. Invisible and disabled children are skipped, so their area belongs
// to the parent.
Window* DeepestAt(Window* top, TPoint screen) {
    Window* w = top;
    for (;;) {
        TPoint o = ScreenOrigin(w);
        TPoint local(screen.x - o.x - w->client.left, screen.y - o.y - w->client.top);
        // local is client-relative; adding the client offset back gives a window-relative point,
        // tested against the client rectangle.
        if (!w->client.Contains(TPoint(local.x + w->client.left, local.y + w->client.top))) return w;
        Window* c = ChildAt(w, local, CWP_SKIPINVISIBLE | CWP_SKIPDISABLED);
        if (!c) return w;
        w = c;
    }
}
}  // namespace win

HWND WindowFromPoint(POINT point) {
    TPoint p(point.x, point.y);
    // Top-level windows are tried topmost first, honouring their shapes; hidden and minimised ones
    // are skipped.
    for (Window* t : Tree().topLevels) {
        if (!(t->style & WS_VISIBLE) || (t->style & WS_MINIMIZE)) continue;
        // A transparent popup (a drag image) lets the pointer through to what lies below.
        if (t->exStyle & WS_EX_TRANSPARENT) continue;
        if (!win::ContainsWindowPoint(t, p)) continue;
        return win::DeepestAt(t, p)->handle;
    }
    return nullptr;
}

// The point is in the parent's client coordinates: outside the client gives null, on no child the
// parent itself.
HWND ChildWindowFromPointEx(HWND parent, POINT point, UINT flags) {
    Window* w = Find(parent);
    if (!w) return nullptr;
    TRect client(0, 0, w->client.Width(), w->client.Height());
    if (!client.Contains(TPoint(point.x, point.y))) return nullptr;
    Window* c = win::ChildAt(w, TPoint(point.x, point.y), flags);
    return c ? c->handle : parent;
}

RECT MinimizedCaptionButton(int width, int height, int index) {
    // Example: width 160, height 20: top (20 - 14) / 2 = 3; index 2 sits at left 141, index 1 at
    // 123, index 0 at 107, each 16 pixels wide.
    constexpr int bw = 16, bh = 14, margin = 3, gap = 2;
    const int top = std::max(0, (height - bh) / 2);
    // Close at the right, apart; maximise and restore side by side left of it.
    int left = width - margin - bw;
    if (index <= 1) left -= gap + bw;
    if (index == 0) left -= bw;
    return RECT{left, top, left + bw, top + bh};
}

LRESULT MinimizedPressedButton(HWND hwnd) {
    Window* w = Find(hwnd);
    // The pressed button counts only while the window is minimised; otherwise 0.
    return w && (w->style & WS_MINIMIZE) ? w->ncPressed : 0;
}

namespace {

// The first place along the parent's bottom edge that no other minimised child holds: left
// to right, then the row above.
TRect FreeIconPlace(const Window* w) {
    // Slot i lies in column i % perRow and row i / perRow, counted upwards from the parent's
    // client bottom; perRow is at least 1.
    const Window* parent = w->parent;
    const int width = std::max(1, int(parent->client.Width())), bottom = int(parent->client.Height());
    const int perRow = std::max(1, width / MINIMIZED_CHILD_WIDTH);
    for (int i = 0;; ++i) {
        TRect place = Bounds((i % perRow) * MINIMIZED_CHILD_WIDTH, bottom - (i / perRow + 1) * MINIMIZED_CHILD_HEIGHT,
                             MINIMIZED_CHILD_WIDTH, MINIMIZED_CHILD_HEIGHT);
        bool taken = false;
        // A slot is taken only by a visible, minimised sibling whose top-left corner is exactly
        // the slot's.
        for (const Window* s : parent->children)
            if (s != w && (s->style & WS_MINIMIZE) && (s->style & WS_VISIBLE) && s->bounds.left == place.left &&
                s->bounds.top == place.top)
                taken = true;
        // The search ends after 10000 slots even when all are taken.
        if (!taken || i > 10000) return place;
    }
}

}  // namespace

BOOL ShowWindow(HWND hwnd, int cmd) {
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    bool wasVisible = w->style & WS_VISIBLE;
    bool wasMinimized = w->style & WS_MINIMIZE;
    const DWORD styleBefore = w->style;
    bool show = cmd != SW_HIDE;
    const bool child = !w->IsTopLevel();
    constexpr UINT place = SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED;
    // A minimised child that was maximised before is restored to maximised.
    if (child && wasMinimized && cmd == SW_RESTORE && w->restoreMaximized) cmd = SW_MAXIMIZE;
    if (cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED || cmd == SW_SHOWMINNOACTIVE) {
        if (child && !wasMinimized) {
            // Remembered for the restore: where it was, and whether it was maximised.
            w->restoreMaximized = (w->style & WS_MAXIMIZE) != 0;
            if (!w->restoreMaximized) w->restoreBounds = w->bounds;
        }
        w->style = (w->style | WS_MINIMIZE) & ~WS_MAXIMIZE;
        if (child && !wasMinimized) {
            w->ncPressed = 0;
            // A child moves into a free icon slot; a top-level window keeps its bounds and the
            // display minimises it.
            TRect r = FreeIconPlace(w);
            SetWindowPos(hwnd, nullptr, r.left, r.top, r.Width(), r.Height(), place);
        }
    } else if (cmd == SW_MAXIMIZE) {
        // restoreBounds is saved only from the normal state, never from a minimised or maximised
        // one.
        if (!(w->style & (WS_MAXIMIZE | WS_MINIMIZE))) w->restoreBounds = w->bounds;
        w->style = (w->style | WS_MAXIMIZE) & ~WS_MINIMIZE;
        if (w->IsTopLevel()) {
            // A maximised top-level window fills the display's work area.
            TRect area = GetWorkArea();
            SetWindowPos(hwnd, nullptr, area.left, area.top, area.Width(), area.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
        } else if (w->parent) {
            // A maximised child window (an MDI child) fills its parent's client.
            SetWindowPos(hwnd, nullptr, 0, 0, w->parent->client.Width(), w->parent->client.Height(),
                         wasMinimized ? place : SWP_NOZORDER | SWP_NOACTIVATE);
        }
    } else if (cmd == SW_RESTORE || cmd == SW_SHOWNORMAL) {
        bool wasMaximized = w->style & WS_MAXIMIZE;
        w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
        // Back from maximised (or a child back from minimised): where it was before.
        bool back = (wasMaximized && !wasMinimized) || (child && wasMinimized);
        if (back && !w->restoreBounds.IsEmpty()) {
            TRect r = w->restoreBounds;
            SetWindowPos(hwnd, nullptr, r.left, r.top, r.Width(), r.Height(),
                         wasMinimized ? place : SWP_NOZORDER | SWP_NOACTIVATE);
        } else if (child && wasMinimized) {
            // Without saved bounds, the frame change alone recomputes the client, which was empty
            // while minimised.
            SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | place);
        }
    }
    if (!Find(hwnd)) return FALSE;
    bool minimized = w->style & WS_MINIMIZE;
    if (minimized != wasMinimized && w->IsTopLevel()) {
        // A display that refuses puts the minimised and maximised bits back as they were before
        // the call.
        if (!Backend().WindowMinimized(hwnd, minimized)) {
            // The display keeps it on the screen: it stays as it was, and answers.
            w->style = (w->style & ~(WS_MINIMIZE | WS_MAXIMIZE)) | (styleBefore & (WS_MINIMIZE | WS_MAXIMIZE));
            minimized = wasMinimized;
        }
        // Back from the task bar, everything is shown again.
        if (!minimized) RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    }
    if (show != wasVisible) {
        // WM_SHOWWINDOW comes first; the visibility bit itself is then changed through
        // SetWindowPos.
        win::Send(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
        if (!Find(hwnd)) return FALSE;
        UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW);
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, flags);
    }
    // A top-level window shown with an activating command, and not minimised, becomes active.
    if (Find(hwnd) && show && w->IsTopLevel() && cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE &&
        cmd != SW_SHOWMINNOACTIVE && !(w->style & WS_MINIMIZE))
        SetActiveWindow(hwnd);
    // Answers the previous visibility, not success.
    return wasVisible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    // Checks WS_VISIBLE up the chain only; minimisation does not count here, unlike IsShowing.
    for (; w; w = w->parent)
        if (!(w->style & WS_VISIBLE)) return FALSE;
    return TRUE;
}

BOOL IsIconic(HWND hwnd) {
    Window* w = Find(hwnd);
    return w && (w->style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
    Window* w = Find(hwnd);
    return w && (w->style & WS_MAXIMIZE) ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
    // No change sends no message. Either way the answer is whether the window was disabled before.
    if (bool(enable) == !wasDisabled) return wasDisabled;
    if (enable) {
        w->style &= ~WS_DISABLED;
    } else {
        w->style |= WS_DISABLED;
        // Disabling moves the focus and the capture away from the window and everything inside it.
        if (Tree().focus && (Tree().focus == hwnd || IsChild(hwnd, Tree().focus))) SetFocus(nullptr);
        if (Tree().capture && (Tree().capture == hwnd || IsChild(hwnd, Tree().capture))) ReleaseCapture();
    }
    if (Find(hwnd)) win::Send(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
    Window* w = Find(hwnd);
    return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw) {
    Window* w = Find(hwnd);
    if (!w) {
        // The window owns the region it is given: when there is no window, it is deleted at once.
        if (region) DeleteObject(AsGdiObject(region));
        return 0;
    }
    bool visible = win::IsShowing(w);
    // For a child, the area under the old shape is invalidated in the parent before the shape
    // changes.
    if (visible && redraw && !w->IsTopLevel()) win::InvalidateInParent(w, w->bounds);
    if (w->region) DeleteObject(AsGdiObject(w->region));
    w->region = region;
    if (w->IsTopLevel()) Backend().WindowShaped(hwnd, region);
    if (visible && redraw) RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    // A changed shape may leave the pointer outside a tracked window, which then hears
    // WM_MOUSELEAVE.
    InputWindowsChanged();
    return 1;
}

int GetWindowRgn(HWND hwnd, HRGN region) {
    Window* w = Find(hwnd);
    if (!w || !w->region || !region) return ERROR;
    // Copies the shape into the caller's region; a window without a shape answers ERROR.
    return CombineRgn(region, w->region, nullptr, RGN_COPY);
}

HWND GetFocus() { return Tree().focus; }

HWND SetFocus(HWND hwnd) {
    HWND old = Tree().focus;
    if (hwnd == old) return old;
    if (hwnd) {
        Window* w = Find(hwnd);
        if (!w) return nullptr;
        // A window in a disabled or hidden chain cannot take the focus.
        for (Window* a = w; a; a = a->parent)
            if (a->style & WS_DISABLED) return nullptr;
        // The window's top-level window is activated first; activation may move the focus, so old
        // is read again.
        Window* top = win::TopLevelOf(w);
        if (top->handle != Tree().active) SetActiveWindow(top->handle);
        if (!Find(hwnd)) return nullptr;
        old = Tree().focus;
        if (old == hwnd) return old;
    }
    Tree().focus = hwnd;
    // The losing window hears WM_KILLFOCUS before the new one hears WM_SETFOCUS. A null hwnd just
    // clears the focus.
    if (old && Find(old)) win::Send(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    // The old window may have moved the focus elsewhere meanwhile; then that stands.
    if (hwnd && Tree().focus == hwnd && Find(hwnd)) win::Send(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

HWND GetActiveWindow() { return Tree().active; }

HWND SetActiveWindow(HWND hwnd) {
    // Any window stands for its top-level window; null deactivates everything.
    Window* w = hwnd ? Find(hwnd) : nullptr;
    if (hwnd && !w) return nullptr;
    if (w) w = win::TopLevelOf(w);
    HWND target = w ? w->handle : nullptr;
    HWND old = Tree().active;
    if (target == old) return old;
    Tree().active = target;
    // The old window is deactivated and the focus inside it dropped before the new one is
    // activated.
    if (old && Find(old)) {
        win::Send(old, WM_NCACTIVATE, FALSE, 0);
        win::Send(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(target));
        if (Tree().focus && (Tree().focus == old || IsChild(old, Tree().focus))) SetFocus(nullptr);
    }
    // The new window is activated only if nothing changed the activation during the old window's
    // messages.
    if (target && Tree().active == target && Find(target)) {
        win::Send(target, WM_NCACTIVATE, TRUE, 0);
        win::Send(target, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
        if (Find(target)) Backend().WindowActivated(target);
    }
    return old;
}

BOOL SetForegroundWindow(HWND hwnd) {
    if (!Find(hwnd)) return FALSE;
    SetActiveWindow(hwnd);
    return TRUE;
}

HWND GetForegroundWindow() { return Tree().active; }

HWND GetCapture() { return Tree().capture; }

HWND SetCapture(HWND hwnd) {
    HWND old = Tree().capture;
    // An unknown window leaves the capture as it is.
    if (hwnd && !Find(hwnd)) return old;
    if (old == hwnd) return old;
    Tree().capture = hwnd;
    if (old && Find(old)) win::Send(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    // The backend keeps delivering pointer events to the program while the capture is held.
    Backend().CaptureChanged(Tree().capture);
    return old;
}

BOOL ReleaseCapture() {
    HWND old = Tree().capture;
    // Releasing with no capture succeeds at once and sends nothing.
    if (!old) return TRUE;
    Tree().capture = nullptr;
    if (Find(old)) win::Send(old, WM_CAPTURECHANGED, 0, 0);
    Backend().CaptureChanged(nullptr);
    return TRUE;
}

TRect GetWorkArea() { return Backend().WorkArea(); }

BOOL SystemParametersInfoA(UINT action, UINT param, void* out, UINT /*winIni*/) {
    if (!out) return FALSE;
    // Fixed answers; any other action fails with FALSE.
    switch (action) {
        case SPI_GETWORKAREA: *static_cast<RECT*>(out) = GetWorkArea(); return TRUE;
        case SPI_GETDRAGFULLWINDOWS: *static_cast<BOOL*>(out) = TRUE; return TRUE;
        case SPI_GETTOOLTIPANIMATION:
        case SPI_GETTOOLTIPFADE: *static_cast<BOOL*>(out) = FALSE; return TRUE;
        case SPI_GETWHEELSCROLLLINES: *static_cast<UINT*>(out) = 3; return TRUE;
        default: (void)param; return FALSE;
    }
}

BOOL LockWindowUpdate(HWND hwnd) {
    static HWND locked = nullptr;
    // One window can be locked at a time: locking another while one is locked fails.
    if (hwnd && locked && locked != hwnd) return FALSE;
    HWND previous = locked;
    locked = hwnd;
    if (hwnd) {
        SendMessage(hwnd, WM_SETREDRAW, FALSE, 0);
    } else if (previous && Find(previous)) {
        SendMessage(previous, WM_SETREDRAW, TRUE, 0);
        RedrawWindow(previous, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    }
    return TRUE;
}

// A move the display made: the window takes the new bounds without WM_WINDOWPOSCHANGING and
// without telling the backend back.
void DisplayMovedWindow(HWND top, const TRect& bounds) {
    Window* w = Find(top);
    if (!w || !w->IsTopLevel() || TRect(w->bounds) == bounds) return;
    bool sized = bounds.Width() != w->Width() || bounds.Height() != w->Height();
    w->bounds = bounds;
    if (sized) {
        // The client is recomputed before the surface is resized and repainted.
        w->client = win::ComputeClient(w);
        if (!Find(top)) return;
        win::AllocateSurface(w);
        RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    }
    WINDOWPOS pos;
    pos.hwnd = top;
    pos.x = bounds.left;
    pos.y = bounds.top;
    pos.cx = bounds.Width();
    pos.cy = bounds.Height();
    pos.flags = SWP_NOZORDER | SWP_NOACTIVATE | (sized ? 0 : SWP_NOSIZE);
    win::Send(top, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
}

void DisplayExposedWindow(HWND top, const TRect& area) {
    Window* w = Find(top);
    if (!w || !w->IsTopLevel()) return;
    // The area the display uncovered is marked dirty.
    win::MarkDirty(w, area);
    // A window waiting for its paint (a window just shown) shows the exposed area with
    // that paint, which presents what is dirty: not its unpainted surface now and the
    // painted one again a moment later.
    if (!win::PaintPending(w)) win::PresentDirty();
}

COLORREF GetWindowSurfacePixel(HWND hwnd, int x, int y) {
    Window* w = Find(hwnd);
    // x and y are window-relative; outside the window, or without a surface, the answer is
    // CLR_INVALID.
    if (!w || x < 0 || y < 0 || x >= w->Width() || y >= w->Height()) return CLR_INVALID;
    Window* top = win::TopLevelOf(w);
    TPoint o = win::OriginInTop(w);
    x += o.x;
    y += o.y;
    if (!top->pixels || x >= top->surfaceWidth || y >= top->surfaceHeight) return CLR_INVALID;
    std::uint32_t p = top->pixels[std::size_t(y) * std::size_t(top->surfaceWidth) + std::size_t(x)];
    // The pixel holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7. Example:
    // 0x00112233 gives RGB(0x11, 0x22, 0x33).
    return RGB(BYTE(p >> 16), BYTE(p >> 8), BYTE(p));
}

void SaveWindowImage(HWND hwnd, const std::string& pngPath) {
    Window* w = Find(hwnd);
    if (!w) throw EInvalidOperation("SaveWindowImage: not a window");
    Window* top = win::TopLevelOf(w);
    if (!top->pixels) throw EInvalidOperation("SaveWindowImage: the window has no surface");
    TPoint o = win::OriginInTop(w);
    // The picture is at least 1 by 1; a pixel of the window that lies outside the surface is
    // written as 0.
    int width = std::max<LONG>(1, w->Width()), height = std::max<LONG>(1, w->Height());
    void* bits = nullptr;
    HBITMAP image = win::NewPixels(width, height, &bits);
    if (!image) throw EOutOfResources("SaveWindowImage: no memory for the picture");
    // Straight from the surface's pixels, which may sit in an open DC meanwhile.
    auto* out = static_cast<std::uint32_t*>(bits);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int sx = o.x + x, sy = o.y + y;
            bool inside = sx >= 0 && sy >= 0 && sx < top->surfaceWidth && sy < top->surfaceHeight;
            out[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
                inside ? top->pixels[std::size_t(sy) * std::size_t(top->surfaceWidth) + std::size_t(sx)] : 0;
        }
    try {
        SavePng(image, pngPath);
    } catch (...) {
        DeleteObject(AsGdiObject(image));
        throw;
    }
    DeleteObject(AsGdiObject(image));
}

}  // namespace platform
