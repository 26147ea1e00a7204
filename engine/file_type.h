#pragma once

#include <QString>

namespace engine {

// A file name split at its extension: the extension runs from the last dot, with the dot;
// dots that begin the name do not start one. stem + extension is the name again.
struct StemExtension {
    QString stem;
    QString extension;
};

StemExtension split_stem_extension(const QString& name);

// The type every page shows for a file name: its extension lower-cased ("PHOTO.JPG" gives
// ".jpg"), or "—" (U+2014) when the name has none (".profile", "README").
QString file_type(const QString& name);

// The type shown for a name without extension.
QString no_file_type();

// The type shown for a symbolic link, whatever its name: it is listed, never followed.
QString link_file_type();

}  // namespace engine
