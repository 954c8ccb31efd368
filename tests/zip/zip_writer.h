// Writes zip archives byte by byte for tests and benchmarks: members whose
// data the caller has packed (stored, Deflate, Zstandard here), with zip64
// fields when asked, and the positions of every header so that a test can
// damage one field and show what the reader does with it.
#pragma once

#include <zlib.h>
#include <zstd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vonta::zip_fixture {

using Bytes = std::vector<std::uint8_t>;

inline Bytes to_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

inline std::uint32_t crc_of(const Bytes& data) { return crc32_z(0, data.data(), data.size()); }

// Negative window bits make zlib emit raw Deflate with no zlib header or trailer, which is the
// form zip method 8 holds; level 6 and memory level 8 are fixed.
inline Bytes raw_deflate(const Bytes& data) {
    z_stream s{};
    if (deflateInit2(&s, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // deflateBound is the worst-case output for this input and these settings, so one deflate call
    // with Z_FINISH should reach Z_STREAM_END; any other result throws.
    Bytes out(deflateBound(&s, data.size()));
    s.next_in = const_cast<Bytef*>(data.data());
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    if (deflate(&s, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    // total_out trims the worst-case buffer to the bytes actually produced.
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

// One frame with its content size, as ZSTD_compress writes it.
inline Bytes zstd_frame(const Bytes& data, int level = 3) {
    // ZSTD_compressBound sizes the buffer for the worst case so a single call suffices; n is
    // either the frame length or an error code, told apart by ZSTD_isError.
    Bytes out(ZSTD_compressBound(data.size()));
    std::size_t n = ZSTD_compress(out.data(), out.size(), data.data(), data.size(), level);
    if (ZSTD_isError(n)) throw std::runtime_error("ZSTD_compress");
    out.resize(n);
    return out;
}

// A streamed frame without a content size, written in small steps.
inline Bytes zstd_stream(const Bytes& data, int level = 3) {
    ZSTD_CCtx* c = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(c, ZSTD_c_compressionLevel, level);
    // The checksum flag makes the frame end with a content checksum.
    ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, 1);
    Bytes out;
    Bytes step_out(ZSTD_CStreamOutSize());
    std::size_t at = 0;
    for (;;) {
        // Input goes in 4096-byte steps: 10000 bytes become steps of 4096, 4096 and 1808, and the
        // third is last. Empty input gives step 0 and last at once, so one end pass writes an
        // empty frame.
        std::size_t step = std::min<std::size_t>(4096, data.size() - at);
        bool last = at + step == data.size();
        ZSTD_inBuffer in{data.data() + at, step, 0};
        std::size_t left = 0;
        // Middle steps repeat until the step's input is consumed. On the last step ZSTD_e_end
        // returns how much is still to flush, and zero means the frame is complete. Each pass
        // appends the o.pos bytes it produced.
        do {
            ZSTD_outBuffer o{step_out.data(), step_out.size(), 0};
            left = ZSTD_compressStream2(c, &o, &in, last ? ZSTD_e_end : ZSTD_e_continue);
            if (ZSTD_isError(left)) throw std::runtime_error("ZSTD_compressStream2");
            out.insert(out.end(), step_out.begin(), step_out.begin() + static_cast<std::ptrdiff_t>(o.pos));
        } while (last ? left != 0 : in.pos < in.size);
        at += step;
        if (last) break;
    }
    ZSTD_freeCCtx(c);
    return out;
}

// One archive member. method is the zip method id, packed holds the bytes exactly as stored, crc
// and size describe the unpacked content, and flags goes into both headers.
struct MemberData {
    std::string name;
    std::uint16_t method = 0;
    Bytes packed;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    std::uint16_t flags = 0;
};

// Stored members keep a copy of the content as their packed bytes.
inline MemberData stored_member(std::string name, const Bytes& content) {
    return {std::move(name), 0, content, crc_of(content), content.size(), 0};
}
inline MemberData deflated_member(std::string name, const Bytes& content) {
    return {std::move(name), 8, raw_deflate(content), crc_of(content), content.size(), 0};
}
// The caller packs the data, for example with zstd_frame or zstd_stream. crc and size come from
// content alone, so a test can pair packed bytes with content that does not match.
inline MemberData zstd_member(std::string name, const Bytes& content, Bytes packed) {
    return {std::move(name), 93, std::move(packed), crc_of(content), content.size(), 0};
}

class ZipWriter {
public:
    // Byte offsets into the archive; central stays zero until finish writes the directory.
    struct Positions {
        std::size_t local = 0;    // local header
        std::size_t data = 0;     // packed bytes
        std::size_t central = 0;  // central directory record
    };

    // `zip64` puts the sizes and the offset into zip64 extra fields (local
    // and central) and writes the zip64 end records.
    explicit ZipWriter(bool zip64 = false) : zip64_(zip64) {}

    // Appends a local header, the raw name, the zip64 extra when enabled, then the packed bytes.
    // The copy kept in members_ is what finish uses for the central record.
    void add(const MemberData& m) {
        Positions p;
        p.local = bytes_.size();
        put32(0x04034b50);
        // 20 is the whole local extra block: 4 bytes of id and length plus the 16 data bytes
        // written below.
        put_member_fields(m, 20);
        bytes_.insert(bytes_.end(), m.name.begin(), m.name.end());
        if (zip64_) {
            // Extra id 1 with 16 data bytes: the original size, then the packed size. The
            // 0xFFFFFFFF size fields point readers here.
            put16(1);
            put16(16);
            put64(m.size);
            put64(m.packed.size());
        }
        p.data = bytes_.size();
        bytes_.insert(bytes_.end(), m.packed.begin(), m.packed.end());
        members_.push_back(m);
        positions_.push_back(p);
    }

    // Writes the central directory after all member data, then the zip64 end record and locator
    // when enabled, then the end record and comment, and returns a copy of the buffer.
    Bytes finish(std::string_view comment = {}) {
        std::size_t directory_at = bytes_.size();
        for (std::size_t i = 0; i < members_.size(); ++i) {
            const MemberData& m = members_[i];
            positions_[i].central = bytes_.size();
            put32(0x02014b50);
            // Version made by, matching version needed.
            put16(zip64_ ? 45 : 20);
            put_member_fields(m, 28);
            // File comment length, starting disk, internal and external attributes, all zero.
            put16(0);
            put16(0);
            put16(0);
            put32(0);
            // With zip64 the local header offset moves into the extra field below.
            put32(zip64_ ? 0xFFFFFFFF : static_cast<std::uint32_t>(positions_[i].local));
            bytes_.insert(bytes_.end(), m.name.begin(), m.name.end());
            if (zip64_) {
                put16(1);
                // 24 data bytes: original size, packed size and local header offset, so the 28
                // passed above is this plus the 4-byte id and length.
                put16(24);
                put64(m.size);
                put64(m.packed.size());
                put64(positions_[i].local);
            }
        }
        // Covers every central record, name and extra, which the end records need along with
        // directory_at.
        std::size_t directory_size = bytes_.size() - directory_at;
        if (zip64_) {
            zip64_end_at_ = bytes_.size();
            put32(0x06064b50);
            // 44 is the record size after the signature and this field: 2+2+4+4+8+8+8+8.
            put64(44);
            put16(45);
            put16(45);
            put32(0);
            put32(0);
            put64(members_.size());
            put64(members_.size());
            put64(directory_size);
            put64(directory_at);
            locator_at_ = bytes_.size();
            // Locator: disk 0 holds the zip64 end record, at zip64_end_at_, out of 1 disk in
            // total.
            put32(0x07064b50);
            put32(0);
            put64(zip64_end_at_);
            put32(1);
        }
        end_at_ = bytes_.size();
        put32(0x06054b50);
        put16(0);
        put16(0);
        // With zip64 the counts, size and offset are all-ones so readers look in the zip64 record.
        // Otherwise they are cast down and are exact only below 65536 members and 4 GiB.
        put16(zip64_ ? 0xFFFF : static_cast<std::uint16_t>(members_.size()));
        put16(zip64_ ? 0xFFFF : static_cast<std::uint16_t>(members_.size()));
        put32(zip64_ ? 0xFFFFFFFF : static_cast<std::uint32_t>(directory_size));
        put32(zip64_ ? 0xFFFFFFFF : static_cast<std::uint32_t>(directory_at));
        // The comment length is cast to 16 bits and the comment text follows unchanged.
        put16(static_cast<std::uint16_t>(comment.size()));
        bytes_.insert(bytes_.end(), comment.begin(), comment.end());
        return bytes_;
    }

    // at() throws std::out_of_range for a member index that was never added.
    const Positions& positions(std::size_t member) const { return positions_.at(member); }
    // These three offsets are set by finish, and the zip64 ones stay zero without zip64.
    std::size_t end_record() const { return end_at_; }
    std::size_t zip64_end_record() const { return zip64_end_at_; }
    std::size_t zip64_locator() const { return locator_at_; }

private:
    // The fields that the local and the central header share, from "version
    // needed" to the extra field's length (`zip64_extra` bytes when zip64).
    void put_member_fields(const MemberData& m, std::uint16_t zip64_extra) {
        put16(zip64_ ? 45 : 20);
        put16(m.flags);
        put16(m.method);
        put16(0);
        put16(0x21);
        put32(m.crc);
        // Packed size comes before original size, the reverse of MemberData's field order.
        put32(zip64_ ? 0xFFFFFFFF : static_cast<std::uint32_t>(m.packed.size()));
        put32(zip64_ ? 0xFFFFFFFF : static_cast<std::uint32_t>(m.size));
        put16(static_cast<std::uint16_t>(m.name.size()));
        put16(zip64_ ? zip64_extra : 0);
    }

    // Little-endian, low byte first; put32 and put64 build on this.
    void put16(std::uint16_t v) {
        bytes_.push_back(static_cast<std::uint8_t>(v));
        bytes_.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void put32(std::uint32_t v) {
        put16(static_cast<std::uint16_t>(v));
        put16(static_cast<std::uint16_t>(v >> 16));
    }
    void put64(std::uint64_t v) {
        put32(static_cast<std::uint32_t>(v));
        put32(static_cast<std::uint32_t>(v >> 32));
    }

    bool zip64_;
    Bytes bytes_;
    std::vector<MemberData> members_;
    std::vector<Positions> positions_;
    std::size_t end_at_ = 0, zip64_end_at_ = 0, locator_at_ = 0;
};

// Little-endian field patches for damaging an archive in place.
inline void patch16(Bytes& b, std::size_t at, std::uint16_t v) {
    // at() throws std::out_of_range rather than patching past the buffer.
    b.at(at) = static_cast<std::uint8_t>(v);
    b.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
}
inline void patch32(Bytes& b, std::size_t at, std::uint32_t v) {
    patch16(b, at, static_cast<std::uint16_t>(v));
    patch16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}
inline void patch64(Bytes& b, std::size_t at, std::uint64_t v) {
    patch32(b, at, static_cast<std::uint32_t>(v));
    patch32(b, at + 4, static_cast<std::uint32_t>(v >> 32));
}

inline Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    // The extra parentheses stop the declaration from parsing as a function declaration.
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_file(const std::string& path, const Bytes& bytes) {
    // trunc replaces any old content, and the single stream check after write catches a failed
    // open as well as a failed write.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

// An .npy file of version 1.0 with the given shape text and float values.
inline Bytes npy_bytes(const std::string& shape, const std::vector<float>& values) {
    // shape is inserted as given, so it must already be tuple text such as "(2, 3)".
    std::string header = "{'descr': '<f4', 'fortran_order': False, 'shape': " + shape + ", }";
    while ((10 + header.size() + 1) % 64 != 0) header += ' ';
    header += '\n';
    // The lead holds the magic bytes, version 1.0 and the header length as a little-endian 16-bit
    // value.
    Bytes out(10 + header.size() + values.size() * sizeof(float));
    const std::uint8_t lead[10] = {0x93,
                                   'N',
                                   'U',
                                   'M',
                                   'P',
                                   'Y',
                                   1,
                                   0,
                                   static_cast<std::uint8_t>(header.size()),
                                   static_cast<std::uint8_t>(header.size() >> 8)};
    std::memcpy(out.data(), lead, 10);
    std::memcpy(out.data() + 10, header.data(), header.size());
    // Skipped when empty, since data() on an empty vector need not point anywhere.
    if (!values.empty()) std::memcpy(out.data() + 10 + header.size(), values.data(), values.size() * sizeof(float));
    return out;
}

}  // namespace vonta::zip_fixture
