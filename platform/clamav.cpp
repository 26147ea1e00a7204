/*
 * Prepares ClamAV scans and interprets their results without starting a scanner itself. A caller
 * can check that a folder holds signatures or that a clamd daemon replies on its socket, then
 * build the arguments for clamscan or clamdscan. Both argument lists ask for infected files only
 * and no summary, which leaves the " FOUND" lines that clamav_detections_json turns into JSON. Two
 * further texts tell the user, in Arabic and English, what to install or fetch.
 */
#include "platform/clamav.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "platform/compact_json.h"

#ifdef Q_OS_LINUX
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#endif

namespace platform {

namespace {

// The file types ClamAV loads signatures from (signed databases, hashes, bodies, logical,
// icons, containers, phishing and YARA rules).
const QSet<QString>& signature_suffixes() {
    static const QSet<QString> suffixes = {
        QStringLiteral("cvd"), QStringLiteral("cld"),  QStringLiteral("cud"), QStringLiteral("hdb"),
        QStringLiteral("hsb"), QStringLiteral("hdu"),  QStringLiteral("hsu"), QStringLiteral("mdb"),
        QStringLiteral("msb"), QStringLiteral("mdu"),  QStringLiteral("msu"), QStringLiteral("ndb"),
        QStringLiteral("ndu"), QStringLiteral("ldb"),  QStringLiteral("ldu"), QStringLiteral("idb"),
        QStringLiteral("cdb"), QStringLiteral("pdb"),  QStringLiteral("gdb"), QStringLiteral("wdb"),
        QStringLiteral("yar"), QStringLiteral("yara"), QStringLiteral("cbc"),
    };
    return suffixes;
}

// The leading space is part of the mark, so a line that merely ends in "NOTFOUND" does not match.
const QLatin1String kFound(" FOUND");

}  // namespace

QString clamav_default_database() {
    return QStringLiteral("/var/lib/clamav");
}

// One readable, non-empty file of a known type directly in the folder is enough; subfolders are
// not searched. A missing folder lists no files and gives false.
bool has_signature_database(const QString& folder) {
    // QDir takes an empty path as the current folder, which must not be searched by accident.
    if (folder.isEmpty()) {
        return false;
    }
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Readable);
    for (const QFileInfo& file : files) {
        if (file.size() > 0 && signature_suffixes().contains(file.suffix().toLower())) {
            return true;
        }
    }
    return false;
}

QStringList clamscan_arguments(const QString& target, const QString& database) {
    QStringList args;
    if (!database.isEmpty()) {
        args << QStringLiteral("--database=") + database;
    }
    // Symbolic links are not followed and other file systems mounted below the target are not
    // entered, so the scan keeps to the disk it was asked for.
    args << QStringLiteral("--recursive") << QStringLiteral("--infected")
         << QStringLiteral("--no-summary") << QStringLiteral("--follow-dir-symlinks=0")
         << QStringLiteral("--follow-file-symlinks=0")
         << QStringLiteral("--cross-fs=no")
         // Ends the options, so a target that begins with '-' is still a path.
         << QStringLiteral("--") << target;
    return args;
}

QStringList clamdscan_arguments(const QString& target, const QString& clamd_config) {
    QStringList args;
    if (!clamd_config.isEmpty()) {
        args << QStringLiteral("--config-file=") + clamd_config;
    }
    // --fdpass hands clamd open descriptors, so the daemon can scan files its own account may not
    // open.
    args << QStringLiteral("--fdpass") << QStringLiteral("--infected")
         << QStringLiteral("--no-summary") << QStringLiteral("--") << target;
    return args;
}

QString clamd_local_socket(const QByteArray& config) {
    QString socket;
    for (const QByteArray& raw : config.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('#')) {
            continue;
        }
        const qsizetype space = line.indexOf(' ');
        // The whole word before the space is compared, so "LocalSocketGroup clamav" does not count
        // as a socket path.
        if (space > 0 && line.left(space) == "LocalSocket") {
            socket = QString::fromUtf8(line.mid(space + 1).trimmed());  // the last one counts
        }
    }
    return socket;
}

bool clamd_answers(const QString& socket_path) {
#ifdef Q_OS_LINUX
    const QByteArray path = QFile::encodeName(socket_path);
    sockaddr_un address{};
    // The path must leave room for a terminating NUL, which the zeroed address supplies: with a
    // sun_path of 108 bytes, 107 is the most.
    if (path.isEmpty() || size_t(path.size()) >= sizeof(address.sun_path)) {
        return false;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // A daemon that hangs must not hold the scan back for long.
    timeval limit{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        return false;
    }
    static const char ping[] = "zPING";  // the z form ends with NUL, which sizeof includes
    // MSG_NOSIGNAL turns a closed connection into an error instead of a SIGPIPE that could end
    // this process. All six bytes must go out, the NUL included.
    if (::send(fd, ping, sizeof(ping), MSG_NOSIGNAL) != ssize_t(sizeof(ping))) {
        return false;
    }
    char answer[16] = {};
    const ssize_t got = ::recv(fd, answer, sizeof(answer) - 1, 0);
    // The first four bytes decide. A time-out (-1) or a closed connection (0) fails the length
    // test.
    return got >= 4 && std::strncmp(answer, "PONG", 4) == 0;
#else
    Q_UNUSED(socket_path);
    return false;
#endif
}

QString clamav_detections_json(const QString& output) {
    QStringList objects;
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        if (!line.endsWith(kFound)) {
            continue;
        }
        // "<path>: <name> FOUND"; the path may hold ": " itself, the name does not.
        const QString head = line.left(line.size() - kFound.size());
        // For "/mnt/a: b.exe: Eicar-Test FOUND" the last ": " gives the path "/mnt/a: b.exe" and
        // the name "Eicar-Test".
        const qsizetype colon = head.lastIndexOf(QLatin1String(": "));
        // Without a separator, or with nothing before it, there is no path to report, so the line
        // is skipped.
        if (colon <= 0) {
            continue;
        }
        objects << CompactJsonObject()
                       .add("Path", head.left(colon))
                       .add("Name", head.mid(colon + 2))
                       .text();
    }
    return json_list(objects);
}

QString clamav_missing_text() {
    return QStringLiteral(
        "برنامج ClamAV لفحص البرامج الضارة غير مثبت.\n"
        "ثبّته ثم حدّث قاعدة التوقيعات بالأمرين:\n"
        "sudo apt install clamav\n"
        "sudo freshclam\n\n"
        "ClamAV, the malware scanner, is not installed. Install it and fetch its signatures "
        "with: sudo apt install clamav, then: sudo freshclam");
}

// The folder appears only in the English half, the one place where %1 stands.
QString clamav_no_database_text(const QString& folder) {
    return QStringLiteral(
               "لا توجد قاعدة توقيعات لبرنامج ClamAV بعد، فلا يمكن الفحص.\n"
               "حدّثها بالأمر:\n"
               "sudo freshclam\n\n"
               "ClamAV has no signature database yet (folder: %1). Fetch it with: sudo freshclam")
        .arg(QDir::toNativeSeparators(folder));
}

}  // namespace platform
