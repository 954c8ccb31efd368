/*
 * Reads an archive's bytes by offset, from an open file or from a span in memory.
 * `FileSource::open` opens the file through the platform layer, refuses folders outside Windows,
 * and records the size by seeking to the end. `read_at` checks every request against that size
 * before seeking, so a read past the end fails as "unexpected end of file" without touching the
 * file. Moves hand the `FILE` handle over and null the source's copy, so only one object closes
 * it.
 */
#include "zip/source.h"

#include <cerrno>
#include <cstring>
#include <utility>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "platform/platform.h"

namespace vonta::zip {

namespace {

// Uses the platform's wide-offset seek rather than `fseek`, whose offset is a `long`.
int seek(std::FILE* file, std::uint64_t offset, int whence) {
#ifdef _WIN32
    return _fseeki64(file, static_cast<long long>(offset), whence);
#else
    return fseeko(file, static_cast<off_t>(offset), whence);
#endif
}

long long tell(std::FILE* file) {
#ifdef _WIN32
    return _ftelli64(file);
#else
    return ftello(file);
#endif
}

}  // namespace

Result<FileSource> FileSource::open(const std::string& path) {
    // Through the platform so that the path is read as UTF-8 and a failure
    // carries the system's own code and message on every platform.
    auto opened = platform::open_file_for_reading(path);
    if (!opened) return opened.take_error();
    std::FILE* file = *opened;
#ifndef _WIN32
    // A folder opens for reading here but is no file to read.
    struct stat info {};
    if (fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode)) {
        std::fclose(file);
        return fail(platform::error_text(EISDIR));
    }
#endif
    long long size = -1;
    // `size` stays -1 when either the seek or the tell fails.
    if (seek(file, 0, SEEK_END) == 0) size = tell(file);
    if (size < 0) {
        // `errno` is read before `fclose`, which may overwrite it.
        int code = errno;
        std::fclose(file);
        return fail(platform::error_text(code));
    }
    return FileSource(file, static_cast<std::uint64_t>(size));
}

FileSource::FileSource(FileSource&& other) noexcept : file_(std::exchange(other.file_, nullptr)), size_(other.size_) {}

FileSource& FileSource::operator=(FileSource&& other) noexcept {
    // The self-move guard keeps an object from closing the handle it is about to keep.
    if (this != &other) {
        if (file_) std::fclose(file_);
        file_ = std::exchange(other.file_, nullptr);
        size_ = other.size_;
    }
    return *this;
}

FileSource::~FileSource() {
    if (file_) std::fclose(file_);
}

Result<void> FileSource::read_at(std::uint64_t offset, std::span<std::uint8_t> into) const {
    // The check subtracts only after confirming `offset <= size_`, so nothing wraps. For example,
    // with a size of 100, offset 90 and 20 bytes fails because 20 > 10.
    if (offset > size_ || into.size() > size_ - offset) return fail("unexpected end of file");
    if (into.empty()) return {};
    // `errno` is cleared so that the message reports this seek's failure and not an earlier one.
    errno = 0;
    if (seek(file_, offset, SEEK_SET) != 0) return fail("file read failed: " + platform::error_text(errno));
    std::size_t got = std::fread(into.data(), 1, into.size(), file_);
    if (got != into.size()) {
        if (std::ferror(file_)) {
            int code = errno;
            // Both failure paths clear the stream's flags so that a later `read_at` does not
            // inherit them.
            std::clearerr(file_);
            return fail("file read failed: " + platform::error_text(code));
        }
        // The file shrank after it was opened.
        std::clearerr(file_);
        return fail("unexpected end of file");
    }
    return {};
}

Result<void> MemorySource::read_at(std::uint64_t offset, std::span<std::uint8_t> into) const {
    // Uses the same overflow-free bounds check as the file source, applied to the span's length.
    if (offset > bytes_.size() || into.size() > bytes_.size() - offset) return fail("unexpected end of file");
    if (!into.empty()) std::memcpy(into.data(), bytes_.data() + offset, into.size());
    return {};
}

}  // namespace vonta::zip
