#include "engine/restored_file_times.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>

namespace engine {

std::optional<qint64> local_time_ms(const QDate& date, const QTime& time) {
    // Read once: converting through Qt::LocalTime asks the C library, which looks at
    // /etc/localtime again on every call.
    static const QTimeZone zone = QTimeZone::systemTimeZone();
    const QDateTime when(date, time, zone);
    if (!when.isValid()) {
        return std::nullopt;
    }
    return when.toMSecsSinceEpoch();
}

namespace {

std::optional<qint64> stamp_ms(const std::optional<fat32::FatTimestamp>& t) {
    if (!t) {
        return std::nullopt;
    }
    return local_time_ms(QDate(t->year, t->month, t->day),
                         QTime(t->hour, t->minute, t->second, t->millisecond));
}

}  // namespace

void set_restored_file_times(RestoreOutputFile& file, const fat32::EntryTimes& times) {
#ifdef Q_OS_WIN
    file.set_times(stamp_ms(times.modified), stamp_ms(times.created));
#else
    // Only Windows lets a creation time be set.
    file.set_times(stamp_ms(times.modified), std::nullopt);
#endif
}

}  // namespace engine
