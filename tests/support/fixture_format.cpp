/*
 * Answers format requests on the fixture machine, recording each under a mutex before it is
 * refused, handed to the test's hook or given a fixed success.
 */
#include <QMutexLocker>

#include "tests/support/fixture_backend.h"

namespace testing_support {

QList<platform::FormatRequest> FixtureBackend::format_requests() const {
    QMutexLocker lock(&format_mutex_);
    return format_requests_;
}

platform::DiskOutcome FixtureBackend::format_usb_disk(const platform::FormatRequest& request,
                                                      const platform::FormatWatch& watch) {
    {
        // This lock ends before format_run is called, so the hook can call format_requests()
        // itself.
        QMutexLocker lock(&format_mutex_);
        format_requests_.append(request);
    }
    if (const auto refused = refuse_changed(request.target)) {
        return *refused;
    }
    if (format_run) {
        return format_run(request, watch);
    }
    return platform::DiskOutcome::success(
        QStringLiteral("DiskPart successfully formatted the volume."));
}

}  // namespace testing_support
