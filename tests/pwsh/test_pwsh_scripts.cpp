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

#include "engine/drive_record.h"
#include "engine/partition_info.h"
#include "engine/usb_enumeration.h"
#include "platform/error.h"
#include "platform/powershell_scripts.h"
#include "platform/ps_runner.h"
#include "platform/windows_backend.h"

namespace {

namespace s = platform::scripts;

const QString kPwshDir = QStringLiteral(ZELM_SOURCE_DIR "/tests/pwsh");
const char kPwshVersion[] = "7.6.9";

// The real PowerShell: ZELM_PWSH, else the folder scripts/setup.sh installs into, else PATH.
QString find_pwsh() {
    const QString named = qEnvironmentVariable("ZELM_PWSH");
    if (!named.isEmpty()) {
        return QFileInfo(named).isExecutable() ? named : QString();
    }
    QString home = qEnvironmentVariable("ZELM_PWSH_HOME");
    if (home.isEmpty()) {
        home = QDir::homePath() + QStringLiteral("/.local/share/zelm-pwsh");
    }
    const QString installed =
        home + QLatin1Char('/') + QLatin1String(kPwshVersion) + QStringLiteral("/pwsh");
    if (QFileInfo(installed).isExecutable()) {
        return installed;
    }
    return QStandardPaths::findExecutable(QStringLiteral("pwsh"));
}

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
    QList<QStringList> out;
    int depth = 0;
    int object_depth = json.trimmed().startsWith(QLatin1Char('[')) ? 2 : 1;
    bool in_string = false;
    bool expect_key = false;
    QString token;
    for (int i = 0; i < json.size(); ++i) {
        const QChar c = json[i];
        if (in_string) {
            if (c == QLatin1Char('\\')) {
                token += c;
                if (i + 1 < json.size()) {
                    token += json[++i];
                }
            } else if (c == QLatin1Char('"')) {
                in_string = false;
                if (expect_key && depth == object_depth) {
                    out.last() << QJsonDocument::fromJson("[\"" + token.toUtf8() + "\"]")
                                      .array()
                                      .at(0)
                                      .toString();
                }
                expect_key = false;
            } else {
                token += c;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            in_string = true;
            token.clear();
        } else if (c == QLatin1Char('{') || c == QLatin1Char('[')) {
            ++depth;
            if (c == QLatin1Char('{') && depth == object_depth) {
                out << QStringList();
                expect_key = true;
            }
        } else if (c == QLatin1Char('}') || c == QLatin1Char(']')) {
            --depth;
        } else if (c == QLatin1Char(',') && depth == object_depth) {
            expect_key = true;
        }
    }
    return out;
}

// What one request gave: every PowerShell run it made, the program's reading of it, and any
// way in which the raw answer breaks the wire format.
struct Outcome {
    QList<platform::PsResult> runs;
    QJsonValue result;
    QStringList problems;
};

// The Windows backend, keeping each raw answer for the checks.
class RecordingBackend : public platform::WindowsBackend {
  public:
    QList<platform::PsResult> runs;
    platform::PsResult enumerate_usb_volumes(int timeout_seconds) override {
        runs << platform::WindowsBackend::enumerate_usb_volumes(timeout_seconds);
        return runs.last();
    }
    platform::PsResult partition_lookup(const QString& letter, int timeout_seconds) override {
        runs << platform::WindowsBackend::partition_lookup(letter, timeout_seconds);
        return runs.last();
    }
};

void check_key_order(const QString& out, const QStringList& keys, Outcome& o) {
    for (const QStringList& found : top_level_key_orders(out)) {
        if (found != keys) {
            o.problems << QStringLiteral("keys %1, expected %2")
                              .arg(found.join(QLatin1Char(',')), keys.join(QLatin1Char(',')));
        }
    }
}

QString text_arg(const QJsonObject& args, const char* key) {
    return args.value(QLatin1String(key)).toString();
}

using Switch = std::function<void()>;  // moves the machine on to its "machine_after" state

struct Kind {
    QStringList builders;  // the script builders (names in ps_script_dump) a request runs
    std::function<Outcome(const QJsonObject& args, const Switch& next_machine)> run;
};

Outcome run_plain(const QString& script, int timeout_seconds) {
    Outcome o;
    o.runs << engine_v220::run_ps(script, timeout_seconds);
    o.result = o.runs.last().out.trimmed();
    return o;
}

const std::map<QString, Kind>& kinds() {
    static const std::map<QString, Kind> table = {
        {QStringLiteral("enumeration"),
         {{QStringLiteral("enumeration_script")},
          [](const QJsonObject&, const Switch&) {
              RecordingBackend backend;
              Outcome o;
              QJsonArray drives;
              for (const engine::DriveRecord& d : engine::get_usb_drives(backend)) {
                  drives << d.json;
              }
              o.runs = backend.runs;
              o.result = drives;
              const QString out = o.runs.value(0).out;
              check_key_order(out,
                              {"Drive", "Label", "FileSystem", "Size", "Free", "Health",
                               "DiskNumber", "FriendlyName", "BusType"},
                              o);
              // One record is an object, more are an array, none is nothing.
              const bool is_array = out.startsWith(QLatin1Char('['));
              if ((drives.size() == 1 && is_array) || (drives.size() > 1 && !is_array) ||
                  (drives.isEmpty() && !out.isEmpty())) {
                  o.problems << QStringLiteral("%1 records printed as: %2")
                                    .arg(drives.size())
                                    .arg(out.left(200));
              }
              return o;
          }}},
        {QStringLiteral("partition_lookup"),
         {{QStringLiteral("partition_lookup_script")},
          [](const QJsonObject& args, const Switch&) {
              RecordingBackend backend;
              Outcome o;
              const engine::DriveRecord current{
                  QJsonObject{{QStringLiteral("Drive"), text_arg(args, "drive")}}};
              try {
                  o.result = QJsonObject{
                      {QStringLiteral("info"), engine::partition_raw_info(backend, current)}};
              } catch (const platform::Error& e) {
                  o.result = QJsonObject{{QStringLiteral("error"), e.text()}};
              }
              o.runs = backend.runs;
              if (!o.runs.isEmpty() && o.runs[0].exit_code == 0) {
                  check_key_order(o.runs[0].out,
                                  {"DiskNumber", "Offset", "Size", "FileSystem", "Model", "BusType",
                                   "IsBoot", "IsSystem"},
                                  o);
              }
              return o;
          }}},
        {QStringLiteral("safe_usb_disk_number"),
         {{QStringLiteral("safe_usb_disk_number_script")},
          [](const QJsonObject&, const Switch&) {
              return run_plain(s::safe_usb_disk_number_script(), 20);
          }}},
        {QStringLiteral("selected_disk_number"),
         {{QStringLiteral("selected_disk_number_script")},
          [](const QJsonObject& args, const Switch&) {
              return run_plain(s::selected_disk_number_script(text_arg(args, "name")), 20);
          }}},
        {QStringLiteral("disk_identity"),
         {{QStringLiteral("disk_identity_script")},
          [](const QJsonObject& args, const Switch&) {
              return run_plain(s::disk_identity_script(args.value("number").toInt()), 60);
          }}},
        // The model name resolved to a number, then that disk's identity line, perhaps on a
        // machine that changed in between.
        {QStringLiteral("resolve_and_identify"),
         {{QStringLiteral("selected_disk_number_script"), QStringLiteral("disk_identity_script")},
          [](const QJsonObject& args, const Switch& next_machine) {
              Outcome o = run_plain(s::selected_disk_number_script(text_arg(args, "name")), 20);
              bool ok = false;
              const int number = o.result.toString().toInt(&ok);
              QJsonObject result{{QStringLiteral("number"), o.result}};
              if (ok) {
                  next_machine();
                  const Outcome identity = run_plain(s::disk_identity_script(number), 60);
                  o.runs << identity.runs;
                  result.insert(QStringLiteral("line"), identity.result);
              }
              o.result = result;
              return o;
          }}},
        {QStringLiteral("start_process_elevated"),
         {{QStringLiteral("start_process_elevated_command")},
          [](const QJsonObject& args, const Switch&) {
              Outcome o = run_plain(s::start_process_elevated_command(text_arg(args, "executable"),
                                                                      text_arg(args, "folder")),
                                    60);
              o.result = QJsonValue();
              return o;
          }}},
        {QStringLiteral("disk_list"),
         {{QStringLiteral("disk_list_command")},
          [](const QJsonObject&, const Switch&) {
              Outcome o = run_plain(s::disk_list_command(), 60);
              o.result = QJsonValue();
              return o;
          }}},
    };
    return table;
}

QString base_name(const QString& dump_name) {
    QString name = dump_name;
    const int cut = name.indexOf(QRegularExpression(QStringLiteral("[\\[( ]")));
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
    QJsonObject merged = load_machine(base_name);
    for (auto it = machine.begin(); it != machine.end(); ++it) {
        if (it->isArray()) {
            QJsonArray list = merged.value(it.key()).toArray();
            for (const QJsonValue& e : it->toArray()) {
                list << e;
            }
            merged.insert(it.key(), list);
        } else {
            merged.insert(it.key(), *it);
        }
    }
    return merged;
}

QString compact(const QJsonValue& v) {
    return QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact))
        .mid(1)
        .chopped(1);
}

}  // namespace

class TestPwshScripts : public QObject {
    Q_OBJECT

  private:
    QString pwsh_;
    QByteArray saved_path_;

  private slots:
    void initTestCase() {
        pwsh_ = find_pwsh();
        if (pwsh_.isEmpty()) {
            return;
        }
        qputenv("ZELM_PWSH", pwsh_.toUtf8());
        saved_path_ = qgetenv("PATH");
        qputenv("PATH", (kPwshDir + QStringLiteral("/standin:")).toUtf8() + saved_path_);
        // No Windows folder: the enumeration runner finds the stand-in on PATH too.
        qunsetenv("SystemRoot");
        qputenv("WINDIR", "/nonexistent-windows");
    }

    void cleanupTestCase() {
        if (!saved_path_.isEmpty()) {
            qputenv("PATH", saved_path_);
        }
    }

    // Runs whether or not PowerShell is here: a script builder that no case runs fails.
    void every_script_has_a_case() {
        const QJsonObject table = read_json_object(kPwshDir + QStringLiteral("/cases.json"));
        QSet<QString> covered;
        for (const QJsonValue& c : table.value(QStringLiteral("cases")).toArray()) {
            const auto kind = kinds().find(c[QStringLiteral("script")].toString());
            QVERIFY2(kind != kinds().end(),
                     qPrintable(QStringLiteral("unknown script in case: ") + compact(c)));
            for (const QString& b : kind->second.builders) {
                covered.insert(b);
            }
        }
        for (const QJsonValue& p : table.value(QStringLiteral("pending")).toArray()) {
            covered.insert(p.toString());
        }
        QProcess dump;
        dump.start(QStringLiteral(ZELM_PS_SCRIPT_DUMP), {});
        QVERIFY(dump.waitForFinished(60000));
        QCOMPARE(dump.exitCode(), 0);
        QStringList missing;
        for (const QJsonValue& e : QJsonDocument::fromJson(dump.readAllStandardOutput()).array()) {
            const QString name = base_name(e[QStringLiteral("name")].toString());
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

    void script_runs_in_pwsh_data() {
        QTest::addColumn<QJsonObject>("row");
        if (pwsh_.isEmpty()) {
            QTest::newRow("no PowerShell") << QJsonObject();
            return;
        }
        // ZELM_PWSH_SHARD=i/n keeps every n-th case, so CTest can run the shards side by side.
        int shard = 0;
        int shards = 1;
        const QStringList spec = qEnvironmentVariable("ZELM_PWSH_SHARD").split(QLatin1Char('/'));
        if (spec.size() == 2) {
            shard = spec[0].toInt();
            shards = qMax(1, spec[1].toInt());
        }
        const QJsonObject table = read_json_object(kPwshDir + QStringLiteral("/cases.json"));
        const QJsonArray cases = table.value(QStringLiteral("cases")).toArray();
        for (int i = 0; i < cases.size(); ++i) {
            if (i % shards != shard) {
                continue;
            }
            const QJsonObject c = cases[i].toObject();
            const QString tag = c[QStringLiteral("script")].toString() + QStringLiteral(": ") +
                                c[QStringLiteral("name")].toString();
            QTest::newRow(qPrintable(tag)) << c;
        }
    }

    void script_runs_in_pwsh() {
        QFETCH(QJsonObject, row);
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
        const QString log = dir.filePath(QStringLiteral("changes.jsonl"));
        qputenv("ZELM_STANDIN_LOG", log.toUtf8());
        const QString after = row[QStringLiteral("machine_after")].toString();
        const Switch next_machine = [&]() {
            if (!after.isEmpty()) {
                install_machine(after);
            }
        };

        const Outcome o = kind->second.run(row[QStringLiteral("args")].toObject(), next_machine);
        const QJsonObject expect = row[QStringLiteral("expect")].toObject();

        QString err;
        QString out;
        QJsonArray exit_codes;
        for (const platform::PsResult& r : o.runs) {
            err += r.err;
            out += r.out;
            exit_codes << r.exit_code;
        }
        const QString context = QStringLiteral("\nstdout: %1\nstderr: %2").arg(out, err);
        QVERIFY2(o.problems.isEmpty(), qPrintable(o.problems.join('\n') + context));
        if (expect.contains(QStringLiteral("result"))) {
            QVERIFY2(
                o.result == expect[QStringLiteral("result")],
                qPrintable(QStringLiteral("result %1\nexpected %2")
                               .arg(compact(o.result), compact(expect[QStringLiteral("result")])) +
                           context));
        }
        // A failure text of the program that quotes a PowerShell error (its line numbers vary).
        if (expect.contains(QStringLiteral("error_has"))) {
            const QString wanted = expect[QStringLiteral("error_has")].toString();
            QVERIFY2(
                o.result[QStringLiteral("error")].toString().contains(wanted),
                qPrintable(
                    QStringLiteral("result %1\nlacks the error %2").arg(compact(o.result), wanted) +
                    context));
        }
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
        // Standard error holds exactly what the row lists (in any order), or nothing.
        const QJsonArray wanted_err = expect[QStringLiteral("stderr_has")].toArray();
        if (wanted_err.isEmpty()) {
            QVERIFY2(err.trimmed().isEmpty(),
                     qPrintable(QStringLiteral("unexpected stderr") + context));
        }
        for (const QJsonValue& w : wanted_err) {
            QVERIFY2(err.contains(w.toString()),
                     qPrintable(QStringLiteral("stderr lacks: ") + w.toString() + context));
        }
        for (const QJsonValue& w : expect[QStringLiteral("stdout_has")].toArray()) {
            QVERIFY2(out.contains(w.toString()),
                     qPrintable(QStringLiteral("stdout lacks: ") + w.toString() + context));
        }
        QStringList wanted_changes;
        for (const QJsonValue& c : expect[QStringLiteral("changes")].toArray()) {
            wanted_changes << compact(c);
        }
        const QStringList changes = recorded_changes(log);
        QVERIFY2(changes == wanted_changes,
                 qPrintable(QStringLiteral("changes asked for:\n%1\nexpected:\n%2")
                                .arg(changes.join('\n'), wanted_changes.join('\n'))));
    }
};

QTEST_GUILESS_MAIN(TestPwshScripts)
#include "test_pwsh_scripts.moc"
