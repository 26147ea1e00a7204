#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

namespace engine {

// One volume as the enumeration prints it. The JSON object is kept as it came; the
// accessors read the keys the program uses.
struct DriveRecord {
    QJsonObject json;

    QString drive() const { return text("Drive"); }
    QString label() const { return text("Label"); }
    QString file_system() const { return text("FileSystem"); }
    QString health() const { return text("Health"); }
    QString friendly_name() const { return text("FriendlyName"); }
    QString bus_type() const { return text("BusType"); }
    // Size and Free as they came (for fmt_size); 0 when missing.
    QVariant size() const { return number("Size"); }
    QVariant free() const { return number("Free"); }
    std::optional<int> disk_number() const;

    // A missing or null key reads as empty text.
    QString text(const char* key) const;

  private:
    QVariant number(const char* key) const;
};

using DriveList = QList<DriveRecord>;

}  // namespace engine

Q_DECLARE_METATYPE(engine::DriveRecord)
