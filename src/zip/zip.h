// A zip archive reader of our own: the central directory (zip64 included),
// exact member names, and a member's whole content checked against its CRC-32.
// Archives are outside input, so every size and offset is checked against the
// file before anything is allocated or read on its word.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "zip/source.h"

namespace vonta::zip {

// Compression methods that read() can decode.
enum Method : std::uint16_t {
    kStored = 0,
    kDeflate = 8,
    kDeflate64 = 9,
    kBzip2 = 12,
    kLzma = 14,
    kZstandard = 93,
    kXz = 95,
};

bool is_supported_method(std::uint16_t method);

// One record of the central directory, with zip64 values already applied.
struct Entry {
    std::string name;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t uncompressed_size = 0;
    std::uint64_t local_header_offset = 0;

    bool encrypted() const { return (flags & 0x0001) != 0; }
};

// A member that has been found, can be decoded, and whose local header agrees
// with the central directory; `data_offset` is where its compressed bytes start.
struct Member {
    const Entry* entry = nullptr;
    std::uint64_t data_offset = 0;
};

class Archive {
public:
    // Reads the central directory. The source must outlive the archive.
    static Result<Archive> open(const Source& source);

    const std::vector<Entry>& entries() const { return entries_; }

    // Finds the member of exactly this name and checks that it can be read:
    // not encrypted, a known method, a sound local header. Every failure here
    // means "no such readable member", as opposed to a failure of read().
    Result<Member> locate(std::string_view name) const;

    // The member's whole decompressed content, checked against its declared
    // size and CRC-32.
    Result<std::vector<std::uint8_t>> read(const Member& member) const;

private:
    Archive(const Source& source, std::vector<Entry> entries, std::uint64_t central_directory_offset)
        : source_(&source), entries_(std::move(entries)), central_directory_offset_(central_directory_offset) {}

    const Source* source_;
    std::vector<Entry> entries_;
    std::uint64_t central_directory_offset_;
};

}  // namespace vonta::zip
