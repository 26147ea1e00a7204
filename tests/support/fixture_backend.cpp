#include "tests/support/fixture_backend.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "platform/error.h"

namespace testing_support {

namespace {

QString compact(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

void check_start(const QString& failure) {
    if (!failure.isEmpty()) {
        throw platform::Error(failure);
    }
}

}  // namespace

void FixtureBackend::add_volume(const Volume& volume, const QString& image_path) {
    volumes_.append(volume);
    if (!image_path.isEmpty()) {
        disk_images_.insert(volume.disk_number, image_path);
    }
}

QJsonObject FixtureBackend::drive_record(const Volume& v) {
    QJsonObject o;
    o.insert(QStringLiteral("Drive"), v.root);
    o.insert(QStringLiteral("Label"), QStringLiteral("FIXTURE"));
    o.insert(QStringLiteral("FileSystem"), v.file_system);
    o.insert(QStringLiteral("Size"), static_cast<double>(v.size));
    o.insert(QStringLiteral("Free"), static_cast<double>(v.free));
    o.insert(QStringLiteral("Health"), QStringLiteral("Healthy"));
    o.insert(QStringLiteral("DiskNumber"), v.disk_number);
    o.insert(QStringLiteral("FriendlyName"), v.model);
    o.insert(QStringLiteral("BusType"), v.bus_type);
    return o;
}

platform::PsResult FixtureBackend::enumerate_usb_volumes(int timeout_seconds) {
    if (enumeration_times_out) {
        throw platform::Error(
            QStringLiteral("PowerShell command timed out after %1 seconds.").arg(timeout_seconds));
    }
    if (enumeration_result) {
        return *enumeration_result;
    }
    platform::PsResult result;
    if (volumes_.size() == 1) {
        result.out = compact(drive_record(volumes_.first()));
    } else if (!volumes_.isEmpty()) {
        QJsonArray array;
        for (const Volume& v : volumes_) {
            array.append(drive_record(v));
        }
        result.out = QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
    }
    return result;
}

platform::PsResult FixtureBackend::partition_lookup(const QString& letter, int) {
    if (partition_results.contains(letter)) {
        return partition_results.value(letter);
    }
    for (const Volume& v : volumes_) {
        if (v.root == letter) {
            QJsonObject o;
            o.insert(QStringLiteral("DiskNumber"), v.disk_number);
            o.insert(QStringLiteral("Offset"), static_cast<double>(v.offset));
            o.insert(QStringLiteral("Size"), static_cast<double>(v.size));
            o.insert(QStringLiteral("FileSystem"), v.file_system);
            o.insert(QStringLiteral("Model"), v.model);
            o.insert(QStringLiteral("BusType"), v.bus_type);
            o.insert(QStringLiteral("IsBoot"), v.is_boot);
            o.insert(QStringLiteral("IsSystem"), v.is_system);
            return platform::PsResult{0, compact(o) + QLatin1Char('\n'), QString()};
        }
    }
    return platform::PsResult{1, QString(), QStringLiteral("No partition for drive ") + letter};
}

std::unique_ptr<fat32::RawDiskReader> FixtureBackend::open_physical_disk(int disk_number) {
    const auto it = disk_images_.constFind(disk_number);
    if (it == disk_images_.constEnd()) {
        throw fat32::DiskError("Disk " + std::to_string(disk_number) + " is not attached.");
    }
    return fat32::open_image_file(it.value().toStdString());
}

QStringList FixtureBackend::tool_names(const QStringList& windows_names) const {
    return windows_names;
}

void FixtureBackend::launch_elevated(const QString& executable) {
    check_start(start_failure);
    started << QStringLiteral("elevated ") + executable;
}

void FixtureBackend::open_disk_management() {
    check_start(start_failure);
    started << QStringLiteral("diskmgmt");
}

void FixtureBackend::open_disk_list_window() {
    check_start(start_failure);
    started << QStringLiteral("disklist");
}

}  // namespace testing_support
