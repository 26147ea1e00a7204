/*
 * Searches a disk image for deleted entries and turns what it finds into rows for the recovery
 * table, with a note on where it looked. The image is opened through a reader, a FAT volume is
 * looked for first, and exFAT is tried when there is none. Standard exceptions raised on the way
 * leave as engine Error.
 */
#include "engine/image_recovery.h"

#include <QFile>
#include <exception>

#include "engine/error.h"
#include "engine/exfat_recovery.h"
#include "engine/fat32_texts.h"
#include "fat32/deleted_scan.h"
#include "fat32/exfat_locator.h"
#include "fat32/image_source.h"
#include "fat32/volume_locator.h"

namespace engine {

namespace {

std::string native_path(const QString& path) {
#ifdef Q_OS_WIN
    return path.toStdString();  // the Windows readers take UTF-8
#else
    return QFile::encodeName(path).toStdString();
#endif
}

}  // namespace

// The caller owns the reader, which the search below keeps alive until its rows are built.
std::unique_ptr<fat32::RawDiskReader> open_recovery_image(const QString& image_path) {
    return fat32::open_image_file(native_path(image_path));
}

// A volume without deleted entries is not a failure: the rows stay empty and the note still names
// the volume searched.
RecoverySearchResult quick_deleted_search_image(const QString& image_path) {
    RecoverySearchResult result;
    try {
        const std::unique_ptr<fat32::RawDiskReader> image = open_recovery_image(image_path);
        const std::optional<std::uint64_t> offset = fat32::find_fat32_volume(*image);
        // This tests whether a volume was found, not where, so one starting at byte 0 of the image
        // counts.
        if (!offset) {
            if (const auto exfat = fat32::find_exfat_volume(*image)) {
                QString left_out;
                result.rows = exfat_deleted_rows(*image, fat32::kImageDiskNumber, *exfat, left_out,
                                                 image_path);
                // The note is built after the row search because it ends with left_out, which that
                // call receives.
                result.note =
                    QStringLiteral("تم البحث مباشرة في إدخالات exFAT المحذوفة في صورة القرص ") +
                    image_path + QStringLiteral(" (القسم عند البايت ") + QString::number(*exfat) +
                    QStringLiteral(").") + left_out;
                return result;
            }
            // Thrown inside the try block, so it passes through the first handler below and keeps
            // its text.
            throw Error(QStringLiteral("لا يوجد في الصورة قسم FAT أو exFAT للبحث السريع: ") +
                        image_path);
        }
        const fat32::DeletedScanResult found =
            fat32::scan_deleted_entries(*image, fat32::kImageDiskNumber, *offset);
        result.note = QStringLiteral("تم البحث مباشرة في إدخالات ") +
                      QString::fromLatin1(fat32::fat_type_name(found.type)).toUpper() +
                      QStringLiteral(" المحذوفة في صورة القرص ") + image_path +
                      QStringLiteral(" (القسم عند البايت ") + QString::number(*offset) +
                      QStringLiteral(").");
        // Each scan note becomes one more sentence after the first, set off by a space.
        for (const fat32::ScanNote& left_out : found.notes) {
            result.note += QLatin1Char(' ') + QString::fromStdString(scan_note_text(left_out));
        }
        const std::string name = image_path.toStdString();
        result.rows.reserve(static_cast<qsizetype>(found.rows.size()));
        // Rows keep the scan's order and none is dropped; all get the same candidate state, and
        // the image path goes into each source text.
        for (const fat32::RecoveryRow& r : found.rows) {
            RecoveryTableRow row;
            row.state = QString::fromStdString(deleted_candidate_state());
            row.name = QString::fromStdString(r.name);
            row.type = QString::fromStdString(row_type_text(r.type));
            row.size = static_cast<qint64>(r.size);
            row.path = QString::fromStdString(r.path);
            row.source = QString::fromStdString(fat32::with_image_source(r.source, name));
            row.estimate = r.estimate;
            row.inside_deleted_folder = r.inside_deleted_folder;
            result.rows.append(row);
        }
    } catch (const Error&) {
        // This handler must stay ahead of the general one, so that an Error keeps its own message
        // instead of passing through error_text.
        throw;
    } catch (const std::exception& e) {
        throw Error(error_text(e));
    }
    return result;
}

}  // namespace engine
