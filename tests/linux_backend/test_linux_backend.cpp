// stub
#include <QtTest>
class TestLinuxBackend : public QObject {
    Q_OBJECT
};
QTEST_GUILESS_MAIN(TestLinuxBackend)
#include "test_linux_backend.moc"
