// Runs the program's disk safety, diagnosis, repair, format and image paths on the machine
// it runs on, for the real-kernel checks. N is a disk number, as the Repair page's choice or
// the selected volume names it:
//   vm_repair_driver disks | diagnose N | apply N | letter N | online N | readonly N |
//                    format N MODE | image N FILE
// Prints key=value lines; the exit code is the request's.
#include <QCoreApplication>
#include <cstdio>
#include <exception>

#include "engine/disk_image_save.h"
#include "engine/disk_verification.h"
#include "engine/format_outcome.h"
#include "engine/repair_diagnosis.h"
#include "platform/error.h"
#include "platform/linux_backend.h"

namespace {

// Line breaks in the value become spaces, so a tool's output of several lines stays one record and
// cannot be read as further keys.
void say(const QString& key, const QString& value) {
    std::printf("%s=%s\n", qPrintable(key),
                QString(value).replace(QLatin1Char('\n'), QLatin1Char(' ')).toUtf8().constData());
}

// The printed rc and the returned exit code follow the same test, 0 for success and 1 for failure,
// so a caller may read either.
int report(const platform::DiskOutcome& r) {
    say(QStringLiteral("rc"), QString::number(r.ok() ? 0 : 1));
    say(QStringLiteral("out"), r.output.trimmed());
    say(QStringLiteral("err"), r.technical.trimmed());
    return r.ok() ? 0 : 1;
}

// The words online, readonly and letter are also the command words that repair() takes, which lets
// apply pass the result straight on. An empty action gives "none"; TestDisk leaves the switch and
// gets the final return.
QString action_name(const std::optional<engine::RepairAction>& a) {
    if (!a) {
        return QStringLiteral("none");
    }
    switch (*a) {
        case engine::RepairAction::Online:
            return QStringLiteral("online");
        case engine::RepairAction::ReadOnly:
            return QStringLiteral("readonly");
        case engine::RepairAction::Letter:
            return QStringLiteral("letter");
        case engine::RepairAction::TestDisk:
            break;
    }
    return QStringLiteral("testdisk");
}

// A repair of the chosen disk as the Repair page runs it: read and tested, then changed.
int repair(platform::LinuxBackend& backend, const QString& what, int number) {
    // The disk is read anew by number here, and the changes below take its identity() rather than
    // the number, so they are aimed at the disk that was just verified.
    const platform::DiskRecord disk = engine::verify_usb_disk(backend, number);
    say(QStringLiteral("identity"), platform::identity_line(disk));
    const engine::SystemTexts texts = engine::system_texts(backend);
    if (what == QLatin1String("letter")) {
        // A letter request has its own failure text and prints it as a warning, so it returns
        // before the status and box lines of the other two repairs.
        const platform::DiskOutcome r = backend.assign_drive_letter(disk.identity(), 30);
        if (!r.ok()) {
            say(QStringLiteral("warning"), engine::drive_letter_failure_text(r, texts));
        }
        return report(r);
    }
    // Anything but "online" clears the read-only state. That holds because callers pass only
    // letter, online or readonly, and letter has already returned.
    const platform::DiskOutcome r = what == QLatin1String("online")
                                        ? backend.set_disk_online(disk.identity(), 30)
                                        : backend.clear_disk_read_only(disk.identity(), 30);
    const engine::OpReport op = engine::op_report(what, r, texts);
    say(QStringLiteral("status"), op.status);
    say(QStringLiteral("box"), op.box_text);
    return report(r);
}

// Turns one command into engine and backend calls and returns the exit code: 0 for done, 1 for a
// failed disk operation, 2 for an unknown command, 3 for a disk refused for formatting. Exceptions
// are left to main(), which also answers 3.
int run(const QStringList& args) {
    platform::LinuxBackend backend;
    // QStringList::value() gives an empty string past the end, so commands with fewer arguments
    // need no length checks; disks takes no N and does not use number.
    const QString what = args.value(1);
    const int number = args.value(2).toInt();
    if (what == QLatin1String("disks")) {
        for (const platform::DiskRecord& d : engine::read_usb_disks(backend)) {
            say(QStringLiteral("disk"),
                QStringLiteral("%1 safe=%2").arg(d.number).arg(d.is_safe_usb() ? "yes" : "no"));
        }
        return 0;
    }
    if (what == QLatin1String("diagnose") || what == QLatin1String("apply")) {
        const platform::DiskList disks = engine::read_usb_disks(backend);
        const std::optional<int> index = engine::repair_disk_index(disks, number);
        // A number that matches no listed disk is not an error here: the judge gets an empty
        // optional and gives its verdict on that, which is printed like any other.
        const engine::RepairVerdict v = engine::judge_disk(
            index ? std::optional<platform::DiskRecord>(disks.at(*index)) : std::nullopt,
            engine::system_texts(backend));
        say(QStringLiteral("disks"), QString::number(disks.size()));
        for (const auto& [item, result] : v.rows) {
            say(QStringLiteral("row"), item + QStringLiteral(": ") + result);
        }
        say(QStringLiteral("result"), v.recommend_text);
        say(QStringLiteral("action"), action_name(v.action));
        // apply first prints the whole diagnosis, then repairs only if the verdict names an action
        // the backend can carry out. With no action, or with TestDisk, it ends with 0 and changes
        // nothing.
        if (what == QLatin1String("apply") && v.action &&
            *v.action != engine::RepairAction::TestDisk) {
            return repair(backend, action_name(v.action), number);
        }
        return 0;
    }
    if (what == QLatin1String("letter") || what == QLatin1String("online") ||
        what == QLatin1String("readonly")) {
        return repair(backend, what, number);
    }
    if (what == QLatin1String("format")) {
        const platform::DiskRecord disk =
            engine::read_target_disk(backend, number, engine::no_safe_usb_disk_text());
        // The check comes before a request is built, so a disk that fails it never reaches
        // format_usb_disk. The code 3 is the one main() uses for exceptions.
        if (!disk.is_safe_usb()) {
            say(QStringLiteral("error"), QStringLiteral("تم إيقاف العملية لحماية قرص النظام."));
            return 3;
        }
        platform::FormatRequest request;
        request.target = disk.identity();
        const QString mode = args.value(3);
        // Only "full" and "secure" are recognised; a missing or different word means Quick.
        request.mode = mode == QLatin1String("full")     ? platform::FormatMode::Full
                       : mode == QLatin1String("secure") ? platform::FormatMode::Secure
                                                         : platform::FormatMode::Quick;
        // The time limit comes from the engine's entry for the chosen mode, so the mode must be
        // set first.
        request.timeout_seconds = engine::format_mode(request.mode).timeout_seconds;
        return report(backend.format_usb_disk(request, platform::FormatWatch()));
    }
    if (what == QLatin1String("image")) {
        // "Save disk image" as the window runs it: the safety test, then the imager.
        const platform::DiskRecord disk = engine::verify_usb_disk(backend, number);
        engine::DiskImageRequest request;
        // Number, size and name are taken from the verified record, not from the command line. The
        // map's path is derived from the image's path, so image_path has to be filled in before
        // it.
        request.disk_number = disk.number;
        request.size_hint = disk.size;
        request.image_path = args.value(3);
        request.map_path = engine::disk_image_map_path(request.image_path);
        request.source_name = platform::identity_line(disk);
        const engine::DiskImageSummary summary = engine::save_disk_image(backend, request, {});
        say(QStringLiteral("disk"), QString::number(disk.number));
        say(QStringLiteral("size"), QString::number(summary.disk_size));
        // Unreadable bytes do not make the run fail: the command still returns 0, and this line is
        // where a caller sees them.
        say(QStringLiteral("unreadable"), QString::number(summary.unreadable_bytes));
        return 0;
    }
    // The usage goes to stderr, so stdout holds key=value lines only.
    std::fprintf(stderr,
                 "usage: vm_repair_driver disks | diagnose N | apply N | letter N | online N | "
                 "readonly N | format N MODE | image N FILE\n");
    return 2;
}

}  // namespace

// The engine reports refusals and failures by exception. They are caught here and printed as an
// error line, so a script gets a text and exit code 3 instead of an aborted process.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    try {
        return run(app.arguments());
    } catch (const std::exception& e) {
        say(QStringLiteral("error"), platform::error_text(e));
        return 3;
    }
}
