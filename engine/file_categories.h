#pragma once

#include <QSet>
#include <QString>
#include <optional>

namespace engine {

// The type categories of the two drop-down lists, chosen by position so that both
// interface languages select the same files. A set holds file types as file_type() gives
// them; nullopt means every file (position 0, and any position that names no category).

// Files page: all, pictures, video, documents, archives, executables.
std::optional<QSet<QString>> explorer_extensions(int position);

// Recovery page: all, pictures, video, documents, audio, archives.
std::optional<QSet<QString>> recovery_extensions(int position);

// Number of entries in each list.
constexpr int explorer_category_count = 6;
constexpr int recovery_category_count = 6;

// True when a file of this type passes the chosen category.
inline bool type_in_category(const std::optional<QSet<QString>>& extensions, const QString& type) {
    return !extensions || extensions->contains(type);
}

}  // namespace engine
