#include "engine/deleted_file_restore.h"

#include <QDir>

#include "engine/cancel_flag.h"
#include "engine/error.h"
#include "engine/restored_file_times.h"
#include "engine/unique_target.h"
#include "fat32/contiguous_restore.h"
#include "platform/invoking_user.h"

namespace engine {
namespace {

// Characters refused in names on Windows, mapped on every platform so that a row restores
// under the same name everywhere.
// Controls (C0, DEL and C1, which a terminal takes for commands) never reach a file name.
bool is_refused_in_name(QChar c) {
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == u'?' || u == u'/' || u == u'\\' ||
           u == u':' || u == u'*' || u == u'"' || u == u'<' || u == u'>' || u == u'|';
}

// The device names Windows keeps for itself whatever the extension (NUL, nul.tar.gz, COM1,
// CONIN$): stem is the name up to its first dot, without the spaces before it.
bool is_reserved_device_name(const QString& stem) {
    static const QStringList plain = {QStringLiteral("CON"),    QStringLiteral("PRN"),
                                      QStringLiteral("AUX"),    QStringLiteral("NUL"),
                                      QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    const QString upper = stem.toUpper();
    if (plain.contains(upper)) {
        return true;
    }
    if (upper.size() != 4 ||
        !(upper.startsWith(QLatin1String("COM")) || upper.startsWith(QLatin1String("LPT")))) {
        return false;
    }
    const char16_t digit = upper.at(3).unicode();
    return (digit >= u'0' && digit <= u'9') || digit == 0x00B9 || digit == 0x00B2 ||
           digit == 0x00B3;
}

// folder and name joined by a separator. QDir::filePath would take a name beginning with
// ":" for a resource path; a relative folder beginning with ":" is anchored the same way.
QString join_folder(const QString& folder, const QString& name) {
    QString path = QDir::fromNativeSeparators(folder);
    if (!path.endsWith(QLatin1Char('/'))) {
        path += QLatin1Char('/');
    }
    if (path.startsWith(QLatin1Char(':'))) {
        path.prepend(QStringLiteral("./"));
    }
    return path + name;
}

// Creates the first free name in folder exclusively; a name taken between the test and the
// creation (another restore into the same folder) just moves on to the next. The run carries
// on from the number it took last for the same name.
void create_exclusive(RestoreOutputFile& file, const QString& folder, const QString& name,
                      RestoreRun* run) {
    const QString first = join_folder(folder, name);
    const QByteArray key = first.toUtf8();
    for (int n = run != nullptr ? run->names.first_try(key) : 0;; ++n) {
        const QString path = numbered_variant(first, n);
        const RestoreOutputFile::Created created = file.create_new(path);
        if (created == RestoreOutputFile::Created::yes) {
            if (run != nullptr) {
                if (const auto& user = run->invoking_user()) {
                    platform::give_to_user(*user, file.descriptor(), path);
                }
                run->names.taken(key, n);
            } else {
                platform::give_to_invoking_user(file.descriptor(), path);
            }
            return;
        }
        // Windows refuses a name a folder holds without saying it exists.
        if (created == RestoreOutputFile::Created::failed && !path_taken(path)) {
            throw Error(QStringLiteral("تعذر إنشاء الملف: ") + path + QStringLiteral(": ") +
                        file.error_text());
        }
    }
}

void make_folder(const QString& folder, RestoreRun* run) {
    if (run != nullptr && run->folder_ready(folder)) {
        return;
    }
    const QString first_new = folder.isEmpty() ? QString() : platform::first_missing_folder(folder);
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        throw Error(QStringLiteral("تعذر إنشاء مجلد الاسترجاع: ") + folder);
    }
    if (run == nullptr) {
        platform::give_new_folders_to_invoking_user(first_new, folder);
        return;
    }
    if (const auto& user = run->invoking_user()) {
        platform::give_new_folders_to_user(*user, first_new, folder);
    }
    run->mark_folder_ready(folder);
}

}  // namespace

QString unreadable_restore_text(quint64 bytes) {
    return QStringLiteral("استُرجع مع ") + QString::number(bytes) +
           QStringLiteral(" بايت تعذرت قراءتها فكُتبت أصفارًا");
}

QString restored_file_name(const QString& row_name) {
    QString name = row_name;
    for (QChar& c : name) {
        if (is_refused_in_name(c)) {
            c = QLatin1Char('_');
        }
    }
    // Windows drops trailing dots and spaces, so "a." would be written as "a".
    for (qsizetype i = name.size() - 1;
         i >= 0 && (name.at(i) == QLatin1Char('.') || name.at(i) == QLatin1Char(' ')); --i) {
        name[i] = QLatin1Char('_');
    }
    if (name.isEmpty()) {
        name = QStringLiteral("_");
    }
    qsizetype stem_end = name.indexOf(QLatin1Char('.'));
    if (stem_end < 0) {
        stem_end = name.size();
    }
    qsizetype stem_size = stem_end;
    while (stem_size > 0 && name.at(stem_size - 1) == QLatin1Char(' ')) {
        --stem_size;
    }
    if (is_reserved_device_name(name.left(stem_size))) {
        name.insert(stem_size, QLatin1Char('_'));
    }
    return name;
}

std::optional<QString> restored_subfolder(const QString& folders, QChar separator) {
    QStringList parts;
    for (const QString& part : folders.split(separator, Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".") || part == QLatin1String("..")) {
            return std::nullopt;
        }
        parts << restored_file_name(part);
    }
    return parts.join(QLatin1Char('/'));
}

fat32::ByteSink restored_file_sink(RestoreOutputFile& file) {
    return [&file](const char* data, std::size_t count) { file.write(data, count); };
}

void close_restored_file(RestoreOutputFile& file) {
    file.close();
}

void create_restored_file(RestoreOutputFile& file, const QString& folder, const QString& row_name,
                          RestoreRun* run) {
    make_folder(folder, run);
    try {
        create_exclusive(file, folder, restored_file_name(row_name), run);
    } catch (const Error&) {
        if (run == nullptr || !run->folder_ready(folder)) {
            throw;
        }
        // The folder was made earlier in the run and may have gone since: make it again.
        run->forget_folder(folder);
        make_folder(folder, run);
        create_exclusive(file, folder, restored_file_name(row_name), run);
    }
}

RestoredFile restore_deleted_entry(fat32::RawDiskReader& disk, const fat32::FatMeta& meta,
                                   const QString& name, const QString& folder, RestoreRun* run) {
    fat32::ContiguousPlan plan;
    try {
        plan = fat32::plan_contiguous_restore(disk, meta, run != nullptr ? &run->reads : nullptr);
    } catch (const std::exception& e) {
        throw Error(error_text(e));
    }

    // The stamps first: the run's first row scans the volume for them, and a stop there
    // leaves no file behind.
    const std::optional<fat32::EntryTimes> stamps =
        run != nullptr ? run->times.times_for(disk, meta) : std::nullopt;

    RestoreOutputFile file;
    create_restored_file(file, folder, name, run);

    const fat32::RestoreResult result = write_restored_file(
        file,
        [&](const fat32::ByteSink& sink) {
            return fat32::copy_contiguous_clusters(disk, plan, sink);
        },
        [](const std::exception& e) { throw Error(error_text(e)); });
    if (stamps) {
        set_restored_file_times(file, *stamps);
    }
    close_restored_file(file);
    return {file.path(), result.complete, result.unreadable_bytes};
}

}  // namespace engine
