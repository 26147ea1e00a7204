#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>

#include "fat32/exfat_meta.h"
#include "fat32/fat_meta.h"

namespace engine {

// Deleted entries restored in one run, by volume and first cluster. Entries of a damaged
// volume often share a first cluster (cross-linked or repeated directories); a row whose
// bytes were already written, as the whole or the start of an earlier file, is not
// restored again.
class RestoredClusterSet {
  public:
    // The file that already holds this row's bytes, if any.
    std::optional<QString> earlier_file(const fat32::FatMeta& meta) const;
    // Records a restored row and the file written for it.
    void remember(const fat32::FatMeta& meta, const QString& path);
    // The same for a deleted exFAT entry.
    std::optional<QString> earlier_file(const fat32::ExfatRowMeta& meta) const;
    void remember(const fat32::ExfatRowMeta& meta, const QString& path);

  private:
    struct Written {
        std::int64_t size = 0;
        QString path;
    };
    std::optional<QString> earlier(const std::optional<QByteArray>& key, std::int64_t size) const;
    void remember(const std::optional<QByteArray>& key, std::int64_t size, const QString& path);

    QHash<QByteArray, Written> written_;
};

}  // namespace engine
