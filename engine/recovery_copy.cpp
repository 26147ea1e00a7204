#include "engine/recovery_copy.h"

#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "engine/cancel_flag.h"
#include "engine/deleted_file_restore.h"
#include "engine/error.h"
#include "engine/exfat_recovery.h"
#include "engine/file_copy.h"
#include "engine/image_recovery.h"
#include "engine/restore_estimate.h"
#include "fat32/fat_meta.h"
#include "fat32/image_source.h"
#include "fat32/raw_disk_reader.h"
#include "platform/backend.h"

namespace engine {
namespace {

enum Column { kName = 1, kPath = 4, kSource = 5 };

QString cell(const QStringList& row, int column) {
    return column < row.size() ? row[column] : QString();
}

// The disk number of a deleted entry, read before the disk is opened.
int disk_of(const fat32::FatMeta& meta) {
    const auto it = meta.values.find("disk");
    if (it == meta.values.end()) {
        throw Error(QStringLiteral("مفتاح ناقص في بيانات FAT32: disk"));
    }
    if (it->second < 0 || it->second > std::numeric_limits<int>::max()) {
        throw Error(QStringLiteral("قيمة غير صالحة في بيانات FAT32: disk=") +
                    QString::number(it->second));
    }
    return static_cast<int>(it->second);
}

// A deleted exFAT file: its own clusters when the volume still knows them, else the
// contiguous assumption, which then needs a check.
void restore_exfat_row(platform::Backend& backend, const QString& name,
                       const fat32::ExfatRowMeta& meta, const QString& source,
                       const QString& folder, bool skip_overwritten, FreeNames& names,
                       RecoveryCopyResult& result) {
    const std::optional<std::string> image = fat32::image_of_source(source.toStdString());
    if (!image && (meta.disk < 0 || meta.disk > std::numeric_limits<int>::max())) {
        throw Error(QStringLiteral("قيمة غير صالحة في بيانات exFAT: disk=") +
                    QString::number(meta.disk));
    }
    const std::unique_ptr<fat32::RawDiskReader> disk =
        image ? open_recovery_image(QString::fromStdString(*image))
              : backend.open_physical_disk(static_cast<int>(meta.disk));
    const fat32::RecoveryEstimate now = estimate_before_exfat_restore(*disk, meta);
    if (now == fat32::RecoveryEstimate::overwritten && skip_overwritten) {
        result.errors << name + QStringLiteral(": ") + skipped_overwritten_text();
        return;
    }
    const ExfatRestored restored = restore_exfat_entry(*disk, meta, name, folder, &names);
    ++result.restored;
    const QString doubt = restore_check_text(now);
    const bool assumed = !restored.exact && meta.size > 0;
    if (!restored.file.complete || restored.file.unreadable_bytes > 0 || !doubt.isEmpty() ||
        assumed) {
        ++result.needs_checking;
    }
    if (!doubt.isEmpty()) {
        result.errors << name + QStringLiteral(": ") + doubt;
    } else if (assumed) {
        result.errors << name + QStringLiteral(": ") + exfat_assumed_text();
    }
    if (restored.file.unreadable_bytes > 0) {
        result.errors << name + QStringLiteral(": ") +
                             unreadable_restore_text(restored.file.unreadable_bytes);
    }
}

void restore_row(platform::Backend& backend, const QString& name, const QString& source,
                 const QString& folder, bool skip_overwritten, FreeNames& names,
                 EntryTimesIndex& times, RecoveryCopyResult& result) {
    if (const std::optional<fat32::ExfatRowMeta> exfat = exfat_meta_of(source)) {
        restore_exfat_row(backend, name, *exfat, source, folder, skip_overwritten, names, result);
        return;
    }
    const std::optional<fat32::FatMeta> meta = fat32::parse_fat_meta(source.toStdString());
    if (!meta) {
        throw Error(not_copyable_text());
    }
    // The disk (or the image the row was found in) is opened first, so a source that cannot
    // be opened creates no file.
    const std::optional<std::string> image = fat32::image_of_source(source.toStdString());
    const std::unique_ptr<fat32::RawDiskReader> disk =
        image ? open_recovery_image(QString::fromStdString(*image))
              : backend.open_physical_disk(disk_of(*meta));
    const fat32::RecoveryEstimate now = estimate_before_restore(*disk, *meta);
    if (now == fat32::RecoveryEstimate::overwritten && skip_overwritten) {
        result.errors << name + QStringLiteral(": ") + skipped_overwritten_text();
        return;
    }
    const RestoredFile restored = restore_deleted_entry(*disk, *meta, name, folder, &names, &times);
    ++result.restored;
    const QString doubt = restore_check_text(now);
    if (!restored.complete || restored.unreadable_bytes > 0 || !doubt.isEmpty()) {
        ++result.needs_checking;
    }
    if (!doubt.isEmpty()) {
        result.errors << name + QStringLiteral(": ") + doubt;
    }
    if (restored.unreadable_bytes > 0) {
        result.errors << name + QStringLiteral(": ") +
                             unreadable_restore_text(restored.unreadable_bytes);
    }
}

}  // namespace

QString not_copyable_text() {
    return QStringLiteral("مصدر غير قابل للنسخ المباشر");
}

RecoveryCopyResult copy_recovery_rows(platform::Backend& backend, const QList<QStringList>& rows,
                                      const QString& folder, const QList<QByteArray>& native_paths,
                                      bool skip_overwritten) {
    RecoveryCopyResult result;
    FreeNames names;  // one run: repeated names carry on from their last number
    EntryTimesIndex times;
    const QString fat_prefix = QString::fromLatin1(fat32::kFatMetaPrefix);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QStringList& row = rows[i];
        check_cancel();
        const QString name = cell(row, kName);
        const QString source = cell(row, kSource);
        try {
            if (source == QLatin1String("Windows")) {
                const SourcePath path(cell(row, kPath), native_paths.value(i));
                const CopyReport report = copy_file_into(path, folder, &names);
                if (report.outcome == CopyOutcome::Skipped) {
                    ++result.skipped;
                } else {
                    ++result.copied;
                    if (report.unreadable_bytes > 0) {
                        result.errors << name + QStringLiteral(": ") +
                                             unreadable_bytes_text(report.unreadable_bytes);
                    }
                }
            } else if (source.startsWith(fat_prefix)) {
                restore_row(backend, name, source, folder, skip_overwritten, names, times, result);
            } else {
                result.errors << name + QStringLiteral(": ") + not_copyable_text();
            }
        } catch (const std::exception& e) {
            result.errors << name + QStringLiteral(": ") + error_text(e);
        } catch (const Cancelled&) {
            throw;
        } catch (...) {
            result.errors << name + QStringLiteral(": ") + QStringLiteral("Unknown error");
        }
    }
    return result;
}

QString recovery_copy_summary(const RecoveryCopyResult& result) {
    return QStringLiteral("موجود تم نسخه: ") + QString::number(result.copied) +
           QStringLiteral(" | محذوف تم استرجاعه: ") + QString::number(result.restored) +
           QStringLiteral(" | موجود مسبقًا: ") + QString::number(result.skipped) +
           QStringLiteral(" | يحتاج تحقق: ") + QString::number(result.needs_checking) +
           QStringLiteral(" | أخطاء: ") + QString::number(result.errors.size());
}

}  // namespace engine
