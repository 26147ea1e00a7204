/*
 * Builds a real exFAT volume from an image file by running the system's own tools, and a second
 * loop device that stays out of the tests' way. The constructor creates, formats and attaches the
 * image; mount() must then run before files are written, and unmount() before the image is read
 * directly. The tools go through run(), which turns a failure into an exception, except for the
 * detaching in the destructors.
 */
#include "exfat_fuse_volume.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <unistd.h>
#include <stdexcept>

QByteArray ExfatFuseVolume::run(const QString& program, const QStringList& args) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C");
    process.setProcessEnvironment(env);
    process.start(program, args);
    // waitForFinished is also false when the program could not start, so a missing tool, a
    // two-minute time-out, a crash and a non-zero exit all end in the same exception.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        throw std::runtime_error((program + " " + args.join(' ') + " failed: " +
                                  QString::fromLocal8Bit(process.readAllStandardError()))
                                     .toStdString());
    }
    return process.readAllStandardOutput();
}

// Returns the first reason found: tools, then root, then the device nodes.
QString ExfatFuseVolume::missing() {
    for (const char* tool : {"mkfs.exfat", "mount.exfat-fuse", "losetup", "fusermount"}) {
        if (QStandardPaths::findExecutable(tool, {"/usr/sbin", "/usr/bin", "/sbin", "/bin"})
                .isEmpty()) {
            return QString::fromLatin1(tool) + " is not installed";
        }
    }
    if (geteuid() != 0) {
        return "loop devices need root";
    }
    if (!QFile::exists("/dev/fuse") || !QFile::exists("/dev/loop-control")) {
        return "no /dev/fuse or /dev/loop-control";
    }
    return QString();
}

ExfatFuseVolume::ExfatFuseVolume(const QString& image, int volume_mib, int cluster_bytes)
    : image_(image) {
    QFile file(image);
    // NewOnly refuses an image that already exists. The size is computed in 64 bits, since 2048
    // MiB would already overflow an int.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        !file.resize(qint64{volume_mib} * 1024 * 1024)) {
        throw std::runtime_error("cannot create " + image.toStdString());
    }
    file.close();
    run("mkfs.exfat", {"-c", QString::number(cluster_bytes), image});
    // losetup prints the device it picked with a line end, which trimmed() takes off.
    device_ = QString::fromLatin1(run("losetup", {"-f", "--show", image})).trimmed();
}

ExfatFuseVolume::~ExfatFuseVolume() {
    // An exception leaving a destructor would end the program, so a failed unmount is dropped and
    // the loop device is still detached after it.
    try {
        unmount();
    } catch (const std::exception&) {
    }
    if (!device_.isEmpty()) {
        QProcess::execute("losetup", {"-d", device_});
    }
}

void ExfatFuseVolume::mount() {
    run("mount.exfat-fuse", {device_, mount_point_.path()});
    mounted_ = true;
}

void ExfatFuseVolume::unmount() {
    // Without a mount this does nothing, so the destructor can call it after a test already has.
    if (mounted_) {
        run("fusermount", {"-u", mount_point_.path()});
        // Cleared before the flush, so a failing flush does not lead to a second fusermount.
        mounted_ = false;
        // The loop device's cache goes, so the image file holds every write.
        run("blockdev", {"--flushbufs", device_});
    }
}

QString ExfatFuseVolume::path(const QString& relative) const {
    return mount_point_.path() + "/" + relative;
}

void ExfatFuseVolume::write(const QString& relative, const QByteArray& bytes) {
    QFile f(path(relative));
    // NewOnly makes a name that is already there an error; a short write is one too.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly) || f.write(bytes) != bytes.size()) {
        throw std::runtime_error("cannot write " + relative.toStdString());
    }
}

void ExfatFuseVolume::append(const QString& relative, const QByteArray& bytes) {
    QFile f(path(relative));
    if (!f.open(QIODevice::Append) || f.write(bytes) != bytes.size()) {
        throw std::runtime_error("cannot append to " + relative.toStdString());
    }
}

void ExfatFuseVolume::make_dir(const QString& relative) {
    if (!QDir().mkpath(path(relative))) {
        throw std::runtime_error("cannot make " + relative.toStdString());
    }
}

void ExfatFuseVolume::remove(const QString& relative) {
    if (!QFile::remove(path(relative))) {
        throw std::runtime_error("cannot remove " + relative.toStdString());
    }
}

void ExfatFuseVolume::remove_tree(const QString& relative) {
    if (!QDir(path(relative)).removeRecursively()) {
        throw std::runtime_error("cannot remove " + relative.toStdString());
    }
}

Bystander::Bystander(const QString& image) {
    QFile file(image);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        throw std::runtime_error("cannot create " + image.toStdString());
    }
    // 4 MiB of one repeated byte, with no file system on it.
    QByteArray block(1024 * 1024, 'B');
    for (int i = 0; i < 4; ++i) {
        file.write(block);
    }
    file.close();
    device_ =
        QString::fromLatin1(ExfatFuseVolume::run("losetup", {"-f", "--show", image})).trimmed();
}

Bystander::~Bystander() {
    if (!device_.isEmpty()) {
        QProcess::execute("losetup", {"-d", device_});
    }
}

QByteArray Bystander::hash() const {
    QFile f(device_);
    if (!f.open(QIODevice::ReadOnly)) {
        return QByteArray();
    }
    // Reads the whole device through the loop, not the image file, and gives SHA-256 as hex.
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result().toHex();
}
