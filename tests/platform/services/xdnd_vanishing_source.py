#!/usr/bin/python3
# A drag source that enters the window titled "lumacast drop target", moves over it, and
# then ends without a drop or a leave, its window gone: the target must end the drag itself.
import sys

from Xlib import X

sys.dont_write_bytecode = True  # nothing written beside the sources
from xdnd_peer import A, d, root, send, target  # noqa: E402

src = root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
send('XdndEnter', [src.id, 5 << 24, A('UTF8_STRING'), 0, 0])
geometry = target.get_geometry()
x, y = geometry.x + 50, geometry.y + 50
send('XdndPosition', [src.id, 0, (x << 16) | y, X.CurrentTime, A('XdndActionCopy')])
while True:
    e = d.next_event()
    if e.type == X.ClientMessage and e.client_type == A('XdndStatus'):
        print('status', e.data[1][1] & 1, flush=True)
        break
src.destroy()
d.sync()
