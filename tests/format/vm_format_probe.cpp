// The Linux format path as a command, for the real-kernel check (tests/vm/check_format.sh):
//   zelm-format-probe target N             disk N's description, as the confirmation reads it
//   zelm-format-probe format N MODE        reads disk N's identity, then formats it
//   zelm-format-probe format-as-usb DEV MODE
//                                          declares DEV a USB disk (number 9) and formats it;
//                                          the safety checks must still refuse a system disk
// Prints exit code, output and error of the run; exits with the run's exit code.
#include <QCoreApplication>
#include <cstdio>

#include "engine/format_outcome.h"
#include "platform/error.h"
#include "platform/linux_backend.h"

namespace {

int report(const platform::PsResult& r) {
    std::printf("exit=%d\n--- out\n%s\n--- err\n%s\n", r.exit_code, qPrintable(r.out),
                qPrintable(r.err));
    return r.exit_code;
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
        const platform::PsResult target = backend.format_target(n, 20);
        if (a[1] == QLatin1String("target")) {
            return report(target);
        }
        platform::FormatRequest request;
        request.disk_number = n;
        request.mode = a.value(3, QStringLiteral("quick"));
        request.expected = engine::read_format_target(target).identity;
        request.timeout_seconds = engine::format_mode(request.mode).timeout_seconds;
        return report(backend.format_usb_disk(request, platform::FormatWatch()));
    } catch (const std::exception& e) {
        std::printf("error: %s\n", e.what());
        return 3;
    }
}
