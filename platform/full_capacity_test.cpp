/*
 * Fills the whole claimed size with blocks that name their own offset, flushes, then reads
 * everything back and sorts each block into merged ranges. The write pass must finish before
 * reading starts: on a device that wraps its addresses, a later write lands on an earlier block,
 * and only then does the earlier block show the foreign offset. The refused flags carry failed
 * writes from the first pass to the second.
 */
#include "platform/full_capacity_test.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/probe_block.h"

namespace platform {

namespace {

using namespace probe_detail;
using Clock = std::chrono::steady_clock;

double per_second(qint64 bytes, Clock::duration took) {
    const double s = std::chrono::duration<double>(took).count();
    return s > 0 ? static_cast<double>(bytes) / s : 0;
}

void add_range(QList<CapacityRange>* ranges, qint64 at, qint64 length, ProbeBlock kind,
               qint64 onto) {
    if (!ranges->isEmpty()) {
        CapacityRange& last = ranges->last();
        // Wrapped ranges merge only while their targets also run on. A range at 1024 of length 512
        // onto 0 absorbs a block at 1536 onto 512, but not one onto 0.
        if (last.kind == kind && last.start + last.length == at &&
            (kind != ProbeBlock::Wrapped || last.onto + last.length == onto)) {
            last.length += length;
            return;
        }
    }
    ranges->append(CapacityRange{at, length, kind, kind == ProbeBlock::Wrapped ? onto : -1});
}

}  // namespace

FullCapacityTestResult run_full_capacity_test(BlockDevice& device,
                                              const FullCapacityTestRequest& request,
                                              const FormatWatch& watch) {
    FullCapacityTestResult r;
    r.claimed = device.size();
    const qint64 block = device.block_size();
    // Whole blocks only, and at least one: with 4096-byte blocks, 10000 becomes 8192 and 1000
    // becomes 4096.
    const qint64 chunk = std::max(block, request.chunk_bytes / block * block);
    if (request.tag.size() != kTagBytes) {
        r.error = QStringLiteral("The test needs a 16-byte tag.");
        return r;
    }
    Buffer buffer = aligned_buffer(chunk);
    Buffer scratch = aligned_buffer(block);
    if (!buffer || !scratch) {
        r.error = QStringLiteral("Out of memory.");
        return r;
    }
    const qint64 total = r.claimed * 2;
    // One flag per chunk, rounded up so that a short last chunk has its own: 10 MiB in 4 MiB
    // chunks needs three.
    std::vector<bool> refused(static_cast<size_t>((r.claimed + chunk - 1) / chunk), false);

    const Clock::time_point write_start = Clock::now();
    for (qint64 at = 0; at < r.claimed; at += chunk) {
        if (watch.cancelled()) {
            r.cancelled = true;
            return r;
        }
        const qint64 n = std::min(chunk, r.claimed - at);
        for (qint64 i = 0; i < n; i += block) {
            make_block(buffer.get() + i, block, request.tag, at + i, 0);
        }
        // A failed write does not end the run. The chunk still counts as written, so progress
        // reaches its total.
        refused[static_cast<size_t>(at / chunk)] = !device.write(at, buffer.get(), n).isEmpty();
        r.written += n;
        if (watch.progress) {
            watch.progress(r.written, total);
        }
    }
    // The flush lies inside the timed span, so the write speed includes the time to push out
    // cached data.
    const QString synced = device.flush();
    if (!synced.isEmpty()) {
        r.error = synced;
        return r;
    }
    r.write_bytes_per_second = per_second(r.written, Clock::now() - write_start);

    const Clock::time_point read_start = Clock::now();
    for (qint64 at = 0; at < r.claimed; at += chunk) {
        if (watch.cancelled()) {
            r.cancelled = true;
            return r;
        }
        const qint64 n = std::min(chunk, r.claimed - at);
        // Nothing is read from a refused chunk; old contents there would say nothing about this
        // run.
        if (refused[static_cast<size_t>(at / chunk)]) {
            add_range(&r.ranges, at, n, ProbeBlock::Unreadable, -1);
        } else {
            const bool whole = device.read(at, buffer.get(), n).isEmpty();
            for (qint64 i = 0; i < n; i += block) {
                // A refused chunk is read again block by block: one bad block, not 4 MiB.
                const bool readable =
                    whole || device.read(at + i, buffer.get() + i, block).isEmpty();
                Reading reading{ProbeBlock::Unreadable, -1};
                if (readable) {
                    reading =
                        classify(buffer.get() + i, block, request.tag, at + i, 0, scratch.get());
                }
                add_range(&r.ranges, at + i, block, reading.kind, reading.onto);
                if (reading.kind == ProbeBlock::Good) {
                    r.good_bytes += block;
                }
            }
        }
        r.read += n;
        if (watch.progress) {
            watch.progress(r.written + r.read, total);
        }
    }
    r.read_bytes_per_second = per_second(r.read, Clock::now() - read_start);
    // ok means that both passes ran to the end, not that the disk is good; bad blocks show in
    // ranges and good_bytes.
    r.ok = true;
    return r;
}

}  // namespace platform
