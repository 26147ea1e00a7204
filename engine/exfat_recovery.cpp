/*
 * Connects the exFAT reader to the Recovery table: a scan becomes table rows, a row's source text
 * becomes metadata again, and that metadata drives the estimate or the restore. A restore checks
 * the row, creates the file, writes the content, sets the stamps and closes, in that order.
 * Exceptions from the reader are reworded as Error with a user text on the way out.
 */
#include "engine/exfat_recovery.h"

#include "engine/fat32_texts.h"

#include <QDateTime>
#include <QTimeZone>
#include <exception>

#include "engine/cancel_flag.h"
#include "engine/error.h"
#include "engine/exfat_texts.h"
#include "engine/restored_file_times.h"
#include "fat32/exfat_entry_set.h"
#include "fat32/exfat_error.h"
#include "fat32/exfat_restore.h"
#include "fat32/image_source.h"

namespace engine {
namespace {

// fat32_error_text does not test for ExfatError, so that type is handled here first; other
// exceptions get their text from error_text.
[[noreturn]] void rethrow_as_error(const std::exception& e) {
    if (const auto* exfat = dynamic_cast<const fat32::ExfatError*>(&e)) {
        throw Error(exfat_error_text(*exfat));
    }
    throw Error(error_text(e));
}

// Milliseconds since 1970 UTC of a stamp: by its own UTC offset when it has one, else as
// local time.
std::optional<qint64> stamp_ms(std::uint32_t field, std::uint32_t ten_ms, std::uint32_t utc) {
    // The row metadata is passed in 32-bit values, but the 10 ms part and the UTC offset are one
    // byte each in an exFAT entry.
    const auto s = fat32::exfat_stamp(field, static_cast<std::uint8_t>(ten_ms),
                                      static_cast<std::uint8_t>(utc));
    if (!s) {
        return std::nullopt;
    }
    const fat32::FatTimestamp& t = s->local;
    const QDate date(t.year, t.month, t.day);
    const QTime time(t.hour, t.minute, t.second, t.millisecond);
    if (s->utc_offset_minutes) {
        // QTimeZone takes seconds: an offset of 120 minutes becomes 7200, so 12:00 on the stamp is
        // 10:00 UTC.
        const QDateTime when(date, time, QTimeZone(*s->utc_offset_minutes * 60));
        return when.isValid() ? std::optional<qint64>(when.toMSecsSinceEpoch()) : std::nullopt;
    }
    return local_time_ms(date, time);
}

void set_times(RestoreOutputFile& file, const fat32::ExfatRowMeta& meta) {
    const auto modified = stamp_ms(meta.modified, meta.modified_10ms, meta.modified_utc);
#ifdef Q_OS_WIN
    file.set_times(modified, stamp_ms(meta.created, meta.created_10ms, meta.created_utc));
#else
    // Only Windows lets a creation time be set.
    file.set_times(modified, std::nullopt);
#endif
}

}  // namespace

QList<RecoveryTableRow> exfat_deleted_rows(fat32::RawDiskReader& disk, int disk_number,
                                           quint64 offset, QString& note,
                                           const QString& image_path) {
    fat32::ExfatScanResult found;
    try {
        found = fat32::scan_exfat_deleted(disk, disk_number, offset);
    } catch (const std::exception& e) {
        rethrow_as_error(e);
    }
    note += exfat_notes_text(found.notes);
    const std::string image = image_path.toStdString();
    QList<RecoveryTableRow> rows;
    rows.reserve(static_cast<qsizetype>(found.rows.size()));
    for (const fat32::RecoveryRow& r : found.rows) {
        const std::string source =
            image.empty() ? r.source : fat32::with_image_source(r.source, image);
        rows.append({QString::fromStdString(deleted_candidate_state()),
                     QString::fromStdString(r.name), QString::fromStdString(row_type_text(r.type)),
                     static_cast<qint64>(r.size), QString::fromStdString(r.path),
                     QString::fromStdString(source), QByteArray(), r.estimate,
                     r.inside_deleted_folder});
    }
    return rows;
}

std::optional<fat32::ExfatRowMeta> exfat_meta_of(const QString& source) {
    try {
        return fat32::parse_exfat_meta(source.toStdString());
    } catch (const std::exception& e) {
        rethrow_as_error(e);
    }
}

ExfatRestored restore_exfat_entry(fat32::RawDiskReader& disk, const fat32::ExfatRowMeta& meta,
                                  const QString& name, const QString& folder, RestoreRun* run) {
    try {
        // A row that no longer fits the volume fails here, while there is no output file to leave
        // behind.
        fat32::check_exfat_row(disk, meta);
    } catch (const std::exception& e) {
        rethrow_as_error(e);
    }
    RestoreOutputFile file;
    create_restored_file(file, folder, name, run);
    // The first lambda sends the restored bytes to the sink it is given; the second turns a
    // failure into an Error with the user text.
    const fat32::ExfatRestoreResult result = write_restored_file(
        file,
        [&](const fat32::ByteSink& sink) { return fat32::restore_exfat_file(disk, meta, sink); },
        [](const std::exception& e) { rethrow_as_error(e); });
    // Stamps come after the content, since a later write would move the modification time, and
    // before the file is closed.
    set_times(file, meta);
    close_restored_file(file);
    // Two separate results: bytes tells whether everything could be read, exact whether the
    // clusters were the file's own. A file can be read completely and still be inexact.
    return {{file.path(), result.bytes.complete, result.bytes.unreadable_bytes}, result.exact};
}

fat32::RecoveryEstimate estimate_before_exfat_restore(fat32::RawDiskReader& disk,
                                                      const fat32::ExfatRowMeta& meta) {
    try {
        return fat32::exfat_estimate_on_disk(disk, meta);
    } catch (const std::exception& e) {
        rethrow_as_error(e);
    }
}

QString exfat_assumed_text() {
    return QStringLiteral(
        "سلسلة عناقيد الملف لم تعد كاملة في FAT، فاستُرجع على افتراض أن عناقيده متجاورة؛ افتح "
        "الملف وتحقق منه.");
}

}  // namespace engine
