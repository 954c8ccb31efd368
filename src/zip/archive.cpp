/*
 * Reads a zip archive from a Source by random access. find_directory finds the
 * end-of-central-directory record in the file's tail, and follows a zip64 locator when one stands
 * just before it. read_entries parses each central-directory record into an Entry, and
 * Archive::open chains the two. Archive::locate matches one entry by name, checks its local header
 * and finds where its data start; Archive::read bounds, decodes and CRC-checks those bytes. Every
 * offset and size taken from the file is checked with fits before it is read, and the central
 * directory's offset bounds all member data.
 */
#include <zlib.h>

#include <algorithm>
#include <array>

#include "zip/decoders.h"
#include "zip/zip.h"

namespace vonta::zip {

namespace {

// Signatures as read little-endian by u32; the sizes below are each record's fixed part, before
// any name, extra field or comment.
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kEndSize = 22;
// The end record's comment length is 16-bit, which bounds how far before the file's end the record
// can start.
constexpr std::size_t kMaxCommentSize = 0xFFFF;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
constexpr std::uint16_t kZip64ExtraId = 0x0001;

// Little-endian readers; the caller must ensure 2, 4 or 8 bytes are readable at p.
std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t u32(const std::uint8_t* p) { return u16(p) | (static_cast<std::uint32_t>(u16(p + 2)) << 16); }
std::uint64_t u64(const std::uint8_t* p) { return u32(p) | (static_cast<std::uint64_t>(u32(p + 4)) << 32); }

// `count` bytes at `offset` lie wholly before `end`.
bool fits(std::uint64_t offset, std::uint64_t count, std::uint64_t end) {
    // Testing offset first and then comparing count with end - offset never forms offset + count,
    // so huge values cannot wrap: offset 10, count 5 fits end 15 but not end 14.
    return offset <= end && count <= end - offset;
}

std::string quoted(std::string_view name) { return "'" + std::string(name) + "'"; }

struct Directory {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t count = 0;
};

// The locator holds the record's offset at +8 and the disk count at +16. The record must end
// before the locator, and the directory before the record.
Result<Directory> read_zip64_end(const Source& source, std::uint64_t locator_at, const std::uint8_t* locator) {
    std::uint64_t record_at = u64(locator + 8);
    if (u32(locator + 16) > 1) return fail("archives spanning several disks are not supported");
    if (!fits(record_at, kZip64EndSize, locator_at))
        return fail("zip64 end of central directory record lies outside the file");
    std::array<std::uint8_t, kZip64EndSize> record{};
    if (auto read = source.read_at(record_at, record); !read) return read.take_error();
    if (u32(record.data()) != kZip64EndSignature) return fail("zip64 end of central directory record is damaged");
    // +16 and +20 are this disk's number and the directory's starting disk; a single-file archive
    // has 0 for both.
    if (u32(record.data() + 16) != 0 || u32(record.data() + 20) != 0)
        return fail("archives spanning several disks are not supported");
    // 64-bit offset at +48, size at +40 and total entry count at +32.
    Directory directory{u64(record.data() + 48), u64(record.data() + 40), u64(record.data() + 32)};
    if (!fits(directory.offset, directory.size, record_at)) return fail("central directory lies outside the file");
    return directory;
}

// Looks for the end record in the tail of the file and sets `at` to its place
// there. A comment may itself hold the signature, so a record whose comment
// ends exactly at the end of the file is preferred; failing that, one whose
// comment at least lies within the file (bytes appended after an archive),
// but only once the whole tail that a comment can fill has been read.
bool find_end_record(const std::vector<std::uint8_t>& tail, bool whole_tail, std::size_t& at) {
    // The exact pass tests every candidate first, so a signature inside a comment can only win in
    // the loose pass.
    for (bool exact : {true, false}) {
        if (!exact && !whole_tail) break;
        // Scans backward from tail.size() - 22, the last offset where a record fits, down to 0.
        // The tail always holds at least 22 bytes, because find_directory requires size >= 22.
        at = tail.size() - kEndSize + 1;
        while (at-- > 0) {
            if (u32(&tail[at]) != kEndSignature) continue;
            // Comment length at +20: a record at 1002 in a 1024-byte tail with no comment ends at
            // 1002 + 22 + 0 = 1024, an exact match.
            std::size_t record_end = at + kEndSize + u16(&tail[at + 20]);
            if (exact ? record_end == tail.size() : record_end <= tail.size()) return true;
        }
    }
    return false;
}

Result<Directory> find_directory(const Source& source) {
    const std::uint64_t size = source.size();
    if (size < kEndSize) return fail("not a zip archive (no end of central directory record)");
    // Most archives have no comment: a short tail is read first, the longest
    // possible one only when that holds no end record.
    std::vector<std::uint8_t> tail;
    std::uint64_t tail_at = 0;
    std::size_t at = 0;
    bool found = false;
    // longest is 22 + 65535 = 65557 bytes, or the whole file if smaller. A file of at most 1024
    // bytes reaches longest on the first read, and the second round then breaks at once.
    const std::uint64_t longest = std::min<std::uint64_t>(size, kEndSize + kMaxCommentSize);
    for (std::uint64_t want : {std::min<std::uint64_t>(size, 1024), longest}) {
        if (want <= tail.size()) break;
        tail.resize(static_cast<std::size_t>(want));
        // tail_at is the file offset of tail[0]; end_at below converts a tail index to a file
        // offset.
        tail_at = size - want;
        if (auto read = source.read_at(tail_at, tail); !read) return read.take_error();
        if ((found = find_end_record(tail, want == longest, at))) break;
    }
    if (!found) return fail("not a zip archive (no end of central directory record)");
    const std::uint8_t* end = &tail[at];
    const std::uint64_t end_at = tail_at + at;

    // A locator sits in the 20 bytes just before the end record. It is copied from the tail if
    // already read, else fetched. Once found, it decides the directory, and the classic fields go
    // unread.
    if (end_at >= kZip64LocatorSize) {
        std::array<std::uint8_t, kZip64LocatorSize> locator{};
        if (at >= kZip64LocatorSize) {
            std::copy_n(end - kZip64LocatorSize, kZip64LocatorSize, locator.begin());
        } else if (auto read = source.read_at(end_at - kZip64LocatorSize, locator); !read) {
            return read.take_error();
        }
        if (u32(locator.data()) == kZip64LocatorSignature)
            return read_zip64_end(source, end_at - kZip64LocatorSize, locator.data());
    }

    // +4 this disk, +6 the directory's disk, +8 entries on this disk, +10 entries in all. A
    // nonzero disk or a per-disk count unequal to the total means several disks.
    if (u16(end + 4) != 0 || u16(end + 6) != 0 || u16(end + 8) != u16(end + 10))
        return fail("archives spanning several disks are not supported");
    Directory directory{u32(end + 16), u32(end + 12), u16(end + 10)};
    if (!fits(directory.offset, directory.size, end_at)) return fail("central directory lies outside the file");
    return directory;
}

// Replaces the 32-bit fields that stand at their maximum by the values of the
// zip64 extra field, in the order the format gives them.
Result<void> apply_zip64_extra(std::span<const std::uint8_t> extra, Entry& entry, const bool wide[3]) {
    // Extra fields chain a 16-bit ID, a 16-bit length and that many bytes. A length running past
    // the area stops the walk, which ends in the missing-field error.
    std::size_t at = 0;
    while (at + 4 <= extra.size()) {
        std::uint16_t id = u16(&extra[at]);
        std::size_t length = u16(&extra[at + 2]);
        at += 4;
        if (length > extra.size() - at) break;
        if (id == kZip64ExtraId) {
            std::span<const std::uint8_t> data = extra.subspan(at, length);
            std::size_t pos = 0;
            // The zip64 field holds only the saturated values, in this order: if only the
            // compressed size is wide, it is the first 8 bytes.
            std::uint64_t* fields[3] = {&entry.uncompressed_size, &entry.compressed_size, &entry.local_header_offset};
            for (int i = 0; i < 3; ++i) {
                if (!wide[i]) continue;
                if (pos + 8 > data.size())
                    return fail("zip64 extra field of member " + quoted(entry.name) + " is too short");
                *fields[i] = u64(&data[pos]);
                pos += 8;
            }
            return {};
        }
        at += length;
    }
    return fail("member " + quoted(entry.name) + " lacks the zip64 extra field its sizes call for");
}

Result<std::vector<Entry>> read_entries(const Source& source, const Directory& directory) {
    // Each record has at least 46 fixed bytes, so a count above size / 46 is impossible; refusing
    // it before reserve means a 100-byte directory allows at most 2 entries.
    if (directory.count > directory.size / kCentralSize)
        return fail("central directory is too short for its " + std::to_string(directory.count) + " entries");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(directory.size));
    if (auto read = source.read_at(directory.offset, bytes); !read) return read.take_error();

    std::vector<Entry> entries;
    entries.reserve(static_cast<std::size_t>(directory.count));
    std::size_t at = 0;
    for (std::uint64_t i = 0; i < directory.count; ++i) {
        // at only advances past a record whose full length was checked, so at <= bytes.size() and
        // these subtractions cannot wrap.
        if (bytes.size() - at < kCentralSize || u32(&bytes[at]) != kCentralSignature)
            return fail("central directory entry " + std::to_string(i) + " is damaged");
        const std::uint8_t* record = &bytes[at];
        // Layout: +8 flags, +10 method, +16 CRC, +20/+24 compressed/uncompressed size, +28/+30/+32
        // name, extra and comment lengths, +42 local header offset; the variable parts follow the
        // fixed 46 bytes in that order.
        std::size_t name_size = u16(record + 28), extra_size = u16(record + 30), comment_size = u16(record + 32);
        if (bytes.size() - at - kCentralSize < name_size + extra_size + comment_size)
            return fail("central directory entry " + std::to_string(i) + " runs past the directory's end");
        Entry entry;
        entry.flags = u16(record + 8);
        entry.method = u16(record + 10);
        entry.crc32 = u32(record + 16);
        entry.compressed_size = u32(record + 20);
        entry.uncompressed_size = u32(record + 24);
        entry.local_header_offset = u32(record + 42);
        entry.name.assign(reinterpret_cast<const char*>(record + kCentralSize), name_size);
        // A field of 0xFFFFFFFF defers to the zip64 extra field; wide lists them in
        // apply_zip64_extra's order.
        bool wide[3] = {entry.uncompressed_size == 0xFFFFFFFF, entry.compressed_size == 0xFFFFFFFF,
                        entry.local_header_offset == 0xFFFFFFFF};
        if (wide[0] || wide[1] || wide[2]) {
            auto extra = std::span<const std::uint8_t>(record + kCentralSize + name_size, extra_size);
            if (auto applied = apply_zip64_extra(extra, entry, wide); !applied) return applied.take_error();
        }
        entries.push_back(std::move(entry));
        at += kCentralSize + name_size + extra_size + comment_size;
    }
    return entries;
}

bool crc_matches(const std::vector<std::uint8_t>& content, std::uint32_t expected) {
    // zlib's CRC-32 of the whole content, seeded with 0.
    return crc32_z(0, content.data(), content.size()) == expected;
}

}  // namespace

bool is_supported_method(std::uint16_t method) {
    switch (method) {
        case kStored:
        case kDeflate:
        case kDeflate64:
        case kBzip2:
        case kLzma:
        case kZstandard:
        case kXz: return true;
        default: return false;
    }
}

// The directory's offset is kept as the upper bound for every member's local header and data.
Result<Archive> Archive::open(const Source& source) {
    auto directory = find_directory(source);
    if (!directory) return directory.take_error();
    auto entries = read_entries(source, *directory);
    if (!entries) return entries.take_error();
    return Archive(source, std::move(*entries), directory->offset);
}

Result<Member> Archive::locate(std::string_view name) const {
    // With duplicate names, the first entry in directory order wins.
    auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.name == name; });
    if (found == entries_.end()) return fail("no member named " + quoted(name));
    const Entry& entry = *found;
    if (entry.encrypted()) return fail("member " + quoted(name) + " is encrypted");
    if (!is_supported_method(entry.method))
        return fail("member " + quoted(name) + " uses compression method " + std::to_string(entry.method) +
                    ", which this reader lacks");

    // Local header: bit 0 of the flags at +6 marks encryption; +26 and +28 give the local name and
    // extra lengths. The data offset uses these local lengths, since the local extra field can
    // differ from the central one.
    const std::string damaged = "member " + quoted(name) + " has a damaged local header";
    if (!fits(entry.local_header_offset, kLocalSize, central_directory_offset_)) return fail(damaged);
    std::array<std::uint8_t, kLocalSize> header{};
    if (!source_->read_at(entry.local_header_offset, header)) return fail(damaged);
    if (u32(header.data()) != kLocalSignature || (u16(header.data() + 6) & 0x0001) != 0) return fail(damaged);
    std::uint64_t name_at = entry.local_header_offset + kLocalSize;
    std::size_t name_size = u16(header.data() + 26), extra_size = u16(header.data() + 28);
    if (name_size != entry.name.size() || !fits(name_at, name_size + extra_size, central_directory_offset_))
        return fail(damaged);
    std::vector<std::uint8_t> local_name(name_size);
    // The local name must match the central one byte for byte, confirming the offset really leads
    // to this member.
    if (!source_->read_at(name_at, local_name) || !std::equal(local_name.begin(), local_name.end(), entry.name.begin()))
        return fail(damaged);
    return Member{&entry, name_at + name_size + extra_size};
}

Result<std::vector<std::uint8_t>> Archive::read(const Member& member) const {
    const Entry& entry = *member.entry;
    const std::string name = quoted(entry.name);
    if (!fits(member.data_offset, entry.compressed_size, central_directory_offset_))
        return fail("member " + name + " claims " + std::to_string(entry.compressed_size) +
                    " compressed bytes, more than lie before the central directory");

    std::vector<std::uint8_t> content;
    if (entry.method == kStored) {
        // A stored member is copied as is, so its two sizes must agree.
        if (entry.compressed_size != entry.uncompressed_size)
            return fail("stored member " + name + " gives different compressed and uncompressed sizes");
        content.resize(static_cast<std::size_t>(entry.compressed_size));
        if (auto read = source_->read_at(member.data_offset, content); !read) return read.take_error();
    } else {
        std::vector<std::uint8_t> packed(static_cast<std::size_t>(entry.compressed_size));
        if (auto read = source_->read_at(member.data_offset, packed); !read) return read.take_error();
        OutputBuffer out(entry.uncompressed_size, entry.compressed_size);
        Result<void> decoded;
        switch (entry.method) {
            case kDeflate: decoded = inflate_deflate(packed, out); break;
            case kDeflate64: decoded = inflate_deflate64(packed, out); break;
            case kBzip2: decoded = decode_bzip2(packed, out); break;
            case kLzma: decoded = decode_zip_lzma(packed, entry.uncompressed_size, out); break;
            case kZstandard: decoded = decode_zstd(packed, out); break;
            case kXz: decoded = decode_xz(packed, out); break;
            default: return fail("member " + name + " uses an unknown compression method");
        }
        if (!decoded) return fail("member " + name + ": " + decoded.error());
        // Overflow is tested first, so an overlong member is reported as such; a short one fails
        // the size check.
        if (out.overflowed())
            return fail("member " + name + " expands beyond its declared size of " +
                        std::to_string(entry.uncompressed_size) + " bytes");
        if (out.size() != entry.uncompressed_size)
            return fail("member " + name + " holds " + std::to_string(out.size()) + " bytes, not the " +
                        std::to_string(entry.uncompressed_size) + " it declares");
        content = out.take();
    }
    // The CRC is checked for stored and decoded members alike.
    if (!crc_matches(content, entry.crc32)) return fail("CRC-32 mismatch in member " + name);
    return content;
}

}  // namespace vonta::zip
