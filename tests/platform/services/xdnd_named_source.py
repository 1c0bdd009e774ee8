#!/usr/bin/python3
# A drag peer that enters the window titled "lumacast drop target" naming that window itself
# as the drag's source, and leaves again: what a hostile X client may send. Then a drag of
# its own over the window, whose answer (XdndStatus) comes only once the target has read
# both messages before it. Prints "answered".
import sys

from Xlib import X

sys.dont_write_bytecode = True  # nothing written beside the sources
from xdnd_peer import A, enter_and_move, root, send, target  # noqa: E402

send('XdndEnter', [target.id, 5 << 24, A('UTF8_STRING'), 0, 0])
send('XdndLeave', [target.id, 0, 0, 0, 0])
own = root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
enter_and_move(own)
send('XdndLeave', [own.id, 0, 0, 0, 0])
print('answered', flush=True)
