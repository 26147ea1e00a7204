#pragma once

#include <QString>
#include <optional>

namespace platform {

// The person who started the program through pkexec or sudo, when it runs as root.
struct InvokingUser {
    unsigned uid = 0;
    unsigned gid = 0;
    QString home;
};

// PKEXEC_UID, then SUDO_UID, looked up in the user database; none when not root, when
// neither names a user, or when it names root itself.
std::optional<InvokingUser> invoking_user();

// Where default folders go: the invoking user's home when there is one, else this
// process's home.
QString user_home_folder();

// Files and folders the program creates in the invoking user's home belong to that user,
// not to root. Each call hands over one entry (a link itself, never its target); entries
// outside that home, and every entry when there is no invoking user, are left alone.
// Returns false only when a hand-over was due and failed.
bool give_to_invoking_user(const QString& path);
// The same for an open file.
bool give_to_invoking_user(int fd, const QString& path);
// Folders made by mkpath: every folder from the first one that did not exist before
// (first_new, as found by first_missing_folder) down to folder.
bool give_new_folders_to_invoking_user(const QString& first_new, const QString& folder);
// The same with the user given, for callers that already know who it is.
bool give_to_user(const InvokingUser& user, const QString& path);
bool give_to_user(const InvokingUser& user, int fd, const QString& path);
bool give_new_folders_to_user(const InvokingUser& user, const QString& first_new,
                              const QString& folder);
// The outermost folder of path that does not exist yet, or empty when path exists.
QString first_missing_folder(const QString& path);

}  // namespace platform
