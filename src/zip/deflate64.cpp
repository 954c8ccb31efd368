// Enhanced Deflate (Deflate64): Deflate with a 64 KiB window, length code 285
// carrying 16 extra bits, and distance codes 30 and 31. No packaged library
// decodes it, so this is a small decoder of our own. The output buffer holds
// the whole member, so it serves as the window too.
#include <array>
#include <cstring>

#include "zip/decoders.h"

namespace vonta::zip {

namespace {

// Codes of up to kFastBits bits resolve in one lookup of a 512-entry table; longer ones, up to 15
// bits, use the slower walk.
constexpr int kMaxBits = 15;
constexpr int kFastBits = 9;
// Symbols 286 and 287 have lengths in the fixed code but never decode to a length.
constexpr int kLiteralLengthCodes = 288;
constexpr int kDistanceCodes = 32;

// Indexed by symbol - 257. The last entry, base 3 plus 16 extra bits, spans 3 to 65538. Symbol 265
// is index 8: base 11 plus 1 bit gives 11 or 12.
constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                       31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
// Codes 30 and 31 add 14 extra bits each, reaching 49153 + 16383 = 65536, the 64 KiB window.
constexpr std::array<std::uint32_t, 32> kDistanceBase = {
    1,   2,   3,   4,   5,    7,    9,    13,   17,   25,   33,   49,    65,    97,    129,   193,
    257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr std::array<std::uint8_t, 32> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                                         7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};

// Reads bits least significant first. Past the end it supplies zero bits but
// remembers that it did, so a stream cut short is caught, not decoded on.
class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> in) : next_(in.data()), end_(in.data() + in.size()) {}

    // fill keeps more than 56 bits buffered, enough for any single peek here, at most 16 bits.
    std::uint32_t peek(int count) {
        fill();
        return static_cast<std::uint32_t>(buffer_ & ((std::uint64_t{1} << count) - 1));
    }
    // overrun_ sticks once a consumed bit was invented: with one input byte, fill holds 8 real and
    // 56 padding bits, and consuming 9 leaves held_ 55 < 56.
    void consume(int count) {
        buffer_ >>= count;
        held_ -= count;
        if (held_ < padding_) overrun_ = true;
    }
    std::uint32_t take(int count) {
        std::uint32_t value = peek(count);
        consume(count);
        return value;
    }
    bool overrun() const { return overrun_; }

    // Drops the bits up to the next byte boundary and hands the whole bytes
    // still buffered back to the input, for a stored block's raw bytes.
    void align_to_byte() {
        // Drops the rest of a partly read byte, then moves next_ back by the whole real bytes
        // still buffered; padding bytes were never taken from the input, so none go back.
        consume(held_ % 8);
        int real = held_ - padding_;
        if (real < 0) real = 0;
        next_ -= real / 8;
        buffer_ = 0;
        held_ = 0;
        padding_ = 0;
    }
    std::size_t bytes_left() const { return static_cast<std::size_t>(end_ - next_); }
    const std::uint8_t* raw() const { return next_; }
    void skip_raw(std::size_t count) { next_ += count; }

private:
    // Each byte added past the input's end is zero and counted in padding_.
    void fill() {
        while (held_ <= 56) {
            if (next_ < end_) {
                buffer_ |= std::uint64_t{*next_++} << held_;
            } else {
                padding_ += 8;
            }
            held_ += 8;
        }
    }

    const std::uint8_t* next_;
    const std::uint8_t* end_;
    // Unconsumed bits, the next one lowest; padding_ of the held_ bits, the top ones, were
    // invented.
    std::uint64_t buffer_ = 0;
    int held_ = 0;
    int padding_ = 0;
    bool overrun_ = false;
};

// A canonical Huffman code: a table for codes of up to kFastBits bits and a
// walk over the code-length counts for the longer ones.
class Huffman {
public:
    // Fails on an over-subscribed set of lengths. Incomplete sets are kept:
    // a code that was never assigned fails when it is met.
    bool build(const std::uint8_t* lengths, int count) {
        // Cleared because one object is rebuilt for every block.
        counts_.fill(0);
        fast_.fill(0);
        for (int s = 0; s < count; ++s) ++counts_[lengths[s]];
        counts_[0] = 0;
        // left counts free codes per length, doubling each bit and losing those used: three 1-bit
        // codes give 2 - 3 = -1, over-subscribed.
        int left = 1;
        for (int len = 1; len <= kMaxBits; ++len) {
            left = (left << 1) - counts_[len];
            if (left < 0) return false;
        }
        std::array<std::uint16_t, kMaxBits + 2> offsets{};
        // symbols_ is sorted by code length, then by symbol: the canonical order decode walks.
        for (int len = 1; len <= kMaxBits; ++len) offsets[len + 1] = offsets[len] + counts_[len];
        for (int s = 0; s < count; ++s)
            if (lengths[s]) symbols_[offsets[lengths[s]]++] = static_cast<std::uint16_t>(s);

        std::array<std::uint32_t, kMaxBits + 1> next_code{};
        std::uint32_t code = 0;
        for (int len = 1; len <= kMaxBits; ++len) {
            // Canonical first code of each length: the previous first code plus its count, shifted
            // left.
            code = (code + counts_[len - 1]) << 1;
            next_code[len] = code;
        }
        for (int s = 0; s < count; ++s) {
            int len = lengths[s];
            if (len == 0 || len > kFastBits) continue;
            std::uint32_t c = next_code[len]++;
            std::uint32_t reversed = 0;
            // Codes arrive most significant bit first but the reader yields low bits first, so the
            // code is reversed. Every slot with those low len bits, one in each 2^len, takes the
            // entry.
            for (int i = 0; i < len; ++i) reversed |= ((c >> i) & 1u) << (len - 1 - i);
            for (std::uint32_t i = reversed; i < (1u << kFastBits); i += 1u << len)
                fast_[i] = static_cast<std::uint16_t>(s | (len << 9) | 0x8000);
        }
        return true;
    }

    // The next symbol, or -1 for a code that is not in the set.
    int decode(BitReader& bits) const {
        // A zero entry means a code longer than 9 bits, or one not in the set.
        std::uint16_t entry = fast_[bits.peek(kFastBits)];
        if (entry) {
            bits.consume((entry >> 9) & 0x0F);
            return entry & 0x1FF;
        }
        // code gathers bits in transmission order, first is this length's first canonical code and
        // index its first symbol's position; code - first < count means a hit.
        std::uint32_t stream = bits.peek(kMaxBits);
        int code = 0, first = 0, index = 0;
        for (int len = 1; len <= kMaxBits; ++len) {
            code |= static_cast<int>((stream >> (len - 1)) & 1u);
            int count = counts_[len];
            if (code - first < count) {
                bits.consume(len);
                return symbols_[index + (code - first)];
            }
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return -1;
    }

private:
    std::array<std::uint16_t, kMaxBits + 1> counts_{};
    std::array<std::uint16_t, kLiteralLengthCodes> symbols_{};
    std::array<std::uint16_t, 1u << kFastBits> fast_{};
};

const Error kTruncated{"Deflate64 data end early"};
const Error kOverflow{"member expands beyond its declared size"};

// A stored block: at a byte boundary, a 16-bit length and its complement, then that many raw
// bytes.
Result<void> stored_block(BitReader& bits, OutputBuffer& out) {
    bits.align_to_byte();
    if (bits.bytes_left() < 4) return kTruncated;
    const std::uint8_t* h = bits.raw();
    unsigned length = h[0] | (h[1] << 8);
    unsigned complement = h[2] | (h[3] << 8);
    if ((length ^ 0xFFFFu) != complement) return fail("Deflate64 stored block has a damaged length");
    bits.skip_raw(4);
    if (bits.bytes_left() < length) return kTruncated;
    // With no room, the overflow flag ends the block without error; inflate_deflate64 then stops.
    if (!out.reserve_more(length)) {
        out.mark_overflow();
        return {};
    }
    std::memcpy(out.data() + out.size(), bits.raw(), length);
    out.commit(length);
    bits.skip_raw(length);
    return {};
}

Result<void> dynamic_tables(BitReader& bits, Huffman& literals, Huffman& distances) {
    static constexpr std::array<std::uint8_t, 19> kOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                            11, 4,  12, 3, 13, 2, 14, 1, 15};
    // Counts of 257-288 literal/length, 1-32 distance and 4-19 code-length codes; above 286 is
    // refused.
    int literal_count = static_cast<int>(bits.take(5)) + 257;
    int distance_count = static_cast<int>(bits.take(5)) + 1;
    int length_count = static_cast<int>(bits.take(4)) + 4;
    if (literal_count > 286) return fail("Deflate64 block has too many length codes");

    std::array<std::uint8_t, 19> code_lengths{};
    // Code-length lengths arrive in kOrder's order; unsent ones stay 0.
    for (int i = 0; i < length_count; ++i) code_lengths[kOrder[i]] = static_cast<std::uint8_t>(bits.take(3));
    Huffman lengths_code;
    if (!lengths_code.build(code_lengths.data(), 19)) return fail("Deflate64 block has an invalid code-length code");

    std::array<std::uint8_t, kLiteralLengthCodes + kDistanceCodes> lengths{};
    int total = literal_count + distance_count;
    // Both tables' lengths form one run, so a repeat may cross from literal/length into distance
    // lengths.
    for (int i = 0; i < total;) {
        if (bits.overrun()) return kTruncated;
        int symbol = lengths_code.decode(bits);
        if (symbol < 0) return fail("Deflate64 block has an invalid code length");
        if (symbol < 16) {
            lengths[i++] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        std::uint8_t value = 0;
        int repeat = 0;
        // 16 repeats the previous length 3-6 times; 17 writes 3-10 zeros and 18 writes 11-138.
        if (symbol == 16) {
            if (i == 0) return fail("Deflate64 block repeats a code length before the first");
            value = lengths[i - 1];
            repeat = 3 + static_cast<int>(bits.take(2));
        } else if (symbol == 17) {
            repeat = 3 + static_cast<int>(bits.take(3));
        } else {
            repeat = 11 + static_cast<int>(bits.take(7));
        }
        if (i + repeat > total) return fail("Deflate64 block repeats code lengths past their end");
        while (repeat--) lengths[i++] = value;
    }
    if (bits.overrun()) return kTruncated;
    // Without a code for symbol 256 the block could never end.
    if (lengths[256] == 0) return fail("Deflate64 block has no end-of-block code");
    if (!literals.build(lengths.data(), literal_count))
        return fail("Deflate64 block has an invalid literal/length code");
    if (!distances.build(lengths.data() + literal_count, distance_count))
        return fail("Deflate64 block has an invalid distance code");
    return {};
}

// The buffer holds the member so far, so it is also the window: a distance may reach any byte
// already written.
Result<void> compressed_block(BitReader& bits, const Huffman& literals, const Huffman& distances, OutputBuffer& out) {
    for (;;) {
        if (bits.overrun()) return kTruncated;
        int symbol = literals.decode(bits);
        if (symbol < 0) return fail("Deflate64 data hold an invalid literal/length code");
        if (symbol < 256) {
            if (!out.reserve_more(1)) {
                out.mark_overflow();
                return {};
            }
            out.data()[out.size()] = static_cast<std::uint8_t>(symbol);
            out.commit(1);
            continue;
        }
        if (symbol == 256) return {};
        symbol -= 257;
        if (symbol >= 29) return fail("Deflate64 data hold an invalid length code");
        std::size_t length = kLengthBase[symbol] + bits.take(kLengthExtra[symbol]);
        int distance_symbol = distances.decode(bits);
        if (distance_symbol < 0) return fail("Deflate64 data hold an invalid distance code");
        std::size_t distance = kDistanceBase[distance_symbol] + bits.take(kDistanceExtra[distance_symbol]);
        // Tested after both extra-bit reads, before anything is copied.
        if (bits.overrun()) return kTruncated;
        if (distance > out.size()) return fail("Deflate64 data refer back before the start of the member");
        if (!out.reserve_more(length)) {
            out.mark_overflow();
            return {};
        }
        std::uint8_t* to = out.data() + out.size();
        const std::uint8_t* from = to - distance;
        // An overlapping copy goes byte by byte: distance 1, length 5 repeats the last byte five
        // times, which memcpy cannot do.
        if (distance >= length) {
            std::memcpy(to, from, length);
        } else {
            for (std::size_t i = 0; i < length; ++i) to[i] = from[i];
        }
        out.commit(length);
    }
}

}  // namespace

Result<void> inflate_deflate64(std::span<const std::uint8_t> in, OutputBuffer& out) {
    BitReader bits(in);
    Huffman literals, distances;
    for (;;) {
        // One bit flags the last block, two give the type: 0 stored, 1 fixed, 2 dynamic, 3
        // refused.
        bool last = bits.take(1) != 0;
        std::uint32_t type = bits.take(2);
        if (bits.overrun()) return kTruncated;
        Result<void> block;
        if (type == 0) {
            block = stored_block(bits, out);
        } else if (type == 1) {
            std::array<std::uint8_t, kLiteralLengthCodes + kDistanceCodes> lengths{};
            // Fixed code: 8, 9, 7 and 8 bits over the literal/length ranges and 5 for all 32
            // distances; both sets are complete, so build succeeds.
            for (int i = 0; i < 144; ++i) lengths[i] = 8;
            for (int i = 144; i < 256; ++i) lengths[i] = 9;
            for (int i = 256; i < 280; ++i) lengths[i] = 7;
            for (int i = 280; i < 288; ++i) lengths[i] = 8;
            for (int i = 0; i < kDistanceCodes; ++i) lengths[kLiteralLengthCodes + i] = 5;
            literals.build(lengths.data(), kLiteralLengthCodes);
            distances.build(lengths.data() + kLiteralLengthCodes, kDistanceCodes);
            block = compressed_block(bits, literals, distances, out);
        } else if (type == 2) {
            block = dynamic_tables(bits, literals, distances);
            if (block) block = compressed_block(bits, literals, distances, out);
        } else {
            return fail("Deflate64 data hold an invalid block type");
        }
        if (!block) return block;
        // Overflow ends decoding with success for Archive::read to judge; bits after the last
        // block are never read.
        if (out.overflowed() || last) return {};
    }
}

}  // namespace vonta::zip
