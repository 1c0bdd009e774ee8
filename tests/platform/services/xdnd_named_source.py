#!/usr/bin/python3
# A drag peer that enters the window titled "lumacast drop target" naming that window itself
# as the drag's source, and leaves again: what a hostile X client may send. Then a drag of
# its own over the window, whose answer (XdndStatus) comes only once the target has read
# both messages before it. Prints "answered".
import sys

from Xlib import X, display
from Xlib.protocol import event

d = display.Display()
root = d.screen().root
target = None
for w in root.query_tree().children:
    if w.get_wm_name() == 'lumacast drop target':
        target = w
if target is None:
    print('no target', flush=True)
    sys.exit(1)
A = d.intern_atom


def send(kind, data):
    target.send_event(event.ClientMessage(window=target, client_type=A(kind), data=(32, data)))
    d.flush()


send('XdndEnter', [target.id, 5 << 24, A('UTF8_STRING'), 0, 0])
send('XdndLeave', [target.id, 0, 0, 0, 0])
own = root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
send('XdndEnter', [own.id, 5 << 24, A('UTF8_STRING'), 0, 0])
geometry = target.get_geometry()
x, y = geometry.x + 50, geometry.y + 50
send('XdndPosition', [own.id, 0, (x << 16) | y, X.CurrentTime, A('XdndActionCopy')])
while True:
    e = d.next_event()
    if e.type == X.ClientMessage and e.client_type == A('XdndStatus'):
        break
send('XdndLeave', [own.id, 0, 0, 0, 0])
print('answered', flush=True)
