// The operating-system layer. Everything the engine, the back end and the
// tools need from the system goes through here, so that a Win32 implementation
// can stand beside the POSIX one without touching its callers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace vonta::platform {

// ---- files and paths -------------------------------------------------------

// The separator that `join` puts between a folder and a name ("/" here).
extern const char kPathSeparator;

// Appends `name` to `folder` with one separator, unless the folder is empty or
// already ends in a separator. Nothing is normalised.
std::string join(std::string_view folder, std::string_view name);

// True when the file system reports metadata for the path, following links:
// any kind of entry counts; every error counts as missing.
bool path_exists(const std::string& path);

// The system's description of an error code followed by " (os error N)".
std::string error_text(int code);

// The full path of the running program's executable, if the system tells it.
std::optional<std::string> executable_path();

// The folder part of a path ("" when it has none).
std::string parent_folder(std::string_view path);

// The platform's file name of ONNX Runtime's library ("libonnxruntime.so").
extern const char* const kOrtLibraryName;

// The path in the form the standard library's streams and std::filesystem
// take, so that a UTF-8 path names the same file everywhere (on Windows the
// text is converted to UTF-16 rather than read in the ANSI code page).
std::filesystem::path to_fs_path(const std::string& path);

// Opens an existing file for binary reading, or fails with error_text of the
// system's code (on Windows a folder fails with "access denied", as a file
// open of a folder does there). The caller closes the stream.
Result<std::FILE*> open_file_for_reading(const std::string& path);

// The text with which a path that holds a NUL is refused.
inline constexpr const char* kNulInPath = "file name contained an unexpected NUL byte";

// Writes all bytes to the file at `path`, going wherever an in-place write
// (create or empty, then write) would go and refusing what it would refuse.
// Where the target is a plain file of one name, or there is none yet, the
// bytes go to a new file in the same folder first, are flushed to disk and
// then take the target's place in one step, so a failed write leaves an
// existing file byte for byte as it was and nothing beside it; the replaced
// file's owner and permission bits carry over. The new file has no name
// until just before it takes the target's place where the system allows
// (O_TMPFILE); one that a killed save left beside its target (".vonta-save-"
// and 12 hex digits) is removed by the next save into that folder, while a
// running save's stays, held under a lock (no sharing of deletion on
// Windows). The file is written in place instead, keeping its names, owner
// and mode, when the path is a link (followed by the system, with its
// rules), the file has more than one name, the folder takes no new file, or
// the new file could not have the old one's owner and mode; also when the
// path names no plain file (a device, a pipe). In place, the old bytes stay
// while a failure can be foreseen (the process's file-size limit, space the
// file system cannot reserve). Fails with kNulInPath for a path with a NUL,
// error_text of the system's code, or "failed to write whole buffer" when a
// write stops making progress.
Result<void> write_file(const std::string& path, std::string_view bytes);

// ---- environment -----------------------------------------------------------

// nullopt when the variable is unset; an empty text when set to "".
std::optional<std::string> get_env(const char* name);
Result<void> set_env(const char* name, const std::string& value);
void unset_env(const char* name);

// ---- dynamic libraries -----------------------------------------------------

class DynamicLibrary {
public:
    // Loads a library by path (or by bare name through the system's search).
    static Result<DynamicLibrary> open(const std::string& path);

    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    ~DynamicLibrary();

    // The address of an exported symbol, or nullptr.
    void* symbol(const char* name) const;

    template <class Fn>
    Fn function(const char* name) const {
        return reinterpret_cast<Fn>(symbol(name));
    }

    // Keeps the library loaded until the process exits.
    void leak();

private:
    explicit DynamicLibrary(void* handle) : handle_(handle) {}
    void* handle_ = nullptr;
};

// ---- child processes -------------------------------------------------------

struct ProcessOutput {
    int exit_status = 0;  // the exit code; 128 + signal for a child killed by a signal
    int signal = 0;       // the signal that killed the child, 0 when it exited (always on Windows)
    std::string standard_output;
    std::string standard_error;
};

// Looks a bare program name up the way the platform's rules for this program
// say: here the folder of the running executable, then each folder of PATH.
// nullopt when no folder holds it.
std::optional<std::string> find_program(std::string_view name);

// The eSpeak NG program to start, looked up anew at each call: on Windows
// "C:\Program Files\eSpeak NG\espeak-ng.exe", then the same under
// "C:\Program Files (x86)", when an entry exists there; then
// find_program("espeak-ng"). nullopt when none has it.
std::optional<std::string> locate_espeak();

// How much of a child's two streams run_process holds, so that a child that
// writes without end costs the caller no more than these bytes.
struct OutputLimits {
    // Past this many bytes of standard output the run fails with
    // output_too_long_text, and the child is killed and reaped rather than
    // left writing.
    std::size_t standard_output = SIZE_MAX;
    // Only the first this many bytes of standard error are kept; the rest is
    // still read, so that the child never stalls on a full pipe, and dropped.
    std::size_t standard_error = SIZE_MAX;
};

// "standard output is longer than N bytes", for the limit N.
std::string output_too_long_text(std::size_t limit);

// Starts `program` (a path) with `args` (without argv[0]), standard input the
// null device, standard output and standard error two pipes that are read at
// the same time until both end (within `limits`), then waits for the child.
// No shell is used. Fails with the system's description when the start, a
// read or the wait fails, with output_too_long_text past the output's limit,
// and with "nul byte found in provided data" when the program or an argument
// holds a NUL character, which no command line can carry.
// A child still running when the program ends, however it ends, is ended by
// the system (a parent-death signal on Linux, which comes when the calling
// thread ends; a job object that closes with the program on Windows).
Result<ProcessOutput> run_process(const std::string& program, const std::vector<std::string>& args,
                                  const OutputLimits& limits = {});

// ---- threads ---------------------------------------------------------------

// Runs `body` on a new thread with the given stack size and waits for it.
// Fails with the system's description when the thread cannot be created.
Result<void> run_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& body);

// Puts the calling thread behind the program's other threads for the CPU,
// for work that must not take it from the window: ten steps of nice on Linux
// (which the threads and processes it starts then inherit), below-normal
// priority on Windows. Where the system refuses, nothing changes.
void lower_thread_priority();

// ---- random bytes ----------------------------------------------------------

// Fills `bytes` from the system's cryptographic random source (getrandom
// here, BCryptGenRandom on Windows), or fails with the system's description.
Result<void> random_bytes(std::span<std::uint8_t> bytes);

}  // namespace vonta::platform
