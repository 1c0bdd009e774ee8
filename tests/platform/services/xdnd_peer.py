# What the XDND peers of the desktop tests share: the connection, the window titled
# "lumacast drop target" (the script ends when there is none) and sending it a message.
import sys

from Xlib import X, display
from Xlib.protocol import event

d = display.Display()
root = d.screen().root
A = d.intern_atom
target = None
for w in root.query_tree().children:
    if w.get_wm_name() == 'lumacast drop target':
        target = w
if target is None:
    print('no target', flush=True)
    sys.exit(1)


def send(kind, data):
    target.send_event(event.ClientMessage(window=target, client_type=A(kind), data=(32, data)))
    d.flush()


def enter_and_move(source):
    """Enters the target with a drag from `source` and moves over it; the target's answer."""
    send('XdndEnter', [source.id, 5 << 24, A('UTF8_STRING'), 0, 0])
    geometry = target.get_geometry()
    x, y = geometry.x + 50, geometry.y + 50
    send('XdndPosition', [source.id, 0, (x << 16) | y, X.CurrentTime, A('XdndActionCopy')])
    while True:
        e = d.next_event()
        if e.type == X.ClientMessage and e.client_type == A('XdndStatus'):
            return e
