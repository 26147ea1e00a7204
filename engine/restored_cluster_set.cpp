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

}  // namespace

std::optional<QString> RestoredClusterSet::earlier_file(const fat32::FatMeta& meta) const {
    const std::optional<QString> key = key_text(meta);
    if (!key) {
        return std::nullopt;
    }
    const auto it = written_.constFind(*key);
    if (it == written_.cend() || it->size < meta.values.at("size")) {
        return std::nullopt;
    }
    return it->path;
}

void RestoredClusterSet::remember(const fat32::FatMeta& meta, const QString& path) {
    const std::optional<QString> key = key_text(meta);
    if (!key) {
        return;
    }
    Written& w = written_[*key];
    const std::int64_t size = meta.values.at("size");
    if (w.path.isEmpty() || size > w.size) {
        w = {size, path};
    }
}

}  // namespace engine
