// Where an archive's bytes come from: a file opened for reading, or memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "common/result.h"

namespace vonta::zip {

class Source {
public:
    virtual ~Source() = default;
    virtual std::uint64_t size() const = 0;
    // Fills `into` with the bytes at `offset`; fails unless all of them exist.
    virtual Result<void> read_at(std::uint64_t offset, std::span<std::uint8_t> into) const = 0;
};

class FileSource final : public Source {
public:
    // Fails with the system's description of why the file cannot be opened.
    static Result<FileSource> open(const std::string& path);

    FileSource(FileSource&& other) noexcept;
    FileSource& operator=(FileSource&& other) noexcept;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    ~FileSource() override;

    std::uint64_t size() const override { return size_; }
    Result<void> read_at(std::uint64_t offset, std::span<std::uint8_t> into) const override;

private:
    FileSource(std::FILE* file, std::uint64_t size) : file_(file), size_(size) {}
    std::FILE* file_ = nullptr;
    std::uint64_t size_ = 0;
};

class MemorySource final : public Source {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    Result<void> read_at(std::uint64_t offset, std::span<std::uint8_t> into) const override;

private:
    std::span<const std::uint8_t> bytes_;
};

}  // namespace vonta::zip
