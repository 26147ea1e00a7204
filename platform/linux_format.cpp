/*
 * Erases a confirmed USB disk and leaves it with a GPT and one exFAT volume, by running the
 * system's disk tools in a fixed order. run_linux_format sends the tools and zero passes through
 * one Run, which collects the transcript and holds the deadline they share. A step returns an
 * empty string on success, or a marker text that ends the format and goes into the result's err.
 * linux_format_outcome reads the start of that text to choose the DiskError. Missing tools and a
 * passed deadline throw Error instead, so callers have to handle both ways of failing.
 */
#include "platform/linux_format.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>

#include "platform/c_locale_process.h"
#include "platform/error.h"
#include "platform/zero_writer.h"

#ifndef _WIN32
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// Keeps the marker text apart from the transcript: linux_format_outcome reads err first and falls
// back to out only when err is blank.
[[maybe_unused]] PsResult failed(const QString& err, const QString& transcript) {
    return PsResult{1, transcript, err};
}

// Sectors are counted in the disk's logical sector size and last_sector belongs to the partition,
// hence the + 1. Sectors 2048 to 4095 of 512 bytes give an offset and a length of 1048576 bytes
// each.
struct Layout {
    qint64 sector_size = 512;
    qint64 first_sector = 0;
    qint64 last_sector = 0;
    qint64 offset() const { return first_sector * sector_size; }
    qint64 length() const { return (last_sector - first_sector + 1) * sector_size; }
};

// `sgdisk -p` under LC_ALL=C: the sector size line and the row of partition 1.
[[maybe_unused]] bool parse_layout(const QString& text, Layout* layout) {
    // Matches both "Sector size (logical): 512 bytes" and "Sector size (logical/physical):
    // 512/4096 bytes", and takes the logical size, the unit of the table's sector numbers.
    static const QRegularExpression size_line(
        QStringLiteral(R"(Sector size \(logical(?:/physical)?\): (\d+))"));
    // The blank required after the 1 keeps rows such as 10 or 11 from matching, and the multiline
    // option lets ^ match at the start of each row.
    static const QRegularExpression row(QStringLiteral(R"(^\s*1\s+(\d+)\s+(\d+)\s)"),
                                        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch s = size_line.match(text);
    const QRegularExpressionMatch r = row.match(text);
    if (!r.hasMatch()) {
        return false;
    }
    layout->sector_size = s.hasMatch() ? s.captured(1).toLongLong() : 512;
    layout->first_sector = r.captured(1).toLongLong();
    layout->last_sector = r.captured(2).toLongLong();
    // Refuses a row whose end lies before its start, so length() is positive for every layout that
    // is accepted.
    return layout->sector_size > 0 && layout->last_sector >= layout->first_sector;
}

// The request, watch and tools are held by reference and must outlive the Run. The deadline is
// fixed at construction, so time used by one step is missing from the later ones.
class Run {
  public:
    Run(const FormatRequest& request, const FormatWatch& watch, const LinuxFormatTools& tools)
        : request_(request),
          watch_(watch),
          tools_(tools),
          deadline_(Clock::now() + std::chrono::seconds(std::max(1, request.timeout_seconds))) {}

    QString transcript;

    int remaining_seconds() const {
        // Rounds down to whole seconds: with 2.7 seconds left a tool gets 2, and with less than
        // one second left this throws instead of passing a time-out of 0.
        const auto left =
            std::chrono::duration_cast<std::chrono::seconds>(deadline_ - Clock::now()).count();
        if (left <= 0) {
            throw Error(timed_out_text());
        }
        return static_cast<int>(left);
    }

    QString timed_out_text() const {
        return QStringLiteral("The format timed out after %1 seconds.")
            .arg(request_.timeout_seconds);
    }

    // Runs a tool; on a non-zero exit code returns the TOOL_EXIT marker text, else empty.
    QString tool(const QString& program, const QStringList& args, QString* output = nullptr) {
        const QString name = QFileInfo(program).fileName();
        transcript += QStringLiteral("$ %1 %2\n").arg(name, args.join(QLatin1Char(' ')));
        const PsResult r = run_in_c_locale(program, args, remaining_seconds());
        QString text = r.out;
        if (!r.err.isEmpty()) {
            if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n'))) {
                text += QLatin1Char('\n');
            }
            text += r.err;
        }
        transcript += text;
        // Only standard output is handed back, so warnings on standard error cannot mix with the
        // table that parse_layout reads. The transcript gets both.
        if (output != nullptr) {
            *output = r.out;
        }
        if (r.exit_code != 0) {
            return QStringLiteral("TOOL_EXIT_%1: %2\n%3").arg(r.exit_code).arg(name, text);
        }
        return QString();
    }

    // A zero pass; empty on success, else the marker text. A passed time-out throws.
    QString zeros(const QString& device, qint64 offset, qint64 length, bool verify) {
        ZeroPass pass;
        pass.device = device;
        pass.offset = offset;
        pass.length = length;
        pass.verify = verify;
        // Passes the exact end time, not the rounded seconds the tools get, so a long pass can
        // stop by itself at the shared deadline.
        pass.deadline = deadline_;
        transcript += QStringLiteral("zero %1 bytes of %2 from byte %3%4\n")
                          .arg(length)
                          .arg(device)
                          .arg(offset)
                          .arg(verify ? QStringLiteral(", read back") : QString());
        const ZeroPassOutcome o = zero_pass(pass, watch_);
        if (o.timed_out) {
            throw Error(timed_out_text());
        }
        if (o.cancelled) {
            return QStringLiteral("CANCELLED");
        }
        if (!o.ok) {
            return QStringLiteral("TOOL_ERROR: zero writer\n") + o.error;
        }
        return QString();
    }

    const FormatRequest& request_;
    const FormatWatch& watch_;
    const LinuxFormatTools& tools_;
    Clock::time_point deadline_;
};

#ifndef _WIN32

bool same_number(const QString& file, qint64 expected) {
    QFile f(file);
    // sysfs ends its numbers with a line break, hence the trim. A file that cannot be opened
    // counts as different, so the caller passes over that partition.
    return f.open(QIODevice::ReadOnly) && f.readAll().trimmed().toLongLong() == expected;
}

// The partition device of the new table, once the kernel shows it at the right place; empty
// when the kernel keeps no partitions for this disk (no GPT support, a loop device without
// partition scan) or shows a stale one.
QString new_partition_device(const QString& disk_device, const QString& kname,
                             const Layout& layout) {
    {
        // Asks the kernel to read the partition table again. Neither the open nor the request is
        // checked, because the comparison with sysfs below shows whether the kernel has the new
        // table.
        const int fd = ::open(QFile::encodeName(disk_device).constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::ioctl(fd, BLKRRPART);
            ::close(fd);
        }
    }
    // The kernel puts a "p" before the partition number when the disk name ends in a digit: sdb
    // gives sdb1, loop0 gives loop0p1.
    for (const QString& name : {kname + QStringLiteral("1"), kname + QStringLiteral("p1")}) {
        const QString sys = QStringLiteral("/sys/class/block/%1/").arg(name);
        // Only partitions have this file. It rules out false matches such as "loop1" plus "1",
        // which names the separate disk loop11.
        if (!QFileInfo::exists(sys + QStringLiteral("partition"))) {
            continue;
        }
        // sysfs counts in 512-byte units whatever the sector size.
        if (!same_number(sys + QStringLiteral("start"), layout.offset() / 512) ||
            !same_number(sys + QStringLiteral("size"), layout.length() / 512)) {
            continue;
        }
        const QString dev = QStringLiteral("/dev/") + name;
        // The node in /dev can appear later than the sysfs entry, so this waits up to 50 times 100
        // ms, about 5 seconds. If no block device turns up, the next name is tried.
        for (int i = 0; i < 50; ++i) {
            struct stat st {};
            if (::stat(QFile::encodeName(dev).constData(), &st) == 0 && S_ISBLK(st.st_mode)) {
                return dev;
            }
            QThread::msleep(100);
        }
    }
    return QString();
}

// Copies the parts of a sparse image that hold data to the disk at offset.
QString copy_extents(const QString& image, const QString& disk, qint64 offset) {
    const int in = ::open(QFile::encodeName(image).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return QStringLiteral("open %1: %2")
            .arg(image, QString::fromLocal8Bit(std::strerror(errno)));
    }
    // On a block device O_EXCL makes the open fail while the system is using it, for example when
    // it is mounted, so the copy cannot write under a live file system.
    const int out = ::open(QFile::encodeName(disk).constData(), O_RDWR | O_CLOEXEC | O_EXCL);
    if (out < 0) {
        // close may change errno, so the reason is saved before the image is closed.
        const int e = errno;
        ::close(in);
        return QStringLiteral("open %1: %2").arg(disk, QString::fromLocal8Bit(std::strerror(e)));
    }
    QString error;
    QByteArray buffer(1024 * 1024, '\0');
    const off_t end = ::lseek(in, 0, SEEK_END);
    off_t pos = 0;
    while (error.isEmpty() && pos < end) {
        // Jumps from one stretch of data to the next. In an image with data at 0 to 64 KiB and at
        // 1 MiB to 2 MiB, the gap between them is neither read nor written.
        const off_t data = ::lseek(in, pos, SEEK_DATA);
        if (data < 0) {
            break;  // ENXIO: only a hole is left
        }
        const off_t hole = ::lseek(in, data, SEEK_HOLE);
        for (off_t at = data; at < hole && error.isEmpty();) {
            const size_t n = static_cast<size_t>(std::min<off_t>(buffer.size(), hole - at));
            const ssize_t r = ::pread(in, buffer.data(), n, at);
            // A read may return less than asked for and the loop goes on from there. A read of 0
            // bytes counts as an error, since it would otherwise repeat forever, and so does a
            // write that is not complete.
            if (r <= 0 ||
                ::pwrite(out, buffer.constData(), static_cast<size_t>(r), offset + at) != r) {
                error = QStringLiteral("copy at byte %1: %2")
                            .arg(offset + at)
                            .arg(QString::fromLocal8Bit(std::strerror(r < 0 ? errno : EIO)));
                break;
            }
            at += r;
        }
        pos = hole;
    }
    // Writes can succeed while the data is still in memory; the sync brings out device errors that
    // would otherwise show up after success was reported.
    if (error.isEmpty() && ::fdatasync(out) != 0) {
        error = QStringLiteral("sync: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
    ::close(out);
    ::close(in);
    return error;
}

#endif

[[maybe_unused]] void require(const QString& path, const char* program, const char* package) {
    if (path.isEmpty()) {
        throw Error(QStringLiteral("%1 is not installed (Debian package %2); nothing was written.")
                        .arg(QLatin1String(program), QLatin1String(package)));
    }
}

}  // namespace

DiskOutcome linux_format_outcome(const PsResult& run) {
    if (run.exit_code == 0) {
        return DiskOutcome::success(run.out.trimmed());
    }
    const QString technical = run.err.trimmed().isEmpty() ? run.out.trimmed() : run.err.trimmed();
    // The two fixed markers are tested before the text is searched for an error kind, so words
    // inside a refusal or a cancel message cannot change its kind.
    if (technical.startsWith(QLatin1String("SAFETY"))) {
        return DiskOutcome::failure(DiskError::Safety, technical);
    }
    if (technical.startsWith(QLatin1String("CANCELLED"))) {
        return DiskOutcome::failure(DiskError::Cancelled, technical);
    }
    const DiskError kind = error_kind_of_text(technical);
    DiskOutcome failed =
        DiskOutcome::failure(kind == DiskError::None ? DiskError::ToolFailed : kind, technical);
    // "TOOL_EXIT_<code>: <tool>"
    failed.exit_code = technical.startsWith(QLatin1String("TOOL_EXIT_"))
                           ? number_after(technical, QStringLiteral("TOOL_EXIT_")).value_or(1)
                           : 1;
    failed.output = technical;
    return failed;
}

// An empty result means the format may go on. The tests run from the existence of the disk to its
// identity, so the text names the most basic obstacle first.
QString format_refusal(const LinuxDiskFacts& facts, const DiskIdentity& expected) {
    if (!facts.found) {
        return QStringLiteral("There is no disk %1.").arg(facts.number);
    }
    if (facts.bus_type != QLatin1String("USB") || facts.is_boot || facts.is_system) {
        return QStringLiteral("Disk %1 (%2) is not a USB disk, or is the boot or a system disk.")
            .arg(facts.number)
            .arg(facts.device);
    }
    const DiskIdentity& now = facts.identity;
    if (!same_disk(now, expected)) {
        // One arg() call fills all eight places in a single pass, so a serial that contains
        // something like "%2" is shown as it is and not filled in.
        return QStringLiteral(
                   "Disk %1 is not the disk that was confirmed: %2, size %3, serial '%4' now; "
                   "disk %5 %6, %7, '%8' confirmed.")
            .arg(QString::number(now.number), now.device, QString::number(now.size), now.serial,
                 QString::number(expected.number), expected.device, QString::number(expected.size),
                 expected.serial);
    }
    return QString();
}

PsResult run_linux_format(const FormatRequest& request, const FormatWatch& watch,
                          const std::function<LinuxDiskFacts()>& read_facts,
                          const LinuxFormatTools& tools) {
#ifdef _WIN32
    (void)request;
    (void)watch;
    (void)read_facts;
    (void)tools;
    throw Error(QStringLiteral("The Linux format runs on Linux only."));
#else
    // Tested before anything is read or unmounted, so a missing tool leaves the disk as it was.
    // mount is not required, because the volume is complete without it.
    require(tools.wipefs, "wipefs", "util-linux");
    require(tools.sgdisk, "sgdisk", "gdisk");
    require(tools.mkfs_exfat, "mkfs.exfat", "exfatprogs");
    require(tools.umount, "umount", "mount");
    const bool secure = request.mode == FormatMode::Secure;
    const bool full = request.mode == FormatMode::Full;
    Run run(request, watch, tools);

    LinuxDiskFacts facts = read_facts();
    QString refusal = format_refusal(facts, request.target);
    if (!refusal.isEmpty()) {
        return failed(QStringLiteral("SAFETY\n") + refusal, run.transcript);
    }
    // A mounted file system would be written under the kernel's feet; a failure to unmount
    // stops here, before any write.
    for (const LinuxDiskFacts::Volume& v : facts.volumes) {
        // A volume that is busy makes umount fail; those before it in the list then stay
        // unmounted.
        const QString e = run.tool(tools.umount, {v.mount_point});
        if (!e.isEmpty()) {
            return failed(e, run.transcript);
        }
    }
    // Right before the first write: still the same disk, still safe, nothing mounted.
    facts = read_facts();
    refusal = format_refusal(facts, request.target);
    if (refusal.isEmpty() && !facts.volumes.isEmpty()) {
        refusal = QStringLiteral("%1 is still mounted.").arg(facts.volumes.first().mount_point);
    }
    if (!refusal.isEmpty()) {
        return failed(QStringLiteral("SAFETY\n") + refusal, run.transcript);
    }
    const QString dev = facts.device;

    QString e;
    if (secure) {
        // The secure pass covers the whole disk, old partition table included, so it has to run
        // before the new table is written. It is not read back.
        e = run.zeros(dev, 0, facts.identity.size, false);
        if (!e.isEmpty()) {
            return failed(e, run.transcript);
        }
    }
    // Old signatures are removed first, so that no earlier file system or RAID member is
    // recognised on the disk beside the new table.
    e = run.tool(tools.wipefs, {QStringLiteral("-a"), dev});
    if (e.isEmpty()) {
        // The two zeros after the partition number leave start and end to sgdisk, which uses the
        // free space with its own alignment. The real position is therefore read back with -p
        // below instead of being worked out here.
        e = run.tool(tools.sgdisk,
                     {QStringLiteral("--clear"), QStringLiteral("--new=1:0:0"),
                      QStringLiteral("--typecode=1:") + QLatin1String(kBasicDataTypeGuid),
                      QStringLiteral("--change-name=1:Basic data partition"), dev});
    }
    QString table;
    if (e.isEmpty()) {
        e = run.tool(tools.sgdisk, {QStringLiteral("-p"), dev}, &table);
    }
    if (!e.isEmpty()) {
        return failed(e, run.transcript);
    }
    Layout layout;
    if (!parse_layout(table, &layout)) {
        return failed(
            QStringLiteral("TOOL_ERROR: sgdisk\nThe new partition is not in the table:\n") + table,
            run.transcript);
    }
    if (full) {
        // Unlike the secure pass this one covers only the new partition and is read back. It needs
        // the layout just parsed, and it must come before mkfs, whose work it would otherwise
        // erase.
        e = run.zeros(dev, layout.offset(), layout.length(), true);
        if (!e.isEmpty()) {
            return failed(e, run.transcript);
        }
    }

    const QString part = new_partition_device(dev, facts.kname, layout);
    if (!part.isEmpty()) {
        e = run.tool(tools.mkfs_exfat, {QStringLiteral("-L"), QStringLiteral("ZELM"), part});
        if (!e.isEmpty()) {
            return failed(e, run.transcript);
        }
    } else {
        // The kernel shows no device for the new partition: the file system is made in a
        // sparse image of the partition's size and what mkfs wrote goes to its place.
        QTemporaryDir scratch;
        if (!scratch.isValid()) {
            return failed(QStringLiteral("TOOL_ERROR: mkfs.exfat\nNo temporary folder: ") +
                              scratch.errorString(),
                          run.transcript);
        }
        const QString image = scratch.filePath(QStringLiteral("volume.img"));
        QFile f(image);
        // Growing an empty file leaves a hole, so on file systems with sparse files an image as
        // large as the partition takes up only the space of what mkfs writes.
        if (!f.open(QIODevice::WriteOnly) || !f.resize(layout.length())) {
            return failed(QStringLiteral("TOOL_ERROR: mkfs.exfat\n") + f.errorString(),
                          run.transcript);
        }
        f.close();
        run.transcript +=
            QStringLiteral("no partition device for %1; volume made in an image\n").arg(dev);
        e = run.tool(tools.mkfs_exfat, {QStringLiteral("-L"), QStringLiteral("ZELM"), image});
        if (e.isEmpty()) {
            // The image starts at byte 0 and the partition at layout.offset(), so byte n of the
            // image lands at offset + n on the disk.
            const QString copy_error = copy_extents(image, dev, layout.offset());
            if (!copy_error.isEmpty()) {
                e = QStringLiteral("TOOL_ERROR: volume copy\n") + copy_error;
            }
        }
        if (!e.isEmpty()) {
            return failed(e, run.transcript);
        }
    }

    // As DiskPart's "assign": the new volume is mounted where the system can; a volume that
    // cannot be mounted here is still formatted.
    if (!part.isEmpty() && !tools.mount.isEmpty()) {
        // The partition name keeps the folders of different disks apart: sdb1 is mounted at
        // /media/zelm-sdb1.
        const QString point = QStringLiteral("/media/zelm-") + QFileInfo(part).fileName();
        if (QDir().mkpath(point)) {
            const QString m =
                run.tool(tools.mount, {QStringLiteral("-t"), QStringLiteral("exfat"), part, point});
            if (m.isEmpty()) {
                run.transcript += QStringLiteral("mounted at %1\n").arg(point);
            } else {
                // rmdir removes only an empty folder, so a folder that was already there with
                // files in it stays. The mount's exit code is not passed on as a failure.
                QDir().rmdir(point);
                run.transcript += QStringLiteral("not mounted\n");
            }
        }
    } else {
        run.transcript += QStringLiteral("not mounted: the kernel shows no partition device\n");
    }
    return PsResult{0, run.transcript, QString()};
#endif
}

}  // namespace platform
