// The Repair page and the formats through the window on the Windows path: the window,
// WindowsBackend, the real runners and scripts, run by a real PowerShell against the
// stand-in Storage cmdlets (tests/pwsh/standin) on recorded machine descriptions. With two
// sticks of one model behind a card reader whose empty slots are listed first, every change
// goes to the stick of the selected volume.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

#include "engine/disk_verification.h"
#include "platform/windows_backend.h"
#include "tests/support/page_widgets.h"
#include "tests/support/window_harness.h"
#include "ui/classic_full.h"

using namespace testing_support::page_widgets;

namespace {

using Harness = testing_support::WindowHarness<platform::WindowsBackend>;

const QString kPwshDir = QStringLiteral(ZELM_SOURCE_DIR "/tests/pwsh");

QString find_pwsh() {
    const QString named = qEnvironmentVariable("ZELM_PWSH");
    if (!named.isEmpty()) {
        return QFileInfo(named).isExecutable() ? named : QString();
    }
    const QString installed =
        QDir::homePath() + QStringLiteral("/.local/share/zelm-pwsh/7.6.9/pwsh");
    return QFileInfo(installed).isExecutable()
               ? installed
               : QStandardPaths::findExecutable(QStringLiteral("pwsh"));
}

QJsonObject read_object(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object()
                                       : QJsonObject();
}

// A machine description with its base folded in, as the PowerShell cases read it.
QJsonObject load_machine(const QString& name) {
    QJsonObject machine =
        read_object(kPwshDir + QStringLiteral("/machines/") + name + QStringLiteral(".json"));
    const QString base = machine.take(QStringLiteral("base")).toString();
    if (base.isEmpty()) {
        return machine;
    }
    QJsonObject merged = load_machine(base);
    for (auto it = machine.begin(); it != machine.end(); ++it) {
        QJsonArray list = merged.value(it.key()).toArray();
        for (const QJsonValue& e : it->toArray()) {
            list << e;
        }
        merged.insert(it.key(), it->isArray() ? QJsonValue(list) : *it);
    }
    return merged;
}

// Asks for something at the confirmation, before answering it.
class HookedDialogs : public testing_support::ScriptedDialogs {
  public:
    std::function<void()> at_question;
    bool question(QWidget* p, const QString& title, const QString& text, bool yes) override {
        if (at_question) {
            at_question();
        }
        return ScriptedDialogs::question(p, title, text, yes);
    }
};

void wait_idle(ui::ClassicFull& w) {
    QTRY_VERIFY_WITH_TIMEOUT(w.workers.isEmpty(), 60000);
}

}  // namespace

class TestRepairWindows : public QObject {
    Q_OBJECT

    QString pwsh_;
    QByteArray saved_path_;
    QTemporaryDir dir_;

    void install(const QString& machine) {
        QFile f(dir_.filePath(QStringLiteral("machine.json")));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QJsonDocument(load_machine(machine)).toJson());
    }
    // The changes the cmdlets were asked for since the last call, one compact JSON each.
    QStringList changes() {
        QFile f(dir_.filePath(QStringLiteral("changes.jsonl")));
        QStringList out;
        if (f.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : f.readAll().split('\n')) {
                if (!line.trimmed().isEmpty()) {
                    const QJsonObject o = QJsonDocument::fromJson(line).object();
                    out << QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
                }
            }
            f.remove();
        }
        return out;
    }
    // Chooses the volume in the device box, as the person does.
    static void select(ui::ClassicFull& w, const QString& drive) {
        for (int i = 0; i < w.drives.size(); ++i) {
            if (w.drives.at(i).drive() == drive) {
                w.drive_combo->setCurrentIndex(i);
            }
        }
        QCOMPARE(w.current ? w.current->drive() : QString(), drive);
    }

  private slots:
    void initTestCase() {
        pwsh_ = find_pwsh();
        if (pwsh_.isEmpty()) {
            return;
        }
        qputenv("ZELM_PWSH", pwsh_.toUtf8());
        saved_path_ = qgetenv("PATH");
        qputenv("PATH", (kPwshDir + QStringLiteral("/standin:")).toUtf8() + saved_path_);
        qunsetenv("SystemRoot");
        qputenv("WINDIR", "/nonexistent-windows");
        qputenv("ZELM_MACHINE", dir_.filePath(QStringLiteral("machine.json")).toUtf8());
        qputenv("ZELM_STANDIN_LOG", dir_.filePath(QStringLiteral("changes.jsonl")).toUtf8());
        const QString temp = dir_.filePath(QStringLiteral("temp"));
        QDir().mkpath(temp);
        qputenv("TEMP", temp.toUtf8());
    }
    void cleanupTestCase() {
        if (!saved_path_.isEmpty()) {
            qputenv("PATH", saved_path_);
        }
    }

    void every_change_goes_to_the_selected_stick() {
        if (pwsh_.isEmpty()) {
            QSKIP("PowerShell 7 is not installed (scripts/setup.sh test installs it)");
        }
        install(QStringLiteral("identical_sticks_card_reader"));
        Harness h;
        ui::ClassicFull& w = h.open();
        changes();
        select(w, QStringLiteral("F:"));  // the second stick, disk 5

        w.repair_diagnose();
        wait_idle(w);
        // Every USB disk is offered, the empty slots too; the selected volume's is chosen.
        QCOMPARE(repair_disk_combo(w)->count(), 4);
        QCOMPARE(repair_disk_combo(w)->currentData().toInt(), 5);
        QCOMPARE(repair_diag_table(w)->item(0, 1)->text(), QStringLiteral("Disk 5"));
        QVERIFY(repair_auto_btn(w)->isEnabled());
        w.repair_apply_recommended();  // the letterless data partition of disk 5
        wait_idle(w);
        QCOMPARE(
            changes(),
            QStringList{QStringLiteral(
                R"({"DiskNumber":5,"NewDriveLetter":"G","PartitionNumber":2,"cmdlet":"Set-Partition"})")});

        w.make_online();
        wait_idle(w);
        w.clear_readonly();
        wait_idle(w);
        QCOMPARE(changes(),
                 (QStringList{
                     QStringLiteral(R"({"IsOffline":false,"Number":5,"cmdlet":"Set-Disk"})"),
                     QStringLiteral(R"({"IsReadOnly":false,"Number":5,"cmdlet":"Set-Disk"})")}));

        h.dialogs->question_answers << true << true << true;
        h.dialogs->text_answers << QStringLiteral("ZELM");
        for (void (ui::EngineV220::*format)() :
             {&ui::EngineV220::quick_format_usb, &ui::EngineV220::full_format_usb,
              &ui::EngineV220::secure_erase_usb}) {
            // Each refresh after a change puts the device box back on its first volume.
            select(w, QStringLiteral("F:"));
            (w.*format)();
            wait_idle(w);
            const QStringList done = changes();
            QCOMPARE(done.size(), 1);
            QVERIFY2(done.first().contains(QStringLiteral("select disk 5\\r\\n")),
                     qPrintable(done.first()));
        }
        // The confirmations named the stick by its serial number.
        for (const QString& text : h.dialogs->texts(QStringLiteral("question"))) {
            QVERIFY(text.contains(QStringLiteral("4C530001150721115381")));
        }

        // An empty slot chosen on the Repair page is never a target.
        repair_disk_combo(w)->setCurrentIndex(0);
        w.make_online();
        QCOMPARE(h.dialogs->texts(QStringLiteral("warning")).last(),
                 engine::no_usb_disk_number_text());
        QVERIFY(changes().isEmpty());
    }

    void a_stick_swapped_under_the_confirmation_is_not_formatted() {
        if (pwsh_.isEmpty()) {
            QSKIP("PowerShell 7 is not installed (scripts/setup.sh test installs it)");
        }
        install(QStringLiteral("one_stick"));
        Harness h;
        auto dialogs = std::make_shared<HookedDialogs>();
        h.dialogs = dialogs;
        ui::ClassicFull& w = h.open();
        changes();
        select(w, QStringLiteral("E:"));
        // Same model and size under disk number 2, another serial number.
        dialogs->at_question = [this]() { install(QStringLiteral("one_stick_swapped")); };
        dialogs->question_answers << true;
        w.quick_format_usb();
        wait_idle(w);
        QCOMPARE(dialogs->texts(QStringLiteral("warning")),
                 QStringList{QStringLiteral("تم إيقاف العملية لحماية قرص النظام.")});
        QVERIFY(changes().isEmpty());
    }
};

QTEST_MAIN(TestRepairWindows)
#include "test_repair_windows.moc"
