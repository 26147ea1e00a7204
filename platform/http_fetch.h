#pragma once

#include <QString>

#include "platform/ps_result.h"

namespace platform {

// One HTTP GET of a small document, on the calling thread (it runs its own event loop).
// Only http and https are fetched; certificates are verified as usual; redirects are
// followed at most max_redirects times and never from https to http. Exit code 0 with the
// body in the output, or 1 with the reason in the error (an HTTP error status, a time-out,
// no connection). A body longer than limit_bytes is not read further: the output then holds
// its first limit_bytes + 1 bytes.
PsResult http_get_small(const QString& address, int timeout_seconds, int limit_bytes,
                        int max_redirects = 5);

}  // namespace platform
