#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/quoted.h"
#include "platform/child_output.h"
#include "platform/platform.h"
#include "platform/save_names.h"

extern char** environ;

namespace vonta::platform {

const char kPathSeparator = '/';
const char* const kOrtLibraryName = "libonnxruntime.so";

std::string join(std::string_view folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    std::string out(folder);
    if (out.back() != '/') out.push_back('/');
    out.append(name);
    return out;
}

bool path_exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::string error_text(int code) {
    char buffer[256];
    // GNU strerror_r may return a static text instead of filling the buffer.
    const char* text = strerror_r(code, buffer, sizeof buffer);
    return bounded_text(std::string(text) + " (os error " + std::to_string(code) + ")");
}

std::optional<std::string> executable_path() {
    std::array<char, PATH_MAX> buffer{};
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return std::nullopt;
    return std::string(buffer.data(), static_cast<std::size_t>(n));
}

std::string parent_folder(std::string_view path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string_view::npos) return {};
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

std::filesystem::path to_fs_path(const std::string& path) { return std::filesystem::path(path); }

Result<std::FILE*> open_file_for_reading(const std::string& path) {
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return fail(error_text(errno));
    return file;
}

namespace {

Result<void> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(error_text(errno));
        }
        if (n == 0) return fail("failed to write whole buffer");
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

// Where a save writes into the existing file, the old bytes stay as long as
// nothing can be known to fail: the file is not emptied when it is opened,
// a size that the process may not write and space that the file system
// cannot give end the save before its first byte, and only the new length
// cuts off what is left of the old content.
Result<void> reserve_in_place(int fd, std::size_t size) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && size > limit.rlim_cur)
        return fail(error_text(EFBIG));
    if (size == 0) return {};
    // Only the blocks that the file lacks are taken, and its size stays; a
    // file system without reservations still takes the write.
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0 &&
        (errno == ENOSPC || errno == EDQUOT || errno == EFBIG))
        return fail(error_text(errno));
    return {};
}

// Writes the bytes over what the open file holds, and closes it. Devices and
// pipes take the bytes as they are.
Result<void> write_in_place(int fd, std::string_view bytes) {
    struct stat st {};
    const bool plain = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    Result<void> done = plain ? reserve_in_place(fd, bytes.size()) : Result<void>{};
    if (done) done = write_all(fd, bytes);
    if (done && plain && ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) done = fail(error_text(errno));
    if (done && plain && ::fsync(fd) != 0 && errno != EINVAL) done = fail(error_text(errno));
    if (::close(fd) != 0 && done) done = fail(error_text(errno));
    return done;
}

// Opens the path as an in-place write does, so that the kernel follows a
// link with its own rules (a link that another user planted in a shared
// sticky folder is refused), creating the file where there is none.
Result<void> open_and_write_in_place(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return fail(error_text(errno));
    return write_in_place(fd, bytes);
}

std::string folder_or_current(const std::string& folder) { return folder.empty() ? "." : folder; }

// A save holds an exclusive lock on its temporary file from before the file
// has a name until it has taken the target's place or been removed. The lock
// ends with the process, however it ends, so a temporary file whose lock can
// be taken was left by a save that was killed.
void lock_temporary(int fd) {
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    // A file system without locks: others cannot take the lock either, so
    // they leave the file alone.
}

// Removes the temporary files that killed saves left in the folder. Only a
// plain file under a save's name whose lock no save holds is removed, and
// only while it is still the file that was locked.
void remove_stale_temporaries(const std::string& folder) {
    DIR* dir = ::opendir(folder_or_current(folder).c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = ::readdir(dir)) {
        if (!is_temporary_save_name(entry->d_name)) continue;
        const std::string path = join(folder, entry->d_name);
        constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        int fd = ::open(path.c_str(), O_RDONLY | kFlags);
        // A save gives its file the target's mode, which may allow writing only.
        if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_WRONLY | kFlags);
        if (fd < 0) continue;
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
            ::unlink(path.c_str());
        }
        ::close(fd);
    }
    ::closedir(dir);
}

// The file that a save writes, locked; `path` stays empty while it has no name.
struct Temporary {
    int fd = -1;
    std::string path;
};

// A file without a name in the folder: killed before it is named, a save
// leaves nothing behind. Naming it later goes through /proc; where either
// is missing, or the file system refuses such files, there is none.
std::optional<Temporary> create_unnamed(const std::string& folder) {
#ifdef O_TMPFILE
    if (::access("/proc/self/fd", F_OK) != 0) return std::nullopt;
    const int fd = ::open(folder_or_current(folder).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return std::nullopt;
    lock_temporary(fd);
    return Temporary{fd, {}};
#else
    (void)folder;
    return std::nullopt;
#endif
}

// A new, empty file in the folder under a name of its own, locked. Its mode
// is the usual default for a new file (0666 less the umask).
Result<Temporary> create_named(const std::string& folder) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto name = temporary_save_name();
        if (!name) return name.take_error();
        std::string path = join(folder, *name);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return fail(error_text(errno));
        }
        lock_temporary(fd);
        // Between its creation and the lock another save may have taken the
        // file for a stale one and removed it: then it starts again.
        struct stat st {};
        if (::fstat(fd, &st) == 0 && st.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        return Temporary{fd, std::move(path)};
    }
    return fail(error_text(EEXIST));
}

// Gives the unnamed file a name of its own in the folder; a link cannot
// replace the target, a rename then can.
Result<std::string> name_unnamed(int fd, const std::string& folder) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto name = temporary_save_name();
        if (!name) return name.take_error();
        std::string path = join(folder, *name);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return path;
        if (errno != EEXIST) return fail(error_text(errno));
    }
    return fail(error_text(EEXIST));
}

// Gives the new file the owner, group and permission bits of the file it is
// to replace. Only root may give a file away, and only a member may give it
// a group; where the new file would end up another's, the save cannot go
// through it.
bool take_owner_and_mode(int fd, const struct stat& replaced) {
    const mode_t mode = replaced.st_mode & 07777;
    // The owner first: a change of owner clears the set-id bits.
    if (::fchown(fd, replaced.st_uid, replaced.st_gid) != 0 || ::fchmod(fd, mode) != 0) return false;
    struct stat now {};
    return ::fstat(fd, &now) == 0 && now.st_uid == replaced.st_uid && now.st_gid == replaced.st_gid &&
           (now.st_mode & 07777) == mode;
}

// Writes and flushes the temporary file.
Result<void> fill_temporary(int fd, std::string_view bytes) {
    if (auto written = write_all(fd, bytes); !written) return written;
    // A file system that cannot flush (EINVAL) still takes the rename.
    if (::fsync(fd) != 0 && errno != EINVAL) return fail(error_text(errno));
    return {};
}

// Drops a temporary file that will not take the target's place.
void discard(Temporary& temporary) {
    if (!temporary.path.empty()) ::unlink(temporary.path.c_str());
    ::close(temporary.fd);
}

// The bytes go to a new file in the same folder and replace the target in
// one rename once they are on disk, so a save that fails half-way leaves the
// old file as it was. The new file has a name only from just before that
// rename, where it can; one that a killed save left named is removed by the
// next save into the folder. nullopt, with nothing left behind, when the
// folder takes no new file or the new one cannot have the replaced file's
// owner and mode: the save is then written in place.
std::optional<Result<void>> replace_by_new_file(const std::string& target, std::string_view bytes,
                                                const struct stat* replaced) {
    const std::string folder = parent_folder(target);
    remove_stale_temporaries(folder);
    Temporary temporary;
    if (auto unnamed = create_unnamed(folder)) {
        temporary = std::move(*unnamed);
    } else {
        auto named = create_named(folder);
        if (!named) return std::nullopt;
        temporary = std::move(*named);
    }
    if (replaced != nullptr && !take_owner_and_mode(temporary.fd, *replaced)) {
        discard(temporary);
        return std::nullopt;
    }
    Result<void> done = fill_temporary(temporary.fd, bytes);
    if (done && temporary.path.empty()) {
        auto named = name_unnamed(temporary.fd, folder);
        if (named)
            temporary.path = std::move(*named);
        else
            done = named.take_error();
    }
    if (done && ::rename(temporary.path.c_str(), target.c_str()) != 0) done = fail(error_text(errno));
    if (!done && !temporary.path.empty()) ::unlink(temporary.path.c_str());
    // Closed only now, so that the lock covers the file while it has a name
    // of its own; its bytes are on disk already.
    ::close(temporary.fd);
    if (!done) return done;
    // The rename itself lasts once the folder is flushed too.
    const int folder_fd = ::open(folder_or_current(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd >= 0) {
        (void)::fsync(folder_fd);
        ::close(folder_fd);
    }
    return Result<void>{};
}

}  // namespace

Result<void> write_file(const std::string& path, std::string_view bytes) {
    // The system takes a path up to its first NUL, which would save under
    // another name than the one asked for.
    if (path.find('\0') != std::string::npos) return fail(kNulInPath);
    if (path.empty()) return fail(error_text(ENOENT));
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0) {
        // A name that is still free gets a new file where one can be made;
        // any other failure is the write's own.
        if (errno == ENOENT) {
            if (auto replaced = replace_by_new_file(path, bytes, nullptr)) return std::move(*replaced);
        }
        return open_and_write_in_place(path, bytes);
    }
    // A link is written through by the kernel, whichever kind of file it
    // names: a new file would not be where the link points.
    if (S_ISLNK(named.st_mode)) return open_and_write_in_place(path, bytes);
    // Opened as an in-place write opens it, but not emptied, so that the
    // kernel refuses what it would refuse the write (a file that its owner
    // protects, another's file in a shared sticky folder).
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        // Made a link since it was looked at.
        if (errno == ELOOP) return open_and_write_in_place(path, bytes);
        return fail(error_text(errno));
    }
    // Devices and pipes cannot be swapped for a new file, and a new file
    // would split a file of several names: these are written in place.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink > 1) return write_in_place(fd, bytes);
    // Not held while the new file is written: the file that the save has
    // open in the folder is then the one that its bytes go to.
    ::close(fd);
    if (auto replaced = replace_by_new_file(path, bytes, &st)) return std::move(*replaced);
    return open_and_write_in_place(path, bytes);
}

std::optional<std::string> get_env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

Result<void> set_env(const char* name, const std::string& value) {
    if (::setenv(name, value.c_str(), 1) != 0) return fail(error_text(errno));
    return {};
}

void unset_env(const char* name) { ::unsetenv(name); }

// ---- dynamic libraries -----------------------------------------------------

Result<DynamicLibrary> DynamicLibrary::open(const std::string& path) {
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = ::dlerror();
        // The loader's text names the path, which can be of any length.
        return fail(bounded_text(why != nullptr ? why : "cannot load " + path));
    }
    return DynamicLibrary(handle);
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
    if (this != &other) {
        if (handle_ != nullptr) ::dlclose(handle_);
        handle_ = other.handle_;
        other.handle_ = nullptr;
    }
    return *this;
}

DynamicLibrary::~DynamicLibrary() {
    if (handle_ != nullptr) ::dlclose(handle_);
}

void* DynamicLibrary::symbol(const char* name) const { return handle_ != nullptr ? ::dlsym(handle_, name) : nullptr; }

void DynamicLibrary::leak() { handle_ = nullptr; }

// ---- child processes -------------------------------------------------------

std::optional<std::string> find_program(std::string_view name) {
    std::vector<std::string> folders;
    if (auto exe = executable_path()) folders.push_back(parent_folder(*exe));
    if (auto path = get_env("PATH")) {
        std::string_view rest = *path;
        while (true) {
            const auto colon = rest.find(':');
            const auto piece = rest.substr(0, colon);
            // An empty PATH entry means the working folder, which is not searched.
            if (!piece.empty()) folders.emplace_back(piece);
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    for (const auto& folder : folders) {
        if (folder.empty()) continue;
        std::string candidate = join(folder, name);
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

// The fixed install locations are Windows's; here only the search remains.
std::optional<std::string> locate_espeak() { return find_program("espeak-ng"); }

namespace {

struct Fd {
    int fd = -1;
    ~Fd() { close(); }
    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

Result<void> make_pipe(Fd& read_end, Fd& write_end) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return fail(error_text(errno));
    read_end.fd = fds[0];
    write_end.fd = fds[1];
    return {};
}

// Starts the child with vfork and exec rather than posix_spawn, for one step
// between the two: the child asks for SIGKILL once the thread that started
// it ends. Every caller waits for its child on that thread, so the signal
// comes only when the program ends while a child runs (the window closed
// during a generation, a crash): no child is left running behind it. vfork,
// not fork: a copy of the address space of a process that holds a model and
// a web view costs milliseconds for every chunk. Between vfork and exec the
// child makes only system calls and writes nothing but its own locals.
Result<pid_t> spawn_child(const char* program, char* const argv[], int out_fd, int err_fd) {
    // The exec's errno comes back through this pipe; an exec that works
    // closes it (O_CLOEXEC) with nothing written.
    Fd report_read, report_write;
    if (auto r = make_pipe(report_read, report_write); !r) return r.take_error();
    const pid_t parent = ::getpid();
    const pid_t pid = ::vfork();
    if (pid < 0) return fail(error_text(errno));
    if (pid == 0) {
        int code = 0;
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A parent that ended before the request sends no signal.
        if (::getppid() != parent) ::_exit(127);
        const int null_fd = ::open("/dev/null", O_RDONLY);
        if (null_fd < 0 || ::dup2(null_fd, STDIN_FILENO) < 0 || ::dup2(out_fd, STDOUT_FILENO) < 0 ||
            ::dup2(err_fd, STDERR_FILENO) < 0) {
            code = errno;
        } else {
            ::execve(program, argv, environ);
            code = errno;
        }
        (void)!::write(report_write.fd, &code, sizeof code);
        ::_exit(127);
    }
    report_write.close();
    int code = 0;
    ssize_t got = 0;
    do {
        got = ::read(report_read.fd, &code, sizeof code);
    } while (got < 0 && errno == EINTR);
    if (got != static_cast<ssize_t>(sizeof code)) return pid;
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return fail(error_text(code));
}

}  // namespace

namespace {

// Waits for the child, however long it runs.
Result<int> wait_for(pid_t pid) {
    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited < 0) return fail(error_text(errno));
    return status;
}

}  // namespace

Result<ProcessOutput> run_process(const std::string& program, const std::vector<std::string>& args,
                                  const OutputLimits& limits) {
    // exec takes C strings, so a NUL would end an argument early and the
    // child would see only its first part; refuse it, as Windows does.
    constexpr const char* kNulByte = "nul byte found in provided data";
    if (program.find('\0') != std::string::npos) return fail(kNulByte);
    for (const auto& a : args) {
        if (a.find('\0') != std::string::npos) return fail(kNulByte);
    }
    Fd out_read, out_write, err_read, err_write;
    if (auto r = make_pipe(out_read, out_write); !r) return r.take_error();
    if (auto r = make_pipe(err_read, err_write); !r) return r.take_error();

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    Result<pid_t> started = spawn_child(program.c_str(), argv.data(), out_write.fd, err_write.fd);
    out_write.close();
    err_write.close();
    if (!started) return started.take_error();
    const pid_t pid = *started;

    ProcessOutput output;
    std::string read_failure;
    bool output_too_long = false;
    pollfd fds[2] = {{out_read.fd, POLLIN, 0}, {err_read.fd, POLLIN, 0}};
    int open_pipes = 2;
    char buffer[65536];
    while (open_pipes > 0 && read_failure.empty() && !output_too_long) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            read_failure = error_text(errno);
            break;
        }
        for (int k = 0; k < 2 && !output_too_long; ++k) {
            if (fds[k].fd < 0 || fds[k].revents == 0) continue;
            const ssize_t n = ::read(fds[k].fd, buffer, sizeof buffer);
            if (n > 0) {
                const std::string_view bytes(buffer, static_cast<std::size_t>(n));
                if (k == 0)
                    output_too_long = !append_within(output.standard_output, bytes, limits.standard_output);
                else
                    keep_start(output.standard_error, bytes, limits.standard_error);
            } else if (n == 0) {
                fds[k].fd = -1;
                --open_pipes;
            } else if (errno != EINTR && errno != EAGAIN) {
                read_failure = error_text(errno);
            }
        }
    }
    // A child past its limit would write on, so it is ended here rather than
    // read to its end; what it started and left holding the pipes meets a
    // closed pipe.
    if (output_too_long) (void)::kill(pid, SIGKILL);
    out_read.close();
    err_read.close();

    auto status = wait_for(pid);
    if (!status) return status.take_error();
    if (output_too_long) return fail(output_too_long_text(limits.standard_output));
    if (!read_failure.empty()) return fail(read_failure);

    output.exit_status = WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status);
    output.signal = WIFSIGNALED(*status) ? WTERMSIG(*status) : 0;
    return output;
}

// ---- threads ---------------------------------------------------------------

namespace {
void* thread_trampoline(void* body) {
    (*static_cast<const std::function<void()>*>(body))();
    return nullptr;
}
}  // namespace

Result<void> run_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& body) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    int rc = pthread_attr_setstacksize(&attr, stack_bytes);
    pthread_t thread{};
    if (rc == 0) rc = pthread_create(&thread, &attr, thread_trampoline, const_cast<std::function<void()>*>(&body));
    pthread_attr_destroy(&attr);
    if (rc != 0) return fail(error_text(rc));
    pthread_join(thread, nullptr);
    return {};
}

void lower_thread_priority() {
    // On Linux the nice value belongs to each thread, named by its id.
    const auto thread = static_cast<id_t>(::gettid());
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, thread);
    if (now == -1 && errno != 0) return;
    (void)::setpriority(PRIO_PROCESS, thread, now + 10 > 19 ? 19 : now + 10);
}

// ---- random bytes ----------------------------------------------------------

Result<void> random_bytes(std::span<std::uint8_t> bytes) {
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail("getrandom: " + error_text(errno));
        }
        filled += static_cast<std::size_t>(got);
    }
    return {};
}

}  // namespace vonta::platform
