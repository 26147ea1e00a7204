// Times the secure-erase writer over a whole block device (or an image file):
//   zelm-erase-bench DEVICE [BLOCK_MIB]
// prints "bytes seconds MiB/s direct". Everything on DEVICE is overwritten with zeros.
#include <QCoreApplication>
#include <QFileInfo>
#include <chrono>
#include <cstdio>

#include "platform/zero_writer.h"

#ifndef _WIN32
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: zelm-erase-bench DEVICE [BLOCK_MIB]\n");
        return 2;
    }
    platform::ZeroPass pass;
    pass.device = args[1];
    if (args.size() > 2) {
        // The argument counts MiB; without it the block size that ZeroPass starts with stays.
        pass.block_bytes = args[2].toLongLong() * 1024 * 1024;
    }
#ifndef _WIN32
    // Opened read-only just to learn the size, and closed again before the pass starts.
    const int fd = ::open(QFileInfo(pass.device).absoluteFilePath().toLocal8Bit().constData(),
                          O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::perror("open");
        return 1;
    }
    unsigned long long size = 0;
    // BLKGETSIZE64 answers for block devices only; on an image file it fails and the end position
    // from lseek is the size.
    if (::ioctl(fd, BLKGETSIZE64, &size) != 0) {
        size = static_cast<unsigned long long>(::lseek(fd, 0, SEEK_END));
    }
    ::close(fd);
    // Rounded down to whole 512-byte units: 1300 bytes give a length of 1024, leaving the tail out
    // of the pass.
    pass.length = static_cast<qint64>(size) / 512 * 512;
#endif
    // The clock starts after the size lookup, so the printed speed covers zero_pass alone.
    const auto start = std::chrono::steady_clock::now();
    const platform::ZeroPassOutcome o = platform::zero_pass(pass, platform::FormatWatch());
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!o.ok) {
        std::fprintf(stderr, "%s\n", qPrintable(o.error));
        return 1;
    }
    std::printf("%lld %.3f %.1f %s\n", static_cast<long long>(o.written), seconds,
                static_cast<double>(o.written) / 1048576.0 / seconds,
                o.direct ? "direct" : "buffered");
    return 0;
}
