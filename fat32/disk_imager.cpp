/*
 * Copies a disk into an image file and keeps a map of what is still pending or unreadable, so that
 * an interrupted run can resume. The imaging thread reads aligned blocks and passes them to a
 * writer thread; when a block read fails it waits for that thread and goes through the block
 * sector by sector itself. Only the imaging thread changes the map, and it drains the writer
 * before each regular save, because blocks leave the pending set when they are queued, not when
 * they are written. A separate search finds the disk's size by probing reads.
 */
#include "fat32/disk_imager.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "fat32/image_output_file.h"
#include "fat32/stop_request.h"

namespace fat32 {

namespace {

using Clock = std::chrono::steady_clock;

// Zero runs shorter than this are written like data: holes are not worth a system call each.
constexpr std::size_t kZeroGrain = 64 * 1024;

std::filesystem::file_type type_of(const std::string& path) {
    std::error_code ec;
    return std::filesystem::symlink_status(std::filesystem::u8path(path), ec).type();
}

// Links are not followed, so a dangling link counts as existing. A status that could not be read
// has type none and counts as absent.
bool exists(const std::string& path) {
    const std::filesystem::file_type type = type_of(path);
    return type != std::filesystem::file_type::not_found &&
           type != std::filesystem::file_type::none;
}

// Tests eight bytes at a time, then the rest singly: 20 bytes are two words and four single bytes.
// memcpy lets data have any alignment. An empty range counts as zero.
bool all_zero(const char* data, std::size_t count) {
    std::uint64_t word = 0;
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, data + i, 8);
        word |= w;
        if (word != 0) {
            return false;
        }
    }
    for (; i < count; ++i) {
        if (data[i] != 0) {
            return false;
        }
    }
    return true;
}

// Writes blocks on its own thread while the next one is read: a fixed set of buffers goes
// round between the two, so memory stays the same whatever the disk's size. Only the
// imaging thread reads the disk.
class BlockWriter {
  public:
    using Store = std::function<void(std::uint64_t, const char*, std::size_t)>;

    // The thread starts last, when the buffers are in place; thread_ is also the last member, so
    // all that loop() uses is constructed before it.
    BlockWriter(std::size_t block_size, int buffers, Store store) : store_(std::move(store)) {
        for (int i = 0; i < buffers; ++i) {
            buffers_.push_back(std::make_unique<char[]>(block_size));
            free_.push_back(buffers_.back().get());
        }
        thread_ = std::thread([this]() { loop(); });
    }

    // Blocks still queued are dropped, not written, so a caller that needs them must call drain()
    // first. Only a store_ call already under way is finished.
    ~BlockWriter() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;

    // The buffer the next block is read into.
    char* buffer() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (current_ == nullptr) {
            // Waits while all buffers are queued or being written, which holds the reader to the
            // writer's pace. The test for error_ ends the wait when the writer has failed and may
            // free nothing more.
            changed_.wait(lock, [this]() { return !free_.empty() || error_; });
            rethrow();
            current_ = free_.front();
            free_.pop_front();
        }
        // Until submit() is called the same buffer comes back, so a block whose read failed costs
        // no buffer.
        return current_;
    }

    // Hands the block read into buffer() to the writing thread.
    void submit(std::uint64_t at, std::size_t count) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            rethrow();
            // Needs a preceding buffer() call, since current_ is what gets queued. Clearing it
            // makes the next buffer() take another one, so the reader never overwrites bytes
            // waiting to be written.
            queue_.push_back({at, count, current_});
            current_ = nullptr;
        }
        changed_.notify_all();
    }

    // Waits until every block handed over is written; throws the writer's failure.
    void drain() {
        std::unique_lock<std::mutex> lock(mutex_);
        // An empty queue is not enough: loop() takes a job off before storing it, and busy_ covers
        // that gap.
        changed_.wait(lock, [this]() { return (queue_.empty() && !busy_) || error_; });
        rethrow();
    }

    // After a failure: the blocks handed over that were not written.
    std::vector<ByteRange> unwritten() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this]() { return !busy_; });
        // The failed block comes first, as it has already left the queue; the rest were never
        // started, because loop() takes no job once error_ is set.
        std::vector<ByteRange> out = failed_;
        for (const Job& job : queue_) {
            out.push_back({job.at, job.count});
        }
        return out;
    }

  private:
    struct Job {
        std::uint64_t at;
        std::size_t count;
        char* data;
    };

    // Call with mutex_ held. error_ is never cleared, so after one failure buffer(), submit() and
    // drain() all keep throwing it.
    void rethrow() {
        if (error_) {
            std::rethrow_exception(error_);
        }
    }

    void loop() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this]() { return quit_ || (!queue_.empty() && !error_); });
            if (quit_) {
                return;
            }
            const Job job = queue_.front();
            queue_.pop_front();
            busy_ = true;
            // The lock is released for the slow write, so the reader can take buffers and queue
            // blocks meanwhile.
            lock.unlock();
            std::exception_ptr failure;
            try {
                store_(job.at, job.data, job.count);
            } catch (...) {
                // An exception leaving the thread function would end the program, so it is kept
                // for the imaging thread to rethrow.
                failure = std::current_exception();
            }
            lock.lock();
            busy_ = false;
            if (failure) {
                error_ = failure;
                failed_.push_back({job.at, job.count});
            }
            free_.push_back(job.data);
            // Both threads wait on this one condition variable for different things: a free
            // buffer, an idle writer or a new job.
            changed_.notify_all();
        }
    }

    Store store_;
    std::vector<std::unique_ptr<char[]>> buffers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<char*> free_;
    std::deque<Job> queue_;
    char* current_ = nullptr;
    bool busy_ = false;
    bool quit_ = false;
    std::exception_ptr error_;
    std::vector<ByteRange> failed_;
    std::thread thread_;
};

// One imaging run, meant for a single run() call. store() and clear() run on either thread, but on
// the imaging thread only after a drain, so the two never write to the image at once.
class ImagingRun {
  public:
    // The writer thread starts before the members declared after writer_ are initialised; that
    // works because it calls store() only after the first submit(), which comes after open() has
    // set out_ and old_size_. options is held by reference and must outlive the run.
    ImagingRun(RawDiskReader& disk, std::uint64_t disk_size, const std::string& image_path,
               const std::string& map_path, const ImagingOptions& options)
        : disk_(disk),
          image_path_(image_path),
          map_path_(map_path),
          options_(options),
          buffer_(options.sector_size),
          writer_(options.block_size, 3,
                  [this](std::uint64_t at, const char* data, std::size_t count) {
                      store(at, data, count);
                  }) {
        map_.disk_size = disk_size;
        map_.source = options.source_name;
        map_.identity = options.source_identity;
    }

    ImagingResult run() {
        open();
        // Both lists are copies, since the loops below change the sets they come from. Taking
        // retry before the first pass also keeps sectors that fail in this run from being tried
        // again in it.
        const std::vector<ByteRange> pending = map_.pending.ranges();
        const std::vector<ByteRange> retry = map_.unreadable.ranges();
        todo_ = map_.pending.total() + map_.unreadable.total();
        started_ = Clock::now();
        last_checkpoint_ = started_;
        try {
            for (const ByteRange& r : pending) {
                read_range(r);
            }
            // Sectors that failed in an earlier run: one at a time, as they failed.
            writer_.drain();
            for (const ByteRange& r : retry) {
                for (std::uint64_t at = r.start; at < r.start + r.length;) {
                    const std::uint64_t n =
                        std::min<std::uint64_t>(r.start + r.length - at, options_.sector_size);
                    read_sectors(at, static_cast<std::size_t>(n));
                    at += n;
                }
            }
            writer_.drain();
            // Zeros at the end of the disk may never have been written, so the file can still be
            // shorter than the disk here.
            out_->grow_to(map_.disk_size);
            checkpoint();
        } catch (...) {
            // Whatever ends the run, the map tells the next one what is left: blocks read but
            // not written are left to read again.
            try {
                writer_.drain();
            } catch (...) {
                // These blocks left the pending set when they were submitted. Without putting them
                // back, the saved map would count them as copied and a resumed run would skip
                // them.
                for (const ByteRange& r : writer_.unwritten()) {
                    map_.pending.add(r.start, r.length);
                }
            }
            try {
                save_map();
            } catch (...) {
            }
            // Rethrows what ended the run; failures while draining or saving the map do not
            // replace it.
            throw;
        }
        report(true);
        ImagingResult result;
        result.disk_size = map_.disk_size;
        result.read_bytes = read_bytes_;
        result.unreadable = map_.unreadable.ranges();
        result.unreadable_bytes = map_.unreadable.total();
        result.resumed = resumed_;
        return result;
    }

  private:
    // Image and map must both exist, which resumes, or both be absent, which starts anew. One
    // without the other is refused, so no existing file is overwritten.
    void open() {
        const bool have_image = exists(image_path_);
        const bool have_map = exists(map_path_);
        // A FIFO, a device or a link is neither read nor written, and never waited on.
        for (const std::string& path : {image_path_, map_path_}) {
            if (exists(path) && type_of(path) != std::filesystem::file_type::regular) {
                throw ImagingError(ImagingCode::not_a_regular_file, path);
            }
        }
        if (have_image && have_map) {
            ImageMap old = load_image_map(map_path_);
            if (old.disk_size != map_.disk_size) {
                throw ImagingError(ImagingCode::map_other_disk_size, map_path_, old.disk_size,
                                   map_.disk_size);
            }
            // Checked only when the caller names an identity. A map that recorded none is then
            // refused too, as the empty text differs.
            if (!options_.source_identity.empty() && old.identity != options_.source_identity) {
                ImagingError e(ImagingCode::map_other_source, map_path_);
                e.recorded = old.identity;
                e.current = options_.source_identity;
                throw e;
            }
            if (old.source.empty()) {
                old.source = map_.source;
            }
            map_ = std::move(old);
            out_ = open_image_for_resume(image_path_);
            // Ranges below the old end may hold bytes of an earlier try; zeros found there
            // are written, not skipped.
            old_size_ = out_->size();
            resumed_ = true;
            return;
        }
        if (have_image) {
            throw ImagingError(ImagingCode::name_taken, image_path_);
        }
        if (have_map) {
            throw ImagingError(ImagingCode::name_taken, map_path_);
        }
        try {
            out_ = create_image_file(image_path_);
        } catch (const FileExists&) {
            throw ImagingError(ImagingCode::name_taken, image_path_);
        }
        created(image_path_);
        // The whole disk is pending before the map is first written, so even a run that dies at
        // once leaves a map that can be resumed.
        map_.pending.add(0, map_.disk_size);
        try {
            write_new_file(map_path_, image_map_text(map_));
        } catch (const FileExists&) {
            // The map name was taken after the check above. The image made a moment ago is closed
            // and then removed, so no image is left without its map.
            out_.reset();
            std::error_code ec;
            std::filesystem::remove(std::filesystem::u8path(image_path_), ec);
            throw ImagingError(ImagingCode::name_taken, map_path_);
        }
        created(map_path_);
    }

    void created(const std::string& path) {
        if (options_.created) {
            options_.created(path);
        }
    }

    void read_range(const ByteRange& r) {
        const std::uint64_t block = options_.block_size;
        std::uint64_t at = r.start;
        const std::uint64_t end = r.start + r.length;
        while (at < end) {
            throw_if_stop_requested();
            // Aligned blocks: the first one only up to the next block boundary.
            const std::uint64_t boundary = (at / block + 1) * block;
            // With blocks of 4096, a range starting at 6144 has its boundary at 8192, so the first
            // read is 2048 bytes and later ones start on a boundary.
            const auto n = static_cast<std::size_t>(std::min(end, boundary) - at);
            bool failed = false;
            std::size_t got = 0;
            // From here to the end of the loop body, block is the buffer and hides the block size
            // of the same name.
            char* const block = writer_.buffer();
            try {
                got = disk_.read(at, block, n);
            } catch (const DiskError&) {
                failed = true;
            }
            if (failed) {
                // The sectors are written on this thread, after the blocks before them.
                writer_.drain();
                read_sectors(at, n);
            } else {
                if (got < n) {
                    throw ImagingError(ImagingCode::disk_ended_early, {}, at + got, map_.disk_size);
                }
                writer_.submit(at, n);
                // Removed before the block is on disk, so the map may be saved only after drain()
                // or after unwritten() has been added back.
                map_.pending.remove(at, n);
                read_bytes_ += n;
                done_ += n;
            }
            at += n;
            step();
        }
    }

    // Each sector of [at, at + count) on its own; one that fails twice becomes zeros.
    void read_sectors(std::uint64_t at, std::size_t count) {
        const std::uint32_t sector = options_.sector_size;
        // The last piece may be short: 1300 bytes with sectors of 512 are read as 512, 512 and
        // 276.
        for (std::size_t off = 0; off < count; off += sector) {
            throw_if_stop_requested();
            const std::size_t n = std::min<std::size_t>(sector, count - off);
            std::size_t got = 0;
            bool ok = false;
            for (int attempt = 0; attempt < 2 && !ok; ++attempt) {
                try {
                    got = disk_.read(at + off, buffer_.data(), n);
                    ok = true;
                } catch (const DiskError&) {
                }
            }
            // A short read is no bad sector but the end of the device before the expected size,
            // and it ends the run.
            if (ok && got < n) {
                throw ImagingError(ImagingCode::disk_ended_early, {}, at + off + got,
                                   map_.disk_size);
            }
            if (ok) {
                store(at + off, buffer_.data(), n);
                map_.unreadable.remove(at + off, n);
                read_bytes_ += n;
            } else {
                // On a resumed image this wipes bytes an earlier run may have left, so the sector
                // reads as zeros.
                clear(at + off, n);
                map_.unreadable.add(at + off, n);
            }
            // The pending pass and the retry pass share this code, so both sets are kept up to
            // date. It follows the write: if store() throws, the sector keeps its old state in the
            // map.
            map_.pending.remove(at + off, n);
            done_ += n;
            step();
        }
    }

    // Writes the non-zero parts; zero parts are left as holes, or cleared where an earlier
    // run may have left bytes.
    void store(std::uint64_t at, const char* data, std::size_t count) {
        // Joins neighbouring grains of one kind into a single call. For 192 KiB holding data,
        // zeros and data, the first 64 KiB are written when the zero grain is met, the middle is
        // cleared when data resumes, and the last 64 KiB are written after the loop.
        std::size_t run_start = 0;
        bool in_data = false;
        std::size_t zero_start = 0;
        bool in_zero = false;
        for (std::size_t off = 0; off < count; off += kZeroGrain) {
            const std::size_t n = std::min(kZeroGrain, count - off);
            const bool zero = all_zero(data + off, n);
            if (!zero && !in_data) {
                run_start = off;
                in_data = true;
            }
            if (zero && in_data) {
                out_->write_at(at + run_start, data + run_start, off - run_start);
                in_data = false;
            }
            if (zero && !in_zero) {
                zero_start = off;
                in_zero = true;
            }
            if (!zero && in_zero) {
                clear(at + zero_start, off - zero_start);
                in_zero = false;
            }
        }
        if (in_data) {
            out_->write_at(at + run_start, data + run_start, count - run_start);
        }
        if (in_zero) {
            clear(at + zero_start, count - zero_start);
        }
    }

    // Nothing past the old end needs clearing, as no earlier bytes lie there; a new image has
    // old_size_ 0 and is never cleared. With an old size of 100000, clearing 65536 bytes at 65536
    // zeroes 34464.
    void clear(std::uint64_t at, std::uint64_t count) {
        if (at < old_size_) {
            out_->zero_range(at, std::min(count, old_size_ - at));
        }
    }

    void step() {
        const Clock::time_point now = Clock::now();
        if (std::chrono::duration<double>(now - last_checkpoint_).count() >=
            options_.checkpoint_seconds) {
            checkpoint();
            last_checkpoint_ = now;
        }
        report(false);
    }

    void checkpoint() {
        // Draining first makes the pending set true again: every block removed from it is then
        // written.
        writer_.drain();
        save_map();
    }

    // The map on disk never claims more than the image holds: the image is synced first.
    void save_map() {
        if (!out_) {
            return;
        }
        out_->sync();
        save_image_map(map_path_, map_);
        created(map_path_);
    }

    void report(bool last) {
        if (!options_.progress) {
            return;
        }
        const Clock::time_point now = Clock::now();
        if (!last && now - last_report_ < std::chrono::milliseconds(200)) {
            return;
        }
        last_report_ = now;
        ImagingProgress p;
        p.total = map_.disk_size;
        p.done = map_.disk_size - todo_ + done_;
        p.unreadable = map_.unreadable.total();
        const double seconds = std::chrono::duration<double>(now - started_).count();
        // Very early figures would give a wild rate, and a rate of zero would be divided by on the
        // next line but one.
        if (seconds > 0.05 && done_ > 0) {
            p.bytes_per_second = static_cast<double>(done_) / seconds;
            p.seconds_left = static_cast<double>(todo_ - done_) / p.bytes_per_second;
        }
        options_.progress(p);
    }

    RawDiskReader& disk_;
    std::string image_path_;
    std::string map_path_;
    const ImagingOptions& options_;
    std::vector<char> buffer_;  // one sector
    ImageMap map_;
    std::unique_ptr<ImageOutputFile> out_;
    BlockWriter writer_;  // after out_: stopped before the file closes
    // Size of a resumed image when it was opened; 0 for a new one.
    std::uint64_t old_size_ = 0;
    bool resumed_ = false;
    std::uint64_t todo_ = 0;
    std::uint64_t done_ = 0;
    std::uint64_t read_bytes_ = 0;
    Clock::time_point started_;
    Clock::time_point last_checkpoint_;
    Clock::time_point last_report_;
};

}  // namespace

std::string default_map_path(const std::string& image_path) {
    return image_path + ".map";
}

ImagingResult image_disk(RawDiskReader& disk, std::uint64_t disk_size,
                         const std::string& image_path, const std::string& map_path,
                         const ImagingOptions& options) {
    // The zero test comes first because the remainder divides by sector_size. Whole sectors per
    // block keep the sector reads of a failed block aligned: 4096 passes with 512, 1000 does not.
    if (options.sector_size == 0 || options.block_size < options.sector_size ||
        options.block_size % options.sector_size != 0) {
        throw ImagingError(ImagingCode::bad_block_size);
    }
    if (image_path == map_path) {
        throw ImagingError(ImagingCode::map_is_image);
    }
    return ImagingRun(disk, disk_size, image_path, map_path, options).run();
}

// Finds the size by doubling an offset until nothing is read there, then halving the gap. For 5120
// bytes in sectors of 512, doubling stops with lo 4096 and hi 8192; probes at 6144, 5120 and 4608
// leave lo 4608, and its 512 bytes make 5120.
std::uint64_t find_disk_size(RawDiskReader& disk, std::uint64_t hint, std::uint32_t sector_size) {
    std::vector<char> buf(sector_size);
    // A sector that refuses to be read is there all the same.
    const auto bytes_at = [&](std::uint64_t offset) -> std::size_t {
        try {
            return disk.read(offset, buf.data(), sector_size);
        } catch (const DiskError&) {
            return sector_size;
        }
    };
    // The hint is taken only if the sector before it is there in full and nothing is read at it;
    // otherwise the search decides.
    if (hint >= sector_size && hint % sector_size == 0 &&
        bytes_at(hint - sector_size) == sector_size && bytes_at(hint) == 0) {
        return hint;
    }
    if (bytes_at(0) == 0) {
        return 0;
    }
    std::uint64_t lo = 0;  // bytes_at(lo) > 0
    std::uint64_t hi = sector_size;
    while (bytes_at(hi) > 0) {
        lo = hi;
        // Stops before doubling could overflow 64 bits, for a disk that answers every offset with
        // bytes or an error.
        if (hi > (std::uint64_t{1} << 62)) {
            throw ImagingError(ImagingCode::disk_end_not_found);
        }
        hi *= 2;
    }
    while (hi - lo > sector_size) {
        // Dividing by the sector size before halving keeps mid on a sector boundary. The gap is at
        // least two sectors here, so mid lies strictly between lo and hi and the loop ends.
        const std::uint64_t mid = lo + (hi - lo) / sector_size / 2 * sector_size;
        if (bytes_at(mid) > 0) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    // Adds what the last sector really returned, so a size that is no multiple of the sector size
    // comes out exact: 4608 plus 392 is 5000.
    return lo + bytes_at(lo);
}

}  // namespace fat32
