#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Reading what `lsblk --json --bytes --output ...` prints, kept apart from running lsblk so
// that recorded output of real machines can be fed to it.

namespace platform {

// The lsblk columns the Linux backend asks for. MOUNTPOINTS needs util-linux 2.37; older
// versions get the same list with MOUNTPOINT.
QStringList lsblk_columns();
QStringList lsblk_columns_without_mountpoints();

// One block device of lsblk's tree. Missing or null values read as empty, false or none.
struct LsblkDevice {
    QString name;
    QString kname;
    QString pkname;
    QString path;
    QString maj_min;
    QString type;  // disk, part, rom, loop, crypt, lvm, ...
    QString tran;
    bool removable = false;
    bool read_only = false;
    bool hotplug = false;
    qint64 size = 0;
    QString fstype;
    QString fsver;
    QString label;
    QStringList mountpoints;  // in lsblk's order; nulls dropped; "[SWAP]" kept
    QString model;            // trimmed
    QString vendor;           // trimmed
    // The model name as Windows gives it (FriendlyName), vendor then model: "SanDisk
    // Cruzer Blade". What the program shows and matches a disk by, on both systems.
    QString friendly_name;
    std::optional<qint64> fsavail;
    std::optional<qint64> fssize;

    int parent = -1;  // index in the list; -1 for a top-level device
    int disk = -1;    // index of the top-level device this one hangs under (itself at top)

    // The first mount point that is a folder (not "[SWAP]"), or empty.
    QString first_mount_point() const;
    bool is_swap() const { return mountpoints.contains(QStringLiteral("[SWAP]")); }
};

struct LsblkParse {
    QList<LsblkDevice> devices;  // depth first: each device before its children
    QString error;               // set when the text is not lsblk's JSON
    bool ok() const { return error.isEmpty(); }
};

// Vendor and model joined by a space; a model that already starts with its vendor is not
// doubled, the vendor "ATA" is left out, and either may be empty.
QString joined_model_name(const QString& vendor, const QString& model);

// Accepts both lsblk's tree ("children") and its flat list (--list, parents by PKNAME), and
// the older JSON in which numbers and flags are strings ("1", "0").
LsblkParse parse_lsblk_json(const QByteArray& json);

}  // namespace platform
