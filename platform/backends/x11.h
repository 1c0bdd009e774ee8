#pragma once
// Internal: what the X11 backend lends to the services that talk to the display beside it
// (selections, drag and drop): its connection, the X window of a top-level window, and a
// place to see events before the backend does. Everything runs on the user-interface thread.
#include <functional>

#include "platform/core/wintypes.h"

struct _XDisplay;
union _XEvent;

namespace platform::x11 {

// The X11 backend's connection; null when another backend is in use.
_XDisplay* CurrentDisplay();
// The X window showing a top-level window (0 when none).
unsigned long WindowOf(HWND top);
// The top-level window an X window shows (null when none of ours).
HWND WindowFromX(unsigned long xid);
// Adds to what this connection hears of another program's window the kinds of `mask` it
// does not hear yet, and returns those (0 for a window of this program's, which is left as
// it is, or one that is gone). RemoveEventKinds takes back exactly what was added, so that
// whatever else was asked of that window stays.
long AddEventKinds(unsigned long xid, long mask);
void RemoveEventKinds(unsigned long xid, long added);
// Filters see every event first; one that returns true has handled it.
void AddEventFilter(std::function<bool(_XEvent&)> filter);
// A top-level window's X window was made; services that mark windows (drop targets) hook it.
void AddWindowCreatedHook(std::function<void(HWND, unsigned long)> hook);

}  // namespace platform::x11
