// A program started with a console of its own (the disk list window) gets a new console
// and not this process's standard handles, whatever else QProcess asked for; a hidden one
// gets no window.
#include <QtTest>

#include "platform/windows_process_flags.h"

using platform::ProcessCreation;

namespace {
// This value and the next are the Windows API's own for these flags. They stand for bits that have
// nothing to do with the choice under test and must come through unchanged.
constexpr std::uint32_t kStartfUseShowWindow = 0x00000001;
constexpr std::uint32_t kCreateUnicodeEnvironment = 0x00000400;
}  // namespace

class TestProcessCreation : public QObject {
    Q_OBJECT

  private slots:
    // Each row gives the flags before and after. A wrong result can thus be a bit added, lost or
    // left standing.
    void flags_data() {
        QTest::addColumn<bool>("console");
        QTest::addColumn<std::uint32_t>("creation_in");
        QTest::addColumn<std::uint32_t>("startup_in");
        QTest::addColumn<std::uint32_t>("creation_out");
        QTest::addColumn<std::uint32_t>("startup_out");
        // Of the two startup bits only the standard handles bit goes; the show-window bit stays,
        // which proves that the field is masked and not cleared.
        QTest::newRow("console drops the standard handles")
            << true << kCreateUnicodeEnvironment
            << (platform::kStartfUseStdHandles | kStartfUseShowWindow)
            << (kCreateUnicodeEnvironment | platform::kCreateNewConsole) << kStartfUseShowWindow;
        // Dropping a bit that was not set must leave zero and not switch it on.
        QTest::newRow("console without handles given")
            << true << std::uint32_t(0) << std::uint32_t(0) << platform::kCreateNewConsole
            << std::uint32_t(0);
        // A hidden program keeps its handles, so redirected output still works.
        QTest::newRow("hidden keeps what it was given")
            << false << kCreateUnicodeEnvironment << platform::kStartfUseStdHandles
            << (kCreateUnicodeEnvironment | platform::kCreateNoWindow)
            << platform::kStartfUseStdHandles;
    }

    void flags() {
        QFETCH(bool, console);
        QFETCH(std::uint32_t, creation_in);
        QFETCH(std::uint32_t, startup_in);
        QFETCH(std::uint32_t, creation_out);
        QFETCH(std::uint32_t, startup_out);
        // The braces fill creation flags first, then startup flags; swapping them would still
        // compile.
        const ProcessCreation chosen =
            platform::detached_creation({creation_in, startup_in}, console);
        QCOMPARE(chosen.creation_flags, creation_out);
        QCOMPARE(chosen.startup_flags, startup_out);
    }
};

QTEST_GUILESS_MAIN(TestProcessCreation)
#include "test_process_creation.moc"
