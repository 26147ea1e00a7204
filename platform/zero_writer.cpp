#include "platform/zero_writer.h"

#include <QFile>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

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
// Two requests in flight keep a device busy while the other one completes; more gain
// nothing on a stick.
constexpr int kLanes = 2;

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
using Buffer = std::unique_ptr<unsigned char, AlignedFree>;

Buffer aligned_zeros(qint64 bytes) {
    void* p = nullptr;
    if (::posix_memalign(&p, kAlign, static_cast<size_t>(bytes)) != 0) {
        return nullptr;
    }
    std::memset(p, 0, static_cast<size_t>(bytes));
    return Buffer(static_cast<unsigned char*>(p));
}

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

// One phase (write or read back) over the range in blocks, on kLanes threads that take
// the next block in turn. The calling thread is one of them and the only one that reports
// progress, so the watch is called from one thread only.
class Phase {
  public:
    Phase(const ZeroPass& pass, const FormatWatch& watch, qint64 block, qint64 progress_base,
          qint64 progress_total)
        : pass_(pass), watch_(watch), block_(block), base_(progress_base), total_(progress_total) {}

    // op(buffer, length, offset) returns an empty text or the failure.
    template <typename Op>
    void run(const Op& op, std::vector<Buffer>& buffers, ZeroPassOutcome& outcome) {
        auto lane = [&](int index, bool reporter) {
            unsigned char* buffer = buffers[static_cast<size_t>(index)].get();
            for (;;) {
                if (reporter) {
                    report();
                }
                if (stop_.load()) {
                    return;
                }
                if (watch_.cancelled()) {
                    finish(&cancelled_);
                    return;
                }
                if (std::chrono::steady_clock::now() > pass_.deadline) {
                    finish(&timed_out_);
                    return;
                }
                const qint64 at = next_.fetch_add(block_);
                if (at >= pass_.length) {
                    return;
                }
                const qint64 n = std::min(block_, pass_.length - at);
                const QString error = op(buffer, n, pass_.offset + at);
                if (!error.isEmpty()) {
                    std::lock_guard<std::mutex> lock(mutex_);
                    if (error_.isEmpty()) {
                        error_ = error;
                    }
                    stop_ = true;
                    return;
                }
                done_ += n;
            }
        };
        std::thread helper(lane, 1, false);
        lane(0, true);
        helper.join();
        report();
        outcome.cancelled = cancelled_.load();
        outcome.timed_out = timed_out_.load();
        outcome.error = error_;
    }

    qint64 done() const { return done_.load(); }
    bool ok() const { return !stop_.load(); }

  private:
    void finish(std::atomic<bool>* why) {
        *why = true;
        stop_ = true;
    }
    void report() {
        const qint64 d = done_.load();
        if (watch_.progress && d != reported_) {
            reported_ = d;
            watch_.progress(base_ + d, total_);
        }
    }

    const ZeroPass& pass_;
    const FormatWatch& watch_;
    const qint64 block_;
    const qint64 base_;
    const qint64 total_;
    std::atomic<qint64> next_{0};
    std::atomic<qint64> done_{0};
    std::atomic<bool> stop_{false};
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> timed_out_{false};
    qint64 reported_ = 0;  // nothing done is not reported
    std::mutex mutex_;
    QString error_;
};

// A whole pwrite or pread of n bytes at offset, retried on EINTR and short transfers.
template <typename Io>
int whole(const Io& io, qint64 n, qint64 offset, qint64* failed_at) {
    for (qint64 done = 0; done < n;) {
        const ssize_t r = io(done, n - done, offset + done);
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r <= 0) {
            *failed_at = offset + done;
            return r < 0 ? errno : EIO;
        }
        done += r;
    }
    return 0;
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
    std::vector<Buffer> buffers;
    for (int i = 0; i < kLanes; ++i) {
        buffers.push_back(aligned_zeros(block));
        if (!buffers.back()) {
            outcome.error = QStringLiteral("Out of memory for the write buffer.");
            return outcome;
        }
    }
    const qint64 total = pass.verify ? pass.length * 2 : pass.length;
    const int fd = dev.fd;

    Phase writing(pass, watch, block, 0, total);
    writing.run(
        [fd](unsigned char* buffer, qint64 n, qint64 at) {
            qint64 failed_at = at;
            const int e = whole(
                [&](qint64 done, qint64 left, qint64 where) {
                    return ::pwrite(fd, buffer + done, static_cast<size_t>(left), where);
                },
                n, at, &failed_at);
            return e == 0 ? QString() : reason("write", failed_at, e);
        },
        buffers, outcome);
    outcome.written = writing.done();
    if (!writing.ok()) {
        return outcome;
    }
    // O_DIRECT bypasses the page cache but not the device's own cache.
    if (::fdatasync(fd) != 0) {
        outcome.error = reason("sync", pass.offset + pass.length, errno);
        return outcome;
    }
    if (pass.verify) {
        if (!outcome.direct) {
            // Read back from the device, not from the pages just written.
            ::posix_fadvise(fd, pass.offset, pass.length, POSIX_FADV_DONTNEED);
        }
        Phase reading(pass, watch, block, pass.length, total);
        reading.run(
            [fd](unsigned char* buffer, qint64 n, qint64 at) {
                qint64 failed_at = at;
                const int e = whole(
                    [&](qint64 done, qint64 left, qint64 where) {
                        return ::pread(fd, buffer + done, static_cast<size_t>(left), where);
                    },
                    n, at, &failed_at);
                if (e != 0) {
                    return reason("read back", failed_at, e);
                }
                // All zero when the first byte is and every byte equals the next.
                if (buffer[0] != 0 ||
                    std::memcmp(buffer, buffer + 1, static_cast<size_t>(n - 1)) != 0) {
                    qint64 i = 0;
                    while (i < n && buffer[i] == 0) {
                        ++i;
                    }
                    return QStringLiteral(
                               "read back at byte %1: Input/output error (the disk returned "
                               "data that is not the zeros written)")
                        .arg(at + i);
                }
                return QString();
            },
            buffers, outcome);
        outcome.verified = reading.done();
        if (!reading.ok()) {
            return outcome;
        }
    }
    outcome.ok = true;
    return outcome;
}

#endif

}  // namespace platform
