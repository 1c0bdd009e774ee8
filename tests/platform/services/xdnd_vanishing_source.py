#!/usr/bin/python3
# A drag source that enters the window titled "lumacast drop target", moves over it, and
# then ends without a drop or a leave, its window gone: the target must end the drag itself.
import sys

from Xlib import X

sys.dont_write_bytecode = True  # nothing written beside the sources
from xdnd_peer import d, enter_and_move, root  # noqa: E402

src = root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
print('status', enter_and_move(src).data[1][1] & 1, flush=True)
src.destroy()
d.sync()
