#include "engine/recovery_copy.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "engine/cancel_flag.h"
#include "engine/deleted_file_restore.h"
#include "engine/error.h"
#include "engine/exfat_recovery.h"
#include "engine/file_copy.h"
#include "engine/image_recovery.h"
#include "engine/restore_estimate.h"
#include "engine/restore_index.h"
#include "engine/restore_run.h"
#include "fat32/fat_meta.h"
#include "fat32/image_source.h"
#include "fat32/raw_disk_reader.h"
#include "fat32/recovery_estimate.h"
#include "platform/backend.h"
#include "platform/disk_device_path.h"
#include "platform/disk_of_path.h"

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
        throw Error(QStringLiteral("مفتاح ناقص في بيانات FAT: disk"));
    }
    if (it->second < 0 || it->second > std::numeric_limits<int>::max()) {
        throw Error(QStringLiteral("قيمة غير صالحة في بيانات FAT: disk=") +
                    QString::number(it->second));
    }
    return static_cast<int>(it->second);
}

// The disks and images one copy restores from, each opened once for all its rows.
class RunDisks {
  public:
    struct Disk {
        std::unique_ptr<fat32::RawDiskReader> reader;
        // The recovery folder lies on it: the files written change its FAT, so the FAT is
        // read afresh before each row instead of from the run's cache.
        bool holds_folder = false;
    };

    RunDisks(platform::Backend& backend, QString folder)
        : backend_(backend), folder_(std::move(folder)) {}

    // The row's disk, or the image it was found in; throws as opening them does.
    Disk& of(const std::optional<std::string>& image, int disk_number) {
        const std::string key = image ? "image:" + *image : "disk:" + std::to_string(disk_number);
        const auto found = disks_.find(key);
        if (found != disks_.end()) {
            return found->second;
        }
        Disk disk;
        disk.reader = image ? open_recovery_image(QString::fromStdString(*image))
                            : backend_.open_physical_disk(disk_number);
        const std::string source = image ? *image : platform::disk_device_path(disk_number);
        disk.holds_folder =
            source.empty() ||
            !platform::shared_with_source(QDir(folder_).absolutePath().toStdString(), source)
                 .empty();
        return disks_.emplace(key, std::move(disk)).first->second;
    }

  private:
    platform::Backend& backend_;
    const QString folder_;
    std::map<std::string, Disk> disks_;
};

// What a written row adds to the index.
struct Written {
    QString path;      // the file written
    QString estimate;  // as the command line names it; empty for a file that exists
};

QString doubt_note(const QString& name, const QString& reason) {
    return name + QStringLiteral(": ") + reason;
}

// A deleted exFAT file: its own clusters when the volume still knows them, else the
// contiguous assumption, which then needs a check.
std::optional<Written> restore_exfat_row(RunDisks& disks, const QString& name,
                                         const fat32::ExfatRowMeta& meta, const QString& source,
                                         const QString& folder, bool skip_overwritten,
                                         RestoreRun& run, RecoveryCopyResult& result) {
    const std::optional<std::string> image = fat32::image_of_source(source.toStdString());
    if (!image && (meta.disk < 0 || meta.disk > std::numeric_limits<int>::max())) {
        throw Error(QStringLiteral("قيمة غير صالحة في بيانات exFAT: disk=") +
                    QString::number(meta.disk));
    }
    fat32::RawDiskReader* const disk = disks.of(image, static_cast<int>(meta.disk)).reader.get();
    const fat32::RecoveryEstimate now = estimate_before_exfat_restore(*disk, meta);
    if (now == fat32::RecoveryEstimate::overwritten && skip_overwritten) {
        ++result.skipped_overwritten;
        result.notes << doubt_note(name, skipped_overwritten_text());
        return std::nullopt;
    }
    const ExfatRestored restored = restore_exfat_entry(*disk, meta, name, folder, &run);
    ++result.restored;
    QStringList doubts;
    if (const QString doubt = restore_check_text(now); !doubt.isEmpty()) {
        doubts << doubt;
    } else if (!restored.exact && meta.size > 0) {
        doubts << exfat_assumed_text();
    }
    if (restored.file.unreadable_bytes > 0) {
        doubts << unreadable_restore_text(restored.file.unreadable_bytes);
    }
    if (!restored.file.complete || !doubts.isEmpty()) {
        ++result.needs_checking;
    }
    for (const QString& doubt : doubts) {
        result.notes << doubt_note(name, doubt);
    }
    return Written{restored.file.path, QString::fromLatin1(fat32::estimate_name(now))};
}

// The file written, or nothing when the entry was skipped.
std::optional<Written> restore_row(RunDisks& disks, const QString& name, const QString& source,
                                   const QString& folder, bool skip_overwritten, RestoreRun& run,
                                   RecoveryCopyResult& result) {
    if (const std::optional<fat32::ExfatRowMeta> exfat = exfat_meta_of(source)) {
        return restore_exfat_row(disks, name, *exfat, source, folder, skip_overwritten, run,
                                 result);
    }
    const std::optional<fat32::FatMeta> meta = fat32::parse_fat_meta(source.toStdString());
    if (!meta) {
        throw Error(not_copyable_text());
    }
    // The disk (or the image the row was found in) is opened first, so a source that cannot
    // be opened creates no file.
    const std::optional<std::string> image = fat32::image_of_source(source.toStdString());
    RunDisks::Disk& disk = disks.of(image, image ? 0 : disk_of(*meta));
    const fat32::RecoveryEstimate now =
        estimate_before_restore(*disk.reader, *meta, disk.holds_folder ? nullptr : &run.reads);
    if (now == fat32::RecoveryEstimate::overwritten && skip_overwritten) {
        ++result.skipped_overwritten;
        result.notes << doubt_note(name, skipped_overwritten_text());
        return std::nullopt;
    }
    const RestoredFile restored = restore_deleted_entry(*disk.reader, *meta, name, folder, &run);
    ++result.restored;
    const QString doubt = restore_check_text(now);
    if (!restored.complete || restored.unreadable_bytes > 0 || !doubt.isEmpty()) {
        ++result.needs_checking;
    }
    if (!doubt.isEmpty()) {
        result.notes << doubt_note(name, doubt);
    }
    if (restored.unreadable_bytes > 0) {
        result.notes << doubt_note(name, unreadable_restore_text(restored.unreadable_bytes));
    }
    return Written{restored.path, QString::fromLatin1(fat32::estimate_name(now))};
}

// The folders of a row's original place, relative to its volume: a deleted entry's path
// is the volume's own ("\DCIM\?MG_1.JPG"); a file that exists has the path of the system,
// below root when the search named one (otherwise all of it, a drive letter left out).
std::pair<QString, QChar> original_folders(const QString& path, bool exists, const QString& root) {
    if (!exists) {
        return {path.left(std::max<qsizetype>(0, path.lastIndexOf(QLatin1Char('\\')))),
                QLatin1Char('\\')};
    }
    QString relative = QDir::fromNativeSeparators(path);
    QString base = QDir::fromNativeSeparators(root);
    if (!base.isEmpty() && !base.endsWith(QLatin1Char('/'))) {
        base += QLatin1Char('/');
    }
    if (!base.isEmpty() && relative.startsWith(base)) {
        relative = relative.mid(base.size());
    } else if (relative.size() >= 2 && relative.at(1) == QLatin1Char(':')) {
        relative = relative.mid(2);
    }
    return {relative.left(std::max<qsizetype>(0, relative.lastIndexOf(QLatin1Char('/')))),
            QLatin1Char('/')};
}

// The folder a row is written into when its folders are kept, made when missing. Every
// part stays below folder: parts are mapped like names, "." and ".." are refused, and so
// is a part that is already a link in the recovery folder.
QString kept_folder(const QString& folder, const QString& path, bool exists, const QString& root) {
    const auto [folders, separator] = original_folders(path, exists, root);
    const std::optional<QString> sub = restored_subfolder(folders, separator);
    if (!sub) {
        throw Error(QStringLiteral("مسار لا يمكن الحفاظ عليه داخل مجلد الاسترجاع: ") + path);
    }
    if (sub->isEmpty()) {
        return folder;
    }
    QString target = QDir::fromNativeSeparators(folder);
    for (const QString& part : sub->split(QLatin1Char('/'))) {
        target += QLatin1Char('/') + part;
        if (QFileInfo(target).isSymLink()) {
            throw Error(QStringLiteral("مجلد في المسار رابط، لا يُكتب عبره: ") + target);
        }
    }
    make_destination_folder(target);
    return target;
}

// A written file's name relative to the recovery folder.
QString written_name(const QString& folder, const QString& written) {
    const QString base = QDir::fromNativeSeparators(folder);
    const QString path = QDir::fromNativeSeparators(written);
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    return path.startsWith(prefix) ? path.mid(prefix.size()) : QFileInfo(path).fileName();
}

}  // namespace

QString not_copyable_text() {
    return QStringLiteral("مصدر غير قابل للنسخ المباشر");
}

RecoveryCopyResult copy_recovery_rows(platform::Backend& backend, const QList<QStringList>& rows,
                                      const QString& folder, const RecoveryCopyOptions& options) {
    RecoveryCopyResult result;
    // One run: repeated names carry on from their last number, folders are made once, and
    // each disk is opened once, its boot and FAT sectors read for one row serving the next.
    RestoreRun run;
    RunDisks disks(backend, folder);
    RestoreIndex index(folder);
    bool index_failed = false;
    const QString fat_prefix = QString::fromLatin1(fat32::kFatMetaPrefix);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QStringList& row = rows[i];
        check_cancel();
        if (options.stop != nullptr && options.stop->load()) {
            result.stopped = true;
            for (qsizetype j = i; j < rows.size(); ++j) {
                const QString path = cell(rows[j], kPath);
                result.remaining << (path.isEmpty() ? cell(rows[j], kName) : path);
            }
            break;
        }
        const QString name = cell(row, kName);
        const QString source = cell(row, kSource);
        try {
            const bool exists = source == QLatin1String("Windows");
            if (!exists && !source.startsWith(fat_prefix)) {
                result.errors << name + QStringLiteral(": ") + not_copyable_text();
                continue;
            }
            const QString target =
                options.keep_folders
                    ? kept_folder(folder, cell(row, kPath), exists, options.roots.value(i))
                    : folder;
            std::optional<Written> written;
            if (exists) {
                const SourcePath path(cell(row, kPath), options.native_paths.value(i));
                const CopyReport report = copy_file_into(path, target, &run.names);
                if (report.outcome == CopyOutcome::Skipped) {
                    ++result.skipped;
                } else {
                    ++result.copied;
                    if (report.unreadable_bytes > 0) {
                        ++result.needs_checking;
                        result.notes
                            << doubt_note(name, unreadable_bytes_text(report.unreadable_bytes));
                    }
                    written = Written{report.target, QString()};
                }
            } else {
                written =
                    restore_row(disks, name, source, target, options.skip_overwritten, run, result);
            }
            if (written && !index_failed) {
                // The file is written whatever becomes of its line: the row is not a failure.
                try {
                    index.add(written_name(folder, written->path), cell(row, kPath),
                              written->estimate);
                } catch (const std::exception& e) {
                    index_failed = true;
                    result.notes << QString::fromLatin1(kRestoreIndexName) + QStringLiteral(": ") +
                                        error_text(e);
                }
            }
        } catch (const std::exception& e) {
            result.errors << name + QStringLiteral(": ") + error_text(e);
        } catch (const Cancelled&) {
            result.index_path = index.path();
            throw;
        } catch (...) {
            result.errors << name + QStringLiteral(": ") + QStringLiteral("Unknown error");
        }
    }
    result.index_path = index.path();
    return result;
}

RecoveryCopyResult copy_recovery_rows(platform::Backend& backend, const QList<QStringList>& rows,
                                      const QString& folder, const QList<QByteArray>& native_paths,
                                      bool skip_overwritten) {
    RecoveryCopyOptions options;
    options.native_paths = native_paths;
    options.skip_overwritten = skip_overwritten;
    return copy_recovery_rows(backend, rows, folder, options);
}

QString recovery_copy_summary(const RecoveryCopyResult& result) {
    return QStringLiteral("موجود تم نسخه: ") + QString::number(result.copied) +
           QStringLiteral(" | محذوف تم استرجاعه: ") + QString::number(result.restored) +
           QStringLiteral(" | موجود مسبقًا: ") + QString::number(result.skipped) +
           QStringLiteral(" | يحتاج تحقق: ") + QString::number(result.needs_checking) +
           QStringLiteral(" | أخطاء: ") + QString::number(result.errors.size()) +
           (result.skipped_overwritten > 0 ? QStringLiteral(" | تم تخطيه (مكتوب فوقه): ") +
                                                 QString::number(result.skipped_overwritten)
                                           : QString()) +
           (result.stopped
                ? QStringLiteral(" | تم الإيقاف: كُتب ") +
                      QString::number(result.copied + result.restored) +
                      QStringLiteral(" ملف وبقي ") + QString::number(result.remaining.size()) +
                      QStringLiteral(" لم يُنسخ")
                : QString());
}

QString not_reached_text(const QString& row) {
    return QStringLiteral("لم يُنسخ (تم الإيقاف): ") + row;
}

}  // namespace engine
