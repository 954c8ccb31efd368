// The decoded content of one member. It grows only as output is actually
// produced, so a header that declares a huge size costs nothing until the
// data deliver it, and it never holds more than one byte past the declared
// size: that byte is how an expansion beyond the declared size shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vonta::zip {

class OutputBuffer {
public:
    // The compressed size sizes the first allocation,
    // so that typical members need a single allocation.
    OutputBuffer(std::uint64_t declared_size, std::uint64_t compressed_size);

    std::size_t size() const { return size_; }
    std::uint8_t* data() { return bytes_.data(); }

    // Room for more output: at least one byte unless the limit is reached,
    // in which case the span is empty.
    std::span<std::uint8_t> free_space();
    void commit(std::size_t count) { size_ += count; }

    // Makes room for `count` more bytes; false when that would pass the limit.
    bool reserve_more(std::size_t count);

    // True once the output has passed the declared size.
    bool overflowed() const { return overflow_ || size_ > declared_; }
    // For decoders that know the output would pass the limit before writing it.
    void mark_overflow() { overflow_ = true; }

    std::vector<std::uint8_t> take();

private:
    void grow(std::size_t at_least);

    std::vector<std::uint8_t> bytes_;
    std::size_t size_ = 0;
    std::uint64_t declared_;
    std::size_t limit_;  // declared + 1, saturated
    bool overflow_ = false;
};

}  // namespace vonta::zip
