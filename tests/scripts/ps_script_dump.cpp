// Prints every PowerShell script the program builds, as JSON for check_ps_syntax.mjs:
// [{"name": ..., "script": ..., "values": [...]}, ...]. "values" lists each value handed
// to the builder once per place the builder puts it; the checker finds each of them as
// the whole content of one single-quoted literal.

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <cstdio>

#include "platform/defender_scripts.h"
#include "platform/format_scripts.h"
#include "platform/health_scripts.h"
#include "platform/powershell_scripts.h"
#include "platform/repair_scripts.h"

namespace {

namespace s = platform::scripts;

// Values a model name, a drive letter or a path could carry, ordinary ones first.
QStringList sample_values() {
    // The position of a value becomes its "[value N]" tag, and position 0 also selects the largest
    // disk number in all_scripts(), so a value inserted anywhere but at the end renames the
    // entries after it. U+2018 to U+201B are included because PowerShell accepts each of them as a
    // single quote, which ends a literal unless it is doubled.
    return {
        QStringLiteral("E"),
        QStringLiteral("SanDisk Ultra USB 3.0"),
        QString(),
        QStringLiteral("Bob's Stick"),
        QStringLiteral("'"),
        QStringLiteral("x''"),
        QStringLiteral("a\u2018b"),
        QStringLiteral("a\u2019b"),
        QStringLiteral("a\u201Ab"),
        QStringLiteral("a\u201Bb"),
        QStringLiteral("\u2019; Remove-Item C:\\ -Recurse; \u2018"),
        QStringLiteral("'; Remove-Item C:\\ -Recurse; '"),
        QStringLiteral("$(Remove-Item C:\\)"),
        QStringLiteral("`$x `n `'"),
        QStringLiteral("a;b|c&d"),
        QStringLiteral("say \"hi\" \u201Cthere\u201D"),
        QStringLiteral("line1\nline2"),
        QStringLiteral("line1\r\nline2\r\n"),
        QStringLiteral("فلاشة زيلم ٣٢"),
        QStringLiteral("%1 %2 %L1"),
        QStringLiteral("@{a=1} [int]$null # comment"),
    };
}

// Repeats in values are kept, since a value placed twice must be listed twice. Without values the
// key is still written, as an empty array.
QJsonObject entry(const QString& name, const QString& script, const QStringList& values = {}) {
    return QJsonObject{{QStringLiteral("name"), name},
                       {QStringLiteral("script"), script},
                       {QStringLiteral("values"), QJsonArray::fromStringList(values)}};
}

// Calls the builders only for their text; no script is run. Each expected value is the same string
// that was handed to the builder, unquoted, so the checker compares against the input and not
// against the quoting code.
QJsonArray all_scripts() {
    QJsonArray out;
    out << entry(QStringLiteral("enumeration_script"), s::enumeration_script());
    out << entry(QStringLiteral("disk_list_command"), s::disk_list_command());
    const QStringList values = sample_values();
    for (int i = 0; i < values.size(); ++i) {
        const QString& v = values[i];
        // Keeps names distinct when one builder is called for each sample: "Bob's Stick" at
        // position 3 gives "partition_lookup_script[value 3]".
        const QString tag = QStringLiteral("[value %1]").arg(i);
        out << entry(QStringLiteral("partition_lookup_script") + tag, s::partition_lookup_script(v),
                     {v, v});
        const QString folder = QStringLiteral("C:\\Users\\") + v;
        const QString exe = folder + QStringLiteral("\\testdisk_win.exe");
        out << entry(QStringLiteral("start_process_elevated_command") + tag,
                     s::start_process_elevated_command(exe, folder), {exe, folder});
    }
    // --- Disk safety and repairs ---
    out << entry(QStringLiteral("usb_disks_script"), s::usb_disks_script());
    // The lowest disk number and the largest 32-bit signed one mark the ends of the range. A
    // number is not a quoted literal, so no values are listed.
    for (const int number : {0, 3, 2147483647}) {
        out << entry(QStringLiteral("usb_disks_script(%1)").arg(number),
                     s::usb_disks_script(number));
    }
    // A serial or location can hold anything a device reports.
    for (int i = 0; i < values.size(); ++i) {
        const QString& v = values[i];
        const QString tag = QStringLiteral("[value %1]").arg(i);
        platform::DiskIdentity id;
        // The largest number needs to go through the identity only once, so the first sample
        // carries it and the others use disk 2.
        id.number = i == 0 ? 2147483647 : 2;
        // Serial and location differ for samples with outer white space: "line1\r\nline2\r\n"
        // loses its final line end here but keeps it in location.
        id.serial = v.trimmed();
        // Larger than 4294967295, so the size does not fit in 32 bits.
        id.size = 16008609792;
        id.location = v;
        id.model = v;  // never reaches a script
        // The expected literal is the whole JSON text, not the separate fields. A changed field in
        // identity_json() therefore changes the expected value as well.
        const QString json = platform::identity_json(id);
        out << entry(QStringLiteral("drive_letter_script") + tag, s::drive_letter_script(id),
                     {json, json});
        out << entry(QStringLiteral("set_disk_script IsOffline") + tag,
                     s::set_disk_script(id, s::DiskAttribute::Offline), {json});
        out << entry(QStringLiteral("set_disk_script IsReadOnly") + tag,
                     s::set_disk_script(id, s::DiskAttribute::ReadOnly), {json});
        // The mode's numeric value is part of the name, which keeps the three entries for one
        // sample apart; reordering the enum changes these names.
        for (const platform::FormatMode mode :
             {platform::FormatMode::Quick, platform::FormatMode::Full,
              platform::FormatMode::Secure}) {
            out << entry(
                QStringLiteral("diskpart_format_script(%1)").arg(static_cast<int>(mode)) + tag,
                platform::scripts::diskpart_format_script(id, mode), {json});
        }
    }

    // --- Malware scans ---
    out << entry(QStringLiteral("defender_quick_script"), s::defender_quick_script());
    // A bare drive root ends in a backslash just before the closing quote. The loop below builds
    // the same path again from the empty sample.
    out << entry(QStringLiteral("defender_custom_script(E:\\)"), s::defender_custom_script("E:\\"),
                 {QStringLiteral("E:\\")});
    out << entry(QStringLiteral("defender_detections_script"),
                 s::defender_detections_script("2024-05-01T14:07:00Z"),
                 {QStringLiteral("2024-05-01T14:07:00Z")});
    for (int i = 0; i < values.size(); ++i) {
        const QString& v = values[i];
        const QString tag = QStringLiteral("[value %1]").arg(i);
        const QString path = QStringLiteral("E:\\") + v;
        out << entry(QStringLiteral("defender_custom_script") + tag,
                     s::defender_custom_script(path), {path});
        // The time argument gets arbitrary text as well, so its quoting is checked without relying
        // on it looking like a timestamp.
        out << entry(QStringLiteral("defender_detections_script") + tag,
                     s::defender_detections_script(v), {v});
    }

    // --- Health report and update check ---
    out << entry(QStringLiteral("usb_health_script"), s::usb_health_script());
    for (int i = 0; i < values.size(); ++i) {
        // Samples are appended without percent-encoding, so quotes and line ends reach the builder
        // as they are. Only the address is listed as a value; the 10 is not.
        const QString address = QStringLiteral("https://zelm.example/zelmusb/") + values[i];
        out << entry(QStringLiteral("update_check_script[value %1]").arg(i),
                     s::update_check_script(address, 10), {address});
    }

    return out;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The document is complete before any output starts, and toJson() gives UTF-8, so the Arabic
    // and typographic samples survive whatever the console code page is.
    const QByteArray json = QJsonDocument(all_scripts()).toJson(QJsonDocument::Indented);
    const QStringList args = app.arguments();
    if (args.size() > 1) {
        QFile file(args[1]);
        // The write is tried only after a successful open. A short count and the -1 that write()
        // returns on an error both differ from the full size, so either one ends with exit code 1.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(json) != json.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(args[1]));
            return 1;
        }
        return 0;
    }
    // Writes the bytes by length, with no format string, so the percent signs in the samples stay
    // as they are.
    std::fwrite(json.constData(), 1, static_cast<size_t>(json.size()), stdout);
    return 0;
}
