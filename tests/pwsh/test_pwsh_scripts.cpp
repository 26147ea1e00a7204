// Every script the program sends to PowerShell, run by a real PowerShell through the
// program's own runners, on recorded machine descriptions. Only the Windows cmdlets are
// stand-ins (tests/pwsh/standin: Storage, CIM, Defender, Start-Process); the script text,
// the runner, the PowerShell language and ConvertTo-Json are the real ones, and the answer
// is read back by the program's own parser.
//
// A case is one row of tests/pwsh/cases.json: the request ("script"), its arguments, the
// machine (tests/pwsh/machines/<name>.json) and what must come back: the parsed result, exit
// codes, what standard error must hold (nothing, unless listed) and the changes the script
// asked the machine for (none, unless listed).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <map>

#include "engine/disk_verification.h"
#include "engine/drive_record.h"
#include "engine/format_outcome.h"
#include "engine/malware_scan_outcome.h"
#include "engine/partition_info.h"
#include "engine/program_site.h"
#include "engine/repair_diagnosis.h"
#include "engine/update_check.h"
#include "engine/usb_enumeration.h"
#include "platform/error.h"
#include "platform/error_record_kind.h"
#include "platform/powershell_scripts.h"
#include "platform/ps_runner.h"
#include "platform/windows_backend.h"

namespace {

namespace s = platform::scripts;

// ZELM_SOURCE_DIR is a string literal supplied by the build and joined to the rest at compile
// time, so the cases are found whatever the working directory is.
const QString kPwshDir = QStringLiteral(ZELM_SOURCE_DIR "/tests/pwsh");
// Names the version folder to look in below the install folder; a different version installed
// there is not found.
const char kPwshVersion[] = "7.6.9";

// The real PowerShell: ZELM_PWSH, else the folder scripts/setup.sh installs into, else PATH.
QString find_pwsh() {
    // An explicit choice is final: if it is not executable the answer is empty and the PowerShell
    // tests are skipped, instead of quietly running on another copy.
    const QString named = qEnvironmentVariable("ZELM_PWSH");
    if (!named.isEmpty()) {
        return QFileInfo(named).isExecutable() ? named : QString();
    }
    QString home = qEnvironmentVariable("ZELM_PWSH_HOME");
    if (home.isEmpty()) {
        home = QDir::homePath() + QStringLiteral("/.local/share/zelm-pwsh");
    }
    // Gives <home>/<version>/pwsh, with the version in kPwshVersion.
    const QString installed =
        home + QLatin1Char('/') + QLatin1String(kPwshVersion) + QStringLiteral("/pwsh");
    if (QFileInfo(installed).isExecutable()) {
        return installed;
    }
    // Empty when PATH has none either, which the tests take as a reason to skip.
    return QStandardPaths::findExecutable(QStringLiteral("pwsh"));
}

// A file that is missing, unreadable or not a JSON object gives an empty object, so callers have
// to test for emptiness where that matters.
QJsonObject read_json_object(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(f.readAll()).object();
}

// The keys of every object at the top level of a JSON text (or of every object of a
// top-level array), in the order the text gives them; QJsonObject keeps no order.
QList<QStringList> top_level_key_orders(const QString& json) {
    // One list per object found, so three drives in an array give three lists. Text with no object
    // gives none.
    QList<QStringList> out;
    int depth = 0;
    // Depth at which the wanted keys stand: 1 for {"a":1}, and 2 for [{"a":1}], where the array
    // itself takes the first level.
    int object_depth = json.trimmed().startsWith(QLatin1Char('[')) ? 2 : 1;
    bool in_string = false;
    // True only between the start of a member and the end of its key; it is what tells a key from
    // a string value.
    bool expect_key = false;
    QString token;
    // For {"a":{"b":1},"c":2} the result is a, c. The brace sets expect_key and "a" is taken; "b"
    // lies at depth 2 and is passed over; the comma back at depth 1 sets expect_key again for "c".
    for (int i = 0; i < json.size(); ++i) {
        const QChar c = json[i];
        if (in_string) {
            // Keeps the backslash and takes the next character unseen, so an escaped quote does
            // not end the string. The escape is decoded later.
            if (c == QLatin1Char('\\')) {
                token += c;
                if (i + 1 < json.size()) {
                    token += json[++i];
                }
            } else if (c == QLatin1Char('"')) {
                in_string = false;
                // Strings that are values, or keys of nested objects, fail this test and are
                // dropped.
                if (expect_key && depth == object_depth) {
                    // The raw token is put back between quotes and parsed, so an escaped key
                    // compares equal to its plain spelling.
                    out.last() << QJsonDocument::fromJson("[\"" + token.toUtf8() + "\"]")
                                      .array()
                                      .at(0)
                                      .toString();
                }
                // After the key comes the value; a string there must not be taken for another key.
                expect_key = false;
            } else {
                token += c;
            }
            // Brackets and commas inside a string must not reach the depth counting below.
            continue;
        }
        if (c == QLatin1Char('"')) {
            in_string = true;
            token.clear();
        } else if (c == QLatin1Char('{') || c == QLatin1Char('[')) {
            ++depth;
            // The depth is raised first, so an object in a top-level array is seen at depth 2.
            // Arrays raise the depth as well but never start a key list.
            if (c == QLatin1Char('{') && depth == object_depth) {
                out << QStringList();
                expect_key = true;
            }
        } else if (c == QLatin1Char('}') || c == QLatin1Char(']')) {
            --depth;
        } else if (c == QLatin1Char(',') && depth == object_depth) {
            // Only a comma between members of a wanted object announces a key; commas inside
            // nested values or between array items stand at another depth.
            expect_key = true;
        }
    }
    return out;
}

// What one request gave: every PowerShell run it made, the program's reading of it, and any
// way in which the raw answer breaks the wire format.
struct Outcome {
    // In the order they ran. The test copies them from the backend after the request, so a request
    // need not fill this in.
    QList<platform::PsResult> runs;
    // Compared as a whole with the row's "result"; it stays null for requests that read nothing
    // back.
    QJsonValue result;
    QString failure_text;  // a failure's own words outside the result (a scan's listing)
    // Any entry fails the case, before the result is looked at.
    QStringList problems;
};

using Switch = std::function<void()>;  // moves the machine on to its "machine_after" state

// The Windows backend, keeping each raw answer for the checks. From its run number
// "switch_at" on (counting from 0; 1 when not given), the machine is the row's "machine_after".
class RecordingBackend : public platform::WindowsBackend {
  public:
    // Takes the switch as a function, as only the test knows how to install a machine. An empty
    // function means no switch.
    RecordingBackend(Switch next_machine, int switch_at)
        : next_machine_(std::move(next_machine)), switch_at_(switch_at) {}

    QList<platform::PsResult> runs;

    // Any other script the program runs directly through the engine runner.
    platform::PsResult run_engine(const QString& script, int timeout_seconds) {
        // Recorded like the backend's own requests, so exit codes and error output are checked in
        // the same way.
        return keep([&] { return engine_v220::run_ps(script, timeout_seconds); });
    }

    platform::PsResult run_enumeration_script(int t) override {
        // Each override names the base class explicitly; a plain call would come back to this
        // override without end.
        return keep([&] { return WindowsBackend::run_enumeration_script(t); });
    }
    platform::PsResult run_partition_script(const QString& letter, int t) override {
        return keep([&] { return WindowsBackend::run_partition_script(letter, t); });
    }
    platform::PsResult usb_health_report(int t) override {
        return keep([&] { return WindowsBackend::usb_health_report(t); });
    }
    platform::PsResult fetch_update_info(const QString& address, int request_t, int run_t,
                                         int limit) override {
        return keep(
            [&] { return WindowsBackend::fetch_update_info(address, request_t, run_t, limit); });
    }
    platform::MalwareScanRun run_malware_scan(const platform::MalwareScan& scan, int t) override {
        // One call here stands for two results. The count therefore jumps by two, and a switch set
        // for the run in between would not take place.
        before_run();
        const platform::MalwareScanRun run = WindowsBackend::run_malware_scan(scan, t);
        // Scan first, listing second; the malware_scan request relies on this order when it reads
        // runs[1].
        runs << run.scan << run.detections;
        return run;
    }

  protected:
    // Every disk request's script, whichever typed request runs it.
    platform::PsResult run_disk_script(const QString& script, int t) override {
        // The typed disk requests end here, so recording at this one point covers them without an
        // override for each.
        return keep([&] { return WindowsBackend::run_disk_script(script, t); });
    }

  private:
    // Switches the machine if it is time, runs the request and stores its answer. The caller gets
    // a copy of the stored result, so what the program reads and what the checks see are the same.
    template <typename Request>
    platform::PsResult keep(Request request) {
        // Must come before the run, since the count of finished runs is the number of the run
        // about to start.
        before_run();
        runs << request();
        return runs.last();
    }
    void before_run() {
        // Equality makes the switch happen at one count only. With switch_at 1, run 0 sees the
        // first machine and run 1 the next, which imitates a disk swapped between the check and
        // the change.
        if (runs.size() == switch_at_ && next_machine_) {
            next_machine_();
        }
    }
    Switch next_machine_;
    int switch_at_ = 1;
};

// The order counts as well as the names. Every object in the output is compared, and empty output
// has no objects and so raises no problem.
void check_key_order(const QString& out, const QStringList& keys, Outcome& o) {
    for (const QStringList& found : top_level_key_orders(out)) {
        if (found != keys) {
            o.problems << QStringLiteral("keys %1, expected %2")
                              .arg(found.join(QLatin1Char(',')), keys.join(QLatin1Char(',')));
        }
    }
}

// ConvertTo-Json's shape: one item is an object, more are an array, none is nothing.
void check_list_shape(const QString& raw, qsizetype items, Outcome& o) {
    // Trimmed first, because PowerShell ends its output with a line break that would hide an empty
    // answer.
    const QString out = raw.trimmed();
    const bool is_array = out.startsWith(QLatin1Char('['));
    // For one item "[{...}]" is wrong and "{...}" right; for two it is the other way round; for
    // none any text is wrong. The count is what the program's reader made of the text, so a lost
    // item can show up here too.
    if ((items == 1 && is_array) || (items > 1 && !is_array) || (items == 0 && !out.isEmpty())) {
        // Only the first 200 characters are quoted, to keep the failure message readable.
        o.problems << QStringLiteral("%1 items printed as: %2").arg(items).arg(out.left(200));
    }
}

// JSON leaves PowerShell as ASCII, whatever the console code page on Windows.
void check_ascii(const QString& out, Outcome& o) {
    for (const QChar c : out) {
        if (c.unicode() > 0x7F) {
            o.problems << QStringLiteral("non-ASCII character U+%1 in JSON output")
                              .arg(c.unicode(), 4, 16, QLatin1Char('0'));
            // The first hit is enough; going on would add a problem for each letter of an Arabic
            // label.
            return;
        }
    }
}

// The update server (tests/pwsh/update_server.py on 127.0.0.1), "http://127.0.0.1:port".
QString& update_server_base() {
    // Created at first use and shared by the setup, which assigns it, and the update_check
    // request. It stays empty when the server did not start.
    static QString base;
    return base;
}

// Turns the enum into the word used in cases.json. Renaming an enumerator leaves the rows valid as
// long as these strings stay.
QString update_kind_name(engine::UpdateOutcome::Kind kind) {
    switch (kind) {
        case engine::UpdateOutcome::Kind::Unreachable:
            return QStringLiteral("Unreachable");
        case engine::UpdateOutcome::Kind::Unreadable:
            return QStringLiteral("Unreadable");
        case engine::UpdateOutcome::Kind::UpToDate:
            return QStringLiteral("UpToDate");
        case engine::UpdateOutcome::Kind::Newer:
            return QStringLiteral("Newer");
    }
    // Reached only by a value outside the enum; the empty name then matches no expected word.
    return QString();
}

// Used for both the scan and the listing of detections, which can fail separately.
QString scan_failure_name(engine::ScanFailure failure) {
    switch (failure) {
        case engine::ScanFailure::None:
            return QStringLiteral("None");
        case engine::ScanFailure::Unavailable:
            return QStringLiteral("Unavailable");
        case engine::ScanFailure::Permission:
            return QStringLiteral("Permission");
        case engine::ScanFailure::Failed:
            return QStringLiteral("Failed");
    }
    return QString();
}

// ZELM_PWSH_SHARD=i/n keeps every n-th row, so CTest can run the shards side by side.
bool in_this_shard(int row) {
    // An unset variable splits into a single empty part, so the size test below keeps all rows.
    const QStringList shard = qEnvironmentVariable("ZELM_PWSH_SHARD").split(QLatin1Char('/'));
    if (shard.size() != 2) {
        return true;
    }
    // Shards count from 0: "1/4" keeps rows 1, 5 and 9, and "4/4" would keep none. The qMax avoids
    // a division by zero when n is 0 or not a number.
    return row % qMax(1, shard[1].toInt()) == shard[0].toInt();
}

// One error to raise and the kind the program must read from it.
struct KindRow {
    // Also the name of the test row, so it has to be unique among the rows to be of use in a
    // report.
    const char* name;
    QString raise;  // a PowerShell statement that raises the error
    platform::ErrorRecordKind kind;
};

// Error records by the codes of the Storage, CIM and Defender modules (as the stand-ins
// describe them), exceptions and the scripts' own markers.
QList<KindRow> error_kind_rows() {
    using K = platform::ErrorRecordKind;
    // Builds a call to Write-Record, a function that error_kinds defines at the head of its
    // script. The arguments land in single-quoted PowerShell strings, so none of them may hold a
    // single quote.
    const auto record = [](const char* id, const char* category, const char* message) {
        return QStringLiteral("Write-Record '%1' '%2' '%3'")
            .arg(QLatin1String(id), QLatin1String(category), QString::fromUtf8(message));
    };
    // The Arabic row repeats an English one with the same id and category, so the kind has to come
    // from the codes and not from the words. In the IOException row, -2147024877 is 0x80070013 as
    // a signed 32-bit number, the code of the write-protected row above it.
    return {
        {"MI RESULT 2, PermissionDenied",
         record("MI RESULT 2", "PermissionDenied",
                "Access to a CIM resource was not available to the client."),
         K::Permission},
        {"MI RESULT 2 in Arabic words",
         record("MI RESULT 2", "PermissionDenied", "لم يكن الوصول إلى مورد CIM متاحًا للعميل."),
         K::Permission},
        {"StorageWMI 40001 access denied",
         record("StorageWMI 40001", "NotSpecified", "Access denied"), K::Permission},
        {"StorageWMI 6 disk in use", record("StorageWMI 6", "NotSpecified", "The disk is in use."),
         K::Busy},
        {"StorageWMI 42002 access path in use",
         record("StorageWMI 42002", "InvalidOperation",
                "The requested access path is already in use."),
         K::Busy},
        {"StorageWMI 4 failed: no kind", record("StorageWMI 4", "NotSpecified", "Failed"), K::None},
        {"StorageWMI 1 not supported: no kind",
         record("StorageWMI 1", "InvalidOperation", "Not Supported"), K::None},
        {"Defender service not running",
         record("HRESULT 0x800106ba", "NotSpecified",
                "Operation failed with the following error: 0x800106ba"),
         K::Unavailable},
        {"E_ACCESSDENIED", record("HRESULT 0x80070005", "NotSpecified", "x"), K::Permission},
        {"write protected", record("HRESULT 0x80070013", "NotSpecified", "x"), K::ReadOnly},
        {"not ready", record("HRESULT 0x80070015", "NotSpecified", "x"), K::NoMedium},
        {"CRC error", record("HRESULT 0x80070017", "NotSpecified", "x"), K::Io},
        {"I/O device error, upper-case hex", record("HRESULT 0x8007045D", "NotSpecified", "x"),
         K::Io},
        {"sharing violation", record("HRESULT 0x80070020", "NotSpecified", "x"), K::Busy},
        {"E_FAIL: no kind", record("HRESULT 0x80004005", "NotSpecified", "x"), K::None},
        {"an unknown id, PermissionDenied", record("SomethingElse", "PermissionDenied", "x"),
         K::Permission},
        {"the exception's HRESULT: write protected",
         QStringLiteral("throw [System.IO.IOException]::new('x', -2147024877)"), K::ReadOnly},
        {"UnauthorizedAccessException",
         QStringLiteral("throw [System.UnauthorizedAccessException]::new('x')"), K::Permission},
        {"the cmdlet is not there", QStringLiteral("Start-MpScanThatIsNotThere"), K::Unavailable},
        {"the script's own marker: no kind", QStringLiteral("throw 'SAFETY'"), K::None},
    };
}

// A missing argument and one that is not a string both give an empty string.
QString text_arg(const QJsonObject& args, const char* key) {
    return args.value(QLatin1String(key)).toString();
}

// Builds the selection that a window would hold. Name and drive come from the row; bus and disk
// are set to pass, so that a refusal comes from what the script finds on the machine.
std::optional<engine::DriveRecord> selected_volume(const QJsonObject& args) {
    engine::DriveRecord r;
    r.volume.drive = text_arg(args, "drive");
    r.volume.friendly_name = text_arg(args, "name");
    r.volume.bus_type = platform::BusType::Usb;
    r.volume.has_disk = true;
    return r;
}

// The partition as the script printed it, under its keys.
QJsonObject partition_json(const platform::PartitionInfo& p) {
    // The keys mirror the script's, so a row's expectation can be read next to the raw output.
    // Offsets and sizes go through double, which holds whole numbers exactly up to 2^53.
    return QJsonObject{{QStringLiteral("DiskNumber"), p.disk_number},
                       {QStringLiteral("Offset"), static_cast<double>(p.offset)},
                       {QStringLiteral("Size"), static_cast<double>(p.size)},
                       {QStringLiteral("FileSystem"), p.file_system},
                       {QStringLiteral("Model"), p.model},
                       {QStringLiteral("BusType"), platform::bus_type_name(p.bus_type)},
                       {QStringLiteral("IsBoot"), p.is_boot},
                       {QStringLiteral("IsSystem"), p.is_system}};
}

// A refusal is a result like any other: the row expects the program's own words for it under
// "error".
QJsonObject error_result(const std::exception& e) {
    return QJsonObject{{QStringLiteral("error"), platform::error_text(e)}};
}

// Shorter keys than the script's: these show the parsed record and are not a copy of the wire
// format.
QJsonObject disk_json(const platform::DiskRecord& d) {
    QJsonArray parts;
    for (const platform::PartitionRecord& p : d.partitions) {
        // Partitions keep the record's order, and arrays are compared in order, so a reordering
        // fails the case.
        parts << QJsonObject{
            {QStringLiteral("number"), p.number},  {QStringLiteral("letter"), p.letter},
            {QStringLiteral("type"), p.type_name}, {QStringLiteral("gpt"), p.gpt_type},
            {QStringLiteral("mbr"), p.mbr_type},   {QStringLiteral("size"), p.size},
            {QStringLiteral("offset"), p.offset},  {QStringLiteral("fs"), p.file_system},
            {QStringLiteral("label"), p.label}};
    }
    return QJsonObject{{QStringLiteral("number"), d.number},
                       {QStringLiteral("model"), d.model},
                       {QStringLiteral("serial"), d.serial},
                       {QStringLiteral("size"), d.size},
                       {QStringLiteral("bus"), platform::bus_type_name(d.bus)},
                       {QStringLiteral("offline"), d.offline},
                       {QStringLiteral("read_only"), d.read_only},
                       {QStringLiteral("boot"), d.is_boot},
                       {QStringLiteral("system"), d.is_system},
                       {QStringLiteral("style"), platform::partition_style_name(d.partition_style)},
                       {QStringLiteral("health"), d.health},
                       {QStringLiteral("operational"), d.operational},
                       {QStringLiteral("medium"), d.has_medium},
                       {QStringLiteral("partitions"), parts}};
}

// The selected volume's disk ("disk" in args; none when missing), verified as the window
// verifies it; or, with "number" in args, the identity given there.
platform::DiskIdentity target_of(const QJsonObject& args, RecordingBackend& backend) {
    // An identity given outright is not checked against the machine here. Rows use it to aim a
    // request at a disk that may not match what the machine holds.
    if (args.contains(QStringLiteral("number"))) {
        platform::DiskIdentity id;
        id.number = args.value("number").toInt();
        id.serial = text_arg(args, "serial");
        // Read as a double because toInt() stops at 32 bits, far below a disk's size.
        id.size = static_cast<qint64>(args.value("size").toDouble());
        return id;
    }
    const std::optional<int> disk = args.contains(QStringLiteral("disk"))
                                        ? std::optional<int>(args.value("disk").toInt())
                                        : std::nullopt;
    // Throws platform::Error when the disk is refused, so callers keep this call inside their try
    // block. It reads the machine, and that run comes before the request's own in the recorded
    // list.
    return engine::verify_usb_disk(backend, disk).identity();
}

// Any code other than "full" and "secure", a missing one included, means the quick mode.
platform::FormatMode mode_of(const QString& code) {
    return code == QLatin1String("full")     ? platform::FormatMode::Full
           : code == QLatin1String("secure") ? platform::FormatMode::Secure
                                             : platform::FormatMode::Quick;
}

void check_all_ascii(RecordingBackend& backend, Outcome& o) {
    for (const platform::PsResult& r : backend.runs) {
        // A failed run's output is left out, because no JSON is promised there.
        if (r.exit_code == 0) {
            check_ascii(r.out, o);
        }
    }
}

// Joins a request to the scripts it covers. The run member does the work, and the builders list is
// what every_script_has_a_case counts as covered.
struct Kind {
    // Kept by hand: a builder named here but not run by the request would count as covered without
    // being tested.
    QStringList builders;  // the script builders (names in ps_script_dump) a request runs
    // Makes the request the way the program makes it and returns the program's reading.
    std::function<Outcome(const QJsonObject& args, RecordingBackend& backend)> run;
};

// Keyed by the "script" field of a row. Built once at first use and shared by all rows, so the
// functions in it keep no state and get everything from args and backend.
const std::map<QString, Kind>& kinds() {
    static const std::map<QString, Kind> table = {
        {QStringLiteral("enumeration"),
         {{QStringLiteral("enumeration_script")},
          [](const QJsonObject&, RecordingBackend& backend) {
              Outcome o;
              QJsonArray drives;
              for (const engine::DriveRecord& d : engine::get_usb_drives(backend)) {
                  drives << d.json();
              }
              o.result = drives;
              // value(0) gives a default result if nothing ran, where an index would fail.
              const QString out = backend.runs.value(0).out;
              check_key_order(out,
                              {"Drive", "Label", "FileSystem", "Size", "Free", "Health",
                               "DiskNumber", "FriendlyName", "BusType"},
                              o);
              // Counts the drives that the program read, not the objects in the text.
              check_list_shape(out, drives.size(), o);
              check_ascii(out, o);
              return o;
          }}},
        {QStringLiteral("partition_lookup"),
         {{QStringLiteral("partition_lookup_script")},
          [](const QJsonObject& args, RecordingBackend& backend) {
              Outcome o;
              try {
                  // The reading may throw after the script ran, so the wire checks stand after the
                  // try block and cover refused partitions as well.
                  o.result = QJsonObject{
                      {QStringLiteral("info"),
                       partition_json(engine::partition_raw_info(backend, selected_volume(args)))}};
              } catch (const platform::Error& e) {
                  o.result = error_result(e);
              }
              // A volume can be refused before any run, so the list may be empty.
              if (!backend.runs.isEmpty() && backend.runs[0].exit_code == 0) {
                  check_key_order(backend.runs[0].out,
                                  {"DiskNumber", "Offset", "Size", "FileSystem", "Model", "BusType",
                                   "IsBoot", "IsSystem"},
                                  o);
                  check_ascii(backend.runs[0].out, o);
              }
              return o;
          }}},
        // Every USB disk as the Repair page reads it.
        {QStringLiteral("usb_disks"),
         {{QStringLiteral("usb_disks_script")},
          [](const QJsonObject&, RecordingBackend& backend) {
              Outcome o;
              try {
                  QJsonArray disks;
                  // An Error from the reader becomes the result, which keeps an unreadable list
                  // distinct from an empty array.
                  for (const platform::DiskRecord& d : engine::read_usb_disks(backend)) {
                      disks << disk_json(d);
                  }
                  o.result = disks;
              } catch (const platform::Error& e) {
                  o.result = error_result(e);
              }
              check_all_ascii(backend, o);
              return o;
          }}},
        // One disk by its number, whatever its bus (the confirmation and the checks).
        {QStringLiteral("disk"),
         {{QStringLiteral("usb_disks_script")},
          [](const QJsonObject& args, RecordingBackend& backend) {
              Outcome o;
              // Asks the backend directly, with none of the checks that verify_usb_disk adds.
              const std::optional<platform::DiskRecord> d =
                  backend.disk(args.value("number").toInt(), 20);
              // A disk that is not there becomes JSON null, so a row can expect its absence.
              o.result = d ? QJsonValue(disk_json(*d)) : QJsonValue();
              check_all_ascii(backend, o);
              return o;
          }}},
        // The selected volume's disk read and tested as every change tests it first.
        {QStringLiteral("verify_usb_disk"),
         {{QStringLiteral("usb_disks_script")},
          [](const QJsonObject& args, RecordingBackend& backend) {
              Outcome o;
              try {
                  // The four fields here are those a later change would be held against.
                  const platform::DiskIdentity id = target_of(args, backend);
                  o.result = QJsonObject{{QStringLiteral("number"), id.number},
                                         {QStringLiteral("serial"), id.serial},
                                         {QStringLiteral("size"), id.size},
                                         {QStringLiteral("model"), id.model}};
              } catch (const platform::Error& e) {
                  o.result = error_result(e);
              }
              check_all_ascii(backend, o);
              return o;
          }}},
        // The drive letter for the chosen disk, with the warning the window would show.
        {QStringLiteral("assign_drive_letter"),
         {{QStringLiteral("usb_disks_script"), QStringLiteral("drive_letter_script")},
          [](const QJsonObject& args, RecordingBackend& backend) {
              Outcome o;
              try {
                  // The target is read first and the letter assigned after it. A switch between
                  // the two runs tests how the change reacts to a machine that is no longer the
                  // one verified.
                  const platform::DiskOutcome r =
                      backend.assign_drive_letter(target_of(args, backend), 30);
                  // Success gives the script's output; failure gives the sentence for the window,
                  // so the row checks the translation of the failure too.
                  o.result = r.ok() ? QJsonObject{{QStringLiteral("out"), r.output}}
                                    : QJsonObject{{QStringLiteral("error"),
                                                   engine::drive_letter_failure_text(
                                                       r, engine::SystemTexts::Windows)}};
              } catch (const platform::Error& e) {
                  o.result = error_result(e);
              }
              return o;
          }}},
        // make_online and clear_readonly on the chosen disk, with what the box would say.
        {QStringLiteral("set_disk"),
         {{QStringLiteral("usb_disks_script"), QStringLiteral("set_disk_script")},
          [](const QJsonObject& args, RecordingBackend& backend) {
              Outcome o;
              try {
                  // Taken before the request because the result repeats its number, to show which
                  // disk was meant.
                  const platform::DiskIdentity id = target_of(args, backend);
                  // "IsReadOnly" clears the read-only state; any other attribute, or none, brings
                  // the disk online.
                  const platform::DiskOutcome r =
                      text_arg(args, "attribute") == QLatin1String("IsReadOnly")
                          ? backend.clear_disk_read_only(id, 30)
                          : backend.set_disk_online(id, 30);
                  // The box text is compared for successes as well, since op_report words both
                  // outcomes.
                  o.result = QJsonObject{
                      {QStringLiteral("disk"), id.number},
                      {QStringLiteral("box"),
                       engine::op_report(QStringLiteral("x"), r, engine::SystemTexts::Windows)
                           .box_text}};
              } catch (const platform::Error& e) {
                  o.result = error_result(e);
              }
              return o;
          }}},
        // A Defender scan and the listing of what it found, read as the Scan page reads them.
        {QStringLiteral("malware_scan"),
         {{QStringLiteral("defender_quick_script"), QStringLiteral("defender_custom_script"),
           QStringLiteral("defender_detections_script")},
          [](const QJsonObject& args, RecordingBackend& backend) {
              Outcome o;
              platform::MalwareScan scan;
              // Any other kind leaves the scan as constructed, without a root folder.
              if (text_arg(args, "kind") == QLatin1String("custom")) {
                  scan.kind = platform::MalwareScan::Kind::Custom;
                  scan.root = text_arg(args, "root");
              }
              const engine::MalwareScanOutcome outcome =
                  engine::run_malware_scan(backend, scan, 3600);
              QJsonArray detections;
              // Path and name as the reader gives them, in its order; the row's array has to match
              // that order.
              for (const engine::ThreatDetection& d : outcome.detections) {
                  detections << QJsonObject{{QStringLiteral("Path"), d.path},
                                            {QStringLiteral("Name"), d.name}};
              }
              // The failures' own words, which a localized Windows translates, are checked
              // by "error_has"; the result holds what the program decided.
              o.result = QJsonObject{
                  {QStringLiteral("completed"), outcome.failure == engine::ScanFailure::None},
                  {QStringLiteral("failure"), scan_failure_name(outcome.failure)},
                  {QStringLiteral("detections"), detections},
                  {QStringLiteral("detections_failure"),
                   scan_failure_name(outcome.detections_failure)},
                  {QStringLiteral("detections_read"), outcome.detections_error.isEmpty()}};
              // Kept out of the result so that the English and Arabic rows can share one expected
              // result.
              o.failure_text = outcome.detections_error;
              // Run 1 is the listing. If it failed, there is no list whose shape could be checked.
              if (backend.runs.size() == 2 && backend.runs[1].exit_code == 0) {
                  check_list_shape(backend.runs[1].out, detections.size(), o);
                  check_ascii(backend.runs[1].out, o);
              }
              return o;
          }}},
        // One DiskPart run for a mode on the chosen disk (or the identity given); the
        // result is what the window would tell the person.
        {QStringLiteral("format_usb_disk"),
         {{QStringLiteral("usb_disks_script"), QStringLiteral("diskpart_format_script")},
          [](const QJsonObject& args, RecordingBackend& backend) {
              Outcome o;
              try {
                  platform::FormatRequest request;
                  // Verification happens here, before the format is requested, and its refusal
                  // skips the request altogether.
                  request.target = target_of(args, backend);
                  request.mode = mode_of(text_arg(args, "mode"));
                  request.timeout_seconds = 60;
                  const platform::DiskOutcome r = backend.format_usb_disk(request, {});
                  // Success carries no text, only the flag; on failure the row sees the whole
                  // message, with the mode's title in it.
                  o.result = r.ok() ? QJsonObject{{QStringLiteral("ok"), true}}
                                    : QJsonObject{{QStringLiteral("error"),
                                                   engine::format_failure_message(
                                                       r, engine::format_mode(request.mode).title,
                                                       engine::SystemTexts::Windows)}};
              } catch (const platform::Error& e) {
                  o.result = error_result(e);
              }
              return o;
          }}},
        {QStringLiteral("usb_health"),
         {{QStringLiteral("usb_health_script")},
          [](const QJsonObject&, RecordingBackend& backend) {
              // The report is passed on as text, so nothing is parsed; the row can still check
              // exit codes, output, error output and changes.
              backend.usb_health_report(60);
              return Outcome{};
          }}},
        // One update check against the real HTTP server, read as the About dialog reads it.
        {QStringLiteral("update_check"),
         {{QStringLiteral("update_check_script")},
          [](const QJsonObject& args, RecordingBackend& backend) {
              Outcome o;
              // Without the server each address would be unreachable and the rows would fail for a
              // misleading reason, so the cause is reported instead.
              if (update_server_base().isEmpty()) {
                  o.problems << QStringLiteral("the update server did not start (python3)");
                  return o;
              }
              // A full "address" in the row wins, for targets other than the local server;
              // otherwise "path" is added to the server's base. The running version is fixed at
              // 2.5.9, so the rows do not change with each release.
              const engine::UpdateOutcome u = engine::read_update_reply(
                  backend.fetch_update_info(args.contains(QStringLiteral("address"))
                                                ? text_arg(args, "address")
                                                : update_server_base() + text_arg(args, "path"),
                                            args.value("request_timeout").toInt(10), 20,
                                            engine::kUpdateReplyLimit),
                  // The cases' published versions are set against this running version.
                  engine::program_web_page(), QStringLiteral("2.5.9"));
              o.result = QJsonObject{{QStringLiteral("kind"), update_kind_name(u.kind)},
                                     {QStringLiteral("version"), u.version},
                                     {QStringLiteral("download"), u.download_address}};
              // A failed request has its own outcome kind and no JSON to check.
              if (backend.runs.value(0).exit_code == 0) {
                  check_ascii(backend.runs[0].out, o);
              }
              return o;
          }}},
        {QStringLiteral("start_process_elevated"),
         {{QStringLiteral("start_process_elevated_command")},
          [](const QJsonObject& args, RecordingBackend& backend) {
              // Only the command text comes from the program here; it is run through run_engine so
              // that its result joins the recorded ones.
              backend.run_engine(s::start_process_elevated_command(text_arg(args, "executable"),
                                                                   text_arg(args, "folder")),
                                 60);
              return Outcome{};
          }}},
        {QStringLiteral("disk_list"),
         {{QStringLiteral("disk_list_command")},
          [](const QJsonObject&, RecordingBackend& backend) {
              // Nothing is read back, as this command only shows something to the person.
              backend.run_engine(s::disk_list_command(), 60);
              return Outcome{};
          }}},
    };
    return table;
}

// Cuts a dump name at the first bracket, parenthesis or space: "some_script (quick)" becomes
// "some_script". Variants of one builder thus count as one script.
QString base_name(const QString& dump_name) {
    QString name = dump_name;
    const int cut = name.indexOf(QRegularExpression(QStringLiteral("[\\[( ]")));
    // A name without such a mark gives -1 and stays whole.
    if (cut >= 0) {
        name.truncate(cut);
    }
    return name;
}

QStringList recorded_changes(const QString& log_path) {
    QFile f(log_path);
    QStringList out;
    if (!f.open(QIODevice::ReadOnly)) {
        return out;
    }
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (!line.trimmed().isEmpty()) {
            out << QString::fromUtf8(QJsonDocument(QJsonDocument::fromJson(line).object())
                                         .toJson(QJsonDocument::Compact));
        }
    }
    return out;
}

// A machine description with its "base" folded in: the base's lists come first, its other
// fields give way to the machine's own.
QJsonObject load_machine(const QString& name) {
    QJsonObject machine =
        read_json_object(kPwshDir + QStringLiteral("/machines/") + name + QStringLiteral(".json"));
    const QString base_name = machine.take(QStringLiteral("base")).toString();
    if (base_name.isEmpty()) {
        return machine;
    }
    // The base may have a base of its own. A chain that led back to itself would never end, so the
    // files must not form a circle.
    QJsonObject merged = load_machine(base_name);
    for (auto it = machine.begin(); it != machine.end(); ++it) {
        if (it->isArray()) {
            // With base list [A] and own list [B] the result is [A, B]. An empty own list
            // therefore cannot remove what the base has; a list the base lacks starts empty.
            QJsonArray list = merged.value(it.key()).toArray();
            for (const QJsonValue& e : it->toArray()) {
                list << e;
            }
            merged.insert(it.key(), list);
        } else {
            // Replaces the value as a whole: an object here is not merged field by field.
            merged.insert(it.key(), *it);
        }
    }
    return merged;
}

QString compact(const QJsonValue& v) {
    // A QJsonDocument can hold only an array or an object, so the value is wrapped in an array and
    // the two brackets are cut off: [5] becomes 5. This also works for strings and null.
    return QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact))
        .mid(1)
        .chopped(1);
}

}  // namespace

class TestPwshScripts : public QObject {
    Q_OBJECT

  private:
    // Empty when no PowerShell was found; the tests that need it look at this and skip.
    QString pwsh_;
    QByteArray saved_path_;
    QProcess update_server_;

  private slots:
    void initTestCase() {
        pwsh_ = find_pwsh();
        if (pwsh_.isEmpty()) {
            // Leaves the environment alone and starts no server. The coverage test needs neither.
            return;
        }
        // Child processes inherit this, so the choice made here holds for whatever they start as
        // well.
        qputenv("ZELM_PWSH", pwsh_.toUtf8());
        saved_path_ = qgetenv("PATH");
        qputenv("PATH", (kPwshDir + QStringLiteral("/standin:")).toUtf8() + saved_path_);
        // No Windows folder: the enumeration runner finds the stand-in on PATH too.
        qunsetenv("SystemRoot");
        // A folder that does not exist, so no path built from it can lead to a real program.
        qputenv("WINDIR", "/nonexistent-windows");
        // Runs for the whole test class, and all update_check rows share it.
        update_server_.start(QStringLiteral("python3"),
                             {kPwshDir + QStringLiteral("/update_server.py")});
        // Starting and printing the first line get 10 seconds each. If either fails, the base
        // address stays empty and only the update_check rows suffer.
        if (update_server_.waitForStarted(10000) && update_server_.waitForReadyRead(10000)) {
            // The server prints the port it chose as its first line; text that is not a number
            // gives 0 and is ignored.
            const int port = update_server_.readLine().trimmed().toInt();
            if (port > 0) {
                update_server_base() = QStringLiteral("http://127.0.0.1:%1").arg(port);
            }
        }
    }

    void cleanupTestCase() {
        if (update_server_.state() != QProcess::NotRunning) {
            // Closing its standard input is the polite request to end; kill() follows only after
            // five seconds.
            update_server_.closeWriteChannel();
            if (!update_server_.waitForFinished(5000)) {
                update_server_.kill();
                update_server_.waitForFinished(5000);
            }
        }
        // Guards the case where the setup returned early and PATH was never changed.
        if (!saved_path_.isEmpty()) {
            qputenv("PATH", saved_path_);
        }
    }

    // Runs whether or not PowerShell is here: a script builder that no case runs fails.
    void every_script_has_a_case() {
        // Compares two lists: the builders covered by the rows of cases.json and the scripts that
        // the dump program knows. It needs no shard filter, because it runs no script.
        const QJsonObject table = read_json_object(kPwshDir + QStringLiteral("/cases.json"));
        QSet<QString> covered;
        for (const QJsonValue& c : table.value(QStringLiteral("cases")).toArray()) {
            const auto kind = kinds().find(c[QStringLiteral("script")].toString());
            // A misspelt script name fails here and not only on machines with PowerShell.
            QVERIFY2(kind != kinds().end(),
                     qPrintable(QStringLiteral("unknown script in case: ") + compact(c)));
            for (const QString& b : kind->second.builders) {
                covered.insert(b);
            }
        }
        QProcess dump;
        // A separate program built with the tests; its path is compiled in, and it prints a JSON
        // array with a name for each script.
        dump.start(QStringLiteral(ZELM_PS_SCRIPT_DUMP), {});
        QVERIFY(dump.waitForFinished(60000));
        QCOMPARE(dump.exitCode(), 0);
        QStringList missing;
        for (const QJsonValue& e : QJsonDocument::fromJson(dump.readAllStandardOutput()).array()) {
            const QString name = base_name(e[QStringLiteral("name")].toString());
            // Several variants share one base name, so each missing builder is listed once.
            if (!covered.contains(name) && !missing.contains(name)) {
                missing << name;
            }
        }
        QVERIFY2(missing.isEmpty(),
                 qPrintable(QStringLiteral("scripts no real-PowerShell case runs: ") +
                            missing.join(QStringLiteral(", ")) +
                            QStringLiteral(" (add a row to tests/pwsh/cases.json, see "
                                           "docs/windows_checks.md)")));
    }

    // The kind the scripts' trap names for error records as Windows writes them, read back by
    // the program's reader. All rows run in one PowerShell, each raising its record inside a
    // scope that carries the trap.
    void error_kinds_data() {
        // Only the index travels through the data table; the test builds the same list again and
        // looks the row up, so the list has to be in the same order at each call.
        QTest::addColumn<int>("row");
        const QList<KindRow> rows = error_kind_rows();
        for (int i = 0; i < rows.size(); ++i) {
            if (in_this_shard(i)) {
                QTest::newRow(rows[i].name) << i;
            }
        }
    }

    void error_kinds() {
        QFETCH(int, row);
        if (pwsh_.isEmpty()) {
            QSKIP("PowerShell 7 is not installed (scripts/setup.sh test installs it with dotnet)");
        }
        const QList<KindRow> rows = error_kind_rows();
        // Static, so it outlives the row that filled it: the first row to run starts PowerShell
        // and the later ones only read their part.
        static QMap<int, QString> errors;  // the standard error of each row's raise
        if (errors.isEmpty()) {
            // One PowerShell for the shard's rows.
            QString script = QStringLiteral(
                "function Write-Record([string]$id, [string]$category, [string]$message) {\n"
                "  & { [CmdletBinding()] param() $PSCmdlet.WriteError("
                "[System.Management.Automation.ErrorRecord]::new("
                "[Microsoft.Management.Infrastructure.CimException]::new($message), $id, "
                "$category, $null)) }\n"
                "}\n");
            // Row indexes of this shard; the script and the later splitting must go over the same
            // rows.
            QList<int> mine;
            for (int i = 0; i < rows.size(); ++i) {
                if (in_this_shard(i)) {
                    mine << i;
                    // 'Stop' turns a written error into a terminating one, so the trap sees it,
                    // and the outer catch lets the next row run. The index is filled in first;
                    // trap and raise then go in with a single arg() call, so a percent sign within
                    // them is not taken for a placeholder.
                    script += QStringLiteral(
                                  "[Console]::Error.WriteLine('CASE %1')\n"
                                  "try { & { $ErrorActionPreference = 'Stop'\n%2%3\n} "
                                  "} catch { }\n")
                                  .arg(i)
                                  .arg(platform::error_kind_trap(), rows[i].raise);
                }
            }
            // Gives the last row an end mark like the others, and shows that the script was not
            // cut short.
            script += QStringLiteral("[Console]::Error.WriteLine('CASE END')\n");
            const platform::PsResult run = engine_v220::run_ps(script, 120);
            // Without the end mark the slices below would be wrong, so the whole output is shown
            // instead.
            QVERIFY2(run.err.contains(QStringLiteral("CASE END")), qPrintable(run.out + run.err));
            for (const int i : mine) {
                // The line break belongs to the mark: "CASE 1" alone would also match the start of
                // "CASE 12".
                const QString mark = QStringLiteral("CASE %1\n").arg(i);
                // A row's text runs from just behind its own mark to the next "CASE ". For "CASE
                // 0\nabc\nCASE 1\n" row 0 gets "abc\n". The raised messages must therefore not
                // contain that word themselves.
                const qsizetype from = run.err.indexOf(mark) + mark.size();
                errors.insert(
                    i, run.err.mid(from, run.err.indexOf(QStringLiteral("CASE "), from) - from));
            }
        }
        // Compared as integers, which a failure report can print.
        QCOMPARE(int(platform::error_record_kind(errors.value(row))), int(rows[row].kind));
    }

    void script_runs_in_pwsh_data() {
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<QString>("language");  // of the stand-ins' messages: "en" or "ar"
        QTest::addColumn<int>("forced_code_page");
        if (pwsh_.isEmpty()) {
            // A single empty row carries the test function as far as its QSKIP, so the missing
            // PowerShell shows in the report.
            QTest::newRow("no PowerShell") << QJsonObject() << QString() << 0;
            return;
        }
        const QJsonObject table = read_json_object(kPwshDir + QStringLiteral("/cases.json"));
        const QJsonArray cases = table.value(QStringLiteral("cases")).toArray();
        for (int i = 0; i < cases.size(); ++i) {
            // The shard is chosen by case and not by test row, so the language variants of a case
            // stay in the same shard.
            if (!in_this_shard(i)) {
                continue;
            }
            const QJsonObject c = cases[i].toObject();
            const QString tag = c[QStringLiteral("script")].toString() + QStringLiteral(": ") +
                                c[QStringLiteral("name")].toString();
            // A case not marked "localized" runs once, in English; a marked one gives three rows
            // with the same expectations.
            if (!c[QStringLiteral("localized")].toBool()) {
                QTest::newRow(qPrintable(tag)) << c << QStringLiteral("en") << 0;
                continue;
            }
            // A failure as an English and an Arabic Windows word it, and the Arabic one
            // written under the Arabic console code page: the outcome must not change.
            QTest::newRow(qPrintable(tag + QStringLiteral(" [English]")))
                << c << QStringLiteral("en") << 0;
            QTest::newRow(qPrintable(tag + QStringLiteral(" [Arabic]")))
                << c << QStringLiteral("ar") << 0;
            QTest::newRow(qPrintable(tag + QStringLiteral(" [Arabic, code page 720]")))
                << c << QStringLiteral("ar") << 720;
        }
    }

    // Sets up a machine and an environment for one row, runs its request, then checks in turn the
    // wire format, result, exit codes, both outputs, the TEMP folder and the requested changes.
    void script_runs_in_pwsh() {
        QFETCH(QJsonObject, row);
        QFETCH(QString, language);
        QFETCH(int, forced_code_page);
        if (pwsh_.isEmpty()) {
            QSKIP("PowerShell 7 is not installed (scripts/setup.sh test installs it with dotnet)");
        }
        const auto kind = kinds().find(row[QStringLiteral("script")].toString());
        QVERIFY2(kind != kinds().end(), "unknown script");

        // Each case works on its own copy: the stand-ins write changes back.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const auto install_machine = [&](const QString& name) {
            const QJsonObject machine = load_machine(name);
            QVERIFY2(!machine.isEmpty(), qPrintable(QStringLiteral("no machine ") + name));
            QFile target(dir.filePath(QStringLiteral("machine.json")));
            QVERIFY(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
            target.write(QJsonDocument(machine).toJson());
            target.close();
            qputenv("ZELM_MACHINE", target.fileName().toUtf8());
        };
        install_machine(row[QStringLiteral("machine")].toString());
        // Windows gives every process a TEMP folder; a script must leave it as it found it.
        const QString temp = dir.filePath(QStringLiteral("temp"));
        QVERIFY(QDir().mkpath(temp));
        // A folder of this row's own, empty at the start, so anything found in it later was left
        // by the script.
        qputenv("TEMP", temp.toUtf8());
        qputenv("ZELM_STANDIN_LANGUAGE", language.toUtf8());
        const bool english = language == QLatin1String("en");
        // The console's output code page when the script starts, as on a localized Windows.
        const int code_page = forced_code_page > 0
                                  ? forced_code_page
                                  : row[QStringLiteral("console_code_page")].toInt();
        // The environment lasts from one row to the next, so the variable has to be removed when a
        // row sets no page; otherwise the last row's page would still apply.
        if (code_page > 0) {
            qputenv("ZELM_CONSOLE_CODE_PAGE", QByteArray::number(code_page));
        } else {
            qunsetenv("ZELM_CONSOLE_CODE_PAGE");
        }
        const QString log = dir.filePath(QStringLiteral("changes.jsonl"));
        qputenv("ZELM_STANDIN_LOG", log.toUtf8());
        // Windows PowerShell 5.1 writes redirected output in the console's OEM code page.
        const int args_code_page =
            row[QStringLiteral("args")].toObject().value("code_page").toInt();
        // Separate from the console page above: this one comes from the request's arguments, and
        // it too is removed for rows that do not set it.
        if (args_code_page > 0) {
            qputenv("ZELM_STANDIN_CODEPAGE", QByteArray::number(args_code_page));
        } else {
            qunsetenv("ZELM_STANDIN_CODEPAGE");
        }
        const QString after = row[QStringLiteral("machine_after")].toString();
        // Called by the backend between two runs. It refers to locals of this function, which
        // outlive the backend declared below.
        const Switch next_machine = [&]() {
            if (!after.isEmpty()) {
                install_machine(after);
            }
        };

        // The default of 1 places the switch after the first run, which for changes to a disk is
        // usually the reading of the target.
        RecordingBackend backend(next_machine, row[QStringLiteral("switch_at")].toInt(1));
        Outcome o = kind->second.run(row[QStringLiteral("args")].toObject(), backend);
        // Copied here for all requests at once, which is why they can return an Outcome with no
        // runs in it.
        o.runs = backend.runs;
        const QJsonObject expect = row[QStringLiteral("expect")].toObject();

        QString err;
        QString out;
        QJsonArray exit_codes;
        for (const platform::PsResult& r : o.runs) {
            err += r.err;
            out += r.out;
            exit_codes << r.exit_code;
        }
        // Output of all runs of the row joined together; it is added to each failure message,
        // since the exit code alone rarely tells what happened.
        const QString context = QStringLiteral("\nstdout: %1\nstderr: %2").arg(out, err);
        QVERIFY2(o.problems.isEmpty(), qPrintable(o.problems.join('\n') + context));
        // A row without "result" makes no claim about it, which suits requests that read nothing
        // back.
        if (expect.contains(QStringLiteral("result"))) {
            QVERIFY2(
                o.result == expect[QStringLiteral("result")],
                qPrintable(QStringLiteral("result %1\nexpected %2")
                               .arg(compact(o.result), compact(expect[QStringLiteral("result")])) +
                           context));
        }
        // A failure text of the program ("error", or why a scan's findings were not read)
        // quoting a PowerShell error, whose position lines vary.
        if (english && expect.contains(QStringLiteral("error_has"))) {
            const QString wanted = expect[QStringLiteral("error_has")].toString();
            const QJsonObject result = o.result.toObject();
            // An error in the result is preferred; the separate text serves requests such as the
            // scan, which keep it outside the result.
            const QString error = result.contains(QStringLiteral("error"))
                                      ? result[QStringLiteral("error")].toString()
                                      : o.failure_text;
            QVERIFY2(
                error.contains(wanted),
                qPrintable(
                    QStringLiteral("result %1\nlacks the error %2").arg(compact(o.result), wanted) +
                    context));
        }
        // Without a list each run must have ended with 0, however many there were. A row that
        // lists codes also fixes the number of runs, because the arrays have to be equally long.
        QJsonArray expected_codes;
        if (expect.contains(QStringLiteral("exit_codes"))) {
            expected_codes = expect[QStringLiteral("exit_codes")].toArray();
        } else {
            for (int i = 0; i < o.runs.size(); ++i) {
                expected_codes << 0;
            }
        }
        QVERIFY2(exit_codes == expected_codes,
                 qPrintable(QStringLiteral("exit codes %1, expected %2")
                                .arg(compact(exit_codes), compact(expected_codes)) +
                            context));
        // Standard error holds exactly what the row lists (in any order), or nothing; the
        // Arabic wording has its own list.
        const QJsonArray wanted_err =
            expect[english ? QStringLiteral("stderr_has") : QStringLiteral("stderr_has_ar")]
                .toArray();
        // Silence is demanded only when the row lists nothing for English either. An Arabic row
        // that lacks its own words for an expected error is not failed for having one.
        if (wanted_err.isEmpty() && expect[QStringLiteral("stderr_has")].toArray().isEmpty()) {
            QVERIFY2(err.trimmed().isEmpty(),
                     qPrintable(QStringLiteral("unexpected stderr") + context));
        }
        // A search in the joined error output, so neither the order nor the run that wrote the
        // text matters.
        for (const QJsonValue& w : wanted_err) {
            QVERIFY2(err.contains(w.toString()),
                     qPrintable(QStringLiteral("stderr lacks: ") + w.toString() + context));
        }
        // Checked on the raw text, for requests whose output the program does not parse.
        for (const QJsonValue& w : expect[QStringLiteral("stdout_has")].toArray()) {
            QVERIFY2(out.contains(w.toString()),
                     qPrintable(QStringLiteral("stdout lacks: ") + w.toString() + context));
        }
        // Hidden entries are included, so a script cannot leave a dot file unnoticed.
        const QStringList left_in_temp =
            QDir(temp).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden);
        QVERIFY2(left_in_temp.isEmpty(), qPrintable(QStringLiteral("left in TEMP: ") +
                                                    left_in_temp.join(QStringLiteral(", "))));
        QStringList wanted_changes;
        // Brought into the same compact form with sorted keys as the recorded ones, which makes a
        // comparison of texts enough.
        for (const QJsonValue& c : expect[QStringLiteral("changes")].toArray()) {
            wanted_changes << compact(c);
        }
        const QStringList changes = recorded_changes(log);
        // Compared as lists, so the order of the changes counts. A row without "changes" expects
        // none, which is how a refused request is shown to have left the machine alone.
        QVERIFY2(changes == wanted_changes,
                 qPrintable(QStringLiteral("changes asked for:\n%1\nexpected:\n%2")
                                .arg(changes.join('\n'), wanted_changes.join('\n'))));
    }
};

QTEST_GUILESS_MAIN(TestPwshScripts)
#include "test_pwsh_scripts.moc"
