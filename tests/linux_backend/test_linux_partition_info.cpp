// stub
#include <QtTest>
class TestLinuxPartitionInfo : public QObject {
    Q_OBJECT
};
QTEST_GUILESS_MAIN(TestLinuxPartitionInfo)
#include "test_linux_partition_info.moc"
