#pragma once

#include <QByteArray>
#include <QtEndian>
#include <cstdlib>
#include <cstring>
#include <memory>

#ifdef _WIN32
#include <malloc.h>
#endif

#include "platform/capacity_probe.h"

// The blocks the capacity tests write: each names its own offset and the run's tag, and is
// filled from both and a sequence number, so no two writes of a run look alike.
namespace platform::probe_detail {

constexpr char kBlockMagic[8] = {'Z', 'E', 'L', 'M', 'P', 'R', 'B', '1'};
constexpr int kTagBytes = 16;

struct AlignedFree {
    void operator()(void* p) const {
#ifdef _WIN32
        _aligned_free(p);
#else
        std::free(p);
#endif
    }
};
using Buffer = std::unique_ptr<unsigned char, AlignedFree>;

// O_DIRECT wants memory aligned like the device's blocks.
inline Buffer aligned_buffer(qint64 bytes) {
#ifdef _WIN32
    return Buffer(static_cast<unsigned char*>(_aligned_malloc(static_cast<size_t>(bytes), 4096)));
#else
    void* p = nullptr;
    if (::posix_memalign(&p, 4096, static_cast<size_t>(bytes)) != 0) {
        return nullptr;
    }
    return Buffer(static_cast<unsigned char*>(p));
#endif
}

inline quint64 splitmix(quint64* state) {
    quint64 z = (*state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

inline quint64 fnv(const unsigned char* data, qint64 n, quint64 h = 0xcbf29ce484222325ULL) {
    for (qint64 i = 0; i < n; ++i) {
        h = (h ^ data[i]) * 0x100000001b3ULL;
    }
    return h;
}

// A block naming its own offset and the run's tag, filled from both and the write's
// sequence number, so no two writes of a run look alike.
inline void make_block(unsigned char* out, qint64 length, const QByteArray& tag, qint64 offset,
                       qint64 seq) {
    std::memcpy(out, kBlockMagic, 8);
    std::memcpy(out + 8, tag.constData(), kTagBytes);
    qToLittleEndian<qint64>(offset, out + 24);
    qToLittleEndian<qint64>(seq, out + 32);
    quint64 state = fnv(out, 40);
    for (qint64 i = 40; i + 8 <= length; i += 8) {
        qToLittleEndian<quint64>(splitmix(&state), out + i);
    }
}

struct Reading {
    ProbeBlock kind = ProbeBlock::Lost;
    qint64 onto = -1;
};

// What a read-back block at offset says, against the block written there as seq.
inline Reading classify(const unsigned char* got, qint64 length, const QByteArray& tag,
                        qint64 offset, qint64 seq, unsigned char* scratch) {
    if (std::memcmp(got, kBlockMagic, 8) != 0 ||
        std::memcmp(got + 8, tag.constData(), kTagBytes) != 0) {
        return {ProbeBlock::Lost, -1};
    }
    const qint64 named = qFromLittleEndian<qint64>(got + 24);
    if (named != offset) {
        return {ProbeBlock::Wrapped, named};
    }
    make_block(scratch, length, tag, offset, seq);
    if (std::memcmp(got, scratch, static_cast<size_t>(length)) != 0) {
        return {ProbeBlock::Lost, -1};
    }
    return {ProbeBlock::Good, -1};
}

}  // namespace platform::probe_detail
