/*
 * Looks for a program under several possible names, first in a folder tree and then, if asked, on
 * the executable search path. The tree is searched for every name before the path is tried, so
 * testdisk.exe in the folder wins over testdisk_win.exe on the path. Results come back with native
 * separators.
 */
#include "engine/tool_finder.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStandardPaths>

namespace engine {

QStringList testdisk_names() {
    return {QStringLiteral("testdisk_win.exe"), QStringLiteral("testdisk.exe")};
}

QStringList photorec_names() {
    return {QStringLiteral("qphotorec_win.exe"), QStringLiteral("qphotorec.exe"),
            QStringLiteral("photorec_win.exe"), QStringLiteral("photorec.exe")};
}

namespace {

std::optional<QString> find_in_tree(const QString& name, const QString& folder) {
    // An empty or absent folder is simply no match, so find_tool can still go on to the search
    // path.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        return std::nullopt;
    }
    // The name filter compares as the file system does (without case on Windows).
    QDirIterator it(folder, {name}, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
#ifndef Q_OS_WIN
        // Drops names that differ only in case, whatever the filter lets through: TestDisk.exe is
        // not taken for testdisk.exe.
        if (it.fileName() != name) {
            continue;
        }
#endif
        return QDir::toNativeSeparators(path);
    }
    return std::nullopt;
}

}  // namespace

std::optional<QString> find_tool(const QStringList& names, const QString& folder,
                                 bool search_path) {
    // A copy shipped with the program wins over one installed on the system.
    for (const QString& name : names) {
        if (auto found = find_in_tree(name, folder)) {
            return found;
        }
    }
    if (search_path) {
        for (const QString& name : names) {
            const QString on_path = QStandardPaths::findExecutable(name);
            if (!on_path.isEmpty()) {
                return QDir::toNativeSeparators(on_path);
            }
        }
    }
    return std::nullopt;
}

}  // namespace engine
