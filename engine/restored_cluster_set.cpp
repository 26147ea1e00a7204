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

// The row's volume (disk, offset and geometry) and first cluster, for a row with data to
// read; none when a key is missing, so such rows go on to be refused by the restore.
std::optional<QString> key_text(const fat32::FatMeta& meta) {
    const auto cluster = value_of(meta, "cluster");
    const auto size = value_of(meta, "size");
    if (!cluster || !size || *cluster < 2 || *size <= 0) {
        return std::nullopt;
    }
    QString key;
    for (const char* name :
         {"disk", "offset", "cluster", "bps", "spc", "reserved", "nfats", "spf"}) {
        const auto value = value_of(meta, name);
        if (!value) {
            return std::nullopt;
        }
        key += QString::number(*value) + QLatin1Char(':');
    }
    return key;
}

// An exFAT entry's volume (disk, offset, serial number and heap) and its first cluster; the
// way its clusters are found (NoFatChain or the FAT) is part of the key, since the same
// first cluster then names different bytes.
std::optional<QString> key_text(const fat32::ExfatRowMeta& meta) {
    if (meta.cluster < 2 || meta.size == 0) {
        return std::nullopt;
    }
    return QStringLiteral("exfat:%1:%2:%3:%4:%5:%6:%7")
        .arg(meta.disk)
        .arg(meta.offset)
        .arg(meta.serial)
        .arg(meta.heap)
        .arg(meta.bps)
        .arg(meta.spc)
        .arg(QString::number(meta.cluster) +
             (meta.no_fat_chain ? QStringLiteral(":n") : QString()));
}

}  // namespace

std::optional<QString> RestoredClusterSet::earlier(const std::optional<QString>& key,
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

void RestoredClusterSet::remember(const std::optional<QString>& key, std::int64_t size,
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
    const std::optional<QString> key = key_text(meta);
    return key ? earlier(key, meta.values.at("size")) : std::nullopt;
}

void RestoredClusterSet::remember(const fat32::FatMeta& meta, const QString& path) {
    const std::optional<QString> key = key_text(meta);
    if (key) {
        remember(key, meta.values.at("size"), path);
    }
}

std::optional<QString> RestoredClusterSet::earlier_file(const fat32::ExfatRowMeta& meta) const {
    return earlier(key_text(meta), static_cast<std::int64_t>(meta.size));
}

void RestoredClusterSet::remember(const fat32::ExfatRowMeta& meta, const QString& path) {
    remember(key_text(meta), static_cast<std::int64_t>(meta.size), path);
}

}  // namespace engine
