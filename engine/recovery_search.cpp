/*
 * Finds deleted and existing files and turns them into table rows, a note for the user and display
 * text. Both searches look up the partition, pick the FAT or exFAT scan by the file system's name,
 * and add to the note what that scan left out. They differ in how they fail: the quick search
 * throws, while the combined one keeps the existing files it has already listed and puts the
 * reason in the note. The functions after them work on finished rows and estimates only and open
 * no disk.
 */
#include "engine/recovery_search.h"

#include <exception>
#include <memory>
#include <vector>

#include "engine/error.h"
#include "engine/exfat_recovery.h"
#include "engine/existing_files_listing.h"
#include "engine/fat32_texts.h"
#include "engine/file_categories.h"
#include "engine/partition_info.h"
#include "engine/size_text.h"
#include "fat32/deleted_scan.h"
#include "fat32/raw_disk_reader.h"
#include "platform/backend.h"

namespace engine {
namespace {

// Upper-cased because the checks below compare with upper-case literals: a volume reported as
// "exFAT" is compared as "EXFAT".
QString file_system_of(const platform::PartitionInfo& info) {
    return info.file_system.toUpper();
}

// Windows names FAT12 and FAT16 volumes "FAT"; the boot sector's cluster count says which.
bool is_fat(const QString& file_system) {
    return file_system == QLatin1String("FAT32") || file_system == QLatin1String("FAT") ||
           file_system == QLatin1String("FAT16") || file_system == QLatin1String("FAT12");
}

// The name comes from the width the scan found, not from what the system reported, so a volume
// listed only as "FAT" can still be named by its real width in the note.
QString fat_name(fat32::FatType type) {
    return QString::fromLatin1(fat32::fat_type_name(type)).toUpper();
}

// Expects the upper-cased name from file_system_of; "exFAT" as spelled in the notes would not
// match.
bool is_exfat(const QString& file_system) {
    return file_system == QLatin1String("EXFAT");
}

QList<RecoveryTableRow> exfat_rows(platform::Backend& backend, const platform::PartitionInfo& info,
                                   QString& note) {
    const std::unique_ptr<fat32::RawDiskReader> disk = backend.open_physical_disk(info.disk_number);
    return exfat_deleted_rows(*disk, info.disk_number, static_cast<quint64>(info.offset), note);
}

// The raw scan of the partition; the disk is open only for the scan. What the scan left
// out is appended to note, one sentence each; type is the width the volume turned out to be.
QList<RecoveryTableRow> deleted_rows(platform::Backend& backend,
                                     const platform::PartitionInfo& info, QString& note,
                                     fat32::FatType& type) {
    // Declared outside the block so that the results outlive the reader, which is closed at the
    // block's end before the rows are built.
    fat32::DeletedScanResult found;
    {
        const std::unique_ptr<fat32::RawDiskReader> disk =
            backend.open_physical_disk(info.disk_number);
        found =
            fat32::scan_deleted_entries(*disk, info.disk_number, static_cast<quint64>(info.offset));
    }
    // Reached only when the scan succeeded; if it throws, the caller's type and note keep their
    // earlier values.
    type = found.type;
    // Each sentence brings its own leading space, so the caller can put the whole text directly
    // after its closing full stop.
    for (const fat32::ScanNote& left_out : found.notes) {
        note += QLatin1Char(' ') + QString::fromStdString(scan_note_text(left_out));
    }
    QList<RecoveryTableRow> rows;
    rows.reserve(static_cast<qsizetype>(found.rows.size()));
    for (const fat32::RecoveryRow& r : found.rows) {
        // Filled by position, so the values must keep the field order of RecoveryTableRow. The
        // empty QByteArray is native_path, which applies only to files that exist.
        rows.append({QString::fromStdString(deleted_candidate_state()),
                     QString::fromStdString(r.name), QString::fromStdString(row_type_text(r.type)),
                     static_cast<qint64>(r.size), QString::fromStdString(r.path),
                     QString::fromStdString(r.source), QByteArray(), r.estimate,
                     r.inside_deleted_folder});
    }
    return rows;
}

}  // namespace

RecoverySearchResult quick_deleted_search(platform::Backend& backend,
                                          const std::optional<DriveRecord>& current) {
    RecoverySearchResult result;
    try {
        const platform::PartitionInfo info = partition_raw_info(backend, current);
        const QString file_system = file_system_of(info);
        if (is_fat(file_system)) {
            QString left_out;
            fat32::FatType type = fat32::FatType::fat32;
            result.rows = deleted_rows(backend, info, left_out, type);
            // The note can be built only after the scan, because deleted_rows sets both type and
            // left_out.
            result.note = QStringLiteral("تم البحث مباشرة في إدخالات ") + fat_name(type) +
                          QStringLiteral(" المحذوفة قبل PhotoRec.") + left_out;
        } else if (is_exfat(file_system)) {
            QString left_out;
            result.rows = exfat_rows(backend, info, left_out);
            result.note =
                QStringLiteral("تم البحث مباشرة في إدخالات exFAT المحذوفة قبل PhotoRec.") +
                left_out;
        } else {
            // An unsupported file system is an answer and not a failure: rows stays empty and the
            // note names the system in upper case, or calls it unknown when the name is empty.
            result.note =
                QStringLiteral(
                    "البحث السريع المباشر للمحذوف يقرأ FAT32 وFAT16 وFAT12 وexFAT ولا يقرأ نظام ") +
                (file_system.isEmpty() ? QStringLiteral("غير معروف") : file_system) +
                QStringLiteral(
                    ". استخدم TestDisk للمحافظة على الأسماء أو PhotoRec للاسترجاع "
                    "العميق.");
        }
    } catch (const Error&) {
        // An Error goes on unchanged, so the handler below converts only the other standard
        // exceptions.
        throw;
    } catch (const std::exception& e) {
        // The scan's own texts (and the system's reasons) are UTF-8.
        throw Error(error_text(e));
    }
    return result;
}

RecoverySearchResult combined_recovery_search(platform::Backend& backend,
                                              const std::optional<DriveRecord>& current,
                                              const QString& root,
                                              const std::optional<QSet<QString>>& extensions,
                                              bool admin) {
    RecoverySearchResult result;
    // Stands outside the try below, so a failure to list existing files ends the whole search. The
    // limit covers these rows alone: 10000 existing files and 50 deleted entries give 10050 rows.
    result.rows = list_existing_recovery_rows(root, extensions, kExistingRowLimit);

    QList<RecoveryTableRow> deleted;
    if (!admin) {
        result.note =
            QStringLiteral("تم عرض الموجود. شغل Zelm كمسؤول للبحث السريع الخام عن المحذوف.");
    } else {
        try {
            const platform::PartitionInfo info = partition_raw_info(backend, current);
            const QString file_system = file_system_of(info);
            if (is_fat(file_system) || is_exfat(file_system)) {
                QString left_out;
                const bool fat = is_fat(file_system);
                fat32::FatType type = fat32::FatType::fat32;
                // Both scans return their list by value, and the loop keeps that temporary alive
                // to its end, so its rows may be moved out. The scan is complete before the first
                // pass, which is why left_out and type are ready for the note even when no row
                // matches the category.
                for (RecoveryTableRow& row : fat ? deleted_rows(backend, info, left_out, type)
                                                 : exfat_rows(backend, info, left_out)) {
                    // The category is applied here, after the scan, to the row's type text;
                    // quick_deleted_search leaves this filter out.
                    if (type_in_category(extensions, row.type)) {
                        deleted.append(std::move(row));
                    }
                }
                result.note = QStringLiteral("تم دمج الموجود مع سجلات ") +
                              (fat ? fat_name(type) : QStringLiteral("exFAT")) +
                              QStringLiteral(" المحذوفة.") + left_out;
            } else {
                result.note =
                    QStringLiteral("تم عرض الموجود. نظام الملفات يحتاج TestDisk/PhotoRec للمحذوف.");
            }
        } catch (const std::exception& e) {
            // Drops rows gathered before the failure, so the table never shows part of the deleted
            // entries beside a note saying their search failed.
            deleted.clear();
            result.note =
                QStringLiteral("تم عرض الموجود. تعذر البحث السريع عن المحذوف: ") + error_text(e);
        }
    }
    // Existing files come first and deleted entries after them, each group in the order it was
    // found.
    result.rows.append(deleted);
    return result;
}

QStringList recovery_table_cells(const RecoveryTableRow& row) {
    return {row.state, row.name, row.type, fmt_size(row.size), row.path, row.source};
}

QList<QStringList> recovery_table_cells(const QList<RecoveryTableRow>& rows) {
    QList<QStringList> cells;
    cells.reserve(rows.size());
    for (const RecoveryTableRow& row : rows) {
        cells.append(recovery_table_cells(row));
    }
    return cells;
}

// Has no default label, so a compiler that checks enum switches can point out an estimate added
// later without a text here.
QString estimate_text(fat32::RecoveryEstimate estimate) {
    switch (estimate) {
        case fat32::RecoveryEstimate::intact:
            return QStringLiteral("سليم");
        case fat32::RecoveryEstimate::partial:
            return QStringLiteral("مكتوب فوقه جزئيًا");
        case fat32::RecoveryEstimate::overwritten:
            return QStringLiteral("مكتوب فوقه");
        case fat32::RecoveryEstimate::empty:
            return QStringLiteral("فارغ");
        case fat32::RecoveryEstimate::no_location:
            return QStringLiteral("بلا موقع للبيانات");
        case fat32::RecoveryEstimate::beyond_volume:
            return QStringLiteral("خارج وحدة التخزين");
        case fat32::RecoveryEstimate::unknown:
            break;
    }
    return QString();
}

// Only three estimates are counted, so the sum can be lower than the number of rows: two intact
// rows and one empty row give 2, 0 and 0.
QString estimate_summary(const QList<RecoveryTableRow>& rows) {
    int intact = 0;
    int partial = 0;
    int overwritten = 0;
    for (const RecoveryTableRow& row : rows) {
        intact += row.estimate == fat32::RecoveryEstimate::intact ? 1 : 0;
        partial += row.estimate == fat32::RecoveryEstimate::partial ? 1 : 0;
        overwritten += row.estimate == fat32::RecoveryEstimate::overwritten ? 1 : 0;
    }
    return QStringLiteral(" | سليم: ") + QString::number(intact) +
           QStringLiteral(" | مكتوب فوقه جزئيًا: ") + QString::number(partial) +
           QStringLiteral(" | مكتوب فوقه: ") + QString::number(overwritten);
}

}  // namespace engine
