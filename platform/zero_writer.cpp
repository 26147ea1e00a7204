#include "platform/zero_writer.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace platform {

#ifdef _WIN32

ZeroPassOutcome zero_pass(const ZeroPass&, const FormatWatch&) {
    ZeroPassOutcome outcome;
    outcome.error = QStringLiteral("The zero writer runs on Linux only.");
    return outcome;
}

#else

namespace {

constexpr qint64 kAlign = 4096;

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

struct AlignedFree {
    void operator()(void* p) const { std::free(p); }
};

QString reason(const char* step, qint64 at, int err) {
    return QStringLiteral("%1 at byte %2: %3")
        .arg(QString::fromLatin1(step))
        .arg(at)
        .arg(QString::fromLocal8Bit(std::strerror(err)));
}

// O_EXCL on a block device fails with EBUSY while anything has it mounted or claimed.
int open_device(const QByteArray& path, bool* direct) {
    const int flags = O_RDWR | O_CLOEXEC | O_EXCL;
    int fd = ::open(path.constData(), flags | O_DIRECT);
    if (fd >= 0) {
        *direct = true;
        return fd;
    }
    if (errno != EINVAL) {
        return -1;
    }
    // A file system that refuses O_DIRECT (tmpfs): buffered writes and a sync at the end.
    *direct = false;
    return ::open(path.constData(), O_RDWR | O_CLOEXEC);
}

}  // namespace

ZeroPassOutcome zero_pass(const ZeroPass& pass, const FormatWatch& watch) {
    ZeroPassOutcome outcome;
    if (pass.offset % 512 != 0 || pass.length % 512 != 0 || pass.length < 0) {
        outcome.error = QStringLiteral("The range to zero is not whole sectors.");
        return outcome;
    }
    Fd dev;
    dev.fd = open_device(QFile::encodeName(pass.device), &outcome.direct);
    if (dev.fd < 0) {
        outcome.error = reason("open", pass.offset, errno);
        return outcome;
    }
    const qint64 block = std::max<qint64>(kAlign, pass.block_bytes / kAlign * kAlign);
    std::unique_ptr<void, AlignedFree> buffer;
    {
        void* p = nullptr;
        if (::posix_memalign(&p, kAlign, static_cast<size_t>(block)) != 0) {
            outcome.error = QStringLiteral("Out of memory for the write buffer.");
            return outcome;
        }
        buffer.reset(p);
    }
    auto* bytes = static_cast<unsigned char*>(buffer.get());
    const qint64 total = pass.verify ? pass.length * 2 : pass.length;
    auto stop_early = [&]() {
        if (watch.cancelled()) {
            outcome.cancelled = true;
            return true;
        }
        if (std::chrono::steady_clock::now() > pass.deadline) {
            outcome.timed_out = true;
            return true;
        }
        return false;
    };

    std::memset(bytes, 0, static_cast<size_t>(block));
    for (qint64 done = 0; done < pass.length;) {
        if (stop_early()) {
            return outcome;
        }
        const qint64 n = std::min(block, pass.length - done);
        const ssize_t w = ::pwrite(dev.fd, bytes, static_cast<size_t>(n), pass.offset + done);
        if (w < 0) {
            if (errno == EINTR) {
                continue;
            }
            outcome.error = reason("write", pass.offset + done, errno);
            return outcome;
        }
        if (w == 0) {
            outcome.error = reason("write", pass.offset + done, ENOSPC);
            return outcome;
        }
        done += w;
        outcome.written = done;
        if (watch.progress) {
            watch.progress(done, total);
        }
    }
    // O_DIRECT bypasses the page cache but not the device's own cache.
    if (::fdatasync(dev.fd) != 0) {
        outcome.error = reason("sync", pass.offset + pass.length, errno);
        return outcome;
    }
    if (pass.verify) {
        if (!outcome.direct) {
            // Read back from the device, not from the pages just written.
            ::posix_fadvise(dev.fd, pass.offset, pass.length, POSIX_FADV_DONTNEED);
        }
        for (qint64 done = 0; done < pass.length;) {
            if (stop_early()) {
                return outcome;
            }
            const qint64 n = std::min(block, pass.length - done);
            const ssize_t r = ::pread(dev.fd, bytes, static_cast<size_t>(n), pass.offset + done);
            if (r < 0) {
                if (errno == EINTR) {
                    continue;
                }
                outcome.error = reason("read back", pass.offset + done, errno);
                return outcome;
            }
            if (r == 0) {
                outcome.error = reason("read back", pass.offset + done, EIO);
                return outcome;
            }
            // All zero when the first byte is and every byte equals the next.
            if (bytes[0] != 0 || std::memcmp(bytes, bytes + 1, static_cast<size_t>(r - 1)) != 0) {
                ssize_t i = 0;
                while (i < r && bytes[i] == 0) {
                    ++i;
                }
                outcome.error = QStringLiteral(
                                    "read back at byte %1: Input/output error (the disk "
                                    "returned data that is not the zeros written)")
                                    .arg(pass.offset + done + i);
                return outcome;
            }
            done += r;
            outcome.verified = done;
            if (watch.progress) {
                watch.progress(pass.length + done, total);
            }
        }
    }
    outcome.ok = true;
    return outcome;
}

#endif

}  // namespace platform
