// The class library's own drags inside the program: BeginDrag follows the pointer in a
// modal loop, asks the control under it through CM_DRAG whether it takes the drag, and
// drops there when the button is released. Esc cancels.
#include <cstdlib>
#include <memory>

#include "platform/controls/controls.h"
#include "platform/controls/forms.h"
#include "platform/core/messages.h"
#include "platform/windows/backend.h"
#include "platform/windows/input.h"
#include "platform/windows/window.h"

namespace platform {
namespace {

// Runs the class library's own drags between controls of this program. BeginDrag first arms on the
// pressed button and dispatches messages as usual; once the pointer moves past the threshold it
// calls DoStartDrag and follows the pointer in its own message loop. Each move asks the control
// under the pointer through CM_DRAG (dmFindTarget, then enter, move and leave). CMDrag on that
// control turns each request into DragOver or DragDrop. Release over a control that accepted drops
// there, and every started drag ends in DoEndDrag. gDragging holds the control whose drag is
// running, so a second BeginDrag is ignored and Dragging() can answer.
TControl* gDragging = nullptr;

// Message-number ranges: while a drag is active, mouse and key messages are consumed by the drag
// loop, not dispatched.
bool IsMouse(UINT m) { return m >= WM_MOUSEFIRST && m <= WM_MOUSELAST; }
bool IsKey(UINT m) { return m >= WM_KEYFIRST && m <= WM_KEYLAST; }

// What the handlers see as the source: the control, unless a drag object of its own came.
TObject* DragSourceOf(TDragObject* object) {
    if (auto* c = dynamic_cast<TDragControlObject*>(object)) return c->Control;
    return object;
}

// Packs position, drag object and target into a record on the stack and sends it synchronously, so
// the record lives only for the call. The result is what the target's CMDrag stored: nonzero for
// accepted, or a control pointer for dmFindTarget.
LRESULT SendDrag(TControl* target, TDragMessage kind, TDragObject* object, TPoint pos) {
    TDragRec rec;
    rec.Pos = pos;
    rec.Source = object;
    rec.Target = target;
    return target->Perform(CM_DRAG, WPARAM(kind), reinterpret_cast<LPARAM>(&rec));
}

// Blocks until something arrives. With a backend input handle that is not yet ready to wait, it
// returns at once so the loop polls again; with no handle it waits on the message queue alone.
void WaitForInput() {
    WindowBackend& backend = Backend();
    HANDLE display = backend.InputEvent();
    if (display && !backend.ReadyToWait()) return;
    MsgWaitForMultipleObjects(display ? 1 : 0, display ? &display : nullptr, FALSE, INFINITE, QS_ALLINPUT);
}

}  // namespace

// The default cursor answer; drag objects of their own may override it with their own
// position-dependent cursors.
TCursor TDragObject::GetDragCursor(bool accepted, int, int) { return accepted ? crDrag : crNoDrop; }

bool TControl::Dragging() const { return gDragging == this; }

// accept starts false, so a control without OnDragOver refuses every drag.
void TControl::DragOver(TObject* source, int x, int y, TDragState state, bool& accept) {
    accept = false;
    if (OnDragOver) OnDragOver(this, source, x, y, state, accept);
}

void TControl::DragDrop(TObject* source, int x, int y) {
    if (OnDragDrop) OnDragDrop(this, source, x, y);
}

void TControl::DoStartDrag(TDragObject*& dragObject) {
    if (OnStartDrag) OnStartDrag(this, dragObject);
}

void TControl::DoEndDrag(TObject* target, int x, int y) {
    if (OnEndDrag) OnEndDrag(this, target, x, y);
}

// The target side of SendDrag: converts the screen position to this control's client coordinates
// and the source to what handlers expect.
void TControl::CMDrag(TMessage& m) {
    auto* rec = reinterpret_cast<TDragRec*>(m.LParam);
    // No record: m.Result is left as it came.
    if (!rec) return;
    TPoint p = ScreenToClient(rec->Pos);
    TObject* source = DragSourceOf(rec->Source);
    bool accept = false;
    switch (TDragMessage(m.WParam)) {
        case dmDragEnter: DragOver(source, p.x, p.y, dsDragEnter, accept); break;
        case dmDragLeave: DragOver(source, p.x, p.y, dsDragLeave, accept); break;
        case dmDragMove: DragOver(source, p.x, p.y, dsDragMove, accept); break;
        case dmDragDrop: DragDrop(source, p.x, p.y); break;
        // A control names itself as the target; a control overriding this may name a child
        // instead, which move then uses.
        case dmFindTarget: m.Result = reinterpret_cast<LRESULT>(this); return;
        case dmDragCancel: break;
    }
    // Drop and cancel never set accept, so they answer 0.
    m.Result = accept ? 1 : 0;
}

// Immediate drags start at once; otherwise the drag arms and starts only once the pointer moves
// threshold pixels along x or y.
void TControl::BeginDrag(bool immediate, int threshold) {
    if (gDragging) return;
    // A negative threshold takes the mouse's system setting.
    if (threshold < 0) threshold = Mouse->DragThreshold();
    TPoint start = Mouse->CursorPos();
    bool active = immediate;
    std::unique_ptr<TDragObject> own;
    TDragObject* object = nullptr;
    TControl* target = nullptr;
    bool accepted = false;
    bool dropped = false, cancelled = false;
    TPoint pos = start;
    // Set before the loop, and Done clears it on every way out, including the early return of a
    // plain click.
    gDragging = this;
    struct Done {
        ~Done() { gDragging = nullptr; }
    } done;

    // Starts the drag proper: OnStartDrag may supply a drag object; without one the control wraps
    // itself in a TDragControlObject owned by this call.
    auto activate = [&] {
        active = true;
        DoStartDrag(object);
        if (!object) {
            own = std::make_unique<TDragControlObject>(this);
            object = own.get();
        }
    };
    // Tracks the pointer in screen coordinates and keeps target and accepted in step with it.
    auto move = [&](TPoint p) {
        pos = p;
        object->DragPos = p;
        TControl* under = FindDragTarget(p, false);
        // The control found may name another one (a child of its own) as the target.
        if (under)
            if (auto found = reinterpret_cast<TControl*>(SendDrag(under, dmFindTarget, object, p))) under = found;
        // Changing targets: the old one gets leave, the new one enter. For a move from A to B, A
        // gets dmDragLeave, B gets dmDragEnter and then dmDragMove below, and accepted ends as B's
        // answer to the move.
        if (under != target) {
            if (target) SendDrag(target, dmDragLeave, object, p);
            target = under;
            accepted = target && SendDrag(target, dmDragEnter, object, p) != 0;
        }
        if (target) accepted = SendDrag(target, dmDragMove, object, p) != 0;
        // DragTarget is set only while the control under the pointer accepts; otherwise it is
        // null.
        object->DragTarget = accepted ? target : nullptr;
        Screen->SetCursor(object->GetDragCursor(accepted, p.x, p.y));
    };
    // An immediate drag reports the start position at once, before any message.
    if (active) {
        activate();
        move(pos);
    }
    while (!dropped && !cancelled) {
        Backend().PollInput();
        MSG msg;
        if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // The quit request is posted again so the outer loop still sees it, and the drag ends
            // as cancelled.
            if (msg.message == WM_QUIT) {
                PostQuitMessage(int(msg.wParam));
                cancelled = true;
                break;
            }
            bool mouse = IsMouse(msg.message), key = IsKey(msg.message);
            // Armed: the message is dispatched as usual, so the control still gets its own mouse
            // handling.
            if (!active) {
                // Armed: everything goes on as usual until the pointer moves far enough.
                DispatchMessage(&msg);
                // Button up before the threshold was crossed: the drag never started, so neither
                // OnStartDrag nor OnEndDrag runs.
                if (!(GetKeyState(VK_LBUTTON) & 0x8000)) return;  // released first: a click
                TPoint p = Mouse->CursorPos();
                // With threshold 5 and a press at (100,100), the pointer at (103,105) starts the
                // drag, since 5 >= 5 on y.
                if (mouse && (std::abs(p.x - start.x) >= threshold || std::abs(p.y - start.y) >= threshold)) {
                    activate();
                    move(p);
                }
                continue;
            }
            if (mouse) {
                // Mouse positions are packed as signed 16-bit values in client coordinates of the
                // message's window; wheel messages already carry screen coordinates.
                POINT p{LONG(short(LOWORD(msg.lParam))), LONG(short(HIWORD(msg.lParam)))};
                if (msg.message != WM_MOUSEWHEEL) platform::ClientToScreen(msg.hwnd, &p);
                if (msg.message == WM_MOUSEMOVE) move(TPoint(p.x, p.y));
                // A final move updates the target at the release point before the drop is decided.
                if (msg.message == WM_LBUTTONUP) {
                    move(TPoint(p.x, p.y));
                    dropped = true;
                }
            } else if (key) {
                // Keys never reach controls during a drag; only Escape acts, cancelling.
                if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) cancelled = true;
            } else {
                // Other messages (painting, timers and the like) go on as usual.
                DispatchMessage(&msg);
            }
            continue;
        }
        // Backend input not yet turned into messages is processed first, then pending paints, and
        // only then does the loop wait.
        if (HasPendingInput()) {
            ProcessInputEvent();
            continue;
        }
        if (HasPendingPaint()) {
            PaintPendingWindows();
            continue;
        }
        WaitForInput();
    }
    Screen->SetCursor(crDefault);
    // The button's release was the drag's: no click follows it.
    controlState_ &= ~csClicked;
    // Capture taken by the pressed control is let go, since the drag loop consumed the button
    // release.
    if (GetCapture()) ReleaseCapture();
    // Only an armed drag that never started ends here: no target was told anything.
    if (!active) return;
    TControl* droppedOn = nullptr;
    TPoint local;
    // A drop needs the button released over a target that accepted at that point.
    if (dropped && target && accepted) {
        object->Dropped = true;
        SendDrag(target, dmDragDrop, object, pos);
        droppedOn = target;
        local = target->ScreenToClient(pos);
    } else {
        // Otherwise the target only gets a leave; Escape or a quit also sends dmDragCancel and
        // calls DragCanceled. Release over a refusing control is not a cancel.
        if (target) SendDrag(target, dmDragLeave, object, pos);
        if (cancelled) {
            if (target) SendDrag(target, dmDragCancel, object, pos);
            DragCanceled();
        }
    }
    // droppedOn is null when nothing took the drop, and the position is then local's initial
    // value.
    DoEndDrag(droppedOn, local.x, local.y);
}

}  // namespace platform
