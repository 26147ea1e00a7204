#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// JSON text in the shape of PowerShell's `ConvertTo-Json -Compress`: keys in the order they
// are added (QJsonObject would sort them), no spaces.

namespace platform {

class CompactJsonObject {
  public:
    CompactJsonObject& add(const char* key, const QString& value);
    CompactJsonObject& add(const char* key, qint64 value);
    CompactJsonObject& add(const char* key, std::optional<qint64> value);  // none is null
    CompactJsonObject& add_bool(const char* key, bool value);
    QString text() const;

  private:
    CompactJsonObject& add_raw(const char* key, const QString& json);
    QStringList members_;
};

// A JSON string literal.
QString json_string(const QString& value);

// ConvertTo-Json's output for a list: nothing for none, the object for one, an array else.
QString json_list(const QStringList& objects);

}  // namespace platform
