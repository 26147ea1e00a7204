/*
 * Saves a physical disk into an image file with a map beside it, and words the progress, summary
 * and questions around that job. save_disk_image refuses a destination on the source disk, makes
 * the folder, opens the disk, settles its size and hands the copying to fat32::image_disk.
 * Failures from those steps are turned into Error with user text. The two destination checks
 * differ in their source: one goes by a list of known volumes, the other asks the system at the
 * time of the call. The text functions keep no state and can be called at any time.
 */
#include "engine/disk_image_save.h"

#include <QDir>
#include <QFileInfo>
#include <exception>
#include <memory>

#include "engine/cancel_flag.h"
#include "engine/disk_image_failure_text.h"
#include "engine/error.h"
#include "engine/size_text.h"
#include "fat32/raw_disk_reader.h"
#include "platform/backend.h"
#include "platform/disk_device_path.h"
#include "platform/disk_of_path.h"
#include "platform/invoking_user.h"
#include "platform/source_identity.h"

namespace engine {

namespace {

// A negative time means unknown and gives a question mark. Otherwise the seconds are rounded to
// the nearest whole: 3725.4 becomes 3725 and prints as 1:02:05. Hours are neither padded nor
// wrapped into days, so 90000 seconds print as 25:00:00.
QString duration_text(double seconds) {
    if (seconds < 0) {
        return QStringLiteral("؟");
    }
    const auto s = static_cast<qint64>(seconds + 0.5);
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

QString disk_image_map_path(const QString& image_path) {
    return QString::fromStdString(fat32::default_map_path(image_path.toStdString()));
}

// Takes the map to be at its default place beside the image; a map path chosen separately is
// covered by disk_image_on_source_disk_now, which receives it.
bool disk_image_on_source_disk(const QString& image_path, const QString& source_root,
                               const QList<KnownVolume>& volumes, int disk_number) {
    for (const QString& path : {image_path, disk_image_map_path(image_path)}) {
        // The folder is compared rather than the file, since the image and the map need not exist
        // yet.
        const QString folder = QFileInfo(path).absolutePath();
        if (recovery_destination_place(folder, source_root, volumes, {disk_number}) !=
            DestinationPlace::Elsewhere) {
            return true;
        }
#ifdef Q_OS_WIN
        // Also a volume the enumeration does not list (no letter, not USB) on that disk.
        if (platform::disks_holding_path(folder.toStdString())
                .count("PhysicalDrive" + std::to_string(disk_number)) != 0) {
            return true;
        }
#endif
    }
    return false;
}

bool disk_image_on_source_disk_now(const QString& image_path, const QString& map_path,
                                   int disk_number) {
    const std::string device = platform::disk_device_path(disk_number);
    // Without a device path there is nothing to compare the folders with, so false also stands for
    // a disk number that has no known device.
    if (device.empty()) {
        return false;
    }
    for (const QString& path : {image_path, map_path}) {
        const QString folder = QFileInfo(path).absolutePath();
        if (!platform::shared_with_source(folder.toStdString(), device).empty()) {
            return true;
        }
    }
    return false;
}

DiskImageSummary save_disk_image(
    platform::Backend& backend, const DiskImageRequest& request,
    const std::function<void(const fat32::ImagingProgress&)>& progress) {
    fat32::ImagingOptions options;
    options.source_name = request.source_name.toStdString();
    options.source_identity =
        platform::source_identity(platform::disk_device_path(request.disk_number));
    options.progress = progress;
    // Called by the imager with the path of a file it made, so that the file is handed to the user
    // who started the program.
    options.created = [](const std::string& path) {
        platform::give_to_invoking_user(QString::fromStdString(path));
    };
    DiskImageSummary summary;
    summary.image_path = request.image_path;
    summary.map_path = request.map_path;
    // Must stay ahead of mkpath: making the folder would already write to the disk that is to be
    // rescued.
    if (disk_image_on_source_disk_now(request.image_path, request.map_path, request.disk_number)) {
        throw Error(disk_image_on_source_text());
    }
    try {
        const QString folder = QFileInfo(request.image_path).absolutePath();
        // Has to be asked before mkpath, because afterwards no folder is missing and the new ones
        // could no longer be told from the old when ownership is handed over.
        const QString first_new = platform::first_missing_folder(folder);
        if (!QDir().mkpath(folder)) {
            throw Error(QStringLiteral("تعذر إنشاء المجلد: ") + folder);
        }
        platform::give_new_folders_to_invoking_user(first_new, folder);
        const std::unique_ptr<fat32::RawDiskReader> disk =
            backend.open_physical_disk(request.disk_number);
        // A hint of zero or less is passed as 0, for unknown; casting a negative one straight to
        // unsigned would turn it into an enormous size.
        const std::uint64_t size = fat32::find_disk_size(
            *disk, request.size_hint > 0 ? static_cast<std::uint64_t>(request.size_hint) : 0);
        // Stops before image_disk is called, so a disk that yields no data does not start an
        // image.
        if (size == 0) {
            throw Error(QStringLiteral("القرص لا يعطي أي بيانات للقراءة."));
        }
        const fat32::ImagingResult result = fat32::image_disk(
            *disk, size, request.image_path.toStdString(), request.map_path.toStdString(), options);
        summary.disk_size = result.disk_size;
        summary.read_bytes = result.read_bytes;
        summary.unreadable_bytes = result.unreadable_bytes;
        summary.unreadable_ranges = static_cast<int>(result.unreadable.size());
        summary.resumed = result.resumed;
    } catch (const Error&) {
        // An Error already carries the user's text, so it is let through before the later handlers
        // could word it again.
        throw;
    } catch (const fat32::ImagingFailure& f) {
        throw Error(disk_image_failure_text(f));
    } catch (const std::exception& e) {
        // Cancelled has no handler of its own here: a stop reaches the caller unchanged only as
        // long as Cancelled does not derive from std::exception, or it would be reworded as a
        // failure.
        throw Error(error_text(e));
    }
    return summary;
}

QString disk_image_progress_text(const fat32::ImagingProgress& p) {
    // Integer division rounds down, so 999 of 1000 bytes shows 99% and 100% appears only once done
    // reaches total. A total of 0 gives 0% instead of a division by zero.
    const int percent = p.total > 0 ? static_cast<int>(p.done * 100 / p.total) : 0;
    return QStringLiteral("صورة القرص: ") + fmt_size(static_cast<qulonglong>(p.done)) +
           QStringLiteral(" من ") + fmt_size(static_cast<qulonglong>(p.total)) +
           QStringLiteral(" (") + QString::number(percent) + QStringLiteral("%) | ") +
           fmt_size(static_cast<qulonglong>(p.bytes_per_second)) + QStringLiteral("/ث | المتبقي ") +
           duration_text(p.seconds_left) + QStringLiteral(" | تعذرت قراءة: ") +
           fmt_size(static_cast<qulonglong>(p.unreadable));
}

QString disk_image_summary_text(const DiskImageSummary& s) {
    // The unreadable amount is given in exact bytes, unlike the sizes passed through fmt_size, so
    // a small loss is not hidden by rounding.
    QString text = QStringLiteral("تم حفظ صورة القرص: ") + s.image_path +
                   QStringLiteral(" | الحجم: ") + fmt_size(static_cast<qulonglong>(s.disk_size)) +
                   QStringLiteral(" | تعذرت قراءة: ") + QString::number(s.unreadable_bytes) +
                   QStringLiteral(" بايت في ") + QString::number(s.unreadable_ranges) +
                   QStringLiteral(" نطاق | الخريطة: ") + s.map_path;
    if (s.resumed) {
        text +=
            QStringLiteral(" | استكمال: قُرئ ") + fmt_size(static_cast<qulonglong>(s.read_bytes));
    }
    // Adds a second line to the summary, so a caller must be ready for a line break in the text.
    if (s.unreadable_bytes > 0) {
        text += QStringLiteral(
            "\nالأجزاء التي تعذرت قراءتها كُتبت أصفارًا ومذكورة في ملف الخريطة؛ الحفظ مرة أخرى "
            "بالاسم نفسه يعيد محاولة قراءتها فقط.");
    }
    return text;
}

QString disk_image_title() {
    return QStringLiteral("صورة القرص");
}

QString disk_image_on_source_text() {
    return QStringLiteral(
        "تم إيقاف الحفظ: ملف الصورة أو خريطتها على قرص USB نفسه الذي تُقرأ منه الصورة. الكتابة "
        "عليه قد تمحو ما تريد إنقاذه؛ اختر مكانًا على قرص آخر.");
}

QString disk_image_resume_question() {
    return QStringLiteral(
        "يوجد ملف صورة وخريطته بهذا الاسم من حفظ سابق. هل تريد استكمال الحفظ، فتُقرأ الأجزاء "
        "الناقصة والتالفة فقط؟");
}

// The promise to resume rests on save_disk_image leaving the image and the map in place when it is
// stopped; cleaning them up there would make this text untrue.
QString disk_image_stopped_text() {
    return QStringLiteral(
        "تم إيقاف حفظ صورة القرص. الصورة والخريطة محفوظتان، والحفظ بالاسم نفسه يستكمل من حيث "
        "توقف.");
}

QString disk_image_busy_text() {
    return QStringLiteral("حفظ صورة قرص يعمل الآن. انتظر حتى ينتهي أو أوقفه.");
}

}  // namespace engine
