#!/usr/bin/python3
"""A read-only view of a folder whose files fail to read in given byte ranges, as a
stick with bad sectors does: each read that touches a range ends with EIO.

    failing_files.py SOURCE MOUNTPOINT NAME:START:LENGTH...
"""
import errno
import os
import sys

import fusepy


class FailingFiles(fusepy.Operations):
    def __init__(self, source, bad):
        self.source = source
        self.bad = bad  # name -> [(start, end)]

    def _path(self, path):
        return os.path.join(self.source, path.lstrip("/"))

    def getattr(self, path, fh=None):
        try:
            st = os.lstat(self._path(path))
        except OSError as e:
            raise fusepy.FuseOSError(e.errno)
        return {key: getattr(st, key) for key in (
            "st_mode", "st_size", "st_nlink", "st_uid", "st_gid",
            "st_atime", "st_mtime", "st_ctime")}

    def readdir(self, path, fh):
        return [".", ".."] + os.listdir(self._path(path))

    def open(self, path, flags):
        if flags & (os.O_WRONLY | os.O_RDWR):
            raise fusepy.FuseOSError(errno.EROFS)
        return os.open(self._path(path), os.O_RDONLY)

    def read(self, path, size, offset, fh):
        for start, end in self.bad.get(path.lstrip("/"), []):
            if offset < end and offset + size > start:
                raise fusepy.FuseOSError(errno.EIO)
        return os.pread(fh, size, offset)

    def release(self, path, fh):
        os.close(fh)
        return 0


def main():
    source, mountpoint = sys.argv[1], sys.argv[2]
    bad = {}
    for entry in sys.argv[3:]:
        name, start, length = entry.rsplit(":", 2)
        bad.setdefault(name, []).append((int(start), int(start) + int(length)))
    # direct_io: every read reaches us with its own offset and size, so only the reads
    # that touch a bad range fail, as on a disk.
    fusepy.FUSE(FailingFiles(source, bad), mountpoint, foreground=True, ro=True,
                direct_io=True, nothreads=True)


if __name__ == "__main__":
    main()
