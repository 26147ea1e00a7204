/*
 * Builds the set of file types behind each category position, anew on every call. Both lists share
 * the picture and archive sets, while the other categories are written out separately for each.
 * type_in_category() compares by exact match, so entries need the leading dot and lower case.
 */
#include "engine/file_categories.h"

namespace engine {
namespace {

QSet<QString> set_of(std::initializer_list<const char*> types) {
    QSet<QString> set;
    for (const char* type : types) {
        set.insert(QString::fromLatin1(type));
    }
    return set;
}

QSet<QString> pictures() {
    return set_of({".bmp", ".gif", ".jpg", ".jpeg", ".png", ".tif", ".tiff", ".heic", ".webp"});
}

QSet<QString> archives() {
    return set_of({".7z", ".gz", ".rar", ".tar", ".zip"});
}

}  // namespace

std::optional<QSet<QString>> explorer_extensions(int position) {
    // Positions are not interchangeable between the lists: 4 means archives here but audio in
    // recovery_extensions().
    switch (position) {
        case 1:
            return pictures();
        case 2:
            return set_of({".3gp", ".avi", ".m4v", ".mkv", ".mov", ".mp4", ".mts"});
        case 3:
            return set_of(
                {".doc", ".docx", ".pdf", ".ppt", ".pptx", ".rtf", ".txt", ".xls", ".xlsx"});
        case 4:
            return archives();
        case 5:
            return set_of({".bat", ".cmd", ".dll", ".exe", ".js", ".lnk", ".ps1", ".vbs"});
        default:
            return std::nullopt;
    }
}

std::optional<QSet<QString>> recovery_extensions(int position) {
    switch (position) {
        case 1:
            return pictures();
        case 2:
            // Wider than the other list's video set: ".wmv" passes here but fails position 2
            // there.
            return set_of({".3gp", ".avi", ".m4v", ".mkv", ".mov", ".mp4", ".mts", ".wmv"});
        case 3:
            return set_of({".csv", ".doc", ".docx", ".pdf", ".ppt", ".pptx", ".rtf", ".txt", ".xls",
                           ".xlsx"});
        case 4:
            return set_of({".aac", ".flac", ".m4a", ".mp3", ".ogg", ".wav", ".wma"});
        case 5:
            return archives();
        // Position 0, a negative one or 6 ends here and filters nothing out.
        default:
            return std::nullopt;
    }
}

}  // namespace engine
