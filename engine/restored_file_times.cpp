#include "engine/restored_file_times.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTime>

namespace engine {
namespace {

QDateTime local_time(const fat32::FatTimestamp& t) {
    return QDateTime(QDate(t.year, t.month, t.day),
                     QTime(t.hour, t.minute, t.second, t.millisecond), Qt::LocalTime);
}

}  // namespace

void set_restored_file_times(const QString& path, const fat32::EntryTimes& times) {
    if (!times.modified && !times.created) {
        return;
    }
    // Opened for appending, so nothing is truncated; nothing is written, so closing it
    // changes no stamp.
    QFile file(path);
    if (!file.open(QIODevice::Append | QIODevice::Unbuffered)) {
        return;
    }
    if (times.created) {
        // Only Windows lets a birth time be set; elsewhere this fails and changes nothing.
        file.setFileTime(local_time(*times.created), QFileDevice::FileBirthTime);
    }
    if (times.modified) {
        const QDateTime modified = local_time(*times.modified);
        file.setFileTime(modified, QFileDevice::FileAccessTime);
        file.setFileTime(modified, QFileDevice::FileModificationTime);
    }
}

}  // namespace engine
