#include "engine/restored_cluster_set.h"

namespace engine {
namespace {

std::optional<std::int64_t> value_of(const fat32::FatMeta& meta, const char* key) {
    const auto it = meta.values.find(key);
    if (it == meta.values.end()) {
        return std::nullopt;
    }
    return it->second;
}

// The values of a key side by side as bytes: a row's volume and first cluster.
template <typename... Values>
QByteArray packed(char kind, Values... values) {
    const std::int64_t all[] = {static_cast<std::int64_t>(values)...};
    QByteArray key(1, kind);
    key.append(reinterpret_cast<const char*>(all), static_cast<qsizetype>(sizeof(all)));
    return key;
}

// The row's volume (disk, offset and geometry) and first cluster, for a row with data to
// read; none when a key is missing, so such rows go on to be refused by the restore.
std::optional<QByteArray> key_of(const fat32::FatMeta& meta) {
    std::int64_t v[9];
    int n = 0;
    for (const char* name :
         {"cluster", "size", "disk", "offset", "bps", "spc", "reserved", "nfats", "spf"}) {
        const auto value = value_of(meta, name);
        if (!value) {
            return std::nullopt;
        }
        v[n++] = *value;
    }
    if (v[0] < 2 || v[1] <= 0) {
        return std::nullopt;
    }
    return packed('f', v[2], v[3], v[0], v[4], v[5], v[6], v[7], v[8]);
}

// An exFAT entry's volume (disk, offset, serial number, heap and geometry) and its first
// cluster; the way its clusters are found (NoFatChain or the FAT) is part of the key, since
// the same first cluster then names different bytes.
std::optional<QByteArray> key_of(const fat32::ExfatRowMeta& meta) {
    if (meta.cluster < 2 || meta.size == 0) {
        return std::nullopt;
    }
    return packed('x', meta.disk, meta.offset, meta.serial, meta.heap, meta.bps, meta.spc,
                  meta.cluster, meta.no_fat_chain ? 1 : 0);
}

}  // namespace

std::optional<QString> RestoredClusterSet::earlier(const std::optional<QByteArray>& key,
                                                   std::int64_t size) const {
    if (!key) {
        return std::nullopt;
    }
    const auto it = written_.constFind(*key);
    if (it == written_.cend() || it->size < size) {
        return std::nullopt;
    }
    return it->path;
}

void RestoredClusterSet::remember(const std::optional<QByteArray>& key, std::int64_t size,
                                  const QString& path) {
    if (!key) {
        return;
    }
    Written& w = written_[*key];
    if (w.path.isEmpty() || size > w.size) {
        w = {size, path};
    }
}

std::optional<QString> RestoredClusterSet::earlier_file(const fat32::FatMeta& meta) const {
    const std::optional<QByteArray> key = key_of(meta);
    return key ? earlier(key, meta.values.at("size")) : std::nullopt;
}

void RestoredClusterSet::remember(const fat32::FatMeta& meta, const QString& path) {
    const std::optional<QByteArray> key = key_of(meta);
    if (key) {
        remember(key, meta.values.at("size"), path);
    }
}

std::optional<QString> RestoredClusterSet::earlier_file(const fat32::ExfatRowMeta& meta) const {
    return earlier(key_of(meta), static_cast<std::int64_t>(meta.size));
}

void RestoredClusterSet::remember(const fat32::ExfatRowMeta& meta, const QString& path) {
    remember(key_of(meta), static_cast<std::int64_t>(meta.size), path);
}

}  // namespace engine
