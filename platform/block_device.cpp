/*
 * Gives raw access to a Linux block device or an image file. open_block_device picks the open
 * flags, works out the size and block size, and hands the descriptor to a LinuxBlockDevice, which
 * owns it until destruction. Reads and writes then go to byte offsets with no shared file
 * position, and they report failure as text instead of throwing. On Windows these definitions are
 * compiled out.
 */
#include "platform/block_device.h"

#include <QFile>
#include <cerrno>
#include <cstring>

#ifndef _WIN32
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

#ifndef _WIN32

namespace {

QString reason(const char* step, qint64 at, int err) {
    return QStringLiteral("%1 at byte %2: %3")
        .arg(QString::fromLatin1(step))
        .arg(at)
        .arg(QString::fromLocal8Bit(std::strerror(err)));
}

class LinuxBlockDevice : public BlockDevice {
  public:
    LinuxBlockDevice(int fd, qint64 size, qint64 block, bool direct)
        : fd_(fd), size_(size), block_(block), direct_(direct) {}
    ~LinuxBlockDevice() override { ::close(fd_); }

    qint64 size() const override { return size_; }
    qint64 block_size() const override { return block_; }

    QString read(qint64 offset, unsigned char* data, qint64 length) override {
        // A buffered image could answer from the page cache, which would show the last write and
        // not what the storage kept. Writes under O_SYNC leave their pages clean, and only clean
        // pages can be dropped.
        if (!direct_) {
            ::posix_fadvise(fd_, offset, length, POSIX_FADV_DONTNEED);
        }
        // pread may return less than asked, so the loop resumes at offset + done. Zero means end
        // of file; reporting it as EIO keeps the loop from spinning.
        for (qint64 done = 0; done < length;) {
            const ssize_t r =
                ::pread(fd_, data + done, static_cast<size_t>(length - done), offset + done);
            if (r < 0 && errno == EINTR) {
                continue;
            }
            if (r <= 0) {
                return reason("read", offset + done, r < 0 ? errno : EIO);
            }
            done += r;
        }
        return QString();
    }

    QString write(qint64 offset, const unsigned char* data, qint64 length) override {
        for (qint64 done = 0; done < length;) {
            const ssize_t r =
                ::pwrite(fd_, data + done, static_cast<size_t>(length - done), offset + done);
            if (r < 0 && errno == EINTR) {
                continue;
            }
            if (r <= 0) {
                return reason("write", offset + done, r < 0 ? errno : EIO);
            }
            done += r;
        }
        return QString();
    }

    QString flush() override {
        // O_SYNC covers each write; this also asks the device to empty its own cache.
        if (::fsync(fd_) != 0) {
            return reason("sync", 0, errno);
        }
        return QString();
    }

  private:
    int fd_;
    qint64 size_;
    qint64 block_;
    bool direct_;
};

}  // namespace

std::unique_ptr<BlockDevice> open_block_device(const QString& path, QString* error,
                                               bool read_only) {
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL on a block device fails with EBUSY while anything has it mounted or claimed.
    const int flags = read_only ? O_RDONLY | O_CLOEXEC : O_RDWR | O_CLOEXEC | O_EXCL | O_SYNC;
    bool direct = true;
    int fd = ::open(name.constData(), flags | O_DIRECT);
    // EINVAL is how open() reports a file system without O_DIRECT. The second try keeps O_SYNC but
    // drops O_EXCL, whose meaning without O_CREAT is defined only for block devices.
    if (fd < 0 && errno == EINVAL) {
        direct = false;
        fd = ::open(name.constData(), flags & ~O_EXCL);
    }
    if (fd < 0) {
        *error =
            QStringLiteral("open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }
    struct stat st {};
    qint64 size = 0;
    // A floor: a disk with 512-byte sectors is still handled in 4096-byte blocks, which are
    // multiples of its sector as O_DIRECT requires. Only a larger sector raises it.
    qint64 block = 4096;
    if (::fstat(fd, &st) == 0 && S_ISBLK(st.st_mode)) {
        unsigned long long bytes = 0;
        int logical = 512;
        if (::ioctl(fd, BLKGETSIZE64, &bytes) == 0) {
            size = static_cast<qint64>(bytes);
        }
        if (::ioctl(fd, BLKSSZGET, &logical) == 0 && logical > block) {
            block = logical;
        }
    } else if (S_ISREG(st.st_mode)) {
        size = st.st_size;
    } else {
        ::close(fd);
        *error = QStringLiteral("%1 is neither a block device nor a file.").arg(path);
        return nullptr;
    }
    // Drops a partial last block, so that every block counted can be transferred whole: 10000
    // bytes with 4096-byte blocks become 8192.
    size = size / block * block;
    return std::make_unique<LinuxBlockDevice>(fd, size, block, direct);
}

#endif  // the Windows one is in platform/windows_raw_disk.cpp

}  // namespace platform
