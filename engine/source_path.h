#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <utility>

namespace engine {

// A file to copy: its path as shown and, where the system names files by bytes, the
// bytes it names the file with. A name that is not UTF-8 (another code page on the stick)
// does not survive the shown text, so the copy opens the native bytes and the text serves
// only for display and messages.
struct SourcePath {
    SourcePath(const QString& shown_path) : shown(shown_path) {}  // NOLINT: a plain path
    SourcePath(QString shown_path, QByteArray native_path)
        : shown(std::move(shown_path)), native(std::move(native_path)) {}

    QString shown;
    QByteArray native;  // empty: the shown text in the system's encoding

    QByteArray native_or_encoded() const {
        return native.isEmpty() ? QFile::encodeName(shown) : native;
    }
};

}  // namespace engine
