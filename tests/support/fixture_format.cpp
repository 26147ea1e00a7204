#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>

#include "tests/support/fixture_backend.h"

namespace testing_support {

QList<platform::FormatRequest> FixtureBackend::format_requests() const {
    QMutexLocker lock(&format_mutex_);
    return format_requests_;
}

platform::PsResult FixtureBackend::format_target(int disk_number, int) {
    if (format_target_results.contains(disk_number)) {
        return format_target_results.value(disk_number);
    }
    QJsonObject disk;
    QJsonArray volumes;
    for (const Volume& v : volumes_) {
        if (v.disk_number != disk_number) {
            continue;
        }
        if (disk.isEmpty()) {
            disk = QJsonObject{
                {QStringLiteral("Number"), disk_number},
                {QStringLiteral("Model"), v.model},
                {QStringLiteral("Size"), static_cast<double>(v.size)},
                {QStringLiteral("SerialNumber"), QStringLiteral("FIXTURE-%1").arg(disk_number)},
                {QStringLiteral("BusType"), v.bus_type},
                {QStringLiteral("IsBoot"), v.is_boot},
                {QStringLiteral("IsSystem"), v.is_system}};
        }
        volumes.append(QJsonObject{{QStringLiteral("Drive"), v.root},
                                   {QStringLiteral("Label"), QStringLiteral("FIXTURE")},
                                   {QStringLiteral("FileSystem"), v.file_system}});
    }
    if (disk.isEmpty()) {
        return platform::PsResult{
            1, QString(),
            QStringLiteral("Get-Disk : No MSFT_Disk objects found with property 'Number' equal "
                           "to '%1'.")
                .arg(disk_number)};
    }
    disk.insert(QStringLiteral("Volumes"), volumes);
    return platform::PsResult{
        0, QString::fromUtf8(QJsonDocument(disk).toJson(QJsonDocument::Compact)) + '\n', QString()};
}

platform::PsResult FixtureBackend::format_usb_disk(const platform::FormatRequest& request,
                                                   const platform::FormatWatch& watch) {
    {
        QMutexLocker lock(&format_mutex_);
        format_requests_.append(request);
    }
    if (format_run) {
        return format_run(request, watch);
    }
    return platform::PsResult{0, QStringLiteral("DiskPart successfully formatted the volume.\n"),
                              QString()};
}

}  // namespace testing_support
