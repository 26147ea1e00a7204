/*
 * Finds the Windows folder from the environment and builds paths under it as plain text, without
 * checking that they exist.
 */
#include "platform/windows_folder.h"

namespace platform {

QString windows_folder() {
    QString folder = qEnvironmentVariable("SystemRoot");
    if (folder.isEmpty()) {
        folder = qEnvironmentVariable("WINDIR");
    }
    if (folder.isEmpty()) {
        folder = QStringLiteral("C:\\Windows");
    }
    return folder;
}

QString windows_path(const QString& folder, const QStringList& parts) {
    // A folder with both kinds of slash, or with neither, gets backslashes.
    const QChar sep = folder.contains(QLatin1Char('/')) && !folder.contains(QLatin1Char('\\'))
                          ? QLatin1Char('/')
                          : QLatin1Char('\\');
    QString path = folder;
    for (const QString& part : parts) {
        // A folder that already ends in the separator gets no second one: "C:\" and "System32"
        // give "C:\System32".
        if (!path.endsWith(sep)) {
            path += sep;
        }
        path += part;
    }
    return path;
}

QStringList disk_management_command() {
    const QString folder = windows_folder();
    return {windows_path(folder, {QStringLiteral("System32"), QStringLiteral("mmc.exe")}),
            windows_path(folder, {QStringLiteral("System32"), QStringLiteral("diskmgmt.msc")})};
}

}  // namespace platform
