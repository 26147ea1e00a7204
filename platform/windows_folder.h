#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// The folder Windows is installed in: SystemRoot, else WINDIR, else "C:\Windows". Programs of
// Windows itself (PowerShell, Disk Management) are found under it, so a Windows installed on
// another drive works too.
QString windows_folder();

// folder and parts joined by backslashes; a folder written with slashes only (a POSIX folder,
// as in tests) keeps slashes.
QString windows_path(const QString& folder, const QStringList& parts);

// Disk Management: mmc.exe and the diskmgmt.msc snap-in, both from the Windows folder's System32.
QStringList disk_management_command();

}  // namespace platform
