#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace engine {

// A mounted volume as the enumeration knows it.
struct KnownVolume {
    QString root;  // its root folder
    std::optional<int> disk_number;
};

// Where a recovery folder lies, seen from what is being recovered.
enum class DestinationPlace {
    Elsewhere,
    SourceVolume,  // on the volume being recovered from
    SourceDisk,    // on another volume of a disk being recovered from
};

// Places folder (which need not exist yet: its nearest existing parent decides) by the
// volume whose root holds it, links resolved: the source volume (source_root), or a known
// volume on one of source_disks, or elsewhere.
DestinationPlace recovery_destination_place(const QString& folder, const QString& source_root,
                                            const QList<KnownVolume>& volumes,
                                            const QSet<int>& source_disks);

// The disks a copy of rows (the Recovery table's six texts each) reads from: the selected
// volume's disk for existing files, and the disk each deleted entry names.
QSet<int> recovery_source_disks(const QList<QStringList>& rows, std::optional<int> current_disk);

// The question asked before writing there; Yes goes on, No (the default) stops.
QString recovery_destination_question(DestinationPlace place);

}  // namespace engine
