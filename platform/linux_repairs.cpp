// The Linux backend's disk safety and repair requests. Every change is made only to a safe
// USB disk (platform/linux_disk_safety.h), checked once more from a fresh lsblk reading
// right before the change.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/c_locale_process.h"
#include "platform/data_partition_type.h"
#include "platform/error.h"
#include "platform/linux_backend.h"
#include "platform/linux_disk_diagnosis.h"
#include "platform/linux_disk_safety.h"
#include "platform/linux_naming.h"

namespace platform {

namespace {

// Passed to each udisksctl mount, mount and blockdev run. The caller's timeout_seconds goes only
// to the lsblk readings, so one request can take longer than that value: clearing a disk with
// three partitions makes four blockdev runs, each with its own 30 seconds.
constexpr int kToolSeconds = 30;

// One lsblk reading. Either ok is true and devices and extra come from the same JSON, or ok is
// false and failure holds the reason. Disk and partition indexes are positions in this view's
// devices, so they must not be used with another view, where the order may differ.
struct RepairView {
    QList<LsblkDevice> devices;
    QHash<QString, LsblkRepairColumns> extra;
    platform::PsResult failure;
    bool ok = false;
};

RepairView read_view(const LinuxBackend& backend, int timeout_seconds) {
    RepairView view;
    const platform::PsResult run = backend.run_lsblk(
        repair_lsblk_columns(), repair_lsblk_columns_without_mountpoints(), timeout_seconds);
    if (run.exit_code != 0) {
        QString reason = run.err.trimmed();
        // checked_view throws this text as the whole message, so a silent lsblk failure still
        // needs some words.
        if (reason.isEmpty()) {
            reason = QStringLiteral("lsblk ended with exit code %1.").arg(run.exit_code);
        }
        view.failure = platform::PsResult{run.exit_code, QString(), reason};
        return view;
    }
    const QByteArray json = run.out.toUtf8();
    LsblkParse parse = parse_lsblk_json(json);
    if (!parse.ok()) {
        // lsblk itself ended with 0 here. The 1 keeps unreadable output from looking like a
        // successful run.
        view.failure = platform::PsResult{1, QString(), parse.error};
        return view;
    }
    view.devices = std::move(parse.devices);
    view.extra = parse_lsblk_repair_columns(json);
    view.ok = true;
    return view;
}

// What a tool's failed run means for the person: its phrases, else the tool's failure.
DiskOutcome tool_failure(const platform::PsResult& run) {
    // The error stream wins; standard output is used only when the error stream is blank, for
    // tools that print their complaint there.
    const QString text = run.err.trimmed().isEmpty() ? run.out.trimmed() : run.err.trimmed();
    const DiskError kind = error_kind_of_text(text);
    // Text that matches no known phrase becomes ToolFailed, so a failed run does not come back
    // with the kind None.
    DiskOutcome failed = DiskOutcome::failure(
        kind == DiskError::None ? DiskError::ToolFailed : kind, text, run.exit_code);
    failed.output = text;
    return failed;
}

DiskOutcome refused(DiskError kind, const QString& technical) {
    return DiskOutcome::failure(kind, technical);
}

// The disk of the identity as it is now, when it is still that disk and still a safe USB
// disk; none otherwise.
std::optional<int> still_same_safe_disk(const RepairView& view, const DiskIdentity& identity,
                                        const LinuxSystemFacts& facts) {
    // The number alone does not prove it is the same disk: after a swap of sticks another one can
    // carry it. It only finds the candidate, whose record is then built from this view and
    // compared with the identity.
    const std::optional<int> disk = disk_with_number(view.devices, identity.number);
    if (!disk || !is_numbered_usb_disk(view.devices.at(*disk))) {
        return std::nullopt;
    }
    const DiskRecord now = linux_disk_record(view.devices, view.extra, *disk, facts);
    // Both tests are needed: the same disk may have stopped being a safe one, for example by
    // coming into use by the system, and another safe USB disk may have taken its place.
    if (!now.is_safe_usb() || !same_disk(now.identity(), identity)) {
        return std::nullopt;
    }
    return disk;
}

QString safety_refusal_text(const DiskIdentity& identity) {
    // Quotes the disk that was asked for, not the one found now. The three values go into one arg
    // call, so a serial that happens to contain "%3" is not filled in by a later replacement.
    return QStringLiteral(
               "SAFETY: disk %1 (serial '%2', %3 bytes) is no longer the safe USB disk "
               "that was checked.")
        .arg(QString::number(identity.number), identity.serial, QString::number(identity.size));
}

// A device-provided label as one folder name: no slashes or control characters, never
// "." or "..".
QString folder_name(const QString& text) {
    QString name;
    // Unwanted characters are dropped, not replaced: "A/B" becomes "AB".
    for (const QChar c : text) {
        if (c == QLatin1Char('/') || c.category() == QChar::Other_Control ||
            c.category() == QChar::Other_Format) {
            continue;
        }
        name += c;
    }
    name = name.trimmed();
    // Tested after dropping and trimming, because those steps can produce such a name: "./." turns
    // into "..". The empty result tells the caller to go on to its next choice.
    if (name == QLatin1String(".") || name == QLatin1String("..")) {
        return QString();
    }
    return name;
}

bool is_mount_point(const QList<MountEntry>& mounts, const QString& folder) {
    // Both sides are cleaned, so "/media/user/STICK/" and "/media/user/STICK" match. The mount
    // table holds system paths, so folder has to be the path without the facts root in front.
    const QString clean = QDir::cleanPath(folder);
    for (const MountEntry& m : mounts) {
        if (QDir::cleanPath(m.mount_point) == clean) {
            return true;
        }
    }
    return false;
}

// A folder that can take the mount: missing, or an empty folder nothing is mounted on.
bool free_folder(const QString& path, const QList<MountEntry>& mounts, const QString& logical) {
    const QFileInfo info(path);
    if (!info.exists()) {
        return true;
    }
    // path is looked up on disk, logical in the mount table. Hidden and system entries are listed
    // too, so a folder holding just a dot file counts as taken; a mount over it would hide that
    // file.
    return info.isDir() && !info.isSymLink() &&
           QDir(path)
               .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
               .isEmpty() &&
           !is_mount_point(mounts, logical);
}

QString mount_user(bool root) {
    // Under sudo the folder goes below the name of the person who called it, not below root. The
    // environment value passes through folder_name to stay a single path level.
    const QString sudo_user = folder_name(qEnvironmentVariable("SUDO_USER"));
    if (!sudo_user.isEmpty()) {
        return sudo_user;
    }
    if (root) {
        return QStringLiteral("root");
    }
    return folder_name(qEnvironmentVariable("USER"));
}

// The view, or platform::Error with lsblk's reason.
RepairView checked_view(const LinuxBackend& backend, int timeout_seconds) {
    RepairView view = read_view(backend, timeout_seconds);
    if (!view.ok) {
        throw platform::Error(view.failure.err);
    }
    return view;
}

}  // namespace

DiskList LinuxBackend::usb_disks(int timeout_seconds) {
    const RepairView view = checked_view(*this, timeout_seconds);
    return linux_usb_disks(view.devices, view.extra, facts_);
}

std::optional<DiskRecord> LinuxBackend::disk(int disk_number, int timeout_seconds) {
    // With disks declared in the settings, declared_disk gives the answer and the lsblk reading
    // below is skipped.
    if (!settings_.usb_disks.isEmpty()) {
        return declared_disk(disk_number, timeout_seconds);
    }
    const RepairView view = checked_view(*this, timeout_seconds);
    const std::optional<int> disk = disk_with_number(view.devices, disk_number);
    // A disk that is absent gives none, while a failed lsblk reading throws in checked_view, so a
    // caller can tell the two apart.
    if (!disk) {
        return std::nullopt;
    }
    return linux_disk_record(view.devices, view.extra, *disk, facts_);
}

// Mounts one partition per call. The partition and the way to mount it are chosen from a first
// reading, a second reading confirms the disk, and only then is a folder made or a mount tool run.
// Refusals and tool failures come back as a DiskOutcome; a failed lsblk reading throws
// platform::Error.
DiskOutcome LinuxBackend::assign_drive_letter(const DiskIdentity& identity, int timeout_seconds) {
    const RepairView view = checked_view(*this, timeout_seconds);
    const std::optional<int> disk = still_same_safe_disk(view, identity, facts_);
    if (!disk) {
        return refused(DiskError::Safety, safety_refusal_text(identity));
    }
    const int number = identity.number;
    const QList<LinuxPartitionView> parts =
        linux_partitions(view.devices, view.extra, *disk, facts_);
    if (parts.isEmpty()) {
        return refused(DiskError::NoPartitions, QStringLiteral("NO_PARTITIONS"));
    }
    const LinuxPartitionView* target = nullptr;
    bool any_unmounted = false;
    for (const LinuxPartitionView& p : parts) {
        // Swap is passed over before any_unmounted is set, so a disk with mounted partitions and
        // one swap area reports NoMissingLetter, not Unsupported.
        if (!p.mount_point.isEmpty() || view.devices.at(p.device).is_swap()) {
            continue;
        }
        any_unmounted = true;
        if (is_data_partition_type(p.type, p.gpt_type)) {
            // The first fitting partition in list order wins. The pointer stays valid to the end
            // of the method because parts is const and outlives it.
            target = &p;
            break;
        }
    }
    if (target == nullptr) {
        return any_unmounted
                   ? refused(DiskError::Unsupported,
                             QStringLiteral("UNSUPPORTED_NO_LETTER_PARTITION"))
                   : refused(DiskError::NoMissingLetter, QStringLiteral("NO_MISSING_LETTER"));
    }
    const LsblkDevice& part = view.devices.at(target->device);
    const QString device_path = part.path;

    // Where it goes: udisks2 picks the folder itself; as root, /media/<user>/<label or UUID>.
    const QString udisksctl = find_program(QStringLiteral("udisksctl"));
    // Finding the program is not enough, since udisksctl works through a daemon. Its status
    // command has to end with 0 before the mount is left to it.
    bool udisks_runs = false;
    if (!udisksctl.isEmpty()) {
        try {
            udisks_runs = run_in_c_locale(udisksctl, {QStringLiteral("status")}, 10).exit_code == 0;
        } catch (const platform::Error&) {
            udisks_runs = false;  // no bus or no daemon answering: mount ourselves
        }
    }
    const bool root = is_admin();
    QString logical_folder;
    QString folder;
    if (!udisks_runs) {
        if (!root) {
            return refused(DiskError::Permission,
                           QStringLiteral("Mounting needs the udisks2 service or root rights; "
                                          "neither is available."));
        }
        const QString user = mount_user(root);
        const QList<MountEntry> mounts = facts_.mounts();
        // The first usable name wins: label, then UUID, then kernel name. If /media/user/STICK
        // already has content, the UUID is tried next, then a name such as sdb1. An empty name, or
        // one that folder_name rejects, is skipped.
        for (const QString& candidate :
             {folder_name(part.label), folder_name(target->uuid), folder_name(part.kname)}) {
            if (candidate.isEmpty()) {
                continue;
            }
            // logical is the path as the system and the person see it; folder has the facts root
            // in front and is the one used for file operations. With an empty root they are equal.
            const QString logical = QStringLiteral("/media/%1/%2").arg(user, candidate);
            if (free_folder(facts_.path(logical), mounts, logical)) {
                logical_folder = logical;
                folder = facts_.path(logical);
                break;
            }
        }
        if (folder.isEmpty()) {
            return refused(DiskError::NoFreeLetter, QStringLiteral("NO_FREE_LETTER"));
        }
    }

    // The disk may have been swapped since it was chosen: look once more right before acting.
    const RepairView now = checked_view(*this, timeout_seconds);
    if (!still_same_safe_disk(now, identity, facts_)) {
        return refused(DiskError::Safety, safety_refusal_text(identity));
    }

    QString mounted_at;
    if (udisks_runs) {
        // Without user interaction udisksctl cannot stop at a password question; a mount that
        // needs one fails and goes to tool_failure.
        const platform::PsResult run =
            run_in_c_locale(udisksctl,
                            {QStringLiteral("mount"), QStringLiteral("--no-user-interaction"),
                             QStringLiteral("-b"), device_path},
                            kToolSeconds);
        if (run.exit_code != 0) {
            return tool_failure(run);
        }
        // "Mounted /dev/sdb1 at /media/user/STICK"
        const QString line = run.out.trimmed();
        // The first " at " follows the device path, so a label containing the same word survives:
        // "Mounted /dev/sdb1 at /media/user/LOOK at ME" gives "/media/user/LOOK at ME". The 4 is
        // the length of the separator. Without it the whole line is kept.
        const int at = line.indexOf(QLatin1String(" at "));
        mounted_at = at >= 0 ? line.mid(at + 4) : line;
        if (mounted_at.endsWith(QLatin1Char('.'))) {
            mounted_at.chop(1);
        }
    } else {
        const QString mount = find_program(QStringLiteral("mount"));
        if (mount.isEmpty()) {
            return refused(DiskError::ToolFailed,
                           QStringLiteral("mount is not installed (Debian package mount)."));
        }
        // Has to be read before mkpath, which would make it false every time. It limits the
        // cleanup after a failed mount to a folder made here; parent folders that mkpath added
        // stay.
        const bool created = !QFileInfo::exists(folder);
        if (!QDir().mkpath(folder)) {
            return refused(DiskError::NoFreeLetter,
                           QStringLiteral("NO_FREE_LETTER: the folder %1 cannot be made.")
                               .arg(logical_folder));
        }
        QStringList args;
        const QString fs = part.fstype;
        const QString uid = qEnvironmentVariable("SUDO_UID");
        const QString gid = qEnvironmentVariable("SUDO_GID");
        // The owner of files on these file systems can be set by mount options, while ext4, for
        // one, keeps owners on the disk and rejects uid=. toUInt gives 0 for text that is no
        // number, so such values add no option. SUDO_UID and SUDO_GID of 1000 give
        // "uid=1000,gid=1000".
        if ((fs == QLatin1String("vfat") || fs == QLatin1String("exfat") ||
             fs == QLatin1String("ntfs")) &&
            !uid.isEmpty() && !gid.isEmpty() && uid.toUInt() > 0 && gid.toUInt() > 0) {
            // The person who asked gets the files, not root.
            args << QStringLiteral("-o")
                 << QStringLiteral("uid=%1,gid=%2").arg(uid.toUInt()).arg(gid.toUInt());
        }
        args << device_path << folder;
        const platform::PsResult run = run_in_c_locale(mount, args, kToolSeconds);
        if (run.exit_code != 0) {
            if (created) {
                QDir().rmdir(folder);
            }
            return tool_failure(run);
        }
        mounted_at = logical_folder;
    }
    return DiskOutcome::success(
        QStringLiteral("Assigned %1 to Disk %2 Partition %3")
            .arg(mounted_at, QString::number(number), QString::number(target->number)));
}

// Writes "running" to the disk's sysfs state file and reads the state back; success is reported
// only when the kernel then shows that state.
DiskOutcome LinuxBackend::set_disk_online(const DiskIdentity& identity, int timeout_seconds) {
    const RepairView view = checked_view(*this, timeout_seconds);
    const std::optional<int> disk = still_same_safe_disk(view, identity, facts_);
    if (!disk) {
        return refused(DiskError::Safety, safety_refusal_text(identity));
    }
    const QString name = view.devices.at(*disk).kname;
    const QString state_path = facts_.path(QStringLiteral("/sys/block/%1/device/state").arg(name));
    // Checked before opening, because opening a missing file for writing would try to create it.
    if (scsi_device_state(facts_, name).isEmpty()) {
        return refused(DiskError::ToolFailed,
                       QStringLiteral("لا يملك القرص /dev/%1 حالة جهاز يمكن إرجاعها إلى Online.\n"
                                      "The disk /dev/%1 has no SCSI device state to set back to "
                                      "running.")
                           .arg(name));
    }
    QFile state(state_path);
    // QFile buffers the write, so a value the kernel refuses may show up as an error only at
    // flush.
    if (!state.open(QIODevice::WriteOnly) || state.write("running\n") < 0 || !state.flush()) {
        const QString reason = QStringLiteral("The SCSI device state of /dev/%1 cannot be set: %2")
                                   .arg(name, state.errorString());
        const DiskError kind = error_kind_of_text(reason);
        return refused(kind == DiskError::None ? DiskError::ToolFailed : kind, reason);
    }
    state.close();
    const QString now = scsi_device_state(facts_, name);
    if (now != QLatin1String("running")) {
        return refused(
            DiskError::ToolFailed,
            QStringLiteral("The SCSI device state of /dev/%1 is still %2.").arg(name, now));
    }
    return DiskOutcome::success();
}

// Clears the kernel's read-only flag with blockdev, then asks the kernel whether the disk really
// became writable.
DiskOutcome LinuxBackend::clear_disk_read_only(const DiskIdentity& identity, int timeout_seconds) {
    const RepairView view = checked_view(*this, timeout_seconds);
    const std::optional<int> disk = still_same_safe_disk(view, identity, facts_);
    if (!disk) {
        return refused(DiskError::Safety, safety_refusal_text(identity));
    }
    const QString blockdev = find_program(QStringLiteral("blockdev"));
    if (blockdev.isEmpty()) {
        return refused(DiskError::ToolFailed,
                       QStringLiteral("blockdev is not installed (Debian package util-linux)."));
    }
    const QString name = view.devices.at(*disk).kname;
    // The flag is set per block device, so the disk comes first and its partitions follow. Only
    // direct children of type part are added; a mapping on top of a partition is left alone.
    QStringList paths{view.devices.at(*disk).path};
    for (const LsblkDevice& d : view.devices) {
        if (d.parent == *disk && d.type == QLatin1String("part")) {
            paths << d.path;
        }
    }
    for (const QString& path : paths) {
        const platform::PsResult run =
            run_in_c_locale(blockdev, {QStringLiteral("--setrw"), path}, kToolSeconds);
        // The first failure ends the request, and devices already handled keep their new setting:
        // if /dev/sdb1 fails, /dev/sdb has been changed.
        if (run.exit_code != 0) {
            return tool_failure(run);
        }
    }
    // blockdev can end with 0 while the device stays locked, hence this second look. It asks about
    // the disk, not its partitions, and an unknown answer does not count as read-only.
    if (kernel_read_only(facts_, name).value_or(false)) {
        return refused(
            DiskError::ToolFailed,
            QStringLiteral("ما زال القرص /dev/%1 للقراءة فقط: مفتاح القفل في الفلاش أو وحدة التحكم "
                           "تمنع الكتابة، ولا يمكن إزالة ذلك من البرنامج.\n"
                           "The kernel still reports /dev/%1 read-only after blockdev --setrw: "
                           "a write-protect (lock) switch or a controller in write-protect mode.")
                .arg(name));
    }
    return DiskOutcome::success();
}

}  // namespace platform
