// Child program of the process tests. With VONTA_PROBE_MODE unset it writes
// each argument it received (argv[1] on), as UTF-8 followed by a NUL byte, to
// standard output in binary mode. Other modes:
//   flood:N    N bytes to standard output and N to standard error, interleaved
//   stdout:N   N bytes to standard output only; stderr:N the same to standard error
//   endless:PATH its process id and a line feed into the file PATH, then
//              standard output without end
//   exit:N     "failing" on standard error, then exit status N
//   stdin      the number of bytes read from standard input, then exit
//   sleep:PATH its process id and a line feed into the file PATH, then a
//              two-minute sleep
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <string_view>
#include <utility>

namespace {

void write_all(HANDLE h, const std::string& bytes) {
    DWORD written = 0;
    std::size_t done = 0;
    while (done < bytes.size()) {
        if (!WriteFile(h, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written, nullptr))
            std::exit(90);
        done += written;
    }
}

void write_process_id(const wchar_t* path) {
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) std::exit(91);
    write_all(file, std::to_string(GetCurrentProcessId()) + "\n");
    CloseHandle(file);
}

std::string utf8(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    const wchar_t* mode = _wgetenv(L"VONTA_PROBE_MODE");
    std::wstring m = mode != nullptr ? mode : L"";
    if (m.rfind(L"flood:", 0) == 0) {
        const long total = std::wcstol(m.c_str() + 6, nullptr, 10);
        const std::string block(4096, 'o');
        const std::string eblock(4096, 'e');
        for (long done = 0; done < total; done += 4096) {
            const std::size_t n = static_cast<std::size_t>(std::min<long>(4096, total - done));
            write_all(out, block.substr(0, n));
            write_all(err, eblock.substr(0, n));
        }
        return 0;
    }
    for (const auto& [prefix, stream] : {std::pair{L"stdout:", out}, std::pair{L"stderr:", err}}) {
        const std::wstring_view name = prefix;
        if (m.rfind(name, 0) != 0) continue;
        const long total = std::wcstol(m.c_str() + name.size(), nullptr, 10);
        const std::string block(65536, 'f');
        for (long done = 0; done < total; done += 65536)
            write_all(stream, block.substr(0, static_cast<std::size_t>(std::min<long>(65536, total - done))));
        return 0;
    }
    if (m.rfind(L"exit:", 0) == 0) {
        write_all(err, "failing");
        return static_cast<int>(std::wcstol(m.c_str() + 5, nullptr, 10));
    }
    if (m.rfind(L"sleep:", 0) == 0) {
        write_process_id(m.c_str() + 6);
        Sleep(120000);
        return 0;
    }
    if (m.rfind(L"endless:", 0) == 0) {
        write_process_id(m.c_str() + 8);
        const std::string block(65536, 'f');
        while (true) write_all(out, block);
    }
    if (m == L"stdin") {
        HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
        char buffer[4096];
        DWORD n = 0;
        unsigned long total = 0;
        while (ReadFile(in, buffer, sizeof buffer, &n, nullptr) && n > 0) total += n;
        write_all(out, std::to_string(total));
        return 0;
    }
    std::string report;
    for (int i = 1; i < argc; ++i) {
        report += utf8(argv[i]);
        report.push_back('\0');
    }
    write_all(out, report);
    return 0;
}
