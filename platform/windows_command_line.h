#pragma once

#include <QString>
#include <QStringList>

// Command-line text that Windows programs split back into the same arguments
// (CommandLineToArgvW and the MSVC C runtime follow the same rules).
namespace platform {

// arg as one command-line argument: unchanged when it is non-empty and holds no space,
// tab, line end or double quote; otherwise in double quotes, with embedded quotes written
// \" and the backslashes in front of a quote (or of the closing quote) doubled.
QString quote_windows_argument(const QString& arg);

// The quoted arguments joined by single spaces.
QString join_windows_arguments(const QStringList& args);

}  // namespace platform
