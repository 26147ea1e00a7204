#include "engine/restored_file_times.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace engine {
namespace {

std::optional<qint64> local_time_ms(const std::optional<fat32::FatTimestamp>& t) {
    if (!t) {
        return std::nullopt;
    }
    const QDateTime when(QDate(t->year, t->month, t->day),
                         QTime(t->hour, t->minute, t->second, t->millisecond), Qt::LocalTime);
    if (!when.isValid()) {
        return std::nullopt;
    }
    return when.toMSecsSinceEpoch();
}

}  // namespace

void set_restored_file_times(RestoreOutputFile& file, const fat32::EntryTimes& times) {
    file.set_times(local_time_ms(times.modified), local_time_ms(times.created));
}

}  // namespace engine
