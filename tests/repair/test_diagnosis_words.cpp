// The diagnosis speaks the running system's words: on Linux no row or result names Windows,
// Explorer or Device Manager; on Windows the texts stay as they are.
#include <QtTest>

#include "engine/repair_diagnosis.h"

namespace {

// A USB disk with one partition that fills it. The letter may be empty, a drive letter or a mount
// point; together with the type it steers the diagnosis into the branch a row wants.
platform::DiskRecord stick(const QString& type, const QString& letter) {
    platform::PartitionRecord p;
    p.number = 1;
    p.type_name = type;
    p.letter = letter;
    p.size = 1000000000;
    platform::DiskRecord d;
    d.number = 1;
    d.model = QStringLiteral("Cruzer Blade");
    d.bus = platform::BusType::Usb;
    d.size = 1000000000;
    d.partitions = {p};
    return d;
}

}  // namespace

// Runs the diagnosis twice on the same disk, once for each system, and compares the words. The
// failure texts of the drive letter repair are checked for Linux only.
class TestDiagnosisWords : public QObject {
    Q_OBJECT
  private slots:
    void words_of_the_system_data() {
        QTest::addColumn<bool>("no_disk");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QString>("windows_words");  // a fragment the Windows text keeps
        // With no disk at all, the type and letter of the row are not used.
        QTest::newRow("no disk") << true << ""
                                 << ""
                                 << "Device Manager";
        QTest::newRow("letterless data partition") << false << "FAT32 XINT13"
                                                   << ""
                                                   << "قسم بيانات Windows";
        QTest::newRow("letterless other partition") << false << "Unknown"
                                                    << ""
                                                    << "Windows Basic";
        // On Linux a mount point stands in the letter field, so the partition counts as reachable.
        QTest::newRow("every partition mounted") << false << "FAT32 XINT13"
                                                 << "/media/a"
                                                 << "Explorer";
    }
    void words_of_the_system() {
        QFETCH(bool, no_disk);
        QFETCH(QString, type);
        QFETCH(QString, letter);
        QFETCH(QString, windows_words);
        const std::optional<platform::DiskRecord> disk =
            no_disk ? std::nullopt : std::optional<platform::DiskRecord>(stick(type, letter));
        // Joins the advice with both columns of each row, so a word is found wherever it appears.
        // The separators keep the end of one text and the start of the next from forming a word
        // together.
        auto all_text = [](const engine::RepairVerdict& v) {
            QString text = v.recommend_text;
            for (const auto& row : v.rows) {
                text += QLatin1Char('\n') + row.first + QLatin1Char('\t') + row.second;
            }
            return text;
        };
        const engine::RepairVerdict on_windows =
            engine::judge_disk(disk, engine::SystemTexts::Windows);
        const engine::RepairVerdict on_linux = engine::judge_disk(disk, engine::SystemTexts::Linux);
        // Proves that the row reaches a text which does name Windows or its tools; without it, the
        // Linux check below could pass on a branch that never had such words.
        QVERIFY2(all_text(on_windows).contains(windows_words), qPrintable(all_text(on_windows)));
        for (const char* word : {"Windows", "Explorer", "Device Manager"}) {
            QVERIFY2(!all_text(on_linux).contains(QLatin1String(word)),
                     qPrintable(all_text(on_linux)));
        }
        // Only the words differ: the same rows and the same recommended action.
        QCOMPARE(on_linux.rows.size(), on_windows.rows.size());
        // Compared before the values are read, so below it is enough to ask one side whether it
        // has an action.
        QCOMPARE(on_linux.action.has_value(), on_windows.action.has_value());
        if (on_linux.action) {
            QVERIFY(*on_linux.action == *on_windows.action);
        }
    }
    void drive_letter_failures_data() {
        QTest::addColumn<int>("kind");
        // Enum values travel as int, a type the test table handles without registration, and are
        // cast back in the test.
        QTest::newRow("unsupported") << int(platform::DiskError::Unsupported);
        QTest::newRow("nothing missing") << int(platform::DiskError::NoMissingLetter);
        QTest::newRow("no free letter") << int(platform::DiskError::NoFreeLetter);
        QTest::newRow("permission") << int(platform::DiskError::Permission);
    }
    void drive_letter_failures() {
        QFETCH(int, kind);
        // The technical text is empty, so the wording comes from the kind of error and not from a
        // tool's output.
        const platform::DiskOutcome outcome =
            platform::DiskOutcome::failure(static_cast<platform::DiskError>(kind), QString(), 1);
        const QString text = engine::drive_letter_failure_text(outcome, engine::SystemTexts::Linux);
        // An empty text would pass the next check without saying anything to the user.
        QVERIFY(!text.isEmpty());
        QVERIFY2(!text.contains(QLatin1String("Windows")), qPrintable(text));
    }
};

QTEST_GUILESS_MAIN(TestDiagnosisWords)
#include "test_diagnosis_words.moc"
