// The Win32 implementation of the platform layer. Paths and texts are UTF-8
// inside the program and UTF-16 at every Win32 call.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "common/quoted.h"
#include "platform/child_output.h"
#include "platform/platform.h"
#include "platform/save_names.h"
#include "platform/win32/command_line.h"
#include "platform/win32/wide.h"

namespace vonta::platform {

using win32::from_wide;
using win32::to_wide;

const char kPathSeparator = '\\';
const char* const kOrtLibraryName = "onnxruntime.dll";

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

struct Handle {
    HANDLE h = nullptr;
    Handle() = default;
    explicit Handle(HANDLE handle) : h(handle) {}
    Handle(Handle&& other) noexcept : h(other.h) { other.h = nullptr; }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { close(); }
    void close() {
        if (h != nullptr && h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
        h = nullptr;
    }
    bool valid() const { return h != nullptr && h != INVALID_HANDLE_VALUE; }
};

std::string last_error_text() { return error_text(static_cast<int>(::GetLastError())); }

}  // namespace

std::string join(std::string_view folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    std::string out(folder);
    if (!is_separator(out.back())) out.push_back(kPathSeparator);
    out.append(name);
    return out;
}

bool path_exists(const std::string& path) {
    const std::wstring wide = to_wide(path);
    // Opening with no access rights reads the metadata through links, folders
    // included; a file that someone holds without sharing still exists.
    Handle file(::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (file.valid()) return true;
    if (::GetLastError() == ERROR_SHARING_VIOLATION)
        return ::GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
    return false;
}

std::string error_text(int code) {
    wchar_t* buffer = nullptr;
    const DWORD n =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring message;
    if (n > 0 && buffer != nullptr) message.assign(buffer, n);
    if (buffer != nullptr) ::LocalFree(buffer);
    // System messages end in ".\r\n"; only the text is wanted.
    while (!message.empty() && (message.back() == L' ' || (message.back() >= L'\t' && message.back() <= L'\r')))
        message.pop_back();
    if (message.empty()) message = L"Unknown error";
    return bounded_text(from_wide(message) + " (os error " + std::to_string(code) + ")");
}

std::optional<std::string> executable_path() {
    std::wstring buffer(MAX_PATH, L'\0');
    while (true) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return std::nullopt;
        if (n < buffer.size()) {
            buffer.resize(n);
            return from_wide(buffer);
        }
        if (buffer.size() >= 32768) return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
}

std::string parent_folder(std::string_view path) {
    const auto slash = path.find_last_of("\\/");
    if (slash == std::string_view::npos) {
        // "C:name" is a name relative to the drive's current folder.
        if (path.size() >= 2 && path[1] == ':') return std::string(path.substr(0, 2));
        return {};
    }
    // Keep the root: "C:\" and "\" are folders, "C:" alone is not.
    if (slash == 0) return std::string(path.substr(0, 1));
    if (slash == 2 && path[1] == ':') return std::string(path.substr(0, 3));
    return std::string(path.substr(0, slash));
}

// ---- environment -----------------------------------------------------------

std::optional<std::string> get_env(const char* name) {
    const std::wstring wide_name = to_wide(name);
    std::wstring value(256, L'\0');
    while (true) {
        ::SetLastError(ERROR_SUCCESS);
        const DWORD n = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (n == 0) {
            if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        if (n < value.size()) {
            value.resize(n);
            break;
        }
        value.resize(n);
    }
    // A value that is no Unicode text cannot be handed on as UTF-8 unchanged.
    if (!win32::is_valid_utf16(value)) return std::nullopt;
    return from_wide(value);
}

Result<void> set_env(const char* name, const std::string& value) {
    const std::wstring wide_name = to_wide(name);
    const std::wstring wide_value = to_wide(value);
    if (wide_name.empty() || wide_name.find(L'=') != std::wstring::npos)
        return fail(error_text(ERROR_INVALID_PARAMETER));
    // The C run time keeps a copy of the environment of its own that getenv
    // reads; keep both in step. It cannot hold an empty value ("NAME=" removes
    // the variable), so the process environment is written last in any case.
    const std::wstring assignment = wide_name + L"=" + wide_value;
    if (!wide_value.empty()) ::_wputenv(assignment.c_str());
    if (!::SetEnvironmentVariableW(wide_name.c_str(), wide_value.c_str())) return fail(last_error_text());
    return {};
}

void unset_env(const char* name) {
    const std::wstring wide_name = to_wide(name);
    const std::wstring removal = wide_name + L"=";
    ::_wputenv(removal.c_str());
    ::SetEnvironmentVariableW(wide_name.c_str(), nullptr);
}

// ---- files -----------------------------------------------------------------

std::filesystem::path to_fs_path(const std::string& path) { return std::filesystem::path(to_wide(path)); }

Result<std::FILE*> open_file_for_reading(const std::string& path) {
    const std::wstring wide = to_wide(path);
    HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return fail(last_error_text());
    // The C run time takes the handle over; closing the stream closes it.
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(file);
        return fail(error_text(ERROR_TOO_MANY_OPEN_FILES));
    }
    std::FILE* stream = ::_fdopen(fd, "rb");
    if (stream == nullptr) {
        ::_close(fd);
        return fail(error_text(ERROR_TOO_MANY_OPEN_FILES));
    }
    return stream;
}

namespace {

Result<void> write_all(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), piece, &written, nullptr)) return fail(last_error_text());
        if (written == 0) return fail("failed to write whole buffer");
        bytes.remove_prefix(written);
    }
    return {};
}

// Writes the bytes over what the path holds. A file on disk is not emptied
// when it is opened but cut to the new length once they are written, so
// that a save refused at the start leaves its bytes as they were.
Result<void> write_in_place(const std::wstring& path, std::string_view bytes) {
    Handle file(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return fail(last_error_text());
    if (auto written = write_all(file.h, bytes); !written) return written;
    if (::GetFileType(file.h) != FILE_TYPE_DISK) return {};
    if (!::SetEndOfFile(file.h) || !::FlushFileBuffers(file.h)) return fail(last_error_text());
    return {};
}

enum class Target { missing, disk_file, other };

// What the path names, following links; for a file on disk, `final_path`
// becomes the path of the file itself, so that a link stays a link, and
// `names` the number of its names.
Target inspect_target(const std::wstring& path, std::wstring& final_path, DWORD& names) {
    Handle existing(::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!existing.valid()) {
        const DWORD code = ::GetLastError();
        return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? Target::missing : Target::other;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(existing.h) != FILE_TYPE_DISK || !::GetFileInformationByHandle(existing.h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return Target::other;
    }
    std::wstring buffer(MAX_PATH, L'\0');
    DWORD n = ::GetFinalPathNameByHandleW(existing.h, buffer.data(), static_cast<DWORD>(buffer.size()), 0);
    if (n >= buffer.size()) {
        buffer.resize(n);
        n = ::GetFinalPathNameByHandleW(existing.h, buffer.data(), static_cast<DWORD>(buffer.size()), 0);
    }
    if (n == 0 || n >= buffer.size()) return Target::other;
    buffer.resize(n);
    final_path = std::move(buffer);
    names = info.nNumberOfLinks;
    return Target::disk_file;
}

// The folder part of a path with its separator, where new names are put.
std::wstring folder_of(const std::wstring& path) {
    const auto slash = path.find_last_of(L"\\/");
    if (slash != std::wstring::npos) return path.substr(0, slash + 1);
    if (path.size() >= 2 && path[1] == L':') return path.substr(0, 2);  // "C:name": the drive's current folder
    return {};
}

// A save replaces the target by a new file, for which the folder's rights
// are enough; the file itself must allow writing too, or a read-only file
// would be lost. It is opened for writing as an in-place write would open
// it, but not emptied, and shared with whoever else has it open.
Result<void> check_writable(const std::wstring& target) {
    // The attribute stops every writer on Windows; Wine keeps it as Unix
    // permission bits, which do not stop an administrator there.
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return fail(error_text(ERROR_ACCESS_DENIED));
    Handle probe(::CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!probe.valid()) return fail(last_error_text());
    return {};
}

// Removes the temporary files that killed saves left in the folder. A
// running save holds its file open without sharing its deletion, so the
// system refuses to delete that one.
void remove_stale_temporaries(const std::wstring& folder) {
    WIN32_FIND_DATAW found{};
    const std::wstring pattern = folder + L".vonta-save-*";
    HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (is_temporary_save_name(from_wide(found.cFileName)) &&
            (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0)
            ::DeleteFileW((folder + found.cFileName).c_str());
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

// A new, empty file beside the target, under a name of its own, held
// without sharing until it has taken the target's place or been deleted.
Result<Handle> create_temporary_beside(const std::wstring& folder) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto name = temporary_save_name();
        if (!name) return name.take_error();
        const std::wstring temporary = folder + to_wide(*name);
        HANDLE file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) return Handle(file);
        if (::GetLastError() != ERROR_FILE_EXISTS) return fail(last_error_text());
    }
    return fail(error_text(ERROR_FILE_EXISTS));
}

// Gives the open file the target's attributes (hidden, archive...), less
// read-only, which would refuse the rename.
void copy_attributes(HANDLE file, const std::wstring& target) {
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    // Zero would mean "leave as they are"; a file without any is "normal".
    const DWORD wanted = attributes & ~FILE_ATTRIBUTE_READONLY;
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = wanted != 0 ? wanted : FILE_ATTRIBUTE_NORMAL;
    ::SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
}

// Moves the open file over the target through its handle, so that it is
// never without its holder and no other save can take it for a stale one.
Result<void> rename_over(HANDLE file, const std::wstring& target) {
    // The structure holds one character of the name already, which leaves
    // room for the terminating NUL that some of the system's paths read.
    const std::size_t name_bytes = target.size() * sizeof(wchar_t);
    std::vector<std::uint8_t> buffer(sizeof(FILE_RENAME_INFO) + name_bytes);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(name_bytes);
    std::copy(target.begin(), target.end(), info->FileName);
    if (!::SetFileInformationByHandle(file, FileRenameInfo, info, static_cast<DWORD>(buffer.size())))
        return fail(last_error_text());
    return {};
}

}  // namespace

Result<void> write_file(const std::string& path, std::string_view bytes) {
    // The system takes a path up to its first NUL, which would save under
    // another name than the one asked for.
    if (path.find('\0') != std::string::npos) return fail(kNulInPath);
    if (path.empty()) return fail(error_text(ERROR_PATH_NOT_FOUND));
    const std::wstring wide = to_wide(path);
    std::wstring target = wide;
    DWORD names = 1;
    const Target kind = inspect_target(wide, target, names);
    if (kind == Target::other) return write_in_place(wide, bytes);
    if (kind == Target::disk_file) {
        if (auto writable = check_writable(target); !writable) return writable;
        // A new file would take only one of its names.
        if (names > 1) return write_in_place(target, bytes);
    }

    // The bytes go to a new file in the same folder and take the target's
    // place in one step once they are on disk, so a save that fails half-way
    // leaves the old file as it was. One that a killed save left is deleted
    // by the next save into the folder. A folder that takes no new file
    // leaves the save to be written in place.
    const std::wstring folder = folder_of(target);
    remove_stale_temporaries(folder);
    auto temporary = create_temporary_beside(folder);
    if (!temporary) return write_in_place(target, bytes);
    const HANDLE file = temporary->h;
    Result<void> done = write_all(file, bytes);
    if (done && !::FlushFileBuffers(file)) done = fail(last_error_text());
    if (done && kind == Target::disk_file) copy_attributes(file, target);
    // Through the handle rather than MoveFileExW, which needs the file
    // closed, or ReplaceFileW, which under Wine leaves a file of its own
    // behind when it fails. The moved file keeps the security it inherited
    // from the folder, as a file created there would.
    if (done) done = rename_over(file, target);
    if (!done) {
        FILE_DISPOSITION_INFO remove{TRUE};
        ::SetFileInformationByHandle(file, FileDispositionInfo, &remove, sizeof remove);
    }
    return done;
}

// ---- dynamic libraries -----------------------------------------------------

Result<DynamicLibrary> DynamicLibrary::open(const std::string& path) {
    const std::wstring wide = to_wide(path);
    // A library given by full path finds the DLLs it needs beside itself.
    const bool has_folder = path.find_first_of("\\/") != std::string::npos;
    HMODULE module = ::LoadLibraryExW(wide.c_str(), nullptr, has_folder ? LOAD_WITH_ALTERED_SEARCH_PATH : 0);
    if (module == nullptr) return fail(bounded_text(path + ": " + last_error_text()));
    return DynamicLibrary(reinterpret_cast<void*>(module));
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
    if (this != &other) {
        if (handle_ != nullptr) ::FreeLibrary(static_cast<HMODULE>(handle_));
        handle_ = other.handle_;
        other.handle_ = nullptr;
    }
    return *this;
}

DynamicLibrary::~DynamicLibrary() {
    if (handle_ != nullptr) ::FreeLibrary(static_cast<HMODULE>(handle_));
}

void* DynamicLibrary::symbol(const char* name) const {
    if (handle_ == nullptr) return nullptr;
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(handle_), name));
}

void DynamicLibrary::leak() { handle_ = nullptr; }

// ---- child processes -------------------------------------------------------

namespace {

bool is_regular_file(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(to_wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::optional<std::string> system_folder(UINT(WINAPI* query)(LPWSTR, UINT)) {
    std::wstring buffer(MAX_PATH, L'\0');
    UINT n = query(buffer.data(), static_cast<UINT>(buffer.size()));
    if (n >= buffer.size()) {
        buffer.resize(n);
        n = query(buffer.data(), static_cast<UINT>(buffer.size()));
    }
    if (n == 0 || n >= buffer.size()) return std::nullopt;
    buffer.resize(n);
    return from_wide(buffer);
}

bool has_extension(std::string_view name) {
    const auto dot = name.find_last_of('.');
    const auto slash = name.find_last_of("\\/");
    return dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
}

}  // namespace

std::optional<std::string> find_program(std::string_view name) {
    std::string file(name);
    if (!has_extension(file)) file += ".exe";
    // The folder of the running program, the system folder, the Windows folder,
    // then PATH: the current folder is deliberately not searched (Windows's own
    // search would look there second).
    std::vector<std::string> folders;
    if (auto exe = executable_path()) folders.push_back(parent_folder(*exe));
    if (auto system = system_folder(&::GetSystemDirectoryW)) folders.push_back(*system);
    if (auto windows = system_folder(&::GetWindowsDirectoryW)) folders.push_back(*windows);
    if (auto path = get_env("PATH")) {
        std::string_view rest = *path;
        while (true) {
            const auto semicolon = rest.find(';');
            std::string piece(rest.substr(0, semicolon));
            // PATH entries may be quoted to hold a semicolon-free folder with blanks.
            std::string unquoted;
            for (const char c : piece)
                if (c != '"') unquoted.push_back(c);
            if (!unquoted.empty()) folders.push_back(unquoted);
            if (semicolon == std::string_view::npos) break;
            rest.remove_prefix(semicolon + 1);
        }
    }
    for (const auto& folder : folders) {
        if (folder.empty()) continue;
        std::string candidate = join(folder, file);
        if (is_regular_file(candidate)) return candidate;
    }
    return std::nullopt;
}

std::optional<std::string> locate_espeak() {
    for (const char* fixed :
         {"C:\\Program Files\\eSpeak NG\\espeak-ng.exe", "C:\\Program Files (x86)\\eSpeak NG\\espeak-ng.exe"}) {
        if (path_exists(fixed)) return std::string(fixed);
    }
    return find_program("espeak-ng");
}

namespace {

// Inheritable handles made for one child must not leak into a child that
// another thread starts at the same moment, or that child would hold our
// pipes open; the pipes and the start are made under one lock.
std::mutex& spawn_mutex() {
    static std::mutex m;
    return m;
}

// The job that every child joins. Its one handle is never closed by the
// program, so the system closes it when the program ends, however it ends,
// and then ends every child still in it. nullptr when the system refuses
// a job; children then run outside one, as plain children do.
HANDLE children_job() {
    static const HANDLE job = [] {
        HANDLE made = ::CreateJobObjectW(nullptr, nullptr);
        if (made == nullptr) return made;
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!::SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
            ::CloseHandle(made);
            return static_cast<HANDLE>(nullptr);
        }
        return made;
    }();
    return job;
}

Result<void> make_pipe(Handle& read_end, Handle& write_end) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE r = nullptr;
    HANDLE w = nullptr;
    if (!::CreatePipe(&r, &w, &inherit, 0)) return fail(last_error_text());
    read_end.h = r;
    write_end.h = w;
    // Only the child's end is inherited.
    if (!::SetHandleInformation(r, HANDLE_FLAG_INHERIT, 0)) return fail(last_error_text());
    return {};
}

// Reads a pipe until the child's writes end (a broken pipe), handing each
// piece to `take`; stops early, returning false, when `take` does.
template <class Take>
Result<bool> read_pipe(HANDLE pipe, Take take) {
    char buffer[65536];
    while (true) {
        DWORD n = 0;
        if (!::ReadFile(pipe, buffer, sizeof buffer, &n, nullptr)) {
            const DWORD code = ::GetLastError();
            if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return true;
            return fail(error_text(static_cast<int>(code)));
        }
        if (n == 0) return true;
        if (!take(std::string_view(buffer, n))) return false;
    }
}

}  // namespace

Result<ProcessOutput> run_process(const std::string& program, const std::vector<std::string>& args,
                                  const OutputLimits& limits) {
    auto command_line = win32::build_command_line(program, args);
    if (!command_line) return command_line.take_error();
    std::wstring wide_program = to_wide(program);
    std::wstring wide_line = to_wide(*command_line);

    Handle out_read, out_write, err_read, err_write, null_input;
    PROCESS_INFORMATION info{};
    {
        std::lock_guard<std::mutex> lock(spawn_mutex());
        if (auto r = make_pipe(out_read, out_write); !r) return r.take_error();
        if (auto r = make_pipe(err_read, err_write); !r) return r.take_error();
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        null_input.h = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        if (!null_input.valid()) return fail(last_error_text());

        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = null_input.h;
        startup.hStdOutput = out_write.h;
        startup.hStdError = err_write.h;
        // The program is named in full, so CreateProcessW does no search of its own.
        // It starts suspended, so that it joins the job before it can run
        // (and start children of its own outside it).
        const BOOL started = ::CreateProcessW(wide_program.c_str(), wide_line.data(), nullptr, nullptr, TRUE,
                                              CREATE_SUSPENDED, nullptr, nullptr, &startup, &info);
        const DWORD start_error = ::GetLastError();
        out_write.close();
        err_write.close();
        null_input.close();
        if (!started) return fail(error_text(static_cast<int>(start_error)));
    }
    Handle process(info.hProcess);
    Handle thread(info.hThread);
    // A child that cannot join the job (a system without nested jobs, with
    // this program in a job of its own) still runs, as it would without one.
    if (HANDLE job = children_job()) (void)::AssignProcessToJobObject(job, process.h);
    if (::ResumeThread(thread.h) == static_cast<DWORD>(-1)) {
        const std::string why = last_error_text();
        ::TerminateProcess(process.h, 1);
        ::WaitForSingleObject(process.h, INFINITE);
        return fail(why);
    }
    thread.close();

    // Standard error on a thread of its own, standard output here: a child
    // that fills one pipe while we wait on the other cannot stall.
    ProcessOutput output;
    Result<bool> err_result = true;
    std::thread err_reader;
    try {
        err_reader = std::thread([&] {
            err_result = read_pipe(err_read.h, [&](std::string_view bytes) {
                keep_start(output.standard_error, bytes, limits.standard_error);
                return true;
            });
        });
    } catch (const std::system_error& e) {
        // Without the second reader the child could stall on a full pipe;
        // end it rather than wait for ever.
        ::TerminateProcess(process.h, 1);
        ::WaitForSingleObject(process.h, INFINITE);
        return fail(std::string("cannot start a reader thread: ") + e.what());
    }
    Result<bool> out_result = read_pipe(out_read.h, [&](std::string_view bytes) {
        return append_within(output.standard_output, bytes, limits.standard_output);
    });
    const bool output_too_long = out_result && !*out_result;
    // A child past its limit would write on, so it is ended here rather than
    // read to its end; its end breaks the pipe of standard error, on which
    // the other reader stops.
    if (output_too_long) ::TerminateProcess(process.h, 1);
    out_read.close();
    err_reader.join();
    err_read.close();

    if (::WaitForSingleObject(process.h, INFINITE) == WAIT_FAILED) return fail(last_error_text());
    if (output_too_long) return fail(output_too_long_text(limits.standard_output));
    if (!out_result) return out_result.take_error();
    if (!err_result) return err_result.take_error();
    DWORD code = 0;
    if (!::GetExitCodeProcess(process.h, &code)) return fail(last_error_text());
    output.exit_status = static_cast<int>(code);
    return output;
}

// ---- threads ---------------------------------------------------------------

namespace {
DWORD WINAPI thread_trampoline(LPVOID body) {
    (*static_cast<const std::function<void()>*>(body))();
    return 0;
}
}  // namespace

Result<void> run_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& body) {
    // The size is the stack's reservation, so the thread really gets it (and
    // not just the first commit of the executable's default).
    Handle thread(::CreateThread(nullptr, stack_bytes, thread_trampoline, const_cast<std::function<void()>*>(&body),
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
    if (!thread.valid()) return fail(last_error_text());
    if (::WaitForSingleObject(thread.h, INFINITE) == WAIT_FAILED) return fail(last_error_text());
    return {};
}

void lower_thread_priority() { (void)::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL); }

// ---- random bytes ----------------------------------------------------------

Result<void> random_bytes(std::span<std::uint8_t> bytes) {
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(bytes.size() - filled, 1u << 30));
        const NTSTATUS status =
            ::BCryptGenRandom(nullptr, bytes.data() + filled, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (status < 0) {
            char code[16];
            std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(status));
            return fail(std::string("BCryptGenRandom: status ") + code);
        }
        filled += chunk;
    }
    return {};
}

}  // namespace vonta::platform
