#include "engine/usb_enumeration.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <exception>

#include "platform/backend.h"

namespace engine {

namespace {
constexpr int kEnumerationTimeoutSeconds = 20;
}

DriveList parse_drive_list(const PsResult& result) {
    DriveList drives;
    const QString out = result.out.trimmed();
    if (result.exit_code != 0 || out.isEmpty()) {
        return drives;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(out.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        return drives;
    }
    if (doc.isArray()) {
        for (const QJsonValue& item : doc.array()) {
            if (item.isObject()) {
                drives.append(DriveRecord{item.toObject()});
            }
        }
    } else if (doc.isObject()) {
        drives.append(DriveRecord{doc.object()});
    }
    return drives;
}

DriveList get_usb_drives(platform::Backend& backend) {
    try {
        return parse_drive_list(backend.enumerate_usb_volumes(kEnumerationTimeoutSeconds));
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace engine
