/*
 * Runs zlib, libbz2, liblzma and libzstd on zip members. Each loop offers the decoder the
 * OutputBuffer's free space, commits what it wrote, and stops at stream end, at a fault turned
 * into a message, or when no free space is left. That last case returns success, and
 * Archive::read's overflow and size checks judge the member. Each library context, once created,
 * is released by a small guard on every later return.
 */
#include "zip/decoders.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace vonta::zip {

namespace {

// zlib and libbz2 count in 32-bit units; feed them slices of at most this size.
constexpr std::size_t kSlice = std::size_t{1} << 30;

}  // namespace

Result<void> inflate_deflate(std::span<const std::uint8_t> in, OutputBuffer& out) {
    z_stream stream{};
    // Negative window bits select raw Deflate without a zlib header or trailer, as zip stores it.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return fail("Deflate decoder could not start");
    struct End {
        z_stream* s;
        ~End() { inflateEnd(s); }
    } end{&stream};

    std::size_t fed = 0;
    for (;;) {
        // A new slice is handed over only once zlib has consumed the last: 3 GiB goes in as three
        // 1 GiB slices, each fitting uInt.
        if (stream.avail_in == 0 && fed < in.size()) {
            std::size_t slice = std::min(kSlice, in.size() - fed);
            stream.next_in = const_cast<Bytef*>(in.data() + fed);
            stream.avail_in = static_cast<uInt>(slice);
            fed += slice;
        }
        std::span<std::uint8_t> space = out.free_space();
        if (space.empty()) return {};
        stream.next_out = space.data();
        stream.avail_out = static_cast<uInt>(std::min(space.size(), kSlice));
        uInt before = stream.avail_out;
        int rc = inflate(&stream, Z_NO_FLUSH);
        out.commit(before - stream.avail_out);
        if (rc == Z_STREAM_END) return {};
        // Z_BUF_ERROR means no progress; with all input fed and consumed that is a truncated
        // stream, otherwise the next slice is fed and the loop retries.
        if (rc == Z_BUF_ERROR && stream.avail_in == 0 && fed == in.size()) return fail("Deflate data end early");
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            return fail(std::string("Deflate data are damaged: ") + (stream.msg ? stream.msg : "unknown fault"));
    }
}

Result<void> decode_bzip2(std::span<const std::uint8_t> in, OutputBuffer& out) {
    bz_stream stream{};
    // Zero verbosity and small = 0, the normal rather than reduced-memory mode.
    if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK) return fail("BZIP2 decoder could not start");
    struct End {
        bz_stream* s;
        ~End() { BZ2_bzDecompressEnd(s); }
    } end{&stream};

    std::size_t fed = 0;
    for (;;) {
        if (stream.avail_in == 0 && fed < in.size()) {
            std::size_t slice = std::min(kSlice, in.size() - fed);
            stream.next_in = reinterpret_cast<char*>(const_cast<std::uint8_t*>(in.data() + fed));
            stream.avail_in = static_cast<unsigned>(slice);
            fed += slice;
        }
        std::span<std::uint8_t> space = out.free_space();
        if (space.empty()) return {};
        stream.next_out = reinterpret_cast<char*>(space.data());
        stream.avail_out = static_cast<unsigned>(std::min(space.size(), kSlice));
        unsigned before = stream.avail_out;
        int rc = BZ2_bzDecompress(&stream);
        unsigned produced = before - stream.avail_out;
        out.commit(produced);
        if (rc == BZ_STREAM_END) return {};
        if (rc == BZ_DATA_ERROR_MAGIC) return fail("BZIP2 data do not begin with a BZIP2 signature");
        if (rc == BZ_DATA_ERROR) return fail("BZIP2 data are damaged");
        if (rc == BZ_MEM_ERROR) return fail("BZIP2 decoder ran out of memory");
        if (rc != BZ_OK) return fail("BZIP2 decoder failed (code " + std::to_string(rc) + ")");
        // BZ_OK with no output and no input left cannot advance; without this check the loop would
        // spin forever.
        if (produced == 0 && stream.avail_in == 0 && fed == in.size()) return fail("BZIP2 data end early");
    }
}

namespace {

// The memory limit is shown in MiB: 128 << 20 shifted right by 20 gives 128.
std::string lzma_fault(const char* format, lzma_ret rc) {
    std::string name = format;
    switch (rc) {
        case LZMA_MEM_ERROR: return name + " decoder ran out of memory";
        case LZMA_MEMLIMIT_ERROR:
            return name + " data need more than " + std::to_string(kXzMemoryLimit >> 20) + " MiB of memory to decode";
        case LZMA_FORMAT_ERROR: return name + " data are not in the " + name + " format";
        case LZMA_OPTIONS_ERROR: return name + " data use unsupported options";
        case LZMA_DATA_ERROR: return name + " data are damaged";
        case LZMA_BUF_ERROR: return name + " data end early";
        default: return name + " decoder failed (code " + std::to_string(static_cast<int>(rc)) + ")";
    }
}

// Runs an initialised liblzma decoder over the whole input.
Result<void> run_lzma(lzma_stream& stream, std::span<const std::uint8_t> in, const char* format, OutputBuffer& out) {
    // All input is given at once with LZMA_FINISH, and liblzma's counts are size_t, so no slicing
    // is needed; input ending early surfaces as LZMA_BUF_ERROR.
    stream.next_in = in.data();
    stream.avail_in = in.size();
    for (;;) {
        std::span<std::uint8_t> space = out.free_space();
        if (space.empty()) return {};
        stream.next_out = space.data();
        stream.avail_out = space.size();
        lzma_ret rc = lzma_code(&stream, LZMA_FINISH);
        out.commit(space.size() - stream.avail_out);
        if (rc == LZMA_STREAM_END) return {};
        if (rc != LZMA_OK) return fail(lzma_fault(format, rc));
    }
}

struct LzmaEnd {
    lzma_stream* s;
    ~LzmaEnd() { lzma_end(s); }
};

}  // namespace

Result<void> decode_zip_lzma(std::span<const std::uint8_t> in, std::uint64_t declared_size, OutputBuffer& out) {
    // The zip LZMA header: version (2 bytes), properties size (2), properties (5).
    if (in.size() < 9) return fail("LZMA data end early");
    // Bytes 2-3 give the properties size, little-endian; only 5 is accepted, and the properties
    // start at offset 4.
    unsigned properties_size = in[2] | (in[3] << 8);
    if (properties_size != 5)
        return fail("LZMA header gives properties of " + std::to_string(properties_size) + " bytes, not 5");
    lzma_filter probe{LZMA_FILTER_LZMA1, nullptr};
    if (lzma_properties_decode(&probe, nullptr, in.data() + 4, 5) != LZMA_OK)
        return fail("LZMA properties are invalid");
    // Copied so the options liblzma allocated can be freed at once and the copy edited.
    lzma_options_lzma options = *static_cast<lzma_options_lzma*>(probe.options);
    std::free(probe.options);

    // A dictionary larger than the whole output is never used, so a header
    // that asks for more costs only what the member can fill.
    std::uint64_t useful = std::max<std::uint64_t>(declared_size, LZMA_DICT_SIZE_MIN);
    // A 1000-byte member whose header asks for 64 MiB gets max(1000, 4096) = 4096 bytes.
    if (options.dict_size > useful) options.dict_size = static_cast<std::uint32_t>(useful);
    if (declared_size >= LZMA_VLI_MAX) return fail("LZMA member is too large");
    // LZMA1EXT with the declared size stops decoding there, and ALLOW_EOPM also accepts an end
    // marker at that point.
    options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    options.ext_size_low = static_cast<std::uint32_t>(declared_size);
    options.ext_size_high = static_cast<std::uint32_t>(declared_size >> 32);

    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    // UINT64_MAX means liblzma rejected the options; otherwise usage must stay within
    // kXzMemoryLimit before any decoder exists.
    std::uint64_t memory = lzma_raw_decoder_memusage(filters);
    if (memory == UINT64_MAX || memory > kXzMemoryLimit)
        return fail("LZMA dictionary of " + std::to_string(options.dict_size) + " bytes needs more than " +
                    std::to_string(kXzMemoryLimit >> 20) + " MiB of memory");
    lzma_stream stream = LZMA_STREAM_INIT;
    lzma_ret rc = lzma_raw_decoder(&stream, filters);
    LzmaEnd end{&stream};
    if (rc != LZMA_OK) return fail(lzma_fault("LZMA", rc));
    return run_lzma(stream, in.subspan(9), "LZMA", out);
}

Result<void> decode_xz(std::span<const std::uint8_t> in, OutputBuffer& out) {
    lzma_stream stream = LZMA_STREAM_INIT;
    // Flags 0 decode one .xz stream; one needing more than the limit fails with
    // LZMA_MEMLIMIT_ERROR.
    lzma_ret rc = lzma_stream_decoder(&stream, kXzMemoryLimit, 0);
    LzmaEnd end{&stream};
    if (rc != LZMA_OK) return fail(lzma_fault("XZ", rc));
    return run_lzma(stream, in, "XZ", out);
}

Result<void> decode_zstd(std::span<const std::uint8_t> in, OutputBuffer& out) {
    ZSTD_DCtx* context = ZSTD_createDCtx();
    if (!context) return fail("Zstandard decoder could not start");
    struct End {
        ZSTD_DCtx* c;
        ~End() { ZSTD_freeDCtx(c); }
    } end{context};
    // Frames asking for a window above 2^27 bytes fail instead of allocating it.
    ZSTD_DCtx_setParameter(context, ZSTD_d_windowLogMax, kZstdWindowLogMax);

    ZSTD_inBuffer input{in.data(), in.size(), 0};
    // pending is ZSTD_decompressStream's last return, 0 once a frame is fully decoded and flushed;
    // an empty member has no frame and is refused.
    std::size_t pending = 1;  // non-zero while a frame is unfinished
    if (in.empty()) return fail("Zstandard data end early");
    for (;;) {
        // Success needs all input consumed and the last frame complete, so several frames in a row
        // are decoded in turn.
        if (input.pos == input.size && pending == 0) return {};
        std::span<std::uint8_t> space = out.free_space();
        if (space.empty()) return {};
        ZSTD_outBuffer output{space.data(), space.size(), 0};
        std::size_t rc = ZSTD_decompressStream(context, &output, &input);
        out.commit(output.pos);
        if (ZSTD_isError(rc)) return fail(std::string("Zstandard data are damaged: ") + ZSTD_getErrorName(rc));
        pending = rc;
        // With room left and no input left, an unfinished frame can only be cut short.
        if (pending != 0 && input.pos == input.size && output.pos < output.size)
            return fail("Zstandard data end early");
    }
}

}  // namespace vonta::zip
