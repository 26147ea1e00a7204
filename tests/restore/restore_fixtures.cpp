/*
 * Builds FAT32 test data in memory and serves it through a disk that logs its reads. The boot
 * sector, the metadata and the cluster offsets all take the same Geometry, so a test must pass one
 * value to all three for them to agree. The file helpers report failure through their return value
 * and do not throw.
 */
#include "restore_fixtures.h"

#include <QCryptographicHash>
#include <QFile>
#include <cstring>

namespace restore_test {

std::size_t MemoryDisk::read(std::uint64_t offset, void* buf, std::size_t count) {
    // Logged before any check, so requests that fail or start past the end are recorded too.
    reads.push_back({offset, count});
    // A request fails when any byte of it lies in the bad range, as a device refuses a
    // read that covers a bad sector.
    if (count > 0 && offset < fail_until && offset + count > fail_from) {
        throw fat32::DiskError("Input/output error");
    }
    const auto size = static_cast<std::uint64_t>(bytes_.size());
    if (offset >= size) {
        return 0;
    }
    // A request that runs over the end is cut short: 512 bytes asked at offset 900 of 1000 gives
    // 100. The return above keeps this subtraction from wrapping.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, size - offset));
    std::memcpy(buf, bytes_.constData() + offset, n);
    return n;
}

namespace {
void put16(QByteArray& b, int at, std::uint32_t v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}
void put32(QByteArray& b, int at, std::uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}
}  // namespace

QByteArray boot_sector(const Geometry& g, std::uint32_t total_sectors, bool use16) {
    QByteArray b(512, '\0');
    b[0] = char(0xEB);
    b[1] = char(0x58);
    b[2] = char(0x90);
    put16(b, 11, g.bps);
    b[13] = char(g.spc);
    put16(b, 14, g.reserved);
    b[16] = char(g.nfats);
    // A total above 65535 goes to the 32-bit field even with use16 set; the field not chosen stays
    // zero.
    if (use16 && total_sectors <= 0xFFFF) {
        put16(b, 19, total_sectors);
    } else {
        put32(b, 32, total_sectors);
    }
    put32(b, 36, g.spf);
    put32(b, 44, 2);
    b[510] = char(0x55);
    b[511] = char(0xAA);
    return b;
}

fat32::FatMeta meta_of(std::uint64_t offset, std::int64_t cluster, std::int64_t size,
                       const Geometry& g) {
    fat32::FatMeta meta;
    meta.values = {{"disk", 1},
                   {"offset", static_cast<std::int64_t>(offset)},
                   {"cluster", cluster},
                   {"size", size},
                   {"bps", g.bps},
                   {"spc", g.spc},
                   {"reserved", g.reserved},
                   {"nfats", g.nfats},
                   {"spf", g.spf}};
    return meta;
}

std::uint64_t cluster_offset(std::uint64_t offset, const Geometry& g, std::uint64_t c) {
    const std::uint64_t data =
        offset + (std::uint64_t{g.reserved} + std::uint64_t{g.nfats} * g.spf) * g.bps;
    // Cluster numbering starts at 2. With the default geometry the data begins (32 + 2 * 100) *
    // 512 = 118784 bytes into the volume, so cluster 3 is at 122880.
    return data + (c - 2) * g.bps * g.spc;
}

QByteArray pattern(qsizetype size, unsigned seed) {
    QByteArray b(size, '\0');
    std::uint32_t x = seed * 2654435761u + 12345u;
    for (qsizetype i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        b[i] = char(x >> 24);
    }
    return b;
}

QByteArray read_file(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    return f.readAll();
}

QByteArray sha256_of_file(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        // Empty means the file could not be opened; an empty file still gives 64 hex digits.
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    return hash.result().toHex();
}

bool write_file(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

}  // namespace restore_test
