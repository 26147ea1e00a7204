/*
 * Finds the account behind pkexec or sudo and hands entries inside its home over to it. The
 * functions that take no user look it up and report success when there is none, which is how it is
 * on Windows; otherwise they pass on to the ones that take it. For new folders,
 * first_missing_folder has to run before they are created, because afterwards nothing is missing.
 */
#include "platform/invoking_user.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

// The added slash keeps a sibling with the same prefix out: /home/annex is not inside /home/ann.
[[maybe_unused]] bool inside(const QString& path, const QString& home) {
    const QString clean_path = QDir::cleanPath(QDir(path).absolutePath());
    const QString clean_home = QDir::cleanPath(home);
    return clean_path == clean_home || clean_path.startsWith(clean_home + QLatin1Char('/'));
}

}  // namespace

std::optional<InvokingUser> invoking_user() {
#ifndef Q_OS_WIN
    if (::geteuid() != 0) {
        return std::nullopt;
    }
    for (const char* name : {"PKEXEC_UID", "SUDO_UID"}) {
        bool ok = false;
        const uint uid = qEnvironmentVariable(name).toUInt(&ok);
        if (!ok || uid == 0) {
            continue;
        }
        const passwd* user = ::getpwuid(uid);
        if (user == nullptr || user->pw_dir == nullptr || user->pw_dir[0] != '/') {
            continue;
        }
        return InvokingUser{uid, static_cast<unsigned>(user->pw_gid),
                            QFile::decodeName(user->pw_dir)};
    }
#endif
    return std::nullopt;
}

QString user_home_folder() {
    if (const auto user = invoking_user()) {
        return user->home;
    }
    return QDir::homePath();
}

bool give_to_user(const InvokingUser& user, const QString& path) {
#ifndef Q_OS_WIN
    if (!inside(path, user.home)) {
        return true;
    }
    return ::lchown(QFile::encodeName(path).constData(), user.uid, user.gid) == 0;
#else
    Q_UNUSED(user);
    Q_UNUSED(path);
    return true;
#endif
}

// The path just decides whether a hand-over is due; the change goes through the descriptor, so it
// reaches the open file even if the name has since moved.
bool give_to_user(const InvokingUser& user, int fd, const QString& path) {
#ifndef Q_OS_WIN
    if (!inside(path, user.home)) {
        return true;
    }
    return ::fchown(fd, user.uid, user.gid) == 0;
#else
    Q_UNUSED(user);
    Q_UNUSED(fd);
    Q_UNUSED(path);
    return true;
#endif
}

bool give_to_invoking_user(const QString& path) {
    const auto user = invoking_user();
    return !user || give_to_user(*user, path);
}

bool give_to_invoking_user(int fd, const QString& path) {
    const auto user = invoking_user();
    return !user || give_to_user(*user, fd, path);
}

// Climbs until a folder exists, remembering the last one that did not: for /a/b/c with just /a
// present it returns /a/b.
QString first_missing_folder(const QString& path) {
    QString missing;
    QString at = QDir::cleanPath(QDir(path).absolutePath());
    while (!at.isEmpty() && !QFileInfo::exists(at)) {
        missing = at;
        const QString parent = QFileInfo(at).path();
        if (parent == at) {
            break;
        }
        at = parent;
    }
    return missing;
}

bool give_new_folders_to_user(const InvokingUser& user, const QString& first_new,
                              const QString& folder) {
    if (first_new.isEmpty()) {
        return true;
    }
    bool ok = true;
    QString at = QDir::cleanPath(QDir(folder).absolutePath());
    const QString stop = QDir::cleanPath(first_new);
    for (;;) {
        // The call stands before "&& ok" so that one failure does not skip the folders above it.
        ok = give_to_user(user, at) && ok;
        // Stops once first_new itself is done: from /a/b/c with first_new /a/b it hands over c,
        // then b. A folder outside first_new ends the loop after that one entry.
        if (at == stop || !at.startsWith(stop + QLatin1Char('/'))) {
            break;
        }
        at = QFileInfo(at).path();
    }
    return ok;
}

bool give_new_folders_to_invoking_user(const QString& first_new, const QString& folder) {
    const auto user = invoking_user();
    return !user || give_new_folders_to_user(*user, first_new, folder);
}

}  // namespace platform
