#!/usr/bin/python3
"""A folder served through FUSE the way network shares, USB sticks and card readers serve it.

    slowfs.py SOURCE MOUNTPOINT [--delay S] [--rate BYTES_PER_S] [--dead GLOB ...] [--dead-writes]

Every operation on names and metadata, and every open, waits --delay seconds, as a round trip
to a server does; reads and writes then move at most --rate bytes a second (a share pipelines
the chunks of one transfer, so they pay the bandwidth, not a round trip each).
Opening or reading a file, or listing a folder, whose name matches a --dead pattern never
answers, as a share does whose server went away; --dead-writes does the same to every write. SIGUSR1 turns the whole
mount dead from then on. Runs in the foreground; a test ends it with
`fusermount3 -u -z MOUNTPOINT` and then SIGKILL (a thread waiting for a dead file keeps
it from ending otherwise), which makes every waiting call fail.

Names are handed through as bytes (Latin-1 maps each byte to one character and back), so
names that are not valid UTF-8 reach the program exactly as they are on the disk.
"""

import argparse
import errno
import fnmatch
import os
import signal
import sys
import threading
import time

import fusepy

NAME_CODEC = "latin-1"


class SlowFolder(fusepy.Operations):
    def __init__(self, source, delay, rate, dead, dead_writes):
        self.source = os.fsencode(os.path.realpath(source))
        self.delay = delay
        self.rate = rate
        self.dead = [pattern.encode("utf-8", "surrogateescape") for pattern in dead]
        self.dead_writes = dead_writes
        self.all_dead = False
        self.never = threading.Event()

    # -- helpers

    def _real(self, path):
        return self.source + path.encode(NAME_CODEC)

    def _wait(self):
        if self.all_dead:
            self.never.wait()
        if self.delay:
            time.sleep(self.delay)

    def _transfer(self, size):
        if self.all_dead:
            self.never.wait()
        if self.rate:
            time.sleep(size / self.rate)

    def _hang_if_dead(self, path):
        name = os.path.basename(path.encode(NAME_CODEC))
        if any(fnmatch.fnmatchcase(name, pattern) for pattern in self.dead):
            self.never.wait()

    @staticmethod
    def _os_call(call, *args):
        try:
            return call(*args)
        except OSError as error:
            raise fusepy.FuseOSError(error.errno or errno.EIO)

    # -- metadata

    def getattr(self, path, fh=None):
        self._wait()
        info = self._os_call(os.lstat, self._real(path))
        return {key: getattr(info, key) for key in (
            "st_atime", "st_ctime", "st_mtime", "st_gid", "st_mode", "st_nlink", "st_size", "st_uid")}

    def readdir(self, path, fh):
        self._wait()
        self._hang_if_dead(path)
        names = self._os_call(os.listdir, self._real(path))
        return [".", ".."] + [name.decode(NAME_CODEC) for name in names]

    def statfs(self, path):
        self._wait()
        info = self._os_call(os.statvfs, self._real(path))
        return {key: getattr(info, key) for key in (
            "f_bavail", "f_bfree", "f_blocks", "f_bsize", "f_favail", "f_ffree", "f_files", "f_flag",
            "f_frsize", "f_namemax")}

    def access(self, path, amode):
        self._wait()
        if not os.access(self._real(path), amode):
            raise fusepy.FuseOSError(errno.EACCES)

    def readlink(self, path):
        self._wait()
        return self._os_call(os.readlink, self._real(path)).decode(NAME_CODEC)

    # -- changes to names

    def mkdir(self, path, mode):
        self._wait()
        self._os_call(os.mkdir, self._real(path), mode)

    def rmdir(self, path):
        self._wait()
        self._os_call(os.rmdir, self._real(path))

    def unlink(self, path):
        self._wait()
        self._os_call(os.unlink, self._real(path))

    def rename(self, old, new):
        self._wait()
        self._os_call(os.rename, self._real(old), self._real(new))

    def chmod(self, path, mode):
        self._wait()
        self._os_call(os.chmod, self._real(path), mode)

    def chown(self, path, uid, gid):
        self._wait()
        self._os_call(os.chown, self._real(path), uid, gid)

    def truncate(self, path, length, fh=None):
        self._wait()
        self._os_call(os.truncate, self._real(path), length)

    def utimens(self, path, times=None):
        self._wait()
        self._os_call(os.utime, self._real(path), times)

    # -- contents

    def open(self, path, flags):
        self._wait()
        self._hang_if_dead(path)
        return self._os_call(os.open, self._real(path), flags)

    def create(self, path, mode, fi=None):
        self._wait()
        return self._os_call(os.open, self._real(path), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, mode)

    def read(self, path, size, offset, fh):
        self._hang_if_dead(path)
        self._transfer(size)
        return self._os_call(os.pread, fh, size, offset)

    def write(self, path, data, offset, fh):
        if self.dead_writes:
            self.never.wait()
        self._transfer(len(data))
        return self._os_call(os.pwrite, fh, data, offset)

    def flush(self, path, fh):
        return 0

    def fsync(self, path, datasync, fh):
        self._wait()
        self._os_call(os.fdatasync if datasync else os.fsync, fh)
        return 0

    def release(self, path, fh):
        os.close(fh)
        return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("source")
    parser.add_argument("mountpoint")
    parser.add_argument("--delay", type=float, default=0.0, help="seconds every operation waits")
    parser.add_argument("--rate", type=float, default=0.0, help="bytes a second for reads and writes")
    parser.add_argument("--dead", action="append", default=[], help="names whose reads and listings never answer")
    parser.add_argument("--dead-writes", action="store_true", help="writes never answer")
    args = parser.parse_args()

    folder = SlowFolder(args.source, args.delay, args.rate, args.dead, args.dead_writes)

    def go_dead(*_):
        folder.all_dead = True

    signal.signal(signal.SIGUSR1, go_dead)
    fusepy.FUSE(folder, args.mountpoint, foreground=True, nothreads=False, encoding=NAME_CODEC,
                default_permissions=True, use_ino=False, max_write=131072)


if __name__ == "__main__":
    sys.exit(main())
