/*
 * Looks up the partition behind the selected drive and returns it only when its disk passes the
 * raw-read test. A missing selection, an empty drive letter, a failed lookup or a refused disk
 * ends in an Error with text for the user. The lookup goes to the backend, but the bus, boot and
 * system flags are checked here. Failed lookups and refusals share one path to their text, which
 * is worded by the backend's name.
 */
#include "engine/partition_info.h"

#include "engine/error.h"
#include "platform/backend.h"

namespace engine {
namespace {

using platform::PartitionLookupError;

QString unreadable_text() {
    return QStringLiteral("تعذر قراءة معلومات القسم.");
}

// What the partition script said, as it said it.
QString windows_text(const platform::PartitionLookupFailure& f) {
    // ToolFailed alone shows the tool's output. Unreadable leaves the switch, so the detail is
    // used instead.
    switch (f.kind) {
        case PartitionLookupError::NotUsb:
        case PartitionLookupError::BootOrSystemDisk:
            return raw_read_refused_text();
        case PartitionLookupError::ToolFailed:
            return f.output.isEmpty() ? unreadable_text() : f.output;
        case PartitionLookupError::NotFound:
        case PartitionLookupError::NoDiskNumber:
            return unreadable_text();
        case PartitionLookupError::Unreadable:
            break;
    }
    // The parser's reason, when there is one.
    return f.detail.isEmpty() ? unreadable_text() : f.detail;
}

// The detail means something else for each kind: the mount place for NotFound, the disk for
// NoDiskNumber, the tool's name for ToolFailed and the reason for Unreadable.
QString linux_text(const platform::PartitionLookupFailure& f) {
    switch (f.kind) {
        case PartitionLookupError::NotUsb:
        case PartitionLookupError::BootOrSystemDisk:
            return raw_read_refused_text();
        case PartitionLookupError::NotFound:
            return QStringLiteral("لا يوجد قسم مركب في %1.\nNo partition is mounted at %1.")
                .arg(f.detail);
        case PartitionLookupError::NoDiskNumber:
            return QStringLiteral(
                       "القرص %1 ليس له رقم (تُرقّم أقراص SCSI فقط: sda, sdb, ...).\n"
                       "The disk %1 has no disk number (only SCSI disks sda, sdb, ... are "
                       "numbered).")
                .arg(f.detail);
        case PartitionLookupError::ToolFailed: {
            const QString tool = f.detail.isEmpty() ? QStringLiteral("lsblk") : f.detail;
            // With no detail and exit code 32, the second line reads "lsblk ended with exit code
            // 32."
            QString text = unreadable_text() + QLatin1Char('\n') +
                           QStringLiteral("%1 ended with exit code %2.").arg(tool).arg(f.exit_code);
            if (!f.output.isEmpty()) {
                text += QLatin1Char('\n') + f.output;
            }
            return text;
        }
        case PartitionLookupError::Unreadable:
            break;
    }
    // Unlike windows_text, this keeps the general line first and puts the detail below it.
    return f.detail.isEmpty() ? unreadable_text()
                              : unreadable_text() + QLatin1Char('\n') + f.detail;
}

}  // namespace

QString raw_read_refused_text() {
    return QStringLiteral("تم إيقاف القراءة الخام: القرص لم يجتز حماية USB/System.");
}

QString partition_lookup_failure_text(const platform::PartitionLookupFailure& failure,
                                      const QString& backend_name) {
    return backend_name == QLatin1String("linux") ? linux_text(failure) : windows_text(failure);
}

platform::PartitionInfo partition_raw_info(platform::Backend& backend,
                                           const std::optional<DriveRecord>& current) {
    if (!current) {
        throw Error(QStringLiteral("اختر USB أولًا."));
    }
    QString letter = current->drive();
    // "E:" becomes "E", while ":" alone becomes empty and is refused before the backend is asked.
    while (letter.endsWith(QLatin1Char(':'))) {
        letter.chop(1);
    }
    if (letter.isEmpty()) {
        throw Error(QStringLiteral("لا يوجد حرف قرص."));
    }

    const platform::PartitionLookupResult result =
        backend.partition_lookup(letter, kPartitionLookupTimeoutSeconds);
    if (!result.partition) {
        throw Error(partition_lookup_failure_text(result.failure, backend.name()));
    }
    const platform::PartitionInfo& info = *result.partition;
    // A successful lookup is not enough to pass. The bus is tested first, so a boot disk that is
    // not on USB is reported as NotUsb; both kinds give the same refusal text.
    if (info.bus_type != platform::BusType::Usb || info.is_boot || info.is_system) {
        const PartitionLookupError why = info.bus_type != platform::BusType::Usb
                                             ? PartitionLookupError::NotUsb
                                             : PartitionLookupError::BootOrSystemDisk;
        throw Error(partition_lookup_failure_text(
            platform::PartitionLookupResult::failed(why, info.model).failure, backend.name()));
    }
    return info;
}

}  // namespace engine
