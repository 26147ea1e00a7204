// The Linux format path as a command, for the real-kernel check (tests/vm/check_format.sh):
//   zelm-format-probe target N             disk N's description, as the confirmation reads it
//   zelm-format-probe format N MODE        reads disk N's identity, then formats it
//   zelm-format-probe format-as-usb DEV MODE
//                                          declares DEV a USB disk (number 9) and formats it;
//                                          the safety checks must still refuse a system disk
// Prints exit code, output and error of the run; exits with the run's exit code.
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

#include "engine/format_outcome.h"
#include "platform/error.h"
#include "platform/linux_backend.h"

namespace {

int report(int code, const QString& out, const QString& err) {
    std::printf("exit=%d\n--- out\n%s\n--- err\n%s\n", code, qPrintable(out), qPrintable(err));
    return code;
}

QString description(const platform::DiskRecord& d) {
    QJsonArray volumes;
    for (const platform::PartitionRecord& p : d.partitions) {
        if (!p.letter.isEmpty()) {
            volumes.append(QJsonObject{{QStringLiteral("Drive"), p.letter},
                                       {QStringLiteral("Label"), p.label},
                                       {QStringLiteral("FileSystem"), p.file_system}});
        }
    }
    const QJsonObject o{{QStringLiteral("Number"), d.number},
                        {QStringLiteral("Model"), d.model},
                        {QStringLiteral("Size"), static_cast<double>(d.size)},
                        {QStringLiteral("SerialNumber"), d.serial},
                        {QStringLiteral("BusType"), platform::bus_type_name(d.bus)},
                        {QStringLiteral("IsBoot"), d.is_boot},
                        {QStringLiteral("IsSystem"), d.is_system},
                        {QStringLiteral("Volumes"), volumes}};
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() < 3) {
        std::fprintf(stderr,
                     "usage: zelm-format-probe target N | format N MODE | "
                     "format-as-usb DEV MODE\n");
        return 2;
    }
    try {
        platform::LinuxBackendSettings settings;
        int n = a[2].toInt();
        if (a[1] == QLatin1String("format-as-usb")) {
            n = 9;
            settings.usb_disks.insert(n, a[2]);
        }
        platform::LinuxBackend backend(settings);
        const std::optional<platform::DiskRecord> target = backend.disk(n, 20);
        if (!target) {
            return report(1, QString(), QStringLiteral("There is no disk %1.").arg(n));
        }
        if (a[1] == QLatin1String("target")) {
            return report(0, description(*target), QString());
        }
        platform::FormatRequest request;
        request.target = target->identity();
        const QString mode = a.value(3, QStringLiteral("quick"));
        request.mode = mode == QLatin1String("full")     ? platform::FormatMode::Full
                       : mode == QLatin1String("secure") ? platform::FormatMode::Secure
                                                         : platform::FormatMode::Quick;
        request.timeout_seconds = engine::format_mode(request.mode).timeout_seconds;
        const platform::DiskOutcome r = backend.format_usb_disk(request, platform::FormatWatch());
        return report(r.ok() ? 0 : 1, r.output, r.technical);
    } catch (const std::exception& e) {
        std::printf("error: %s\n", e.what());
        return 3;
    }
}
