# What the XDND peers of the desktop tests share: the connection, the window titled
# "lumacast drop target" (the script ends when there is none) and sending it a message.
import sys

from Xlib import display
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
