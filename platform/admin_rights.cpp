#include "platform/admin_rights.h"

#include <QStringList>
#include <memory>
#include <string>

#include "platform/windows_command_line.h"

#ifdef Q_OS_WIN
// windows.h first: the shell headers need its types.
#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>
#endif

namespace legacy_engine {

bool is_admin() {
#ifdef Q_OS_WIN
    return IsUserAnAdmin() != FALSE;
#else
    return false;
#endif
}

}  // namespace legacy_engine

namespace engine_v220 {

bool ensure_admin() {
#ifdef Q_OS_WIN
    if (legacy_engine::is_admin()) {
        return true;
    }
    try {
        // Runs before any QCoreApplication exists, so the arguments come from Windows.
        int argc = 0;
        std::unique_ptr<LPWSTR, decltype(&LocalFree)> argv(
            CommandLineToArgvW(GetCommandLineW(), &argc), &LocalFree);
        QStringList args;
        for (int i = 1; argv && i < argc; ++i) {
            args << QString::fromWCharArray(argv.get()[i]);
        }
        // Quoted by the Windows rules so every argument reaches the elevated copy as it was.
        const std::wstring params = platform::join_windows_arguments(args).toStdWString();
        std::wstring exe(32768, L'\0');
        exe.resize(GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size())));
        std::wstring cwd(32768, L'\0');
        cwd.resize(GetCurrentDirectoryW(static_cast<DWORD>(cwd.size()), cwd.data()));
        const auto code = reinterpret_cast<INT_PTR>(
            ShellExecuteW(nullptr, L"runas", exe.c_str(), params.c_str(), cwd.c_str(), 1));
        return code > 32;
    } catch (...) {
        return false;
    }
#else
    return true;
#endif
}

}  // namespace engine_v220
