// The message a failed format ends with, the modes' fixed texts and time-outs, and reading
// the target disk's description.
#include <QtTest>

#include "engine/format_outcome.h"

namespace {

const QString kSafety = QStringLiteral("تم إيقاف العملية لحماية قرص النظام.");
const QString kAccess =
    QStringLiteral("رفض Windows الوصول إلى القرص. أعد تشغيل التطبيق كمسؤول ثم جرّب مرة أخرى.");
const QString kProtected =
    QStringLiteral("الفلاش محمي من الكتابة. جرّب «إزالة Read Only» ثم أعد المحاولة.");
const QString kIo = QStringLiteral("حدث خطأ قراءة/كتابة من الفلاش نفسه. قد يكون هناك عطل مادي.");
const QString kNoMedia = QStringLiteral("Windows يرى جهاز USB لكن لا يرى وسيط تخزين صالحًا داخله.");

}  // namespace

class TestFormatOutcome : public QObject {
    Q_OBJECT

  private slots:
    void failure_table_data() {
        QTest::addColumn<QString>("technical");
        QTest::addColumn<QString>("message");
        const QString other = QStringLiteral(
            "تعذرت التهيئة الكاملة. تم حفظ التفاصيل في السجل. افتح «السجل» لمعرفة رسالة Windows "
            "الدقيقة.");
        QTest::newRow("safety") << "SAFETY\nAt line:3 char:62" << kSafety;
        QTest::newRow("safety beats access") << "SAFETY access is denied" << kSafety;
        QTest::newRow("access is denied") << "DISKPART_EXIT_5\nAccess is denied." << kAccess;
        QTest::newRow("access denied") << "DISKPART_ERROR\nACCESS DENIED" << kAccess;
        QTest::newRow("access beside write protected")
            << "DISKPART_ERROR\nThe media is write protected.\nAccess is denied." << kAccess;
        QTest::newRow("write protected")
            << "DISKPART_EXIT_1\nThe media is Write Protected." << kProtected;
        QTest::newRow("readonly") << "attributes: ReadOnly" << kProtected;
        QTest::newRow("read-only wins over i/o")
            << "write protected; I/O device error" << kProtected;
        QTest::newRow("i/o device error") << "The request failed due to a fatal device hardware "
                                             "error. I/O device error"
                                          << kIo;
        QTest::newRow("crc") << "Data error (cyclic redundancy check)." << kIo;
        QTest::newRow("no media") << "There is No Media in the device." << kNoMedia;
        QTest::newRow("none") << "DISKPART_EXIT_2\nSomething else" << other;
        QTest::newRow("empty") << "" << other;
        // Linux's tools say the same things in their own words.
        QTest::newRow("linux permission")
            << "TOOL_EXIT_1: wipefs\nwipefs: error: /dev/sdb: probing initialization failed: "
               "Permission denied"
            << kAccess;
        QTest::newRow("linux read-only")
            << "TOOL_EXIT_1: wipefs\nwipefs: /dev/sdb: Read-only file system" << kProtected;
        QTest::newRow("linux i/o")
            << "TOOL_ERROR: zero writer\nwrite at byte 1048576: Input/output error" << kIo;
        QTest::newRow("linux no medium")
            << "TOOL_EXIT_2: sgdisk\nProblem opening /dev/sdb for reading! Error is 123.\n"
               "No medium found"
            << kNoMedia;
    }
    void failure_table() {
        QFETCH(QString, technical);
        QFETCH(QString, message);
        QCOMPARE(engine::format_failure_message(technical, QStringLiteral("التهيئة الكاملة")),
                 message);
    }

    void technical_text_prefers_the_error_stream() {
        QCOMPARE(engine::format_technical_text(
                     {1, QStringLiteral(" out \n"), QStringLiteral("\n err \n")}),
                 QStringLiteral("err"));
        QCOMPARE(engine::format_technical_text({1, QStringLiteral(" out \n"), QString()}),
                 QStringLiteral("out"));
        QCOMPARE(engine::format_technical_text({1, QString(), QString()}), QString());
        QVERIFY(engine::format_was_cancelled(QStringLiteral("CANCELLED")));
        QVERIFY(!engine::format_was_cancelled(QStringLiteral("SAFETY")));
    }

    void modes() {
        QCOMPARE(engine::format_mode(QStringLiteral("quick")).timeout_seconds, 600);
        QCOMPARE(engine::format_mode(QStringLiteral("full")).timeout_seconds, 14400);
        QCOMPARE(engine::format_mode(QStringLiteral("secure")).timeout_seconds, 18000);
        QCOMPARE(engine::format_mode(QStringLiteral("anything")).code, QStringLiteral("quick"));
        QVERIFY(engine::format_mode(QStringLiteral("secure")).typed_word);
        QVERIFY(!engine::format_mode(QStringLiteral("full")).typed_word);
        QCOMPARE(engine::format_confirmation_text(QStringLiteral("quick"), 2),
                 QStringLiteral("سيتم مسح أقسام Disk 2 وإنشاء GPT + exFAT جديد بسرعة. قد تبقى "
                                "بيانات قابلة للاسترجاع. هل تريد المتابعة؟"));
        QCOMPARE(engine::format_confirmation_text(QStringLiteral("full"), 12),
                 QStringLiteral("سيتم مسح أقسام Disk 12 وإنشاء GPT + exFAT ثم Full Format. قد "
                                "تستغرق العملية وقتًا طويلًا. هل تريد المتابعة؟"));
        QCOMPARE(engine::format_confirmation_text(QStringLiteral("secure"), 0),
                 QStringLiteral("سيتم تنفيذ CLEAN ALL على Disk 0 وكتابة أصفار على كامل المساحة "
                                "الظاهرة، ثم إنشاء GPT + exFAT جديد. العملية نهائية وقد تستغرق "
                                "وقتًا طويلًا جدًا."));
    }

    void target_reading() {
        const engine::FormatTarget one = engine::read_format_target(
            {0,
             QStringLiteral(R"({"Number":2,"Model":"Cruzer","Size":16008609792,"SerialNumber":)"
                            R"("AA1","BusType":"USB","IsBoot":false,"IsSystem":false,)"
                            R"("Volumes":{"Drive":"E:","Label":"CAM","FileSystem":"FAT32"}})"
                            "\n"),
             QString()});
        QCOMPARE(one.number, 2);
        QCOMPARE(one.identity.size, qint64(16008609792));
        QCOMPARE(one.volumes.size(), 1);
        QCOMPARE(one.volumes.first().label, QStringLiteral("CAM"));
        const engine::FormatTarget none = engine::read_format_target(
            {0,
             QStringLiteral(R"({"Number":2,"Model":"","Size":1,"SerialNumber":null,"Volumes":[]})"),
             QString()});
        QVERIFY(none.volumes.isEmpty());
        QCOMPARE(none.identity.serial, QString());
        QVERIFY_THROWS_EXCEPTION(
            platform::Error, engine::read_format_target({1, QString(), QStringLiteral("gone")}));
        QVERIFY_THROWS_EXCEPTION(platform::Error, engine::read_format_target(
                                                      {0, QStringLiteral("not json"), QString()}));
    }
};

QTEST_GUILESS_MAIN(TestFormatOutcome)
#include "test_format_outcome.moc"
