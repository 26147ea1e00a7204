/*
 * Tries the wording for fat32 exceptions first and leaves the rest to platform::error_text.
 */
#include "engine/error.h"

#include "engine/fat32_texts.h"

namespace engine {

QString error_text(const std::exception& e) {
    if (const std::optional<std::string> text = fat32_error_text(e)) {
        return QString::fromStdString(*text);
    }
    return platform::error_text(e);
}

}  // namespace engine
