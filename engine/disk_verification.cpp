#include "engine/disk_verification.h"

#include <QRegularExpression>
#include <QStringList>

#include "engine/error.h"
#include "platform/backend.h"

namespace engine {

namespace {

std::optional<int> decimal_number(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    const QString trimmed = text.trimmed();
    if (!digits.match(trimmed).hasMatch()) {
        return std::nullopt;
    }
    return trimmed.toInt();
}

}  // namespace

QString no_safe_usb_disk_text() {
    return QStringLiteral("تعذر تحديد قرص USB آمن للعملية.");
}

QString no_usb_disk_number_text() {
    return QStringLiteral("تعذر تحديد رقم قرص USB.");
}

QString usb_safety_refused_text() {
    return QStringLiteral("تم إيقاف العملية: القرص لم يجتز حماية USB/System.");
}

int selected_usb_disk_number_safe(platform::Backend& backend) {
    const PsResult r = backend.safe_usb_disk_number(kDiskNumberTimeoutSeconds);
    if (r.exit_code != 0) {
        throw Error(no_safe_usb_disk_text());
    }
    const std::optional<int> number = decimal_number(r.out);
    if (!number) {
        throw Error(no_safe_usb_disk_text());
    }
    return *number;
}

std::optional<int> selected_disk_number(platform::Backend& backend,
                                        const std::optional<DriveRecord>& current) {
    if (!current) {
        return std::nullopt;
    }
    // The exit code plays no part: only a number in the output counts.
    const PsResult r =
        backend.usb_disk_number_for_model(current->friendly_name(), kDiskNumberTimeoutSeconds);
    return decimal_number(r.out);
}

VerifiedDisk verify_usb_disk(platform::Backend& backend,
                             const std::optional<DriveRecord>& current) {
    const std::optional<int> number = selected_disk_number(backend, current);
    if (!number) {
        throw Error(no_usb_disk_number_text());
    }
    const PsResult r = backend.disk_identity(*number, kDiskIdentityTimeoutSeconds);
    const QString line = r.out.trimmed();
    const QStringList fields = line.split(QLatin1Char('|'));
    if (fields.size() < 6 || fields.at(2).toUpper() != QLatin1String("USB") ||
        fields.at(3).toLower() == QLatin1String("true") ||
        fields.at(4).toLower() == QLatin1String("true")) {
        throw Error(usb_safety_refused_text());
    }
    VerifiedDisk disk;
    disk.number = *number;
    disk.identity = line;
    // A model may itself hold "|": the model is everything between the number and the
    // last four fields.
    disk.model = fields.mid(1, fields.size() - 5).join(QLatin1Char('|'));
    disk.size = fields.last().trimmed().toLongLong();
    return disk;
}

}  // namespace engine
