// Stands in for eSpeak NG in the Windows end-to-end tests. Each run appends
// one line to the file named by VONTA_FAKE_ESPEAK_LOG: a JSON array of its own
// path and then every argument as the C run time parsed it. It answers with
// fixed phonemes in "\r\n" lines, as a Windows console program does; when a
// file "fail.txt" lies beside it, it writes that file's text to standard
// error and exits with status 1 instead.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out + "\"";
}

void write_all(HANDLE h, const std::string& bytes) {
    DWORD written = 0;
    std::size_t done = 0;
    while (done < bytes.size() &&
           WriteFile(h, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written, nullptr))
        done += written;
}

std::string read_file(const std::wstring& path, bool& found) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    found = h != INVALID_HANDLE_VALUE;
    std::string text;
    if (!found) return text;
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(h, buffer, sizeof buffer, &n, nullptr) && n > 0) text.append(buffer, n);
    CloseHandle(h);
    return text;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    wchar_t self[MAX_PATH * 4];
    const DWORD len = GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
    const std::wstring self_path(self, len);

    std::string line = "[";
    line += json_string(utf8(self_path));
    for (int i = 1; i < argc; ++i) {
        line += ", ";
        line += json_string(utf8(argv[i]));
    }
    line += "]\n";
    wchar_t log_path[MAX_PATH * 4];
    if (GetEnvironmentVariableW(L"VONTA_FAKE_ESPEAK_LOG", log_path, MAX_PATH * 4) > 0) {
        HANDLE log = CreateFileW(log_path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (log != INVALID_HANDLE_VALUE) {
            write_all(log, line);
            CloseHandle(log);
        }
    }

    const std::wstring folder = self_path.substr(0, self_path.find_last_of(L"\\/") + 1);
    bool failing = false;
    const std::string failure = read_file(folder + L"fail.txt", failing);
    if (failing) {
        write_all(GetStdHandle(STD_ERROR_HANDLE), failure);
        return 1;
    }
    // "This is a test." as eSpeak NG prints it, one clause a line.
    write_all(GetStdHandle(STD_OUTPUT_HANDLE), "\xc3\xb0\xc9\xaas \xc9\xaaz \xc9\x90 t\xcb\x88\xc9\x9bst\r\n");
    return 0;
}
