#pragma once

#include <QList>
#include <QSet>
#include <QString>

namespace engine {

// One file of the Scan page's file scan as the walk returns it.
struct SuspiciousFile {
    QString extension;  // lower case, with its dot
    QString path;       // full path beginning with the root
    qint64 size = 0;    // bytes
};

// The executable, script and shortcut extensions the file scan lists: ".bat", ".cmd",
// ".com", ".exe", ".js", ".lnk", ".msi", ".ps1", ".scr", ".vbs".
const QSet<QString>& suspicious_extensions();

// Every file under root whose extension is one of them, in walk order (the Files page's
// walk: hidden files included, links to directories not followed), without limit. Files
// whose size cannot be read are left out.
QList<SuspiciousFile> list_suspicious_files(const QString& root);

}  // namespace engine
