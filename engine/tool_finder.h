#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace engine {

// The outside tools by their file names, most preferred first.
QStringList testdisk_names();
QStringList photorec_names();

// For each name in order, the first entry of that exact name in folder or any folder below
// it: the first name with a match decides. When none matches there and search_path is set,
// the same on the executable search path. nullopt when no name matches anywhere.
std::optional<QString> find_tool(const QStringList& names, const QString& folder, bool search_path);

}  // namespace engine
