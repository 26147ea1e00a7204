// The Linux backend's disk safety and repair requests. Every change is made only to a safe
// USB disk (platform/linux_disk_safety.h), checked once more from a fresh lsblk reading
// right before the change.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/c_locale_process.h"
#include "platform/error.h"
#include "platform/linux_backend.h"
#include "platform/linux_disk_diagnosis.h"
#include "platform/linux_disk_safety.h"
#include "platform/linux_naming.h"

namespace platform {

namespace {

constexpr int kToolSeconds = 30;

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
        if (reason.isEmpty()) {
            reason = QStringLiteral("lsblk ended with exit code %1.").arg(run.exit_code);
        }
        view.failure = platform::PsResult{run.exit_code, QString(), reason};
        return view;
    }
    const QByteArray json = run.out.toUtf8();
    LsblkParse parse = parse_lsblk_json(json);
    if (!parse.ok()) {
        view.failure = platform::PsResult{1, QString(), parse.error};
        return view;
    }
    view.devices = std::move(parse.devices);
    view.extra = parse_lsblk_repair_columns(json);
    view.ok = true;
    return view;
}

platform::PsResult answer(const QString& out) {
    return platform::PsResult{0, out, QString()};
}

platform::PsResult refusal(const QString& err) {
    return platform::PsResult{1, QString(), err};
}

QString number_text(const QList<LsblkDevice>& devices, std::optional<int> disk) {
    if (!disk) {
        return QString();
    }
    return QString::number(*disk_number_for_name(devices.at(*disk).kname)) + QLatin1Char('\n');
}

// Disk n as it is now: still a safe USB disk with the same model and size.
bool still_same_safe_disk(const RepairView& view, int disk_number, const QString& model,
                          qint64 size, const LinuxSystemFacts& facts) {
    const std::optional<int> disk = disk_with_number(view.devices, disk_number);
    if (!disk || !is_numbered_usb_disk(view.devices.at(*disk))) {
        return false;
    }
    const LsblkDevice& d = view.devices.at(*disk);
    const LinuxDiskRole role = linux_disk_role(view.devices, *disk, facts);
    return !role.is_boot && !role.is_system && d.friendly_name == model.trimmed() && d.size == size;
}

QString safety_refusal_text(int disk_number) {
    return QStringLiteral("SAFETY: disk %1 is no longer the safe USB disk that was checked.")
        .arg(disk_number);
}

// A device-provided label as one folder name: no slashes or control characters, never
// "." or "..".
QString folder_name(const QString& text) {
    QString name;
    for (const QChar c : text) {
        if (c == QLatin1Char('/') || c.category() == QChar::Other_Control ||
            c.category() == QChar::Other_Format) {
            continue;
        }
        name += c;
    }
    name = name.trimmed();
    if (name == QLatin1String(".") || name == QLatin1String("..")) {
        return QString();
    }
    return name;
}

bool is_mount_point(const QList<MountEntry>& mounts, const QString& folder) {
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
    return info.isDir() && !info.isSymLink() &&
           QDir(path)
               .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
               .isEmpty() &&
           !is_mount_point(mounts, logical);
}

QString mount_user(bool root) {
    const QString sudo_user = folder_name(qEnvironmentVariable("SUDO_USER"));
    if (!sudo_user.isEmpty()) {
        return sudo_user;
    }
    if (root) {
        return QStringLiteral("root");
    }
    return folder_name(qEnvironmentVariable("USER"));
}

}  // namespace

platform::PsResult LinuxBackend::safe_usb_disk_number(int timeout_seconds) {
    const RepairView view = read_view(*this, timeout_seconds);
    if (!view.ok) {
        return view.failure;
    }
    return answer(number_text(view.devices, first_safe_usb_disk(view.devices, facts_)));
}

platform::PsResult LinuxBackend::usb_disk_number_for_model(const QString& friendly_name,
                                                           int timeout_seconds) {
    const RepairView view = read_view(*this, timeout_seconds);
    if (!view.ok) {
        return view.failure;
    }
    return answer(
        number_text(view.devices, first_usb_disk_with_model(view.devices, friendly_name)));
}

platform::PsResult LinuxBackend::disk_identity(int disk_number, int timeout_seconds) {
    const RepairView view = read_view(*this, timeout_seconds);
    if (!view.ok) {
        return view.failure;
    }
    return answer(
        disk_identity_line(view.devices, disk_with_number(view.devices, disk_number), facts_) +
        QLatin1Char('\n'));
}

platform::PsResult LinuxBackend::disk_diagnosis(int timeout_seconds) {
    const RepairView view = read_view(*this, timeout_seconds);
    if (!view.ok) {
        return view.failure;
    }
    return answer(linux_disk_diagnosis_json(view.devices, view.extra, facts_));
}

platform::PsResult LinuxBackend::assign_drive_letter(int timeout_seconds) {
    const RepairView view = read_view(*this, timeout_seconds);
    if (!view.ok) {
        return view.failure;
    }
    const std::optional<int> disk = first_safe_usb_disk(view.devices, facts_);
    if (!disk) {
        return refusal(QStringLiteral("NO_USB_DISK"));
    }
    const LsblkDevice& d = view.devices.at(*disk);
    const int number = *disk_number_for_name(d.kname);
    const QList<LinuxPartitionView> parts =
        linux_partitions(view.devices, view.extra, *disk, facts_);
    if (parts.isEmpty()) {
        return refusal(QStringLiteral("NO_PARTITIONS"));
    }
    const LinuxPartitionView* target = nullptr;
    bool any_unmounted = false;
    for (const LinuxPartitionView& p : parts) {
        if (!p.mount_point.isEmpty() || view.devices.at(p.device).is_swap()) {
            continue;
        }
        any_unmounted = true;
        if (is_windows_data_partition(p.type, p.gpt_type)) {
            target = &p;
            break;
        }
    }
    if (target == nullptr) {
        return refusal(any_unmounted ? QStringLiteral("UNSUPPORTED_NO_LETTER_PARTITION")
                                     : QStringLiteral("NO_MISSING_LETTER"));
    }
    const LsblkDevice& part = view.devices.at(target->device);
    const QString device_path = part.path;

    // Where it goes: udisks2 picks the folder itself; as root, /media/<user>/<label or UUID>.
    const QString udisksctl = find_program(QStringLiteral("udisksctl"));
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
            return refusal(QStringLiteral(
                "Mounting needs the udisks2 service or root rights; neither is available."));
        }
        const QString user = mount_user(root);
        const QList<MountEntry> mounts = facts_.mounts();
        for (const QString& candidate :
             {folder_name(part.label), folder_name(target->uuid), folder_name(part.kname)}) {
            if (candidate.isEmpty()) {
                continue;
            }
            const QString logical = QStringLiteral("/media/%1/%2").arg(user, candidate);
            if (free_folder(facts_.path(logical), mounts, logical)) {
                logical_folder = logical;
                folder = facts_.path(logical);
                break;
            }
        }
        if (folder.isEmpty()) {
            return refusal(QStringLiteral("NO_FREE_LETTER"));
        }
    }

    // The disk may have been swapped since it was chosen: look once more right before acting.
    const RepairView now = read_view(*this, timeout_seconds);
    if (!now.ok) {
        return now.failure;
    }
    if (!still_same_safe_disk(now, number, d.friendly_name, d.size, facts_)) {
        return refusal(safety_refusal_text(number));
    }

    QString mounted_at;
    if (udisks_runs) {
        const platform::PsResult run =
            run_in_c_locale(udisksctl,
                            {QStringLiteral("mount"), QStringLiteral("--no-user-interaction"),
                             QStringLiteral("-b"), device_path},
                            kToolSeconds);
        if (run.exit_code != 0) {
            return platform::PsResult{run.exit_code, QString(), run.err.trimmed()};
        }
        // "Mounted /dev/sdb1 at /media/user/STICK"
        const QString line = run.out.trimmed();
        const int at = line.indexOf(QLatin1String(" at "));
        mounted_at = at >= 0 ? line.mid(at + 4) : line;
        if (mounted_at.endsWith(QLatin1Char('.'))) {
            mounted_at.chop(1);
        }
    } else {
        const QString mount = find_program(QStringLiteral("mount"));
        if (mount.isEmpty()) {
            return refusal(QStringLiteral("mount is not installed (Debian package mount)."));
        }
        const bool created = !QFileInfo::exists(folder);
        if (!QDir().mkpath(folder)) {
            return refusal(QStringLiteral("NO_FREE_LETTER: the folder %1 cannot be made.")
                               .arg(logical_folder));
        }
        QStringList args;
        const QString fs = part.fstype;
        const QString uid = qEnvironmentVariable("SUDO_UID");
        const QString gid = qEnvironmentVariable("SUDO_GID");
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
            return platform::PsResult{run.exit_code, QString(), run.err.trimmed()};
        }
        mounted_at = logical_folder;
    }
    return answer(QStringLiteral("Assigned %1 to Disk %2 Partition %3\n")
                      .arg(mounted_at, QString::number(number), QString::number(target->number)));
}

platform::PsResult LinuxBackend::set_disk_online(int disk_number, const QString& model, qint64 size,
                                                 int timeout_seconds) {
    const RepairView view = read_view(*this, timeout_seconds);
    if (!view.ok) {
        return view.failure;
    }
    if (!still_same_safe_disk(view, disk_number, model, size, facts_)) {
        return refusal(safety_refusal_text(disk_number));
    }
    const QString name = disk_name_for_number(disk_number);
    const QString state_path = facts_.path(QStringLiteral("/sys/block/%1/device/state").arg(name));
    if (scsi_device_state(facts_, name).isEmpty()) {
        return refusal(QStringLiteral("لا يملك القرص /dev/%1 حالة جهاز يمكن إرجاعها إلى Online.\n"
                                      "The disk /dev/%1 has no SCSI device state to set back to "
                                      "running.")
                           .arg(name));
    }
    QFile state(state_path);
    if (!state.open(QIODevice::WriteOnly) || state.write("running\n") < 0 || !state.flush()) {
        return refusal(QStringLiteral("The SCSI device state of /dev/%1 cannot be set: %2")
                           .arg(name, state.errorString()));
    }
    state.close();
    const QString now = scsi_device_state(facts_, name);
    if (now != QLatin1String("running")) {
        return refusal(
            QStringLiteral("The SCSI device state of /dev/%1 is still %2.").arg(name, now));
    }
    return answer(QString());
}

platform::PsResult LinuxBackend::clear_disk_read_only(int disk_number, const QString& model,
                                                      qint64 size, int timeout_seconds) {
    const RepairView view = read_view(*this, timeout_seconds);
    if (!view.ok) {
        return view.failure;
    }
    if (!still_same_safe_disk(view, disk_number, model, size, facts_)) {
        return refusal(safety_refusal_text(disk_number));
    }
    const QString blockdev = find_program(QStringLiteral("blockdev"));
    if (blockdev.isEmpty()) {
        return refusal(QStringLiteral("blockdev is not installed (Debian package util-linux)."));
    }
    const int disk = *disk_with_number(view.devices, disk_number);
    const QString name = view.devices.at(disk).kname;
    QStringList paths{view.devices.at(disk).path};
    for (const LsblkDevice& d : view.devices) {
        if (d.parent == disk && d.type == QLatin1String("part")) {
            paths << d.path;
        }
    }
    for (const QString& path : paths) {
        const platform::PsResult run =
            run_in_c_locale(blockdev, {QStringLiteral("--setrw"), path}, kToolSeconds);
        if (run.exit_code != 0) {
            return platform::PsResult{run.exit_code, QString(), run.err.trimmed()};
        }
    }
    if (kernel_read_only(facts_, name).value_or(false)) {
        return refusal(
            QStringLiteral("ما زال القرص /dev/%1 للقراءة فقط: مفتاح القفل في الفلاش أو وحدة التحكم "
                           "تمنع الكتابة، ولا يمكن إزالة ذلك من البرنامج.\n"
                           "The kernel still reports /dev/%1 read-only after blockdev --setrw: "
                           "a write-protect (lock) switch or a controller in write-protect mode.")
                .arg(name));
    }
    return answer(QString());
}

}  // namespace platform
