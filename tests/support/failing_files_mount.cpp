/*
 * Runs a Python server that mounts a FUSE view of a folder, and takes the view down again on
 * destruction. The constructor checks what it needs, starts the server and polls until the mount
 * appears; each way of giving up leaves a reason in unavailable_ and returns without throwing.
 */
#include "tests/support/failing_files_mount.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <sys/statfs.h>

namespace {

constexpr long kFuseSuperMagic = 0x65735546;

bool is_fuse_mount(const QString& path) {
    struct statfs fs;
    return ::statfs(QFile::encodeName(path).constData(), &fs) == 0 &&
           static_cast<long>(fs.f_type) == kFuseSuperMagic;
}

}  // namespace

FailingFilesMount::FailingFilesMount(const QString& source, const QString& mountpoint,
                                     const QStringList& bad)
    : mountpoint_(mountpoint) {
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFileInfo::exists(QStringLiteral("/dev/fuse"))) {
        unavailable_ = QStringLiteral("no /dev/fuse here: cannot stand in a failing disk");
        return;
    }
    // A nonzero result also covers an interpreter that cannot be started, for which execute()
    // returns a negative value.
    if (QProcess::execute(python, {QStringLiteral("-c"), QStringLiteral("import fusepy")}) != 0) {
        unavailable_ = QStringLiteral("python3-fusepy is missing (scripts/setup.sh test)");
        return;
    }
    QDir().mkpath(mountpoint);
    QStringList args{QStringLiteral(ZELM_SOURCE_DIR "/tests/support/failing_files.py"), source,
                     mountpoint};
    args << bad;
    server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server_.start(python, args);
    if (!server_.waitForStarted(10000)) {
        unavailable_ = QStringLiteral("failing_files.py did not start: ") + server_.errorString();
        return;
    }
    const QDeadlineTimer deadline(15000);
    // A started process is not yet a mounted view, so the file system type is polled. The loop
    // ends early if the server exits.
    while (!deadline.hasExpired() && server_.state() == QProcess::Running) {
        if (is_fuse_mount(mountpoint)) {
            mounted_ = true;
            return;
        }
        QThread::msleep(20);
    }
    unavailable_ = QStringLiteral("the FUSE view did not come up (no right to mount here?)");
}

// Unmounting comes first so that the server can end by itself; one still running after 5 seconds
// is killed.
FailingFilesMount::~FailingFilesMount() {
    if (mounted_) {
        QProcess::execute(QStringLiteral("fusermount"), {QStringLiteral("-u"), mountpoint_});
    }
    if (server_.state() != QProcess::NotRunning) {
        if (!server_.waitForFinished(5000)) {
            server_.kill();
            server_.waitForFinished(5000);
        }
    }
}
