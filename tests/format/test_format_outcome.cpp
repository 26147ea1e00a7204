// The message a failed format ends with, per system, and the modes' fixed texts and
// time-outs.
#include <QtTest>

#include "engine/format_outcome.h"
#include "engine/repair_diagnosis.h"
#include "platform/linux_format.h"
#include "platform/windows_disk_records.h"

namespace {

// The expected messages are written out in full here, so a change of wording in the engine shows
// up as a failed row.
const QString kSafety = QStringLiteral("تم إيقاف العملية لحماية قرص النظام.");
const QString kAccess =
    QStringLiteral("رفض Windows الوصول إلى القرص. أعد تشغيل التطبيق كمسؤول ثم جرّب مرة أخرى.");
const QString kProtected =
    QStringLiteral("الفلاش محمي من الكتابة. جرّب «إزالة Read Only» ثم أعد المحاولة.");
const QString kIo = QStringLiteral("حدث خطأ قراءة/كتابة من الفلاش نفسه. قد يكون هناك عطل مادي.");
const QString kNoMedia = QStringLiteral("Windows يرى جهاز USB لكن لا يرى وسيط تخزين صالحًا داخله.");

}  // namespace

// Linux needs texts of its own just where the Windows wording names Windows: access and no media.
// The safety, write-protection and I/O texts above serve both systems.
const QString kLinuxAccess = QStringLiteral(
    "رُفض الوصول إلى القرص: يحتاج البرنامج صلاحيات المسؤول. أعد تشغيله بصلاحيات المسؤول ثم جرّب "
    "مرة أخرى.");
const QString kLinuxNoMedia =
    QStringLiteral("النظام يرى جهاز USB لكن لا يرى وسيط تخزين صالحًا داخله.");

class TestFormatOutcome : public QObject {
    Q_OBJECT

  private slots:
    // A failed run's text read by its system's backend into a kind, and the message the
    // window shows for it, in that system's words.
    void failure_table_data() {
        // Picks both the function that reads the text and the set of messages, so a row can't mix
        // one system's reader with the other's words.
        QTest::addColumn<bool>("on_linux");
        QTest::addColumn<QString>("technical");
        QTest::addColumn<QString>("message");
        // The operation name inside this sentence has to equal the one failure_table passes to
        // format_failure_message, or the fallback rows fail.
        const QString other = QStringLiteral(
            "تعذرت التهيئة الكاملة. تم حفظ التفاصيل في السجل. افتح «السجل» لمعرفة رسالة Windows "
            "الدقيقة.");
        const QString linux_other = QStringLiteral(
            "تعذرت التهيئة الكاملة. تم حفظ التفاصيل في السجل. افتح «السجل» لمعرفة رسالة النظام "
            "الدقيقة.");
        QTest::newRow("safety") << false << "SAFETY\nAt line:3 char:62" << kSafety;
        // Both markers are present, and the safety stop has to win over the access message.
        QTest::newRow("safety beats access") << false << "SAFETY access is denied" << kSafety;
        QTest::newRow("access is denied")
            << false << "DISKPART_EXIT_5\nAccess is denied." << kAccess;
        QTest::newRow("access denied") << false << "DISKPART_ERROR\nACCESS DENIED" << kAccess;
        // Write protection comes first in the text, yet the access message is expected: the order
        // of the lines does not decide the kind.
        QTest::newRow("access beside write protected")
            << false << "DISKPART_ERROR\nThe media is write protected.\nAccess is denied."
            << kAccess;
        QTest::newRow("write protected")
            << false << "DISKPART_EXIT_1\nThe media is Write Protected." << kProtected;
        // Written as one word, so matching only "read-only" or "write protected" would miss it.
        QTest::newRow("readonly") << false << "attributes: ReadOnly" << kProtected;
        QTest::newRow("read-only wins over i/o")
            << false << "write protected; I/O device error" << kProtected;
        QTest::newRow("i/o device error")
            << false << "The request failed due to a fatal device hardware error. I/O device error"
            << kIo;
        // This text has no "I/O device error" in it; the redundancy check wording alone must lead
        // to the I/O message.
        QTest::newRow("crc") << false << "Data error (cyclic redundancy check)." << kIo;
        QTest::newRow("no media") << false << "There is No Media in the device." << kNoMedia;
        // The DISKPART_EXIT line names no cause by itself, so unknown text after it ends in the
        // fallback that sends the person to the log.
        QTest::newRow("none") << false << "DISKPART_EXIT_2\nSomething else" << other;
        QTest::newRow("empty") << false << "" << other;
        // Linux's tools say the same things in their own words; the messages never name
        // Windows.
        QTest::newRow("linux safety")
            << true << "SAFETY\nDisk 1 is not the disk that was confirmed" << kSafety;
        // The cause stands at the end of the tool's own line. The header can't settle it: the
        // read-only row below starts with the same TOOL_EXIT_1: wipefs and expects another
        // message.
        QTest::newRow("linux permission")
            << true
            << "TOOL_EXIT_1: wipefs\nwipefs: error: /dev/sdb: probing initialization failed: "
               "Permission denied"
            << kLinuxAccess;
        QTest::newRow("linux read-only")
            << true << "TOOL_EXIT_1: wipefs\nwipefs: /dev/sdb: Read-only file system" << kProtected;
        // The header carries no exit code here, and the kind is still found from the system's
        // error text.
        QTest::newRow("linux i/o")
            << true << "TOOL_ERROR: zero writer\nwrite at byte 1048576: Input/output error" << kIo;
        // The deciding words are on the last line, after an unrelated "Error is 123", so the whole
        // text has to be searched.
        QTest::newRow("linux no medium")
            << true
            << "TOOL_EXIT_2: sgdisk\nProblem opening /dev/sdb for reading! Error is 123.\n"
               "No medium found"
            << kLinuxNoMedia;
        QTest::newRow("linux busy")
            << true << "TOOL_EXIT_32: umount\numount: /media/x: target is busy."
            << QStringLiteral("القرص مستخدم من برنامج آخر. أغلق ما يستخدمه ثم أعد المحاولة.");
        QTest::newRow("linux tool failed otherwise")
            << true << "TOOL_EXIT_4: mkfs.exfat\nsomething else" << linux_other;
    }
    void failure_table() {
        QFETCH(bool, on_linux);
        QFETCH(QString, technical);
        QFETCH(QString, message);
        // The run's exit code is 1 in every row and its standard output is empty, so the kind can
        // come only from the error text.
        const platform::PsResult run{1, QString(), technical};
        const platform::DiskOutcome outcome =
            on_linux ? platform::linux_format_outcome(run) : platform::windows_disk_outcome(run);
        const QString shown = engine::format_failure_message(
            outcome, QStringLiteral("التهيئة الكاملة"),
            on_linux ? engine::SystemTexts::Linux : engine::SystemTexts::Windows);
        QCOMPARE(shown, message);
        if (on_linux) {
            // Catches a Linux row whose expected text itself names Windows, which the comparison
            // above would let through.
            QVERIFY(!shown.contains(QLatin1String("Windows")));
        }
    }

    void a_tool_failure_keeps_its_exit_code_and_output() {
        // The run itself ended with 1 while the header says 4. Expecting 4 shows that the code is
        // parsed from TOOL_EXIT_4 and not copied from the run.
        const platform::DiskOutcome tool = platform::linux_format_outcome(
            {1, QString(), QStringLiteral("TOOL_EXIT_4: mkfs.exfat\nline 1\nline 2")});
        QCOMPARE(tool.error, platform::DiskError::ToolFailed);
        QCOMPARE(tool.exit_code, 4);
        // The header line stays in the kept output, and so do the line breaks.
        QCOMPARE(tool.output, QStringLiteral("TOOL_EXIT_4: mkfs.exfat\nline 1\nline 2"));
        // The line break after the word must not hide the cancellation.
        QCOMPARE(
            platform::linux_format_outcome({1, QString(), QStringLiteral("CANCELLED\n")}).error,
            platform::DiskError::Cancelled);
        // A cancelled run gets the cancellation message instead of a failure text, even when asked
        // for through format_failure_message.
        QCOMPARE(engine::format_failure_message(
                     platform::DiskOutcome::failure(platform::DiskError::Cancelled, "CANCELLED"),
                     QStringLiteral("المسح الآمن"), engine::SystemTexts::Linux),
                 engine::format_cancelled_message(QStringLiteral("المسح الآمن")));
    }

    void modes() {
        using platform::FormatMode;
        // Seconds: 10 minutes for quick, 4 hours for full and 5 hours for secure.
        QCOMPARE(engine::format_mode(FormatMode::Quick).timeout_seconds, 600);
        QCOMPARE(engine::format_mode(FormatMode::Full).timeout_seconds, 14400);
        QCOMPARE(engine::format_mode(FormatMode::Secure).timeout_seconds, 18000);
        // Checked as set or unset only; the word itself is exercised in the window tests.
        QVERIFY(engine::format_mode(FormatMode::Secure).typed_word);
        QVERIFY(!engine::format_mode(FormatMode::Full).typed_word);
        QCOMPARE(engine::format_confirmation_text(FormatMode::Quick, 2),
                 QStringLiteral("سيتم مسح أقسام Disk 2 وإنشاء GPT + exFAT جديد بسرعة. قد تبقى "
                                "بيانات قابلة للاسترجاع. هل تريد المتابعة؟"));
        // A two-digit number must appear whole, and the sentence has to name the full format.
        QCOMPARE(engine::format_confirmation_text(FormatMode::Full, 12),
                 QStringLiteral("سيتم مسح أقسام Disk 12 وإنشاء GPT + exFAT ثم Full Format. قد "
                                "تستغرق العملية وقتًا طويلًا. هل تريد المتابعة؟"));
        // Disk 0 is a real number and must be printed as such, not taken for a missing one.
        QCOMPARE(engine::format_confirmation_text(FormatMode::Secure, 0),
                 QStringLiteral("سيتم تنفيذ CLEAN ALL على Disk 0 وكتابة أصفار على كامل المساحة "
                                "الظاهرة، ثم إنشاء GPT + exFAT جديد. العملية نهائية وقد تستغرق "
                                "وقتًا طويلًا جدًا."));
    }
};

// No widgets are used, so a QCoreApplication is enough and the test runs without a display. The
// moc include below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestFormatOutcome)
#include "test_format_outcome.moc"
