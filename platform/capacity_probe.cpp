/*
 * Finds how many bytes of a disk really keep data by writing marked blocks, reading them back and
 * bisecting to the first that fails. Probe does the work: each test saves the blocks it will touch
 * to memory and to a Journal, syncs that file, and only then writes. restore() runs after the
 * search whatever its outcome, and removes the journal once the disk is flushed. If a run dies
 * earlier, replay_probe_journal writes the blocks back from the file. Call put_back_pending_probe
 * before a new run, because a journal that already exists makes run_capacity_probe fail.
 */
#include "platform/capacity_probe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtEndian>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "platform/invoking_user.h"
#include "platform/probe_block.h"

#ifdef _WIN32
#include <io.h>
#include <malloc.h>
#else
#include <unistd.h>
#endif

namespace platform {

namespace {

using namespace probe_detail;

constexpr char kJournalMagic[8] = {'Z', 'E', 'L', 'M', 'P', 'R', 'J', '1'};
// Offsets across the claimed size tried before the bisection: eighths, the last at the end.
constexpr int kSamples = 8;

bool sync_file(int fd) {
#ifdef _WIN32
    return _commit(fd) == 0;
#else
    return ::fsync(fd) == 0;
#endif
}

// Fixed width and little-endian, so the file reads the same on any machine; Reader::i64 is the
// counterpart.
void put_i64(QByteArray* out, qint64 v) {
    unsigned char b[8];
    qToLittleEndian<qint64>(v, b);
    out->append(reinterpret_cast<const char*>(b), 8);
}

// The length counts UTF-8 bytes, not characters: "/dev/sdb" is stored as the number 8 and then 8
// bytes.
void put_text(QByteArray* out, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    put_i64(out, utf8.size());
    out->append(utf8);
}

// The journal: a header (magic, block size, claimed size, device, serial), then one record
// per saved block: offset, the block's bytes, and a check over both. A record is synced
// before its block is first written, so a torn last record belongs to a block never written.
class Journal {
  public:
    QString create(const CapacityProbeRequest& request, qint64 block, qint64 claimed) {
        file_.setFileName(request.journal_path);
        // Run through pkexec, the folders belong to the person; the journal itself, which
        // holds the disk's own bytes, stays the run's and is readable by no one else.
        const QString folder = QFileInfo(request.journal_path).absolutePath();
        // Has to be asked before mkpath(), after which no folder is missing and the new ones can't
        // be told from the old.
        const QString first_new = first_missing_folder(folder);
        QDir().mkpath(folder);
        if (!first_new.isEmpty()) {
            give_new_folders_to_invoking_user(first_new, folder);
        }
        // NewOnly fails when the file exists, so a journal still waiting to be replayed is not
        // overwritten by a new run.
        if (!file_.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                        QFile::ReadOwner | QFile::WriteOwner)) {
            return QStringLiteral("journal %1: %2").arg(request.journal_path, file_.errorString());
        }
        QByteArray header(kJournalMagic, 8);
        put_i64(&header, block);
        put_i64(&header, claimed);
        put_text(&header, request.device);
        put_text(&header, request.serial);
        return write_synced(header);
    }

    // With 4096-byte blocks a record takes 4112 bytes: 8 for the offset, 4096 of data, 8 for the
    // check. The check is computed before it is appended, so it covers the first 4104 bytes, the
    // same range parse_journal hashes.
    QString append(qint64 offset, const unsigned char* data, qint64 length) {
        QByteArray record;
        put_i64(&record, offset);
        record.append(reinterpret_cast<const char*>(data), static_cast<int>(length));
        put_i64(&record,
                static_cast<qint64>(fnv(reinterpret_cast<const unsigned char*>(record.constData()),
                                        record.size())));
        return write_synced(record);
    }

    // QFile keeps its own buffer, so flush() must hand it to the system before sync_file() can
    // push it to the disk.
    QString sync() { return file_.flush() && sync_file(file_.handle()) ? QString() : error(); }

    void remove() {
        file_.close();
        file_.remove();
    }

  private:
    // Only hands the bytes to QFile. Durability comes from sync(), which save() calls once for all
    // the records of a test.
    QString write_synced(const QByteArray& bytes) {
        if (file_.write(bytes) != bytes.size()) {
            return error();
        }
        return QString();
    }
    QString error() const {
        return QStringLiteral("journal %1: %2").arg(file_.fileName(), file_.errorString());
    }
    QFile file_;
};

class Probe {
  public:
    Probe(BlockDevice& device, const CapacityProbeRequest& request, const FormatWatch& watch)
        : dev_(device), request_(request), watch_(watch), block_(device.block_size()) {}

    CapacityProbeResult run() {
        result_.claimed = dev_.size();
        result_.usable = 0;
        if (request_.tag.size() != kTagBytes) {
            result_.error = QStringLiteral("The probe needs a 16-byte tag.");
            return result_;
        }
        buffer_ = aligned_buffer(block_);
        scratch_ = aligned_buffer(block_);
        if (!buffer_ || !scratch_ || result_.claimed < block_) {
            result_.error = !buffer_ || !scratch_ ? QStringLiteral("Out of memory.")
                                                  : QStringLiteral("The device is empty.");
            return result_;
        }
        QString e = journal_.create(request_, block_, result_.claimed);
        if (!e.isEmpty()) {
            result_.error = e;
            return result_;
        }
        journal_open_ = true;
        e = probe();
        // Runs after success, error and cancel alike, since test blocks may be on the disk in each
        // case. A cancel shows only a restore error; otherwise the probe's own error takes
        // precedence.
        const QString restore_error = restore();
        result_.error = result_.cancelled || e.isEmpty() ? restore_error : e;
        result_.ok = !result_.cancelled && result_.error.isEmpty() && result_.restored;
        return result_;
    }

  private:
    qint64 blocks() const { return result_.claimed / block_; }

    // Finds the first block that does not keep what is written to it.
    QString probe() {
        const qint64 n = blocks();
        // Steps: the samples, then at most one per halving of the claimed blocks.
        qint64 bits = 0;
        while ((qint64(1) << bits) < n) {
            ++bits;
        }
        total_steps_ = kSamples + bits;
        qint64 lo = -1;  // the highest block known good
        qint64 hi = n;   // the lowest block known bad (n: none)
        Reading at_hi;
        for (int i = 1; i <= kSamples; ++i) {
            const qint64 b = i == kSamples ? n - 1 : n * i / kSamples;
            // With eight blocks or fewer, some samples fall on the same block, and testing it
            // again would tell nothing new.
            if (b <= lo) {
                continue;
            }
            Reading r;
            const QString e = test(b, lo, &r);
            if (!e.isEmpty()) {
                return e;
            }
            if (r.kind != ProbeBlock::Good) {
                hi = b;
                at_hi = r;
                break;
            }
            lo = b;
        }
        // Keeps lo good and hi bad while closing the gap, which relies on blocks before the real
        // end being good and those after it bad. With 1000 blocks of 4096 bytes where writes from
        // block 300 on vanish, samples 125 and 250 pass and 375 fails; the bisection then tries
        // 312, 281, 296, 304, 300, 298 and 299. It stops at lo 299 and hi 300, so usable is
        // 1228800.
        while (hi - lo > 1) {
            const qint64 mid = lo + (hi - lo) / 2;
            Reading r;
            const QString e = test(mid, lo, &r);
            if (!e.isEmpty()) {
                return e;
            }
            if (r.kind == ProbeBlock::Good) {
                lo = mid;
            } else {
                hi = mid;
                at_hi = r;
            }
        }
        // hi is the first bad block, so its offset equals the number of bytes that work. at_hi was
        // set together with hi and so describes that very block.
        result_.usable = hi * block_;
        result_.end = hi == n ? ProbeBlock::Good : at_hi.kind;
        result_.wraps_onto = hi == n ? -1 : at_hi.onto;
        return QString();
    }

    // Writes block b and the blocks it would land on if the high address bits were dropped
    // (b modulo each power of two up to b), then reads them back. b is good when each of
    // them holds its own block. A block the device refuses to read or write makes b bad.
    // Block good (highest known good, -1: none) rules out every wrap at a power of two up to
    // its offset, since such a wrap would have moved good itself; only the larger ones are
    // written, which leaves one or two once the bisection closes in.
    QString test(qint64 b, qint64 good, Reading* reading) {
        // Cancelling is looked at between tests only, never between a test's writes and reads. The
        // returned text merely unwinds the search; run() goes by result_.cancelled.
        if (watch_.cancelled()) {
            result_.cancelled = true;
            return QStringLiteral("CANCELLED");
        }
        const qint64 at = b * block_;
        std::vector<qint64> offsets{at};
        qint64 first = block_;
        // With 4096-byte blocks, good 250 and b 375, first doubles to 1048576, just past good's
        // offset of 1024000. The offsets are then 1536000 for b itself and 1536000 % 1048576 =
        // 487424.
        while (good >= 0 && first <= good * block_ && first > 0) {
            first *= 2;
        }
        for (qint64 m = first; m <= at && m > 0; m *= 2) {
            const qint64 c = at % m;
            if (std::find(offsets.begin(), offsets.end(), c) == offsets.end()) {
                offsets.push_back(c);
            }
        }
        *reading = Reading{ProbeBlock::Good, -1};
        bool refused = false;
        QString e = save(offsets, &refused);
        if (!e.isEmpty()) {
            return e;
        }
        std::vector<qint64> seqs;
        // b goes first and its possible landing places after it. If b wraps onto c, the later
        // write to c replaces it, so reading b returns the block made for c, and wraps_onto can
        // name c. In the opposite order b itself would read back correctly.
        for (size_t i = 0; i < offsets.size() && !refused; ++i) {
            // A new number for each write tells the block apart from one an earlier test left at
            // the same offset.
            seqs.push_back(++seq_);
            make_block(buffer_.get(), block_, request_.tag, offsets[i], seq_);
            refused = !dev_.write(offsets[i], buffer_.get(), block_).isEmpty();
            ++result_.blocks_written;
        }
        refused = refused || !dev_.flush().isEmpty();
        for (size_t i = 0; i < offsets.size() && !refused; ++i) {
            Reading r;
            if (!dev_.read(offsets[i], buffer_.get(), block_).isEmpty()) {
                r = Reading{ProbeBlock::Unreadable, -1};
            } else {
                r = classify(buffer_.get(), block_, request_.tag, offsets[i], seqs[i],
                             scratch_.get());
            }
            if (r.kind != ProbeBlock::Good) {
                *reading = r;
                break;
            }
        }
        if (refused) {
            *reading = Reading{ProbeBlock::Unreadable, -1};
        }
        ++steps_;
        if (watch_.progress) {
            watch_.progress(std::min(steps_, total_steps_), total_steps_);
        }
        return QString();
    }

    // Reads and journals each block not saved yet, before anything is written to it. A block
    // the device will not read sets *refused and nothing is written.
    QString save(const std::vector<qint64>& offsets, bool* refused) {
        bool added = false;
        for (qint64 o : offsets) {
            // The first copy is the one to keep: by now the block may hold the probe's own data,
            // which must not replace it.
            if (saved_set_.count(o) != 0) {
                continue;
            }
            Buffer copy = aligned_buffer(block_);
            if (!copy) {
                return QStringLiteral("Out of memory.");
            }
            if (!dev_.read(o, copy.get(), block_).isEmpty()) {
                *refused = true;
                break;
            }
            const QString e = journal_.append(o, copy.get(), block_);
            if (!e.isEmpty()) {
                return e;
            }
            saved_set_.insert(o);
            saved_.emplace_back(o, std::move(copy));
            added = true;
        }
        result_.blocks_saved = static_cast<int>(saved_.size());
        // One sync covers all the records added above and must succeed before test() writes to the
        // disk.
        return added ? journal_.sync() : QString();
    }

    QString restore() {
        QString first_error;
        // Latest first, because on a wrapping device two offsets can share one cell. Say 4096 was
        // saved as X and then overwritten by P, and later 36864, which lands on the same cell, was
        // saved as P. Going backwards writes P and then X, so the original stays.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            const QString e = dev_.write(it->first, it->second.get(), block_);
            // One failed write does not stop the others: the remaining blocks are still tried, and
            // the first error is kept for the report.
            if (!e.isEmpty() && first_error.isEmpty()) {
                first_error = QStringLiteral("restore ") + e;
            }
        }
        if (first_error.isEmpty()) {
            first_error = dev_.flush();
        }
        // The journal may go only after a successful flush; until then it is the one copy that
        // would survive a crash.
        if (first_error.isEmpty() && journal_open_) {
            journal_.remove();
            result_.restored = true;
        } else if (!first_error.isEmpty()) {
            first_error +=
                QStringLiteral(" (the saved blocks stay in %1)").arg(request_.journal_path);
        }
        return first_error;
    }

    BlockDevice& dev_;
    const CapacityProbeRequest& request_;
    const FormatWatch& watch_;
    const qint64 block_;
    Journal journal_;
    bool journal_open_ = false;
    Buffer buffer_;
    Buffer scratch_;
    std::vector<std::pair<qint64, Buffer>> saved_;
    std::set<qint64> saved_set_;
    qint64 seq_ = 0;
    qint64 steps_ = 0;
    qint64 total_steps_ = 1;
    CapacityProbeResult result_;
};

class Reader {
  public:
    explicit Reader(const QByteArray& bytes) : bytes_(bytes) {}
    bool i64(qint64* v) {
        if (pos_ + 8 > bytes_.size()) {
            return false;
        }
        *v = qFromLittleEndian<qint64>(bytes_.constData() + pos_);
        pos_ += 8;
        return true;
    }
    bool text(QString* out) {
        qint64 n = 0;
        if (!i64(&n) || n < 0 || pos_ + n > bytes_.size()) {
            return false;
        }
        *out = QString::fromUtf8(bytes_.constData() + pos_, static_cast<int>(n));
        pos_ += n;
        return true;
    }
    qint64 pos() const { return pos_; }
    // Does not check for the end, unlike i64(), so the caller must first make sure that n bytes
    // are left.
    void skip(qint64 n) { pos_ += n; }
    qint64 left() const { return bytes_.size() - pos_; }

  private:
    const QByteArray& bytes_;
    qint64 pos_ = 0;
};

// Records refer to their blocks by position in bytes instead of copying them, so bytes must stay
// with them. Positions, unlike pointers, remain right when the struct is copied.
struct JournalContents {
    ProbeJournalInfo info;
    qint64 block = 0;
    std::vector<std::pair<qint64, qint64>> records;  // offset, position of the bytes
    QByteArray bytes;
};

JournalContents parse_journal(const QString& path) {
    JournalContents j;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return j;
    }
    j.bytes = f.readAll();
    if (j.bytes.size() < 8 || std::memcmp(j.bytes.constData(), kJournalMagic, 8) != 0) {
        return j;
    }
    Reader r(j.bytes);
    r.skip(8);
    if (!r.i64(&j.block) || !r.i64(&j.info.claimed) || !r.text(&j.info.device) ||
        !r.text(&j.info.serial) || j.block <= 0 || j.block > (1 << 20)) {
        return j;
    }
    // A complete header is enough to be valid, even with no records after it. The returns above
    // leave valid false.
    j.info.valid = true;
    while (r.left() >= 16 + j.block) {
        const qint64 start = r.pos();
        qint64 offset = 0;
        qint64 check = 0;
        r.i64(&offset);
        const qint64 data = r.pos();
        r.skip(j.block);
        r.i64(&check);
        const auto* record = reinterpret_cast<const unsigned char*>(j.bytes.constData() + start);
        if (static_cast<qint64>(fnv(record, 8 + j.block)) != check) {
            break;  // torn: its block was never written
        }
        j.records.emplace_back(offset, data);
    }
    j.info.blocks = static_cast<int>(j.records.size());
    return j;
}

}  // namespace

CapacityProbeResult run_capacity_probe(BlockDevice& device, const CapacityProbeRequest& request,
                                       const FormatWatch& watch) {
    Probe probe(device, request, watch);
    return probe.run();
}

ProbeJournalInfo read_probe_journal(const QString& path) {
    return parse_journal(path).info;
}

QString replay_probe_journal(const QString& path, BlockDevice& device) {
    const JournalContents j = parse_journal(path);
    if (!j.info.valid) {
        return QStringLiteral("%1 is not a probe journal.").arg(path);
    }
    if (j.info.claimed != device.size() || j.block != device.block_size()) {
        return QStringLiteral("The journal %1 belongs to a device of %2 bytes, not this one.")
            .arg(path)
            .arg(j.info.claimed);
    }
    Buffer buffer = aligned_buffer(j.block);
    if (!buffer) {
        return QStringLiteral("Out of memory.");
    }
    for (auto it = j.records.rbegin(); it != j.records.rend(); ++it) {
        // Copied out because the blocks lie in the journal behind a header of varying length,
        // while O_DIRECT needs aligned memory.
        std::memcpy(buffer.get(), j.bytes.constData() + it->second, static_cast<size_t>(j.block));
        const QString e = device.write(it->first, buffer.get(), j.block);
        if (!e.isEmpty()) {
            return e;
        }
    }
    const QString e = device.flush();
    if (!e.isEmpty()) {
        return e;
    }
    QFile::remove(path);
    return QString();
}

QString put_back_pending_probe(const QString& path, const QString& device, const QString& serial,
                               BlockDevice& disk, int* blocks) {
    *blocks = 0;
    if (!QFileInfo::exists(path)) {
        return QString();
    }
    const ProbeJournalInfo info = read_probe_journal(path);
    // The name alone is not enough, since one such as /dev/sdb can later belong to another stick.
    if (!info.valid || info.device != device || info.serial != serial ||
        info.claimed != disk.size()) {
        return QStringLiteral("%1 holds blocks saved from another disk; it is left alone.")
            .arg(path);
    }
    const QString error = replay_probe_journal(path, disk);
    if (error.isEmpty()) {
        *blocks = info.blocks;
    }
    return error;
}

QString probe_journal_folder() {
#ifdef _WIN32
    QString base = qEnvironmentVariable("LOCALAPPDATA");
#else
    QString base;
    // Under pkexec this process's own data folder would be root's, so the invoking user's home is
    // used when there is one.
    if (const std::optional<InvokingUser> user = invoking_user()) {
        base = user->home + QStringLiteral("/.local/share");
    } else {
        base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    }
#endif
    return base + QStringLiteral("/zelm-usb-inspector/capacity-probe");
}

// "/dev/sdb" becomes "_dev_sdb.journal"; replacing the slashes keeps the name a single file within
// the folder.
QString probe_journal_path(const QString& device) {
    QString name = device;
    for (QChar& c : name) {
        if (!c.isLetterOrNumber()) {
            c = QLatin1Char('_');
        }
    }
    return probe_journal_folder() + QLatin1Char('/') + name + QStringLiteral(".journal");
}

}  // namespace platform
