// A stand-in for powershell.exe on Windows (and under Wine): records its arguments as Windows
// split them and answers from files, so the runners are tested on the real Windows process
// API. Everything comes from the folder named by ZELM_FAKE_PS_DIR:
//   args.log   written: each argument in UTF-8 followed by a NUL
//   pid        written: this process's id, before any answer
//   stdout     bytes written to standard output, unchanged (CR LF stays CR LF)
//   stderr     bytes written to standard error
//   sleep      seconds to wait after answering (a script that hangs)
//   exit_code  the exit code, decimal (0 when missing)
// Without ZELM_FAKE_PS_DIR it prints nothing and exits 0, as a PowerShell with no USB disk
// to report would answer the enumeration.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

std::wstring env(const wchar_t* name) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) {
        return std::wstring();
    }
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), size));
    return value;
}

std::string utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) {
        WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    }
    return out;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool read_file(const std::wstring& path, std::string* out) {
    File f(_wfopen(path.c_str(), L"rb"));
    if (!f) {
        return false;
    }
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0) {
        out->append(buffer, n);
    }
    return true;
}

void write_file(const std::wstring& path, const std::string& bytes) {
    File f(_wfopen(path.c_str(), L"wb"));
    if (f) {
        std::fwrite(bytes.data(), 1, bytes.size(), f.get());
    }
}

void write_handle(DWORD which, const std::string& bytes) {
    const HANDLE handle = GetStdHandle(which);
    DWORD written = 0;
    if (handle != INVALID_HANDLE_VALUE && handle != nullptr && !bytes.empty()) {
        WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    }
}

}  // namespace

int main() {
    const std::wstring dir = env(L"ZELM_FAKE_PS_DIR");
    if (dir.empty()) {
        return 0;
    }
    int argc = 0;
    std::unique_ptr<LPWSTR, decltype(&LocalFree)> argv(CommandLineToArgvW(GetCommandLineW(), &argc),
                                                       &LocalFree);
    std::string log;
    for (int i = 1; argv && i < argc; ++i) {
        log += utf8(argv.get()[i]);
        log.push_back('\0');
    }
    write_file(dir + L"\\args.log", log);
    write_file(dir + L"\\pid", std::to_string(GetCurrentProcessId()) + "\n");

    std::string bytes;
    if (read_file(dir + L"\\stdout", &bytes)) {
        write_handle(STD_OUTPUT_HANDLE, bytes);
    }
    bytes.clear();
    if (read_file(dir + L"\\stderr", &bytes)) {
        write_handle(STD_ERROR_HANDLE, bytes);
    }
    bytes.clear();
    if (read_file(dir + L"\\sleep", &bytes)) {
        Sleep(static_cast<DWORD>(std::strtoul(bytes.c_str(), nullptr, 10)) * 1000);
    }
    bytes.clear();
    int code = 0;
    if (read_file(dir + L"\\exit_code", &bytes)) {
        code = static_cast<int>(std::strtol(bytes.c_str(), nullptr, 10));
    }
    return code;
}
