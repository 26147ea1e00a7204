#include "engine/file_type.h"

namespace engine {

StemExtension split_stem_extension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only a dot with something other than dots in front of it starts an extension, so
    // ".profile" and "..rc" have none while "a." has the extension ".".
    for (qsizetype i = 0; i < dot; ++i) {
        if (name[i] != QLatin1Char('.')) {
            return {name.left(dot), name.mid(dot)};
        }
    }
    return {name, QString()};
}

QString file_type(const QString& name) {
    const QString extension = split_stem_extension(name).extension;
    return extension.isEmpty() ? no_file_type() : extension.toLower();
}

QString link_file_type() {
    return QStringLiteral("رابط رمزي");
}

QString no_file_type() {
    return QString(QChar(0x2014));
}

}  // namespace engine
