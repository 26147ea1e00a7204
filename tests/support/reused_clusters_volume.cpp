#include "tests/support/reused_clusters_volume.h"

#include <QRegularExpression>
#include <QStringList>

#include <stdexcept>

namespace {

// Bytes that differ from those of every other seed at almost every position.
QByteArray pattern(int size, unsigned seed) {
    QByteArray bytes(size, '\0');
    unsigned x = seed * 2654435761u + 1;
    for (char& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<char>(x >> 16);
    }
    return bytes;
}

void expect(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("clusters were not reused as planned: ") + what);
    }
}

}  // namespace

ReusedClustersVolume::ReusedClustersVolume(const QString& image) {
    volume_.emplace(image, MtoolsVolume::Options{512, 1, 40, 0});
    MtoolsVolume& v = *volume_;
    // The files to delete live in a folder of their own, so the new files in the root do not
    // take over their directory entries.
    v.make_dir("/OLD");
    const QByteArray wiped = pattern(2048, 1);
    const QByteArray tail = pattern(2048, 2);
    const QByteArray kept = pattern(2048, 3);
    v.put(wiped, "/OLD/WIPED.BIN");
    v.put(tail, "/OLD/TAIL.BIN");
    v.put(kept, "/OLD/KEPT.BIN");
    // Fill the volume, so the next files can only take clusters freed from here on.
    const QString listing = MtoolsVolume::run("mdir", {"-i", image, "::"});
    const QString free_line = listing.split('\n').filter("bytes free").value(0);
    const qulonglong free_bytes =
        QString(free_line).remove(QRegularExpression("[^0-9]")).toULongLong();
    expect(free_bytes > 0, "no free space to fill");
    v.put(QByteArray(static_cast<int>(free_bytes), '\0'), "/FILL.BIN");

    const std::uint32_t wiped_at = v.first_cluster("/OLD/WIPED.BIN");
    const std::uint32_t tail_at = v.first_cluster("/OLD/TAIL.BIN");
    v.delete_files({"/OLD/WIPED.BIN"});
    new0 = pattern(2048, 4);
    v.put(new0, "/NEW0.BIN");
    v.delete_files({"/OLD/TAIL.BIN"});
    const QByteArray new1 = pattern(1024, 5);
    v.put(new1, "/NEW1.BIN");
    v.put(pattern(1024, 6), "/NEW2.BIN");
    expect(v.first_cluster("/NEW0.BIN") == wiped_at, "NEW0.BIN is not on WIPED.BIN");
    expect(v.first_cluster("/NEW1.BIN") == tail_at, "NEW1.BIN is not on TAIL.BIN");
    expect(v.first_cluster("/NEW2.BIN") == tail_at + 2, "NEW2.BIN is not on TAIL.BIN's tail");
    v.delete_files({"/NEW1.BIN", "/OLD/KEPT.BIN"});

    deleted_content = {
        {"?IPED.BIN", wiped}, {"?AIL.BIN", tail}, {"?EPT.BIN", kept}, {"?EW1.BIN", new1}};
    expected = {{"?IPED.BIN", "overwritten"},
                {"?AIL.BIN", "partial"},
                {"?EPT.BIN", "intact"},
                {"?EW1.BIN", "intact"}};
}
