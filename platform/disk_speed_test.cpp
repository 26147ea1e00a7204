/*
 * Measures read speed in two timed phases that share one aligned buffer: large chunks from the
 * start of the device, then small reads at pseudo-random places. Both loops check for cancellation
 * before each read, and a cancel or a read error returns at once with ok still false and the
 * counts reached so far.
 */
#include "platform/disk_speed_test.h"

#include <algorithm>
#include <chrono>

#include "platform/probe_block.h"

namespace platform {

DiskSpeedResult run_disk_speed_test(BlockDevice& device, const DiskSpeedRequest& request,
                                    const FormatWatch& watch) {
    using Clock = std::chrono::steady_clock;
    const auto seconds = [](Clock::time_point since) {
        return std::chrono::duration<double>(Clock::now() - since).count();
    };
    DiskSpeedResult r;
    const qint64 chunk = 4 * 1024 * 1024;
    // Offsets and lengths are built from this unit, so it grows with the device's block size when
    // that exceeds 4096.
    const qint64 small = std::max<qint64>(4096, device.block_size());
    probe_detail::Buffer buffer = probe_detail::aligned_buffer(chunk);
    if (!buffer) {
        r.error = QStringLiteral("Out of memory.");
        return r;
    }
    // Rounded down to whole units: 10000 bytes with a unit of 4096 gives 8192.
    const qint64 sequential = std::min(request.sequential_bytes, device.size()) / small * small;
    const Clock::time_point start = Clock::now();
    while (r.sequential_read < sequential && seconds(start) < request.sequential_seconds) {
        if (watch.cancelled()) {
            r.cancelled = true;
            return r;
        }
        const qint64 n = std::min(chunk, sequential - r.sequential_read);
        r.error = device.read(r.sequential_read, buffer.get(), n);
        if (!r.error.isEmpty()) {
            return r;
        }
        r.sequential_read += n;
    }
    const double took = seconds(start);
    r.sequential_bytes_per_second = took > 0 ? r.sequential_read / took : 0;

    const qint64 places = device.size() / small;
    quint64 state = request.seed;
    const Clock::time_point random_start = Clock::now();
    // The time limit is tested only between reads, so a slow read can overrun it. The places check
    // also keeps the modulo below from dividing by zero.
    while (places > 0 && r.random_done < request.random_reads &&
           seconds(random_start) < request.random_seconds) {
        if (watch.cancelled()) {
            r.cancelled = true;
            return r;
        }
        const qint64 at =
            static_cast<qint64>(probe_detail::splitmix(&state) % static_cast<quint64>(places)) *
            small;
        r.error = device.read(at, buffer.get(), small);
        if (!r.error.isEmpty()) {
            return r;
        }
        ++r.random_done;
    }
    const double random_took = seconds(random_start);
    r.random_reads_per_second = random_took > 0 ? r.random_done / random_took : 0;
    r.ok = true;
    return r;
}

}  // namespace platform
