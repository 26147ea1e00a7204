# An nbdkit python plugin: a counterfeit stick that reports `claimed` bytes and stores only
# the bytes of `file`. Past the file's end, writes land modulo the file's size (mode=wrap,
# the controller drops the high address bits) or vanish and read as zeros (mode=drop).
#   nbdkit -U SOCK python fake_stick_nbdkit.py file=STORE claimed=BYTES mode=wrap|drop
import os

import nbdkit

API_VERSION = 2

store = None
claimed = 0
mode = "wrap"


def config(key, value):
    global store, claimed, mode
    if key == "file":
        store = value
    elif key == "claimed":
        claimed = int(value)
    elif key == "mode":
        if value not in ("wrap", "drop"):
            raise RuntimeError("mode is wrap or drop")
        mode = value
    else:
        raise RuntimeError("unknown parameter " + key)


def config_complete():
    if store is None or claimed <= 0:
        raise RuntimeError("file= and claimed= are needed")


def open(readonly):
    return os.open(store, os.O_RDONLY if readonly else os.O_RDWR)


def close(h):
    os.close(h)


def get_size(h):
    return claimed


def can_flush(h):
    return True


def flush(h, flags):
    os.fsync(h)


# Pieces of [offset, offset+n) as (position in the request, offset in the store or None).
def pieces(h, offset, n):
    real = os.fstat(h).st_size
    pos = 0
    while pos < n:
        at = offset + pos
        if at >= real and mode == "drop":
            yield pos, None, n - pos
            return
        at %= real
        length = min(n - pos, real - at)
        yield pos, at, length
        pos += length


def pread(h, buf, offset, flags):
    for pos, at, length in pieces(h, offset, len(buf)):
        buf[pos:pos + length] = os.pread(h, length, at) if at is not None else bytes(length)


def pwrite(h, buf, offset, flags):
    view = memoryview(buf)
    for pos, at, length in pieces(h, offset, len(buf)):
        if at is not None:
            os.pwrite(h, view[pos:pos + length], at)
