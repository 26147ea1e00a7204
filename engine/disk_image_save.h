#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <functional>

#include "engine/recovery_destination.h"
#include "fat32/disk_imager.h"

namespace platform {
class Backend;
}

namespace engine {

// One run of "Save disk image": the disk (a safe USB disk, checked by the caller), where
// the image and its map go, and the size the system gave for the disk (0: unknown).
struct DiskImageRequest {
    int disk_number = 0;
    qint64 size_hint = 0;
    QString image_path;
    QString map_path;
    QString source_name;  // the disk as the map names it
};

struct DiskImageSummary {
    QString image_path;
    QString map_path;
    quint64 disk_size = 0;
    quint64 read_bytes = 0;
    quint64 unreadable_bytes = 0;
    int unreadable_ranges = 0;
    bool resumed = false;
};

// The map beside an image: its name with ".map" added.
QString disk_image_map_path(const QString& image_path);

// True when the image or its map would be written onto a volume of the disk being read
// (the volumes as the enumeration knows them, the selected one included).
bool disk_image_on_source_disk(const QString& image_path, const QString& source_root,
                               const QList<KnownVolume>& volumes, int disk_number);

// True when the image or its map would be written onto disk disk_number as the system sees
// the folders now: each folder's mount, the device it was mounted from (FUSE mounts too) and
// that device's disk, and loop devices over files on it. A partition mounted after the last
// refresh counts.
bool disk_image_on_source_disk_now(const QString& image_path, const QString& map_path,
                                   int disk_number);

// Reads the disk into the image on the calling thread (a worker): stops when the work is
// asked to stop (Cancelled passes through, the image and the map are kept). progress is
// called on that thread. Refuses, before any folder or file is made, a place that lies on
// the disk at that moment (disk_image_on_source_disk_now). Every file made belongs to the user who
// started the program. Throws platform::Error with the user text.
DiskImageSummary save_disk_image(
    platform::Backend& backend, const DiskImageRequest& request,
    const std::function<void(const fat32::ImagingProgress&)>& progress);

// "صورة القرص: 1.2 GB من 3.7 GB (32%) | 45.1 MB/ث | المتبقي 0:00:55 | تعذرت قراءة: 0 B"
QString disk_image_progress_text(const fat32::ImagingProgress& progress);
// The summary of a finished run, naming the bytes that could not be read.
QString disk_image_summary_text(const DiskImageSummary& summary);

QString disk_image_title();
QString disk_image_on_source_text();
QString disk_image_resume_question();
QString disk_image_stopped_text();
QString disk_image_busy_text();

}  // namespace engine

Q_DECLARE_METATYPE(engine::DiskImageSummary)
