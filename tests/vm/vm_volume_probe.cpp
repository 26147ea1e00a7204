// The enumeration and the partition lookup of the Linux backend on the machine it runs on,
// for the real-kernel checks: vm_volume_probe volumes | lookup FOLDER | raw FOLDER. Prints
// key=value lines: each volume's fields, the partition's fields, or the user text of the
// failure (lines joined by " | ").
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <exception>

#include "engine/partition_info.h"
#include "platform/error.h"
#include "platform/linux_backend.h"
#include "tests/support/record_text.h"

namespace {

void say(const QString& key, const QString& value) {
    std::printf("%s=%s\n", qPrintable(key), value.toUtf8().constData());
}

int run(const QStringList& args) {
    platform::LinuxBackend backend;
    const QString what = args.value(1);
    if (what == QLatin1String("volumes")) {
        for (const platform::VolumeRecord& v : backend.enumerate_usb_volumes(20)) {
            say(QStringLiteral("volume"), record_text(v));
        }
        return 0;
    }
    if (what == QLatin1String("lookup")) {
        const platform::PartitionLookupResult r =
            backend.partition_lookup(args.value(2), engine::kPartitionLookupTimeoutSeconds);
        if (!r.partition) {
            say(QStringLiteral("error"),
                engine::partition_lookup_failure_text(r.failure, backend.name())
                    .replace(QLatin1Char('\n'), QStringLiteral(" | ")));
            return 1;
        }
        say(QStringLiteral("lookup"), record_text(*r.partition));
        return 0;
    }
    if (what == QLatin1String("raw")) {
        engine::DriveRecord selected;
        selected.volume.drive = args.value(2);
        try {
            say(QStringLiteral("partition"),
                record_text(engine::partition_raw_info(backend, selected)));
            return 0;
        } catch (const platform::Error& e) {
            say(QStringLiteral("error"),
                e.text().replace(QLatin1Char('\n'), QStringLiteral(" | ")));
            return 1;
        }
    }
    say(QStringLiteral("error"),
        QStringLiteral("usage: vm_volume_probe volumes | lookup FOLDER | raw FOLDER"));
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    try {
        return run(app.arguments());
    } catch (const std::exception& e) {
        say(QStringLiteral("error"), platform::error_text(e));
        return 1;
    }
}
