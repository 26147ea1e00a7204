/*
 * Builds file trees on disk for the engine tests and works out, without the engine, the order in
 * which a walk should report them. The tree builder draws folders, names and creation order from
 * one seeded generator. The reference walk runs ls for each directory and recurses into the
 * subdirectories it finds, appending to a single list. The checks inside these helpers leave only
 * the helper itself, so a caller continues after a failure that has already been recorded.
 */
#include "tree_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>
#include <algorithm>
#include <random>
#include <vector>

namespace files_test {

void write_file(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        QFAIL(qPrintable(QStringLiteral("cannot write ") + path));
    }
}

// The marker keeps a file that cannot be opened apart from an empty one.
QByteArray read_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QByteArray("<unreadable>");
    }
    return file.readAll();
}

void make_shuffled_tree(const QString& root, int files_total, unsigned seed) {
    QVERIFY(QDir().mkpath(root));
    // Placement and both shuffles draw from this generator in a fixed sequence, so adding a draw
    // anywhere changes the rest of the tree.
    std::mt19937 random(seed);
    // Folders three levels deep: root, d0..d5, d0/s0..s3, d0/s0/t0..t1.
    QStringList folders{root};
    for (int a = 0; a < 6; ++a) {
        const QString level1 = root + QStringLiteral("/d%1").arg(a);
        folders << level1;
        for (int b = 0; b < 4; ++b) {
            const QString level2 = level1 + QStringLiteral("/s%1").arg(b);
            folders << level2;
            for (int c = 0; c < 2; ++c) {
                // In all 1 + 6 + 24 + 48 = 79 folders.
                folders << level2 + QStringLiteral("/t%1").arg(c);
            }
        }
    }
    std::vector<QString> paths;
    for (int i = 0; i < files_total; ++i) {
        const QString& folder = folders[int(random() % unsigned(folders.size()))];
        const char* extension = i % 2 == 0 ? ".txt" : ".JPG";
        // The index is padded to five digits, as in f00042.txt, and is used once, so no two paths
        // are equal.
        paths.push_back(folder + QStringLiteral("/f%1").arg(i, 5, 10, QLatin1Char('0')) +
                        QLatin1String(extension));
    }
    // The root is left out because it exists already and mkdir fails on an existing folder.
    std::vector<QString> all_folders(folders.begin() + 1, folders.end());
    std::shuffle(all_folders.begin(), all_folders.end(), random);
    // Parents first for mkdir, but siblings in shuffled order.
    std::stable_sort(
        all_folders.begin(), all_folders.end(),
        [](const QString& a, const QString& b) { return a.count('/') < b.count('/'); });
    for (const QString& folder : all_folders) {
        QVERIFY(QDir().mkdir(folder));
    }
    std::shuffle(paths.begin(), paths.end(), random);
    for (const QString& path : paths) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(path.toUtf8());
    }
}

namespace {

// Tries again when ls cannot run (a loaded machine), and says why when it never could, so a
// short reference list never passes for a walk fault.
QByteArray ls_output(const QString& dir) {
    QString why;
    for (int attempt = 0; attempt < 3; ++attempt) {
        QProcess ls;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        ls.setProcessEnvironment(env);
        // -f turns off sorting, which is the point of the reference.
        ls.start(QStringLiteral("ls"), {QStringLiteral("-f"), QStringLiteral("-a"), dir});
        if (ls.waitForFinished(60000) && ls.exitStatus() == QProcess::NormalExit &&
            ls.exitCode() == 0) {
            return ls.readAllStandardOutput();
        }
        why = ls.errorString() + QLatin1Char(' ') + QString::fromUtf8(ls.readAllStandardError());
    }
    qWarning("ls -f %s failed: %s", qPrintable(dir), qPrintable(why));
    return {};
}

// The dot entries must go: reference_into would otherwise enter the same directory again without
// end.
QStringList ls_unsorted(const QString& dir) {
    QStringList names = QString::fromUtf8(ls_output(dir)).split(QLatin1Char('\n'));
    names.removeAll(QString());
    names.removeAll(QStringLiteral("."));
    names.removeAll(QStringLiteral(".."));
    return names;
}

void reference_into(const QString& dir, QStringList& out) {
    QStringList subdirs;
    for (const QString& name : ls_unsorted(dir)) {
        const QString path = dir + QLatin1Char('/') + name;
        const QFileInfo info(path);
        // isDir follows links, so a link to a folder lands here and is dropped, while a dangling
        // link counts as a file.
        if (info.isDir()) {
            if (!info.isSymLink()) {
                subdirs << path;
            }
        } else {
            out << path;
        }
    }
    for (const QString& subdir : subdirs) {
        reference_into(subdir, out);
    }
}

}  // namespace

QStringList reference_walk(const QString& root) {
    QStringList out;
    reference_into(root, out);
    return out;
}

QStringList folder_entries(const QString& folder) {
    // System is needed for dangling links and pipes; without it unique_target's check of the entry
    // count would come up short.
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace files_test
