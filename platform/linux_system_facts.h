#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// What the kernel tells about mounts, swaps and partitions, read from /proc and /sys under a
// root folder that tests point at a small fake tree.

namespace platform {

struct MountEntry {
    QString maj_min;      // "8:1"; "0:NN" for file systems without a block device (btrfs)
    QString mount_point;  // octal escapes (\040) decoded
    QString fs_type;
    QString source;  // "/dev/sda1", "/dev/mapper/vg-root", "tmpfs", ...
};

struct SwapEntry {
    QString file;  // "/dev/sda3", "/swapfile"
    QString type;  // "partition", "file"
};

// /proc/self/mountinfo lines; malformed lines are skipped.
QList<MountEntry> parse_mountinfo(const QByteArray& text);

// /proc/swaps, header line skipped.
QList<SwapEntry> parse_swaps(const QByteArray& text);

class LinuxSystemFacts {
  public:
    // root: the folder that stands for "/" (empty for the real machine).
    explicit LinuxSystemFacts(QString root = QString());

    // The path of an absolute system path under the root.
    QString path(const QString& absolute) const;

    QList<MountEntry> mounts() const;
    QList<SwapEntry> swaps() const;

    // /sys/class/block/<kname>/start, in 512-byte sectors; none when missing or unreadable.
    std::optional<qint64> partition_start_sectors(const QString& kname) const;

    // The mount whose folder holds file (the longest mount point that is a prefix).
    static std::optional<MountEntry> mount_holding(const QList<MountEntry>& mounts,
                                                   const QString& file);

  private:
    QString root_;
};

}  // namespace platform
