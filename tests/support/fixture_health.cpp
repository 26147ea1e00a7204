/*
 * Answers the health query from values a test sets, but hands update fetches to the real HTTP
 * helper.
 */
#include "platform/error.h"
#include "platform/http_fetch.h"
#include "tests/support/fixture_backend.h"

namespace testing_support {

platform::PsResult FixtureBackend::usb_health_report(int) {
    // A non-empty health_failure wins over health_result, which stays untouched and answers again
    // once the text is cleared.
    if (!health_failure.isEmpty()) {
        throw platform::Error(health_failure);
    }
    return health_result;
}

platform::PsResult FixtureBackend::fetch_update_info(const QString& address,
                                                     int request_timeout_seconds, int,
                                                     int limit_bytes) {
    return platform::http_get_small(address, request_timeout_seconds, limit_bytes);
}

}  // namespace testing_support
