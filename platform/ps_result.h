#pragma once

#include <QString>

namespace platform {

// What one script run (or a backend request answered in the same shape) gives its caller.
struct PsResult {
    int exit_code = 0;
    QString out;
    QString err;
};

}  // namespace platform
