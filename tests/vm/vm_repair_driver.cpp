// Runs the program's disk safety, diagnosis and repair paths on the machine it runs on,
// for the real-kernel checks: vm_repair_driver safe | diagnose | letter | online MODEL |
// readonly MODEL | image MODEL FILE. Prints key=value lines; the exit code is the request's.
#include <QCoreApplication>
#include <cstdio>
#include <exception>

#include "engine/disk_image_save.h"
#include "engine/disk_verification.h"
#include "engine/repair_diagnosis.h"
#include "platform/error.h"
#include "platform/linux_backend.h"

namespace {

void say(const QString& key, const QString& value) {
    std::printf("%s=%s\n", qPrintable(key), value.toUtf8().constData());
}

engine::DriveRecord record_of(const QString& model) {
    engine::DriveRecord r;
    r.volume.friendly_name = model;
    return r;
}

int report(const platform::PsResult& r) {
    say(QStringLiteral("rc"), QString::number(r.exit_code));
    say(QStringLiteral("out"), r.out.trimmed());
    say(QStringLiteral("err"), r.err.trimmed().replace(QLatin1Char('\n'), QLatin1Char(' ')));
    return r.exit_code;
}

int run(const QStringList& args) {
    platform::LinuxBackend backend;
    const QString what = args.value(1);
    if (what == QLatin1String("safe")) {
        say(QStringLiteral("disk"),
            QString::number(engine::selected_usb_disk_number_safe(backend)));
        return 0;
    }
    if (what == QLatin1String("diagnose")) {
        const QJsonArray disks = engine::read_disk_diagnosis(backend);
        const engine::RepairVerdict v = engine::judge_diagnosis(disks);
        say(QStringLiteral("disks"), QString::number(disks.size()));
        for (const auto& [item, result] : v.rows) {
            say(QStringLiteral("row"), item + QStringLiteral(": ") + result);
        }
        say(QStringLiteral("result"), v.recommend_text);
        say(QStringLiteral("action"), v.action.value_or(QStringLiteral("none")));
        return 0;
    }
    if (what == QLatin1String("letter")) {
        const platform::PsResult r =
            backend.assign_drive_letter(engine::kRepairScriptTimeoutSeconds);
        if (r.exit_code != 0) {
            say(QStringLiteral("warning"), engine::drive_letter_failure_text(r.err));
        }
        return report(r);
    }
    if (what == QLatin1String("online") || what == QLatin1String("readonly")) {
        const std::optional<engine::DriveRecord> current = record_of(args.value(2));
        const engine::VerifiedDisk disk = engine::verify_usb_disk(backend, current);
        say(QStringLiteral("identity"), disk.identity);
        const platform::PsResult r =
            what == QLatin1String("online")
                ? backend.set_disk_online(disk.number, disk.model, disk.size, 30)
                : backend.clear_disk_read_only(disk.number, disk.model, disk.size, 30);
        const engine::OpReport op = engine::op_report(what, r);
        say(QStringLiteral("status"), op.status);
        say(QStringLiteral("box"),
            QString(op.box_text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        return report(r);
    }
    if (what == QLatin1String("image")) {
        // "Save disk image" as the window runs it: the safety test, then the imager.
        const std::optional<engine::DriveRecord> current = record_of(args.value(2));
        const engine::VerifiedDisk disk = engine::verify_usb_disk(backend, current);
        engine::DiskImageRequest request;
        request.disk_number = disk.number;
        request.size_hint = disk.size;
        request.image_path = args.value(3);
        request.map_path = engine::disk_image_map_path(request.image_path);
        request.source_name = disk.identity;
        const engine::DiskImageSummary summary = engine::save_disk_image(backend, request, {});
        say(QStringLiteral("disk"), QString::number(disk.number));
        say(QStringLiteral("size"), QString::number(summary.disk_size));
        say(QStringLiteral("unreadable"), QString::number(summary.unreadable_bytes));
        return 0;
    }
    std::fprintf(stderr,
                 "usage: vm_repair_driver safe|diagnose|letter|online M|readonly M|image M FILE\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    try {
        return run(app.arguments());
    } catch (const std::exception& e) {
        say(QStringLiteral("error"), platform::error_text(e));
        return 3;
    }
}
